// norv in a real xterm with its default resources, driven through the X server as a
// keyboard would: Alt keys where xterm would type an accented letter, the insert
// cursor, the VT220 keypad, and the terminal as it was after norv has ended.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/harness/xterm.h"

namespace {

namespace fs = std::filesystem;

// What a default xterm sends for Alt+F in a UTF-8 locale: the letter with the
// eighth bit set, U+00E6.
const std::string ALT_F_EIGHT_BIT = "\xc3\xa6";

const char* MINI = "N=\nMini\nF=\nMINI\nQ=\nCapital of France?\nA=\nParis\nQ=\nTwo and two?\nA=\n4\n";

void write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// The default colours, so that no directory prompt comes up, and the small quiz
// compiled in the work directory.
::testing::AssertionResult prepare_norv(const XtermRun& run) {
    fs::create_directories(run.home_dir + "/.config/norv");
    write_file(run.home_dir + "/.config/norv/NORV.CFG", std::string("\x07\x70\x0f\x8f\x07", 5));
    write_file(xterm_path(run, "mini.def"), MINI);
    std::string command = "cd " + xterm_quote(run.work_dir) + " && HOME=" + xterm_quote(run.home_dir) +
                          " XDG_CONFIG_HOME=" + xterm_quote(run.home_dir + "/.config") + " " +
                          xterm_quote(tmux_norv_path()) + " '-}mini.def' </dev/null >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0 || !fs::exists(xterm_path(run, "mini.NV")))
        return ::testing::AssertionFailure() << "the batch compile of mini.def failed";
    return ::testing::AssertionSuccess();
}

// The script: its first lines, a probe of the terminal before norv, norv under
// script(1) (which records what norv sends), its exit status, a probe after it.
std::string probe_norv_probe(const XtermRun& run, const std::string& args, const std::string& first = "") {
    std::string h = run.harness_dir + "/";
    return xterm_probe_function() + first + "probe " + xterm_quote(h + "before") + "\n" + "script -q -f -e -c " +
           xterm_quote(xterm_quote(tmux_norv_path()) + args) + " " + xterm_quote(h + "typescript") + "\n" +
           "echo $? > " + xterm_quote(h + "status.tmp") + " && mv " + xterm_quote(h + "status.tmp") + " " +
           xterm_quote(h + "status") + "\n" + "probe " + xterm_quote(h + "after") + "\n" + "exec sleep 600\n";
}

bool shows(const std::vector<std::string>& screen, const std::string& text) {
    for (const std::string& line : screen)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

bool harness_read(const std::string& path, std::string* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

XtermResult wait_gone(XtermRun& run, const std::string& text) {
    return xterm_wait_for(
        run, [&](const std::vector<std::string>& s) { return !shows(s, text); }, "\"" + text + "\" to go");
}

// The terminal before norv: its Alt setting and cursor shape as xterm reports them,
// and what Alt+F sends.
void probe(XtermRun& run, const std::string& name, std::string* modes, std::string* keys) {
    std::string ready;
    ASSERT_TRUE(xterm_wait_for_file(run, xterm_harness_path(run, name + ".ready"), &ready));
    ASSERT_TRUE(xterm_wait_for_file(run, xterm_harness_path(run, name + ".modes"), modes));
    ASSERT_TRUE(xterm_keys(run, {"alt+f"}));
    ASSERT_TRUE(xterm_wait_for_file(run, xterm_harness_path(run, name + ".keys"), keys));
}

// After norv: the same as before.
void expect_terminal_as_before(XtermRun& run, const std::string& modes_before, const std::string& keys_before) {
    std::string status;
    ASSERT_TRUE(xterm_wait_for_file(run, xterm_harness_path(run, "status"), &status));
    EXPECT_EQ(status, "0\n") << "norv's exit status";
    std::string modes, keys;
    probe(run, "after", &modes, &keys);
    EXPECT_EQ(modes, modes_before) << "Alt setting (mode 1036), paste mode and cursor shape as before";
    EXPECT_EQ(keys, keys_before) << "Alt+F sends what it sent before norv";
}

TEST(Xterm, AltKeysOpenTheMenusAndExitGivesTheTerminalBack) {
    XtermRun run;
    XTERM_REQUIRE(run);
    ASSERT_TRUE(prepare_norv(run));
    XtermOptions options;
    options.script = probe_norv_probe(run, "");
    ASSERT_TRUE(xterm_start(run, options));
    std::string modes_before, keys_before;
    probe(run, "before", &modes_before, &keys_before);
    ASSERT_EQ(keys_before, ALT_F_EIGHT_BIT) << "a default xterm";
    EXPECT_NE(modes_before.find("1036;2$y"), std::string::npos) << "mode 1036 off in a default xterm";

    ASSERT_TRUE(xterm_wait_for_text(run, "No Database"));
    ASSERT_TRUE(xterm_keys(run, {"alt+f"}));
    ASSERT_TRUE(xterm_wait_for_text(run, "Restore Database"));
    ASSERT_TRUE(xterm_keys(run, {"Escape"}));
    ASSERT_TRUE(wait_gone(run, "Restore Database"));
    ASSERT_TRUE(xterm_keys(run, {"alt+u"}));
    ASSERT_TRUE(xterm_wait_for_text(run, "List Compiled Quiz"));
    ASSERT_TRUE(xterm_keys(run, {"Escape"}));
    ASSERT_TRUE(wait_gone(run, "List Compiled Quiz"));
    // File > Exit.
    ASSERT_TRUE(xterm_keys(run, {"alt+f", "x"}));
    expect_terminal_as_before(run, modes_before, keys_before);
}

TEST(Xterm, AltFromTheQuizFieldsTypesNothingAndInsertModeShowsABlock) {
    XtermRun run;
    XTERM_REQUIRE(run);
    ASSERT_TRUE(prepare_norv(run));
    XtermOptions options;
    options.script = probe_norv_probe(run, " mini");
    ASSERT_TRUE(xterm_start(run, options));
    std::string modes_before, keys_before;
    probe(run, "before", &modes_before, &keys_before);
    std::string typescript = xterm_harness_path(run, "typescript");

    // The name prompt takes no menu key (it ends only with Enter or Esc); Alt+F
    // types nothing into the field.
    ASSERT_TRUE(xterm_wait_for_text(run, "Please Enter Your Name"));
    ASSERT_TRUE(xterm_wait_for_bytes(typescript, "\x1b[4 q")) << "underline cursor while overwriting";
    ASSERT_TRUE(xterm_keys(run, {"alt+f"}));
    ASSERT_TRUE(xterm_type(run, "Ann Lee"));
    ASSERT_TRUE(xterm_wait_for_text(run, "Ann Lee"));
    std::vector<std::string> screen = xterm_screen(run);
    for (const std::string& line : screen) {
        if (line.find("Ann Lee") == std::string::npos) continue;
        EXPECT_EQ(line.find("\xc3\xa6"), std::string::npos) << xterm_dump(screen);
        EXPECT_NE(line.find(" Ann Lee "), std::string::npos) << xterm_dump(screen);
    }

    // Ins: the block; Ins again: the underline.
    size_t offset = xterm_file_size(typescript);
    ASSERT_TRUE(xterm_keys(run, {"Insert"}));
    EXPECT_TRUE(xterm_wait_for_bytes(typescript, "\x1b[2 q", offset)) << "block cursor in insert mode";
    offset = xterm_file_size(typescript);
    ASSERT_TRUE(xterm_keys(run, {"Insert"}));
    EXPECT_TRUE(xterm_wait_for_bytes(typescript, "\x1b[4 q", offset)) << "underline again";

    // The answer field: Alt+F opens the File menu, and the field stays empty.
    ASSERT_TRUE(xterm_keys(run, {"Return"}));
    ASSERT_TRUE(xterm_wait_for_text(run, "Capital of France?"));
    ASSERT_TRUE(xterm_keys(run, {"alt+f"}));
    ASSERT_TRUE(xterm_wait_for_text(run, "Restore Database"));
    ASSERT_TRUE(xterm_keys(run, {"Escape"}));
    ASSERT_TRUE(wait_gone(run, "Restore Database"));
    screen = xterm_screen(run);
    bool field = false;
    for (const std::string& line : screen) {
        size_t at = line.find("Your answer?");
        if (at == std::string::npos) continue;
        field = true;
        // Between the label and the points only blanks: nothing was typed.
        size_t points = line.find(" points");
        ASSERT_NE(points, std::string::npos) << xterm_dump(screen);
        std::string between = line.substr(at + 12, points - at - 12);
        EXPECT_EQ(between.find_first_not_of(" 0123456789."), std::string::npos) << xterm_dump(screen);
        EXPECT_LT(between.find_first_not_of(" "), between.size()) << xterm_dump(screen);
    }
    EXPECT_TRUE(field) << xterm_dump(screen);

    // Ctrl-C ends the quiz as ABORTED and then norv.
    ASSERT_TRUE(xterm_keys(run, {"ctrl+c"}));
    ASSERT_TRUE(xterm_wait_for_text(run, "Reason for termination: ABORTED"));
    ASSERT_TRUE(xterm_keys(run, {"Return"}));
    expect_terminal_as_before(run, modes_before, keys_before);
}

// A user's own cursor shape (here the blinking bar) is the shape norv gives back:
// norv asks xterm for it at start, changes it in the name field, and at the end
// puts back what xterm answered rather than the default block; bracketed paste,
// asked for while norv runs, is off again.
TEST(Xterm, TheUsersCursorShapeIsGivenBack) {
    XtermRun run;
    XTERM_REQUIRE(run);
    ASSERT_TRUE(prepare_norv(run));
    XtermOptions options;
    options.script = probe_norv_probe(run, " mini", "printf '\\033[5 q'\n");
    ASSERT_TRUE(xterm_start(run, options));
    std::string modes_before, keys_before;
    probe(run, "before", &modes_before, &keys_before);
    ASSERT_NE(modes_before.find("$r5 q"), std::string::npos) << "the bar set before norv";
    EXPECT_NE(modes_before.find("2004;2$y"), std::string::npos) << "no bracketed paste before norv";
    std::string typescript = xterm_harness_path(run, "typescript");

    ASSERT_TRUE(xterm_wait_for_text(run, "Please Enter Your Name"));
    ASSERT_TRUE(xterm_wait_for_bytes(typescript, "\x1b[4 q")) << "the field's underline";
    ASSERT_TRUE(xterm_wait_for_bytes(typescript, "\x1b[?2004h")) << "bracketed paste asked for";
    ASSERT_TRUE(xterm_keys(run, {"ctrl+c"}));
    expect_terminal_as_before(run, modes_before, keys_before);
    std::string sent;
    ASSERT_TRUE(harness_read(typescript, &sent));
    EXPECT_NE(sent.find("\x1b[5 q", sent.rfind("\x1b[4 q")), std::string::npos)
        << "the bar put back after the field's shape";
}

// xterm -kt vt220 sends its keypad plus as the VT220's comma key: norv reads it as
// the grey plus, which types nothing into a field.
TEST(Xterm, Vt220KeypadPlusIsTheGreyPlus) {
    XtermRun run;
    XTERM_REQUIRE(run);
    ASSERT_TRUE(prepare_norv(run));
    XtermOptions options;
    options.xterm_args = {"-kt", "vt220"};
    options.script = "exec " + xterm_quote(tmux_norv_path()) + " mini\n";
    ASSERT_TRUE(xterm_start(run, options));
    ASSERT_TRUE(xterm_wait_for_text(run, "Please Enter Your Name"));
    ASSERT_TRUE(xterm_keys(run, {"KP_Add"}));
    ASSERT_TRUE(xterm_type(run, "Ann"));
    ASSERT_TRUE(xterm_wait_for_text(run, "Ann"));
    std::vector<std::string> screen = xterm_screen(run);
    EXPECT_FALSE(shows(screen, ",Ann")) << xterm_dump(screen);
    EXPECT_TRUE(shows(screen, " Ann ")) << xterm_dump(screen);
}

}  // namespace
