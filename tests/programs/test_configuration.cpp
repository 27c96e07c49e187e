// The Configuration menu and Edit Quiz as a user meets them, under tmux: the colour
// screen recolouring the open windows and the colours kept in NORV.CFG across a
// restart, the menu selector in force at once, Edit Quiz handing the terminal to an
// editor (a stand-in that records what it was given, and a real one, also stopped with
// Ctrl-Z or killed) and getting the screen back exactly, and the critical-error dialog
// on a full disk.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "tests/harness/tmux.h"

namespace {

namespace fs = std::filesystem;

void write_file(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    chmod(path.c_str(), mode);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TmuxResult press(TmuxRun& run, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        TmuxResult r = std::strlen(key) == 1 ? tmux_type(run, key) : tmux_send(run, {key});
        if (!r) return r;
    }
    return TmuxResult{};
}

bool has_text(const TmuxScreen& s, const std::string& text) {
    for (const std::string& line : s.lines)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

TmuxResult wait_for_screen(TmuxRun& run, const std::string& text) {
    if (TmuxResult r = tmux_wait_for_text(run, text); !r) return r;
    return tmux_wait_settled(run);
}

TmuxResult wait_gone(TmuxRun& run, const std::string& text) {
    if (TmuxResult r = tmux_wait_for(
            run, [&](const TmuxScreen& s) { return !has_text(s, text); }, "\"" + text + "\" gone");
        !r)
        return r;
    return tmux_wait_settled(run);
}

struct Start {
    std::vector<std::pair<std::string, std::string>> env;
    std::vector<std::string> unset_env;
    bool shell_first = true;
};

// norv in its run directory, from a shell (so it can be started again), with a
// NORV.CFG of the default colours in ~/.config/norv.
TmuxResult start_norv(TmuxRun& run, const Start& o = {}) {
    if (TmuxResult r = tmux_prepare(run); !r) return r;
    std::string dir = tmux_home_path(run, ".config/norv");
    fs::create_directories(dir);
    if (!fs::exists(dir + "/NORV.CFG")) write_file(dir + "/NORV.CFG", std::string("\x07\x70\x0f\x8f\x07", 5));
    TmuxOptions options;
    options.program = tmux_norv_path();
    options.shell_first = o.shell_first;
    options.env = o.env;
    options.unset_env = o.unset_env;
    if (TmuxResult r = tmux_start(run, options); !r) return r;
    return wait_for_screen(run, "No Database");
}

TmuxResult exit_norv(TmuxRun& run) {
    if (TmuxResult r = press(run, {"Alt+F", "x"}); !r) return r;
    if (TmuxResult r = tmux_wait_exit(run); !r) return r;
    if (run.exit_status != 0) return TmuxResult{false, "exit status " + std::to_string(run.exit_status)};
    return TmuxResult{};
}

std::string config_path(const TmuxRun& run) { return tmux_home_path(run, ".config/norv/NORV.CFG"); }

// Every cell but those of the status line (row 20, where the clock ticks) as before.
::testing::AssertionResult same_screen(const TmuxScreen& before, const TmuxScreen& after) {
    for (size_t r = 0; r < 25; ++r) {
        if (r == 20) continue;
        if (after.lines[r] != before.lines[r])
            return ::testing::AssertionFailure() << "row " << r << ": \"" << after.lines[r] << "\" was \""
                                                 << before.lines[r] << "\"\n" << tmux_dump(after);
        for (size_t c = 0; c < 80; ++c)
            if (!(after.cells[r][c].attr == before.cells[r][c].attr))
                return ::testing::AssertionFailure() << "colour of row " << r << " column " << c;
    }
    if (tmux_text_at(after, 20, 0, 20) != tmux_text_at(before, 20, 0, 20))
        return ::testing::AssertionFailure() << "status line row " << tmux_text_at(after, 20, 0, 80);
    return ::testing::AssertionSuccess();
}

uint16_t word_at(const std::string& bytes, size_t offset) {
    return uint16_t(uint8_t(bytes[offset]) | uint8_t(bytes[offset + 1]) << 8);
}

// ------------------------------------------------------------------ colours

TEST(Configuration, ColoursRecolourTheWindowsAndSurviveARestart) {
    TMUX_REQUIRE();
    TmuxRun run;
    ASSERT_TRUE(start_norv(run));
    // Window Interior: Down to 17h (white on blue); PgUp to Window Border: Down twice, 27h.
    ASSERT_TRUE(press(run, {"Alt+C", "S"}));
    ASSERT_TRUE(wait_for_screen(run, "Configure Screen Colors"));
    ASSERT_TRUE(press(run, {"Down", "PgUp"}));
    ASSERT_TRUE(wait_for_screen(run, "Window Border"));
    ASSERT_TRUE(press(run, {"Down", "Down", "Enter"}));
    ASSERT_TRUE(wait_for_screen(run, "No Database"));
    TmuxScreen s = tmux_capture(run);
    SCOPED_TRACE(tmux_dump(s));
    // The main window's interior and its frame (both attribute 7 before), the menu bar's
    // frame and the frameless status window.
    EXPECT_EQ(tmux_pc_attr(s.cells[10][10].attr), 0x17);
    EXPECT_EQ(tmux_pc_attr(s.cells[3][0].attr), 0x27);
    EXPECT_EQ(tmux_pc_attr(s.cells[12][79].attr), 0x27);
    EXPECT_EQ(tmux_pc_attr(s.cells[0][0].attr), 0x27);
    EXPECT_EQ(tmux_pc_attr(s.cells[1][3].attr), 0x17);
    EXPECT_EQ(tmux_pc_attr(s.cells[20][30].attr), 0x70);   // the status line keeps the bar's colour
    std::string saved = read_file(config_path(run));
    ASSERT_EQ(saved.size(), 384u);
    EXPECT_EQ(saved.substr(0, 5), std::string("\x17\x70\x0f\x8f\x27", 5));
    ASSERT_TRUE(exit_norv(run));

    // A new start: the same colours, and the file left as it was saved.
    ASSERT_TRUE(tmux_shell_launch(run));
    ASSERT_TRUE(wait_for_screen(run, "No Database"));
    TmuxScreen again = tmux_capture(run);
    EXPECT_TRUE(same_screen(s, again));
    std::string restarted = read_file(config_path(run));
    ASSERT_EQ(restarted.size(), 384u);
    EXPECT_EQ(restarted, saved);
    EXPECT_EQ(saved.substr(6, 1), std::string(1, '\0'));
    EXPECT_EQ(word_at(saved, 382), uint16_t(word_at(saved, 380) ^ 0xFFFF));
    EXPECT_TRUE(exit_norv(run));
}

// norv started and left in the package directory (its NORV.CFG in the current
// directory and beside the program, no configuration in the home) reads the package's
// file and writes nothing: the file keeps its bytes and its time, and the home gets no
// copy.
TEST(Configuration, StartAndLeaveInThePackageDirectoryWritesNoConfiguration) {
    TMUX_REQUIRE();
    TmuxRun run;
    ASSERT_TRUE(tmux_prepare(run));
    fs::remove(config_path(run));   // no configuration of the run's own
    const std::string dist = fs::path(tmux_norv_path()).parent_path().string();
    const std::string package_file = dist + "/NORV.CFG";
    struct stat before;
    ASSERT_EQ(stat(package_file.c_str(), &before), 0);
    const std::string bytes = read_file(package_file);
    ASSERT_EQ(bytes.size(), 384u);
    TmuxOptions options;
    options.program = "/bin/sh";
    options.args = {"-c", "cd \"$1\" && exec ./norv", "sh", dist};
    ASSERT_TRUE(tmux_start(run, options));
    ASSERT_TRUE(wait_for_screen(run, "No Database"));
    ASSERT_TRUE(exit_norv(run));
    struct stat after;
    ASSERT_EQ(stat(package_file.c_str(), &after), 0);
    EXPECT_EQ(read_file(package_file), bytes);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_ino, before.st_ino);   // not replaced by a copy either
    EXPECT_FALSE(fs::exists(config_path(run)));
}

// ------------------------------------------------------------------ menu selector

TEST(Configuration, MenuSelectorStarInForceAtOnce) {
    TMUX_REQUIRE();
    TmuxRun run;
    ASSERT_TRUE(start_norv(run));
    ASSERT_TRUE(press(run, {"Alt+C", "M"}));
    ASSERT_TRUE(wait_for_screen(run, "Please Enter Menu Selector Character"));
    // A blank is not accepted: the prompt stays.
    ASSERT_TRUE(press(run, {"Home", "Ctrl+End", " ", "Enter"}));
    ASSERT_TRUE(tmux_wait_settled(run));
    EXPECT_TRUE(has_text(tmux_capture(run), "Please Enter Menu Selector Character"));
    ASSERT_TRUE(press(run, {"Home", "Ctrl+End", "*", "Enter"}));
    ASSERT_TRUE(wait_gone(run, "Please Enter Menu Selector Character"));
    EXPECT_NE(tmux_text_at(tmux_capture(run), 20, 0, 80).find("'*' for Menus"), std::string::npos);
    EXPECT_EQ(read_file(config_path(run)).substr(5, 1), "*");
    // '*' opens the menus, '/' is an ordinary key now.
    ASSERT_TRUE(press(run, {"*"}));
    ASSERT_TRUE(wait_for_screen(run, " MENU "));
    ASSERT_TRUE(press(run, {"Esc"}));
    ASSERT_TRUE(wait_gone(run, " MENU "));
    ASSERT_TRUE(press(run, {"/"}));
    ASSERT_TRUE(tmux_wait_settled(run));
    EXPECT_FALSE(has_text(tmux_capture(run), " MENU "));
    EXPECT_TRUE(exit_norv(run));
}

// ------------------------------------------------------------------ Edit Quiz

// A stand-in editor: records how it was called and the terminal it got, says so on the
// screen and waits for a line.
std::string recording_editor(const std::string& log) {
    return "#!/bin/sh\n"
           "{ echo \"program $(basename \"$0\")\"; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n"
           "  echo \"stty $(stty -g)\"\n"
           "  echo \"modes $(tmux display-message -p '#{alternate_on} #{cursor_flag} #{keypad_flag}')\"\n"
           "  echo \"pwd $(pwd)\"; } >>'" + log + "'\n"
           "cd /\necho STAND-IN EDITOR RUNNING\nread line\n";
}

// Edit Quiz: the directory prompt (Enter: the current directory), the list (Enter: its
// first file).
TmuxResult choose_first_definition(TmuxRun& run) {
    if (TmuxResult r = press(run, {"Alt+U", "E"}); !r) return r;
    if (TmuxResult r = wait_for_screen(run, "Enter Directory Path"); !r) return r;
    if (TmuxResult r = press(run, {"Enter"}); !r) return r;
    if (TmuxResult r = wait_for_screen(run, "Select File"); !r) return r;
    return press(run, {"Enter"});
}

TEST(Configuration, EditQuizHandsTheTerminalOverAndTakesItBack) {
    TMUX_REQUIRE();
    TmuxRun run;
    ASSERT_TRUE(tmux_prepare(run));
    std::string bin = run.dir + "/bin";
    fs::create_directories(bin);
    std::string log = run.dir + "/editor.log";
    write_file(bin + "/stand-in", recording_editor(log), 0755);
    write_file(bin + "/EDIT", recording_editor(log), 0755);
    const std::string quiz = tmux_path(run, "My Quiz \xc3\xa9t\xc3\xa9.def");   // "été"
    write_file(quiz, "Q=1\n");
    Start o;
    o.env = {{"EDITOR", bin + "/stand-in"}, {"PATH", bin + ":" + std::string(std::getenv("PATH"))}};
    o.unset_env = {"VISUAL"};
    ASSERT_TRUE(start_norv(run, o));
    TmuxScreen before = tmux_capture(run);

    // No editor command: EDITOR, with the path as its one last argument.
    ASSERT_TRUE(choose_first_definition(run));
    ASSERT_TRUE(wait_for_screen(run, "STAND-IN EDITOR RUNNING"));
    TmuxScreen editing = tmux_capture(run);
    EXPECT_FALSE(has_text(editing, "No Database")) << tmux_dump(editing);
    EXPECT_FALSE(has_text(editing, "═"));
    ASSERT_TRUE(press(run, {"Enter"}));
    ASSERT_TRUE(wait_for_screen(run, "No Database"));
    EXPECT_TRUE(same_screen(before, tmux_capture(run)));
    std::string stty_before = read_file(run.harness_dir + "/stty.before");
    while (!stty_before.empty() && stty_before.back() == '\n') stty_before.pop_back();
    EXPECT_EQ(read_file(log), "program stand-in\n[" + quiz + "]\nstty " + stty_before +
                                  "\nmodes 0 1 0\npwd " + run.work_dir + "\n");

    // The editor command "EDIT %name%": EDIT along PATH gets the chosen path alone, and
    // the working directory is the program's again afterwards.
    fs::remove(log);
    ASSERT_TRUE(press(run, {"Alt+C", "E"}));
    ASSERT_TRUE(wait_for_screen(run, "Define External Editor"));
    ASSERT_TRUE(tmux_type(run, "EDIT %name%"));
    ASSERT_TRUE(press(run, {"Enter"}));
    ASSERT_TRUE(wait_gone(run, "Define External Editor"));
    EXPECT_EQ(read_file(config_path(run)).substr(6, 12), std::string("EDIT %name%\0", 12));
    ASSERT_TRUE(choose_first_definition(run));
    ASSERT_TRUE(wait_for_screen(run, "STAND-IN EDITOR RUNNING"));
    ASSERT_TRUE(press(run, {"Enter"}));
    ASSERT_TRUE(wait_for_screen(run, "No Database"));
    EXPECT_TRUE(same_screen(before, tmux_capture(run)));
    std::string second = read_file(log);
    EXPECT_EQ(second.substr(0, second.find("stty")), "program EDIT\n[" + quiz + "]\n");
    ASSERT_TRUE(press(run, {"Alt+U", "E"}));
    ASSERT_TRUE(wait_for_screen(run, "Enter Directory Path"));
    EXPECT_TRUE(has_text(tmux_capture(run), "│" + run.work_dir + " "));
    ASSERT_TRUE(press(run, {"Esc"}));
    ASSERT_TRUE(wait_gone(run, "Enter Directory Path"));
    EXPECT_TRUE(exit_norv(run));
    EXPECT_TRUE(tmux_shell_restored(run));
}

TEST(Configuration, EditQuizWithoutAnyEditorReturnsSilently) {
    TMUX_REQUIRE();
    TmuxRun run;
    ASSERT_TRUE(tmux_prepare(run));
    write_file(tmux_path(run, "quiz.def"), "Q=1\n");
    Start o;
    o.unset_env = {"VISUAL", "EDITOR"};
    ASSERT_TRUE(start_norv(run, o));
    TmuxScreen before = tmux_capture(run);
    ASSERT_TRUE(choose_first_definition(run));
    ASSERT_TRUE(wait_gone(run, "Select File"));
    EXPECT_TRUE(same_screen(before, tmux_capture(run)));
    EXPECT_TRUE(exit_norv(run));
}

// vim without any configuration of the user's, no swap or viminfo file.
TmuxResult define_vim(TmuxRun& run) {
    if (TmuxResult r = press(run, {"Alt+C", "E"}); !r) return r;
    if (TmuxResult r = wait_for_screen(run, "Define External Editor"); !r) return r;
    if (TmuxResult r = tmux_type(run, "vim -u NONE -i NONE -n %name%"); !r) return r;
    if (TmuxResult r = press(run, {"Enter"}); !r) return r;
    return wait_gone(run, "Define External Editor");
}

TEST(Configuration, ARealEditorAlsoStoppedWithCtrlZ) {
    TMUX_REQUIRE();
    if (access("/usr/bin/vim", X_OK) != 0) GTEST_SKIP() << "vim is not installed";
    TmuxRun run;
    ASSERT_TRUE(tmux_prepare(run));
    const std::string quiz = tmux_path(run, "geo.def");
    write_file(quiz, "Q=1\n");
    ASSERT_TRUE(start_norv(run));
    ASSERT_TRUE(define_vim(run));
    TmuxScreen before = tmux_capture(run);

    ASSERT_TRUE(choose_first_definition(run));
    ASSERT_TRUE(tmux_wait_for(
        run, [](const TmuxScreen& s) { return s.lines[0].rfind("Q=1 ", 0) == 0 && s.lines[1][0] == '~'; },
        "vim with the file"));
    ASSERT_TRUE(tmux_type(run, "ihello "));
    ASSERT_TRUE(press(run, {"Esc"}));
    // Ctrl-Z: vim and norv stop, the shell has the terminal; fg brings vim back.
    ASSERT_TRUE(press(run, {"C-z"}));
    ASSERT_TRUE(wait_for_screen(run, "Stopped"));
    EXPECT_FALSE(has_text(tmux_capture(run), "No Database"));
    ASSERT_TRUE(tmux_type(run, "fg"));
    ASSERT_TRUE(press(run, {"Enter"}));
    ASSERT_TRUE(wait_for_screen(run, "hello Q=1"));
    ASSERT_TRUE(tmux_type(run, ":wq"));
    ASSERT_TRUE(press(run, {"Enter"}));
    ASSERT_TRUE(wait_for_screen(run, "No Database"));
    EXPECT_TRUE(same_screen(before, tmux_capture(run)));
    EXPECT_EQ(read_file(quiz), "hello Q=1\n");
    // The program goes on as before: the menus open.
    ASSERT_TRUE(press(run, {"/"}));
    ASSERT_TRUE(wait_for_screen(run, " MENU "));
    ASSERT_TRUE(press(run, {"Esc"}));
    EXPECT_TRUE(exit_norv(run));
    EXPECT_TRUE(tmux_shell_restored(run));
}

TEST(Configuration, AnEditorKilledInTheMiddleOfItsScreen) {
    TMUX_REQUIRE();
    TmuxRun run;
    ASSERT_TRUE(tmux_prepare(run));
    std::string bin = run.dir + "/bin";
    fs::create_directories(bin);
    // Raw mode, the alternate screen, a hidden cursor: then killed.
    write_file(bin + "/crash", "#!/bin/sh\nstty raw -echo\nprintf '\\033[?1049h\\033[?25lCRASHING'\nsleep 0.3\nkill -9 $$\n",
               0755);
    write_file(tmux_path(run, "quiz.def"), "Q=1\n");
    Start o;
    o.env = {{"EDITOR", bin + "/crash"}};
    o.unset_env = {"VISUAL"};
    ASSERT_TRUE(start_norv(run, o));
    TmuxScreen before = tmux_capture(run);
    ASSERT_TRUE(choose_first_definition(run));
    ASSERT_TRUE(tmux_wait_for(
        run, [&](const TmuxScreen& s) { return has_text(s, "No Database") && !has_text(s, "Select File"); },
        "the program's screen back"));
    ASSERT_TRUE(tmux_wait_settled(run));
    EXPECT_TRUE(same_screen(before, tmux_capture(run)));
    // Keys work as before (the terminal is not left raw).
    ASSERT_TRUE(press(run, {"/"}));
    ASSERT_TRUE(wait_for_screen(run, " MENU "));
    ASSERT_TRUE(press(run, {"Esc"}));
    EXPECT_TRUE(exit_norv(run));
    EXPECT_TRUE(tmux_shell_restored(run));
}

// ------------------------------------------------------------------ critical errors

// A small memory file system, mounted while the guard lives (root only).
struct SmallDisk {
    std::string dir;
    bool mounted = false;
    ~SmallDisk() {
        if (mounted) umount2(dir.c_str(), MNT_DETACH);
    }
};

// Fills the disk to the last byte; false when it could not be filled.
bool fill(const std::string& file) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    char block[4096] = {};
    bool full = false;
    for (int i = 0; i < 10000; ++i) {
        if (::write(fd, block, sizeof block) < 0) {
            full = errno == ENOSPC;
            break;
        }
    }
    // Whatever a block did not fit into, byte by byte.
    for (int i = 0; full && i < 4096; ++i) {
        if (::write(fd, block, 1) < 0) break;
    }
    ::close(fd);
    return full;
}

