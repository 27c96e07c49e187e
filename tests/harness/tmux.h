// Whole-program test driver: runs a built binary inside a detached tmux session
// of a fixed size, sends it keys, waits for the screen and reads it back.
//
// What the program sees
//   - A pseudo terminal of exactly 80 x 25 cells (TmuxOptions::columns/rows), no
//     tmux status line. The tmux server is private to the run (its own -L
//     socket, no configuration file) and is killed when the run ends.
//   - TERM=xterm-256color (TmuxOptions::term; also tmux's default-terminal).
//     tmux itself emulates the terminal, so the program's output is parsed by
//     tmux whatever TERM says; TERM only decides which terminfo entry the
//     program uses for its output and for decoding keys.
//     Unless TmuxOptions::erase_with_colour, TERMINFO=<run>/terminfo holds that
//     entry without bce, so every coloured cell is written out and reads back.
//   - LANG=C.UTF-8 with every LC_* variable removed; LINES and COLUMNS removed.
//   - HOME=<run>/home, XDG_CONFIG_HOME=<run>/home/.config, TMPDIR=<run>/tmp,
//     current directory <run>/work (tmux_path). All are fresh directories, empty
//     but for <run>/home/.config/norv/NORV.CFG, a copy of the package's default
//     settings (so that no run uses the package's own file; a test of a first start
//     removes it), removed when the run ends (kept when NORV_TEST_KEEP is set).
//   - TMUX and TMUX_PANE are set by tmux; the rest of the test's environment
//     passes through, then TmuxOptions::unset_env and TmuxOptions::env apply.
//
// Keys as tmux 3.x sends them, whatever TERM is (the cursor keys switch to the
// SS3 form when the program turns the keypad on, smkx):
//   F1-F4 ESC O P..S   F5 ESC[15~  F6-F8 ESC[17~..ESC[19~  F9 ESC[20~  F10 ESC[21~
//   Up/Down/Right/Left ESC[A..D (ESC O A..D in keypad mode)
//   Home ESC[1~  End ESC[4~  PgUp ESC[5~  PgDn ESC[6~  Ins ESC[2~  Del ESC[3~
//   Enter CR  Esc ESC  Tab HT  BTab ESC[Z  C-c 03h  Alt+F ESC f  Ctrl+End ESC[1;5F
// A plain Esc is followed by a gap of kTmuxEscGapMs before the next key, so the
// program does not read Esc and the next key as one Alt key.
//
// Usage:
//   TMUX_REQUIRE();                                   // skips without tmux
//   TmuxRun run;
//   TmuxOptions options;
//   options.program = tmux_norv_path();
//   options.args = {"-Va"};
//   ASSERT_TRUE(tmux_start(run, options));
//   ASSERT_TRUE(tmux_wait_for_text(run, "No Database"));
//   ASSERT_TRUE(tmux_send(run, {"F10", "Down", "Enter"}));
//   ASSERT_TRUE(tmux_wait_settled(run));
//   TmuxScreen s = tmux_capture(run);
//   EXPECT_EQ(tmux_text_at(s, 3, 0, 1), "╒");
//   EXPECT_EQ(tmux_pc_attr(s.cells[3][0].attr), 0x07);
//   ASSERT_TRUE(tmux_send(run, {"C-c"}));
//   ASSERT_TRUE(tmux_wait_exit(run));
//   EXPECT_EQ(run.exit_status, 0);
// The run ends (server killed, program killed if still there, directory
// removed) when the TmuxRun goes out of scope, also when an assertion fails.
//
// Shell mode (TmuxOptions::shell_first): the pane runs /bin/sh with the prompt
// "$ "; the harness prints the marker line kTmuxShellMarker, then starts the
// program from the shell. After the program ended, tmux_shell_restored checks
// that the terminal is as it was (see there).
#pragma once

#include <gtest/gtest.h>

#include "tests/harness/harness_util.h"
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

constexpr int kTmuxEscGapMs = 100;
constexpr int kTmuxTimeoutMs = 30000;    // default for every wait; generous for loaded machines
constexpr int kTmuxQuietMs = 150;        // the screen must stay unchanged this long to count as settled
inline constexpr const char* kTmuxShellMarker = "NORV MARKER";

