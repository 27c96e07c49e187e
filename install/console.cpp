/*
 * Keeps the installer's screen as a grid in memory, reads keys through a backend and ends the
 * program. Text passes from console_print through console_write to put_char, which places it at
 * the shared cursor, while console_write also gathers it in the transcript. Drawing changes memory
 * alone; the backend's show brings the display up to date, so it is called before a key is awaited
 * and before the end. The state sits in one global Console whose backend pointer is used
 * unchecked, so console_init has to come first. The last part is a backend that takes keys from a
 * queue and dumps the grid.
 */
#include "install/console.h"

#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <deque>
#include <unistd.h>

#include "install/version.h"
#include "platform/fileio.h"

Console console;

namespace {

// Leaves the cursor where it is, so callers set it themselves. Resetting wrapped is right here
// because every row is blank again and needs no clearing until the output next passes the bottom.
void blank_grid() {
    std::memset(console.chars, ' ', sizeof console.chars);
    std::memset(console.attrs, ATTR_TEXT, sizeof console.attrs);
    console.wrapped = false;
    console.transcript.clear();
}

void blank_row(int row) {
    std::memset(console.chars[row], ' ', CONSOLE_COLUMNS);
    std::memset(console.attrs[row], ATTR_TEXT, CONSOLE_COLUMNS);
}

// The screen does not scroll: past row 24 the output goes on at row 0. From then on
// each row is cleared as the output reaches it, so new lines never mix with old text.
void next_row() {
    console.column = 0;
    // Set before the row moves on, so that row 0 is already cleared on the first wrap: from row
    // 24, (24 + 1) % 25 gives 0 and blank_row(0) follows.
    if (console.row + 1 >= CONSOLE_ROWS) console.wrapped = true;
    console.row = (console.row + 1) % CONSOLE_ROWS;
    if (console.wrapped) blank_row(console.row);
}

void put_char(uint8_t ch, uint8_t attr) {
    if (ch == '\r') {
        console.column = 0;
        return;
    }
    if (ch == '\n') {
        next_row();
        return;
    }
    console.chars[console.row][console.column] = ch;
    console.attrs[console.row][console.column] = attr;
    // Moving on as soon as column 79 is filled keeps the column within 0 to 79 for the next write.
    // It also means that 80 characters followed by a line feed advance two rows.
    if (++console.column >= CONSOLE_COLUMNS) next_row();
}

bool is_letter(KeyCode key, char upper) {
    return key == KeyCode(upper) || key == KeyCode(upper + ('a' - 'A'));
}

}  // namespace

void console_init(const ConsoleBackend* backend) {
    console.backend = backend;
    blank_grid();
    console.row = 0;
    console.column = 0;
    console.block_cursor = false;
    console.field_cursor = false;
    char buffer[4096];
    // An empty start directory records that getcwd failed; finish_install then leaves the current
    // directory alone.
    console.start_directory = file_ops.getcwd(buffer, sizeof buffer) ? buffer : "";
}

void console_write(const std::string& text, uint8_t attr) {
    for (char c : text) put_char(static_cast<uint8_t>(c), attr);
    // The limit is tested before appending, so a text is kept whole or dropped whole, and the
    // transcript may end up longer than the limit by part of one text.
    if (console.transcript.size() < TRANSCRIPT_LIMIT) console.transcript += text;
}

void console_print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // The measuring call uses up its argument list, so it gets a copy and the original stays fresh
    // for the call that formats.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n > 0) {
        // One byte more than n, for the terminating null that vsnprintf writes; the resize
        // afterwards takes it off so that it does not reach the grid.
        std::string text(size_t(n) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), format, args);
        text.resize(size_t(n));
        console_write(text, ATTR_TEXT);
    }
    va_end(args);
}

void console_move(int row, int column) {
    // The remainder of a negative number is negative in C++, hence the second step: row -1 gives
    // -1 + 25 = 24, and row 27 gives 2. Moving neither clears the target row nor sets wrapped.
    console.row = ((row % CONSOLE_ROWS) + CONSOLE_ROWS) % CONSOLE_ROWS;
    console.column = ((column % CONSOLE_COLUMNS) + CONSOLE_COLUMNS) % CONSOLE_COLUMNS;
}

