// The in-memory console: the grid stays in memory, keys come from a queue. Tests
// drive the program through it, and it is the console when there is no terminal:
// then the queue is empty, every wait for a key gives Esc at once and nothing waits.
#include <deque>

#include "winlib/console.h"

namespace {

struct MemoryConsole {
    std::deque<int> keys;
    int exhausted = 0;
    int presents = 0;
    int idle_rounds = 0;
    int rounds_left = 0;  // -1 answers left in the current wait for a key
};

MemoryConsole& mem() {
    static MemoryConsole console;
    return console;
}

bool mem_start() { return true; }
void mem_stop() {}
void mem_present(const ConsoleImage&) { ++mem().presents; }
void mem_bell() {}

int mem_next_key(int timeout_ms) {
    MemoryConsole& m = mem();
    if (!m.keys.empty()) {
        int key = m.keys.front();
        m.keys.pop_front();
        m.rounds_left = m.idle_rounds;
        return key;
    }
    // A look without waiting finds nothing; a wait with a timeout runs out a few
    // times (so an idle handler gets its rounds); then the wait ends with Esc.
    if (timeout_ms == 0) return -1;
    if (timeout_ms > 0 && m.rounds_left > 0) {
        --m.rounds_left;
        return -1;
    }
    ++m.exhausted;
    m.rounds_left = m.idle_rounds;
    return 27;
}

}  // namespace

const ConsoleBackend memory_console = {
    "memory", mem_start, mem_stop, mem_present, mem_next_key, mem_bell,
};

void mem_console_reset() {
    MemoryConsole& m = mem();
    m.keys.clear();
    m.exhausted = 0;
    m.presents = 0;
    m.idle_rounds = 0;
    m.rounds_left = 0;
}

void mem_console_push_keys(std::initializer_list<int> keys) {
    for (int key : keys) mem().keys.push_back(key);
}

void mem_console_push_text(const std::string& cp437_text) {
    for (char c : cp437_text) mem().keys.push_back(static_cast<unsigned char>(c));
}

int mem_console_pending() { return int(mem().keys.size()); }
int mem_console_exhausted() { return mem().exhausted; }
int mem_console_presents() { return mem().presents; }

void mem_console_set_idle_rounds(int rounds) {
    MemoryConsole& m = mem();
    m.idle_rounds = rounds < 0 ? 0 : rounds;
    m.rounds_left = m.idle_rounds;
}
