// The status panel's fields and columns, and the quiz clock with its time limit, on a
// clock the test moves by hand.
#include "shell/password.h"
#include "tests/shell/run_fixture.h"
#include "winlib/message.h"
#include "winlib/prompt.h"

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

// The shell's idle handler on the test clock: one second per call.
int quiz_idle_calls = 0;
int shell_idle_ticking() {
    fake_time() += 1;
    ++quiz_idle_calls;
    // A wait that went on taking null keys would never end: an Esc then stops it, and
    // the count shows it.
    if (quiz_idle_calls == 200) mem_console_push_keys({KC_ESC});
    return shell_idle();
}

// Help as the student sees it: a window that waits for Esc and ignores other keys; it
// ends, as the help pager does, when the idle handler ends the wait.
std::vector<KeyCode> help_keys_seen;
void waiting_viewer(const char*) {
    for (;;) {
        KeyCode key = get_key();
        help_keys_seen.push_back(key);
        if (key == KC_ESC || key == KC_NONE) return;
    }
}

TEST_F(Clock, TheTimeLimitEndsHelpAndEveryWaitOpenedBeforeTheQuizEnds) {
    ASSERT_TRUE(start("T=\n5\nF=\ntimed\n" + numbered_quiz(2), {'A', 'n', 'n', KC_ENTER}));
    quiz_idle_calls = 0;
    help_keys_seen.clear();
    help_viewer = waiting_viewer;
    set_idle_handler(shell_idle_ticking);
    mem_console_set_idle_rounds(20);

    // F1 in the answer field, then nobody touches the keyboard: help closes when the
    // time runs out, and so does the answer field under it.
    type("ans");
    keys({KC_F1});
    EXPECT_EQ(quiz_step(), KC_NONE);
    EXPECT_EQ(help_keys_seen, std::vector<KeyCode>{KC_NONE});
    EXPECT_EQ(quiz_idle_calls, 6) << "five seconds in help, then one call for the field";
    EXPECT_TRUE(time_is_out());
    EXPECT_EQ(answered_count(), 0);

    // Until the next step ends the quiz, every wait ends at its first idle call, with
    // the answer that does nothing.
    struct Wait {
        const char* what;
        int (*run)();
        int result;
        int idle_calls = 1;
    } waits_to_end[] = {
        {"message box", [] { const char* l[] = {"A message", nullptr}; return show_message(l); }, 0},
        {"list", [] {
             ItemList* list = list_create();
             list_append(list, const_cast<char*>("one"));
             char chosen[8] = "";
             int key = pick_from_list(chosen, list, "Pick", 5, 5, 10, 5, nullptr);
             list_destroy(list);
             return key;
         }, KC_ESC},
        {"name prompt", [] { return int(ask_student_name()); }, KC_ESC},
        {"password prompt", [] { char b[SECRET_LINE_BYTES]; return int(ask_secret_line(b, "Enter Password", nullptr)); }, 0},
        {"help opened then", [] {
             mem_console_push_keys({KC_F1});
             int key = get_key_with_help("~~Answering");
             return key == KC_NONE ? int(help_keys_seen.size()) : -1;
         }, 2, 2},
    };
    mem_console_set_idle_rounds(0);
    for (const Wait& w : waits_to_end) {
        SCOPED_TRACE(w.what);
        int before = quiz_idle_calls;
        EXPECT_EQ(w.run(), w.result);
        EXPECT_EQ(quiz_idle_calls, before + w.idle_calls);
    }
    EXPECT_EQ(mem_console_exhausted(), 0) << "no wait ran on to the end of the key queue";

    // The next step ends the quiz with TIME LIMIT and writes the record; the final
    // screen then waits as usual.
    waits.clear();
    EXPECT_EQ(quiz_step(), -1);
    EXPECT_EQ(last_termination_reason(), TERMINATION_TIME_LIMIT);
    EXPECT_GT(mem_console_exhausted(), 0) << "the final screen waited for a key";
    std::string record = score_file("timed.SCR");
    EXPECT_NE(record.find("Termination:          TIME LIMIT"), std::string::npos) << record;
    EXPECT_NE(record.find("Elapsed Time:         00:00:05"), std::string::npos) << record;
    EXPECT_EQ(shell_idle_ticking(), 1) << "no quiz, no time limit: waits go on";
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
