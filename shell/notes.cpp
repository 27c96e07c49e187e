/*
 * Shows short notes and a compile's progress in small centred boxes. Each kind has one window
 * pointer, so a new note replaces the old one, while progress is rewritten in place. When a window
 * cannot be opened, the text is dropped and the caller is not told.
 */
#include "shell/notes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "winlib/colors.h"
#include "winlib/screen.h"
#include "winlib/window.h"

namespace {

Window* note_window = nullptr;
Window* progress_window = nullptr;

// An interior width that, with its frame, fits the screen.
int fitting_width(int width) { return std::max(1, std::min(width, int(screen_columns) - 2)); }

void close_note() {
    if (note_window) close_window(note_window);
    note_window = nullptr;
}

}  // namespace

// A null text only removes the present note. Without wait, the note stays until the next show_note
// or remove_notes.
void show_note(const char* text, bool wait) {
    close_note();
    if (!text) return;
    // The 27 makes room for the 25-character footer, so a waiting note is at least 29 wide where
    // the screen allows.
    int width = fitting_width(std::max(int(std::strlen(text)), wait ? 27 : 0) + 2);
    int row = (screen_rows - 3) / 2;
    int column = std::max(0, (int(screen_columns) - width - 2) / 2);
    note_window = open_window(0, row, column, width, 1, current_colors.interior,
                              current_colors.border);
    if (!note_window) return;
    window_print_centered(note_window, 0, text);
    if (!wait) return;
    set_window_footer(note_window, "Press any key to continue", current_colors.menu_bar);
    get_key();
    close_note();
}

void show_progress(const char* title, int pass, const char* label, int32_t number) {
    if (!title) {
        if (progress_window) close_window(progress_window);
        progress_window = nullptr;
        return;
    }
    char first[160];
    char second[160];
    std::snprintf(first, sizeof first, "%s... please wait", title);
    std::snprintf(second, sizeof second, "Pass %d, %s %ld", pass, label ? label : "",
                  long(number));
    // The width is set by the first call only; the 8 spare columns let the numbers grow in later
    // ones.
    if (!progress_window) {
        int width = fitting_width(int(std::max(std::strlen(first), std::strlen(second))) + 8);
        int row = (screen_rows - 4) / 2;
        int column = std::max(0, (int(screen_columns) - width - 2) / 2);
        progress_window = open_window(0, row, column, width, 2, current_colors.interior,
                                      current_colors.border);
        if (!progress_window) return;
    } else {
        clear_window(progress_window);
    }
    window_print_centered(progress_window, 0, first);
    window_print_centered(progress_window, 1, second);
}

void remove_notes() {
    show_progress(nullptr, 0, nullptr, 0);
    close_note();
}
