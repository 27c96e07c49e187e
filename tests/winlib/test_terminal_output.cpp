// The terminal backend on a pseudo-terminal: what it sends, what it reads, how it
// waits, and how it gives the terminal back.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <vector>
#include <unistd.h>

#include "tests/harness/harness_util.h"
#include "tests/harness/pty.h"
#include "winlib/console.h"
#include "platform/palette.h"
#include "platform/signals.h"
#include "winlib/terminal_console.h"
#include "winlib/screen.h"

namespace {

using Clock = std::chrono::steady_clock;

void use_pty(TestPty& pty) {
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    terminal_console_use_fds(pty.slave, pty.slave);
}

// The terminal console started on a pseudo-terminal of 80 x 25 whose output is read,
// under TERM term and the locale (each as use_pty sets it when null).
bool start_on_pty(TestPty& pty, const char* term, const char* locale = nullptr) {
    shutdown_screen();
    if (!pty_open(pty, 25, 80)) return false;
    pty_start_reading(pty);
    use_pty(pty);
    if (term != nullptr) setenv("TERM", term, 1);
    if (locale != nullptr) setenv("LC_ALL", locale, 1);
    console_use(&terminal_console);
    return init_screen(25, 1);
}

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class Terminal : public ::testing::Test {
protected:
    TestPty pty;
    void SetUp() override {
        shutdown_screen();
        ASSERT_TRUE(pty_open(pty, 25, 80));
        pty_start_reading(pty);
        use_pty(pty);
        console_use(&terminal_console);
        ASSERT_TRUE(init_screen(25, 1));
        ASSERT_TRUE(have_terminal());
        break_flag = 0;
        terminate_flag = 0;
    }
    void TearDown() override {
        set_idle_handler(nullptr);
        shutdown_screen();
        terminate_flag = 0;
        break_flag = 0;
        console_use(&memory_console);
    }
};

TEST_F(Terminal, SendsOnlyWhatChangedAndGivesTheTerminalBack) {
    put_cells(0xCD, 0x1E, 0, 1, 78);
    put_cell(make_cell(0xC9, 0x1E), 0, 0);
    put_cell(make_cell(0x11, 0x0F), 5, 5);
    present_screen();
    std::string first = pty_settle(pty);
    EXPECT_NE(first.find("\x1b[?1049h"), std::string::npos) << "alternate screen";
    EXPECT_NE(first.find("\x1b="), std::string::npos) << "keypad application mode";
    EXPECT_NE(first.find("\xe2\x95\x94"), std::string::npos) << "C9h as its box glyph";
    EXPECT_NE(first.find("\xe2\x97\x84"), std::string::npos) << "11h as its arrow glyph";
    EXPECT_GE(count_of(first, "\xe2\x95\x90"), 1u) << "CDh as its box glyph";

    put_cell(make_cell('X', 0x4E), 10, 10);
    present_screen();
    std::string second = pty_settle(pty);
    std::string change = second.substr(first.size());
    EXPECT_LT(change.size(), 64u) << "one changed cell";
    EXPECT_NE(change.find('X'), std::string::npos);

    put_cell(make_cell('X', 0x4E), 10, 10);  // the same again: nothing to send
    present_screen();
    present_screen();
    std::string third = pty_settle(pty);
    EXPECT_EQ(third.size(), second.size());

    shutdown_screen();
    std::string last = pty_settle(pty).substr(third.size());
    EXPECT_NE(last.find("\x1b[?1049l"), std::string::npos) << "leaves the alternate screen";
    EXPECT_NE(last.find("\x1b>"), std::string::npos) << "keypad back to normal";
}

TEST_F(Terminal, BusyDrawingPresentsOncePerGap) {
    // The same backend with its presents counted.
    static int presents = 0;
    static ConsoleBackend counting = terminal_console;
    counting.present = [](const ConsoleImage& image) {
        ++presents;
        terminal_console.present(image);
    };
    shutdown_screen();
    console_use(&counting);
    ASSERT_TRUE(init_screen(25, 1));
    present_screen();
    presents = 0;
    // Half a second of the throttle's time, 50 writes in every millisecond of it.
    static long long now_ms = 0;
    set_screen_clock_source([] { return now_ms; });
    const int writes = 25000;
    auto start = Clock::now();
    for (int i = 0; i < writes; ++i) {
        now_ms = i / 50;
        put_cell(make_cell(uint8_t('a' + i % 26), 7), i % 25, i / 25 % 80);
    }
    auto took = Clock::now() - start;
    set_screen_clock_source(nullptr);
    EXPECT_EQ(presents, 499 / PRESENT_GAP_MS) << "one present after every whole gap, no more";
    EXPECT_LT(took, std::chrono::seconds(2)) << "drawing must not wait for the terminal";
}

TEST_F(Terminal, KeysAreDecodedFromTheTerminal) {
    ASSERT_TRUE(pty_type(pty, "\x1bOk+\x1b[1;5F\xc3\xa9\x1bOP\r\x7f"));
    EXPECT_EQ(read_key(), KC_GREY_PLUS);
    EXPECT_EQ(read_key(), '+');
    EXPECT_EQ(read_key(), KC_CTRL_END);
    EXPECT_EQ(read_key(), 130);
    EXPECT_EQ(get_key(), KC_F1);
    EXPECT_EQ(get_key(), KC_ENTER);
    EXPECT_EQ(get_key(), KC_BACKSPACE);

    ASSERT_TRUE(pty_type(pty, "\x1bq"));
    EXPECT_EQ(read_key(), KC_ALT_Q);

    auto start = Clock::now();
    ASSERT_TRUE(pty_type(pty, "\x1b"));
    EXPECT_EQ(read_key(), KC_ESC);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));

    EXPECT_EQ(break_flag, 0);
    ASSERT_TRUE(pty_type(pty, "\x03"));
    EXPECT_EQ(read_key(), KC_CTRL_C);
    EXPECT_EQ(break_flag, 1);
}

