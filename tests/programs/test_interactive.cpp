// norv as a user drives it, under tmux: the menu bar and the status line, the menus
// opened with the selector and with Alt keys, the configuration directory prompt,
// Compile Quiz from the file list to the results window, Shell To DOS, and the
// password that guards the Utilities.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/version.h"
#include "tests/harness/tmux.h"

namespace {

namespace fs = std::filesystem;

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> directory_names(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Keys by name; a single character goes out as typed text.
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

// The row of the screen holding the text, -1 when none does.
int row_of(const TmuxScreen& s, const std::string& text) {
    for (size_t r = 0; r < s.lines.size(); ++r)
        if (s.lines[r].find(text) != std::string::npos) return int(r);
    return -1;
}

struct StartOptions {
    bool config = true;            // a NORV.CFG of the default colours in ~/.config/norv
    bool own_program = false;      // a copy of norv in a directory of the run's own (NORV.DAT)
    bool shell_first = false;
    std::vector<std::pair<std::string, std::string>> env;
};

// The directory of the run's private copy of the program.
std::string program_dir(const TmuxRun& run) { return run.dir + "/bin"; }

// A copy of norv and its help file in a directory of the run's own: NORV.DAT is kept
// beside the program, and the package's NORV.CFG stays out of sight.
std::string copy_program(TmuxRun& run) {
    if (!fs::exists(program_dir(run) + "/norv")) {
        fs::create_directories(program_dir(run));
        fs::path dist = fs::path(tmux_norv_path()).parent_path();
        fs::copy_file(tmux_norv_path(), program_dir(run) + "/norv");
        fs::copy_file(dist / "NORV.HLP", program_dir(run) + "/NORV.HLP");
    }
    return program_dir(run) + "/norv";
}

TmuxResult start_norv(TmuxRun& run, const StartOptions& o = {}) {
    if (TmuxResult r = tmux_prepare(run); !r) return r;
    if (o.config) {
        std::string dir = tmux_home_path(run, ".config/norv");
        fs::create_directories(dir);
        write_file(dir + "/NORV.CFG", std::string("\x07\x70\x0f\x8f\x07", 5));
    }
    TmuxOptions options;
    options.program = o.own_program ? copy_program(run) : tmux_norv_path();
    options.shell_first = o.shell_first;
    options.env = o.env;
    if (TmuxResult r = tmux_start(run, options); !r) return r;
    if (TmuxResult r = tmux_wait_for_text(run, "No Database"); !r) return r;
    return tmux_wait_settled(run);
}

// The status line "F1 for Help │ '/' for Menus │ hh:mm:ss" in the bottom border of the
// main window; the time as seconds of the day, -1 when the line is not there.
long clock_seconds(const TmuxScreen& s) {
    std::smatch m;
    std::string footer = tmux_text_at(s, 20, 20, 40);
    static const std::regex line(" F1 for Help │ '/' for Menus │ ([0-2][0-9]):([0-5][0-9]):([0-5][0-9]) ");
    if (!std::regex_match(footer, m, line)) return -1;
    return std::stol(m[1]) * 3600 + std::stol(m[2]) * 60 + std::stol(m[3]);
}

TmuxResult wait_for_screen(TmuxRun& run, const std::string& text) {
    if (TmuxResult r = tmux_wait_for_text(run, text); !r) return r;
    return tmux_wait_settled(run);
}

TmuxResult exit_norv(TmuxRun& run) {
    if (TmuxResult r = press(run, {"Alt+F", "x"}); !r) return r;
    if (TmuxResult r = tmux_wait_exit(run); !r) return r;
    if (run.exit_status != 0)
        return TmuxResult{false, "exit status " + std::to_string(run.exit_status)};
    return TmuxResult{};
}

// ------------------------------------------------------------------ bar and status line

TEST(Interactive, MenuBarAndTickingStatusLine) {
    TMUX_REQUIRE();
    TmuxRun run;
    ASSERT_TRUE(start_norv(run));
    TmuxScreen s = tmux_capture(run);
    SCOPED_TRACE(tmux_dump(s));
    // The bar: a framed window of one row, the title centred in its top line, the
    // menu labels from column 3, two blanks apart.
    EXPECT_EQ(s.lines[0], "╒" + repeat("═", 22) + " Norvane V" NORV_VERSION "  Keldrake Software " +
                              repeat("═", 22) + "╕");
    EXPECT_EQ(s.lines[1], "│  File  View  Name  Utilities  Configuration" + std::string(34, ' ') + "│");
    EXPECT_EQ(s.lines[2], "╘" + repeat("═", 78) + "╛");
    for (auto [column, label] : {std::pair{3, "File"}, {9, "View"}, {15, "Name"},
                                 {21, "Utilities"}, {32, "Configuration"}})
        EXPECT_EQ(tmux_text_at(s, 1, column, int(std::string(label).size())), label);

    // The status line in the main window's bottom border, in the menu-bar colour.
    EXPECT_GE(clock_seconds(s), 0) << tmux_text_at(s, 20, 0, 80);
    EXPECT_EQ(tmux_text_at(s, 20, 0, 20), "╘" + repeat("═", 19));
    EXPECT_EQ(tmux_pc_attr(s.cells[20][20].attr), 0x70);
    EXPECT_EQ(tmux_pc_attr(s.cells[20][45].attr), 0x70);

    // It ticks: it changes every second, forward, as the wall clock goes (a busy
    // machine may let one second pass unseen).
    long first = clock_seconds(s);
    auto started = std::chrono::steady_clock::now();
    long last = first;
    for (int tick = 0; tick < 3; ++tick) {
        ASSERT_TRUE(tmux_wait_for(
            run, [&](const TmuxScreen& now) { return clock_seconds(now) != last; }, "the next second",
            3000));
        long now = clock_seconds(tmux_capture(run));
        long step = (now - last + 86400) % 86400;
        EXPECT_TRUE(step == 1 || step == 2) << "from " << last << " to " << now;
        last = now;
    }
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_NEAR(double((last - first + 86400) % 86400), waited, 1.5);
    EXPECT_TRUE(exit_norv(run));
}

// ------------------------------------------------------------------ menus

TEST(Interactive, MenusBySelectorAndByAltKey) {
    TMUX_REQUIRE();
    TmuxRun run;
    ASSERT_TRUE(start_norv(run));
    TmuxScreen idle = tmux_capture(run);

    // The selector, then F: the File menu is open with its items; O moves to Open
    // Database; Enter chooses it, and the file selector asks for the directory.
    ASSERT_TRUE(press(run, {"/"}));
    ASSERT_TRUE(wait_for_screen(run, " MENU "));
    ASSERT_TRUE(press(run, {"F"}));
    ASSERT_TRUE(wait_for_screen(run, "Shell To DOS"));
    TmuxScreen menu = tmux_capture(run);
    const char* items[] = {"Open Database", "Restore Database", "Save Database",
                           "Close Database", "Shell To DOS", "Exit"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(tmux_text_at(menu, 3 + i, 3, int(std::string(items[i]).size())), items[i])
            << tmux_dump(menu);
    ASSERT_TRUE(press(run, {"O"}));
    ASSERT_TRUE(tmux_wait_settled(run));
    EXPECT_FALSE(has_text(tmux_capture(run), "Enter Directory Path"));  // only Enter chooses
    ASSERT_TRUE(press(run, {"Enter"}));
    ASSERT_TRUE(wait_for_screen(run, "Enter Directory Path"));
    ASSERT_TRUE(press(run, {"Esc"}));
    ASSERT_TRUE(tmux_wait_for(
        run, [](const TmuxScreen& s) { return !has_text(s, "Enter Directory Path"); },
        "the selector gone"));

    // Alt+F opens the menu at once, and there O chooses at once.
    ASSERT_TRUE(press(run, {"Alt+F"}));
    ASSERT_TRUE(wait_for_screen(run, "Shell To DOS"));
    ASSERT_TRUE(press(run, {"O"}));
    ASSERT_TRUE(wait_for_screen(run, "Enter Directory Path"));
    ASSERT_TRUE(press(run, {"Esc"}));
    ASSERT_TRUE(tmux_wait_for(
        run, [](const TmuxScreen& s) { return !has_text(s, "Enter Directory Path"); },
        "the selector gone"));

    // Esc leaves an open menu; the screen is as it was (the clock aside).
    ASSERT_TRUE(press(run, {"Alt+F"}));
    ASSERT_TRUE(wait_for_screen(run, "Shell To DOS"));
    ASSERT_TRUE(press(run, {"Esc"}));
    ASSERT_TRUE(tmux_wait_for(
        run, [](const TmuxScreen& s) { return !has_text(s, "Shell To DOS"); }, "the menu closed"));
    TmuxScreen after = tmux_capture(run);
    for (int row = 0; row < 25; ++row)
        if (row != 20) {
            EXPECT_EQ(after.lines[size_t(row)], idle.lines[size_t(row)]) << "row " << row;
        }
    EXPECT_TRUE(exit_norv(run));
}

// ------------------------------------------------------------------ configuration prompt

// A program of its own with no NORV.CFG beside it, none in the current directory, in
// ~/.config/norv or along PATH.
TmuxOptions without_configuration(TmuxRun& run) {
    fs::remove(tmux_home_path(run, ".config/norv/NORV.CFG"));
    TmuxOptions options;
    options.program = copy_program(run);
    options.env = {{"PATH", "/usr/bin:/bin"}};
    return options;
}

TEST(Interactive, ConfigurationDirectoryPrompt) {
    TMUX_REQUIRE();
    const std::string prompt = "Enter directory containing configuration file (F1 for Help)";
    {
        // The directory typed holds a configuration: its colours are used.
        TmuxRun run;
        ASSERT_TRUE(tmux_prepare(run));
        fs::create_directories(run.dir + "/cfg");
        write_file(run.dir + "/cfg/NORV.CFG", std::string("\x07\x70\x0f\x8f\x1e", 5));
        ASSERT_TRUE(tmux_start(run, without_configuration(run)));
        ASSERT_TRUE(wait_for_screen(run, prompt));
        TmuxScreen s = tmux_capture(run);
        EXPECT_EQ(tmux_text_at(s, 11, 7, 1), "╒") << tmux_dump(s);
        EXPECT_EQ(tmux_text_at(s, 11, 9, 61), " " + prompt + " ");
        // A directory without the file asks again, keeping what was typed.
        ASSERT_TRUE(tmux_type(run, run.dir + "/nothing"));
        ASSERT_TRUE(press(run, {"Enter"}));
        ASSERT_TRUE(tmux_wait_settled(run));
        s = tmux_capture(run);
        ASSERT_TRUE(has_text(s, prompt)) << tmux_dump(s);
        EXPECT_TRUE(has_text(s, run.dir + "/nothing")) << tmux_dump(s);
        ASSERT_TRUE(press(run, {"Home", "Ctrl+End"}));
        ASSERT_TRUE(tmux_type(run, run.dir + "/cfg"));
        ASSERT_TRUE(press(run, {"Enter"}));
        ASSERT_TRUE(wait_for_screen(run, "No Database"));
        s = tmux_capture(run);
        EXPECT_EQ(tmux_pc_attr(s.cells[3][0].attr), 0x1e) << "the main window's border colour";
        EXPECT_EQ(read_file(run.dir + "/cfg/NORV.CFG").size(), 384u);
        EXPECT_TRUE(exit_norv(run));
    }
    {
        // Esc gives up: the defaults, and the file made in ~/.config/norv.
        TmuxRun run;
        ASSERT_TRUE(tmux_prepare(run));
        ASSERT_TRUE(tmux_start(run, without_configuration(run)));
        ASSERT_TRUE(wait_for_screen(run, prompt));
        ASSERT_TRUE(press(run, {"Esc"}));
        ASSERT_TRUE(wait_for_screen(run, "No Database"));
        EXPECT_EQ(tmux_pc_attr(tmux_capture(run).cells[3][0].attr), 0x07);
        std::string made = tmux_home_path(run, ".config/norv/NORV.CFG");
        EXPECT_EQ(read_file(made).size(), 384u);
        EXPECT_TRUE(exit_norv(run));
    }
}

// ------------------------------------------------------------------ Compile Quiz

const char* const CLEAN_DEFINITION =
    "N=\nTour\n"
    "F=\nTOUR\n"
    "G=\n90 A\n0 F\n\n"
    "M=\nHINT\n(a hint)\n\n"
    "M=\nLONGERNAME\nmore\n\n"
    "T=\n1:30\n"
    "Q=\nOne? HINT\nA=\n1\nH=\nSome help.\n"
    "Q=\nTwo?\nA=\n2\n";

// A title line left empty (line 2) and a negative weight (line 4): two errors.
const char* const FAILING_DEFINITION = "N=\n\nW=\n-5\nQ=\nx\nA=\ny\n";

class CompileQuiz : public ::testing::Test {
protected:
    void SetUp() override {
        if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
        ASSERT_TRUE(tmux_prepare(run));
        write_file(tmux_path(run, "b.def"), CLEAN_DEFINITION);
        write_file(tmux_path(run, "A.DEF"), FAILING_DEFINITION);
        write_file(tmux_path(run, "A.NV"), "a database of an earlier compile");
        write_file(tmux_path(run, "c.Def"), "Q=\nOne?\nA=\n1\n");
        write_file(tmux_path(run, "x.txt"), "not a definition");
        ASSERT_TRUE(start_norv(run));
    }
    // Utilities, Compile Quiz, the directory as offered: the list of definitions.
    void open_list() {
        ASSERT_TRUE(press(run, {"Alt+U", "C"}));
        ASSERT_TRUE(wait_for_screen(run, "Enter Directory Path"));
        ASSERT_TRUE(press(run, {"Enter"}));
        ASSERT_TRUE(wait_for_screen(run, "Select File"));
    }
    std::string work(const std::string& name) { return tmux_path(run, name); }
    // Interior position of the results window as screen text.
    std::string at(const TmuxScreen& s, int row, int column, int count) {
        return tmux_text_at(s, 4 + row, 1 + column, count);
    }
    TmuxRun run;
};

TEST_F(CompileQuiz, CleanDefinitionReport) {
    open_list();
    TmuxScreen list = tmux_capture(run);
    SCOPED_TRACE(tmux_dump(list));
    // Sorted without regard to case; only the .DEF files, whatever their case.
    int a = row_of(list, "│ A.DEF "), b = row_of(list, "│ b.def "), c = row_of(list, "│ c.Def ");
    EXPECT_EQ(a, 5);
    EXPECT_EQ(b, 6);
    EXPECT_EQ(c, 7);
    EXPECT_FALSE(has_text(list, "x.txt"));

    ASSERT_TRUE(press(run, {"Down", "Enter"}));
    ASSERT_TRUE(wait_for_screen(run, "Press Any Key To Continue"));
    TmuxScreen s = tmux_capture(run);
    SCOPED_TRACE(tmux_dump(s));
    EXPECT_EQ(s.lines[3], "╒" + repeat("═", 28) + " Compilation Results " + repeat("═", 29) + "╕");
    struct Cell {
        int row, column;
        std::string text;
    };
    const Cell cells[] = {
        {0, 1, "Database Name:  Tour"},
        {1, 1, "Input File:     " + work("b.def")},
        {2, 1, "Output File:    " + work("b.NV")},
        {3, 1, "Score Filename: TOUR.SCR"},
        {4, 1, "Score Options:  Plain Text"},
        {5, 1, "Time Limit:     00:01:30"},
        {5, 45, "Total Weight:    2"},
        {6, 1, "Clear Command:  Enabled"},
        {6, 45, "Mode Lock:       (none)"},
        {7, 1, "Letter Grades:  2"},
        {7, 45, "Answer Display:  Enabled"},
        {8, 1, "Source Lines:   " + std::to_string(std::count(CLEAN_DEFINITION, CLEAN_DEFINITION + std::strlen(CLEAN_DEFINITION), '\n'))},
        {8, 45, "Total Questions: 2    of 2"},
        {9, 1, "Macro List:"},
        {9, 45, "With Help Text:  1"},
        {10, 1, "HINT "},
        {11, 1, "LONGERNAME "},
        {15, 25, " Press Any Key To Continue "},
    };
    for (const Cell& c : cells) EXPECT_EQ(at(s, c.row, c.column, int(c.text.size())), c.text);
    // Labels in the border colour, values in the interior colour, the key prompt in
    // the menu-bar colour: here all of them grey on black but the prompt.
    EXPECT_EQ(tmux_pc_attr(s.cells[19][27].attr), 0x70);
    EXPECT_EQ(tmux_pc_attr(s.cells[4][2].attr), 0x07);

    // While it is open the clock does not write over it.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    TmuxScreen later = tmux_capture(run);
    EXPECT_EQ(later.lines[20], "╘" + repeat("═", 78) + "╛");

    ASSERT_TRUE(press(run, {"Space"}));
    ASSERT_TRUE(wait_for_screen(run, "No Database"));
    EXPECT_FALSE(has_text(tmux_capture(run), "Compilation Results"));
    EXPECT_TRUE(fs::file_size(work("b.NV")) > 0);
    EXPECT_EQ(directory_names(run.work_dir),
              (std::vector<std::string>{"A.DEF", "A.NV", "b.NV", "b.def", "c.Def", "x.txt"}));
    EXPECT_TRUE(exit_norv(run));
}

TEST_F(CompileQuiz, FailingDefinition) {
    open_list();
    ASSERT_TRUE(press(run, {"Enter"}));   // A.DEF
    struct Box {
        const char* line;
        const char* text;
    };
    for (const Box& box : {Box{"Line 2", "Title missing"}, Box{"Line 4", "Invalid weight"}}) {
        ASSERT_TRUE(wait_for_screen(run, box.text));
        TmuxScreen s = tmux_capture(run);
        SCOPED_TRACE(tmux_dump(s));
        int top = row_of(s, "Compilation Error");
        ASSERT_GE(top, 0);
        EXPECT_NE(s.lines[size_t(top + 1)].find(work("A.DEF")), std::string::npos);
        EXPECT_NE(s.lines[size_t(top + 2)].find(box.line), std::string::npos);
        EXPECT_NE(s.lines[size_t(top + 3)].find(box.text), std::string::npos);
        // Behind the box: the results window, already open.
        EXPECT_NE(s.lines[3].find(" Compilation Results "), std::string::npos);
        ASSERT_TRUE(press(run, {"Enter"}));
    }
    ASSERT_TRUE(wait_for_screen(run, "was not created"));
    TmuxScreen s = tmux_capture(run);
    SCOPED_TRACE(tmux_dump(s));
    auto centred = [](const std::string& text) {
        int left = (78 - int(text.size())) / 2;
        return "│" + std::string(size_t(left), ' ') + text +
               std::string(size_t(78 - left - int(text.size())), ' ') + "│";
    };
    EXPECT_EQ(s.lines[10], centred("2 fatal compilation errors"));
    EXPECT_EQ(s.lines[11], centred(work("A.NV")));
    EXPECT_EQ(s.lines[12], centred("was not created"));
    EXPECT_EQ(s.lines[19], centred(" Press Any Key To Continue "));
    for (int row : {4, 9, 13, 18}) EXPECT_EQ(s.lines[size_t(row)], centred(""));
    ASSERT_TRUE(press(run, {"Enter"}));
    ASSERT_TRUE(wait_for_screen(run, "No Database"));
    // The database of the earlier compile is gone with the failure.
    EXPECT_EQ(directory_names(run.work_dir),
              (std::vector<std::string>{"A.DEF", "b.def", "c.Def", "x.txt"}));
    EXPECT_TRUE(exit_norv(run));
}

TEST_F(CompileQuiz, CancelChangesNothing) {
    TmuxScreen before = tmux_capture(run);
    // Esc at the directory prompt, and Esc in the list.
    ASSERT_TRUE(press(run, {"Alt+U", "C"}));
    ASSERT_TRUE(wait_for_screen(run, "Enter Directory Path"));
    ASSERT_TRUE(press(run, {"Esc"}));
    ASSERT_TRUE(wait_for_screen(run, "No Database"));
    open_list();
    ASSERT_TRUE(press(run, {"Esc"}));
    ASSERT_TRUE(tmux_wait_for(
        run, [](const TmuxScreen& s) { return !has_text(s, "Select File"); }, "the list closed"));
    ASSERT_TRUE(tmux_wait_settled(run));
    TmuxScreen after = tmux_capture(run);
    for (int row = 0; row < 25; ++row)
        if (row != 20) {
            EXPECT_EQ(after.lines[size_t(row)], before.lines[size_t(row)]) << "row " << row;
        }
    EXPECT_EQ(directory_names(run.work_dir),
              (std::vector<std::string>{"A.DEF", "A.NV", "b.def", "c.Def", "x.txt"}));
    EXPECT_EQ(read_file(work("A.NV")), "a database of an earlier compile");
    EXPECT_TRUE(exit_norv(run));
}

// Names of the file system are UTF-8; every window shows them in the PC character
// set, so "café é ü" reads as itself: in the list, in a compile message, in the
// results report, and in the message that a database cannot be loaded (a directory
// named on the command line is named as given).
TEST(Interactive, Utf8NamesShowAsTheirCharacters) {
    TMUX_REQUIRE();
    const std::string name = "caf\xC3\xA9 \xC3\xA9 \xC3\xBC";
    TmuxRun run;
    ASSERT_TRUE(tmux_prepare(run));
    // A title of 70 characters: one warning, and the database is made.
    write_file(tmux_path(run, name + ".def"), "N=\n" + std::string(70, 't') + "\nQ=\nOne?\nA=\n1\n");
    ASSERT_TRUE(start_norv(run));
    ASSERT_TRUE(press(run, {"Alt+U", "C"}));
    ASSERT_TRUE(wait_for_screen(run, "Enter Directory Path"));
    ASSERT_TRUE(press(run, {"Enter"}));
    ASSERT_TRUE(wait_for_screen(run, "Select File"));
    EXPECT_TRUE(has_text(tmux_capture(run), " " + name + ".def "));
    ASSERT_TRUE(press(run, {"Enter"}));
    ASSERT_TRUE(wait_for_screen(run, "Compilation Warning"));
    {
        TmuxScreen s = tmux_capture(run);
        SCOPED_TRACE(tmux_dump(s));
        int top = row_of(s, "Compilation Warning");
        ASSERT_GE(top, 0);
        EXPECT_NE(s.lines[size_t(top + 1)].find(name + ".def"), std::string::npos);
    }
    ASSERT_TRUE(press(run, {"Enter"}));
    ASSERT_TRUE(wait_for_screen(run, "Press Any Key To Continue"));
    {
        TmuxScreen s = tmux_capture(run);
        SCOPED_TRACE(tmux_dump(s));
        std::string input = "Input File:     " + tmux_path(run, name + ".def");
        std::string output = "Output File:    " + tmux_path(run, name + ".NV");
        EXPECT_EQ(s.lines[5].substr(s.lines[5].find("Input"), input.size()), input);
        EXPECT_EQ(s.lines[6].substr(s.lines[6].find("Output"), output.size()), output);
    }
    ASSERT_TRUE(press(run, {"Space"}));
    ASSERT_TRUE(wait_for_screen(run, "No Database"));
    EXPECT_TRUE(fs::exists(tmux_path(run, name + ".NV")));
    EXPECT_TRUE(exit_norv(run));

    TmuxRun second;
    ASSERT_TRUE(tmux_prepare(second));
    fs::create_directories(tmux_path(second, name));
    std::string dir = tmux_home_path(second, ".config/norv");
    fs::create_directories(dir);
    write_file(dir + "/NORV.CFG", std::string("\x07\x70\x0f\x8f\x07", 5));
    TmuxOptions options;
    options.program = tmux_norv_path();
    options.args = {name + "/"};
    ASSERT_TRUE(tmux_start(second, options));
    ASSERT_TRUE(wait_for_screen(second, "Unable to load database file"));
    TmuxScreen s = tmux_capture(second);
    SCOPED_TRACE(tmux_dump(s));
    int top = row_of(s, "Unable to load database file");
    ASSERT_GE(top, 0);
    std::string shown = s.lines[size_t(top + 1)];
    EXPECT_NE(shown.find(" " + name + "/ "), std::string::npos);
    EXPECT_EQ(shown.find(".NV"), std::string::npos);
    ASSERT_TRUE(press(second, {"Enter"}));
    ASSERT_TRUE(wait_for_screen(second, "No Database"));
    EXPECT_TRUE(exit_norv(second));
}

// ------------------------------------------------------------------ a quiz

// A database named on the command line: the quiz starts with the name prompt, the main
// loop takes its keys from the quiz, Utilities are refused, and Ctrl-C ends the quiz
// as ABORTED with its score record before the program ends.
TEST(Interactive, QuizFromTheCommandLineEndsAbortedOnBreak) {
    TMUX_REQUIRE();
    TmuxRun run;
    ASSERT_TRUE(tmux_prepare(run));
    write_file(tmux_path(run, "mini.def"),
               "N=\nMini\nF=\nMINI\nQ=\nCapital of France?\nA=\nParis\nQ=\nTwo and two?\nA=\n4\n");
    {
        // Compiled with the batch option of the same program.
        TmuxRun batch;
        TmuxOptions options;
        options.program = tmux_norv_path();
        options.args = {"-}" + tmux_path(run, "mini")};
        ASSERT_TRUE(tmux_start(batch, options));
        ASSERT_TRUE(tmux_wait_exit(batch));
        ASSERT_EQ(batch.exit_status, 0);
    }
    std::string dir = tmux_home_path(run, ".config/norv");
    fs::create_directories(dir);
    write_file(dir + "/NORV.CFG", std::string("\x07\x70\x0f\x8f\x07", 5));
    TmuxOptions options;
    options.program = tmux_norv_path();
    options.args = {tmux_path(run, "mini")};
    options.shell_first = true;
    ASSERT_TRUE(tmux_start(run, options));
    ASSERT_TRUE(wait_for_screen(run, "Please Enter Your Name"));
    ASSERT_TRUE(tmux_type(run, "Ann Lee"));
    ASSERT_TRUE(press(run, {"Enter"}));
    ASSERT_TRUE(wait_for_screen(run, "Capital of France?"));
    EXPECT_NE(tmux_capture(run).lines[3].find(" Mini "), std::string::npos);
    ASSERT_TRUE(tmux_type(run, "Paris"));
    ASSERT_TRUE(press(run, {"Enter"}));
    ASSERT_TRUE(wait_for_screen(run, "Two and two?"));

    ASSERT_TRUE(press(run, {"Alt+U", "C"}));
    ASSERT_TRUE(wait_for_screen(run, "This command is not permitted while a quiz is in progress."));
    ASSERT_TRUE(press(run, {"Enter"}));
    ASSERT_TRUE(tmux_wait_for(
        run, [](const TmuxScreen& s) { return !has_text(s, "not permitted"); }, "the box closed"));
    EXPECT_FALSE(has_text(tmux_capture(run), "Enter Directory Path"));

    ASSERT_TRUE(press(run, {"C-c"}));
    ASSERT_TRUE(wait_for_screen(run, "Reason for termination: ABORTED"));
    ASSERT_TRUE(press(run, {"Enter"}));
    ASSERT_TRUE(tmux_wait_exit(run));
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_TRUE(tmux_shell_restored(run));
    std::string record = read_file(tmux_path(run, "MINI.SCR"));
    EXPECT_NE(record.find("Ann Lee"), std::string::npos) << record;
    EXPECT_NE(record.find("ABORTED"), std::string::npos) << record;
    EXPECT_NE(record.find("50.00%"), std::string::npos) << record;
}

// ------------------------------------------------------------------ Shell To DOS

TEST(Interactive, ShellToDos) {
    TMUX_REQUIRE();
    TmuxRun run;
    StartOptions o;
    o.env = {{"SHELL", "/bin/sh"}, {"PS1", "sh$ "}};
    ASSERT_TRUE(start_norv(run, o));
    TmuxScreen before = tmux_capture(run);

    ASSERT_TRUE(press(run, {"Alt+F", "D"}));
    ASSERT_TRUE(wait_for_screen(run, "sh$ "));
    TmuxScreen shell = tmux_capture(run);
    SCOPED_TRACE(tmux_dump(shell));
    EXPECT_TRUE(has_text(shell, "Type EXIT to return to NORV"));
    EXPECT_FALSE(has_text(shell, "No Database"));
    EXPECT_FALSE(has_text(shell, "═"));

    // A command in another directory, then back.
    ASSERT_TRUE(tmux_type(run, "cd / && echo hi > " + tmux_path(run, "made.txt") + "; exit"));
    ASSERT_TRUE(press(run, {"Enter"}));
    ASSERT_TRUE(wait_for_screen(run, "No Database"));
    EXPECT_EQ(read_file(tmux_path(run, "made.txt")), "hi\n");
    TmuxScreen after = tmux_capture(run);
    for (int row = 0; row < 25; ++row)
        if (row != 20) {
            EXPECT_EQ(after.lines[size_t(row)], before.lines[size_t(row)]) << "row " << row;
        }
    for (int row = 0; row < 25; ++row)
        for (int column = 0; column < 80; ++column)
            if (row != 20) {
                ASSERT_EQ(after.cells[size_t(row)][size_t(column)].attr,
                          before.cells[size_t(row)][size_t(column)].attr)
                    << "row " << row << " column " << column;
            }
    // The status line goes on, and the working directory is the program's again: the
    // file selector offers it.
    EXPECT_GE(clock_seconds(after), 0);
    ASSERT_TRUE(press(run, {"Alt+U", "C"}));
    ASSERT_TRUE(wait_for_screen(run, "Enter Directory Path"));
    EXPECT_TRUE(has_text(tmux_capture(run), "│" + run.work_dir + " "));
    ASSERT_TRUE(press(run, {"Esc"}));
    EXPECT_TRUE(exit_norv(run));
}

// ------------------------------------------------------------------ password

// Starts the run's own copy of norv (so that NORV.DAT is the run's own) from a shell,
// so that it can be started again.
TmuxResult start_own(TmuxRun& run) {
    StartOptions o;
    o.own_program = true;
    o.shell_first = true;
    return start_norv(run, o);
}

TmuxResult restart(TmuxRun& run) {
    if (TmuxResult r = tmux_shell_launch(run); !r) return r;
    return wait_for_screen(run, "No Database");
}

// Utilities, Compile Quiz: true when the file selector came without a password prompt.
TmuxResult compile_opens_without_password(TmuxRun& run) {
    if (TmuxResult r = press(run, {"Alt+U", "C"}); !r) return r;
    if (TmuxResult r = tmux_wait_for(
            run,
            [](const TmuxScreen& s) {
                return has_text(s, "Enter Directory Path") || has_text(s, "Enter Password");
            },
            "the directory or the password prompt");
        !r)
        return r;
    bool asked = has_text(tmux_capture(run), "Enter Password");
    if (TmuxResult r = press(run, {"Esc"}); !r) return r;
    if (TmuxResult r = wait_for_screen(run, "No Database"); !r) return r;
    if (asked) return TmuxResult{false, "the password was asked for"};
    return TmuxResult{};
}

TmuxResult type_secret(TmuxRun& run, const char* prompt, const std::string& text) {
    if (TmuxResult r = wait_for_screen(run, prompt); !r) return r;
    if (TmuxResult r = tmux_type(run, text); !r) return r;
    return press(run, {"Enter"});
}

TEST(Interactive, PasswordGuardsTheUtilities) {
    TMUX_REQUIRE();
    TmuxRun run;
    ASSERT_TRUE(tmux_prepare(run));
    std::string block = program_dir(run) + "/NORV.DAT";

    // No password: no prompt. Set Password stores one.
    ASSERT_TRUE(start_own(run));
    ASSERT_TRUE(compile_opens_without_password(run));
    ASSERT_TRUE(press(run, {"Alt+C", "P"}));
    ASSERT_TRUE(type_secret(run, "Enter New Password or <DELETE>", "Secret"));
    ASSERT_TRUE(type_secret(run, "Confirm New Password or <DELETE>", "Secret"));
    ASSERT_TRUE(wait_for_screen(run, "Password saved"));
    ASSERT_TRUE(press(run, {"Enter"}));
    ASSERT_TRUE(wait_for_screen(run, "Password reset code"));
    ASSERT_TRUE(press(run, {"Enter"}));
    ASSERT_TRUE(wait_for_screen(run, "No Database"));
    // Given in this run already: not asked again.
    ASSERT_TRUE(compile_opens_without_password(run));
    ASSERT_TRUE(exit_norv(run));
    ASSERT_TRUE(fs::exists(block));
    EXPECT_EQ(read_file(block).find("Secret"), std::string::npos) << "the password in the clear";

    // A new run: asked once; a wrong entry (the case differs) is refused.
    ASSERT_TRUE(restart(run));
    ASSERT_TRUE(press(run, {"Alt+U", "C"}));
    ASSERT_TRUE(type_secret(run, "Enter Password", "secret"));
    ASSERT_TRUE(wait_for_screen(run, "Incorrect Password; Access Denied."));
    ASSERT_TRUE(press(run, {"Enter"}));
    ASSERT_TRUE(wait_for_screen(run, "No Database"));
    EXPECT_FALSE(has_text(tmux_capture(run), "Enter Directory Path"));
    ASSERT_TRUE(press(run, {"Alt+U", "C"}));
    ASSERT_TRUE(type_secret(run, "Enter Password", "Secret"));
    ASSERT_TRUE(wait_for_screen(run, "Enter Directory Path"));
    ASSERT_TRUE(press(run, {"Esc"}));
    ASSERT_TRUE(wait_for_screen(run, "No Database"));
    ASSERT_TRUE(compile_opens_without_password(run));

    // "<DELETE>" twice removes it.
    ASSERT_TRUE(press(run, {"Alt+C", "P"}));
    ASSERT_TRUE(type_secret(run, "Enter New Password or <DELETE>", "<DELETE>"));
    ASSERT_TRUE(type_secret(run, "Confirm New Password or <DELETE>", "<DELETE>"));
    ASSERT_TRUE(wait_for_screen(run, "Password saved"));
    ASSERT_TRUE(press(run, {"Enter"}));
    ASSERT_TRUE(wait_for_screen(run, "No Database"));
    ASSERT_TRUE(exit_norv(run));

    // A third run: no prompt.
    ASSERT_TRUE(restart(run));
    ASSERT_TRUE(compile_opens_without_password(run));
    EXPECT_TRUE(exit_norv(run));
}

}  // namespace
