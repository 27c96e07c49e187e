#include "shell/program.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "quiz/completion.h"
#include "shell/notes.h"
#include "winlib/message.h"
#include "platform/cp437.h"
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
    // Without a terminal nobody sees the screen: the message goes to standard error,
    // in the terminal's own encoding.
    for (const char* const* p = lines; *p; ++p) std::fprintf(stderr, "%s\n", text_for_file(*p).c_str());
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
    if (!leaving) {
        try {
            show_shell_message(lines);
        } catch (const std::bad_alloc&) {
            // Not even the message box fits: the way out goes on without it.
        }
    }
    leave_program(1);
}

void run_guarded(void (*body)(int, char**), int argc, char** argv) {
    bool out_of_memory = false;
    try {
        body(argc, argv);
    } catch (const std::bad_alloc&) {
        out_of_memory = true;   // handled outside the catch, the exception freed first
    }
    if (out_of_memory) fail_out_of_memory();
    leave_program(0);
}

int query_dos_version() { return 710; }