void show_banner() {
    blank_grid();
    console_move(0, 0);
    char title[80];
    std::snprintf(title, sizeof title, " Norvane Installation Program V%s\n", INSTALL_VERSION);
    console_write(title, ATTR_BANNER);
    console_write(" Installs or upgrades the quiz system from this package directory\n", ATTR_BANNER);
    console_write("\n", ATTR_TEXT);
    console.transcript.clear();   // the banner is not repeated at the end
}

void clear_row(int row) {
    int saved_row = console.row, saved_column = console.column;
    console_move(row, 0);
    // Stops at column 77. A full 80 would trigger next_row, which blanks the following row once
    // the output has wrapped.
    console_write(std::string(78, ' '), ATTR_TEXT);
    console_move(saved_row, saved_column);
}

KeyCode read_key_or_abort() {
    console.backend->show();
    KeyCode key = console.backend->read_key();
    // Cleared before the abort test, so that after Esc the transcript holds the abort message
    // without the prompts that came before it.
    console.transcript.clear();
    if (key == KC_ESC || key == KC_CTRL_C) finish_install(1, "\n\nUser Abort.");
    return key;
}

bool console_ask(const char* question) {
    console_print("\n %s (Y/N)? ", question);
    for (;;) {
        KeyCode key = read_key_or_abort();
        if (is_letter(key, 'Y') || is_letter(key, 'N')) {
            bool yes = is_letter(key, 'Y');
            console_print(" %c\n", yes ? 'Y' : 'N');
            // The echo was written after read_key_or_abort had emptied the transcript, so it is
            // dropped separately.
            console.transcript.clear();
            return yes;
        }
    }
}

void wait_any_key(bool new_screen) {
    // Taken before the prompt, whose leading line feed puts it one row lower. The 33 spaces later
    // cover its 29 characters, and the cursor returns to this row.
    int row = console.row;
    console_print("\n Press Any Key To Continue...");
    read_key_or_abort();
    if (new_screen) {
        show_banner();
    } else {
        console_print("\r%33s", "");
        console_move(row, 0);
    }
}

KeyCode console_edit_field(int row, int column, std::string& text, int width) {
    if (width < 1) width = 1;
    // Cuts the field off at the right edge: column 70 with width 20 leaves 10. The column must be
    // within 0 to 79, or no width remains.
    if (column + width > CONSOLE_COLUMNS) width = CONSOLE_COLUMNS - column;
    std::string field = text.substr(0, size_t(width));
    field.resize(size_t(width), ' ');
    size_t last = field.find_last_not_of(' ');
    // The cursor starts just after the text: "AB" has its last character at index 1, so the cursor
    // is 2. Blank text gives 0, and a full field is held at width - 1 by the next line.
    int cursor = last == std::string::npos ? 0 : int(last) + 1;
    if (cursor >= width) cursor = width - 1;
    bool insert = false;
    bool last_was_ctrl_end = false;
    auto draw = [&](uint8_t attr) {
        console_move(row, column);
        console_write(field, attr);
        console_move(row, column + cursor);
    };
    KeyCode key;
    for (;;) {
        console.block_cursor = insert;
        console.field_cursor = true;
        draw(ATTR_FIELD);
        key = read_key_or_abort();
        // A paste (a terminal left in paste mode by another program) types its text.
        if (is_pasted_key(key)) key = pasted_char(key);
        bool ctrl_end = key == KC_CTRL_END;
        if (key >= 32 && key <= 255) {
            if (insert) {
                field.insert(size_t(cursor), 1, char(key));
                // Cuts off the character that the insertion pushed past the end, keeping the field
                // at exactly width bytes, which the cursor indexing relies on.
                field.resize(size_t(width));
            } else {
                field[size_t(cursor)] = char(key);
            }
            if (cursor < width - 1) ++cursor;
        } else if (key == KC_BACKSPACE) {
            // Blanks the character to the left without closing the gap; KC_DEL below does pull the
            // rest of the field left.
            if (cursor > 0) field[size_t(--cursor)] = ' ';
        } else if (key == KC_TAB) {
            // Tab stops lie at multiples of 8: from 10 the cursor goes to 16, or stays put when
            // the field is no wider than 16. Backwards, 10 goes to 0, while 5 would give -8 and
            // stays.
            int next = (cursor / 8 + 1) * 8;
            if (next < width) cursor = next;
        } else if (key == KC_SHIFT_TAB) {
            int previous = (cursor / 8) * 8 - 8;
            if (previous >= 0) cursor = previous;
        } else if (key == KC_HOME) {
            cursor = 0;
        } else if (key == KC_END) {
            cursor = width - 1;
        } else if (key == KC_LEFT) {
            if (cursor > 0) --cursor;
        } else if (key == KC_RIGHT) {
            if (cursor < width - 1) ++cursor;
        } else if (key == KC_INS) {
            insert = !insert;
        } else if (key == KC_DEL) {
            field.erase(size_t(cursor), 1);
            field.push_back(' ');
        } else if (ctrl_end) {
            // The first press blanks from the cursor to the end, a second one directly after it
            // the whole field. Any other key in between resets last_was_ctrl_end.
            size_t from = last_was_ctrl_end ? 0 : size_t(cursor);
            for (size_t i = from; i < field.size(); ++i) field[i] = ' ';
            // The whole field blank: what is typed next starts at its beginning.
            if (last_was_ctrl_end) cursor = 0;
        } else if (key == KC_ENTER || key == KC_NONE || key >= 256) {
            // Editing keys were handled by the branches above, so what arrives here ends the field
            // and is returned for the caller to judge. Other codes below 32 are ignored and the
            // loop goes on.
            break;
        }
        last_was_ctrl_end = ctrl_end;
    }
    console.block_cursor = false;
    console.field_cursor = false;
    draw(ATTR_TEXT);
    console.transcript.clear();
    size_t end = field.find_last_not_of(' ');
    text = end == std::string::npos ? std::string() : field.substr(0, end + 1);
    return key;
}

