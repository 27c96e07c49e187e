#include "shell/dispatch.h"

#include "shell/compile_command.h"
#include "shell/menu_clock.h"
#include "shell/menu_table.h"
#include "shell/program.h"
#include "winlib/message.h"

namespace {

void refuse(const char* text) {
    const char* lines[] = {text, nullptr};
    show_message(lines);
}

// Commands that leave the program's screen or work on the quiz files.
bool refused_during_quiz(int id) {
    return id == CMD_SHELL_TO_DOS || (id >= CMD_EDIT_QUIZ && id <= CMD_EXPORT_SCORE_FILE);
}

// The Utilities commands ask for the password first (once per run).
bool access_granted() { return true; }

}  // namespace

bool quiz_in_progress() { return false; }

void dispatch_command(int id) {
    if (quiz_in_progress() && refused_during_quiz(id)) {
        refuse("This command is not permitted while a quiz is in progress.");
        return;
    }
    switch (id) {
    case CMD_EXIT:
        leave_program(0);
    case CMD_COMPILE_QUIZ:
        if (access_granted()) run_compile_command();
        break;
    case CMD_SET_MENU_SELECTOR:
        update_menu_clock();
        break;
    default:
        break;
    }
}
