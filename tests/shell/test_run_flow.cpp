// A quiz on the screen from the name prompt to the final score, and the choice of the
// next question by order and view, with subsets and the mode lock.
#include <set>

#include "tests/shell/run_fixture.h"

namespace {

using namespace runtest;

// Three questions of weight 1, the second with help text; with a score file or without.
std::string geo(bool score_file = true) {
    return std::string("N=\nGeography\n") + (score_file ? "F=\ngeo\n" : "") + "G=\n90 A\n60 B\n0 C\n"
    "Q=\nWhat is the capital of France?\nA=\nParis\n"
    "Q=\nWhich river flows through Vienna?\nA=\nDanube\nH=\nThe Danube rises in the Black Forest.\n"
    "Q=\nOn which continent is Chile?\nA=\nSouth America\n";
}

class Flow : public QuizScreen {};

TEST_F(Flow, WholeQuizFromNamePromptToFinalScore) {
    probe_waits();
    type("Ann Example");
    keys({KC_ENTER});
    ASSERT_TRUE(start(geo(), {}, "geo"));
    EXPECT_STREQ(student_name, "Ann Example");
    EXPECT_NE(row_text(3).find(" Geography "), std::string::npos) << row_text(3);

    // Question 1, answered right. F1 in the field shows the screen at that moment.
    keys({KC_F1});
    EXPECT_EQ(answer("Paris"), KC_ENTER);
    ASSERT_EQ(help_screens.size(), 1u);
    EXPECT_EQ(help_topics[0], "~~Answering");
    const Snapshot& asking = help_screens[0];
    SCOPED_TRACE(dump(asking));
    EXPECT_EQ(text_of(asking, 5, 2, 30), "What is the capital of France?");   // interior row 1, column 1
    EXPECT_EQ(row_of(asking, 4), "\xb3" + std::string(78, ' ') + "\xb3");      // interior row 0 blank
    EXPECT_EQ(text_of(asking, 18, 1, 14), " Your answer? ");
    EXPECT_EQ(text_of(asking, 18, 65, 14), " 33.33 points ");
    EXPECT_EQ(attr_of(asking, 18, 15), current_colors.menu_bar);              // the field
    // The panel: no time limit, so Mode is the first field, at interior column 2.
    EXPECT_EQ(text_of(asking, 22, 3, 4), "Mode");
    EXPECT_EQ(text_of(asking, 23, 3, 14), "Sequential    ");
    EXPECT_EQ(attr_of(asking, 23, 3), current_colors.menu_char);
    EXPECT_FALSE(shows(asking, "Time Left"));

    // Question 2, answered wrong: the correct-answer box, F1 there shows the help text.
    waits.clear();
    type("Rhine");
    keys({KC_ENTER, KC_F1});
    EXPECT_EQ(quiz_step(), KC_ENTER);
    ASSERT_EQ(waits.size(), 1u);   // the help text window waited for a key
    const Snapshot& help = waits[0];
    SCOPED_TRACE(dump(help));
    EXPECT_EQ(trimmed(text_of(help, 5, 1, 78)), "Danube");
    EXPECT_EQ(text_of(help, 6, 1, 37), "The Danube rises in the Black Forest.");
    EXPECT_EQ(trimmed(text_of(help, 19, 1, 78)), "Press any key to continue");
    EXPECT_EQ(attr_of(help, 6, 1), current_colors.menu_char);
    EXPECT_EQ(attr_of(help, 19, 27), current_colors.menu_bar);

    // Question 3, right; then nothing is left: the final screen.
    EXPECT_EQ(answer("south   AMERICA"), KC_ENTER);
    waits.clear();
    EXPECT_EQ(quiz_step(), -1);
    ASSERT_FALSE(waits.empty());
    const Snapshot& final_screen = waits.back();
    SCOPED_TRACE(dump(final_screen));
    EXPECT_EQ(trimmed(text_of(final_screen, 4 + 5, 1, 78)), "Ann Example");
    EXPECT_EQ(trimmed(text_of(final_screen, 4 + 6, 1, 78)), "Your final score is 66.67% and your grade is B");
    EXPECT_EQ(trimmed(text_of(final_screen, 4 + 7, 1, 78)), "Elapsed time 00:00:00");
    EXPECT_EQ(trimmed(text_of(final_screen, 4 + 8, 1, 78)), "Reason for termination: Completed");
    EXPECT_EQ(trimmed(text_of(final_screen, 4 + 14, 1, 78)), "Press any key to continue");
    EXPECT_EQ(attr_of(final_screen, 4 + 14, 1 + 26), current_colors.special);

    // Afterwards: no database, the panel gone, one record in the score file.
    EXPECT_FALSE(database_is_open());
    EXPECT_NE(row_text(3).find(" No Database "), std::string::npos);
    EXPECT_EQ(row_text(22), std::string(80, ' '));
    std::string record = score_file("geo.SCR");
    EXPECT_NE(record.find("Student Name:         Ann Example"), std::string::npos) << record;
    EXPECT_NE(record.find("Final Score:          66.67%"), std::string::npos) << record;
    EXPECT_NE(record.find("Termination:          Completed"), std::string::npos) << record;
}

TEST_F(Flow, TheCorrectAnswerBox) {
    ASSERT_TRUE(start(geo(false)));
    probe_waits();
    EXPECT_EQ(answer("Lyon"), KC_ENTER);    // question 1 has no help text
    ASSERT_EQ(waits.size(), 1u);
    const Snapshot& box = waits[0];
    SCOPED_TRACE(dump(box));
    // Interior width 34 + 2 = 36, so the frame spans columns 21-58; top edge at row 13.
    EXPECT_EQ(text_of(box, 13, 21, 1), "\xd5");
    EXPECT_EQ(text_of(box, 13, 58, 1), "\xb8");
    EXPECT_NE(text_of(box, 13, 22, 36).find("Incorrect. The correct answer is"), std::string::npos);
    EXPECT_EQ(trimmed(text_of(box, 15, 22, 36)), "Paris");
    EXPECT_EQ(trimmed(text_of(box, 17, 22, 36)), "Press any key to continue");
    EXPECT_EQ(attr_of(box, 15, 22), current_colors.menu_char);
    EXPECT_EQ(attr_of(box, 13, 21), current_colors.menu_char);
    EXPECT_EQ(attr_of(box, 17, 27), current_colors.menu_bar);

    // With help text: the other footer, in the special colour, and the box is wider.
    waits.clear();
    EXPECT_EQ(answer("Rhine"), KC_ENTER);
    ASSERT_EQ(waits.size(), 1u);
    const Snapshot& help_box = waits[0];
    SCOPED_TRACE(dump(help_box));
    std::string footer = " Press F1 for information \xb3 Any key to Continue ";
    int column = (80 - 50 - 2) / 2 + 1 + 1;   // interior width 48 + 2 = 50
    EXPECT_EQ(text_of(help_box, 17, column, int(footer.size())), footer);
    EXPECT_EQ(attr_of(help_box, 17, column), current_colors.special);
    // Both questions are closed now: answered, not offered again.
    EXPECT_TRUE(bitset_test(quiz_run.closed_set, 0));
    EXPECT_TRUE(bitset_test(quiz_run.closed_set, 1));
}

TEST_F(Flow, FOneInTheBoxOfAQuestionWithoutHelpJustClosesIt) {
    ASSERT_TRUE(start(numbered_quiz(2)));
    probe_waits();
    type("wrong");
    keys({KC_ENTER, KC_F1});
    EXPECT_EQ(quiz_step(), KC_ENTER);
    EXPECT_TRUE(waits.empty()) << "no help window waited for a key";
    EXPECT_TRUE(help_topics.empty());
    EXPECT_FALSE(on_screen("Incorrect"));
}

TEST_F(Flow, SequentialViewUnansweredEndsAfterTheLastAnswer) {
    ASSERT_TRUE(start(numbered_quiz(3)));
    EXPECT_EQ(quiz_step(), KC_ESC);               // question 1 skipped
    EXPECT_EQ(answer("answer 2"), KC_ENTER);
    EXPECT_EQ(answer("answer 3"), KC_ENTER);
    EXPECT_EQ(question_on_screen(), "Question 3");
    EXPECT_EQ(answer("answer 1"), KC_ENTER);      // from the start again
    EXPECT_EQ(quiz_step(), -1);
    EXPECT_EQ(last_termination_reason(), TERMINATION_COMPLETED);
}

TEST_F(Flow, ViewAllOffersACorrectQuestionAgainWithItsAnswer) {
    set_initial_view(ORDER_SEQUENTIAL, VIEW_ALL);
    ASSERT_TRUE(start(numbered_quiz(2)));
    EXPECT_EQ(answer("answer 1"), KC_ENTER);
    EXPECT_EQ(answer("answer 2"), KC_ENTER);
    // Every question answered right: view All goes on, question 1 comes with its answer.
    keys({KC_F1});
    EXPECT_EQ(quiz_step(), KC_ESC);
    ASSERT_EQ(help_screens.size(), 1u);
    EXPECT_EQ(text_of(help_screens[0], 5, 2, 10), "Question 1");
    EXPECT_EQ(text_of(help_screens[0], 18, 15, 10), "answer 1  ");
    EXPECT_TRUE(database_is_open());
    // A wrong answer shows the correct one and closes the question for good.
    EXPECT_EQ(answer("nonsense"), KC_ENTER);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(quiz_step(), KC_ESC);
        EXPECT_EQ(question_on_screen(), "Question 1");
    }
    EXPECT_EQ(quiz_run.points_awarded, 1u);
}

