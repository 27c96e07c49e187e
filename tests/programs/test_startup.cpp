// norv as a user starts it: the main window's layout, the ways out (Ctrl-C, SIGTERM)
// with the terminal put back, and no CPU use while it waits for a key.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/harness/tmux.h"

namespace {

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Starts norv with a configuration of the default colours (five bytes: the rest of
// the record takes its defaults), so no directory prompt comes up, and waits for the
// main window.
TmuxResult start_norv(TmuxRun& run, bool shell_first) {
    if (TmuxResult r = tmux_prepare(run); !r) return r;
    std::string dir = tmux_home_path(run, ".config/norv");
    std::filesystem::create_directories(dir);
    {
        std::ofstream cfg(dir + "/NORV.CFG", std::ios::binary);
        cfg << std::string("\x07\x70\x0f\x8f\x07", 5);
        if (!cfg) return TmuxResult{false, "cannot write " + dir + "/NORV.CFG"};
    }
    TmuxOptions options;
    options.program = tmux_norv_path();
    options.shell_first = shell_first;
    if (TmuxResult r = tmux_start(run, options); !r) return r;
    if (TmuxResult r = tmux_wait_for_text(run, "No Database"); !r) return r;
    return tmux_wait_settled(run);
}

TEST(Startup, MainWindowLayout) {
    TMUX_REQUIRE();
    TmuxRun run;
    ASSERT_TRUE(start_norv(run, false));
    TmuxScreen s = tmux_capture(run);
    ASSERT_TRUE(s.ok);
    SCOPED_TRACE(tmux_dump(s));

    // Frame rows 3 and 20, columns 0 and 79: interior 78 x 16 in the mixed style,
    // the title centred with a blank either side: (78 - 11 - 2) / 2 = 32 lines left.
    EXPECT_EQ(s.lines[3], "╒" + repeat("═", 32) + " No Database " + repeat("═", 33) + "╕");
    for (int row = 4; row <= 19; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        EXPECT_EQ(s.lines[size_t(row)], "│" + std::string(78, ' ') + "│");
    }
    // The bottom line may carry the status line with the clock, centred like a title.
    EXPECT_EQ(tmux_text_at(s, 20, 0, 20), "╘" + repeat("═", 19));
    EXPECT_EQ(tmux_text_at(s, 20, 60, 20), repeat("═", 19) + "╛");
    std::string footer = tmux_text_at(s, 20, 20, 40);
    bool clock = std::regex_match(footer, std::regex(" F1 for Help │ '/' for Menus │ [0-2][0-9]:[0-5][0-9]:[0-5][0-9] "));
    EXPECT_TRUE(footer == repeat("═", 40) || clock) << footer;
    // Rows 21-24: the status window, empty while no quiz runs.
    for (int row = 21; row <= 24; ++row) EXPECT_EQ(s.lines[size_t(row)], std::string(80, ' ')) << "row " << row;

    // Default colours: frame, title and interior light grey on black; the clock in the menu-bar colour.
    struct Cell {
        int row, column, pc;
    };
    const Cell cells[] = {{3, 0, 0x07}, {3, 33, 0x07}, {3, 79, 0x07}, {12, 0, 0x07}, {12, 40, 0x07},
                          {20, 0, 0x07}, {22, 40, 0x07}};
    for (const Cell& c : cells)
        EXPECT_EQ(tmux_pc_attr(s.cells[size_t(c.row)][size_t(c.column)].attr), c.pc)
            << "row " << c.row << " column " << c.column;
    if (clock) {
        EXPECT_EQ(tmux_pc_attr(s.cells[20][21].attr), 0x70);
    }
    EXPECT_FALSE(s.cursor_visible);
}

TEST(Startup, CtrlCEndsWithTheTerminalRestored) {
    TMUX_REQUIRE();
    TmuxRun run;
    ASSERT_TRUE(start_norv(run, true));
    ASSERT_TRUE(tmux_send(run, {"C-c"}));
    ASSERT_TRUE(tmux_wait_exit(run));
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_TRUE(tmux_shell_restored(run, {"No Database", "═"}));
}

TEST(Startup, TerminationSignalEndsWithTheTerminalRestored) {
    TMUX_REQUIRE();
    TmuxRun run;
    ASSERT_TRUE(start_norv(run, true));
    ASSERT_TRUE(tmux_signal(run, SIGTERM));
    ASSERT_TRUE(tmux_wait_exit(run));
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_TRUE(tmux_shell_restored(run, {"No Database", "═"}));
}

TEST(Startup, WaitingForAKeyUsesNoCpu) {
    TMUX_REQUIRE();
    TmuxRun run;
    ASSERT_TRUE(start_norv(run, false));
    long before = tmux_cpu_ms(run);
    ASSERT_GE(before, 0);
    // The measurement itself: five seconds of waiting for a key.
    std::this_thread::sleep_for(std::chrono::seconds(5));
    long after = tmux_cpu_ms(run);
    ASSERT_GE(after, 0) << "norv ended while it should be waiting for a key";
    EXPECT_LT(after - before, 50) << "CPU time in 5 s of idling, ms";
}

}  // namespace
