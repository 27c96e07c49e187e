// Field editor, yes/no box and list chooser.
#include "winlib/prompt.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <new>

#include "winlib/colors.h"
#include "winlib/help_key.h"
#include "platform/signals.h"

namespace {

// Extended keys (256 and up) end an edit through the terminator set only with a low
// byte of 0: Home, the arrows, End, Ins and Del keep their meaning whatever the set holds.
bool is_terminator(KeyCode key, const char* terminators) {
    if (terminators == nullptr) return false;
    if (key >= 256) return (key & 0xFF) == 0;
    // strchr also finds the set's closing zero, so key 0 matches whatever set is given, even one
    // with no characters in it.
    return std::strchr(terminators, char(key)) != nullptr;
}

// Takes out the character at from and blanks the last cell, so the text keeps its width: "ABCD"
// with from 1 and width 4 moves two characters and becomes "ACD ". A null text is accepted because
// an unmasked field has no mask copy to shift.
void shift_left(char* text, int from, int width) {
    if (text == nullptr) return;
    std::memmove(text + from, text + from + 1, size_t(width - from - 1));
    text[width - 1] = ' ';
}

// Opens a gap at from, and the last character drops off the end: "ABCD" with from 1 becomes
// "ABBC". The old character stays in the gap until the caller overwrites it.
void shift_right(char* text, int from, int width) {
    if (text == nullptr) return;
    std::memmove(text + from + 1, text + from, size_t(width - from - 1));
}

int text_length(const char* text) { return text == nullptr ? 0 : int(std::strlen(text)); }

// Remembers the bit and frame style a dialog changes and puts both back.
struct DialogState {
    // Nonzero when the bit was already set on entry, as when one dialog runs inside another; the
    // inner one must then leave it set.
    uint8_t had_prompt_bit;
    const FrameStyle* style;
};

// The old values are read before either is changed. Each call needs a matching end_dialog on every
// way out, early returns included, or the bit and the mixed frame outlive the dialog.
DialogState begin_dialog() {
    DialogState state{uint8_t(dialog_flags & DLG_PROMPT), get_frame_style(0)};
    dialog_flags |= DLG_PROMPT;
    set_frame_style(&FRAME_MIXED);
    return state;
}

void end_dialog(const DialogState& state) {
    set_frame_style(state.style);
    if (!state.had_prompt_bit) dialog_flags &= uint8_t(~DLG_PROMPT);
}

// The field editor. width is the field's length in characters; shown cells of it are
// on screen (shown = width for an ordinary field), scrolled sideways so that the
// cursor stays in view. A scrolled field's End goes to the end of the text.
KeyCode edit_core(Window* window, int row, int column, char* buffer, int width, int shown_cells,
                  const char* help_topic, const char* terminators,
                  const char* first_key_terminators, char mask) {
    // A width of at least 1 is what makes width - 1 a valid cursor position further down. Esc
    // tells the caller that the buffer was not changed.
    if (window == nullptr || buffer == nullptr || width < 1 || shown_cells < 1) return KC_ESC;
    const bool scrolled = shown_cells < width;
    // All editing is done on this copy, which is what lets Esc leave the caller's buffer
    // untouched.
    std::unique_ptr<char[]> work(new (std::nothrow) char[size_t(width) + 1]);
    std::unique_ptr<char[]> shown;
    // The mask copy runs in step with the text, so each change to a cell of the text below is
    // repeated here.
    if (mask != 0) shown.reset(new (std::nothrow) char[size_t(width) + 1]);
    std::unique_ptr<char[]> cells;   // a scrolled field's cells in view
    if (scrolled) cells.reset(new (std::nothrow) char[size_t(shown_cells) + 1]);
    if (!work || (mask != 0 && !shown) || (scrolled && !cells)) {
        report_out_of_memory();
        return KC_ESC;
    }

    // Reading stops at width characters, so a longer text is cut rather than overrunning the copy.
    int length = int(strnlen(buffer, size_t(width)));
    std::memcpy(work.get(), buffer, size_t(length));
    // While it is edited the text is a full row of width cells padded with blanks. The cursor can
    // therefore stand on any cell, and printing the row wipes what was there before.
    std::memset(work.get() + length, ' ', size_t(width - length));
    work[width] = '\0';
    if (shown) {
        std::memset(shown.get(), mask, size_t(length));
        std::memset(shown.get() + length, ' ', size_t(width - length));
        shown[width] = '\0';
    }

    bool insert = false;
    set_insert_cursor(0);
    show_window_cursor(window, 1);

    // A field holding nothing but blanks counts as empty: the cursor starts at 0 and the first-key
    // terminators apply.
    bool has_text = std::any_of(work.get(), work.get() + length, [](char c) { return c != ' '; });
    // The cursor starts just after the text, or on the last cell when the field is full: "abc"
    // gives 3 in a field of 10, but 2 in a field of 3.
    int p = has_text ? std::min(length, width - 1) : 0;

    char* text = work.get();
    char* view = shown ? shown.get() : work.get();
    // The first character in view and the cells drawn.
    int first = 0;
    auto draw = [&](uint8_t attr) {
        if (!scrolled) {
            window_print_at_attr(window, row, column, view, attr);
            return;
        }
        // The copy stays inside the text because p is at most width - 1, which keeps first at or
        // below width - shown_cells.
        std::memcpy(cells.get(), view + first, size_t(shown_cells));
        cells[shown_cells] = '\0';
        window_print_at_attr(window, row, column, cells.get(), attr);
    };
    KeyCode previous = 0;
    KeyCode key;
    bool first_key = !has_text;   // the next key is the first one of an empty field
    for (;;) {
        // Scrolls by the least that brings the cursor into view. With 10 cells shown and first at
        // 0, p = 12 gives first = 3 and cells 3 to 12 in view; going back to p = 2 gives first =
        // 2. An ordinary field keeps first at 0.
        if (p < first) first = p;
        if (p >= first + shown_cells) first = p - shown_cells + 1;
        draw(current_colors.menu_bar);
        set_window_cursor(window, row, column + p - first);
        // Pasted keys are dropped by the key layer unless accepted, so they are let in for this
        // wait alone and the earlier setting is put back afterwards.
        bool paste = set_paste_accepted(true);
        key = get_key_with_help(help_topic);
        set_paste_accepted(paste);
        // A pasted character is typed as it is: it never ends the field.
        bool pasted = is_pasted_key(key);
        if (pasted) key = pasted_char(key);
        // Tested before the editing keys, so a character in the set loses its editing meaning:
        // with Tab in the set, Tab ends the field instead of moving the cursor.
        if (!pasted && is_terminator(key, terminators)) break;
        // The test for key > 0 is needed because strchr would match key 0 against the end of the
        // set.
        if (!pasted && first_key && first_key_terminators != nullptr && key > 0 && key < 256 &&
            std::strchr(first_key_terminators, char(key)) != nullptr)
            break;
        first_key = false;
        // Ctrl-C asks for the program to end: the field is left as with Esc rather than
        // taking the character, and the caller backs out to the main loop.
        if (key == KC_CTRL_C) {
            key = KC_ESC;
            break;
        }

        // A break inside the switch leaves just the switch, so this flag carries the wish to end
        // out to the loop.
        bool ends = false;
        switch (key) {
        // Blanks the cell to the left without closing the gap: "ABCD" with the cursor on D becomes
        // "AB D", the cursor on the blank.
        case KC_BACKSPACE:
            if (p > 0) {
                --p;
                text[p] = ' ';
                if (shown) shown[p] = ' ';
            }
            break;
        case KC_TAB:
            // Moves to the next multiple of 8 if the field reaches that far: 5 goes to 8, while 17
            // in a field of 20 stays, as 24 is outside.
            if ((p & ~7) + 8 < width) p = (p & ~7) + 8;
            break;
        case KC_SHIFT_TAB:
            // Goes to the multiple of 8 before the block the cursor is in: 13 goes to 0, and 0 to
            // 7 stay where they are.
            if ((p & ~7) - 8 >= 0) p = (p & ~7) - 8;
            break;
        case KC_HOME: p = 0; break;
        case KC_LEFT:
            if (p > 0) --p;
            break;
        case KC_RIGHT:
            if (p < width - 1) ++p;
            break;
        case KC_END:
            if (scrolled) {
                int end = width;
                while (end > 0 && text[end - 1] == ' ') --end;
                // A text that fills the whole capacity has its end one past the last cell, hence
                // the limit.
                p = std::min(end, width - 1);
            } else {
                p = width - 1;
            }
            break;
        case KC_INS:
            insert = !insert;
            set_insert_cursor(insert ? 1 : 0);
            break;
        case KC_DEL:
            shift_left(text, p, width);
            shift_left(shown.get(), p, width);
            break;
        case KC_CTRL_END:
            insert = false;
            set_insert_cursor(0);
            // The first press clears from the cursor to the end; a second one straight after it
            // clears the whole field. Any other key in between makes the next press a first one
            // again.
            if (previous == KC_CTRL_END) p = 0;
            std::memset(text + p, ' ', size_t(width - p));
            if (shown) std::memset(shown.get() + p, ' ', size_t(width - p));
            break;
        case KC_ENTER:
        case KC_ESC:
        case KC_NONE:
            ends = true;
            break;
        default:
            // Extended keys without an editing meaning are handed back, so the caller can act on
            // them with the text already stored.
            if (key >= 256) {
                ends = true;
                break;
            }
            if (insert) {
                shift_right(text, p, width);
                shift_right(shown.get(), p, width);
            }
            text[p] = char(key);
            if (shown) shown[p] = mask;
            // On the last cell the cursor stays put, so further typing replaces the last
            // character.
            if (p < width - 1) ++p;
            break;
        }
        if (ends) break;
        previous = key;
    }

    // Repaints the field without its highlight. This has to come before the trimming below, since
    // the zero placed there would cut the printed text short and leave highlighted cells behind.
    draw(uint8_t(window->interior_attr));
    int end = width;
    while (end > 0 && text[end - 1] == ' ') --end;
    text[end] = '\0';
    // Copies the closing zero too, up to width + 1 bytes in all. A field of blanks is stored as an
    // empty string.
    if (key != KC_ESC) std::memcpy(buffer, text, size_t(end) + 1);
    // The cursor shape is shared by the whole screen, so insert mode must not outlast the field.
    set_insert_cursor(0);
    return key;
}

}  // namespace

