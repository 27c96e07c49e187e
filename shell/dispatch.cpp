/*
 * Turns a menu command number into the call that performs it. Control passes up to two gates:
 * commands barred during a quiz are refused before the switch, and the commands on quiz and score
 * files then need the password. The quiz state is asked anew for each command and not kept here.
 */
#include "shell/dispatch.h"

#include "quiz/completion.h"
#include "data/database.h"
#include "quiz/quiz_run.h"
#include "shell/command_line.h"
#include "shell/compile_command.h"
#include "shell/config_commands.h"
#include "shell/menu_clock.h"
#include "shell/menu_table.h"
#include "shell/names.h"
#include "shell/password.h"
#include "shell/program.h"
#include "shell/utility_commands.h"
#include "winlib/dos_shell.h"
#include "winlib/message.h"

namespace {

void refuse(const char* text) {
    const char* lines[] = {text, nullptr};
    show_message(lines);
}

// Commands that leave the program's screen or work on quiz files.
bool refused_during_quiz(int id) {
    // Relies on the numbers being consecutive: 14 to 19 are refused, while 21, the screen colours,
    // stays available. A command numbered into that range is refused too.
    return id == CMD_SHELL_TO_DOS || (id >= CMD_EDIT_QUIZ && id <= CMD_EXPORT_SCORE_FILE);
}

}  // namespace

bool quiz_in_progress() { return database_is_open(); }

void dispatch_command(int id) {
    if (quiz_in_progress() && refused_during_quiz(id)) {
        refuse("This command is not permitted while a quiz is in progress.");
        return;
    }
    switch (id) {
    case CMD_OPEN_DATABASE:
        // The running quiz must be ended before another is started; restoring follows the same
        // order and differs only in the extension.
        end_quiz(TERMINATION_RELOADED);
        start_quiz(nullptr, ".NV", true);
        break;
    case CMD_RESTORE_DATABASE:
        end_quiz(TERMINATION_RELOADED);
        start_quiz(nullptr, ".SAV", true);
        break;
    case CMD_SAVE_DATABASE:
        end_quiz(TERMINATION_SAVED);
        break;
    case CMD_CLOSE_DATABASE:
        end_quiz(TERMINATION_ABORTED);
        break;
    case CMD_SHELL_TO_DOS:
        shell_to_dos("NORV");
        break;
    case CMD_EXIT:
        // Must not return: with no break here, control would run on into the next case.
        leave_program(0);
    case CMD_SEQUENTIAL:
        set_presentation_order(ORDER_SEQUENTIAL);
        break;
    case CMD_RANDOM:
        set_presentation_order(ORDER_RANDOM);
        break;
    case CMD_VIEW_ALL:
        set_view_filter(VIEW_ALL);
        break;
    case CMD_VIEW_UNANSWERED:
        set_view_filter(VIEW_UNANSWERED);
        break;
    case CMD_CLEAR:
        clear_quiz();
        break;
    case CMD_NAME:
        // An open database alone does not block the change; a score file name must be present as
        // well.
        if (quiz_in_progress() && score_file_name()[0] != '\0')
            refuse("You may not change your name while a quiz is in progress.");
        else
            ask_student_name();
        break;
    case CMD_EDIT_QUIZ:
        // Once access is granted, later checks in the same run pass without a prompt. A failed
        // check simply skips the command.
        if (check_password()) edit_quiz(nullptr);
        break;
    case CMD_COMPILE_QUIZ:
        if (check_password()) run_compile_command();
        break;
    case CMD_LIST_COMPILED_QUIZ:
        if (check_password()) run_listing_command();
        break;
    case CMD_DECODE_SCORE_FILE:
        if (check_password()) run_decode_command();
        break;
    case CMD_EXPORT_SCORE_SUMMARY:
        if (check_password()) run_export_summary_command();
        break;
    case CMD_EXPORT_SCORE_FILE:
        if (check_password()) run_export_file_command();
        break;
    case CMD_SET_SCREEN_COLORS:
        set_screen_colors();
        break;
    case CMD_SET_MENU_SELECTOR:
        // The status line shows the new selector at once.
        set_menu_selector();
        update_menu_clock();
        break;
    case CMD_SET_PASSWORD:
        // Makes the password check itself, so none is needed here.
        set_password();
        break;
    case CMD_DEFINE_EDITOR:
        // Whether a command was stored matters only to the edit loop, so the result is dropped.
        define_editor();
        break;
    default:
        break;
    }
}
