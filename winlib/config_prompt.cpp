/*
 * Asks for a directory in a small centred window and hands the typed text back to the
 * configuration loader. Installing ask_config_directory in the loader's hook makes it available;
 * the cursor and the prompt flag are restored on return.
 */
#include "winlib/config_prompt.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "winlib/colors.h"
#include "winlib/config_file.h"
#include "winlib/prompt.h"
#include "winlib/screen.h"
#include "winlib/window.h"

namespace {

constexpr int DIRECTORY_FIELD = 64;     // cells of the field
constexpr int DIRECTORY_BYTES = 4096;   // the directory typed: up to 4095 bytes

}  // namespace

bool ask_config_directory(const char* prompt, const char* help_topic, std::string& directory) {
    // On an 80 x 25 screen the 59-character English prompt needs 63 cells, so the field's 64
    // decide: row 11, column 7.
    int width = std::max(int(std::strlen(prompt)) + 4, DIRECTORY_FIELD);
    width = std::min(width, int(screen_columns) - 2);
    int row = (int(screen_rows) - 3) / 2;
    int column = std::max(0, (int(screen_columns) - width - 2) / 2);

    int cursor_row = 0;
    int cursor_column = 0;
    get_cursor(&cursor_row, &cursor_column);
    uint8_t had_prompt = dialog_flags & DLG_PROMPT;
    dialog_flags |= DLG_PROMPT;
    Window* window = open_window(0, row, column, width, 1, current_colors.interior,
                                 current_colors.border);
    if (window == nullptr) {
        if (!had_prompt) dialog_flags &= uint8_t(~DLG_PROMPT);
        return false;
    }
    set_window_title(window, prompt);

    std::vector<char> field(DIRECTORY_BYTES, '\0');
    // Copies at most 4095 bytes into a zeroed buffer, so the last byte stays a terminator.
    std::strncpy(field.data(), directory.c_str(), DIRECTORY_BYTES - 1);
    int field_width = std::min(DIRECTORY_FIELD, int(window->width));
    KeyCode key = edit_field_scrolled(window, 0, 0, field.data(), DIRECTORY_BYTES - 1, field_width,
                                      help_topic, nullptr);
    close_window(window);
    set_cursor(cursor_row, cursor_column);
    if (!had_prompt) dialog_flags &= uint8_t(~DLG_PROMPT);

    // Esc leaves directory untouched; an emptied field clears it and also returns false.
    if (key == KC_ESC) return false;
    directory = field.data();
    return !directory.empty();
}

void install_config_directory_prompt() { config_directory_prompt = ask_config_directory; }
