// The installer's console: a full-screen, non-scrolling teletype in white on blue over
// an 80 x 25 grid of PC character and attribute bytes, with a few edit fields placed
// at fixed rows. Output goes character by character at the console cursor: a carriage
// return goes to column 0, a line feed to column 0 of the next row, writing past column
// 79 continues on the next row and moving past row 24 continues at row 0, each row
// cleared from then on as the output reaches it.
//
// The grid is shown through a backend: the terminal (install/terminal.h) or, for tests,
// memory with keys from a list. Every key is read through read_key_or_abort, so Esc
// ends the installer at any prompt.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/keys.h"

constexpr int CONSOLE_ROWS = 25;
constexpr int CONSOLE_COLUMNS = 80;
constexpr uint8_t ATTR_TEXT = 0x17;     // white on blue
constexpr uint8_t ATTR_BANNER = 0x1F;   // bright white on blue
constexpr uint8_t ATTR_FIELD = 0x74;    // red on light grey, a field being edited

struct ConsoleBackend {
    KeyCode (*read_key)();        // waits for a key; Esc when none can come
    void (*show)();               // brings the display up to date with the grid
    void (*finish)(int code);     // ends the program with the code (never returns)
};

struct Console {
    uint8_t chars[CONSOLE_ROWS][CONSOLE_COLUMNS];
    uint8_t attrs[CONSOLE_ROWS][CONSOLE_COLUMNS];
    int row;
    int column;
    bool block_cursor;            // insert mode of an edit field
    bool field_cursor;            // an edit field is open: its cursor shows the mode
    std::string start_directory;  // made current again on every way out
    const ConsoleBackend* backend;
    bool wrapped;                 // the output went past row 24 since the screen was cleared
    // What was written since the last key was read (or the banner was shown): the
    // terminal backend prints it again once it has cleared the screen at the end, so
    // the closing message and what led to it stay readable.
    std::string transcript;
};

constexpr size_t TRANSCRIPT_LIMIT = 16384;

extern Console console;

// Takes the backend and notes the start directory; the grid starts blank in 0x17.
void console_init(const ConsoleBackend* backend);

// Writes text (code page 437) at the cursor in the attribute.
void console_write(const std::string& text, uint8_t attr);
// printf-style output in 0x17.
void console_print(const char* format, ...) __attribute__((format(printf, 1, 2)));
void console_move(int row, int column);
// Clears the screen, puts the cursor home and prints the banner: the title and a
// second line in 0x1F, then an empty row, so that the dialogue starts on row 3.
void show_banner();
// 78 spaces at column 0 of the row; the cursor goes back where it was.
void clear_row(int row);

// One key; Esc (and Ctrl-C, which acts as Esc) ends the installation with code 1 and
// "\n\nUser Abort.".
KeyCode read_key_or_abort();
// "\n %s (Y/N)? ", keys until Y or N (either case), echoed as " %c\n"; true for Y.
bool console_ask(const char* question);
// "\n Press Any Key To Continue...", one key; then the banner (flag set) or a carriage
// return, 33 spaces and the cursor back at column 0 of the row it was on.
void wait_any_key(bool new_screen);
// Edits text in place at a screen row and column with a width; returns the key that
// ended the field (Enter, 0, or another extended key). Trailing blanks are removed.
KeyCode console_edit_field(int row, int column, std::string& text, int width);

// Returns to the start directory, prints " %s" with the message when there is one and
// ends the program with the code.
[[noreturn]] void finish_install(int code, const char* message);

// The memory backend for tests: keys from the list (Esc once they are used up); its
// finish writes the screen's text to standard error and ends the process.
void console_use_memory(const std::vector<KeyCode>& keys);
// The text of a row (80 characters) and the attribute of a cell.
std::string console_row_text(int row);
uint8_t console_attr(int row, int column);
// Every row, the trailing blanks cut, one per line.
std::string console_dump();
