#include "quiz/answer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "compiler/normalize.h"
#include "data/database.h"
#include "data/question_store.h"
#include "data/quiz_notify.h"
#include "quiz/quiz_run.h"
#include "data/score_math.h"
#include "quiz/status_panel.h"
#include "quiz/quiz_host.h"
#include "winlib/colors.h"
#include "winlib/prompt.h"
#include "winlib/window.h"

namespace {

constexpr const char* INCORRECT_TITLE = "Incorrect. The correct answer is";
constexpr const char* PRESS_ANY_KEY = " Press any key to continue ";
constexpr int POINT_TEXT_WIDTH = 14;
constexpr int ANSWER_ROW = 18;

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

const char* skip_blanks(const char* text) {
    while (*text != '\0' && is_blank(*text)) ++text;
    return text;
}

// Letters to capitals: A-Z, and the code page 437 letters that have both cases
// (c cedilla, u/e/a/o with diaeresis or accent marks, a with ring, n with tilde, ae).
unsigned char fold(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 'a' && u <= 'z') return static_cast<unsigned char>(u - 'a' + 'A');
    switch (u) {
    case 0x87: return 0x80;   // c cedilla
    case 0x81: return 0x9A;   // u diaeresis
    case 0x82: return 0x90;   // e acute
    case 0x84: return 0x8E;   // a diaeresis
    case 0x86: return 0x8F;   // a ring
    case 0x91: return 0x92;   // ae
    case 0x94: return 0x99;   // o diaeresis
    case 0xA4: return 0xA5;   // n tilde
    default: return u;
    }
}

bool same_answer(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (fold(*a) != fold(*b)) return false;
    return *a == *b;
}

const char* first_accepted_answer() {
    const char* a1 = static_cast<const char*>(list_at(quiz_run.answers, 0));
    return a1 != nullptr ? a1 : "";
}

struct CursorPlace {
    int row;
    int column;
};

CursorPlace save_cursor_place() {
    CursorPlace c{0, 0};
    get_cursor(&c.row, &c.column);
    return c;
}

// The help text of q over the main window's interior, with the correct answer.
void show_help_text(int q, const char* a1) {
    const Window* m = quiz_main_window();
    if (m == nullptr) return;
    int h = seek_help_text(q);
    if (h <= 0) return;
    CursorPlace cursor = save_cursor_place();
    int border = m->framed ? 1 : 0;
    Window* w = open_window(1, m->row + border, m->column + border, m->width, m->height,
                            current_colors.menu_char, current_colors.menu_char);
    if (w == nullptr) quiz_out_of_memory();
    hide_cursor();
    window_print_centered_attr(w, w->height - 1, PRESS_ANY_KEY, current_colors.menu_bar);
    window_print_centered(w, 1, a1);
    // The help lines fill rows 2 on, up to the row above the footer.
    int rows = std::min(h, int(w->height) - 3);
    char line[TEXT_LINE_MAX + 1];
    for (int i = 0; i < rows; ++i) {
        if (!read_text_line(line, TEXT_LINE_MAX)) break;
        if (int(std::strlen(line)) > w->width) line[w->width] = '\0';
        window_print_at(w, 2 + i, 0, line);
    }
    get_key();
    close_window(w);
    set_cursor(cursor.row, cursor.column);
}

}  // namespace

std::string answer_point_text(int q) {
    char number[16];
    unsigned weight = question_weight(q);
    uint16_t share = weight == 0 ? 0 : percent_of_total(weight);
    if (share == 0) std::snprintf(number, sizeof number, "No");
    else std::snprintf(number, sizeof number, "%u.%02u", unsigned(share / 100), unsigned(share % 100));
    std::string text = std::string(" ") + number + " points";
    if (int(text.size()) < POINT_TEXT_WIDTH) text.resize(POINT_TEXT_WIDTH, ' ');
    return text;
}

