// A quiz with a time limit in norv, on the real clock: the panel counts down to
// "Time Out" and the quiz ends by itself while the student is still typing.
#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/programs/quiz_session.h"

namespace {

using namespace quizprog;

TEST(QuizTimer, TheTimeLimitEndsTheQuizWhileTheStudentTypes) {
    TMUX_REQUIRE();
    TmuxRun run;
    ASSERT_TRUE(prepare_quizzes(run, {{"timed", "T=\n5\nF=\ntimed\nG=\n0 F\n"
                                                 "Q=\nName a prime number.\nA=\n2\n"
                                                 "Q=\nName an even number.\nA=\n4\n"}}));
    ASSERT_TRUE(start_norv(run, {"timed"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "Please Enter Your Name"));
    ASSERT_TRUE(enter(run, "Ann"));
    ASSERT_TRUE(tmux_wait_for_text(run, "Name a prime number."));
    auto begun = std::chrono::steady_clock::now();
    TmuxScreen s = tmux_capture(run);
    SCOPED_TRACE(tmux_dump(s));
    // With a time limit every field is shown, at interior columns 2, 13, 29, 40, 50, 59
    // and 68 (screen columns one more).
    const char* captions[] = {"Time Left", "Mode", "Questions", "Answered", "Correct", "  Score", "Grade"};
    const int columns[] = {2, 13, 29, 40, 50, 59, 68};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(tmux_text_at(s, 22, columns[i] + 1, int(std::string(captions[i]).size())), captions[i]);
    EXPECT_TRUE(std::regex_match(tmux_text_at(s, 23, 3, 8), std::regex("00:00:0[45]")))
        << tmux_text_at(s, 23, 3, 8);

    long cpu_before = tmux_cpu_ms(run);
    ASSERT_TRUE(tmux_type(run, "2"));   // right, but Enter never comes
    ASSERT_TRUE(tmux_wait_for(
        run, [](const TmuxScreen& t) { return std::regex_match(tmux_text_at(t, 23, 3, 8), std::regex("00:00:0[1-3]")); },
        "the time left counting down"));
    ASSERT_TRUE(tmux_wait_for_text(run, "Reason for termination: TIME LIMIT", 15000));
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    EXPECT_GT(seconds, 3.5);
    EXPECT_LT(seconds, 8.0);
    // The clock runs in the key wait's idle calls: a few a second, no busy waiting.
    long cpu = tmux_cpu_ms(run) - cpu_before;
    EXPECT_LT(cpu, 250) << "CPU time while the clock counted down: " << cpu << " ms";
    ASSERT_TRUE(tmux_wait_settled(run));
    s = tmux_capture(run);
    EXPECT_TRUE(shows(s, "Elapsed time 00:00:05")) << tmux_dump(s);
    EXPECT_TRUE(shows(s, "Your final score is 0.00% and your grade is F"));
    EXPECT_EQ(tmux_text_at(s, 23, 3, 8), "Time Out");

    std::string scores = tmux_path(run, "timed.SCR");
    EXPECT_EQ(record_value(scores, "Termination:"), "TIME LIMIT");
    EXPECT_EQ(record_value(scores, "Elapsed Time:"), "00:00:05");
    EXPECT_EQ(record_value(scores, "Points Awarded:"), "0");   // the typed "2" was not judged
    ASSERT_TRUE(tmux_send(run, {"Space"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "No Database"));
    ASSERT_TRUE(tmux_send(run, {"C-c"}));
    ASSERT_TRUE(tmux_wait_exit(run));
    EXPECT_EQ(run.exit_status, 0);
}

}  // namespace
