// The application's menus and the status line on the in-memory console: every item
// reached by its hotkeys gives its command, and the clock line in the main window's
// bottom border, frozen while the help window or a modal prompt is open.
#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "platform/version.h"
#include "compiler/compile.h"
#include "data/database.h"
#include "quiz/quiz_run.h"
#include "shell/quiz_hosting.h"
#include "shell/dispatch.h"
#include "shell/menu_clock.h"
#include "shell/password.h"
#include "tests/harness/sandbox.h"
#include "winlib/program_block.h"
#include "shell/menu_table.h"
#include "shell/program.h"
#include "shell/settings.h"
#include "tests/winlib/ui_probe.h"
#include "winlib/file_select.h"
#include "winlib/menu.h"

namespace {

using namespace probe;

class ShellScreen : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        settings_defaults(settings);
        main_window = open_window(0, 3, 0, 78, 16, current_colors.interior, current_colors.border);
        install_quiz_host();
        ASSERT_NE(main_window, nullptr);
        reset_menu_clock();
    }
    void TearDown() override {
        if (menu_bar) destroy_menu_bar(menu_bar);
        menu_bar = nullptr;
        close_window(main_window);
        main_window = nullptr;
        ScreenTest::TearDown();
    }
    std::string footer() { return text_of(snapshot(), 20, 0, 80); }
};

TEST_F(ShellScreen, BarTitleAndLabels) {
    menu_bar = create_menu_bar(menu_table, menu_bar_title(), '/');
    ASSERT_NE(menu_bar, nullptr);
    Screen s = snapshot();
    EXPECT_EQ(text_of(s, 0, 23, 34), " Norvane V" NORV_VERSION "  Keldrake Software ");
    EXPECT_EQ(text_of(s, 1, 1, 45), "  File  View  Name  Utilities  Configuration ");
}

// Every command of the table, chosen with Alt plus the menu's hotkey and then the
// item's hotkey (either case).
TEST_F(ShellScreen, HotkeysGiveTheirCommands) {
    menu_bar = create_menu_bar(menu_table, menu_bar_title(), '/');
    ASSERT_NE(menu_bar, nullptr);
    constexpr KeyCode ALT_F = 289, ALT_V = 303, ALT_N = 305, ALT_U = 278, ALT_C = 302;
    struct Case {
        KeyCode menu;
        int item;
        int command;
    };
    const Case cases[] = {
        {ALT_F, 'o', 2},  {ALT_F, 'R', 3},  {ALT_F, 's', 4},  {ALT_F, 'C', 5},
        {ALT_F, 'd', 6},  {ALT_F, 'X', 7},  {ALT_V, 's', 8},  {ALT_V, 'R', 9},
        {ALT_V, 'a', 10}, {ALT_V, 'U', 11}, {ALT_V, 'c', 12}, {ALT_N, 0, 13},
        {ALT_U, 'e', 14}, {ALT_U, 'C', 15}, {ALT_U, 'l', 16}, {ALT_U, 'D', 17},
        {ALT_U, 's', 18}, {ALT_U, 'x', 19}, {ALT_C, 's', 21}, {ALT_C, 'M', 22},
        {ALT_C, 'p', 23}, {ALT_C, 'E', 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("command " + std::to_string(c.command));
        mem_console_reset();
        if (c.item != 0) push({c.item});
        EXPECT_EQ(run_menu_bar(c.menu, menu_bar, "~~Using the Menu System"), c.command);
    }
}

// F1 on each item shows its own topic.
TEST_F(ShellScreen, ItemHelpTopics) {
    menu_bar = create_menu_bar(menu_table, menu_bar_title(), '/');
    ASSERT_NE(menu_bar, nullptr);
    push({'U', KC_F1, 'C', KC_F1, KC_ESC, KC_ESC});
    run_menu_bar('/', menu_bar, "~~Using the Menu System");
    ASSERT_EQ(help_seen().topics.size(), 2u);
    EXPECT_EQ(help_seen().topics[0], "~~Utilities");
    EXPECT_EQ(help_seen().topics[1], "~~Compiling a New Quiz");
}

TEST(MenuClockText, Format) {
    char line[64];
    format_menu_clock(line, sizeof line, '/', 9 * 3600 + 5 * 60 + 7);
    EXPECT_EQ(std::string(line), "F1 for Help \xb3 '/' for Menus \xb3 09:05:07");
    format_menu_clock(line, sizeof line, '#', 23 * 3600 + 59 * 60 + 59);
    EXPECT_EQ(std::string(line), "F1 for Help \xb3 '#' for Menus \xb3 23:59:59");
}

TEST_F(ShellScreen, ClockInTheBottomBorder) {
    std::time_t before = std::time(nullptr);
    update_menu_clock();
    std::time_t after = std::time(nullptr);
    Screen s = snapshot();
    // 38 characters and a blank either side, centred in the 78 cells between the corners.
    std::string line = text_of(s, 20, 20, 40);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, std::regex(" F1 for Help \xb3 '/' for Menus \xb3 "
                                                     "([0-9]{2}):([0-9]{2}):([0-9]{2}) ")))
        << line;
    long shown = std::stol(m[1]) * 3600 + std::stol(m[2]) * 60 + std::stol(m[3]);
    std::tm lb{}, la{};
    localtime_r(&before, &lb);
    localtime_r(&after, &la);
    long low = lb.tm_hour * 3600L + lb.tm_min * 60 + lb.tm_sec;
    long high = la.tm_hour * 3600L + la.tm_min * 60 + la.tm_sec;
    EXPECT_TRUE(shown == low || shown == high) << line;
    EXPECT_TRUE(run_has_attr(s, 20, 20, 40, current_colors.menu_bar));
    EXPECT_EQ(text_of(s, 20, 0, 20), "\xd4" + std::string(19, '\xcd'));
    EXPECT_EQ(text_of(s, 20, 60, 20), std::string(19, '\xcd') + "\xbe");
    EXPECT_EQ(attr_of(s, 20, 0), current_colors.border);
}