KeyCode edit_field(Window* window, int row, int column, char* buffer, int width,
                   const char* help_topic, const char* terminators) {
    // Passing width as the shown cells too turns scrolling off; the null and the 0 mean no
    // first-key terminators and no mask.
    return edit_core(window, row, column, buffer, width, width, help_topic, terminators, nullptr, 0);
}

KeyCode edit_field_masked(Window* window, int row, int column, char* buffer, int width,
                          const char* help_topic, const char* terminators, char mask) {
    return edit_core(window, row, column, buffer, width, width, help_topic, terminators, nullptr,
                     mask);
}

KeyCode edit_field_scrolled(Window* window, int row, int column, char* buffer, int capacity,
                            int shown, const char* help_topic, const char* terminators) {
    // When the shown cells cover the capacity this becomes an ordinary field, and End then goes to
    // the last cell instead of the end of the text.
    return edit_core(window, row, column, buffer, capacity, std::min(shown, capacity), help_topic,
                     terminators, nullptr, 0);
}

KeyCode edit_field_first_key(Window* window, int row, int column, char* buffer, int width,
                             const char* help_topic, const char* terminators,
                             const char* first_key_terminators) {
    return edit_core(window, row, column, buffer, width, width, help_topic, terminators,
                     first_key_terminators, 0);
}