TEST_F(Flow, RandomNeverRepeatsTheQuestionJustShown) {
    for (int view : {VIEW_ALL, VIEW_UNANSWERED}) {
        SCOPED_TRACE(view == VIEW_ALL ? "view All" : "view Unanswered");
        set_initial_view(ORDER_RANDOM, view);
        ASSERT_TRUE(start(numbered_quiz(3)));
        std::string previous;
        std::set<std::string> seen;
        for (int i = 0; i < 40; ++i) {
            EXPECT_EQ(quiz_step(), KC_ESC);
            std::string shown = question_on_screen();
            EXPECT_NE(shown, previous) << "step " << i;
            seen.insert(shown);
            previous = shown;
        }
        EXPECT_EQ(seen.size(), 3u);
        end_quiz(TERMINATION_ABORTED);
    }
}

TEST_F(Flow, RandomUnansweredTakesTheLastOpenQuestionEvenWhenJustShown) {
    set_initial_view(ORDER_RANDOM, VIEW_UNANSWERED);
    ASSERT_TRUE(start(numbered_quiz(3)));
    // Questions 1 and 3 answered; question 2 was just shown and skipped.
    bitset_set(quiz_run.answered_set, 0, 1);
    bitset_set(quiz_run.answered_set, 2, 1);
    quiz_run.current = 2;
    EXPECT_EQ(quiz_step(), KC_ESC);
    EXPECT_EQ(question_on_screen(), "Question 2");
    EXPECT_EQ(quiz_step(), KC_ESC);
    EXPECT_EQ(question_on_screen(), "Question 2");
    // View All with one open question offers it again too, and the draw ends.
    set_view_filter(VIEW_ALL);
    bitset_fill(quiz_run.closed_set, 1);
    bitset_set(quiz_run.closed_set, 1, 0);
    EXPECT_EQ(next_question(), 1);
    EXPECT_EQ(next_question(), 1);
    bitset_set(quiz_run.closed_set, 1, 1);
    EXPECT_EQ(next_question(), -1);
}

