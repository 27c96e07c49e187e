// Answer entry and checking: the point text, the judgement of entries, what is
// stored, withdrawing and re-answering, and the keys that end the answer field.
#include "tests/shell/run_fixture.h"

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

TEST_F(Answers, LettersOfThePcCharacterSetMatchWithoutRegardToCase) {
    // The definition is UTF-8; the entries are typed as code page 437 bytes.
    set_initial_view(ORDER_SEQUENTIAL, VIEW_ALL);
    ASSERT_TRUE(start("D=\nQ=\ncity\nA=\nZ\u00fcrich\n"
                      "Q=\nletters\nA=\n\u00e7\u00fc\u00e9\u00e5\u00e4\u00f1\u00e6\u00f6\n"
                      "Q=\ncapitals\nA=\n\u00c7\u00dc\u00c9\u00c5\u00c4\u00d1\u00c6\u00d6\n"));
    struct Case {
        int q;
        const char* entry;
        bool correct;
    } cases[] = {
        {0, "Z\x81rich", true},  {0, "Z\x9aRICH", true},  {0, "z\x9arich", true},
        {0, "ZURICH", false},     {0, "Z\x96rich", false},   // u with circumflex is another letter
        {1, "\x80\x9a\x90\x8f\x8e\xa5\x92\x99", true},
        {2, "\x87\x81\x82\x86\x84\xa4\x91\x94", true},
        {2, "\x87\x81\x82\x86\x84\xa4\x91", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("question ") + std::to_string(c.q + 1) + " entry " + c.entry);
        quiz_run.current = int16_t(c.q);
        EXPECT_EQ(answer(c.entry), KC_ENTER);
        EXPECT_EQ(bool(bitset_test(quiz_run.correct_set, c.q)), c.correct);
    }
    // The database keeps the accepted answer as it was written.
    quiz_run.current = 0;
    answer("x");
    EXPECT_STREQ(static_cast<const char*>(list_at(quiz_run.answers, 0)), "Z\x81rich");
}

TEST_F(Answers, TheMenuSelectorOpensTheMenusOnlyAsTheFirstKeyOfAnEmptyField) {
    constexpr KeyCode ALT_F = 289;
    set_initial_view(ORDER_SEQUENTIAL, VIEW_ALL);
    ASSERT_TRUE(start("D=\nQ=\nspeed\nA=\nkm/h\nQ=\nhalf\nA=\n1/2\n"));
    struct Case {
        const char* what;
        int q;
        std::vector<int> keys;
        int key;            // what the field ended with
        const char* stored; // the question's answer afterwards
        bool correct;
    } cases[] = {
        {"first key of an empty field: the menus", 0, {'/'}, '/', "", false},
        {"not the first key", 0, {KC_LEFT, '/', KC_ENTER}, KC_ENTER, "/", false},
        {"typed after a letter", 0, {KC_HOME, KC_CTRL_END, 'k', 'm', '/', 'h', KC_ENTER}, KC_ENTER, "km/h", true},
        {"Alt and a menu letter once something is typed", 1, {'1', ALT_F}, ALT_F, "", false},
        {"a field holding an answer", 1, {'1', KC_ENTER}, KC_ENTER, "1", false},
        {"...takes the selector as text", 1, {'/', '2', KC_ENTER}, KC_ENTER, "1/2", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        quiz_run.current = int16_t(c.q);
        for (int k : c.keys) mem_console_push_keys({k});
        EXPECT_EQ(quiz_step(), c.key);
        EXPECT_EQ(mem_console_pending(), 0);
        EXPECT_STREQ(store_get_answer(c.q), c.stored);
        EXPECT_EQ(bool(bitset_test(quiz_run.correct_set, c.q)), c.correct);
    }
    // Another selector: '/' is then an ordinary character and the new one opens the menus.
    settings.menu_selector = '\\';
    quiz_run.current = 0;
    keys({KC_HOME, KC_CTRL_END, KC_ENTER});   // withdrawn: the field starts empty again
    EXPECT_EQ(quiz_step(), KC_ENTER);
    quiz_run.current = 0;
    keys({'\\'});
    EXPECT_EQ(quiz_step(), '\\');
    quiz_run.current = 0;
    keys({'/', KC_ENTER});
    EXPECT_EQ(quiz_step(), KC_ENTER);
    EXPECT_STREQ(store_get_answer(0), "/");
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
