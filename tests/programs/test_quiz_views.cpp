// Views and presentation orders in norv: the command-line options, the View menu, a
// subset of the questions and a database's mode lock.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tests/programs/quiz_session.h"

namespace {

using namespace quizprog;

std::string numbered(int n, const std::string& directives = "") {
    std::string text = directives;
    for (int k = 1; k <= n; ++k)
        text += "Q=\nQuestion " + std::to_string(k) + "\nA=\nanswer " + std::to_string(k) + "\n";
    return text;
}

TmuxScreen settled(TmuxRun& run) {
    EXPECT_TRUE(tmux_wait_settled(run));
    return tmux_capture(run);
}

TEST(QuizViews, ViewAllOffersARightAnswerAgainAndViewUnansweredThenEnds) {
    TMUX_REQUIRE();
    TmuxRun run;
    ASSERT_TRUE(prepare_quizzes(run, {{"two", numbered(2)}}));
    ASSERT_TRUE(start_norv(run, {"-Va", "two"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "Question 1"));
    EXPECT_EQ(trimmed(tmux_text_at(settled(run), 23, 3, 14)), "Sequential/All");
    ASSERT_TRUE(enter(run, "answer 1"));
    ASSERT_TRUE(tmux_wait_for_text(run, "Question 2"));
    ASSERT_TRUE(enter(run, "answer 2"));
    // Both answered right; view All offers question 1 again, its answer in the field.
    ASSERT_TRUE(tmux_wait_for_text(run, "Question 1"));
    TmuxScreen s = settled(run);
    EXPECT_EQ(tmux_text_at(s, 18, 15, 10), "answer 1  ") << tmux_dump(s);
    EXPECT_EQ(trimmed(tmux_text_at(s, 23, 30, 8)), "2");
    // View Unanswered from the menu: nothing is left, the quiz ends as Completed.
    ASSERT_TRUE(tmux_send(run, {"Alt+V"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "View Unanswered"));
    ASSERT_TRUE(tmux_type(run, "u"));
    ASSERT_TRUE(tmux_wait_for_text(run, "Reason for termination: Completed"));
    s = settled(run);
    EXPECT_TRUE(shows(s, "Your final score is 100.00%")) << tmux_dump(s);
    ASSERT_TRUE(tmux_send(run, {"Space"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "No Database"));
    ASSERT_TRUE(tmux_send(run, {"C-c"}));
    ASSERT_TRUE(tmux_wait_exit(run));
}

TEST(QuizViews, RandomOrderWithASubset) {
    TMUX_REQUIRE();
    TmuxRun run;
    ASSERT_TRUE(prepare_quizzes(run, {{"six", numbered(6, "L=\n3\n")}}));
    ASSERT_TRUE(start_norv(run, {"-Vr", "six"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "Question "));
    TmuxScreen s = settled(run);
    EXPECT_EQ(trimmed(tmux_text_at(s, 23, 3, 14)), "Random");
    EXPECT_EQ(trimmed(tmux_text_at(s, 23, 19, 9)), "3");   // Questions: the subset
    EXPECT_EQ(trimmed(tmux_text_at(s, 23, 30, 8)), "0");   // none answered
    // Skipping: never the question just shown, only the three of the subset.
    std::string previous = question_on_screen(s);
    std::set<std::string> seen = {previous};
    for (int i = 0; i < 12; ++i) {
        ASSERT_TRUE(tmux_send(run, {"Esc"}));
        std::string shown = question_on_screen(settled(run));
        EXPECT_NE(shown, previous) << "step " << i;
        seen.insert(shown);
        previous = shown;
    }
    EXPECT_EQ(seen.size(), 3u);
    // Answering the three ends the quiz: the left-out questions count as nothing.
    for (int answered = 0; answered < 3; ++answered) {
        std::string q = question_on_screen(settled(run));
        ASSERT_EQ(q.rfind("Question ", 0), 0u) << q;
        EXPECT_TRUE(seen.count(q)) << q;
        ASSERT_TRUE(enter(run, "answer " + q.substr(9)));
    }
    ASSERT_TRUE(tmux_wait_for_text(run, "Reason for termination: Completed"));
    EXPECT_TRUE(shows(settled(run), "Your final score is 100.00%"));
    ASSERT_TRUE(tmux_send(run, {"Space"}));
    ASSERT_TRUE(tmux_send(run, {"C-c"}));
    ASSERT_TRUE(tmux_wait_exit(run));
}

TEST(QuizViews, TheModeLockOverridesTheCommandLineAndTheMenu) {
    TMUX_REQUIRE();
    TmuxRun run;
    ASSERT_TRUE(prepare_quizzes(run, {{"locked", numbered(3, "S=\n")}}));
    ASSERT_TRUE(start_norv(run, {"-Vr", "locked"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "Question 1"));
    EXPECT_EQ(trimmed(tmux_text_at(settled(run), 23, 3, 14)), "Sequential");
    ASSERT_TRUE(tmux_send(run, {"Alt+V"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "Random"));
    ASSERT_TRUE(tmux_type(run, "r"));
    // The menu's Random changes nothing: the next question in order follows.
    ASSERT_TRUE(tmux_wait_for_text(run, "Question 2"));
    EXPECT_EQ(trimmed(tmux_text_at(settled(run), 23, 3, 14)), "Sequential");
    ASSERT_TRUE(tmux_send(run, {"Esc"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "Question 3"));
    ASSERT_TRUE(tmux_send(run, {"C-c"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "Reason for termination: ABORTED"));
    ASSERT_TRUE(tmux_send(run, {"Space"}));
    ASSERT_TRUE(tmux_wait_exit(run));
    EXPECT_EQ(run.exit_status, 0);
}

}  // namespace
