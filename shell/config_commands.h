// The Configuration menu's commands (Set Screen Colors, Set Menu Selector, Define
// Editor) and Edit Quiz, which runs the user's editor on a definition file.
#pragma once
#include <string>
#include <vector>

// The colour screen; after Enter the colours are saved in the configuration file.
void set_screen_colors();

// The one-character prompt for the key that opens the menus: a blank, a control
// character or a byte above 126 is not accepted. After Enter the new selector opens the
// menus at once and is saved.
void set_menu_selector();

// The editor command prompt; true when a new command was stored (and saved).
bool define_editor();

// Runs the editor on the definition file name (".DEF" put in place of its extension),
// or on one the user chooses when name is null.
void edit_quiz(const char* name);

enum class EditorArguments {
    ok,         // args holds the program and its arguments
    none,       // no editor: neither a command, nor VISUAL or EDITOR
    too_many,   // more than 16 words
    too_long,   // 260 characters or more, counting one separator after each argument
};

constexpr int EDITOR_WORDS_MAX = 16;
constexpr int EDITOR_LINE_MAX = 260;

// The argument list for editing path (the file system's name). With an editor command
// (screen text): its words, each word "%name%" (in any letter case) replaced by the
// path. Without one: the words of $VISUAL, else of $EDITOR, followed by the path.
EditorArguments editor_arguments(const char* command, const std::string& path,
                                 std::vector<std::string>& args);
