/*
 * Keeps file names in a fixed table that a signal handler can walk without allocating or locking.
 * Registering and forgetting change a slot only while signals are blocked; removal unlinks the
 * names in used slots and leaves the slots as they are.
 */
#include "platform/temp_files.h"

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace {

constexpr int SLOTS = 16;
constexpr size_t NAME_BYTES = 4096;

struct TempSlot {
    volatile std::sig_atomic_t used;
    char name[NAME_BYTES];
};
TempSlot slots[SLOTS];

// Blocks every signal while a slot changes, so a handler never sees half a name.
struct SignalsHeld {
    sigset_t old;
    SignalsHeld() {
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &old);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &old, nullptr); }
};

}  // namespace

int register_temp_file(const std::string& path) {
    // The terminating null needs a byte too, so the longest name that fits has 4095 bytes.
    if (path.empty() || path.size() >= NAME_BYTES) return -1;
    SignalsHeld held;
    for (int i = 0; i < SLOTS; ++i) {
        if (slots[i].used) continue;
        std::memcpy(slots[i].name, path.c_str(), path.size() + 1);
        slots[i].used = 1;
        return i;
    }
    return -1;
}

void forget_temp_file(int slot) {
    if (slot < 0 || slot >= SLOTS) return;
    SignalsHeld held;
    slots[slot].used = 0;
}

void remove_temp_files_now() {
    for (int i = 0; i < SLOTS; ++i)
        if (slots[i].used) unlink(slots[i].name);
}
