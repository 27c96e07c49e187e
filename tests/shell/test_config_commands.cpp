// The Configuration commands and Edit Quiz on the in-memory console: the editor's
// argument list (words, "%name%", VISUAL and EDITOR, the 16-word and 260-character
// limits), the menu selector prompt refusing what cannot open the menus and saving
// the one that can, the Define Editor window, and Edit Quiz running a stand-in editor
// with its failures reported.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "shell/config_commands.h"
#include "shell/dispatch.h"
#include "shell/menu_clock.h"
#include "shell/menu_table.h"
#include "shell/program.h"
#include "shell/settings.h"
#include "tests/harness/sandbox.h"
#include "tests/winlib/ui_probe.h"
#include "winlib/config_file.h"
#include "winlib/menu.h"

namespace fs = std::filesystem;

namespace {

using namespace probe;

// Sets or removes an environment variable for the scope.
struct EnvGuard {
    std::string name, old;
    bool had;
    EnvGuard(const char* n, const char* value) : name(n) {
        const char* v = std::getenv(n);
        had = v != nullptr;
        if (had) old = v;
        if (value) setenv(n, value, 1);
        else unsetenv(n);
    }
    ~EnvGuard() {
        if (had) setenv(name.c_str(), old.c_str(), 1);
        else unsetenv(name.c_str());
    }
};

TEST(EditorArguments, WordsNamePlaceholderAndEnvironment) {
    const std::string path = "/q/My Quiz.DEF";
    struct Case {
        const char* command;
        const char* visual;
        const char* editor;
        EditorArguments result;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"EDIT %name%", "v", "e", EditorArguments::ok, {"EDIT", path}},
        {"  ed\t%NAME%  %Name% x%name% %name%x ", nullptr, nullptr, EditorArguments::ok,
         {"ed", path, path, "x%name%", "%name%x"}},
        {"ed -R", nullptr, nullptr, EditorArguments::ok, {"ed", "-R"}},
        {"", "vis -f", "ed", EditorArguments::ok, {"vis", "-f", path}},
        {"   ", nullptr, "ed", EditorArguments::ok, {"ed", path}},
        {"", "", "ed", EditorArguments::ok, {"ed", path}},
        {"", nullptr, nullptr, EditorArguments::none, {}},
        {"", " ", "", EditorArguments::none, {}},
        {"a b c d e f g h i j k l m n o p", nullptr, nullptr, EditorArguments::ok,
         {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p"}},
        {"a b c d e f g h i j k l m n o p q", nullptr, nullptr, EditorArguments::too_many, {}},
        {"", "a b c d e f g h i j k l m n o p", nullptr, EditorArguments::too_many, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EnvGuard visual("VISUAL", c.visual);
        EnvGuard editor("EDITOR", c.editor);
        std::vector<std::string> args;
        EXPECT_EQ(editor_arguments(c.command, path, args), c.result);
        if (c.result == EditorArguments::ok) { EXPECT_EQ(args, c.args); }
    }
}

TEST(EditorArguments, TheLengthLimitCountsASeparatorAfterEachArgument) {
    EnvGuard visual("VISUAL", nullptr);
    std::vector<std::string> args;
    // "E " + path + " ": 2 + 256 + 1 = 259 passes, one more character does not.
    std::string path = "/" + std::string(255, 'p');
    EXPECT_EQ(editor_arguments("E %name%", path, args), EditorArguments::ok);
    EXPECT_EQ(editor_arguments("E %name%", path + "p", args), EditorArguments::too_long);
    // A non-ASCII letter counts once, as the screen shows it.
    EXPECT_EQ(editor_arguments("E %name%", "/" + std::string(253, 'p') + "\xc3\xa9", args),
              EditorArguments::ok);
    EXPECT_EQ(args[1].size(), 256u);
    EXPECT_EQ(editor_arguments("", "/" + std::string(300, 'p'), args), EditorArguments::none);
}

class ConfigCommands : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        sandbox_open(box);
        settings_defaults(settings);
        load_settings(true);
        cfg = box.home + "/.config/norv/NORV.CFG";
        ASSERT_EQ(config_file_path(), cfg);
        main_window = open_window(0, 3, 0, 78, 16, current_colors.interior, current_colors.border);
        ASSERT_NE(main_window, nullptr);
        reset_menu_clock();
        set_idle_handler(at_wait);
        waits = Waits{};
    }
    void TearDown() override {
        if (menu_bar) destroy_menu_bar(menu_bar);
        menu_bar = nullptr;
        close_window(main_window);
        main_window = nullptr;
        sandbox_close(box);
        ScreenTest::TearDown();
    }
    // Each step's keys are given at the next wait for a key.
    void steps(std::vector<std::vector<int>> keys) {
        waits = Waits{};
        waits.steps = std::move(keys);
    }
    static std::vector<int> typed(const std::string& text) {
        std::vector<int> keys = {KC_HOME, KC_CTRL_END};
        for (char c : text) keys.push_back(static_cast<unsigned char>(c));
        return keys;
    }
    std::string screen_text(const Screen& s) {
        std::string all;
        for (int r = 0; r < 25; ++r) all += text_of(s, r, 0, 80) + "\n";
        return all;
    }
    Sandbox box;
    std::string cfg;
};

TEST_F(ConfigCommands, MenuSelectorRefusesWhatCannotOpenTheMenusAndSavesTheRest) {
    menu_bar = create_menu_bar(menu_table, menu_bar_title(), '/');
    ASSERT_NE(menu_bar, nullptr);
    update_menu_clock();
    Screen before = snapshot();
    // A blank and a byte above 126 are refused: the prompt stays; then '*' is taken.
    std::vector<int> blank = typed(" "), high = typed("\xc8"), star = typed("*");
    blank.push_back(KC_ENTER);
    high.push_back(KC_ENTER);
    star.push_back(KC_ENTER);
    steps({blank, high, star});
    dispatch_command(CMD_SET_MENU_SELECTOR);
    ASSERT_EQ(waits.screens.size(), 3u);
    for (const Screen& s : waits.screens) {
        // Interior 40 x 1 at row 12, columns 20-59; the field at interior column 20.
        EXPECT_EQ(text_of(s, 11, 19, 1), "\xd5");
        EXPECT_EQ(text_of(s, 11, 60, 1), "\xb8");
        EXPECT_EQ(text_of(s, 11, 21, 38), " Please Enter Menu Selector Character ");
    }
    EXPECT_EQ(text_of(waits.screens[0], 12, 40, 1), "/");
    EXPECT_EQ(settings.menu_selector, '*');
    EXPECT_EQ(menu_bar->selector_key, '*');
    std::string stored = read_bytes(cfg);
    ASSERT_EQ(stored.size(), SETTINGS_BYTES);
    EXPECT_EQ(stored[5], '*');
    EXPECT_TRUE(config_check_words_valid(reinterpret_cast<const uint8_t*>(stored.data())));
    // At once: the status line and the menu bar.
    Screen after = snapshot();
    EXPECT_NE(text_of(after, 20, 0, 80).find("'*' for Menus"), std::string::npos);
    for (int r = 0; r < 25; ++r)
        if (r != 20) { EXPECT_EQ(text_of(after, r, 0, 80), text_of(before, r, 0, 80)) << r; }
    mem_console_reset();
    push({KC_ESC});
    EXPECT_EQ(run_menu_bar('*', menu_bar, "~~Using the Menu System"), 0);
    EXPECT_EQ(run_menu_bar('/', menu_bar, "~~Using the Menu System"), -1);

    // Esc keeps the selector and writes nothing.
    fs::remove(cfg);
    steps({typed("#"), {KC_ESC}});
    set_menu_selector();
    EXPECT_EQ(settings.menu_selector, '*');
    EXPECT_FALSE(exists(cfg));
}

TEST_F(ConfigCommands, DefineEditorWindowAndWhatItStores) {
    std::vector<int> keys = typed("EDIT %name%");
    keys.push_back(KC_ENTER);
    steps({keys});
    EXPECT_TRUE(define_editor());
    ASSERT_GE(waits.screens.size(), 1u);
    const Screen& s = waits.screens[0];
    // Interior 78 x 3 at row 3 + (16 - 3) / 2 = 9 (frame), column 0; the footer in the
    // menu-bar colour.
    EXPECT_EQ(text_of(s, 9, 0, 1), "\xd5");
    EXPECT_EQ(text_of(s, 9, 79, 1), "\xb8");
    EXPECT_NE(text_of(s, 9, 0, 80).find(" Define External Editor "), std::string::npos);
    const std::string footer = "\"%name%\" Becomes Database Name \xb3 \x11\xc4\xd9 Saves \xb3 ESC Aborts";
    size_t at = text_of(s, 13, 0, 80).find(footer);
    ASSERT_NE(at, std::string::npos) << text_of(s, 13, 0, 80);
    EXPECT_TRUE(run_has_attr(s, 13, int(at), int(footer.size()), 0x70));
    EXPECT_STREQ(settings.editor_command, "EDIT %name%");
    std::string stored = read_bytes(cfg);
    ASSERT_EQ(stored.size(), SETTINGS_BYTES);
    EXPECT_EQ(stored.substr(6, 12), std::string("EDIT %name%\0", 12));

    // Esc keeps the command; the field starts from it.
    steps({{'x', KC_ESC}});
    EXPECT_FALSE(define_editor());
    EXPECT_EQ(text_of(waits.screens[0], 11, 2, 12), "EDIT %name% ");
    EXPECT_STREQ(settings.editor_command, "EDIT %name%");
}

// A stand-in editor: writes its arguments (one per line, in brackets) and its working
// directory to the log, then leaves for another directory.
class EditQuiz : public ConfigCommands {
protected:
    void SetUp() override {
        ConfigCommands::SetUp();
        log = box.root + "/edit.log";
        write_bytes(box.pa + "/EDIT",
                    "#!/bin/sh\n{ for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; pwd; } >'" + log +
                        "'\ncd /\n");
        chmod((box.pa + "/EDIT").c_str(), 0755);
        quiz = box.work + "/My Quiz \xc3\xa9t\xc3\xa9.DEF";   // blanks and non-ASCII letters
        write_bytes(quiz, "Q=1\n");
    }
    void set_command(const char* command) {
        std::memset(settings.editor_command, 0, sizeof settings.editor_command);
        std::strncpy(settings.editor_command, command, EDITOR_COMMAND_LIMIT);
    }
    std::string log;
    std::string quiz;
};

TEST_F(EditQuiz, TheEditorGetsThePathAsOneArgumentAndTheScreenComesBack) {
    set_command("EDIT %name%");
    window_print_at(main_window, 2, 2, "the program's screen");
    Screen before = snapshot();
    edit_quiz(quiz.c_str());
    EXPECT_EQ(read_bytes(log), "[" + quiz + "]\n" + box.work + "\n");
    EXPECT_EQ(fs::current_path().string(), box.work);
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(screen_started());
    EXPECT_TRUE(waits.screens.empty()) << "no message";

    // The name given gets ".DEF" in place of its extension.
    fs::remove(log);
    edit_quiz((box.work + "/My Quiz \xc3\xa9t\xc3\xa9.txt").c_str());
    EXPECT_EQ(read_bytes(log), "[" + quiz + "]\n" + box.work + "\n");
}

TEST_F(EditQuiz, WithoutACommandVisualOrEditorIsUsed) {
    set_command("");
    {
        EnvGuard visual("VISUAL", nullptr);
        EnvGuard editor("EDITOR", "EDIT -x");
        edit_quiz(quiz.c_str());
        EXPECT_EQ(read_bytes(log), "[-x]\n[" + quiz + "]\n" + box.work + "\n");
    }
    // Neither: nothing runs and nothing is said.
    fs::remove(log);
    EnvGuard visual("VISUAL", nullptr);
    EnvGuard editor("EDITOR", nullptr);
    Screen before = snapshot();
    edit_quiz(quiz.c_str());
    EXPECT_FALSE(exists(log));
    EXPECT_TRUE(waits.screens.empty());
    EXPECT_EQ(snapshot(), before);
}

TEST_F(EditQuiz, FailuresAreReportedAndDefineEditorOffered) {
    // An editor that is nowhere along PATH.
    set_command("nosuch-editor %name%");
    steps({{KC_ENTER}});
    edit_quiz(quiz.c_str());
    ASSERT_EQ(waits.screens.size(), 1u);
    EXPECT_NE(screen_text(waits.screens[0]).find("Unable to locate NOSUCH-EDITOR"), std::string::npos)
        << screen_text(waits.screens[0]);
    EXPECT_TRUE(screen_started());

    // The system cannot start it for lack of room (an environment string beyond what
    // exec takes): the memory message.
    set_command("EDIT %name%");
    {
        EnvGuard huge("NORV_TEST_HUGE", std::string(200 * 1024, 'h').c_str());
        steps({{KC_ENTER}});
        edit_quiz(quiz.c_str());
    }
    ASSERT_EQ(waits.screens.size(), 1u);
    EXPECT_NE(screen_text(waits.screens[0]).find("Insufficient Memory To Spawn Editor"), std::string::npos)
        << screen_text(waits.screens[0]);
    EXPECT_FALSE(exists(log));

    // 17 words: the message, then Define Editor; Esc there runs nothing.
    set_command("EDIT 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 %name%");
    steps({{KC_ENTER}, {KC_ESC}});
    edit_quiz(quiz.c_str());
    ASSERT_EQ(waits.screens.size(), 2u);
    EXPECT_NE(screen_text(waits.screens[0]).find("Too many arguments to editor (16 allowed)"),
              std::string::npos);
    EXPECT_NE(screen_text(waits.screens[1]).find("Define External Editor"), std::string::npos);
    EXPECT_FALSE(exists(log));

    // Too long with the path: the two lines, then Define Editor; a shorter command
    // given there is used at once.
    std::string long_arg(240, 'a');
    set_command(("EDIT " + long_arg + " %name%").c_str());
    std::vector<int> keys = typed("EDIT %name%");
    keys.push_back(KC_ENTER);
    steps({{KC_ENTER}, keys});
    edit_quiz(quiz.c_str());
    ASSERT_GE(waits.screens.size(), 1u);
    std::string shown = screen_text(waits.screens[0]);
    EXPECT_NE(shown.find("Editor command name plus name of database"), std::string::npos) << shown;
    EXPECT_NE(shown.find("exceeds the allowable command length."), std::string::npos);
    EXPECT_EQ(read_bytes(log), "[" + quiz + "]\n" + box.work + "\n");
    EXPECT_STREQ(settings.editor_command, "EDIT %name%");
}

}  // namespace