// Must not read a key itself: Esc in read_key_or_abort would call it again.
void finish_install(int code, const char* message) {
    if (!console.start_directory.empty() && file_ops.chdir(console.start_directory.c_str()) != 0) {
        // Nothing more can be done; the process's directory dies with it.
    }
    if (message) console_print(" %s", message);
    console.backend->show();
    console.backend->finish(code);
    std::_Exit(code);   // a backend's finish does not come back
}

// --- the memory backend -----------------------------------------------------------------

namespace {

std::deque<KeyCode> memory_keys;

KeyCode memory_read_key() {
    // Running out of keys acts as Esc, so a prompt ends the run with code 1 instead of waiting for
    // ever.
    if (memory_keys.empty()) return KC_ESC;
    KeyCode key = memory_keys.front();
    memory_keys.pop_front();
    return key;
}

void memory_show() {}

[[noreturn]] void memory_finish(int code) {
    std::string dump = console_dump();
    char buffer[4096];
    dump += "[cwd ";
    // By now finish_install has tried to return to the start directory, so the dump shows where
    // the process really ended up.
    dump += file_ops.getcwd(buffer, sizeof buffer) ? buffer : "?";
    dump += "]\n";
    std::fwrite(dump.data(), 1, dump.size(), stderr);
    // _exit does not flush the C streams, so both are flushed by hand first.
    std::fflush(stderr);
    std::fflush(stdout);
    _exit(code);
}

const ConsoleBackend memory_backend = {memory_read_key, memory_show, memory_finish};

}  // namespace

void console_use_memory(const std::vector<KeyCode>& keys) {
    memory_keys.assign(keys.begin(), keys.end());
    console_init(&memory_backend);
}

std::string console_row_text(int row) {
    // The rows hold no terminating null, so the length is passed explicitly. The row must be
    // within 0 to 24.
    return std::string(reinterpret_cast<const char*>(console.chars[row]), CONSOLE_COLUMNS);
}

uint8_t console_attr(int row, int column) { return console.attrs[row][column]; }

std::string console_dump() {
    std::string out;
    for (int r = 0; r < CONSOLE_ROWS; ++r) {
        std::string line = console_row_text(r);
        size_t end = line.find_last_not_of(' ');
        out += end == std::string::npos ? std::string() : line.substr(0, end + 1);
        out += '\n';
    }
    return out;
}