// Outcome of a harness step. Usable directly in ASSERT_TRUE / EXPECT_TRUE: the
// message (with the screen where it helps) becomes the failure text.
struct TmuxResult {
    bool ok = true;
    std::string message;
    explicit operator bool() const { return ok; }
    operator ::testing::AssertionResult() const {
        if (ok) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << message;
    }
};

// Colours as the terminal holds them: -1 the terminal's default, 0-15 the
// sixteen ANSI colours (8-15 bright), 16-255 the rest of the 256-colour
// palette, kTmuxRgb | 0xRRGGBB for direct colour.
constexpr int kTmuxRgb = 0x1000000;
struct TmuxAttr {
    int fg = -1;
    int bg = -1;
    bool bold = false;
    bool dim = false;
    bool italic = false;
    bool underline = false;
    bool blink = false;
    bool reverse = false;
    bool hidden = false;
    bool operator==(const TmuxAttr&) const = default;
};

struct TmuxCell {
    std::string text = " ";  // the cell's character, UTF-8
    TmuxAttr attr;
};

struct TmuxScreen {
    bool ok = false;                         // false when the pane could not be read
    std::vector<std::string> lines;          // rows, each padded with blanks to the full width, UTF-8
    std::vector<std::vector<TmuxCell>> cells;  // [row][column]
    int cursor_row = 0;
    int cursor_column = 0;
    bool cursor_visible = true;
};

struct TmuxOptions {
    std::string program;                                     // path of the binary or script
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;    // set for the program, last wins
    std::vector<std::string> unset_env;                      // removed for the program
    std::string term = "xterm-256color";
    int columns = 80;
    int rows = 25;
    bool shell_first = false;                                // start the program from a shell
    // false: the program gets a copy of the TERM entry without bce (back-colour
    // erase), through TERMINFO, so that ncurses writes coloured blanks out instead
    // of erasing with a colour; tmux does not report the colour of cells that were
    // only erased past the last character written on a row.
    bool erase_with_colour = false;
};

struct TmuxRun {
    TmuxOptions options;
    std::string socket;        // tmux -L name
    std::string dir;           // the run's temporary directory
    std::string work_dir;      // current directory of the program
    std::string home_dir;      // HOME
    std::string harness_dir;   // launcher, pid and status files
    std::string terminfo_dir;  // TERMINFO of the program, empty for the system's
    bool server_started = false;
    pid_t pane_pid = -1;       // process in the pane (launcher or shell)
    std::string pane_tty;
    pid_t pid = -1;            // the program itself
    bool exited = false;
    int exit_status = -1;      // the program's exit status; 128 + n after signal n
    bool esc_pending = false;  // a plain Esc went out last
    std::chrono::steady_clock::time_point esc_time{};
    std::vector<std::string> shell_before;  // shell mode: the screen just before Enter started the program
    int launch_row = -1;                    // shell mode: the row of the command line that started it
    harness::PackageConfigSnapshot package_config;  // the package's NORV.CFG at the start

    TmuxRun() = default;
    TmuxRun(const TmuxRun&) = delete;
    TmuxRun& operator=(const TmuxRun&) = delete;
    ~TmuxRun();
};

// True when the tmux program can be run.
bool tmux_available();
#define TMUX_REQUIRE()                                              \
    do {                                                            \
        if (!tmux_available()) GTEST_SKIP() << "tmux is not installed"; \
    } while (0)

// The norv binary of this build.
std::string tmux_norv_path();

// Creates the run's directories (tmux_start does it when not done yet), so a
// test can put files there before the program starts.
TmuxResult tmux_prepare(TmuxRun& run);
// A path in the program's current directory, or in its HOME.
std::string tmux_path(const TmuxRun& run, std::string_view name);
std::string tmux_home_path(const TmuxRun& run, std::string_view name);

// Starts the session and the program; returns when the program's process exists
// (run.pid is known). Shell mode: returns once the program was started from the shell.
TmuxResult tmux_start(TmuxRun& run, const TmuxOptions& options);
// Shell mode: starts the program again from the shell after it ended.
TmuxResult tmux_shell_launch(TmuxRun& run);

