// Context help in the running program: F1 on the main screen, in the menus, in the
// name prompt, in the file selector, in the answer field and at the end of a quiz; the
// help index over a topic; the clock pausing while help is shown; and a start without
// the help file, with the directory prompt.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/harness/tmux.h"

namespace fs = std::filesystem;

namespace {

const char* const QUIZ_DEF =
    "N=\nHelp test quiz\n\n"
    "F=\nHTEST\n\n"
    "Q=\nWhat is two and two?\nA=\n4\n\n"
    "Q=\nWhat colour is the sky?\nA=\nblue\n";

bool write_file(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
    return bool(out);
}

// The default colours (the rest of the record takes its defaults): no directory prompt
// for the configuration file.
TmuxResult prepare_run(TmuxRun& run) {
    if (TmuxResult r = tmux_prepare(run); !r) return r;
    std::string dir = tmux_home_path(run, ".config/norv");
    fs::create_directories(dir);
    if (!write_file(dir + "/NORV.CFG", std::string("\x07\x70\x0f\x8f\x07", 5)))
        return TmuxResult{false, "cannot write " + dir + "/NORV.CFG"};
    return {};
}

TmuxResult start_norv(TmuxRun& run, const std::vector<std::string>& args = {},
                      const char* wait_text = "No Database") {
    if (TmuxResult r = prepare_run(run); !r) return r;
    TmuxOptions options;
    options.program = tmux_norv_path();
    options.args = args;
    if (TmuxResult r = tmux_start(run, options); !r) return r;
    if (TmuxResult r = tmux_wait_for_text(run, wait_text); !r) return r;
    return tmux_wait_settled(run);
}

// norv '-}quiz.def' in the run's directory, as a batch compile without a terminal.
TmuxResult compile_quiz(TmuxRun& run) {
    if (!write_file(tmux_path(run, "quiz.def"), QUIZ_DEF)) return TmuxResult{false, "cannot write quiz.def"};
    std::string program = tmux_norv_path();
    std::string config = run.home_dir + "/.config";
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(run.work_dir.c_str()) != 0) _exit(126);
        setenv("HOME", run.home_dir.c_str(), 1);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        freopen("/dev/null", "r", stdin);
        freopen("/dev/null", "w", stdout);
        execl(program.c_str(), program.c_str(), "-}quiz.def", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return TmuxResult{false, "cannot run the batch compile"};
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return TmuxResult{false, "the batch compile of quiz.def failed"};
    if (!fs::exists(tmux_path(run, "quiz.NV"))) return TmuxResult{false, "the batch compile made no quiz.NV"};
    return {};
}

// --- reading windows ----------------------------------------------------------------------

struct Box {
    int top = -1, left = -1, bottom = -1, right = -1;
    bool found() const { return top >= 0; }
};

std::string cells(const TmuxScreen& s, int row, int from, int to) {
    std::string out;
    for (int c = from; c <= to; ++c) out += s.cells[size_t(row)][size_t(c)].text;
    return out;
}

std::string trim(const std::string& text) {
    size_t a = text.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    size_t b = text.find_last_not_of(' ');
    return text.substr(a, b - a + 1);
}

// The double-framed window whose title is exactly `title` (the topic window is "Help",
// the index "Help Index"); the last one from the top when there are several.
Box find_box(const TmuxScreen& s, const std::string& title) {
    Box found;
    if (!s.ok) return found;
    int rows = int(s.cells.size());
    for (int r = 0; r < rows; ++r) {
        int columns = int(s.cells[size_t(r)].size());
        for (int c = 0; c < columns; ++c) {
            if (s.cells[size_t(r)][size_t(c)].text != "╔") continue;
            int right = c + 1;
            while (right < columns && s.cells[size_t(r)][size_t(right)].text != "╗") ++right;
            if (right >= columns) continue;
            std::string border = cells(s, r, c + 1, right - 1);
            std::string text;
            for (size_t i = 0; i < border.size();) {
                if (border.compare(i, 3, "═") == 0) {
                    i += 3;
                } else {
                    text += border[i];
                    ++i;
                }
            }
            if (text != " " + title + " ") continue;
            int bottom = r + 1;
            while (bottom < rows && s.cells[size_t(bottom)][size_t(c)].text != "╚") ++bottom;
            if (bottom >= rows) continue;
            found = Box{r, c, bottom, right};
        }
    }
    return found;
}

// Interior row n of a box (0 is the row below the top border), trimmed.
std::string box_row(const TmuxScreen& s, const Box& b, int n) {
    int row = b.top + 1 + n;
    if (row >= b.bottom) return "";
    return trim(cells(s, row, b.left + 1, b.right - 1));
}

std::string box_legend(const TmuxScreen& s, const Box& b) { return box_row(s, b, b.bottom - b.top - 2); }

// The topic window with this title line (interior row 1 of every topic of NORV.HLP).
TmuxResult wait_for_topic(TmuxRun& run, const std::string& title) {
    return tmux_wait_for(
        run,
        [&](const TmuxScreen& s) {
            Box b = find_box(s, "Help");
            return b.found() && box_row(s, b, 1) == title;
        },
        "the help window with the topic \"" + title + "\"");
}

TmuxResult wait_for_no_help(TmuxRun& run) {
    TmuxResult r = tmux_wait_for(
        run, [](const TmuxScreen& s) { return !find_box(s, "Help").found() && !find_box(s, "Help Index").found(); },
        "the help window closed");
    if (!r) return r;
    return tmux_wait_settled(run);
}

// The clock in the main window's bottom border, "" when it is not shown.
std::string clock_text(const TmuxScreen& s) {
    if (!s.ok || s.lines.size() < 21) return "";
    std::smatch m;
    static const std::regex clock(" F1 for Help │ '/' for Menus │ ([0-2][0-9]:[0-5][0-9]:[0-5][0-9]) ");
    if (!std::regex_search(s.lines[20], m, clock)) return "";
    return m[1];
}

// Where two screens differ (text, colours and, when asked, the cursor), with the
// clock's digits left out; "" when they are the same.
std::string screen_difference(const TmuxScreen& before, const TmuxScreen& after, bool cursor) {
    if (!before.ok || !after.ok) return "a screen could not be read";
    std::string out;
    int shown = 0;
    for (size_t r = 0; r < before.cells.size() && r < after.cells.size(); ++r) {
        for (size_t c = 0; c < before.cells[r].size() && c < after.cells[r].size(); ++c) {
            const TmuxCell& a = before.cells[r][c];
            const TmuxCell& b = after.cells[r][c];
            bool clock_digit = r == 20 && c >= 20 && c < 60 && a.text.size() == 1 && b.text.size() == 1 &&
                               std::isdigit(static_cast<unsigned char>(a.text[0])) &&
                               std::isdigit(static_cast<unsigned char>(b.text[0]));
            if ((a.text == b.text || clock_digit) && a.attr == b.attr) continue;
            if (shown++ < 8)
                out += "row " + std::to_string(r) + " column " + std::to_string(c) + ": \"" + a.text + "\" pc " +
                       std::to_string(tmux_pc_attr(a.attr)) + " became \"" + b.text + "\" pc " +
                       std::to_string(tmux_pc_attr(b.attr)) + "\n";
        }
    }
    if (cursor && (before.cursor_visible != after.cursor_visible ||
                   (before.cursor_visible &&
                    (before.cursor_row != after.cursor_row || before.cursor_column != after.cursor_column))))
        out += "cursor " + std::to_string(before.cursor_row) + "," + std::to_string(before.cursor_column) +
               (before.cursor_visible ? " shown" : " hidden") + " became " + std::to_string(after.cursor_row) +
               "," + std::to_string(after.cursor_column) + (after.cursor_visible ? " shown" : " hidden") + "\n";
    if (!out.empty()) out += "before:\n" + tmux_dump(before) + "after:\n" + tmux_dump(after);
    return out;
}

// F1 where the program stands shows the topic; Esc closes it and the screen (and the
// cursor, when asked) is exactly as before.
void help_comes_and_goes(TmuxRun& run, const std::string& title, bool cursor) {
    ASSERT_TRUE(tmux_wait_settled(run));
    TmuxScreen before = tmux_capture(run);
    ASSERT_TRUE(tmux_send(run, {"F1"}));
    ASSERT_TRUE(wait_for_topic(run, title));
    ASSERT_TRUE(tmux_send(run, {"Esc"}));
    ASSERT_TRUE(wait_for_no_help(run));
    EXPECT_EQ(screen_difference(before, tmux_capture(run), cursor), "") << "after help on " << title;
}

bool screen_has(const TmuxScreen& s, const std::string& text) {
    for (const std::string& line : s.lines)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// Sends key names; a single printable character goes out as typed text.
TmuxResult press(TmuxRun& run, const std::vector<std::string>& keys) {
    for (const std::string& k : keys) {
        TmuxResult r = k.size() == 1 && k[0] > ' ' && k[0] < 127 ? tmux_type(run, k) : tmux_send(run, {k});
        if (!r) return r;
    }
    return {};
}

// --- the main screen and the menus --------------------------------------------------------

TEST(HelpProgram, MainScreenShowsNewUserAndCarriesOn) {
    TMUX_REQUIRE();
    TmuxRun run;
    ASSERT_TRUE(start_norv(run));
    TmuxScreen before = tmux_capture(run);
    ASSERT_TRUE(tmux_send(run, {"F1"}));
    ASSERT_TRUE(wait_for_topic(run, "Welcome to Norvane"));
    TmuxScreen s = tmux_capture(run);
    Box b = find_box(s, "Help");
    // A long topic: 14 text lines per page, the legend with the paging keys.
    EXPECT_EQ(b.bottom - b.top - 1, 14 + 3) << tmux_dump(s);
    EXPECT_EQ(box_legend(s, b), "F1 = Help Index │ Esc │ PgDn │ End") << tmux_dump(s);
    EXPECT_FALSE(s.cursor_visible);

    // Paging works and Esc from a later page still puts the screen back.
    ASSERT_TRUE(tmux_send(run, {"PgDn"}));
    ASSERT_TRUE(tmux_wait_for(
        run, [](const TmuxScreen& t) { return box_legend(t, find_box(t, "Help")).find("PgUp") != std::string::npos; },
        "the second page"));
    ASSERT_TRUE(tmux_send(run, {"Esc"}));
    ASSERT_TRUE(wait_for_no_help(run));
    EXPECT_EQ(screen_difference(before, tmux_capture(run), true), "");

    // The main loop carries on: the menus open, and F1 again shows help again.
    ASSERT_TRUE(press(run, {"/", "F"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "│ Restore Database │"));
    ASSERT_TRUE(tmux_send(run, {"Esc"}));
    ASSERT_TRUE(tmux_wait_settled(run));
    ASSERT_NO_FATAL_FAILURE(help_comes_and_goes(run, "Welcome to Norvane", true));
}

TEST(HelpProgram, MenusShowTheTopicOfTheHighlightedEntry) {
    TMUX_REQUIRE();
    struct Case {
        std::vector<std::string> keys;   // how the menu is reached
        const char* title;               // title line of the topic shown by F1
        const char* still_there;         // text on the screen that shows the menu still open
    };
    const Case cases[] = {
        // The selector key alone: the bar waits for a menu letter.
        {{"/"}, "Using the Menu System", " MENU "},
        // A pull-down without a highlighted item: the menu's own topic.
        {{"/", "F"}, "The File Menu", "│ Open Database    │"},
        {{"/", "F", "Down", "Down"}, "Restoring a Saved Quiz", "│ Restore Database │"},
        {{"/", "V", "Down", "Down"}, "Random", "│ Random          │"},
        {{"Alt+U", "Down", "Down"}, "Compiling a Quiz", "│ Compile Quiz         │"},
        // Up from nothing highlighted: the last item.
        {{"/", "C", "Up"}, "Define Editor", "│ Define Editor     │"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TmuxRun run;
        ASSERT_TRUE(start_norv(run));
        ASSERT_TRUE(press(run, c.keys));
        ASSERT_TRUE(tmux_wait_for_text(run, c.still_there));
        ASSERT_NO_FATAL_FAILURE(help_comes_and_goes(run, c.title, false));
        // The menu reads keys as before: Esc leaves it and the plain main screen is back.
        ASSERT_TRUE(tmux_send(run, {"Esc"}));
        ASSERT_TRUE(tmux_wait_for(run, [&](const TmuxScreen& s) { return !screen_has(s, c.still_there); },
                                  "the menu closed"));
    }
}

TEST(HelpProgram, MenuKeepsItsHighlightAcrossHelp) {
    TMUX_REQUIRE();
    TmuxRun run;
    ASSERT_TRUE(start_norv(run));
    ASSERT_TRUE(press(run, {"/", "F", "Down"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "│ Open Database    │"));
    ASSERT_NO_FATAL_FAILURE(help_comes_and_goes(run, "Opening a Database", false));
    // The next item after the one highlighted before help.
    ASSERT_TRUE(tmux_send(run, {"Down"}));
    ASSERT_TRUE(tmux_wait_settled(run));
    ASSERT_NO_FATAL_FAILURE(help_comes_and_goes(run, "Restoring a Saved Quiz", false));
    // Enter chooses that item: Restore Database asks for the directory, in a window
    // of the usual frame (the help window's double frame was only its own).
    ASSERT_TRUE(tmux_send(run, {"Enter"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "Enter Directory Path"));
    TmuxScreen s = tmux_capture(run);
    EXPECT_EQ(tmux_text_at(s, 11, 8, 1), "╒") << tmux_dump(s);
    EXPECT_EQ(tmux_text_at(s, 13, 73, 1), "╛") << tmux_dump(s);
}

// Ctrl-C while help is shown ends norv like Ctrl-C anywhere else, without waiting for
// another key.
TEST(HelpProgram, CtrlCInHelpEndsTheProgram) {
    TMUX_REQUIRE();
    TmuxRun run;
    ASSERT_TRUE(start_norv(run));
    ASSERT_TRUE(tmux_send(run, {"F1"}));
    ASSERT_TRUE(wait_for_topic(run, "Welcome to Norvane"));
    ASSERT_TRUE(tmux_send(run, {"C-c"}));
    ASSERT_TRUE(tmux_wait_exit(run, 5000));
    EXPECT_EQ(run.exit_status, 0);
}

// --- the help index -----------------------------------------------------------------------

TEST(HelpProgram, F1InATopicOpensTheIndexAndEscClosesIt) {
    TMUX_REQUIRE();
    TmuxRun run;
    ASSERT_TRUE(start_norv(run));
    ASSERT_TRUE(tmux_send(run, {"F1"}));
    ASSERT_TRUE(wait_for_topic(run, "Welcome to Norvane"));
    ASSERT_TRUE(tmux_wait_settled(run));
    TmuxScreen topic = tmux_capture(run);

    ASSERT_TRUE(tmux_send(run, {"F1"}));
    ASSERT_TRUE(tmux_wait_for(run, [](const TmuxScreen& s) { return find_box(s, "Help Index").found(); },
                              "the help index"));
    ASSERT_TRUE(tmux_wait_settled(run));
    TmuxScreen s = tmux_capture(run);
    Box ix = find_box(s, "Help Index");
    // Topics sorted byte by byte, column by column; the first one highlighted.
    EXPECT_EQ(box_row(s, ix, 1), "Answer Matching") << tmux_dump(s);
    EXPECT_EQ(box_row(s, ix, 2), "Answering");
    EXPECT_EQ(tmux_pc_attr(s.cells[size_t(ix.top + 2)][size_t(ix.left + 2)].attr), 0x70) << "highlight";
    EXPECT_EQ(tmux_pc_attr(s.cells[size_t(ix.top + 3)][size_t(ix.left + 2)].attr), 0x07);
    EXPECT_NE(box_legend(s, ix).find("F1 = Select │ Esc"), std::string::npos) << box_legend(s, ix);

    // Enter opens the highlighted topic over the index; F1 there goes back to the index.
    ASSERT_TRUE(tmux_send(run, {"Enter"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "How Answers Are Matched"));
    ASSERT_TRUE(tmux_wait_for_text(run, "F1 = Exit │ Esc"));
    ASSERT_TRUE(tmux_send(run, {"F1"}));
    ASSERT_TRUE(tmux_wait_for(run, [](const TmuxScreen& t) { return !screen_has(t, "How Answers Are Matched"); },
                              "the topic from the index closed"));
    ASSERT_TRUE(tmux_wait_settled(run));
    EXPECT_EQ(screen_difference(s, tmux_capture(run), false), "") << "the index after its topic closed";

    // Esc closes the index: the topic window is back as it was, and still reads keys.
    ASSERT_TRUE(tmux_send(run, {"Esc"}));
    ASSERT_TRUE(tmux_wait_for(run, [](const TmuxScreen& t) { return !find_box(t, "Help Index").found(); },
                              "the index closed"));
    ASSERT_TRUE(tmux_wait_settled(run));
    EXPECT_EQ(screen_difference(topic, tmux_capture(run), false), "") << "the topic after the index closed";
    ASSERT_TRUE(tmux_send(run, {"Esc"}));
    ASSERT_TRUE(wait_for_no_help(run));
    EXPECT_TRUE(screen_has(tmux_capture(run), " No Database "));
}

// A termination signal while help is shown, at every depth of help, ends norv with the
// terminal put back: no help window keeps waiting.
TEST(HelpProgram, TerminationSignalInHelpEndsTheProgram) {
    TMUX_REQUIRE();
    struct Case {
        const char* what;
        std::vector<std::string> keys;   // after F1 on the main screen
        const char* shown;
    };
    const Case cases[] = {
        {"topic", {}, "Welcome to Norvane"},
        {"index", {"F1"}, "Help Index"},
        {"topic from the index", {"F1", "Enter"}, "How Answers Are Matched"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TmuxRun run;
        ASSERT_TRUE(prepare_run(run));
        TmuxOptions options;
        options.program = tmux_norv_path();
        options.shell_first = true;
        ASSERT_TRUE(tmux_start(run, options));
        ASSERT_TRUE(tmux_wait_for_text(run, " No Database "));
        ASSERT_TRUE(tmux_send(run, {"F1"}));
        ASSERT_TRUE(wait_for_topic(run, "Welcome to Norvane"));
        ASSERT_TRUE(press(run, c.keys));
        ASSERT_TRUE(tmux_wait_for_text(run, c.shown));
        ASSERT_TRUE(tmux_wait_settled(run));
        ASSERT_TRUE(tmux_signal(run, SIGTERM));
        ASSERT_TRUE(tmux_wait_exit(run, 10000));
        EXPECT_EQ(run.exit_status, 0);
        EXPECT_TRUE(tmux_shell_restored(run, {"Help", "═"}));
    }
}

// --- the clock ------------------------------------------------------------------------------

TEST(HelpProgram, ClockPausesWhileHelpIsShown) {
    TMUX_REQUIRE();
    TmuxRun run;
    ASSERT_TRUE(start_norv(run));
    // File, Exit: a short topic whose window leaves the main window's bottom border free.
    ASSERT_TRUE(press(run, {"/", "F", "Up"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "│ Exit             │"));
    // The clock runs while the menu is open.
    std::string first = clock_text(tmux_capture(run));
    ASSERT_NE(first, "") << tmux_dump(tmux_capture(run));
    ASSERT_TRUE(tmux_wait_for(run, [&](const TmuxScreen& s) { return clock_text(s) != first && clock_text(s) != ""; },
                              "the clock ticking in the menu", 5000));

    ASSERT_TRUE(tmux_send(run, {"F1"}));
    ASSERT_TRUE(wait_for_topic(run, "Exit"));
    TmuxScreen s = tmux_capture(run);
    ASSERT_GT(find_box(s, "Help").top, 0);
    ASSERT_LT(find_box(s, "Help").bottom, 20) << tmux_dump(s);
    std::string paused = clock_text(s);
    ASSERT_NE(paused, "") << tmux_dump(s);
    std::this_thread::sleep_for(std::chrono::milliseconds(2600));
    s = tmux_capture(run);
    EXPECT_EQ(clock_text(s), paused) << "the clock ran while help was shown\n" << tmux_dump(s);
    EXPECT_TRUE(find_box(s, "Help").found());

    ASSERT_TRUE(tmux_send(run, {"Esc"}));
    ASSERT_TRUE(tmux_wait_for(run, [&](const TmuxScreen& t) { return clock_text(t) != paused && clock_text(t) != ""; },
                              "the clock ticking again after help", 5000));
}

// --- prompts, the file selector and the quiz run ---------------------------------------------

TEST(HelpProgram, FileSelectorShowsItsTopicsAndCarriesOn) {
    TMUX_REQUIRE();
    TmuxRun run;
    ASSERT_TRUE(prepare_run(run));
    ASSERT_TRUE(write_file(tmux_path(run, "quiz.def"), QUIZ_DEF));
    ASSERT_TRUE(start_norv(run));
    ASSERT_TRUE(press(run, {"/", "U", "C", "Enter"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "Enter Directory Path"));
    // The directory prompt: its topic, and the cursor back in the field.
    ASSERT_NO_FATAL_FAILURE(help_comes_and_goes(run, "Entering a Directory", true));
    ASSERT_TRUE(tmux_send(run, {"Enter"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "│ quiz.def      │"));
    ASSERT_NO_FATAL_FAILURE(help_comes_and_goes(run, "Choosing a File to Compile", true));
    // The list goes on: Enter compiles the file chosen.
    ASSERT_TRUE(tmux_send(run, {"Enter"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "Compilation Results"));
    ASSERT_TRUE(tmux_wait_for_text(run, "Help test quiz"));
}

TEST(HelpProgram, QuizRunShowsItsTopicsAndCarriesOn) {
    TMUX_REQUIRE();
    TmuxRun run;
    ASSERT_TRUE(prepare_run(run));
    ASSERT_TRUE(compile_quiz(run));
    ASSERT_TRUE(start_norv(run, {"quiz"}, "Please Enter Your Name"));

    // The name prompt.
    ASSERT_NO_FATAL_FAILURE(help_comes_and_goes(run, "Entering Your Name", true));
    ASSERT_TRUE(tmux_type(run, "Ann"));
    ASSERT_TRUE(tmux_wait_for_text(run, "│ Ann "));
    ASSERT_NO_FATAL_FAILURE(help_comes_and_goes(run, "Entering Your Name", true));
    ASSERT_TRUE(tmux_send(run, {"Enter"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "What is two and two?"));

    // The answer field, before and after typing.
    ASSERT_NO_FATAL_FAILURE(help_comes_and_goes(run, "Answering a Question", true));
    ASSERT_TRUE(tmux_type(run, "4"));
    ASSERT_TRUE(tmux_wait_for_text(run, "Your answer? 4"));
    ASSERT_NO_FATAL_FAILURE(help_comes_and_goes(run, "Answering a Question", true));
    ASSERT_TRUE(tmux_send(run, {"Enter"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "What colour is the sky?"));
    ASSERT_TRUE(tmux_type(run, "blue"));
    ASSERT_TRUE(tmux_send(run, {"Enter"}));

    // The wait after the final score: F1 is not the key that ends it.
    ASSERT_TRUE(tmux_wait_for_text(run, "Press any key to continue"));
    ASSERT_TRUE(tmux_wait_for_text(run, "Your final score is 100.00%"));
    ASSERT_NO_FATAL_FAILURE(help_comes_and_goes(run, "The Quiz Has Ended", false));
    ASSERT_TRUE(tmux_send(run, {"Space"}));
    ASSERT_TRUE(tmux_wait_for_text(run, " No Database "));
    ASSERT_TRUE(tmux_wait_for(run, [](const TmuxScreen& s) { return !screen_has(s, "Press any key"); },
                              "the final screen cleared"));
    // Back on the main screen: its own topic.
    ASSERT_NO_FATAL_FAILURE(help_comes_and_goes(run, "Welcome to Norvane", false));
}

// --- without the help file ------------------------------------------------------------------

const char* const HELP_PROMPT = "Cannot find help file. Enter directory containing help file.";

// norv copied into <run>/bin without NORV.HLP, with a PATH that does not lead to the
// build's package directory; the help file itself in <run>/<help_dir> under the given
// name.
TmuxResult start_without_help_file(TmuxRun& run, const std::string& help_dir = "hlp",
                                   const char* help_name = "NORV.HLP") {
    if (TmuxResult r = prepare_run(run); !r) return r;
    std::error_code ec;
    fs::create_directories(run.dir + "/bin", ec);
    fs::create_directories(run.dir + "/" + help_dir, ec);
    fs::copy_file(tmux_norv_path(), run.dir + "/bin/norv", fs::copy_options::overwrite_existing, ec);
    if (ec) return TmuxResult{false, "cannot copy norv: " + ec.message()};
    fs::copy_file(std::string(NORV_DIST_DIR) + "/NORV.HLP", run.dir + "/" + help_dir + "/" + help_name,
                  fs::copy_options::overwrite_existing, ec);
    if (ec) return TmuxResult{false, "cannot copy NORV.HLP: " + ec.message()};
    TmuxOptions options;
    options.program = run.dir + "/bin/norv";
    options.env = {{"PATH", "/usr/bin:/bin"}};
    if (TmuxResult r = tmux_start(run, options); !r) return r;
    if (TmuxResult r = tmux_wait_for_text(run, HELP_PROMPT); !r) return r;
    return tmux_wait_settled(run);
}

// The main screen as it is after start-up: no prompt and no message left on it.
bool plain_main_screen(const TmuxScreen& s) {
    return screen_has(s, " No Database ") && !screen_has(s, "Cannot find help file") &&
           !screen_has(s, "Press any key") && !find_box(s, "Help").found();
}

TEST(HelpProgram, DirectoryPromptFindsTheHelpFile) {
    TMUX_REQUIRE();
    struct Case {
        const char* what;
        std::string entry;       // typed into the prompt; "@" stands for <run>
        std::string help_dir;    // where the help file is, below <run>
        const char* help_name;   // its name there
    };
    const Case cases[] = {
        {"plain", "@/hlp", "hlp", "NORV.HLP"},
        {"trailing slash", "@/hlp/", "hlp", "NORV.HLP"},
        {"relative to the current directory", "../hlp", "hlp", "NORV.HLP"},
        {"file name in another case", "@/hlp", "hlp", "norv.hlp"},
        // As the file selector takes a directory: "~" is the home directory, and a
        // name outside ASCII is typed as the screen shows it.
        {"in the home directory", "~/hlp/", "home/hlp", "NORV.HLP"},
        {"a directory name outside ASCII", "@/Hilfe für norv", "Hilfe für norv", "NORV.HLP"},
        // Longer than the 64 cells of the field: it scrolls and takes the path whole.
        {"a directory longer than the field",
         "@/help-files/of-this-installation/kept-in-a-deep-directory/with-long-names",
         "help-files/of-this-installation/kept-in-a-deep-directory/with-long-names", "NORV.HLP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TmuxRun run;
        ASSERT_TRUE(start_without_help_file(run, c.help_dir, c.help_name));
        TmuxScreen s = tmux_capture(run);
        // Centred: a 64-column, 1-row interior at row (25 - 3) / 2, column (80 - 66) / 2,
        // empty, with the cursor at its start.
        EXPECT_EQ(tmux_text_at(s, 11, 7, 3), "╒═ ") << tmux_dump(s);
        EXPECT_EQ(tmux_text_at(s, 11, 72, 1), "╕");
        EXPECT_EQ(trim(tmux_text_at(s, 12, 8, 64)), "");
        EXPECT_TRUE(s.cursor_visible);
        EXPECT_EQ(s.cursor_row, 12);
        EXPECT_EQ(s.cursor_column, 8);
        std::string entry = c.entry[0] == '@' ? run.dir + c.entry.substr(1) : c.entry;
        ASSERT_LE(entry.size(), 4095u) << "the directory does not fit the prompt";
        ASSERT_TRUE(tmux_type(run, entry));
        ASSERT_TRUE(tmux_send(run, {"Enter"}));
        ASSERT_TRUE(tmux_wait_for(run, plain_main_screen, "the main screen"));
        ASSERT_NO_FATAL_FAILURE(help_comes_and_goes(run, "Welcome to Norvane", false));
    }
}

TEST(HelpProgram, WithoutTheHelpFileF1SaysThatThereIsNoHelp) {
    TMUX_REQUIRE();
    enum Way { ESC, EMPTY, WRONG_THEN_ESC };
    for (Way way : {ESC, EMPTY, WRONG_THEN_ESC}) {
        SCOPED_TRACE(way == ESC ? "Esc" : way == EMPTY ? "empty entry" : "a wrong directory, then Esc");
        TmuxRun run;
        ASSERT_TRUE(start_without_help_file(run));
        if (way == WRONG_THEN_ESC) {
            ASSERT_TRUE(tmux_type(run, "/no/such/dir"));
            ASSERT_TRUE(tmux_send(run, {"Enter"}));
            // Asked again, with the entry kept and its '/' added.
            ASSERT_TRUE(tmux_wait_for_text(run, "│/no/such/dir/ "));
            TmuxScreen s = tmux_capture(run);
            EXPECT_NE(s.lines[11].find(HELP_PROMPT), std::string::npos) << tmux_dump(s);
        }
        ASSERT_TRUE(tmux_send(run, {way == EMPTY ? "Enter" : "Esc"}));
        // No message on the way: the main screen only.
        ASSERT_TRUE(tmux_wait_for(run, plain_main_screen, "the main screen"));
        ASSERT_TRUE(tmux_wait_settled(run));
        TmuxScreen before = tmux_capture(run);
        ASSERT_TRUE(plain_main_screen(before)) << tmux_dump(before);

        ASSERT_TRUE(tmux_send(run, {"F1"}));
        ASSERT_TRUE(tmux_wait_for_text(run, "Sorry... No help available"));
        ASSERT_TRUE(tmux_wait_settled(run));
        EXPECT_FALSE(find_box(tmux_capture(run), "Help").found());
        ASSERT_TRUE(tmux_send(run, {"Space"}));
        ASSERT_TRUE(tmux_wait_for(run, [](const TmuxScreen& t) { return !screen_has(t, "Sorry"); },
                                  "the message closed"));
        ASSERT_TRUE(tmux_wait_settled(run));
        EXPECT_EQ(screen_difference(before, tmux_capture(run), true), "");

        // The same in a menu, which then goes on.
        ASSERT_TRUE(press(run, {"/", "F"}));
        ASSERT_TRUE(tmux_wait_for_text(run, "│ Open Database    │"));
        ASSERT_TRUE(tmux_send(run, {"F1"}));
        ASSERT_TRUE(tmux_wait_for_text(run, "Sorry... No help available"));
        ASSERT_TRUE(tmux_send(run, {"Space"}));
        ASSERT_TRUE(tmux_wait_for(run, [](const TmuxScreen& t) { return !screen_has(t, "Sorry"); },
                                  "the message closed"));
        ASSERT_TRUE(tmux_send(run, {"Down", "Enter"}));
        ASSERT_TRUE(tmux_wait_for_text(run, "Enter Directory Path"));
    }
}

}  // namespace