TEST_F(ShellScreen, ClockFrozenWhileHelpOrPromptIsOpen) {
    update_menu_clock();
    std::string shown = footer();
    for (uint8_t flag : {uint8_t(DLG_HELP), uint8_t(DLG_PROMPT)}) {
        SCOPED_TRACE(int(flag));
        // A new selector would be written at once, were the line not frozen.
        dialog_flags = flag;
        settings.menu_selector = '#';
        update_menu_clock();
        EXPECT_EQ(footer(), shown);
        settings.menu_selector = '/';
    }
    // A menu or a message box does not freeze it.
    dialog_flags = DLG_MENU | DLG_MESSAGE;
    settings.menu_selector = '#';
    update_menu_clock();
    EXPECT_NE(footer().find("'#' for Menus"), std::string::npos) << footer();
}

TEST_F(ShellScreen, NewSelectorShownAtOnce) {
    update_menu_clock();
    settings.menu_selector = '*';
    update_menu_clock();  // within the same second
    EXPECT_NE(footer().find("'*' for Menus"), std::string::npos) << footer();
}

// ------------------------------------------------------------------ dispatch

// The screens seen while a command waited for a key with nothing queued.
std::vector<Screen>& waits() {
    static std::vector<Screen> seen;
    return seen;
}
int record_wait() {
    waits().push_back(snapshot());
    return 1;
}

bool shows(const Screen& s, const std::string& text) {
    for (int r = 0; r < 25; ++r)
        if (text_of(s, r, 0, 80).find(text) != std::string::npos) return true;
    return false;
}

class Dispatch : public ShellScreen {
protected:
    void SetUp() override {
        ShellScreen::SetUp();
        sandbox_open(box);
        // No NORV.DAT: no password guards the Utilities.
        program_block_reset(box.root);
        forget_password_data();
        waits().clear();
        set_idle_handler(record_wait);
        mem_console_set_idle_rounds(1);
    }
    void TearDown() override {
        close_database();
        free_quiz_sets();
        sandbox_close(box);
        forget_password_data();
        ShellScreen::TearDown();
    }
    // Compiles a definition in the sandbox and opens it as the quiz in progress.
    void open_quiz(const std::string& definition) {
        std::string def = box.work + "/quiz.def";
        write_bytes(def, definition);
        CompileContext context;
        context.width = 78;
        context.height = 16;
        ASSERT_TRUE(compile_definition(def.c_str(), context));
        ASSERT_TRUE(open_database((box.work + "/quiz").c_str(), ".NV", true, create_quiz_sets));
        ASSERT_TRUE(quiz_in_progress());
    }
    // Runs the command with nothing queued: every wait for a key is recorded and ends
    // with Esc.
    void dispatch(int id) {
        waits().clear();
        mem_console_reset();
        mem_console_set_idle_rounds(1);
        dispatch_command(id);
    }
    Sandbox box;
};

