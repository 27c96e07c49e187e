// The status panel's fields and columns, and the quiz clock with its time limit, on a
// clock the test moves by hand.
#include "tests/quiz/run_fixture.h"

namespace {

using namespace runtest;

class Clock : public QuizScreen {
protected:
    // The idle handler of these tests: one second passes per call, then the real tick.
    static int ticking_idle() {
        fake_time() += 1;
        int keep_waiting = clock_tick();
        active()->waits.push_back(snapshot());
        return keep_waiting;
    }
};

// Panel row 0 (captions) and row 1 (values) are screen rows 22 and 23; interior
// column c is screen column c + 1.
std::string caption_at(int column, int width) { return QuizScreen::row_text(22, column + 1, width); }
std::string value_at(int column, int width) { return QuizScreen::row_text(23, column + 1, width); }

TEST_F(Clock, PanelFieldsAndColumnsWithATimeLimit) {
    ASSERT_TRUE(start("T=\n1:30\nG=\n0 F\n" + numbered_quiz(2)));
    SCOPED_TRACE(screen_text());
    EXPECT_NE(row_text(21).find(" Scoring "), std::string::npos);
    struct Field {
        int column;
        const char* caption;
        const char* value;
    } fields[] = {
        {2, "Time Left", "00:01:30"}, {13, "Mode", "Sequential"}, {29, "Questions", "        2"},
        {40, "Answered", "       0"}, {50, "Correct", "      0"},   {59, "  Score", "  0.00%"},
        {68, "Grade", "    F"},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.caption);
        EXPECT_EQ(caption_at(f.column, int(std::strlen(f.caption))), f.caption);
        EXPECT_EQ(value_at(f.column, int(std::strlen(f.value))), f.value);
        EXPECT_EQ(attr_at(22, f.column + 1), current_colors.interior);
        EXPECT_EQ(attr_at(23, f.column + 1 + int(std::strlen(f.value)) - 1), current_colors.menu_char);
    }
}

TEST_F(Clock, FieldsThatAreNotShown) {
    // Without a time limit Mode starts at column 2; with D= there is no Correct, Score or
    // Grade; with "G=\nOFF" no Grade.
    struct Case {
        const char* directives;
        bool correct, score, grade;
    } cases[] = {
        {"D=\nG=\n0 F\n", false, false, false},
        {"G=\nOFF\n", true, true, false},
        {"G=\n0 F\n", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.directives);
        ASSERT_TRUE(start(std::string(c.directives) + numbered_quiz(2)));
        EXPECT_EQ(caption_at(2, 4), "Mode");
        EXPECT_FALSE(on_screen("Time Left"));
        EXPECT_EQ(on_screen("Correct"), c.correct);
        EXPECT_EQ(on_screen("Score"), c.score);
        EXPECT_EQ(on_screen("Grade"), c.grade);
        end_quiz(TERMINATION_ABORTED);
    }
}

TEST_F(Clock, TheGradeAppearsOnceOneIsFoundAndThenStays) {
    // One grade, from 50% on: at 0% none is found.
    set_initial_view(ORDER_SEQUENTIAL, VIEW_ALL);
    ASSERT_TRUE(start("G=\n50 P\n" + numbered_quiz(2)));
    EXPECT_FALSE(on_screen("Grade"));
    EXPECT_EQ(value_at(57, 5), "     ");
    EXPECT_EQ(answer("answer 1"), KC_ENTER);
    EXPECT_EQ(value_at(48, 7), " 50.00%");
    EXPECT_EQ(caption_at(57, 5), "Grade");
    EXPECT_EQ(value_at(57, 5), "    P");
    // Withdrawn: 0.00% finds no grade, and the field keeps what it showed.
    quiz_run.current = 0;
    EXPECT_EQ(answer(""), KC_ENTER);
    EXPECT_EQ(value_at(48, 7), "  0.00%");
    EXPECT_EQ(value_at(57, 5), "    P");
}