TEST(Configuration, CriticalErrorDialogOnAFullDisk) {
    TMUX_REQUIRE();
    TmuxRun run;
    ASSERT_TRUE(tmux_prepare(run));
    SmallDisk disk;   // unmounted before the run's directory goes
    disk.dir = tmux_home_path(run, ".config/norv");
    fs::create_directories(disk.dir);
    if (mount("tmpfs", disk.dir.c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0)
        GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
    disk.mounted = true;
    ASSERT_TRUE(start_norv(run));
    std::string filler = disk.dir + "/filler";
    ASSERT_TRUE(fill(filler));

    // Saving the selector meets the full disk: the dialog, with the directory, the write
    // and area line and the error.
    ASSERT_TRUE(press(run, {"Alt+C", "M"}));
    ASSERT_TRUE(wait_for_screen(run, "Please Enter Menu Selector Character"));
    ASSERT_TRUE(press(run, {"Home", "Ctrl+End", "*", "Enter"}));
    ASSERT_TRUE(wait_for_screen(run, "Disk Error on Drive"));
    TmuxScreen dialog = tmux_capture(run);
    SCOPED_TRACE(tmux_dump(dialog));
    std::string shown_dir = disk.dir.size() > 54 ? disk.dir.substr(disk.dir.size() - 51) : disk.dir;
    EXPECT_TRUE(has_text(dialog, "Disk Error on Drive " + (disk.dir.size() > 54 ? "..." : std::string()) + shown_dir));
    EXPECT_TRUE(has_text(dialog, "Write error in Data Area"));
    EXPECT_TRUE(has_text(dialog, "Disk full"));
    EXPECT_TRUE(has_text(dialog, " Press RET to Retry, ESC to Cancel "));
    EXPECT_TRUE(has_text(dialog, " Problem "));
    // Other keys do nothing; Enter retries, still full: the dialog again.
    ASSERT_TRUE(press(run, {"x", "Enter"}));
    ASSERT_TRUE(tmux_wait_settled(run));
    EXPECT_TRUE(has_text(tmux_capture(run), "Disk Error on Drive"));
    // Space made: Enter retries and the save succeeds without any further message.
    fs::remove(filler);
    ASSERT_TRUE(press(run, {"Enter"}));
    ASSERT_TRUE(wait_gone(run, "Disk Error on Drive"));
    TmuxScreen after = tmux_capture(run);
    EXPECT_FALSE(has_text(after, "Problem"));
    EXPECT_NE(tmux_text_at(after, 20, 0, 80).find("'*' for Menus"), std::string::npos);
    std::string saved = read_file(disk.dir + "/NORV.CFG");
    ASSERT_EQ(saved.size(), 384u);
    EXPECT_EQ(saved[5], '*');

    // Full again; Esc: the caller's own message, the file as it was, the program runs on.
    ASSERT_TRUE(fill(filler));
    ASSERT_TRUE(press(run, {"Alt+C", "M"}));
    ASSERT_TRUE(wait_for_screen(run, "Please Enter Menu Selector Character"));
    ASSERT_TRUE(press(run, {"Home", "Ctrl+End", "#", "Enter"}));
    ASSERT_TRUE(wait_for_screen(run, "Disk Error on Drive"));
    ASSERT_TRUE(press(run, {"Esc"}));
    ASSERT_TRUE(wait_for_screen(run, "Unable to write configuration file"));
    EXPECT_TRUE(has_text(tmux_capture(run), disk.dir.substr(disk.dir.size() - 20)));
    ASSERT_TRUE(press(run, {"Enter"}));
    ASSERT_TRUE(wait_gone(run, "Unable to write configuration file"));
    EXPECT_EQ(read_file(disk.dir + "/NORV.CFG"), saved);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(disk.dir)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left.size(), 2u) << "a temporary file stayed";
    fs::remove(filler);
    // The selector chosen is in force for this run all the same.
    EXPECT_NE(tmux_text_at(tmux_capture(run), 20, 0, 80).find("'#' for Menus"), std::string::npos);
    ASSERT_TRUE(press(run, {"#"}));
    ASSERT_TRUE(wait_for_screen(run, " MENU "));
    ASSERT_TRUE(press(run, {"Esc"}));
    EXPECT_TRUE(exit_norv(run));
}

}  // namespace

