// What a new user meets in a quiz: the time limit running out while help is open,
// answers that hold the menu selector, and the configured colours down to the status
// window.
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "tests/programs/quiz_session.h"

namespace {

using namespace quizprog;

TEST(NewUser, TheTimeLimitEndsTheQuizWhileHelpIsOpen) {
    TMUX_REQUIRE();
    TmuxRun run;
    ASSERT_TRUE(prepare_quizzes(run, {{"timed", "T=\n5\nF=\ntimed\n"
                                                "Q=\nName a prime number.\nA=\n2\n"
                                                "Q=\nName an even number.\nA=\n4\n"}}));
    ASSERT_TRUE(start_norv(run, {"timed"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "Please Enter Your Name"));
    ASSERT_TRUE(enter(run, "Ann"));
    ASSERT_TRUE(tmux_wait_for_text(run, "Name a prime number."));
    auto begun = std::chrono::steady_clock::now();

    // F1 in the answer field, then the student walks away.
    ASSERT_TRUE(tmux_send(run, {"F1"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "F1 = Help Index"));
    ASSERT_TRUE(tmux_wait_for_text(run, "Reason for termination: TIME LIMIT", 15000));
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    EXPECT_LT(seconds, 12.0);   // the limit is 5 s; no key was pressed after F1
    ASSERT_TRUE(tmux_wait_settled(run));
    TmuxScreen s = tmux_capture(run);
    SCOPED_TRACE(tmux_dump(s));
    EXPECT_FALSE(shows(s, "F1 = Help Index")) << "the help window closed";
    EXPECT_TRUE(shows(s, "Elapsed time 00:00:05"));
    EXPECT_TRUE(shows(s, "Press any key to continue"));
    std::string scores = tmux_path(run, "timed.SCR");
    EXPECT_EQ(record_value(scores, "Termination:"), "TIME LIMIT");
    EXPECT_EQ(record_value(scores, "Student Name:"), "Ann");

    ASSERT_TRUE(tmux_send(run, {"Space"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "No Database"));
    ASSERT_TRUE(tmux_send(run, {"C-c"}));
    ASSERT_TRUE(tmux_wait_exit(run));
    EXPECT_EQ(run.exit_status, 0);
}

TEST(NewUser, AnAnswerHoldingTheMenuSelector) {
    TMUX_REQUIRE();
    TmuxRun run;
    ASSERT_TRUE(prepare_quizzes(run, {{"speed", "F=\nspeed\nQ=\nIn which unit is a speed limit given?\n"
                                                "A=\nkm/h\n"}}));
    ASSERT_TRUE(start_norv(run, {"speed"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "Please Enter Your Name"));
    ASSERT_TRUE(enter(run, "Ann"));
    ASSERT_TRUE(tmux_wait_for_text(run, "In which unit"));

    // As the first key of the empty field the selector opens the menus.
    ASSERT_TRUE(tmux_type(run, "/"));
    ASSERT_TRUE(tmux_wait_for_text(run, " MENU "));
    ASSERT_TRUE(tmux_send(run, {"Esc"}));
    ASSERT_TRUE(tmux_wait_for(run, [](const TmuxScreen& t) { return !shows(t, " MENU "); }, "the menus closed"));

    // Typed after a letter it is part of the answer.
    ASSERT_TRUE(tmux_type(run, "km/h"));
    ASSERT_TRUE(tmux_wait_for(run, [](const TmuxScreen& t) { return tmux_text_at(t, 18, 15, 4) == "km/h"; },
                              "km/h in the answer field"));
    ASSERT_TRUE(tmux_wait_settled(run));
    EXPECT_FALSE(shows(tmux_capture(run), " MENU "));
    ASSERT_TRUE(tmux_send(run, {"Enter"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "Your final score is 100.00%"));
    EXPECT_EQ(record_value(tmux_path(run, "speed.SCR"), "Termination:"), "Completed");
    ASSERT_TRUE(tmux_send(run, {"Space"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "No Database"));
    ASSERT_TRUE(tmux_send(run, {"C-c"}));
    ASSERT_TRUE(tmux_wait_exit(run));
    EXPECT_EQ(run.exit_status, 0);
}

TEST(NewUser, StatusWindowFollowsTheConfiguredColours) {
    TMUX_REQUIRE();
    TmuxRun run;
    ASSERT_TRUE(prepare_quizzes(run, {{"plain", "F=\nplain\nQ=\nWhat is 2 + 2?\nA=\n4\n"}}));
    write_file(tmux_home_path(run, ".config/norv/NORV.CFG"), std::string("\x1e\x70\x0f\x8f\x1b", 5));
    ASSERT_TRUE(start_norv(run, {"plain"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "Please Enter Your Name"));
    ASSERT_TRUE(enter(run, "Ann"));
    ASSERT_TRUE(tmux_wait_for_text(run, "What is"));
    ASSERT_TRUE(tmux_wait_settled(run));
    TmuxScreen s = tmux_capture(run);
    SCOPED_TRACE(tmux_dump(s));
    auto pc = [&](int row, int column) { return tmux_pc_attr(s.cells[size_t(row)][size_t(column)].attr); };
    // The "Scoring" panel: frame in the border colour, captions in the interior colour,
    // values in the menu-character colour.
    EXPECT_EQ(pc(21, 0), 0x1b);
    EXPECT_EQ(pc(24, 79), 0x1b);
    EXPECT_EQ(pc(22, 3), 0x1e);
    EXPECT_EQ(pc(22, 60), 0x1e);
    EXPECT_EQ(pc(23, 3), 0x0f);

    // After the quiz the status window under the panel: interior colour, every cell.
    ASSERT_TRUE(tmux_send(run, {"Alt+F"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "Close"));
    ASSERT_TRUE(tmux_type(run, "C"));
    ASSERT_TRUE(tmux_wait_for_text(run, "Press any key to continue"));
    ASSERT_TRUE(tmux_send(run, {"Space"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "No Database"));
    ASSERT_TRUE(tmux_wait_settled(run));
    s = tmux_capture(run);
    for (int row = 21; row <= 24; ++row)
        for (int column = 0; column < 80; ++column)
            ASSERT_EQ(pc(row, column), 0x1e) << "row " << row << " column " << column << "\n" << tmux_dump(s);
    ASSERT_TRUE(tmux_send(run, {"C-c"}));
    ASSERT_TRUE(tmux_wait_exit(run));
}

}  // namespace