int ask_yes_no(const char* const* lines, int default_answer, const char* title,
               const char* help_topic) {
    DialogState state = begin_dialog();
    int cursor_row = 0;
    int cursor_column = 0;
    get_cursor(&cursor_row, &cursor_column);
    int answer = default_answer ? 1 : 0;

    int line_count = 0;
    // 9 is the room for both buttons, 5 characters for YES and 4 for NO, so the box can hold them
    // even with short lines.
    int largest = std::max(9, text_length(title));
    if (lines != nullptr) {
        for (; lines[line_count] != nullptr; ++line_count)
            largest = std::max(largest, text_length(lines[line_count]));
    }
    // The text needs one blank on each side and the frame another column on each side, which makes
    // the 4.
    if (int(screen_columns) < largest + 4) {
        end_dialog(state);
        return answer;
    }
    int width = largest + 2;
    // Two rows more than the lines: a blank one, then the buttons on the last.
    int height = line_count + 2;
    Window* box = open_window(0, (int(screen_rows) - height - 2) / 2,
                              (int(screen_columns) - width - 2) / 2, width, height,
                              current_colors.interior, current_colors.border);
    if (box == nullptr) {
        set_cursor(cursor_row, cursor_column);
        end_dialog(state);
        return answer;
    }
    if (title != nullptr) set_window_title(box, title);
    show_window_cursor(box, 0);
    for (int i = 0; i < line_count; ++i) window_print_centered(box, i, lines[i]);

    int button_row = line_count + 1;
    // Shares the columns left by the buttons among three gaps. A width of 24 gives h = 5, with YES
    // at 5 and NO at 15; the least width, 11, gives 0, with YES at 0 and NO at 5.
    int h = (width - 9) / 3;
    for (;;) {
        window_print_at_attr(box, button_row, h, " YES ",
                             answer ? current_colors.menu_bar : current_colors.interior);
        window_print_at_attr(box, button_row, h * 2 + 5, " NO ",
                             answer ? current_colors.interior : current_colors.menu_bar);
        // Nobody can answer: no terminal and nothing queued, or the program is being
        // ended (every key now reads as Esc, which this box ignores).
        if ((!have_terminal() && !key_pressed()) || terminate_flag) {
            answer = 0;
            break;
        }
        KeyCode key = get_key_with_help(help_topic);
        if (key == KC_ENTER) break;
        // Ctrl-C: the program is to end, so nothing is done that needs a YES; the same
        // when the idle handler ended the wait (a time limit ran out).
        if (key == KC_CTRL_C || key == KC_NONE) {
            answer = 0;
            break;
        }
        if (key == 'Y' || key == 'y') {
            answer = 1;
            break;
        }
        if (key == 'N' || key == 'n') {
            answer = 0;
            break;
        }
        if (key == KC_SPACE || key == KC_UP || key == KC_DOWN || key == KC_LEFT ||
            key == KC_RIGHT)
            answer = !answer;
    }

    close_window(box);
    set_cursor(cursor_row, cursor_column);
    end_dialog(state);
    return answer;
}

