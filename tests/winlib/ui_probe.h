// Shared by the dialog tests: the library started on the in-memory console, screen
// snapshots, and a help viewer that records what F1 showed and the screen at that moment.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "winlib/colors.h"
#include "winlib/help_key.h"
#include "winlib/console.h"
#include "winlib/screen.h"
#include "winlib/window.h"

namespace probe {

using Screen = std::vector<uint16_t>;

inline Screen snapshot() {
    Screen cells;
    for (int r = 0; r < screen_rows; ++r)
        for (int c = 0; c < screen_columns; ++c) cells.push_back(screen_cell(r, c));
    return cells;
}

inline uint16_t cell_of(const Screen& s, int row, int column) {
    return s[size_t(row) * screen_columns + size_t(column)];
}

inline std::string text_of(const Screen& s, int row, int column, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += char(cell_char(cell_of(s, row, column + i)));
    return out;
}

inline uint8_t attr_of(const Screen& s, int row, int column) {
    return cell_attr(cell_of(s, row, column));
}

// True when every cell of the run has the attribute.
inline bool run_has_attr(const Screen& s, int row, int column, int count, uint8_t attr) {
    for (int i = 0; i < count; ++i)
        if (attr_of(s, row, column + i) != attr) return false;
    return true;
}

// What the help viewer saw: the topics asked for, the screen and the dialog flags.
struct HelpSeen {
    std::vector<std::string> topics;
    std::vector<Screen> screens;
    std::vector<uint8_t> flags;
};

inline HelpSeen& help_seen() {
    static HelpSeen seen;
    return seen;
}

inline void recording_viewer(const char* topic) {
    help_seen().topics.push_back(topic);
    help_seen().screens.push_back(snapshot());
    help_seen().flags.push_back(dialog_flags);
}

inline void push(const std::vector<int>& keys) {
    for (int key : keys) mem_console_push_keys({key});
}

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        console_use(&memory_console);
        mem_console_reset();
        current_colors = DEFAULT_COLORS;
        ASSERT_TRUE(init_screen(25, 1));
        set_frame_style(&FRAME_MIXED);
        dialog_flags = 0;
        help_seen() = HelpSeen{};
        help_viewer = recording_viewer;
    }
    void TearDown() override {
        help_viewer = nullptr;
        set_idle_handler(nullptr);
        shutdown_screen();
    }
};

// A prompt driven step by step: each time something waits for a key with nothing
// queued (at_wait as the idle handler), the screen is kept and the keys of the next
// step are queued.
struct Waits {
    std::vector<std::vector<int>> steps;
    size_t next = 0;
    std::vector<Screen> screens;
};
inline Waits waits;

inline int at_wait() {
    waits.screens.push_back(snapshot());
    if (waits.next < waits.steps.size()) push(waits.steps[waits.next++]);
    return 1;
}

}  // namespace probe
