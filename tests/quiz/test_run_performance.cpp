// How fast a large quiz starts, and how little goes to the terminal when a question is
// answered and the next one comes.
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/ioctl.h>
#include <thread>

#include "tests/quiz/run_fixture.h"
#include "winlib/platform/signals.h"
#include "winlib/platform/terminal_console.h"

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

// A pseudo-terminal whose output a thread collects.
struct Pty {
    int master = -1;
    int slave = -1;
    std::thread reader;
    std::mutex lock;
    std::string output;
    std::atomic<bool> stop{false};
    std::atomic<long long> last_byte_ns{0};

    bool open_pair() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
        const char* name = ptsname(master);
        if (name == nullptr) return false;
        slave = ::open(name, O_RDWR | O_NOCTTY);
        struct winsize ws = {};
        ws.ws_row = 25;
        ws.ws_col = 80;
        ioctl(master, TIOCSWINSZ, &ws);
        reader = std::thread([this] {
            char buffer[4096];
            while (!stop) {
                struct pollfd p = {master, POLLIN, 0};
                if (poll(&p, 1, 20) <= 0) continue;
                ssize_t n = read(master, buffer, sizeof buffer);
                if (n <= 0) continue;
                std::lock_guard<std::mutex> g(lock);
                output.append(buffer, size_t(n));
                last_byte_ns = SteadyClock::now().time_since_epoch().count();
            }
        });
        return slave >= 0;
    }
    // All output so far, once the terminal side has been quiet for a while.
    size_t settled_size() {
        auto start = SteadyClock::now();
        while (SteadyClock::now() - start < std::chrono::seconds(5)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            long long quiet = SteadyClock::now().time_since_epoch().count() - last_byte_ns;
            if (quiet > 200'000'000LL) break;
        }
        std::lock_guard<std::mutex> g(lock);
        return output.size();
    }
    void type(const std::string& bytes) {
        ssize_t n = write(master, bytes.data(), bytes.size());
        (void)n;
    }
    ~Pty() {
        stop = true;
        if (reader.joinable()) reader.join();
        if (master >= 0) ::close(master);
        if (slave >= 0) ::close(slave);
    }
};

class OnTerminal : public QuizScreen {
public:
    Pty pty;
    void start_console() override {
        ASSERT_TRUE(pty.open_pair());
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
        marks.push_back(pty.settled_size());   // question 1 on screen: the whole screen drawn
        for (const char* typed : {"Paris", "Vienna"}) {
            pty.type(typed);
            marks.push_back(pty.settled_size());
            pty.type("\r");                     // judged, books kept, the next question shown
            marks.push_back(pty.settled_size());
        }
        pty.type("\x1b");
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