int idle_calls = 0;
Clock::time_point idle_until;
int idle_until_time() {
    ++idle_calls;
    return Clock::now() < idle_until ? 1 : 0;
}

double thread_cpu_ms() {
    struct timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

TEST_F(Terminal, WaitingWithAnIdleHandlerSleeps) {
    present_screen();
    idle_calls = 0;
    idle_until = Clock::now() + std::chrono::milliseconds(1500);
    set_idle_handler(idle_until_time);
    double cpu = thread_cpu_ms();
    auto start = Clock::now();
    EXPECT_EQ(get_key(), KC_NONE);
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    cpu = thread_cpu_ms() - cpu;
    EXPECT_GE(elapsed.count(), 1400);
    EXPECT_GE(idle_calls, 4) << "a few calls a second";
    EXPECT_LE(idle_calls, 12);
    EXPECT_LT(cpu, 30.0) << "waiting must not spin";
}

// The message box's loop that throws away keys typed before it appeared; gives up
// after a thousand keys, so a fault shows as a failure rather than a hang.
int discard_waiting_keys() {
    int discarded = 0;
    while (key_pressed() && discarded < 1000) {
        read_key();
        ++discarded;
    }
    return discarded;
}

TEST_F(Terminal, TerminationSignalEndsABlockingWait) {
    std::thread killer([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        kill(getpid(), SIGTERM);
    });
    auto start = Clock::now();
    KeyCode key = read_key();  // no idle handler: waits without limit
    killer.join();
    EXPECT_EQ(key, KC_ESC);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(terminate_flag, 1);
    EXPECT_EQ(break_flag, 1);
    // From now on nothing blocks.
    EXPECT_EQ(get_key(), KC_ESC);
    EXPECT_EQ(read_key(), KC_ESC);
    EXPECT_EQ(discard_waiting_keys(), 0) << "no key is waiting: a discarding loop must end";
    terminate_flag = 0;
}

TEST_F(Terminal, BreakSignalOnlySetsTheFlag) {
    raise(SIGINT);
    EXPECT_EQ(break_flag, 1);
    EXPECT_EQ(terminate_flag, 0);
    ASSERT_TRUE(pty_type(pty, "z"));
    EXPECT_EQ(read_key(), 'z');
}

TEST_F(Terminal, EndOfInputActsLikeTermination) {
    pty_close_master(pty);
    auto start = Clock::now();
    EXPECT_EQ(read_key(), KC_ESC);
    EXPECT_EQ(get_key(), KC_ESC);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(terminate_flag, 1);
    EXPECT_EQ(break_flag, 1);
    EXPECT_EQ(discard_waiting_keys(), 0) << "no key is waiting: a discarding loop must end";
}

TEST_F(Terminal, SmallTerminalShowsANoticeAndResizeRedraws) {
    put_cell(make_cell('Q', 0x07), 3, 3);
    present_screen();
    size_t before = pty_settle(pty).size();

    pty_set_size(pty, 20, 60);
    raise(SIGWINCH);
    key_pressed();  // the wait loop handles the resize
    std::string small = pty_settle(pty).substr(before);
    EXPECT_NE(small.find("Norvane needs a terminal of at least 80 x 24;"), std::string::npos) << small;
    EXPECT_NE(small.find("this one is 60 x 20."), std::string::npos) << small;
    EXPECT_NE(small.find("press Ctrl-C to leave."), std::string::npos) << small;
    // Keys typed while the notice hides the screen would act unseen: they are dropped,
    // except Ctrl-C, which still ends the program.
    ASSERT_TRUE(pty_type(pty, "y\r\x03"));
    EXPECT_EQ(read_key(), KC_CTRL_C);
    EXPECT_EQ(break_flag, 1);
    break_flag = 0;

    put_cell(make_cell('R', 0x07), 4, 4);  // drawn meanwhile, shown once it fits
    present_screen();
    pty_set_size(pty, 30, 100);
    raise(SIGWINCH);
    key_pressed();
    std::string big = pty_settle(pty).substr(before + small.size());
    EXPECT_NE(big.find('Q'), std::string::npos) << "everything redrawn";
    EXPECT_NE(big.find('R'), std::string::npos);
}

// At 24 rows the 25-row grid is shown without its last row (the status panel's
// bottom border): no notice, keys count, and what row 24 holds appears once the
// terminal grows to 25.
TEST_F(Terminal, TwentyFourRowsShowTheGridWithoutItsLastRow) {
    pty_set_size(pty, 24, 80);
    raise(SIGWINCH);
    key_pressed();
    size_t before = pty_settle(pty).size();
    put_cells(0xDB, 0x07, 23, 0, 80);   // full block
    put_cells(0xB0, 0x07, 24, 0, 80);   // light shade
    present_screen();
    std::string shown = pty_settle(pty).substr(before);
    EXPECT_EQ(shown.find("needs a terminal"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\xe2\x96\x88"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("\xe2\x96\x91"), std::string::npos) << "row 24 is left out: " << shown;
    ASSERT_TRUE(pty_type(pty, "y"));
    EXPECT_EQ(read_key(), 'y');

    pty_set_size(pty, 25, 80);
    raise(SIGWINCH);
    key_pressed();
    std::string grown = pty_settle(pty).substr(before + shown.size());
    EXPECT_NE(grown.find("\xe2\x96\x91"), std::string::npos) << grown;
}

// Alt as Esc and the cursor shapes: asked for where the terminal takes them, the
// terminal's own setting and shape given back at the end.
TEST(TerminalModes, AltAsEscAndCursorShapesWhereTheTerminalTakesThem) {
    struct ModeCase {
        const char* term;
        bool alt_escape;  // xterm's mode 1036
        bool shapes;      // DECSCUSR through Ss or as for xterm
        bool paste;       // bracketed paste, DECSET 2004
        const char* reset = "\x1b[2 q";  // the shape without an answer: Se, else DECSCUSR 0
    };
    const ModeCase cases[] = {
        {"xterm-256color", true, true, true},
        {"xterm", true, true, true},
        {"tmux-256color", false, true, true},
        {"screen", false, false, true},
        {"rxvt-unicode-256color", false, true, true, "\x1b[0 q"},
        {"vt220", false, false, false},
        {"linux", false, false, false},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.term);
        TestPty pty;
        ASSERT_TRUE(start_on_pty(pty, c.term));
        set_cursor(3, 4);
        present_screen();
        std::string start = pty_settle(pty);
        set_insert_cursor(1);
        present_screen();
        std::string insert = pty_settle(pty).substr(start.size());
        set_insert_cursor(0);
        present_screen();
        std::string overwrite = pty_settle(pty).substr(start.size() + insert.size());
        shutdown_screen();
        std::string end = pty_settle(pty).substr(start.size() + insert.size() + overwrite.size());
        console_use(&memory_console);
        setenv("TERM", "xterm-256color", 1);

        size_t save = start.find("\x1b[?1036s");
        size_t set = start.find("\x1b[?1036h");
        if (c.alt_escape) {
            ASSERT_NE(save, std::string::npos) << "the terminal's Alt setting saved";
            EXPECT_LT(save, set) << "saved before it is changed";
            EXPECT_NE(end.find("\x1b[?1036r"), std::string::npos) << "and put back";
        } else {
            EXPECT_EQ(start.find("1036"), std::string::npos);
            EXPECT_EQ(end.find("1036"), std::string::npos);
        }
        if (c.paste) {
            EXPECT_NE(start.find("\x1b[?2004h"), std::string::npos) << "bracketed paste asked for";
            EXPECT_NE(end.find("\x1b[?2004l"), std::string::npos) << "and given back";
        } else {
            EXPECT_EQ((start + end).find("2004"), std::string::npos);
        }
        if (c.shapes) {
            EXPECT_NE(start.find("\x1bP$q q\x1b\\"), std::string::npos) << "the shape asked for";
            EXPECT_NE(start.find("\x1b[4 q"), std::string::npos) << "underline while overwriting";
            EXPECT_NE(insert.find("\x1b[2 q"), std::string::npos) << "block in insert mode";
            EXPECT_NE(overwrite.find("\x1b[4 q"), std::string::npos) << "underline again";
            EXPECT_NE(end.find(c.reset), std::string::npos) << "the terminal's own shape";
        } else {
            EXPECT_EQ((start + insert + overwrite + end).find(" q"), std::string::npos);
            EXPECT_EQ(start.find("\x1bP"), std::string::npos) << "no question it cannot take";
            EXPECT_NE(insert, "") << "insert mode still shows (the very visible cursor)";
        }
    }
}

// A terminal without an alternate screen keeps what was last drawn: the program
// clears it when it gives the terminal back; one with it gets its own screen back.
TEST(TerminalExit, WithoutAnAlternateScreenTheLastScreenIsCleared) {
    struct ExitCase {
        const char* term;
        const char* clear;   // the entry's clear, "" where the screen is switched back
    };
    const ExitCase cases[] = {
        {"vt220", "\x1b[H\x1b[J"},
        {"linux", "\x1b[H\x1b[J"},
        {"xterm-256color", ""},
    };
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(c.term);
        TestPty pty;
        ASSERT_TRUE(start_on_pty(pty, c.term));
        put_cells('Q', 0x1F, 12, 10, 20);
        present_screen();
        size_t drawn = pty_settle(pty).size();
        shutdown_screen();
        std::string end = pty_settle(pty).substr(drawn);
        console_use(&memory_console);
        setenv("TERM", "xterm-256color", 1);
        if (*c.clear) {
            size_t cleared = end.rfind(c.clear);
            ASSERT_NE(cleared, std::string::npos) << end;
            EXPECT_EQ(end.find('Q', cleared), std::string::npos) << "nothing drawn after the clear";
        } else {
            EXPECT_NE(end.find("\x1b[?1049l"), std::string::npos) << end;
            EXPECT_EQ(end.find("\x1b[H\x1b[2J"), std::string::npos) << end;
        }
    }
}

// A crash gives the Alt setting, paste mode and the cursor shape the terminal
// reported back too.
TEST(TerminalModes, CrashRestoreGivesTheModesBack) {
    shutdown_screen();
    TestPty pty;
    ASSERT_TRUE(pty_open(pty, 25, 80));
    use_pty(pty);
    // The reader thread starts after the fork: a child forked from a process with other
    // threads may find a lock of the allocator held for ever (it hung under the
    // sanitizers).
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child > 0) {
        pty_start_reading(pty);
        pty_type(pty, "\x1bP1$r3 q\x1b\\\x1b[?1;2ck");  // the terminal's answers, then a key
    }
    if (child == 0) {
        install_break_handlers();
        console_use(&terminal_console);
        if (!init_screen(25, 1)) _exit(3);
        if (read_key() != 'k') _exit(5);
        set_cursor(1, 1);
        set_insert_cursor(1);
        present_screen();
        raise(SIGUSR1);  // ends the process by default: the crash restore runs
        _exit(4);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGUSR1);
    std::string out = pty_settle(pty);
    size_t restore = out.find("\x1b[?1036r\x1b[?2004l\x1b[3 q");
    ASSERT_NE(restore, std::string::npos)
        << "Alt setting and paste mode put back, then the shape the terminal reported";
    EXPECT_NE(out.find("\x1b[?1049l", restore), std::string::npos) << "and the screen";
}

