/*
 * Runs the Configuration commands and launches the editor on a quiz definition. The three
 * configuration commands share one pattern: prompt, and only when Enter ended the prompt copy the
 * result into the global settings and save them, so leaving a prompt otherwise changes nothing
 * stored. Editing first settles on a path, then builds an argument list from the stored command or
 * the environment. While that list is too long, the user is sent back to the editor prompt and the
 * list is built again.
 */
#include "shell/config_commands.h"

#include <cstdlib>
#include <cstring>

#include "shell/program.h"
#include "shell/settings.h"
#include "winlib/child_program.h"
#include "winlib/color_screen.h"
#include "winlib/colors.h"
#include "winlib/file_select.h"
#include "winlib/message.h"
#include "platform/cp437.h"
#include "platform/fileio.h"
#include "winlib/prompt.h"
#include "winlib/screen.h"
#include "winlib/window.h"

namespace {

constexpr int EDITOR_FIELD = 76;

// The box takes a list ended by a null pointer, which is added here. Only pointers are copied, so
// the texts must live until the call returns.
void message(std::initializer_list<const char*> texts) {
    std::vector<const char*> lines(texts);
    lines.push_back(nullptr);
    show_shell_message(lines.data());
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Splits at runs of blanks and knows no quoting, so a word can never contain a blank. Empty or
// all-blank text gives an empty list.
std::vector<std::string> split_words(const std::string& text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_blank(text[i])) ++i;
        size_t start = i;
        while (i < text.size() && !is_blank(text[i])) ++i;
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    return words;
}

// Only a whole word counts: "%NAME%" matches, "-f%name%" does not and is passed on literally.
bool is_name_word(const std::string& word) {
    static const char NAME[] = "%name%";
    if (word.size() != sizeof NAME - 1) return false;
    for (size_t i = 0; i < word.size(); ++i) {
        char c = word[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != NAME[i]) return false;
    }
    return true;
}

// A variable that is set but blank counts as unset, so a blank VISUAL still lets EDITOR be used.
// The result points into the environment and is not owned by the caller.
const char* environment_editor() {
    for (const char* variable : {"VISUAL", "EDITOR"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && !split_words(value).empty()) return value;
    }
    return nullptr;
}

std::string upper_case(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return text;
}

}  // namespace

EditorArguments editor_arguments(const char* command, const std::string& path,
                                 std::vector<std::string>& args) {
    args.clear();
    // Lengths count characters as the screen shows them.
    size_t length = 0;
    // A null, empty or all-blank command falls through to the environment's editor.
    if (command != nullptr && command[0] != '\0' && !split_words(command).empty()) {
        std::vector<std::string> words = split_words(command);
        if (int(words.size()) > EDITOR_WORDS_MAX) return EditorArguments::too_many;
        for (const std::string& word : words) {
            if (is_name_word(word)) {
                args.push_back(path);
                // The path goes into the list in its file system form, but its length is measured
                // in screen text, where one character may take a different number of bytes.
                length += text_from_file(path).size() + 1;
            } else {
                args.push_back(text_for_file(word));
                length += word.size() + 1;
            }
        }
    } else {
        const char* editor = environment_editor();
        if (editor == nullptr) return EditorArguments::none;
        std::vector<std::string> words = split_words(editor);
        // The path appended below takes one of the 16 places, so the environment's editor may have
        // at most 15 words.
        if (int(words.size()) + 1 > EDITOR_WORDS_MAX) return EditorArguments::too_many;
        for (const std::string& word : words) {
            args.push_back(word);
            length += text_from_file(word).size() + 1;
        }
        args.push_back(path);
        length += text_from_file(path).size() + 1;
    }
    // With "vi" and a path of 10 characters the length is 3 + 11 = 14, separators included. A
    // total of 259 still passes; 260 empties the list so that no caller runs a partial one.
    if (length >= size_t(EDITOR_LINE_MAX)) {
        args.clear();
        return EditorArguments::too_long;
    }
    return EditorArguments::ok;
}

void set_screen_colors() {
    uint8_t colors[5];
    if (configure_colors(colors, "~~Setting the Screen Colors") != KC_ENTER) return;
    settings.colors = current_colors;
    save_settings();
}