// Sends keys by name: F1..F12, Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins,
// Del, Enter, Esc, Tab, BTab, Space, BSpace, Alt+<key> (Alt+F, Alt+1), Ctrl+<key>
// or C-<key> (C-c, Ctrl+End), M-<key>, and tmux's own names (PPage, NPage, IC, DC,
// Escape). Unknown names fail without sending anything.
TmuxResult tmux_send(TmuxRun& run, const std::vector<std::string>& keys);
inline TmuxResult tmux_send(TmuxRun& run, std::initializer_list<const char*> keys) {
    return tmux_send(run, std::vector<std::string>(keys.begin(), keys.end()));
}
// Types literal text (UTF-8). A '\n' in it goes out as a line feed, not as Enter.
TmuxResult tmux_type(TmuxRun& run, std::string_view text);
// Bytes exactly as given (send-keys -H), as a terminal in another character set sends
// them.
TmuxResult tmux_type_bytes(TmuxRun& run, std::string_view bytes);
// Pastes the text as a terminal does (paste-buffer -p: bracketed when the program
// asked for it), its line feeds as carriage returns.
TmuxResult tmux_paste(TmuxRun& run, std::string_view text);

// Waits until the screen (text, colours, cursor) has stayed unchanged for
// quiet_ms while the program sleeps and has read every key sent.
TmuxResult tmux_wait_settled(TmuxRun& run, int timeout_ms = kTmuxTimeoutMs, int quiet_ms = kTmuxQuietMs);
// Waits until some row of the screen contains the text.
TmuxResult tmux_wait_for_text(TmuxRun& run, std::string_view text, int timeout_ms = kTmuxTimeoutMs);
// Waits until the condition holds for a capture of the screen.
TmuxResult tmux_wait_for(TmuxRun& run, const std::function<bool(const TmuxScreen&)>& condition,
                         std::string_view what, int timeout_ms = kTmuxTimeoutMs);

// Resizes the window (and so the pane and the program's terminal); returns when the
// pane has the new size.
TmuxResult tmux_resize(TmuxRun& run, int columns, int rows);

// Reads the screen.
TmuxScreen tmux_capture(TmuxRun& run);
std::vector<std::string> tmux_screen(TmuxRun& run);
// count cells of a row from a column, as UTF-8 ("" outside the screen).
std::string tmux_text_at(const TmuxScreen& screen, int row, int column, int count);
TmuxAttr tmux_cell_attr(TmuxRun& run, int row, int column);
// The PC attribute byte a cell shows (PC colour order, bit 3 bright foreground,
// bits 4-6 background, bit 7 blink), with the terminal's default colours taken as
// light grey on black; -1 for colours outside the sixteen.
int tmux_pc_attr(const TmuxAttr& attr);
// The screen with row numbers, for failure messages.
std::string tmux_dump(const TmuxScreen& screen);

// Waits for the program to end; sets run.exited and run.exit_status.
TmuxResult tmux_wait_exit(TmuxRun& run, int timeout_ms = kTmuxTimeoutMs);
// Sends a signal to the program (only to the process this run started).
bool tmux_signal(TmuxRun& run, int signal_number);
// CPU time (user + system) the program has used so far, in milliseconds; -1 when unknown.
long tmux_cpu_ms(const TmuxRun& run);
// Scheduler state of the program ('R', 'S', ...), 0 when it is gone.
char tmux_process_state(const TmuxRun& run);

// Shell mode, after the program ended: waits for the shell's prompt to come back
// and checks that the terminal is as before the program started: the rows up to
// the command line that started it are unchanged (the marker line among them);
// the terminal is out of the alternate screen, the cursor is shown, keypad and
// mouse modes are off; the terminal modes (stty -g) are the same as before; the
// prompt comes in default colours; what lies between the command line and the
// prompt holds no line-drawing or block characters; no forbidden text is anywhere.
TmuxResult tmux_shell_restored(TmuxRun& run, const std::vector<std::string>& forbidden = {},
                               int timeout_ms = kTmuxTimeoutMs);

// Ends the run: kills the tmux server, then the program if it is still there,
// and removes the directory. Safe to call more than once.
void tmux_stop(TmuxRun& run);
