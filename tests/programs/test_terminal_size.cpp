// norv in terminals of other sizes than 80 x 25: at 24 rows (every emulator's default)
// the screen is the 25-row one without the status panel's bottom border; below that a
// notice names both sizes, and Ctrl-C still ends a quiz with its record written.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/programs/quiz_session.h"

namespace {

using namespace quizprog;

const char* CAPITALS =
    "N=\nCapitals\nF=\ncapitals\nG=\n90 A\n0 F\n"
    "Q=\nWhat is the capital of France?\nA=\nParis\n"
    "Q=\nWhat is the capital of Italy?\nA=\nRome\n";

TmuxResult start_at(TmuxRun& run, int rows, const std::vector<std::string>& args) {
    TmuxOptions options;
    options.program = tmux_norv_path();
    options.args = args;
    options.rows = rows;
    return tmux_start(run, options);
}

// The columns of the clock (HH:MM:SS) in the main window's bottom border, which may
// tick between two captures.
std::vector<bool> clock_columns(const TmuxScreen& s, int row) {
    std::vector<bool> clock(80, false);
    auto digit = [&](int c) { return s.cells[row][c].text.size() == 1 && std::isdigit(s.cells[row][c].text[0]); };
    for (int c = 0; c + 8 <= 80; ++c)
        if (digit(c) && digit(c + 1) && s.cells[row][c + 2].text == ":" && digit(c + 3) && digit(c + 4) &&
            s.cells[row][c + 5].text == ":" && digit(c + 6) && digit(c + 7))
            for (int i = 0; i < 8; ++i) clock[c + i] = true;
    return clock;
}

TEST(TerminalSize, AWholeQuizAtTwentyFourRows) {
    TMUX_REQUIRE();
    TmuxRun run;
    ASSERT_TRUE(prepare_quizzes(run, {{"capitals", CAPITALS}}));
    ASSERT_TRUE(start_at(run, 24, {"capitals"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "Please Enter Your Name"));
    ASSERT_TRUE(enter(run, "Ann Example"));
    ASSERT_TRUE(tmux_wait_for_text(run, "What is the capital of France?"));
    ASSERT_TRUE(tmux_wait_settled(run));
    TmuxScreen small = tmux_capture(run);
    ASSERT_EQ(small.lines.size(), 24u);
    SCOPED_TRACE(tmux_dump(small));
    EXPECT_FALSE(shows(small, "needs a terminal"));
    EXPECT_NE(small.lines[21].find(" Scoring "), std::string::npos);
    EXPECT_EQ(tmux_text_at(small, 23, 3, 10), "Sequential");
    EXPECT_EQ(small.cursor_row, 18);
    EXPECT_EQ(small.cursor_column, 15);

    // Grown to 25 rows the same screen gains only the panel's bottom border: every
    // other cell, its character and colours, stays where it was.
    ASSERT_TRUE(tmux_resize(run, 80, 25));
    ASSERT_TRUE(tmux_wait_for(
        run, [](const TmuxScreen& s) { return s.lines.size() == 25 && s.lines[24].find("═") != std::string::npos; },
        "the status panel's bottom border"));
    ASSERT_TRUE(tmux_wait_settled(run));
    TmuxScreen full = tmux_capture(run);
    std::vector<bool> clock = clock_columns(small, 20);
    ASSERT_EQ(std::count(clock.begin(), clock.end(), true), 8) << "the clock in the bottom border";
    for (int r = 0; r < 24; ++r)
        for (int c = 0; c < 80; ++c) {
            if (r == 20 && clock[size_t(c)]) continue;
            EXPECT_EQ(full.cells[r][c].text, small.cells[r][c].text) << "row " << r << " column " << c;
            EXPECT_EQ(full.cells[r][c].attr, small.cells[r][c].attr) << "row " << r << " column " << c;
        }
    EXPECT_EQ(tmux_text_at(full, 24, 0, 1), "╘");
    EXPECT_EQ(tmux_text_at(full, 24, 79, 1), "╛");
    EXPECT_EQ(full.cursor_row, small.cursor_row);
    EXPECT_EQ(full.cursor_column, small.cursor_column);

    ASSERT_TRUE(tmux_resize(run, 80, 24));
    ASSERT_TRUE(tmux_wait_for(run, [](const TmuxScreen& s) { return s.lines.size() == 24; }, "24 rows"));
    ASSERT_TRUE(enter(run, "paris"));
    ASSERT_TRUE(tmux_wait_for_text(run, "What is the capital of Italy?"));
    ASSERT_TRUE(enter(run, "rome"));
    ASSERT_TRUE(tmux_wait_for_text(run, "Your final score is 100.00% and your grade is A"));
    ASSERT_TRUE(tmux_wait_for_text(run, " Press any key to continue "));
    ASSERT_TRUE(tmux_send(run, {"Space"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "No Database"));
    std::string scores = tmux_path(run, "capitals.SCR");
    EXPECT_EQ(record_value(scores, "Student Name:"), "Ann Example");
    EXPECT_EQ(record_value(scores, "Final Score:"), "100.00%");
    EXPECT_EQ(record_value(scores, "Termination:"), "Completed");
    ASSERT_TRUE(tmux_send(run, {"C-c"}));
    ASSERT_TRUE(tmux_wait_exit(run));
    EXPECT_EQ(run.exit_status, 0);
}

TEST(TerminalSize, BelowTwentyFourRowsANoticeAndCtrlCStillEndsTheQuiz) {
    TMUX_REQUIRE();
    TmuxRun run;
    ASSERT_TRUE(prepare_quizzes(run, {{"capitals", CAPITALS}}));
    ASSERT_TRUE(start_at(run, 20, {"capitals"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "Norvane needs a terminal of at least 80 x 24;"));
    ASSERT_TRUE(tmux_wait_for_text(run, "this one is 80 x 20."));
    ASSERT_TRUE(tmux_wait_for_text(run, "Make it larger, or press Ctrl-C to leave."));

    ASSERT_TRUE(tmux_resize(run, 80, 24));
    ASSERT_TRUE(tmux_wait_for_text(run, "Please Enter Your Name"));
    ASSERT_TRUE(enter(run, "Ann Example"));
    ASSERT_TRUE(tmux_wait_for_text(run, "What is the capital of France?"));
    ASSERT_TRUE(enter(run, "paris"));
    ASSERT_TRUE(tmux_wait_for_text(run, "What is the capital of Italy?"));

    ASSERT_TRUE(tmux_resize(run, 70, 22));
    ASSERT_TRUE(tmux_wait_for_text(run, "this one is 70 x 22."));
    // Keys typed while the notice hides the screen do nothing; Ctrl-C ends the quiz
    // (its record written) and the program at once, with no box waiting for a key.
    ASSERT_TRUE(enter(run, "rome"));
    ASSERT_TRUE(tmux_send(run, {"C-c"}));
    ASSERT_TRUE(tmux_wait_exit(run, 5000));
    EXPECT_EQ(run.exit_status, 0);
    std::string scores = tmux_path(run, "capitals.SCR");
    EXPECT_EQ(record_value(scores, "Student Name:"), "Ann Example");
    EXPECT_EQ(record_value(scores, "Termination:"), "ABORTED");
    EXPECT_EQ(record_value(scores, "Final Score:"), "50.00%");
}

}  // namespace
