#include "shell/program.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "quiz/completion.h"
#include "shell/notes.h"
#include "winlib/message.h"
#include "winlib/screen.h"

Window* main_window = nullptr;
Window* status_window = nullptr;
MenuBar* menu_bar = nullptr;
bool batch_mode = false;

namespace {

bool leaving = false;

}  // namespace

void show_shell_message(const char* const* lines) {
    if (screen_started()) {
        show_message(lines);
        if (have_terminal()) return;
    }
    // Without a terminal nobody sees the screen: the message goes to standard error.
    for (const char* const* p = lines; *p; ++p) std::fprintf(stderr, "%s\n", *p);
}

void leave_program(int status) {
    if (!leaving) {
        leaving = true;
        end_quiz(TERMINATION_ABORTED);
        if (screen_started()) set_idle_handler(nullptr);
        if (menu_bar) destroy_menu_bar(menu_bar);
        menu_bar = nullptr;
        remove_notes();
        if (status_window) close_window(status_window);
        status_window = nullptr;
        if (main_window) close_window(main_window);
        main_window = nullptr;
    }
    shutdown_screen();
    std::fflush(nullptr);
    std::exit(status);
}

void fail_out_of_memory() {
    static const char* const lines[] = {"Insufficient memory!", nullptr};
    if (!leaving) show_shell_message(lines);
    leave_program(1);
}

int query_dos_version() { return 710; }