KeyCode pick_from_list(char* result, ItemList* list, const char* title, int row, int column,
                       int min_width, int max_height, const char* help_topic) {
    int n = list == nullptr ? 0 : list_count(list);
    if (n <= 0) return KC_ESC;
    // Holds pointers to the list's own strings, so rows can be reached by index; the list must
    // stay unchanged while the window is open.
    std::unique_ptr<const char*[]> strings(new (std::nothrow) const char*[size_t(n)]);
    if (!strings) {
        report_out_of_memory();
        return KC_ESC;
    }
    int count = 0;
    for (ListNode* node = list->head; node != nullptr && count < n; node = node->next)
        strings[count++] = node->item != nullptr ? static_cast<const char*>(node->item) : "";
    n = count;
    if (n <= 0) return KC_ESC;

    DialogState state = begin_dialog();
    int cursor_row = 0;
    int cursor_column = 0;
    get_cursor(&cursor_row, &cursor_column);
    // Long strings do not widen the window; they are cut when drawn. A title of 5 characters with
    // min_width 20 gives 2 + 20 = 22.
    int width = 2 + std::max(min_width, text_length(title) + 2);
    int visible = std::max(1, std::min(n, max_height));
    Window* window = open_window(0, row, column, width, visible, current_colors.interior,
                                 current_colors.border);
    if (window == nullptr) {
        end_dialog(state);
        return KC_ESC;
    }
    if (title != nullptr) set_window_title(window, title);
    show_window_cursor(window, 0);

    std::unique_ptr<char[]> line(new (std::nothrow) char[size_t(width) + 1]);
    if (!line) {
        report_out_of_memory();
        close_window(window);
        end_dialog(state);
        return KC_ESC;
    }
    // Builds a full-width row of one blank, the text and padding, so that the highlight spans the
    // window and nothing of the previous text remains. In a width of 22, a text of 5 is followed
    // by 16 blanks.
    auto draw_row = [&](int top, int r, bool highlighted) {
        const char* text = strings[top + r];
        int length = std::min(text_length(text), width - 1);
        line[0] = ' ';
        std::memcpy(line.get() + 1, text, size_t(length));
        std::memset(line.get() + 1 + length, ' ', size_t(width - 1 - length));
        line[width] = '\0';
        window_print_at_attr(window, r, 0, line.get(),
                             highlighted ? current_colors.menu_bar : current_colors.interior);
    };

    // The highlighted string is number top + r. Every key below must keep top within 0 to last_top
    // and r within 0 to visible - 1, or the index leaves the array.
    int top = 0;
    int r = 0;
    // The last top that still fills the window: 10 strings with 4 visible give 6.
    int last_top = n - visible;
    KeyCode key;
    for (;;) {
        for (int i = 0; i < visible; ++i) draw_row(top, i, i == r);
        key = get_key_with_help(help_topic);
        // The program is to end, or the idle handler ended the wait: nothing is chosen.
        if (key == KC_CTRL_C || key == KC_NONE) key = KC_ESC;
        if (key == KC_ENTER || key == KC_ESC) break;
        switch (key) {
        case KC_UP:
            if (r > 0)
                --r;
            else if (top > 0)
                --top;
            break;
        case KC_DOWN:
            if (r < visible - 1)
                ++r;
            else if (top < last_top)
                ++top;
            break;
        case KC_PGUP:
            top -= visible;
            if (top < 0) top = r = 0;
            break;
        case KC_PGDN:
            // With 10 strings and 4 visible, top goes from 0 to 4 with r kept; the next press
            // would reach 8, so it stops at 6 with the last string highlighted.
            top += visible;
            if (top >= last_top) {
                top = last_top;
                r = visible - 1;
            }
            break;
        case KC_HOME: top = r = 0; break;
        case KC_END:
            top = last_top;
            r = visible - 1;
            break;
        default: {
            // Key 0 must be skipped because it would match the first character of an empty string;
            // 256 and up are not characters.
            if (key == 0 || key >= 256) break;
            int wanted = std::tolower(key);
            // Looks for the next string starting with the typed letter in either case, beginning
            // below the highlight and not wrapping round, so repeating a letter steps through its
            // matches.
            for (int i = top + r + 1; i < n; ++i) {
                if (std::tolower(static_cast<unsigned char>(strings[i][0])) != wanted) continue;
                if (i >= top && i < top + visible) {
                    r = i - top;
                } else {
                    // Puts the match on the top row unless that would scroll past the end: with 10
                    // strings and 4 visible, string 8 gives top = 6 and r = 2.
                    top = std::min(i, last_top);
                    r = i - top;
                }
                break;
            }
            break;
        }
        }
    }

    // Copies the whole string, including any part cut off on screen, so result must have room for
    // the longest one in the list.
    if (key == KC_ENTER && result != nullptr) std::strcpy(result, strings[top + r]);
    close_window(window);
    set_cursor(cursor_row, cursor_column);
    end_dialog(state);
    return key;
}
