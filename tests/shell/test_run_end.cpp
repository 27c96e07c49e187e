// The ends of a quiz: the reasons, the final screen with and without grades, Clear,
// Save and Restore, and a start given up at the name prompt.
#include "tests/shell/run_fixture.h"

namespace {

using namespace runtest;

class End : public QuizScreen {
public:
    // The value of a labelled line of the score file ("" when it is not there).
    std::string record_value(const std::string& label, const std::string& file = "quiz.SCR") {
        std::string text = score_file(file);
        size_t at = text.rfind(label);
        if (at == std::string::npos) return "";
        size_t end = text.find('\r', at);
        std::string line = text.substr(at, end - at);
        return trimmed(line.substr(22));
    }
};

TEST_F(End, CloseCountsAsCompletedWhenEveryPresentedQuestionIsAnswered) {
    struct Case {
        const char* directives;
        int answers;
        const char* reason;
    } cases[] = {
        {"", 3, "Completed"},
        {"", 2, "ABORTED"},
        {"L=\n2\n", 2, "Completed"},   // only the two presented questions count
        {"L=\n2\n", 1, "ABORTED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.directives) + std::to_string(c.answers) + " answered");
        std::filesystem::remove(path("quiz.SCR"));
        ASSERT_TRUE(start("F=\nquiz\n" + std::string(c.directives) + numbered_quiz(3), {'A', 'l', KC_ENTER}));
        for (int i = 0; i < c.answers; ++i) {
            quiz_step();   // skipped: shows which question comes
            quiz_run.current = int16_t(quiz_run.current - 1);
            std::string q = question_on_screen();
            answer("answer " + q.substr(9));
        }
        EXPECT_EQ(answered_count(), c.answers);
        EXPECT_TRUE(end_quiz(TERMINATION_ABORTED));
        EXPECT_EQ(record_value("Termination:"), c.reason);
        EXPECT_STREQ(termination_text(last_termination_reason()), c.reason);
    }
    EXPECT_FALSE(end_quiz(TERMINATION_ABORTED)) << "nothing open";
}

TEST_F(End, TheGradePartOfTheFinalScore) {
    struct Case {
        const char* grades;
        int right;              // of 4 questions; the others answered wrong
        const char* line;
        const char* record;
    } cases[] = {
        {"G=\nOFF\n", 3, "Your final score is 75.00%", "(none)"},
        {"G=\n90 A\n80 B\n0 F\n", 3, "Your final score is 75.00% and your grade is F", "F"},
        // No threshold reached: the last entry's grade.
        {"G=\n90 A\n50 B\n", 1, "Your final score is 25.00% and your grade is B", "B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grades);
        std::filesystem::remove(path("quiz.SCR"));
        ASSERT_TRUE(start("F=\nquiz\n" + std::string(c.grades) + numbered_quiz(4), {'A', 'l', KC_ENTER}));
        for (int q = 1; q <= 4; ++q) answer(q <= c.right ? "answer " + std::to_string(q) : "wrong");
        probe_waits();
        waits.clear();
        EXPECT_EQ(quiz_step(), -1);
        set_idle_handler(nullptr);
        ASSERT_EQ(waits.size(), 1u);
        // Row 5: the name; row 6: the score line, centred.
        EXPECT_EQ(trimmed(text_of(waits[0], 4 + 5, 1, 78)), "Al");
        std::string line = text_of(waits[0], 4 + 6, 1, 78);
        EXPECT_EQ(trimmed(line), c.line);
        EXPECT_EQ(line.find_first_not_of(' '), (78 - std::strlen(c.line)) / 2);
        EXPECT_EQ(record_value("Grade:"), c.record);
        EXPECT_EQ(record_value("Final Score:"), std::string(c.line).substr(20, 6));
    }
}

TEST_F(End, WithoutANameOrGradeTableTheScoreComesFirst) {
    probe_waits();
    ASSERT_TRUE(start(numbered_quiz(1)));
    answer("answer 1");
    waits.clear();
    EXPECT_EQ(quiz_step(), -1);
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_EQ(trimmed(text_of(waits[0], 4 + 5, 1, 78)), "Your final score is 100.00%");
    EXPECT_EQ(trimmed(text_of(waits[0], 4 + 7, 1, 78)), "Reason for termination: Completed");
    EXPECT_EQ(trimmed(text_of(waits[0], 4 + 14, 1, 78)), "Press any key to continue");
}

TEST_F(End, ClearRestartsWithoutAskingTheNames) {
    ASSERT_TRUE(start("F=\nquiz\n" + numbered_quiz(3), {'A', 'n', 'n', KC_ENTER}));
    answer("answer 1");
    clear_quiz();   // the final screen takes the Esc of the empty queue
    // A name prompt now would get Esc as well and give the start up.
    ASSERT_TRUE(database_is_open());
    EXPECT_STREQ(student_name, "Ann");
    EXPECT_EQ(answered_count(), 0);
    EXPECT_EQ(quiz_run.points_awarded, 0u);
    EXPECT_EQ(question_on_screen(), "");
    quiz_step();
    EXPECT_EQ(question_on_screen(), "Question 1");
    EXPECT_EQ(record_value("Termination:"), "CLEARED");
    EXPECT_EQ(record_value("Student Name:"), "Ann");
    // Only the restart keeps the names: the next quiz asks again (and Esc gives up).
    EXPECT_TRUE(end_quiz(TERMINATION_ABORTED));
    EXPECT_FALSE(start_quiz(path("quiz").c_str(), ".NV", true));
    EXPECT_FALSE(database_is_open());
}

TEST_F(End, ClearIsRefusedWhenTheDatabaseDisablesIt) {
    ASSERT_TRUE(start("C=\nF=\nquiz\n" + numbered_quiz(2), {'A', 'n', 'n', KC_ENTER}));
    answer("answer 1");
    probe_waits();
    clear_quiz();
    EXPECT_FALSE(end_quiz(TERMINATION_CLEARED));
    EXPECT_TRUE(database_is_open());
    EXPECT_EQ(answered_count(), 1);
    EXPECT_TRUE(waits.empty());
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(std::filesystem::exists(path("quiz.SCR")));
}

TEST_F(End, SaveIsRefusedWithATimeLimit) {
    ASSERT_TRUE(start("T=\n10:00\n" + numbered_quiz(2)));
    EXPECT_FALSE(end_quiz(TERMINATION_SAVED));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], std::vector<std::string>{"You cannot save a database that has a time limit."});
    EXPECT_TRUE(database_is_open());
    EXPECT_FALSE(std::filesystem::exists(path("quiz.SAV")));
    EXPECT_TRUE(quiz_clock_state.running);
}

TEST_F(End, SaveAndRestoreGoOnAtTheSavedQuestion) {
    set_initial_view(ORDER_SEQUENTIAL, VIEW_ALL);
    ASSERT_TRUE(start("F=\nquiz\n" + numbered_quiz(4), {'A', 'n', 'n', KC_ENTER}));
    uint32_t begun = quiz_start_time();
    answer("answer 1");
    answer("answer 2 typed");   // wrong: its answer is shown and it is closed
    quiz_step();                // question 3 skipped
    fake_time() += 600;
    probe_waits();
    waits.clear();
    EXPECT_TRUE(end_quiz(TERMINATION_SAVED));
    EXPECT_TRUE(waits.empty()) << "no final screen, no key awaited";
    EXPECT_FALSE(database_is_open());
    EXPECT_NE(row_text(3).find(" No Database "), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(path("quiz.SAV")));
    EXPECT_FALSE(std::filesystem::exists(path("quiz.SCR"))) << "no score record";
    EXPECT_EQ(last_termination_reason(), TERMINATION_SAVED);

    // Restored in a later run of the program: the names come from the file.
    student_name[0] = '\0';
    set_initial_view(ORDER_RANDOM, VIEW_UNANSWERED);
    fake_time() += 600;
    ASSERT_TRUE(start_quiz(path("quiz").c_str(), ".SAV", true));
    EXPECT_STREQ(student_name, "Ann");
    EXPECT_FALSE(std::filesystem::exists(path("quiz.SAV")));
    EXPECT_EQ(quiz_run.order, ORDER_SEQUENTIAL);
    EXPECT_EQ(quiz_run.view, VIEW_ALL);
    EXPECT_EQ(quiz_run.points_awarded, 1u);
    EXPECT_EQ(answered_count(), 2);
    EXPECT_TRUE(bitset_test(quiz_run.closed_set, 1));
    EXPECT_EQ(quiz_start_time(), begun);
    EXPECT_EQ(quiz_clock_state.elapsed, 1200u);
    EXPECT_EQ(trimmed(row_text(23, 30, 8)), "2");   // the panel is up to date
    keys({KC_F1});
    quiz_step();
    EXPECT_EQ(question_on_screen(), "Question 4");
    ASSERT_EQ(help_screens.size(), 1u);
    // The stored answers came back: question 1's is in the field when it comes again.
    quiz_step();
    EXPECT_EQ(question_on_screen(), "Question 1");
    EXPECT_STREQ(store_get_answer(0), "answer 1");
    EXPECT_STREQ(store_get_answer(1), "answer 2 typed");
}

TEST_F(End, AQuizStartedAfterASaveHasAClockOfItsOwn) {
    ASSERT_TRUE(start(numbered_quiz(2)));
    fake_time() += 500;
    EXPECT_TRUE(end_quiz(TERMINATION_SAVED));
    EXPECT_FALSE(quiz_clock_state.running);
    fake_time() += 100;
    compile(numbered_quiz(3), "other");
    ASSERT_TRUE(start_quiz(path("other").c_str(), ".NV", true));
    EXPECT_EQ(quiz_start_time(), fake_time());
    EXPECT_EQ(clock_tick(), 1);
    EXPECT_EQ(quiz_clock_state.elapsed, 0u);
}

TEST_F(End, RestoreRefusesAQuizSavedFromAnotherSubsetOfTheDatabase) {
    // Saved while two of four questions were presented, one of them answered; the
    // database is then recompiled to present all four. Taken as it is, the saved books
    // would count two questions as open where only one is, and the random draw for the
    // next unanswered question would never end.
    set_initial_view(ORDER_RANDOM, VIEW_UNANSWERED);
    ASSERT_TRUE(start(numbered_quiz(4, "L=\n2\n")));
    quiz_step();
    quiz_run.current = int16_t(quiz_run.current - 1);
    std::string q = question_on_screen();
    ASSERT_EQ(answer("answer " + q.substr(9)), KC_ENTER);
    ASSERT_EQ(answered_count(), 1);
    ASSERT_TRUE(end_quiz(TERMINATION_SAVED));

    compile(numbered_quiz(4));
    EXPECT_FALSE(start_quiz(path("quiz").c_str(), ".SAV", true));
    EXPECT_FALSE(database_is_open());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0][0], "This database was saved with a previous version of");
}

