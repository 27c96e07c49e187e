// Checks of the tmux driver itself, with small shell scripts as the program.
#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/harness/tmux.h"

namespace {

// The argument is a copy and is cut in place. Only trailing blanks go, so "  a  " gives "  a", and
// a row of nothing but blanks gives "".
std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Compares whole rows, not parts of them: "got 1b" does not match a row that reads "got 1b 5b 41".
// Leading blanks count, trailing ones do not.
bool has_line(const TmuxScreen& s, const std::string& text) {
    for (const std::string& line : s.lines)
        if (trimmed(line) == text) return true;
    return false;
}

// Puts a script into the run's directory and starts it.
TmuxResult start_script(TmuxRun& run, const std::string& body, bool shell_first = false,
                        std::vector<std::pair<std::string, std::string>> env = {}) {
    // This has to come first, because the script is written into the run's directory. A failure is
    // handed back unchanged and nothing is started.
    if (TmuxResult r = tmux_prepare(run); !r) return r;
    std::string path = tmux_path(run, "program.sh");
    {
        // The inner block closes the stream before the script is started. Otherwise text could
        // still sit in the buffer, and executing a file that is open for writing can fail as busy.
        std::ofstream out(path);
        out << "#!/bin/sh\n" << body;
    }
    // A file made by ofstream has no execute permission, and the script is started by its path. If
    // the file could not be created, this call fails too and reports it.
    if (chmod(path.c_str(), 0755) != 0) return TmuxResult{false, "cannot chmod " + path};
    TmuxOptions options;
    options.program = path;
    options.shell_first = shell_first;
    options.env = std::move(env);
    return tmux_start(run, options);
}

// Prints, one line per read, the bytes each read of the terminal returned; a lone
// Esc is joined to what follows within about 40 ms, as a program that reads Alt
// keys does. 'q' ends it with status 5.
const char* kKeyEcho = R"SH(stty raw -echo
printf 'ready\r\n'
while :; do
  b=$(dd bs=64 count=1 2>/dev/null | od -An -tx1 | tr -d '\n')
  if [ "$b" = " 1b" ]; then
    sleep 0.03
    stty min 0
    b="$b$(dd bs=64 count=1 2>/dev/null | od -An -tx1 | tr -d '\n')"
    stty min 1
  fi
  printf 'got%s\r\n' "$b"
  case "$b" in *" 71"*) stty sane; exit 5;; esac
done
)SH";

