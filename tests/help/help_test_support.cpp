/*
 * Builds help files byte by byte and runs the window library on a memory console that also records
 * the screen. start_test_screen installs that console, a copy of the memory console with its key
 * read replaced. Each waiting read that yields a key then adds a picture to one shared list, which
 * tests read through snapshots(). The list is emptied at the next start, not at stop, so pictures
 * can still be examined after shutdown.
 */
#include "tests/help/help_test_support.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "winlib/colors.h"
#include "winlib/console.h"
#include "winlib/screen.h"

namespace {

std::vector<Snapshot> taken;

// The picture is taken before the caller receives the key, so it shows the screen that key has yet
// to act on. Polls with a timeout of 0 and negative results add none.
int capture_next_key(int timeout_ms) {
    int key = memory_console.next_key(timeout_ms);
    if (timeout_ms != 0 && key >= 0) taken.push_back(current_screen());
    return key;
}

ConsoleBackend make_capture_console() {
    ConsoleBackend backend = memory_console;
    backend.name = "capture";
    backend.next_key = capture_next_key;
    return backend;
}

const ConsoleBackend capture_console = make_capture_console();

void put16(std::string& out, int value) {
    out.push_back(char(value & 0xFF));
    out.push_back(char((value >> 8) & 0xFF));
}

}  // namespace

std::string make_help_file(std::vector<FixtureTopic> topics, bool sort) {
    if (sort)
        std::sort(topics.begin(), topics.end(),
                  [](const FixtureTopic& a, const FixtureTopic& b) { return a.name < b.name; });
    int index_size = 0;
    // An entry is a 4-byte offset, two 16-bit numbers, the name and its NUL. Names "a" and "bc"
    // give 10 + 11 = 21, so the text starts at 4 + 21 = 25.
    for (const FixtureTopic& t : topics) index_size += 8 + int(t.name.size()) + 1;
    std::string index;
    std::string text;
    uint32_t offset = uint32_t(4 + index_size);
    for (const FixtureTopic& t : topics) {
        uint32_t at = offset + uint32_t(text.size());
        for (int i = 0; i < 4; ++i) index.push_back(char((at >> (8 * i)) & 0xFF));
        // AUTO_LINES does not fit in 16 bits, so every count the field can hold, even a false one,
        // remains available to tests.
        put16(index, t.line_count == AUTO_LINES ? int(t.lines.size()) : t.line_count);
        put16(index, t.width);
        index += t.name;
        index.push_back('\0');
        for (const std::string& line : t.lines) text += line + "\r\n";
    }
    std::string out;
    put16(out, index_size);
    put16(out, int(topics.size()));
    return out + index + text;
}

std::string make_temp_dir() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/norvhelp-XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs a writable, NUL-terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) return "";
    return name.data();
}

std::string write_temp_file(const std::string& name, const std::string& bytes) {
    std::string path = make_temp_dir() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

uint8_t Snapshot::ch(int row, int column) const { return cell_char(cells[size_t(row * 80 + column)]); }
uint8_t Snapshot::attr(int row, int column) const { return cell_attr(cells[size_t(row * 80 + column)]); }

std::string Snapshot::text(int row, int column, int count) const {
    std::string out;
    for (int c = column; c < column + count && c < 80; ++c) out.push_back(char(ch(row, c)));
    return out;
}

bool Snapshot::contains(const std::string& needle) const {
    // Rows are searched one at a time, so text that wraps onto the next row is not found.
    for (int r = 0; r < 25; ++r)
        if (row_text(r).find(needle) != std::string::npos) return true;
    return false;
}

void start_test_screen() {
    console_use(&capture_console);
    mem_console_reset();
    init_screen(25, 1);
    current_colors = DEFAULT_COLORS;
    // Cleared last, so a picture recorded during the setup above would not reach the test.
    taken.clear();
}

void stop_test_screen() { shutdown_screen(); }

std::vector<Snapshot>& snapshots() { return taken; }

Snapshot current_screen() {
    Snapshot s;
    s.cells.resize(25 * 80);
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) s.cells[size_t(r * 80 + c)] = screen_cell(r, c);
    s.dialog_flags = dialog_flags;
    return s;
}