TEST_F(End, RestoreWithoutASavedQuizFails) {
    compile(numbered_quiz(2));
    EXPECT_FALSE(start_quiz(path("quiz").c_str(), ".SAV", true));
    EXPECT_FALSE(database_is_open());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0][0], "Unable to load database file");
    // A damaged saved quiz: the version message, and nothing stays open.
    messages.clear();
    write_file(path("quiz.SAV"), std::string(20, '\x01'));
    EXPECT_FALSE(start_quiz(path("quiz").c_str(), ".SAV", true));
    EXPECT_FALSE(database_is_open());
    EXPECT_EQ(status_panel.window, nullptr);
    EXPECT_NE(row_text(3).find(" No Database "), std::string::npos);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0][0], "This database was saved with a previous version of");
}

TEST_F(End, EscAtANamePromptGivesTheStartUp) {
    // The student's prompt, then (K=) the administrator's.
    for (const char* directives : {"F=\nquiz\n", "F=\nquiz\nK=\n"}) {
        SCOPED_TRACE(directives);
        mem_console_push_keys({'A', 'n', 'n', KC_ENTER});   // the student's name; then Esc
        compile(std::string(directives) + numbered_quiz(2));
        bool started = start_quiz(path("quiz").c_str(), ".NV", true);
        if (std::string(directives).find("K=") == std::string::npos) {
            EXPECT_TRUE(started);
            end_quiz(TERMINATION_ABORTED);
            continue;
        }
        EXPECT_FALSE(started);
        EXPECT_FALSE(database_is_open());
        EXPECT_EQ(status_panel.window, nullptr);
        EXPECT_EQ(quiz_run.answered_set, nullptr);
        EXPECT_NE(row_text(3).find(" No Database "), std::string::npos);
        EXPECT_EQ(row_text(22), std::string(80, ' '));
    }
    // Esc at the student's prompt.
    EXPECT_FALSE(start_quiz(path("quiz").c_str(), ".NV", true));
    EXPECT_FALSE(database_is_open());
}

}  // namespace
