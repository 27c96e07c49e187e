// Whole-program test driver on a real xterm: a private X server (Xvfb on a free
// display), one xterm on it running a shell script of the test's, keys typed
// through the X server (xdotool, as a keyboard would), and the screen read back
// through xterm's own print action.
//
// What the script in the xterm sees
//   - An xterm of 80 x 25 cells with Debian's default resources (nothing set for
//     Alt keys: Alt+F arrives as the character "\u00e6", C3 A6 in UTF-8), TERM=xterm,
//     LANG=C.UTF-8, extra xterm arguments from XtermOptions::xterm_args (such as
//     "-kt" "vt220").
//   - HOME=<run>/home, XDG_CONFIG_HOME=<run>/home/.config, TMPDIR=<run>/tmp, the
//     current directory <run>/work: fresh directories, removed when the run ends
//     (kept when NORV_TEST_KEEP is set).
//   - XtermOptions::env on top.
// The only binding added to xterm is Ctrl+Shift+Alt+P for print(), which the
// harness uses to read the screen; no program under test sees that chord.
//
// State-based waits: xterm_wait_for_file waits for a file the script writes (a
// probe's result, the program's exit status), xterm_wait_for_text for the screen.
//
// Usage:
//   XtermRun run;
//   XTERM_REQUIRE(run);                    // skips where no X server can be started
//   XtermOptions options;
//   options.script = "exec " + xterm_quote(tmux_norv_path()) + "\n";
//   ASSERT_TRUE(xterm_start(run, options));
//   ASSERT_TRUE(xterm_wait_for_text(run, "No Database"));
//   ASSERT_TRUE(xterm_keys(run, {"alt+f"}));
//   ASSERT_TRUE(xterm_wait_for_text(run, "Open Database"));
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/harness/tmux.h"  // TmuxResult

using XtermResult = TmuxResult;

constexpr int kXtermTimeoutMs = 30000;

struct XtermOptions {
    std::string script;                                     // sh script run in the xterm
    std::vector<std::string> xterm_args;                    // more xterm arguments
    std::vector<std::pair<std::string, std::string>> env;   // for the script
};

struct XtermRun {
    std::string dir;           // the run's temporary directory
    std::string work_dir;      // current directory of the script
    std::string home_dir;      // HOME
    std::string harness_dir;   // the script, the printed screens
    std::string display;       // ":N"
    pid_t xvfb_pid = -1;
    pid_t xterm_pid = -1;
    int prints = 0;
    harness::PackageConfigSnapshot package_config;  // the package's NORV.CFG at the start

    XtermRun() = default;
    XtermRun(const XtermRun&) = delete;
    XtermRun& operator=(const XtermRun&) = delete;
    ~XtermRun();
};

// Makes the run's directories and starts the X server. Fails with the reason when
// Xvfb, xterm or xdotool is missing or the server does not start.
XtermResult xterm_prepare(XtermRun& run);
#define XTERM_REQUIRE(run)                                                  \
    do {                                                                    \
        XtermResult xterm_ready_ = xterm_prepare(run);                      \
        if (!xterm_ready_) GTEST_SKIP() << "no X server for xterm: " << xterm_ready_.message; \
    } while (0)

// A path in the script's current directory, or in the harness directory.
std::string xterm_path(const XtermRun& run, std::string_view name);
std::string xterm_harness_path(const XtermRun& run, std::string_view name);
// Quoted for sh.
std::string xterm_quote(std::string_view text);

// Starts the xterm running the script; returns once the script runs and the
// keyboard goes to the xterm.
XtermResult xterm_start(XtermRun& run, const XtermOptions& options);

// Keys by their X names, combined with '+': "alt+f", "ctrl+c", "Return", "Insert",
// "F10", "KP_Add", "ctrl+End".
XtermResult xterm_keys(XtermRun& run, const std::vector<std::string>& keys);
// Types text (ASCII).
XtermResult xterm_type(XtermRun& run, std::string_view text);

// The screen as xterm prints it: one UTF-8 line per row, trailing blanks removed;
// empty when it could not be read.
std::vector<std::string> xterm_screen(XtermRun& run);
std::string xterm_dump(const std::vector<std::string>& screen);
// Waits until some row holds the text.
XtermResult xterm_wait_for_text(XtermRun& run, std::string_view text, int timeout_ms = kXtermTimeoutMs);
// Waits until the condition holds for the screen.
XtermResult xterm_wait_for(XtermRun& run, const std::function<bool(const std::vector<std::string>&)>& condition,
                           std::string_view what, int timeout_ms = kXtermTimeoutMs);
// Waits until the file exists (written whole: scripts write to a temporary name
// and rename) and returns its contents in *contents.
XtermResult xterm_wait_for_file(XtermRun& run, const std::string& path, std::string* contents,
                                int timeout_ms = kXtermTimeoutMs);
// Waits until the file holds the bytes at or after the offset (a file that grows,
// such as script's record); the file's size now, for the next offset.
XtermResult xterm_wait_for_bytes(const std::string& path, std::string_view bytes, size_t offset = 0,
                                 int timeout_ms = kXtermTimeoutMs);
size_t xterm_file_size(const std::string& path);

// A sh function for the script: probe NAME switches the terminal to raw mode, asks
// xterm for its Alt setting (mode 1036), bracketed paste (2004) and cursor shape, writes the answers to
// NAME.modes, writes NAME.ready, reads the bytes of one key press into NAME.keys,
// and puts the terminal modes back.
std::string xterm_probe_function();

// Ends the run: xterm, then the X server; removes the directory.
void xterm_stop(XtermRun& run);