constexpr const char* NOT_PERMITTED = "This command is not permitted while a quiz is in progress.";
constexpr const char* NO_NAME_CHANGE = "You may not change your name while a quiz is in progress.";
const char* const QUIZ = "N=\nTest\nQ=\nOne?\nA=\n1\nQ=\nTwo?\nA=\n2\n";

// Shell To DOS and every Utilities item: the message box, and the command does not run
// (every wait is the box's, the screen is as before).
TEST_F(Dispatch, RefusedWhileAQuizIsInProgress) {
    open_quiz(QUIZ);
    Screen before = snapshot();
    for (int id : {6, 14, 15, 16, 17, 18, 19}) {
        SCOPED_TRACE("command " + std::to_string(id));
        dispatch(id);
        ASSERT_FALSE(waits().empty());
        for (const Screen& s : waits()) EXPECT_TRUE(shows(s, NOT_PERMITTED));
        EXPECT_EQ(snapshot(), before);
        EXPECT_TRUE(quiz_in_progress());
    }
}

TEST_F(Dispatch, OtherCommandsStillWorkDuringAQuiz) {
    open_quiz(QUIZ);
    dispatch(9);
    EXPECT_EQ(quiz_run.order, ORDER_RANDOM);
    dispatch(10);
    EXPECT_EQ(quiz_run.view, VIEW_ALL);
    for (const Screen& s : waits()) EXPECT_FALSE(shows(s, NOT_PERMITTED));
    // Close Database ends the quiz (its final screen waits for a key).
    dispatch(5);
    EXPECT_FALSE(quiz_in_progress());
    ASSERT_FALSE(waits().empty());
    EXPECT_FALSE(shows(waits()[0], NOT_PERMITTED));
    EXPECT_TRUE(shows(waits()[0], "ABORTED"));
}

TEST_F(Dispatch, WithoutAQuizTheUtilitiesRun) {
    dispatch(15);
    ASSERT_FALSE(waits().empty());
    EXPECT_FALSE(shows(waits()[0], NOT_PERMITTED));
    EXPECT_TRUE(shows(waits()[0], "Enter Directory Path"));
}

TEST_F(Dispatch, NameDuringAQuiz) {
    struct Case {
        const char* what;
        std::string definition;
        bool refused;
    };
    const Case cases[] = {
        {"no score file", QUIZ, false},
        {"score file", std::string("F=\nQUIZ\n") + QUIZ, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open_quiz(c.definition);
        dispatch(13);
        ASSERT_FALSE(waits().empty());
        EXPECT_EQ(shows(waits()[0], NO_NAME_CHANGE), c.refused);
        EXPECT_EQ(shows(waits()[0], "Please Enter Your Name"), !c.refused);
        close_database();
    }
    // No quiz: the name is asked even for a database with a score file.
    dispatch(13);
    ASSERT_FALSE(waits().empty());
    EXPECT_TRUE(shows(waits()[0], "Please Enter Your Name"));
}

// A database that cannot be opened: the loader's message, then an empty listing that
// replaces an older one and the note that names it.
TEST_F(Dispatch, ListingOfADatabaseThatCannotBeOpened) {
    write_bytes(box.work + "/bad.NV", "not a database");
    write_bytes(box.work + "/bad.LST", "older listing");
    set_file_selector_directory("");
    waits().clear();
    mem_console_reset();
    mem_console_set_idle_rounds(1);
    std::vector<int> keys = {KC_CTRL_END, KC_CTRL_END};
    for (char c : box.work) keys.push_back(static_cast<unsigned char>(c));
    keys.push_back(KC_ENTER);   // the directory
    keys.push_back(KC_ENTER);   // the one database in it
    for (int k : keys) mem_console_push_keys({k});
    dispatch_command(CMD_LIST_COMPILED_QUIZ);
    EXPECT_EQ(mem_console_pending(), 0);
    EXPECT_TRUE(exists(box.work + "/bad.LST"));
    EXPECT_EQ(read_bytes(box.work + "/bad.LST"), "");
    bool noted = false;
    for (const Screen& s : waits())
        noted = noted || shows(s, "Database Listing Written to File \"" + box.work + "/bad.LST\"");
    EXPECT_TRUE(noted);
}

}  // namespace