namespace {

// A batch compile has nobody to answer the dialog: on a full disk it fails at once.
TEST(Configuration, BatchCompileOnAFullDiskFailsWithoutTheDialog) {
    TMUX_REQUIRE();
    TmuxRun run;
    ASSERT_TRUE(tmux_prepare(run));
    SmallDisk disk;
    disk.dir = tmux_path(run, "full");
    fs::create_directories(disk.dir);
    if (mount("tmpfs", disk.dir.c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0)
        GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
    disk.mounted = true;
    fs::copy_file(std::string(NORV_SOURCE_DIR) + "/package/DEMO1.DEF", disk.dir + "/quiz.def");
    TmuxOptions options;
    options.program = tmux_norv_path();
    options.args = {"-}" + disk.dir + "/quiz.def"};
    options.shell_first = true;
    // With room it compiles; with the disk full it fails at once.
    ASSERT_TRUE(tmux_start(run, options));
    ASSERT_TRUE(tmux_wait_exit(run));
    EXPECT_EQ(run.exit_status, 0);
    ASSERT_TRUE(fs::exists(disk.dir + "/quiz.NV"));
    fs::remove(disk.dir + "/quiz.NV");
    ASSERT_TRUE(fill(disk.dir + "/filler"));
    ASSERT_TRUE(tmux_shell_launch(run));
    ASSERT_TRUE(tmux_wait_exit(run));
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_FALSE(fs::exists(disk.dir + "/quiz.NV"));
}

}  // namespace
