// How fast a large quiz starts, and how little goes to the terminal when a question is
// answered and the next one comes.
#include <chrono>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <thread>

#include "tests/harness/pty.h"
#include "tests/shell/run_fixture.h"
#include "platform/signals.h"
#include "winlib/terminal_console.h"

namespace {

using namespace runtest;
using SteadyClock = std::chrono::steady_clock;

class Performance : public QuizScreen {
public:
    static SteadyClock::time_point& first_wait() {
        static SteadyClock::time_point at;
        return at;
    }
    static int note_first_wait() {
        if (first_wait() == SteadyClock::time_point{}) first_wait() = SteadyClock::now();
        return 1;
    }
};

TEST_F(Performance, ALargeQuizShowsItsFirstQuestionQuickly) {
    std::string definition = "N=\nThirty thousand\n";
    for (int k = 1; k <= 30000; ++k)
        definition += "Q=\nQuestion number " + std::to_string(k) +
                      " of the long quiz\nwith a second line\nA=\nanswer " + std::to_string(k) +
                      "\nH=\nSome help for it.\n";
    compile(definition, "big");
    ASSERT_TRUE(std::filesystem::exists(path("big.NV")));

    set_initial_view(ORDER_RANDOM, VIEW_UNANSWERED);
    first_wait() = {};
    set_idle_handler(note_first_wait);
    auto begun = SteadyClock::now();
    ASSERT_TRUE(start_quiz(path("big").c_str(), ".NV", true));
    EXPECT_EQ(question_count(), 30000);
    EXPECT_EQ(quiz_step(), KC_ESC);   // the field waits, finds no key: Esc
    ASSERT_NE(first_wait(), SteadyClock::time_point{});
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(first_wait() - begun).count();
    EXPECT_LT(ms, 100) << "opening 30000 questions and showing the first took " << ms << " ms";
    EXPECT_NE(question_on_screen().find("Question number "), std::string::npos);
    RecordProperty("first_question_ms", int(ms));
    std::printf("30000 questions: first question on screen after %lld ms\n", (long long)ms);
}

// ------------------------------------------------------------------ on a terminal

class OnTerminal : public QuizScreen {
public:
    TestPty pty;
    void start_console() override {
        ASSERT_TRUE(pty_open(pty));
        pty_start_reading(pty);
        setenv("TERM", "xterm-256color", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        terminal_console_use_fds(pty.slave, pty.slave);
        console_use(&terminal_console);
        ASSERT_TRUE(init_screen(25, 1));
    }
    void TearDown() override {
        QuizScreen::TearDown();
        terminal_console_use_fds(-1, -1);
        console_use(&memory_console);
        terminate_flag = 0;
        break_flag = 0;
    }
};

TEST_F(OnTerminal, AnsweringSendsOnlyWhatChanged) {
    ASSERT_TRUE(start("N=\nCapitals of Europe\n"
                      "Q=\nWhat is the capital of France?\nIt lies on the Seine.\nA=\nParis\n"
                      "Q=\nWhich city is the capital of Austria?\nA=\nVienna\n"
                      "Q=\nName the capital of Portugal.\nA=\nLisbon\n"));
    // The keys of two answers come from the terminal while the quiz waits for them;
    // what Enter sends is measured apart from the echo of the typed answer.
    std::vector<size_t> marks;
    std::thread typist([&] {
        marks.push_back(pty_settle(pty, 200, 5000).size());   // question 1 on screen: the whole screen drawn
        for (const char* typed : {"Paris", "Vienna"}) {
            pty_type(pty, typed);
            marks.push_back(pty_settle(pty, 200, 5000).size());
            pty_type(pty, "\r");                     // judged, books kept, the next question shown
            marks.push_back(pty_settle(pty, 200, 5000).size());
        }
        pty_type(pty, "\x1b");
    });
    EXPECT_EQ(quiz_step(), KC_ENTER);
    EXPECT_EQ(quiz_step(), KC_ENTER);
    EXPECT_EQ(quiz_step(), KC_ESC);
    typist.join();
    ASSERT_EQ(marks.size(), 5u);
    size_t whole = marks[0];
    size_t first = marks[2] - marks[1];
    size_t second = marks[4] - marks[3];
    std::printf("terminal output: whole screen %zu bytes, Enter and the next question %zu and %zu bytes\n",
                whole, first, second);
    // What changes: part of the question text, the emptied field, the point value and
    // the panel's Answered, Correct and Score; a redraw would send the whole screen.
    EXPECT_GT(whole, 1200u);
    EXPECT_LT(first, 300u);
    EXPECT_LT(second, 300u);
    EXPECT_EQ(quiz_run.points_awarded, 2u);
}

}  // namespace