TEST_F(Clock, TheTimeLimitEndsTheQuizWhileTheStudentTypes) {
    ASSERT_TRUE(start("T=\n5\nF=\ntimed\n" + numbered_quiz(2), {'A', 'n', 'n', KC_ENTER}));
    EXPECT_EQ(value_at(2, 9), "00:00:05 ");
    set_idle_handler(ticking_idle);
    mem_console_set_idle_rounds(20);
    type("answ");   // typed, then the student stops to think: the clock runs on
    EXPECT_EQ(quiz_step(), KC_NONE);

    std::vector<std::string> shown;
    for (const Snapshot& s : waits) shown.push_back(text_of(s, 23, 3, 9));
    std::vector<std::string> expected = {"00:00:04 ", "00:00:03 ", "00:00:02 ", "00:00:01 ",
                                         "Time Out "};
    ASSERT_GE(shown.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 5), expected);
    EXPECT_EQ(shown.size(), 5u) << "the wait ended when the time ran out";
    EXPECT_TRUE(time_is_out());
    EXPECT_EQ(answered_count(), 0) << "the entry is not judged";
    EXPECT_STREQ(store_get_answer(0), "");

    // The next step ends the quiz with TIME LIMIT; the elapsed time is the limit.
    waits.clear();
    mem_console_set_idle_rounds(0);
    fake_time() += 30;   // the final screen may stay up a while: nothing changes
    EXPECT_EQ(quiz_step(), -1);
    ASSERT_FALSE(waits.empty());
    const Snapshot& final_screen = waits.front();
    EXPECT_TRUE(shows(final_screen, "Elapsed time 00:00:05")) << dump(final_screen);
    EXPECT_TRUE(shows(final_screen, "Reason for termination: TIME LIMIT"));
    EXPECT_EQ(last_termination_reason(), TERMINATION_TIME_LIMIT);
    std::string record = score_file("timed.SCR");
    EXPECT_NE(record.find("Termination:          TIME LIMIT"), std::string::npos) << record;
    EXPECT_NE(record.find("Elapsed Time:         00:00:05"), std::string::npos) << record;
}

TEST_F(Clock, ALateTickStillTimesOutAtTheLimit) {
    ASSERT_TRUE(start("T=\n5\n" + numbered_quiz(2)));
    uint32_t begun = quiz_start_time();
    fake_time() += 3;
    EXPECT_EQ(clock_tick(), 1);
    EXPECT_EQ(value_at(2, 8), "00:00:02");
    fake_time() += 9;   // busy: the next tick sees the time long past
    EXPECT_EQ(clock_tick(), 0);
    EXPECT_EQ(value_at(2, 8), "Time Out");
    EXPECT_EQ(quiz_clock_state.elapsed, 5u);
    EXPECT_EQ(quiz_end_time(), begun + 5);
    // Later ticks keep the wait going and change nothing.
    fake_time() += 10;
    EXPECT_EQ(clock_tick(), 1);
    EXPECT_EQ(quiz_clock_state.elapsed, 5u);
    // The answer field is not even opened once the time is out.
    keys({'x', KC_ENTER});
    EXPECT_EQ(ask_answer(0), KC_NONE);
    EXPECT_EQ(mem_console_pending(), 2);
}

TEST_F(Clock, WithoutATimeLimitTheClockOnlyCounts) {
    ASSERT_TRUE(start(numbered_quiz(1)));
    fake_time() += 100000;
    EXPECT_EQ(clock_tick(), 1);
    EXPECT_FALSE(time_is_out());
    EXPECT_EQ(quiz_clock_state.elapsed, 100000u);
    // A resumed clock counts from the saved start, the time in between included.
    quiz_clock(CLOCK_STOP, 0);
    quiz_clock(CLOCK_RESUME, fake_time() - 3600);
    EXPECT_EQ(quiz_clock_state.elapsed, 3600u);
    // Starting a clock that runs changes nothing.
    quiz_clock(CLOCK_START, 0);
    EXPECT_EQ(quiz_start_time(), fake_time() - 3600);
}

TEST_F(Clock, ElapsedTimeText) {
    struct Case {
        uint32_t seconds;
        const char* text;
    } cases[] = {{0, "00:00:00"}, {7, "00:00:07"}, {3661, "01:01:01"},
                 {359999, "99:59:59"}, {360000, ">100 hrs"}, {4000000, ">100 hrs"}};
    for (const Case& c : cases) {
        quiz_clock_state.elapsed = c.seconds;
        char buffer[16];
        EXPECT_EQ(format_elapsed(buffer), c.seconds);
        EXPECT_STREQ(buffer, c.text);
    }
}

}  // namespace