KeyCode ask_answer(int q) {
    const int width = int(screen_columns) - 2;
    Window* w = open_window(1, ANSWER_ROW, 1, width, 1, current_colors.interior,
                            current_colors.border);
    if (w == nullptr) quiz_out_of_memory();
    window_print_at(w, 0, 0, " Your answer? ");
    window_print_at(w, 0, width - POINT_TEXT_WIDTH, answer_point_text(q).c_str());

    const int field = std::min(width - 28, ANSWER_ENTRY_MAX);
    char* entry = quiz_run.entry;
    const char* stored = store_get_answer(q);
    bool no_previous = *skip_blanks(stored) == '\0';
    if (no_previous) entry[0] = '\0';
    else {
        std::strncpy(entry, stored, size_t(field));
        entry[field] = '\0';
    }

    KeyCode key = KC_NONE;
    if (!time_is_out()) {
        // The menu selector opens the menus as the first key of an empty field; once
        // something is typed it is part of the answer ("km/h", "1/2"), and the menus
        // are then reached with Alt and a menu letter. Ctrl-C ends the field at once
        // (the main loop then runs Exit), and the null key comes when the time runs out.
        const char selector[] = {char(quiz_menu_selector()), '\0'};
        const char terminators[] = {char(KC_CTRL_C), '\0'};
        key = edit_field_first_key(w, 0, 14, entry, field, "~~Answering", terminators, selector);
        if (key == KC_ENTER) {
            store_set_answer(q, skip_blanks(entry));
            normalize_answer(entry, retains_punctuation(q));
            if (entry[0] == '\0' && no_previous) key = KC_ESC;
        }
    }
    close_window(w);
    return key;
}

bool answer_is_correct() {
    if (quiz_run.answers == nullptr) return false;
    int count = list_count(quiz_run.answers);
    for (int i = 0; i < count; ++i) {
        const char* accepted = static_cast<const char*>(list_at(quiz_run.answers, i));
        if (accepted != nullptr && same_answer(quiz_run.entry, accepted)) return true;
    }
    return false;
}

void record_answer(int q) {
    unsigned weight = question_weight(q);
    if (bitset_test(quiz_run.answered_set, q)) {
        if (bitset_test(quiz_run.correct_set, q)) {
            bitset_set(quiz_run.correct_set, q, 0);
            quiz_run.points_awarded -= weight;
        }
        bitset_set(quiz_run.answered_set, q, 0);
    }
    if (quiz_run.entry[0] == '\0') return;   // withdrawn: the question is unanswered
    if (answer_is_correct()) {
        bitset_set(quiz_run.correct_set, q, 1);
        quiz_run.points_awarded += weight;
    } else if (!answer_display_disabled() && !bitset_test(quiz_run.closed_set, q)) {
        show_correct_answer(q);
        bitset_set(quiz_run.closed_set, q, 1);
    }
    bitset_set(quiz_run.answered_set, q, 1);
}

void show_correct_answer(int q) {
    const Window* m = quiz_main_window();
    int h = seek_help_text(q);
    char footer[64];
    uint8_t footer_attr;
    if (h > 0) {
        std::snprintf(footer, sizeof footer, " Press F1 for information \xb3 Any key to Continue ");
        footer_attr = current_colors.special;
    } else {
        std::snprintf(footer, sizeof footer, "%s", PRESS_ANY_KEY);
        footer_attr = current_colors.menu_bar;
    }
    const char* a1 = first_accepted_answer();
    int w = std::max({int(std::strlen(INCORRECT_TITLE)) + 2, int(std::strlen(footer)),
                      int(std::strlen(a1))});
    w = std::min(w, int(screen_columns) - 4);   // the box stays on the screen
    int top = m != nullptr ? m->row + m->height + 2 * (m->framed ? 1 : 0) - 8 : 0;
    if (top < 0) top = 0;

    CursorPlace cursor = save_cursor_place();
    Window* box = open_window(0, top, (int(screen_columns) - (w + 2) - 2) / 2, w + 2, 4,
                              current_colors.menu_char, current_colors.menu_char);
    if (box == nullptr) quiz_out_of_memory();
    hide_cursor();
    set_window_title(box, INCORRECT_TITLE);
    window_print_centered(box, 1, a1);
    window_print_centered_attr(box, 3, footer, footer_attr);
    KeyCode key = get_key();
    close_window(box);
    set_cursor(cursor.row, cursor.column);

    if (key == KC_F1 && h > 0) show_help_text(q, a1);
}
