/*
 * Holds the menus as static data for the menu bar. In each array the first entry is the heading,
 * with command 0 unless the menu has no items, and an empty entry marks the end. The command
 * numbers are those dispatch_command acts on, so a new item needs a case there too.
 */
#include "shell/menu_table.h"

#include <string>

#include "shell/command_line.h"

namespace {

// The letter is given as it is written in the text, hence the lower-case 'x' of Exit.
MenuEntry file_menu[] = {
    {"File", 'F', 0, "~~File Operations"},
    {"Open Database", 'O', CMD_OPEN_DATABASE, "~~Open Database"},
    {"Restore Database", 'R', CMD_RESTORE_DATABASE, "~~Restore Database"},
    {"Save Database", 'S', CMD_SAVE_DATABASE, "~~Save Database"},
    {"Close Database", 'C', CMD_CLOSE_DATABASE, "~~Close Database"},
    {"Shell To DOS", 'D', CMD_SHELL_TO_DOS, "~~Shell to DOS"},
    {"Exit", 'x', CMD_EXIT, "~~Exit to DOS"},
    {},
};

MenuEntry view_menu[] = {
    {"View", 'V', 0, "~~Mode Selection"},
    {"Sequential", 'S', CMD_SEQUENTIAL, "~~Sequential"},
    {"Random", 'R', CMD_RANDOM, "~~Random"},
    {"View All", 'A', CMD_VIEW_ALL, "~~View All"},
    {"View Unanswered", 'U', CMD_VIEW_UNANSWERED, "~~View Unanswered"},
    {"Clear", 'C', CMD_CLEAR, "~~Clear"},
    {},
};

// No items: choosing the menu runs its command.
MenuEntry name_menu[] = {
    {"Name", 'N', CMD_NAME, "~~The Name Command"},
    {},
};

// Letters do not repeat among the items: Edit Quiz has 'E', so the two exports use 'S' and 'x'.
MenuEntry utilities_menu[] = {
    {"Utilities", 'U', 0, "~~Utilities"},
    {"Edit Quiz", 'E', CMD_EDIT_QUIZ, "~~Editing a Quiz"},
    {"Compile Quiz", 'C', CMD_COMPILE_QUIZ, "~~Compiling a New Quiz"},
    {"List Compiled Quiz", 'L', CMD_LIST_COMPILED_QUIZ, "~~Printing a Compiled Quiz"},
    {"Decode Score File", 'D', CMD_DECODE_SCORE_FILE, "~~Decoding a Score File"},
    {"Export Score Summary", 'S', CMD_EXPORT_SCORE_SUMMARY, "~~Exporting Score File Summary"},
    {"Export Score File", 'x', CMD_EXPORT_SCORE_FILE, "~~Exporting a Score File"},
    {},
};

MenuEntry configuration_menu[] = {
    {"Configuration", 'C', 0, "~~Configuration"},
    {"Set Screen Colors", 'S', CMD_SET_SCREEN_COLORS, "~~Set Screen Colors"},
    {"Set Menu Selector", 'M', CMD_SET_MENU_SELECTOR, "~~Set Menu Selector"},
    {"Set Password", 'P', CMD_SET_PASSWORD, "~~Setting the Password"},
    {"Define Editor", 'E', CMD_DEFINE_EDITOR, "~~Defining an External Editor"},
    {},
};

}  // namespace

// The order here is the order of the menus, and the null pointer ends the list.
MenuEntry* menu_table[] = {file_menu, view_menu, name_menu, utilities_menu, configuration_menu,
                           nullptr};

// The static string is built on the first call and keeps the returned pointer valid afterwards.
const char* menu_bar_title() {
    static const std::string title = std::string(title_line()) + "  Keldrake Software";
    return title.c_str();
}
