// The console beneath the screen layer: a backend shows the grid and supplies keys.
// Two backends exist: the terminal (ncursesw) and the in-memory console for tests and
// for running without a terminal.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>

struct ConsoleImage {
    const uint16_t* cells;   // rows * columns cells, attribute * 256 + character
    int rows;
    int columns;
    int cursor_row;          // meaningful when cursor_visible
    int cursor_column;
    bool cursor_visible;
    bool insert_shape;       // block cursor
};

struct ConsoleBackend {
    const char* name;
    bool (*start)();                         // take the terminal; false when it cannot
    void (*stop)();                          // give the terminal back as it was
    void (*present)(const ConsoleImage& image);  // show what changed
    // Waits up to timeout_ms (-1: without limit) for a key. Returns its KeyCode, or -1
    // when none came in time.
    int (*next_key)(int timeout_ms);
    void (*bell)();
};

// The backend in use. init_screen picks the terminal when standard input and output
// are terminals, else the in-memory console; a test may pick one before init_screen.
void console_use(const ConsoleBackend* backend);
const ConsoleBackend* console_current();
extern const ConsoleBackend memory_console;
extern const ConsoleBackend terminal_console;

// In-memory console controls for tests.
void mem_console_reset();                               // empty queue, counters zero
void mem_console_push_keys(std::initializer_list<int> keys);
void mem_console_push_text(const std::string& cp437_text);  // each byte one key
int mem_console_pending();                              // keys left in the queue
int mem_console_exhausted();                            // waits that found the queue empty
int mem_console_presents();                             // present calls so far
// A wait with a timeout on an empty queue returns -1 this many times before a wait
// gives Esc (lets an idle handler run a few rounds in a test).
void mem_console_set_idle_rounds(int rounds);