// The terminal's cursor shape, as it answers the question at start, is the shape
// given back: whether the answer comes within the wait or after it, and also after a
// crash. Without an answer the terminal's default (Se) is given back, as above.
TEST(TerminalModes, TheShapeTheTerminalReportsIsGivenBack) {
    for (bool in_time : {true, false}) {
        SCOPED_TRACE(in_time ? "answer within the wait" : "answer after the wait");
        shutdown_screen();
        TestPty pty;
        ASSERT_TRUE(pty_open(pty, 25, 80));
        pty_start_reading(pty);
        use_pty(pty);
        const std::string answer = "\x1bP1$r5 q\x1b\\\x1b[?64;1c";
        std::thread terminal;
        if (in_time) {
            // Answers as a terminal does: once the question has arrived.
            terminal = std::thread([&pty, &answer] {
                auto until = Clock::now() + std::chrono::seconds(5);
                while (Clock::now() < until) {
                    {
                        std::lock_guard<std::mutex> hold(pty.lock);
                        if (pty.output.find("\x1b[c") != std::string::npos) break;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                pty_type(pty, answer);
            });
        }
        console_use(&terminal_console);
        auto start = Clock::now();
        bool started = init_screen(25, 1);
        auto took = Clock::now() - start;
        if (terminal.joinable()) terminal.join();
        ASSERT_TRUE(started);
        if (in_time) {
            EXPECT_LT(took, std::chrono::milliseconds(1000));
        }
        ASSERT_TRUE(pty_type(pty, (in_time ? "" : answer) + "x"));
        EXPECT_EQ(read_key(), 'x') << "the answer is no key";
        set_cursor(2, 2);
        set_insert_cursor(1);
        present_screen();
        size_t before = pty_settle(pty).size();
        shutdown_screen();
        console_use(&memory_console);
        std::string end = pty_settle(pty).substr(before);
        EXPECT_NE(end.find("\x1b[5 q"), std::string::npos) << "the blinking bar the terminal had";
        EXPECT_EQ(end.find("\x1b[2 q"), std::string::npos);
    }
}

// With 256 colours the PC's sixteen colours come from the palette's fixed part with
// the PC's own values: interior grey 07h is #AAAAAA-like, clearly darker than 0Fh
// (xterm's own colour 7 is #E5E5E5, too close to white to tell apart).
TEST(Terminal256Colours, PcColoursKeepThePcContrast) {
    // The PC's own values.
    constexpr uint32_t PC[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                 0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    for (int pc = 0; pc < 16; ++pc) {
        int index = pc_color_in_256(pc);
        EXPECT_GE(index, 16) << "never one of the user's own sixteen colours";
        EXPECT_EQ(pc_color_of_256(index), pc) << "every PC colour its own palette colour";
        uint32_t rgb = xterm256_rgb(index);
        for (int shift : {16, 8, 0})
            EXPECT_LE(std::abs(int((rgb >> shift) & 0xFF) - int((PC[pc] >> shift) & 0xFF)), 10)
                << "PC colour " << pc << " as " << index;
    }

    TestPty pty;
    ASSERT_TRUE(start_on_pty(pty, nullptr));
    size_t before = pty_settle(pty).size();
    put_cell(make_cell('a', 0x07), 3, 0);
    put_cell(make_cell('b', 0x0F), 3, 1);
    put_cell(make_cell('c', 0x08), 3, 2);
    put_cell(make_cell('d', 0x1F), 3, 3);
    present_screen();
    std::string out = pty_settle(pty).substr(before);
    shutdown_screen();
    console_use(&memory_console);
    // The foreground colour sent just before each character.
    auto colour_before = [&out](char ch) {
        size_t at = out.find(ch);
        size_t sgr = out.rfind("38;5;", at);
        if (at == std::string::npos || sgr == std::string::npos) return -1;
        return std::atoi(out.c_str() + sgr + 5);
    };
    int grey = colour_before('a'), white = colour_before('b'), dark = colour_before('c');
    ASSERT_GE(grey, 16) << out;
    ASSERT_GE(white, 16) << out;
    EXPECT_EQ(xterm256_rgb(white), 0xFFFFFFu);
    EXPECT_LE((xterm256_rgb(grey) & 0xFF), 0xB0u) << "07h at most #B0B0B0";
    EXPECT_GE((xterm256_rgb(grey) & 0xFF), 0xA0u) << "07h at least #A0A0A0";
    EXPECT_LE((xterm256_rgb(dark) & 0xFF), 0x60u) << "08h dark grey";
    EXPECT_NE(out.find("48;5;" + std::to_string(pc_color_in_256(1))), std::string::npos)
        << "the blue background from the palette too";
}

// An eight-colour terminal in a locale without UTF-8.
TEST(TerminalPlain, LineCharactersFallBackAndBrightIsBold) {
    TestPty pty;
    ASSERT_TRUE(start_on_pty(pty, "xterm", "C"));
    size_t before = pty_settle(pty).size();
    put_cell(make_cell(0xC4, 0x0E), 2, 0);  // single horizontal line, bright yellow
    put_cell(make_cell(0xB3, 0x07), 2, 1);  // single vertical line
    put_cell(make_cell(0x82, 0x07), 2, 2);  // e-acute: no plain form
    present_screen();
    std::string out = pty_settle(pty).substr(before);
    shutdown_screen();
    console_use(&memory_console);
    setenv("LC_ALL", "C.UTF-8", 1);

    size_t acs = out.find("(0");
    ASSERT_NE(acs, std::string::npos) << "alternate character set";
    EXPECT_NE(out.find('q', acs), std::string::npos);
    EXPECT_NE(out.find('x', acs), std::string::npos);
    EXPECT_NE(out.find('?'), std::string::npos);
    EXPECT_EQ(out.find('\xe2'), std::string::npos) << "no UTF-8 without a UTF-8 locale";
    EXPECT_NE(out.find("33m"), std::string::npos) << "yellow";
    EXPECT_TRUE(out.find(";1m") != std::string::npos || out.find("[1m") != std::string::npos ||
                out.find("[1;") != std::string::npos)
        << "bright as bold";
}

// A Latin-1 locale: keys are read in it and the screen is written in it; what it
// lacks falls back to the alternate character set's lines or '?'.
TEST(TerminalLatin1, KeysAndScreenInTheLocalesCharacterSet) {
    std::string why;
    std::string locales = harness::latin1_locale_path(&why);
    if (locales.empty()) GTEST_SKIP() << why;
    shutdown_screen();
    TestPty pty;
    ASSERT_TRUE(pty_open(pty, 25, 80));
    pty_start_reading(pty);
    use_pty(pty);
    setenv("LOCPATH", locales.c_str(), 1);
    setenv("LC_ALL", harness::LATIN1_LOCALE, 1);
    console_use(&terminal_console);
    bool started = init_screen(25, 1);
    unsetenv("LOCPATH");
    setenv("LC_ALL", "C.UTF-8", 1);
    ASSERT_TRUE(started);
    size_t before = pty_settle(pty).size();
    put_cell(make_cell(0x89, 0x07), 1, 0);  // e with diaeresis
    put_cell(make_cell(0x81, 0x07), 1, 1);  // u with diaeresis
    put_cell(make_cell(0xF8, 0x07), 1, 2);  // degree sign
    put_cell(make_cell(0xC4, 0x07), 1, 3);  // line: not in Latin-1
    put_cell(make_cell(0xE0, 0x07), 1, 4);  // alpha: not in Latin-1
    present_screen();
    std::string out = pty_settle(pty).substr(before);
    ASSERT_TRUE(pty_type(pty, "Zo\xebM\xfc\x1b[200~\xe9\r\x1b[201~"));
    std::vector<int> keys;
    set_paste_accepted(true);  // as a field waiting for its key
    for (int i = 0; i < 7; ++i) keys.push_back(read_key());
    set_paste_accepted(false);
    shutdown_screen();
    console_use(&memory_console);

    EXPECT_NE(out.find("\xeb\xfc\xb0"), std::string::npos) << "Latin-1 bytes";
    EXPECT_EQ(out.find("\xc3"), std::string::npos) << "no UTF-8";
    size_t acs = out.find("(0");
    ASSERT_NE(acs, std::string::npos) << "the line from the alternate character set";
    EXPECT_NE(out.find('q', acs), std::string::npos);
    EXPECT_NE(out.find('?'), std::string::npos) << "alpha as '?'";
    EXPECT_EQ(keys, (std::vector<int>{'Z', 'o', 0x89, 'M', 0x81, KC_PASTED + 0x82, KC_PASTED + ' '}));
}

// Ctrl-Z in a child process: it gives the terminal back, stops, and on continuing
// takes the terminal again and redraws.
TEST(TerminalSuspend, CtrlZStopsAndRedrawsOnReturn) {
    shutdown_screen();
    TestPty pty;
    ASSERT_TRUE(pty_open(pty, 25, 80));
    use_pty(pty);
    int status = 0;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only the test holds the master side: when the test ends, the terminal goes
        // away for the child too, and the child ends instead of waiting forever.
        ::close(pty.master);
        setpgid(0, 0);  // a process group of its own, so that a stop is never discarded
        console_use(&terminal_console);
        if (!init_screen(25, 1)) _exit(3);
        put_cell(make_cell('W', 0x07), 2, 2);
        for (;;) {
            KeyCode key = read_key();
            if (key == 'q') break;
            if (terminate_flag) _exit(4);
        }
        shutdown_screen();
        _exit(0);
    }
    pty_start_reading(pty);
    std::string before = pty_settle(pty);
    for (int i = 0; i < 10 && before.find('W') == std::string::npos; ++i) before = pty_settle(pty);
    if (before.find('W') == std::string::npos) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the program did not draw its screen";
    }
    ASSERT_TRUE(pty_type(pty, "\x1a"));
    pid_t got = 0;
    for (int i = 0; i < 250 && got == 0; ++i) {
        got = waitpid(child, &status, WUNTRACED | WNOHANG);
        if (got == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (got != child || !WIFSTOPPED(status)) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "Ctrl-Z did not stop the program";
    }
    std::string stopped = pty_settle(pty).substr(before.size());
    EXPECT_NE(stopped.find("\x1b[?1049l"), std::string::npos) << "terminal given back";
    EXPECT_NE(stopped.find("\x1b[?1036r"), std::string::npos) << "Alt setting given back";
    EXPECT_NE(stopped.find("\x1b[?2004l"), std::string::npos) << "paste mode given back";

    kill(child, SIGCONT);
    std::string back = pty_settle(pty).substr(before.size() + stopped.size());
    EXPECT_NE(back.find("\x1b[?1049h"), std::string::npos) << "terminal taken again";
    EXPECT_NE(back.find("\x1b[?1036s\x1b[?1036h"), std::string::npos) << "Alt as Esc again";
    EXPECT_NE(back.find("\x1b[?2004h"), std::string::npos) << "paste mode again";
    EXPECT_NE(back.find('W'), std::string::npos) << "redrawn";
    ASSERT_TRUE(pty_type(pty, "q"));
    got = 0;
    for (int i = 0; i < 250 && got == 0; ++i) {
        got = waitpid(child, &status, WNOHANG);
        if (got == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (got != child) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the program did not go on after continuing";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