TEST_F(Flow, QuestionsOutsideTheSubsetAreNeverShownNorCounted) {
    for (const char* lock : {"L=\n2\n", "L=\n2\nO=\n"}) {
        for (int order : {ORDER_SEQUENTIAL, ORDER_RANDOM}) {
            for (int view : {VIEW_ALL, VIEW_UNANSWERED}) {
                SCOPED_TRACE(std::string(lock) + " order " + std::to_string(order) + " view " +
                             std::to_string(view));
                set_initial_view(order, view);
                ASSERT_TRUE(start(numbered_quiz(5, lock)));
                std::set<int> presented;
                for (int q = 0; q < 5; ++q)
                    if (!bitset_test(quiz_run.closed_set, q)) presented.insert(q);
                ASSERT_EQ(presented.size(), 2u);
                EXPECT_EQ(quiz_run.excluded_count, 3);
                EXPECT_EQ(answered_count(), 0);
                EXPECT_EQ(trimmed(row_text(23, 19, 9)), "2");   // Questions
                EXPECT_EQ(trimmed(row_text(23, 30, 8)), "0");   // Answered
                for (int i = 0; i < 12; ++i) {
                    quiz_step();
                    std::string shown = question_on_screen();
                    int q = std::stoi(shown.substr(9)) - 1;
                    EXPECT_TRUE(presented.count(q)) << shown;
                }
                end_quiz(TERMINATION_ABORTED);
            }
        }
    }
}

