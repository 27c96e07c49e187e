// Screen and keyboard layer: the 80 x 25 grid of PC cells, the cursor, the
// keyboard with its KeyCode values, the idle handler and the break flag.
// Everything above draws only through these operations.
#pragma once
#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/keys.h"

// Bits of dialog_flags: which library dialogs are open.
enum : uint8_t {
    DLG_HELP = 1,
    DLG_MENU = 2,
    DLG_CRITICAL = 4,
    DLG_MESSAGE = 8,
    DLG_PROMPT = 16,
};

// A cell is attribute * 256 + character.
inline uint16_t make_cell(uint8_t ch, uint8_t attr) { return uint16_t(attr << 8 | ch); }
inline uint8_t cell_char(uint16_t cell) { return uint8_t(cell & 0xFF); }
inline uint8_t cell_attr(uint16_t cell) { return uint8_t(cell >> 8); }

// A saved screen rectangle. Its leading fields match the Window record.
struct SavedArea {
    int16_t column;
    int16_t row;
    int16_t width;
    int16_t height;
    std::vector<uint16_t> cells;  // width * height cells, row after row
    int16_t cursor_column;
    int16_t cursor_row;
};

extern uint16_t screen_columns;
extern uint16_t screen_rows;
extern uint8_t dialog_flags;

// Returns nonzero to keep waiting, 0 to make get_key return 0 at once.
using IdleHandler = int (*)();

// Takes the terminal when standard input and output are terminals that can show the
// screen, else works on the in-memory grid.
bool init_screen(int rows, int retrace_wait);
// The line that refuses the terminal init_screen would take (TERM unset or unknown, or
// no cursor addressing; see terminal_refusal), or "" when it can show the screen or
// when no terminal is in use (the in-memory grid then serves).
std::string screen_terminal_refusal();
// "standard input" or "standard output" when that one is no terminal and no backend
// was chosen for the screen (init_screen would fall back to the in-memory grid), else
// nullptr.
const char* screen_missing_terminal();
void shutdown_screen();
bool screen_started();

void set_cursor(int row, int column);
void hide_cursor();
void get_cursor(int* row, int* column);
void put_cell(uint16_t cell, int row, int column);
void put_cells(uint8_t ch, uint8_t attr, int row, int column, int count);
void clear_screen(uint8_t attr);
void set_insert_cursor(int on);

int key_pressed();
KeyCode read_key();
KeyCode get_key();
// Whether a pasted character (KC_PASTED + its byte) reaches the caller: only a field
// waiting for its next key takes one; everywhere else a paste is dropped before it
// can act as a key. Returns the previous setting.
bool set_paste_accepted(bool accepted);
int key_waiting();
IdleHandler set_idle_handler(IdleHandler handler);
IdleHandler set_idle_handler_raw(IdleHandler handler);

SavedArea* save_screen_area(int row, int column, int width, int height);
void restore_screen_area(SavedArea* area);

// Rectangle copies between the grid and packed memory, with the clipping
// rule of the layer (used by saved areas and by window output).
void copy_from_screen(int row, int column, int width, int height, uint16_t* out);
void copy_to_screen(int row, int column, int width, int height, const uint16_t* in);

// Reading the grid (window recolouring, tests).
uint16_t screen_cell(int row, int column);

// The 8000-byte reserve the message box saves the screen into when memory is short.
uint8_t* message_box_reserve();
constexpr int MESSAGE_BOX_RESERVE_BYTES = 8000;

// Shows what changed on the terminal now (done by itself before every wait for a key,
// and at most about 30 times a second while the program is busy).
void present_screen();

// The clock of the present throttle: milliseconds on a steady clock. Null puts the
// system's clock back; tests replace it to step the throttle through exact times.
// The gap between two presents while busy is PRESENT_GAP_MS.
using ScreenNowMs = long long (*)();
void set_screen_clock_source(ScreenNowMs now);
constexpr long long PRESENT_GAP_MS = 33;  // about 30 presents a second

// Sounds the bell.
void sound_bell();

// Sleeps for the given number of clock ticks (18.2 per second).
void wait_ticks(int ticks);

// True when the program runs on a real terminal; false on the in-memory grid.
bool have_terminal();
