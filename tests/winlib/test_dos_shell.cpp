// Shell To DOS with a stand-in interpreter: the hint line, the child started with no
// arguments, the working directory and the whole screen put back, a break in the child
// that does not end the program, and a missing interpreter.
#include "winlib/dos_shell.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/winlib/ui_probe.h"

namespace fs = std::filesystem;

namespace {

using namespace probe;

// Calls shell_to_dos() with SHELL pointing at a small script, or at a path that does not exist,
// and compares the screen, cursor and working directory before and after. The script reports
// through a file named by NORV_TEST_OUT, because its effects are otherwise confined to the child
// process. watch_box(), installed as the idle handler, counts the waits for a key and keeps the
// screen at the latest one, which is how a message box is noticed.
Screen box_screen;
int box_waits = 0;
int watch_box() {
    ++box_waits;
    box_screen = snapshot();
    return 1;   // no key comes: the in-memory console then gives Esc
}

// A missing file reads as empty, so a script that never ran fails the comparison with its expected
// output.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// SHELL and the working directory belong to the whole process, so SetUp saves them and TearDown
// puts them back for the tests that follow.
class DosShell : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        std::string pattern = (fs::temp_directory_path() / "norv-shell-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        old_cwd = fs::current_path().string();
        fs::create_directory(root + "/start");
        fs::current_path(root + "/start");
        const char* shell = std::getenv("SHELL");
        had_shell = shell != nullptr;
        // Copied, because a later setenv may invalidate the pointer that getenv returned;
        // had_shell remembers whether there was a value to restore.
        if (had_shell) old_shell = shell;
        box_waits = 0;
        set_idle_handler(watch_box);
    }
    void TearDown() override {
        if (had_shell) setenv("SHELL", old_shell.c_str(), 1);
        else unsetenv("SHELL");
        unsetenv("NORV_TEST_OUT");
        // Leaves the temporary tree before it is removed.
        fs::current_path(old_cwd);
        std::error_code ec;
        fs::remove_all(root, ec);
        ScreenTest::TearDown();
    }
    // A stand-in interpreter: records its arguments and directory, changes directory,
    // and runs the extra commands.
    void make_shell(const std::string& extra) {
        // The blank in the name matters: an interpreter path split at spaces would not be found.
        const std::string path = root + "/fake shell";
        // The stream closes at the end of the statement, before the script is run; Linux refuses
        // to execute a file still open for writing.
        std::ofstream(path) << "#!/bin/sh\n"
                               "echo \"args=$#\" > \"$NORV_TEST_OUT\"\n"
                               "cd /\n"
                            << extra << "\n";
        chmod(path.c_str(), 0755);
        setenv("SHELL", path.c_str(), 1);
        setenv("NORV_TEST_OUT", (root + "/out").c_str(), 1);
    }
    void draw_something() {
        Window* w = open_window(0, 2, 5, 30, 4, 0x1E, 0x1F);
        ASSERT_NE(w, nullptr);
        window_print_at(w, 1, 1, "The application's own screen");
        // A cursor position of the test's own choosing, so that its return can be checked.
        set_cursor(7, 12);
    }
    std::string root, old_cwd, old_shell;
    bool had_shell = false;
};

TEST_F(DosShell, RunsTheShellAndPutsEverythingBack) {
    make_shell("");
    draw_something();
    Screen before = snapshot();
    int row = 0, column = 0;
    get_cursor(&row, &column);

    testing::internal::CaptureStdout();
    shell_to_dos("NORV");
    std::string printed = testing::internal::GetCapturedStdout();

    // The capture takes in the child's standard output as well, so the hint must be the only thing
    // printed.
    EXPECT_EQ(printed, "\nType EXIT to return to NORV\n");
    EXPECT_EQ(read_file(root + "/out"), "args=0\n");
    EXPECT_EQ(fs::current_path().string(), root + "/start");
    EXPECT_TRUE(screen_started());
    EXPECT_EQ(snapshot(), before);
    int row_after = 0, column_after = 0;
    get_cursor(&row_after, &column_after);
    EXPECT_EQ(row_after, row);
    EXPECT_EQ(column_after, column);
    EXPECT_EQ(box_waits, 0);   // no message
}

TEST_F(DosShell, ABreakInTheShellDoesNotEndTheProgram) {
    // PPID is the process that started the script. Both signals end a process by default, so
    // merely reaching the check below shows that they did not.
    make_shell("kill -INT $PPID; kill -QUIT $PPID; sleep 0.1");
    testing::internal::CaptureStdout();
    shell_to_dos("NORV");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(read_file(root + "/out"), "args=0\n");
}

TEST_F(DosShell, MissingInterpreterIsNamed) {
    setenv("SHELL", (root + "/no-such-shell").c_str(), 1);
    draw_something();
    Screen before = snapshot();
    testing::internal::CaptureStdout();
    shell_to_dos("NORV");
    testing::internal::GetCapturedStdout();
    // Exactly one wait means one box was shown, and box_screen holds it.
    ASSERT_EQ(box_waits, 1);
    std::string all;
    for (int r = 0; r < 25; ++r) all += text_of(box_screen, r, 0, 80);
    EXPECT_NE(all.find("Unable to locate " + root + "/no-such-shell"), std::string::npos);
    EXPECT_EQ(snapshot(), before);   // under the box, the screen as it was
    EXPECT_EQ(fs::current_path().string(), root + "/start");

    // With SHELL unset the fallback is /bin/sh; TearDown restores the variable.
    unsetenv("SHELL");
    EXPECT_STREQ(dos_shell_interpreter(), "/bin/sh");
    setenv("SHELL", "", 1);
    EXPECT_STREQ(dos_shell_interpreter(), "/bin/sh");
}

}  // namespace