void set_menu_selector() {
    // The frame adds 2 to each dimension, giving 3 rows and 42 columns. On a screen of 25 by 80
    // the window opens at row 11, column 19.
    int row = (int(screen_rows) - 3) / 2;
    int column = (int(screen_columns) - 42) / 2;
    Window* window = open_window(0, row, column, 40, 1, current_colors.interior,
                                 current_colors.border);
    if (window == nullptr) return;
    set_window_title(window, "Please Enter Menu Selector Character");
    show_window_cursor(window, 1);
    char field[2] = {char(settings.menu_selector), '\0'};
    KeyCode key;
    // Enter on a character that is not allowed asks again, keeping the field; any other ending key
    // leaves the loop at once.
    do {
        key = edit_field(window, 0, 20, field, 1, "~~Entering The Menu Selector Character", nullptr);
    } while (key == KC_ENTER && !valid_menu_selector(uint8_t(field[0])));
    close_window(window);
    if (key != KC_ENTER) return;
    settings.menu_selector = uint8_t(field[0]);
    // The menu bar holds its own copy of the selector, so changing the settings alone would not
    // reach it.
    if (menu_bar != nullptr) menu_bar->selector_key = settings.menu_selector;
    save_settings();
}

bool define_editor() {
    // Without a main window, fixed margins stand in: 25 rows give an interior of 16 from row 3, so
    // the prompt opens at row 3 + 13 / 2 = 9.
    int interior = main_window != nullptr ? main_window->height : int(screen_rows) - 9;
    int top = main_window != nullptr ? main_window->row : 3;
    int row = top + (interior - 3) / 2;
    int column = (int(screen_columns) - 80) / 2;
    Window* window = open_window(0, row, column < 0 ? 0 : column, 78, 3, current_colors.interior,
                                 current_colors.border);
    if (window == nullptr) fail_out_of_memory();
    set_window_title(window, "Define External Editor");
    set_window_footer(window,
                      "\"%name%\" Becomes Database Name \xb3 \x11\xc4\xd9 Saves \xb3 ESC Aborts",
                      current_colors.menu_bar);
    show_window_cursor(window, 1);
    // The zeroed extra byte ends the text even when all 76 characters are filled by the copy
    // below.
    char field[EDITOR_FIELD + 1] = {};
    size_t kept = strnlen(settings.editor_command, EDITOR_FIELD);
    std::memcpy(field, settings.editor_command, kept);
    KeyCode key = edit_field(window, 1, 1, field, EDITOR_FIELD, "~~Assigning the Editor Command",
                             nullptr);
    close_window(window);
    if (key != KC_ENTER) return false;
    // Clearing the whole array first leaves nothing of a longer old command behind the new one.
    std::memset(settings.editor_command, 0, sizeof settings.editor_command);
    std::strncpy(settings.editor_command, field, EDITOR_COMMAND_LIMIT);
    save_settings();
    return true;
}

void edit_quiz(const char* name) {
    std::string path;
    if (name != nullptr) {
        path = replace_extension(name, ".DEF");
    } else {
        int rows = main_window != nullptr ? main_window->height : int(screen_rows) - 9;
        if (!select_file(path, "*.DEF", "Select File", rows, "~~Selecting a File to Edit")) return;
    }
    std::vector<std::string> args;
    // Each pass reads the settings afresh, so a command just entered is tried at once. Aborting
    // the prompt gives up the edit, and having no editor at all ends it silently.
    for (;;) {
        EditorArguments built = editor_arguments(settings.editor_command, path, args);
        if (built == EditorArguments::ok) break;
        if (built == EditorArguments::none) return;
        if (built == EditorArguments::too_many)
            message({"Too many arguments to editor (16 allowed)"});
        else
            message({"Editor command name plus name of database",
                     "exceeds the allowable command length."});
        if (!define_editor()) return;
    }
    ChildResult result = run_child_program(args, "");
    if (result == ChildResult::no_memory) {
        message({"Insufficient Memory To Spawn Editor"});
    } else if (result == ChildResult::not_found) {
        // A list that was accepted has at least one word, so the first element exists. The string
        // must outlive the call, which gets only its pointer.
        std::string text = "Unable to locate " + upper_case(text_from_file(args[0]));
        message({text.c_str()});
    }
}
