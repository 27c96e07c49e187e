// The note and the progress box on the in-memory screen, and the one way out.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "shell/notes.h"
#include "shell/program.h"
#include "winlib/colors.h"
#include "winlib/console.h"
#include "winlib/screen.h"
#include "winlib/window.h"

namespace {

// One byte for each cell, frame characters included, so a position in the string is a column
// counted from the first. Colours are left out.
std::string row_text(int row, int column, int count) {
    std::string s;
    for (int c = column; c < column + count; ++c) s += char(cell_char(screen_cell(row, c)));
    return s;
}

// The rows follow each other without separators: on the 80-column screen the cell at row r and
// column c is at r * 80 + c. Comparing two such strings shows whether a window put back the
// characters it covered.
std::string whole_screen() {
    std::string s;
    for (int r = 0; r < screen_rows; ++r) s += row_text(r, 0, screen_columns);
    return s;
}

class Notes : public ::testing::Test {
protected:
    void SetUp() override {
        console_use(&memory_console);
        mem_console_reset();
        ASSERT_TRUE(init_screen(25, 1));
    }
    void TearDown() override {
        // The notes are windows on the screen, so they are removed while it still exists. The idle
        // handler goes first, so a test that stopped early cannot leave it to the next one.
        set_idle_handler(nullptr);
        remove_notes();
        shutdown_screen();
    }
};

TEST_F(Notes, ProgressBoxGeometryAndRewrite) {
    std::string before = whole_screen();
    show_progress("Compiling", 1, "Line", 1);
    // "Compiling... please wait" (24) is the longer line: interior 32 wide, 2 high,
    // frame at row (25 - 4) / 2 = 10, column (80 - 32 - 2) / 2 = 23.
    EXPECT_EQ(cell_char(screen_cell(10, 23)), 0xD5);
    EXPECT_EQ(cell_char(screen_cell(10, 56)), 0xB8);
    EXPECT_EQ(cell_char(screen_cell(13, 23)), 0xD4);
    EXPECT_EQ(cell_char(screen_cell(13, 56)), 0xBE);
    EXPECT_EQ(row_text(11, 24, 32), "    Compiling... please wait    ");
    // The text has 14 characters, which leaves (32 - 14) / 2 = 9 spaces on each side.
    EXPECT_EQ(row_text(12, 24, 32), "         Pass 1, Line 1         ");
    EXPECT_EQ(cell_attr(screen_cell(11, 30)), current_colors.interior);

    show_progress("Compiling", 2, "Line", 123456);   // the same box, rewritten
    EXPECT_EQ(cell_char(screen_cell(10, 23)), 0xD5);
    // Now 19 characters and 13 spaces: 6 go to the left and 7 to the right. The box keeps its
    // width, and nothing of the shorter line remains.
    EXPECT_EQ(row_text(12, 24, 32), "      Pass 2, Line 123456       ");

    // A null title takes the box away and brings back what was under it.
    show_progress(nullptr, 0, nullptr, 0);
    EXPECT_EQ(whole_screen(), before);
}

std::string seen_while_waiting;
// A waiting note is gone again when show_note returns, so the screen has to be copied from the
// idle handler while the note is up.
int snapshot_and_stop() {
    seen_while_waiting = whole_screen();
    return 0;   // ends the wait for a key at once
}

TEST_F(Notes, WaitingNoteShowsTheKeyLineAndGoesAway) {
    std::string before = whole_screen();
    seen_while_waiting.clear();
    set_idle_handler(snapshot_and_stop);
    show_note("Password saved", true);
    set_idle_handler(nullptr);
    // Stops the test if the handler never ran: taking a part of an empty string from beyond its
    // end would throw.
    ASSERT_FALSE(seen_while_waiting.empty());
    // Interior max(14, 27) + 2 = 29, row (25 - 3) / 2 = 11, column (80 - 29 - 2) / 2 = 24.
    auto at = [](int row, int column, int count) {
        return seen_while_waiting.substr(size_t(row * 80 + column), size_t(count));
    };
    EXPECT_EQ(at(11, 24, 1), "\xD5");
    EXPECT_EQ(at(11, 54, 1), "\xB8");
    // 14 characters in 29 leave 15 spaces, 7 on the left and 8 on the right.
    EXPECT_EQ(at(12, 25, 29), "       Password saved        ");
    // Row 13 is the bottom frame row, two below the top one, and 31 is the interior of 29 with
    // both frame columns: the key line is part of the frame.
    EXPECT_NE(at(13, 24, 31).find("Press any key to continue"), std::string::npos) << at(13, 24, 31);
    EXPECT_EQ(whole_screen(), before);
}

TEST_F(Notes, NoteWithoutWaitStaysUntilReplacedOrRemoved) {
    std::string before = whole_screen();
    show_note("Saving Database... Please Wait", false);
    // Interior 30 + 2 = 32: column (80 - 32 - 2) / 2 = 23.
    EXPECT_EQ(cell_char(screen_cell(11, 23)), 0xD5);
    EXPECT_EQ(row_text(12, 24, 32), " Saving Database... Please Wait ");
    show_note("Done", false);   // the first note is removed first
    // "Done" needs an interior of 6 and a frame at column (80 - 6 - 2) / 2 = 36, so column 23 is
    // blank only when the wider first note has been closed.
    EXPECT_EQ(cell_char(screen_cell(11, 23)), ' ');
    EXPECT_EQ(row_text(12, 37, 6), " Done ");
    show_note(nullptr, false);
    EXPECT_EQ(whole_screen(), before);
}

// 120 characters do not fit in 80 columns: the frame is held to columns 0 and 79, which leaves 78
// between them.
TEST_F(Notes, OverlongNoteStaysOnTheScreen) {
    std::string text(120, 'x');
    show_note(text.c_str(), false);
    EXPECT_EQ(cell_char(screen_cell(11, 0)), 0xD5);
    EXPECT_EQ(cell_char(screen_cell(11, 79)), 0xB8);
}

// ------------------------------------------------------------------ the way out

// Checked by an exit handler in the child: the screen was shut down and the fixed
// windows closed before the process ended.
void report_state_at_exit() {
    // Written to stderr because that is the stream of the child that EXPECT_EXIT matches.
    std::fprintf(stderr, "screen=%d main=%d status=%d\n", screen_started() ? 1 : 0,
                 main_window ? 1 : 0, status_window ? 1 : 0);
}

// Runs in the child of a death test. The exit handler is registered before anything can leave, and
// a failed start ends with 99, which no test expects; _Exit runs no exit handlers, so it prints no
// report either.
[[noreturn]] void start_and_leave(int status, bool out_of_memory) {
    console_use(&memory_console);
    if (!init_screen(25, 1)) std::_Exit(99);
    std::atexit(report_state_at_exit);
    main_window = open_window(0, 3, 0, 78, 16, current_colors.interior, current_colors.border);
    status_window = open_window(1, 21, 0, 80, 4, current_colors.interior, current_colors.border);
    // Leaves a progress box open, so that the way out has to cope with one besides the two fixed
    // windows.
    show_progress("Compiling", 1, "Line", 1);
    if (out_of_memory) fail_out_of_memory();
    leave_program(status);
}

TEST(LeaveProgram, ShutsDownAndExitsWithTheStatus) {
    // In this style the child runs the test program afresh instead of going on from a fork, so it
    // starts with its own untouched global state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(start_and_leave(0, false), ::testing::ExitedWithCode(0), "screen=0 main=0 status=0");
    EXPECT_EXIT(start_and_leave(1, false), ::testing::ExitedWithCode(1), "screen=0 main=0 status=0");
}

TEST(LeaveProgram, OutOfMemoryTellsAndEndsWithOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pattern also fixes the order: the message first, then the report of the exit handler.
    EXPECT_EXIT(start_and_leave(0, true), ::testing::ExitedWithCode(1),
                "Insufficient memory!\n(.|\n)*screen=0 main=0 status=0");
    // Called with no screen started: the message and the status must not depend on one.
    EXPECT_EXIT(fail_out_of_memory(), ::testing::ExitedWithCode(1), "Insufficient memory!");
}

// An allocation failure that no module handles itself (a std::bad_alloc thrown from a
// string or a list) ends as every other out-of-memory failure does.
[[noreturn]] void run_out_of_memory(int, char**) {
    console_use(&memory_console);
    if (!init_screen(25, 1)) std::_Exit(99);
    std::atexit(report_state_at_exit);
    main_window = open_window(0, 3, 0, 78, 16, current_colors.interior, current_colors.border);
    // Nothing in this function catches the exception, so it leaves with the screen and the main
    // window still open, and run_guarded has to deal with both.
    throw std::bad_alloc();
}

void run_and_return(int, char**) {}

TEST(LeaveProgram, UnhandledAllocationFailureEndsAsOutOfMemory) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(run_guarded(run_out_of_memory, 0, nullptr), ::testing::ExitedWithCode(1),
                "Insufficient memory!\n(.|\n)*screen=0 main=0 status=0");
    // Even a function that returns normally must end the process, with status 0: EXPECT_EXIT fails
    // when its statement comes back.
    EXPECT_EXIT(run_guarded(run_and_return, 0, nullptr), ::testing::ExitedWithCode(0), "");
}

// The major version times 100 plus the minor one: 7 * 100 + 10.
TEST(DosVersion, ReportsSevenTen) { EXPECT_EQ(query_dos_version(), 710); }

}  // namespace
