#include "shell/names.h"

#include <algorithm>
#include <cstring>

#include "shell/program.h"
#include "winlib/colors.h"
#include "winlib/prompt.h"
#include "winlib/window.h"


const char NAME_PROMPT_HINT[] = " \x11\xC4\xD9 Continue \xB3 ESC  Abort ";

namespace {

constexpr int MIN_NAME_CHARS = 2;

KeyCode ask_name(const char* prompt, char* buffer, const char* help_topic) {
    int longest = std::max(int(std::strlen(prompt)), 28) - 1;
    int width = std::max(longest, NAME_MAX_CHARS) + 2;
    int row = (int(screen_rows) - 6) / 2;
    int column = (int(screen_columns) - width - 2) / 2;
    Window* window = open_window(0, row, column, width, 4, current_colors.interior,
                                 current_colors.border);
    if (window == nullptr) fail_out_of_memory();
    set_window_title(window, prompt);
    window_print_centered_attr(window, 3, NAME_PROMPT_HINT, current_colors.menu_bar);
    show_window_cursor(window, 1);
    // A modal prompt: the status line's clock pauses while it is open.
    uint8_t had_prompt = dialog_flags & DLG_PROMPT;
    dialog_flags |= DLG_PROMPT;

    KeyCode key;
    for (;;) {
        key = edit_field(window, 1, (width - NAME_MAX_CHARS) / 2, buffer, NAME_MAX_CHARS, help_topic,
                         nullptr);
        if (key == KC_ESC) break;
        if (key == KC_ENTER && std::strlen(buffer) >= MIN_NAME_CHARS) break;
        // The idle handler ended the wait (a time limit ran out): the prompt ends as
        // with Esc rather than asking the handler again and again.
        if (key == KC_NONE) {
            key = KC_ESC;
            break;
        }
    }
    if (!had_prompt) dialog_flags &= uint8_t(~DLG_PROMPT);
    close_window(window);
    return key;
}

}  // namespace

KeyCode ask_student_name() {
    return ask_name("Please Enter Your Name", student_name, "~~Entering Your Name");
}

KeyCode ask_administrator_name() {
    return ask_name("Please Enter the Administrator's Name", administrator_name,
                    "~~Entering The Administrator's Name");
}
