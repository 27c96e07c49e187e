// Support for the help tests: help files made byte by byte, a console that keeps a
// picture of the screen at every wait for a key, and screen readers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int AUTO_LINES = 1 << 20;

struct FixtureTopic {
    std::string name;
    std::vector<std::string> lines;   // without line ends
    int width = 40;
    int line_count = AUTO_LINES;      // stored line count; AUTO_LINES: the number of lines
};

// A help file in the stored format; the entries are sorted by name unless told not to.
std::string make_help_file(std::vector<FixtureTopic> topics, bool sort = true);

// A file in a fresh temporary directory; returns its path.
std::string write_temp_file(const std::string& name, const std::string& bytes);
std::string make_temp_dir();

// One picture of the screen, taken when the program waited for a key.
struct Snapshot {
    std::vector<uint16_t> cells;   // 25 x 80
    uint8_t dialog_flags;
    uint8_t ch(int row, int column) const;
    uint8_t attr(int row, int column) const;
    std::string text(int row, int column, int count) const;
    std::string row_text(int row) const { return text(row, 0, 80); }
    bool contains(const std::string& needle) const;   // anywhere on the screen
};

// Starts the window library on the in-memory console, with the default colours. Every
// wait for a key that delivers one (a queued key, or Esc when the queue is empty) first
// adds a snapshot.
void start_test_screen();
void stop_test_screen();
std::vector<Snapshot>& snapshots();
Snapshot current_screen();