TEST_F(Flow, TheModeLockOverridesTheMenuAndTheCommandLine) {
    set_initial_view(ORDER_SEQUENTIAL, VIEW_UNANSWERED);
    ASSERT_TRUE(start(numbered_quiz(3, "R=\n")));
    EXPECT_EQ(quiz_run.order, ORDER_RANDOM);
    EXPECT_EQ(trimmed(row_text(23, 3, 14)), "Random");
    set_presentation_order(ORDER_SEQUENTIAL);
    EXPECT_EQ(quiz_run.order, ORDER_RANDOM);
    set_view_filter(VIEW_ALL);
    EXPECT_EQ(trimmed(row_text(23, 3, 14)), "Random/All");
    end_quiz(TERMINATION_ABORTED);

    ASSERT_TRUE(start(numbered_quiz(3, "S=\n")));
    set_presentation_order(ORDER_RANDOM);
    EXPECT_EQ(quiz_run.order, ORDER_SEQUENTIAL);
    EXPECT_EQ(trimmed(row_text(23, 3, 14)), "Sequential/All");
    end_quiz(TERMINATION_ABORTED);

    // Without a lock the menu changes the order; with no database it is only remembered.
    ASSERT_TRUE(start(numbered_quiz(3)));
    set_presentation_order(ORDER_RANDOM);
    EXPECT_EQ(trimmed(row_text(23, 3, 14)), "Random/All");
    end_quiz(TERMINATION_ABORTED);
    set_presentation_order(ORDER_SEQUENTIAL);
    EXPECT_EQ(quiz_run.order, ORDER_SEQUENTIAL);
}

TEST_F(Flow, AQuestionWithoutTextIsStillAsked) {
    // Q= followed directly by A= compiles to a question of no text lines: it is offered
    // with an empty main window rather than skipped for ever (the quiz would never end,
    // and each step would come back at once without waiting for a key).
    ASSERT_TRUE(start("Q=\nA=\nyes\nQ=\nSecond\nA=\nyes\n"));
    probe_waits();
    EXPECT_EQ(answer("yes"), KC_ENTER);
    EXPECT_EQ(answered_count(), 1);
    EXPECT_EQ(quiz_step(), KC_ESC);
    EXPECT_EQ(question_on_screen(), "Second");
    EXPECT_EQ(waits.size(), 1u) << "the answer field waited for a key";
}

TEST_F(Flow, TheMenuSelectorLeavesTheQuestionUnanswered) {
    ASSERT_TRUE(start(numbered_quiz(3)));
    // The selector opens the menus as the first key of the empty field (typed after
    // other text it is part of the answer: Answers.TheMenuSelectorOpensTheMenus...).
    type("/");
    EXPECT_EQ(quiz_step(), '/');
    EXPECT_EQ(answered_count(), 0);
    EXPECT_STREQ(store_get_answer(0), "");
    // After the menu the next question in order follows.
    EXPECT_EQ(quiz_step(), KC_ESC);
    EXPECT_EQ(question_on_screen(), "Question 2");
    // An Alt key ends the field as well, for the menu bar.
    keys({256 + 33});   // Alt+F
    EXPECT_EQ(quiz_step(), 256 + 33);
}

}  // namespace
