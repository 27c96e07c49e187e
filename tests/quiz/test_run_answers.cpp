// Answer entry and checking: the point text, the judgement of entries, what is
// stored, withdrawing and re-answering, and the keys that end the answer field.
#include "tests/quiz/run_fixture.h"

namespace {

using namespace runtest;

class Answers : public QuizScreen {};

TEST_F(Answers, PointTextIsTheShareOfTheTotalWeight) {
    // Weights 1, 16383, 16383, 7233 and 0: a total of 40000.
    ASSERT_TRUE(start("W=\n1\nQ=\nq1\nA=\na\nW=\n16383\nQ=\nq2\nA=\na\nQ=\nq3\nA=\na\n"
                      "W=\n7233\nQ=\nq4\nA=\na\nW=\n0\nQ=\nq5\nA=\na\n"));
    ASSERT_EQ(total_weight(), 40000u);
    EXPECT_EQ(answer_point_text(0), " No points    ");     // 0.0025% rounds to 0.00
    EXPECT_EQ(answer_point_text(1), " 40.96 points ");
    EXPECT_EQ(answer_point_text(3), " 18.08 points ");
    EXPECT_EQ(answer_point_text(4), " No points    ");     // weight 0
    end_quiz(TERMINATION_ABORTED);

    ASSERT_TRUE(start("Q=\nonly\nA=\na\n"));
    EXPECT_EQ(answer_point_text(0), " 100.00 points");     // 14 characters, no padding
    keys({KC_F1});
    quiz_step();
    ASSERT_EQ(help_screens.size(), 1u);
    EXPECT_EQ(text_of(help_screens[0], 18, 65, 14), " 100.00 points");
}

TEST_F(Answers, EntriesAreJudgedAfterNormalization) {
    // D=: no correct-answer box, so every question can be answered again (view All).
    set_initial_view(ORDER_SEQUENTIAL, VIEW_ALL);
    ASSERT_TRUE(start("D=\nQ=\nretains punctuation\nA=\nParis\n"
                      "P=\nQ=\nremoves punctuation\nA=\nParis\n"
                      "Q=\ntwo words\nA=\nnew york\nNew Amsterdam\n"
                      "Q=\nlong\nA=\nabcdefghij abcdefghij abcdefghij abcdefghij abcd\n"));
    struct Case {
        int q;
        const char* entry;
        bool correct;
    } cases[] = {
        {0, "  paris  ", true},   {0, "PARIS", true},      {0, "Paris.", false},
        {0, "Pariss", false},     {0, "P aris", false},    {1, "Paris.", true},
        {1, "P.a.r.i.s!", true},  {2, "New   York", true}, {2, "new amsterdam", true},
        {2, "newyork", false},    {3, "abcdefghij abcdefghij abcdefghij abcdefghij abcd", true},
        {3, "abcdefghij abcdefghij abcdefghij abcdefghij", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("question ") + std::to_string(c.q + 1) + " entry '" + c.entry + "'");
        quiz_run.current = int16_t(c.q);
        EXPECT_EQ(answer(c.entry), KC_ENTER);
        EXPECT_EQ(bool(bitset_test(quiz_run.correct_set, c.q)), c.correct);
        EXPECT_TRUE(bitset_test(quiz_run.answered_set, c.q));
        EXPECT_FALSE(bitset_test(quiz_run.closed_set, c.q)) << "no box, the question stays open";
    }
    EXPECT_TRUE(waits.empty());
    // The 48-character entry was judged whole but stored as its first 40 characters,
    // which come back in the field the next time.
    EXPECT_STREQ(store_get_answer(3), "abcdefghij abcdefghij abcdefghij abcdefg");
    // The stored answer keeps punctuation and inner blanks, without the outer ones.
    quiz_run.current = 0;
    answer("  Par  is. ");
    EXPECT_STREQ(store_get_answer(0), "Par  is.");
}

TEST_F(Answers, WithdrawingAndReansweringKeepTheBooks) {
    set_initial_view(ORDER_SEQUENTIAL, VIEW_ALL);
    ASSERT_TRUE(start("D=\nW=\n3\nQ=\nfirst\nA=\nyes\nW=\n1\nQ=\nsecond\nA=\nyes\n"));
    // Enter on an empty field of a question never answered: nothing happens.
    keys({KC_ENTER});
    EXPECT_EQ(quiz_step(), KC_ESC);
    EXPECT_EQ(answered_count(), 0);

    struct Step {
        const char* entry;
        int key;
        unsigned points;
        int answered;
        int correct;
    } steps[] = {
        {"yes", KC_ENTER, 3, 1, 1},    // right: +3
        {"no", KC_ENTER, 0, 1, 0},     // wrong now: the 3 points go, once
        {"no", KC_ENTER, 0, 1, 0},     // wrong again: nothing more goes
        {"yes", KC_ENTER, 3, 1, 1},    // right again: +3, once
        {"yes", KC_ENTER, 3, 1, 1},
        {"", KC_ENTER, 0, 0, 0},       // emptied: the answer and its points are withdrawn
        {"", KC_ESC, 0, 0, 0},         // empty again: nothing to withdraw, counts as Esc
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string("entry '") + s.entry + "'");
        quiz_run.current = 0;
        EXPECT_EQ(answer(s.entry), s.key);
        EXPECT_EQ(quiz_run.points_awarded, s.points);
        EXPECT_EQ(answered_count(), s.answered);
        EXPECT_EQ(bitset_count(quiz_run.correct_set), s.correct);
    }
    // The panel follows: Answered and Correct 0, Score 0.00%.
    EXPECT_EQ(trimmed(row_text(23, 30, 8)), "0");
    EXPECT_FALSE(on_screen("Correct"));   // D=: no Correct, Score or Grade
}

TEST_F(Answers, AWrongAnswerClosesTheQuestionOnce) {
    set_initial_view(ORDER_SEQUENTIAL, VIEW_ALL);
    ASSERT_TRUE(start(numbered_quiz(2)));
    probe_waits();
    EXPECT_EQ(answer("wrong"), KC_ENTER);
    EXPECT_EQ(waits.size(), 1u) << "the box waited for a key";
    EXPECT_TRUE(bitset_test(quiz_run.closed_set, 0));
    EXPECT_TRUE(bitset_test(quiz_run.answered_set, 0));
    // The closed question is not offered again in either view.
    for (int view : {VIEW_ALL, VIEW_UNANSWERED}) {
        set_view_filter(view);
        for (int i = 0; i < 3; ++i) {
            quiz_step();
            EXPECT_EQ(question_on_screen(), "Question 2");
        }
    }
}

TEST_F(Answers, CtrlCEndsTheFieldAndTheQuizStepsBackToTheMainLoop) {
    ASSERT_TRUE(start(numbered_quiz(2)));
    type("answ");
    keys({KC_CTRL_C, 'x'});
    EXPECT_EQ(quiz_step(), KC_CTRL_C);
    EXPECT_TRUE(break_flag);
    EXPECT_EQ(answered_count(), 0);
    // With the break pending a step shows nothing and waits for nothing.
    EXPECT_EQ(quiz_step(), KC_ESC);
    EXPECT_EQ(mem_console_pending(), 1);
    break_flag = 0;
}

}  // namespace
