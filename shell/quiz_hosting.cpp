/*
 * Gives the quiz code its callbacks into the shell, and joins the quiz's idle step to the menu
 * clock.
 */
#include "shell/quiz_hosting.h"

#include "quiz/completion.h"
#include "quiz/quiz_host.h"
#include "quiz/score_entry.h"
#include "quiz/status_panel.h"
#include "shell/menu_clock.h"
#include "shell/names.h"
#include "shell/program.h"
#include "shell/settings.h"

namespace {

// Looked up at each call, so a window opened or closed later is seen.
Window* host_main_window() { return main_window; }

uint8_t host_menu_selector() { return settings.menu_selector; }

}  // namespace

void install_quiz_host() {
    QuizHost host;
    host.main_window = host_main_window;
    host.menu_selector = host_menu_selector;
    host.ask_student_name = ask_student_name;
    host.ask_administrator_name = ask_administrator_name;
    host.busy = update_menu_clock;
    set_quiz_host(&host);
    install_score_file_dialogs();
}

// The quiz's answer is held back until the clock is updated, even when it ends the wait.
int shell_idle() {
    int keep_waiting = quiz_idle();
    update_menu_clock();
    return keep_waiting;
}
