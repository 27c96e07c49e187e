#include "shell/program.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/notes.h"
#include "winlib/colors.h"
#include "winlib/screen.h"

Window* main_window = nullptr;
Window* status_window = nullptr;
bool batch_mode = false;

namespace {

bool leaving = false;

void show_plain_box(const char* const* lines) {
    const char* prompt = " Press any key to continue ";
    int count = 0;
    int width = int(std::strlen(prompt));
    for (const char* const* p = lines; *p; ++p, ++count) width = std::max(width, int(std::strlen(*p)));
    width = std::min(width + 2, int(screen_columns) - 2);
    int height = count + 2;
    Window* box = open_window(0, (screen_rows - height) / 2, (screen_columns - width) / 2, width,
                              height, current_colors.menu_char, current_colors.menu_char);
    if (!box) return;
    set_window_title(box, "Problem");
    for (int i = 0; i < count; ++i) window_print_centered(box, i, lines[i]);
    window_print_centered_attr(box, height - 1, prompt, current_colors.menu_bar);
    get_key();
    close_window(box);
}

}  // namespace

void show_shell_message(const char* const* lines) {
    if (screen_started()) {
        show_plain_box(lines);
        if (have_terminal()) return;
    }
    // Without a terminal nobody sees the screen: the message goes to standard error.
    for (const char* const* p = lines; *p; ++p) std::fprintf(stderr, "%s\n", *p);
}

void leave_program(int status) {
    if (!leaving) {
        leaving = true;
        // End a quiz in progress as ABORTED (end_quiz) -- wired with the quiz run.
        if (screen_started()) set_idle_handler(nullptr);
        // Destroy the menu bar -- wired with the menu bar.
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
