// The message box lives in a window record of its own over the message-box reserve, so
// it can be shown when no memory is left; it is also the out-of-memory report.
#include "winlib/message.h"

#include <algorithm>
#include <cstring>

#include "winlib/text_lookup.h"
#include "winlib/colors.h"
#include "winlib/window.h"

namespace {

constexpr int TEXT_CHARS = 80;

const char* const TITLE_TEXT = "Problem";
const char* const PROMPT_TEXT = " Press any key to continue ";
const char* const CRITICAL_PROMPT_TEXT = " Press RET to Retry, ESC to Cancel ";

char title_text[TEXT_CHARS + 1];
char prompt_text[TEXT_CHARS + 1];
char critical_prompt_text[TEXT_CHARS + 1];
bool texts_loaded = false;

Window box_window;
bool box_busy = false;
Window* status_window = nullptr;

void load_text(char* out, const char* text) {
    const char* translated = translate_text(text, TEXT_CHARS);
    std::strncpy(out, translated, TEXT_CHARS);
    out[TEXT_CHARS] = '\0';
}

int text_length(const char* text) { return text == nullptr ? 0 : int(std::strlen(text)); }

// Prints a line centred on a row, cut to the interior so it never runs over the frame.
void print_centered_cut(Window* window, int row, const char* text, int attr) {
    char line[256];
    int length = std::min({text_length(text), int(window->width), int(sizeof line) - 1});
    std::memcpy(line, text, size_t(length));
    line[length] = '\0';
    if (attr < 0)
        window_print_centered(window, row, line);
    else
        window_print_centered_attr(window, row, line, uint8_t(attr));
}

void out_of_memory_box() {
    static const char* const lines[] = {"Insufficient memory", nullptr};
    show_message(lines);
}

// The real box replaces the window module's plain one as soon as this module is linked.
struct InstallOutOfMemoryBox {
    InstallOutOfMemoryBox() { out_of_memory_handler = out_of_memory_box; }
} install_out_of_memory_box;

}  // namespace

void load_message_texts() {
    load_text(title_text, TITLE_TEXT);
    load_text(prompt_text, PROMPT_TEXT);
    load_text(critical_prompt_text, CRITICAL_PROMPT_TEXT);
    texts_loaded = true;
}

static int titled_box(MessageBlock lines, int critical, const char* title);

int message_box(MessageBlock lines, int critical) { return titled_box(lines, critical, nullptr); }

static int titled_box(MessageBlock lines, int critical, const char* title) {
    if (box_busy) return 0;
    uint8_t* reserve = message_box_reserve();
    if (!screen_started() || reserve == nullptr) return 0;
    box_busy = true;
    if (!texts_loaded) load_message_texts();

    const char* prompt = critical ? critical_prompt_text : prompt_text;

    // Lines beyond what the screen holds are left out and long lines are cut at the
    // frame, so the centred box always lies wholly on the screen.
    int line_count = 0;
    int longest = text_length(prompt);
    int max_lines = std::max(0, int(screen_rows) - 5);
    if (lines != nullptr) {
        while (lines[line_count] != nullptr && line_count < max_lines) {
            longest = std::max(longest, text_length(lines[line_count]));
            ++line_count;
        }
    }
    int width = std::min(longest + 2, int(screen_columns) - 3);
    int height = line_count + 2;

    int cursor_row = 0;
    int cursor_column = 0;
    get_cursor(&cursor_row, &cursor_column);
    const FrameStyle* previous_style = get_frame_style(0);
    set_frame_style(&FRAME_DOUBLE);

    int row = (int(screen_rows) - height) / 2;
    int column = (int(screen_columns) - width) / 2;
    uint8_t attr = current_colors.menu_char;
    Window* box = open_window_in(&box_window, reinterpret_cast<uint16_t*>(reserve), 0, row,
                                 column, width, height, attr, attr);
    if (box == nullptr) {
        set_frame_style(previous_style);
        box_busy = false;
        return 0;
    }
    set_window_title(box, title != nullptr ? title : title_text);
    show_window_cursor(box, 0);
    for (int i = 0; i < line_count; ++i) print_centered_cut(box, i, lines[i], -1);
    print_centered_cut(box, line_count + 1, prompt, current_colors.menu_bar);

    // Keys typed before the box appeared must not close it.
    while (key_pressed()) read_key();
    int result = 0;
    if (critical) {
        KeyCode key;
        do key = read_key();
        while (key != KC_ENTER && key != KC_ESC);
        result = key;
    } else {
        get_key();
    }

    hide_window(box);
    set_cursor(cursor_row, cursor_column);
    set_frame_style(previous_style);
    box_busy = false;
    return result;
}

int show_message_titled(MessageBlock lines, const char* title) {
    // A box asked for while another is shown must not clear the outer box's bit.
    uint8_t had_bit = dialog_flags & DLG_MESSAGE;
    dialog_flags |= DLG_MESSAGE;
    titled_box(lines, 0, title);
    if (!had_bit) dialog_flags &= uint8_t(~DLG_MESSAGE);
    return 0;
}

int show_message(MessageBlock lines) { return show_message_titled(lines, nullptr); }

void show_status(const char* text) {
    if (text == nullptr) {
        if (status_window != nullptr) close_window(status_window);
        status_window = nullptr;
        return;
    }
    if (status_window != nullptr) return;
    int length = std::min(text_length(text), int(screen_columns) - 4);
    status_window = open_window(0, (int(screen_rows) - 3) / 2,
                                (int(screen_columns) - length - 4) / 2, length + 2, 1,
                                current_colors.interior, current_colors.border);
    if (status_window == nullptr) return;
    char line[256];
    length = std::min(length, int(sizeof line) - 1);
    std::memcpy(line, text, size_t(length));
    line[length] = '\0';
    window_print_at(status_window, 0, 1, line);
}