TEST(Harness, KeysArriveAsTheTerminalSendsThem) {
    TMUX_REQUIRE();
    TmuxRun run;
    ASSERT_TRUE(start_script(run, kKeyEcho));
    ASSERT_TRUE(tmux_wait_for_text(run, "ready"));
    struct Case {
        const char* key;
        const char* bytes;
    };
    // No expected string may be part of one printed earlier, because the waits below search a
    // screen that still shows the earlier lines. No entry may contain the byte 71 either, since
    // that ends the script.
    const Case cases[] = {
        {"F1", " 1b 4f 50"},          {"F10", " 1b 5b 32 31 7e"}, {"Up", " 1b 5b 41"},
        {"Home", " 1b 5b 31 7e"},     {"End", " 1b 5b 34 7e"},    {"PgDn", " 1b 5b 36 7e"},
        {"Del", " 1b 5b 33 7e"},      {"Enter", " 0d"},           {"BTab", " 1b 5b 5a"},
        {"C-c", " 03"},               {"Alt+F", " 1b 66"},        {"Ctrl+End", " 1b 5b 31 3b 35 46"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_TRUE(tmux_send(run, {c.key}));
        ASSERT_TRUE(tmux_wait_for_text(run, std::string("got") + c.bytes));
    }
    // A plain Esc is not joined to the key after it.
    ASSERT_TRUE(tmux_send(run, {"Esc"}));
    ASSERT_TRUE(tmux_type(run, "x"));
    // This also proves the separation: had the x come within the script's joining time, the line
    // would read "got 1b 78" and this wait would fail.
    ASSERT_TRUE(tmux_wait_for_text(run, "got 78"));
    // The whole-row comparison matters here, since "got 1b" also begins the lines of Up, Home and
    // other earlier keys.
    EXPECT_TRUE(has_line(tmux_capture(run), "got 1b")) << tmux_dump(tmux_capture(run));
    // Literal text goes out as UTF-8.
    ASSERT_TRUE(tmux_type(run, "\xc3\xa9!"));
    // The three bytes are expected on one line, so the typed text has to reach the script in a
    // single read.
    ASSERT_TRUE(tmux_wait_for_text(run, "got c3 a9 21"));
    EXPECT_FALSE(tmux_send(run, {"F13"}));
    EXPECT_FALSE(tmux_send(run, {"Shift+Q"}));

    ASSERT_TRUE(tmux_type(run, "q"));
    ASSERT_TRUE(tmux_wait_exit(run));
    EXPECT_EQ(run.exit_status, 5);
}

TEST(Harness, ScreenTextAndColours) {
    TMUX_REQUIRE();
    TmuxRun run;
    ASSERT_TRUE(start_script(run, R"SH(printf '\033[H\033[2J'
printf '\033[4;1H\342\225\222 frame \033[1;37;44mbright on blue\033[0m'
printf '\033[6;11H\033[30;47mblack on grey\033[0m'
printf '\033[7;1H\033[5;31mblink red\033[0m'
printf '\033[8;1H\033[44m%80s\033[0m' ''
printf '\033[9;1H\033[96mbright cyan\033[0m \033[7mreversed\033[0m'
printf '\033[25;75Hend'
read x
)SH"));
    // "end" is drawn last, so once it shows, everything before it has been sent. The final read
    // keeps the script alive while the screen is examined.
    ASSERT_TRUE(tmux_wait_for_text(run, "end"));
    ASSERT_TRUE(tmux_wait_settled(run));
    TmuxScreen s = tmux_capture(run);
    ASSERT_TRUE(s.ok);
    ASSERT_EQ(s.lines.size(), 25u);
    for (const auto& row : s.cells) EXPECT_EQ(row.size(), 80u);
    // Escape sequences count rows and columns from 1, the captured screen from 0: "4;1" is row 3,
    // column 0. The length is in cells, so these 8 cells hold 10 bytes, the frame character alone
    // taking three.
    EXPECT_EQ(tmux_text_at(s, 3, 0, 8), "\xe2\x95\x92 frame ");
    EXPECT_EQ(tmux_text_at(s, 3, 0, 1), "╒");
    EXPECT_EQ(tmux_text_at(s, 24, 74, 6), "end   ");
    EXPECT_EQ(trimmed(s.lines[5]), "          black on grey");
    EXPECT_EQ(s.cursor_row, 24);
    // Column 75 in the script is 74 here. "end" fills 74 to 76 and leaves the cursor at 77.
    EXPECT_EQ(s.cursor_column, 77);

    struct Case {
        int row, column, pc;
    };
    // The background is in the high half of the byte and the foreground in the low half, with blue
    // as 1 and red as 4. Bold white on blue is 7 + 8 and 1, hence 0x1F; blinking adds 0x80, so
    // blinking red is 0x84. Reversed default colours turn 0x07 into 0x70.
    const Case cases[] = {
        {0, 0, 0x07},   // never written: the default colours
        {3, 0, 0x07},   {3, 8, 0x1F},  {5, 10, 0x70}, {6, 0, 0x84},
        {7, 79, 0x17},  // blanks written in blue to the end of the row
        {8, 0, 0x0B},   {8, 12, 0x70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("row " + std::to_string(c.row) + " column " + std::to_string(c.column));
        EXPECT_EQ(tmux_pc_attr(s.cells[size_t(c.row)][size_t(c.column)].attr), c.pc);
    }
    // The unconverted attribute keeps terminal colour numbers, where blue is 4 rather than 1, and
    // holds bold as a separate flag instead of adding 8 to the foreground.
    TmuxAttr blue = tmux_cell_attr(run, 3, 8);
    EXPECT_EQ(blue.fg, 7);
    EXPECT_EQ(blue.bg, 4);
    EXPECT_TRUE(blue.bold);
}

TEST(Harness, WaitForTextFailsWithTheScreen) {
    TMUX_REQUIRE();
    TmuxRun run;
    ASSERT_TRUE(start_script(run, "printf 'hello there\\n'\nread x\n"));
    ASSERT_TRUE(tmux_wait_for_text(run, "hello there"));
    // The short limit keeps this expected failure quick.
    TmuxResult r = tmux_wait_for_text(run, "never shown", 300);
    EXPECT_FALSE(r);
    EXPECT_NE(r.message.find("never shown"), std::string::npos) << r.message;
    // The message has to carry the screen as well as the missing text, each row led by its number:
    // row 0 appears as " 0|".
    EXPECT_NE(r.message.find(" 0|hello there"), std::string::npos) << r.message;
}

// The script joins both parts of the uptime into hundredths of a second, so 12.34 becomes 1234 and
// a difference of 60 is 0.6 s. Its loop uses only shell built-ins, so the computing time falls on
// the script's own process.
TEST(Harness, SettleWaitsForABusyProgram) {
    TMUX_REQUIRE();
    TmuxRun run;
    // After Enter it computes for 0.6 s without output, then prints "done".
    ASSERT_TRUE(start_script(run, R"SH(printf 'waiting\n'
read x
read up rest </proc/uptime; t0=${up%.*}${up#*.}
while :; do read up rest </proc/uptime; t=${up%.*}${up#*.}; [ $((t - t0)) -ge 60 ] && break; done
printf 'done\n'
read x
)SH"));
    ASSERT_TRUE(tmux_wait_for_text(run, "waiting"));
    ASSERT_TRUE(tmux_wait_settled(run));
    long cpu_before = tmux_cpu_ms(run);
    ASSERT_GE(cpu_before, 0);
    ASSERT_TRUE(tmux_send(run, {"Enter"}));
    // The screen does not change during the loop, so a wait that watched only the screen could
    // return before "done" is printed.
    ASSERT_TRUE(tmux_wait_settled(run));
    EXPECT_TRUE(has_line(tmux_capture(run), "done")) << tmux_dump(tmux_capture(run));
    EXPECT_GT(tmux_cpu_ms(run), cpu_before);
    // The script is now blocked in its last read, which the system reports as sleeping.
    EXPECT_EQ(tmux_process_state(run), 'S');
}

TEST(Harness, ProgramSeesItsOwnEnvironment) {
    TMUX_REQUIRE();
    TmuxRun run;
    ASSERT_TRUE(start_script(run, R"SH(printf 'size=%s\n' "$(stty size)"
printf 'term=%s\n' "$TERM"
printf 'home=%s\n' "$HOME"
printf 'config=%s\n' "$XDG_CONFIG_HOME"
printf 'tmp=%s\n' "$TMPDIR"
printf 'cwd=%s\n' "$(pwd)"
printf 'lang=%s lc_all=%s\n' "$LANG" "${LC_ALL-unset}"
printf 'extra=%s\n' "$NORV_EXTRA"
tput bce; printf 'bce=%s\n' "$?"
printf 'end\n'
read x
)SH",
                             false, {{"NORV_EXTRA", "two words"}}));
    ASSERT_TRUE(tmux_wait_for_text(run, "end"));
    TmuxScreen s = tmux_capture(run);
    // The literals are wrapped in std::string because a braced list needs one element type.
    // "lc_all=unset" tells an unset variable from an empty one, "two words" checks that a blank
    // survives, and "bce=1" is the status tput gives when the terminal description lacks that
    // capability.
    for (const std::string& line :
         {std::string("size=25 80"), std::string("term=xterm-256color"), "home=" + run.home_dir,
          "config=" + run.home_dir + "/.config", "tmp=" + run.dir + "/tmp", "cwd=" + run.work_dir,
          std::string("lang=C.UTF-8 lc_all=unset"), std::string("extra=two words"),
          std::string("bce=1")})
        EXPECT_TRUE(has_line(s, line)) << line << "\n" << tmux_dump(s);
    EXPECT_EQ(tmux_path(run, "a.def"), run.work_dir + "/a.def");
}

TEST(Harness, ExitStatusAfterASignal) {
    TMUX_REQUIRE();
    TmuxRun run;
    // Started without start_script, so tmux_start gets a run on which tmux_prepare was not called,
    // and the signal goes to sleep itself rather than to a script.
    TmuxOptions options;
    options.program = "/bin/sleep";
    options.args = {"1000"};
    ASSERT_TRUE(tmux_start(run, options));
    ASSERT_GT(run.pid, 0);
    // The condition ignores the screen, since sleep prints nothing that could be waited for.
    ASSERT_TRUE(tmux_wait_for(
        run, [&](const TmuxScreen&) { return tmux_process_state(run) == 'S'; }, "sleep to be running"));
    ASSERT_TRUE(tmux_signal(run, SIGTERM));
    ASSERT_TRUE(tmux_wait_exit(run));
    // A death by signal is reported the way shells do it: 128 + 15 = 143 for SIGTERM.
    EXPECT_EQ(run.exit_status, 128 + SIGTERM);
}

TEST(Harness, StopEndsTheProgram) {
    TMUX_REQUIRE();
    // Both values are copied out of the run because they are needed after it has been destroyed at
    // the end of the block.
    pid_t pid;
    std::string dir;
    {
        TmuxRun run;
        // The script ignores the hangup signal and loops for ever, so closing its terminal is not
        // enough to end it.
        ASSERT_TRUE(start_script(run, "trap '' HUP\nwhile :; do sleep 1; done\n"));
        pid = run.pid;
        dir = run.dir;
        ASSERT_GT(pid, 0);
    }
    // Gone (or a zombie waiting for its parent), and the directory removed.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    // The text stays empty when the process has no entry under /proc. For a zombie the state
    // letter follows the name in brackets, as in "123 (program.sh) Z 1".
    EXPECT_TRUE(text.empty() || text.find(") Z ") != std::string::npos) << text;
    EXPECT_FALSE(std::ifstream(dir + "/h/launch").good());
}

// Shell mode: a full-screen program that puts the terminal back passes; each way
// of leaving something behind is caught.
TEST(Harness, ShellRestoredCatchesWhatAProgramLeavesBehind) {
    TMUX_REQUIRE();
    struct Case {
        const char* name;
        const char* enter;   // sent when the program starts
        const char* leave;   // sent when it ends
        bool restores_modes;
        const char* complaint;  // empty: restored
    };
    // The backslashes are doubled so that the script's printf, not the compiler, turns them into
    // escapes. Each failing case omits a step of the clean one or, for "colours", sets a colour
    // after leaving.
    const Case cases[] = {
        {"clean", "\\033[?1049h\\033[?25l\\033[?1h\\033=", "\\033[0m\\033[?1l\\033>\\033[?25h\\033[?1049l", true, ""},
        {"alternate screen", "\\033[?1049h", "\\033[0m", true, "alternate screen"},
        {"terminal modes", "\\033[?1049h", "\\033[0m\\033[?1049l", false, "terminal modes differ"},
        {"hidden cursor", "\\033[?1049h\\033[?25l", "\\033[0m\\033[?1049l", true, "cursor is still hidden"},
        {"keypad", "\\033[?1049h\\033[?1h\\033=", "\\033[0m\\033[?1049l", true, "keypad"},
        {"colours", "\\033[?1049h", "\\033[?1049l\\033[1;31m", true, "default colours"},
        {"no alternate screen", "\\033[2J", "\\033[0m", true, "line-drawing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new run for each case, so nothing left behind by one can affect the next.
        TmuxRun run;
        // The modes are saved before raw mode is set, and dd then holds the program on its full
        // screen until one byte arrives. The text is drawn in bold red every time, which is why
        // most cases reset the colours when they leave.
        std::string body = std::string("saved=$(stty -g)\nprintf '") + c.enter +
                           "\\033[1;31m\\342\\225\\222 full screen'\n"
                           "stty raw -echo\ndd bs=1 count=1 >/dev/null 2>&1\n" +
                           (c.restores_modes ? "stty \"$saved\"\n" : "") + "printf '" + c.leave + "'\nexit 0\n";
        ASSERT_TRUE(start_script(run, body, true));
        ASSERT_TRUE(tmux_wait_for_text(run, "full screen"));
        ASSERT_TRUE(tmux_send(run, {"Enter"}));
        TmuxResult r = tmux_shell_restored(run, {"full screen"});
        // The program itself succeeds in every case, so a failed result comes from the state of
        // the terminal, not from the exit status.
        EXPECT_EQ(run.exit_status, 0);
        if (*c.complaint == 0) {
            EXPECT_TRUE(r);
        } else {
            EXPECT_FALSE(r);
            // A failed result alone could have another cause; the message has to name what this
            // case left behind.
            EXPECT_NE(r.message.find(c.complaint), std::string::npos) << r.message;
        }
    }
}

}  // namespace
