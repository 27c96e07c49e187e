// Menu bar: building it from the menu table (translation, hotkeys), browsing it with the
// selector key, opening menus by Alt-key, and the pull-down loop.
#include "winlib/menu.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "winlib/text_lookup.h"
#include "winlib/colors.h"
#include "winlib/help_key.h"
#include "winlib/message.h"

namespace {

constexpr int LABEL_LOOKUP_CHARS = 94;
constexpr int TOPIC_LOOKUP_CHARS = 78;
const char* const MENU_MARK = " MENU ";
// The length of MENU_MARK and of the six blanks with which run_menu_bar wipes it; create_menu_bar
// keeps that many columns free of labels.
constexpr int MENU_MARK_WIDTH = 6;

constexpr FrameStyle PULLDOWN_SINGLE = {{0xC2, 0xC2, 0xB3, 0xC0, 0xC4, 0xD9}};
constexpr FrameStyle PULLDOWN_DOUBLE = {{0xCB, 0xCB, 0xBA, 0xC8, 0xCD, 0xBC}};
constexpr FrameStyle PULLDOWN_MIXED = {{0xD1, 0xD1, 0xB3, 0xD4, 0xCD, 0xBE}};

// A translated text that replaced one of the table's pointers; destroy_menu_bar frees
// it and puts the table's own text back.
struct TranslationCopy {
    TranslationCopy* next;
    char* copy;
    // The key by which destroy_menu_bar finds the copies of its own bar, since all bars share one
    // list.
    MenuEntry** menu_table;
    // Points into the table's entry itself, so the table must stay in place until destroy_menu_bar
    // has run.
    const char** field;
    const char* original;
};

TranslationCopy* translation_copies = nullptr;

bool is_letter_or_digit(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

int upper(int c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

int text_length(const char* text) { return text == nullptr ? 0 : int(std::strlen(text)); }

int entry_count(const MenuEntry* menu) {
    int count = 0;
    while (menu[count].label != nullptr) ++count;
    return count;
}

// Items of a menu: every entry after the first.
int item_count(const MenuEntry* menu) { return std::max(0, entry_count(menu) - 1); }

// On failure neither the list nor *field has changed, and copy still belongs to the caller.
bool record_copy(MenuEntry** table, const char** field, char* copy) {
    auto* node = static_cast<TranslationCopy*>(std::malloc(sizeof(TranslationCopy)));
    if (node == nullptr) return false;
    *node = {translation_copies, copy, table, field, *field};
    translation_copies = node;
    *field = copy;
    return true;
}

// Replaces *field by an allocated copy of prefix + text. False when memory ran out.
bool replace_text(MenuEntry** table, const char** field, const char* prefix, const char* text) {
    size_t prefix_length = std::strlen(prefix);
    size_t length = std::strlen(text);
    auto* copy = static_cast<char*>(std::malloc(prefix_length + length + 1));
    if (copy == nullptr) return false;
    std::memcpy(copy, prefix, prefix_length);
    std::memcpy(copy + prefix_length, text, length + 1);
    // A copy that is not on the list could never be freed or undone, so it is dropped and the
    // field keeps its old text.
    if (!record_copy(table, field, copy)) {
        std::free(copy);
        return false;
    }
    return true;
}

// Passes every label and topic of the table through the text lookup. The table's texts
// may be constants, so a changed text always goes into a copy of its own.
void translate_table(MenuEntry** table) {
    // Limits the message to one for the whole table, however many texts fail; those texts stay
    // untranslated.
    bool reported = false;
    auto out_of_memory = [&reported]() {
        if (reported) return;
        reported = true;
        static const char* const lines[] = {"Insufficient memory for menu translation", nullptr};
        show_message(lines);
    };
    char text[130];
    for (int m = 0; table[m] != nullptr; ++m) {
        for (MenuEntry* entry = table[m]; entry->label != nullptr; ++entry) {
            std::strncpy(text, translate_text(entry->label, LABEL_LOOKUP_CHARS), sizeof text - 1);
            text[sizeof text - 1] = '\0';
            // An unchanged label needs no copy and keeps the table's hotkey. A changed one gives
            // it up, as the old letter may not occur in the new text; assign_hotkeys then picks
            // another.
            if (std::strcmp(text, entry->label) != 0) {
                if (replace_text(table, &entry->label, "", text))
                    entry->hotkey = HOTKEY_AUTO;
                else
                    out_of_memory();
            }
            if (entry->help_topic == nullptr) continue;
            // The lookup gets the topic without its leading tildes, and a changed topic gets two
            // back: "~~Open Database" is looked up as "Open Database" and stored with "~~" before
            // the translation.
            const char* topic = entry->help_topic;
            while (*topic == '~') ++topic;
            if (*topic == '\0') continue;
            std::strncpy(text, translate_text(topic, TOPIC_LOOKUP_CHARS), sizeof text - 1);
            text[sizeof text - 1] = '\0';
            if (std::strcmp(text, topic) != 0 && !replace_text(table, &entry->help_topic, "~~", text))
                out_of_memory();
        }
    }
}

// Gives every entry that asks for it the first letter or digit of its label that no
// other entry of the group holds (characters compared exactly), else its first
// visible character.
void assign_hotkeys(MenuEntry** entries, int count) {
    int taken[127] = {};
    // The fixed hotkeys are counted before any is handed out, so that an early entry cannot take
    // the letter a later one has fixed. Any other value except HOTKEY_NONE becomes a request for a
    // new hotkey.
    for (int i = 0; i < count; ++i) {
        uint8_t& hotkey = entries[i]->hotkey;
        if (is_letter_or_digit(hotkey))
            ++taken[hotkey];
        else if (hotkey != HOTKEY_NONE)
            hotkey = HOTKEY_AUTO;
    }
    for (int i = 0; i < count; ++i) {
        MenuEntry* entry = entries[i];
        if (entry->hotkey != HOTKEY_AUTO) continue;
        const auto* label = reinterpret_cast<const unsigned char*>(entry->label);
        // With "File" and "Find" both asking, "File" gets 'F'; "Find" sees that 'F' is taken and
        // gets 'i'.
        const unsigned char* c = label;
        while (*c != '\0' && !(is_letter_or_digit(*c) && taken[*c] == 0)) ++c;
        if (*c != '\0') {
            entry->hotkey = *c;
            ++taken[*c];
            continue;
        }
        // No letter or digit is free. The character taken here is not counted and may repeat
        // another entry's; the key searches stop at the first entry that matches.
        for (c = label; *c != '\0'; ++c) {
            if (*c >= 33 && *c <= 126) {
                entry->hotkey = *c;
                break;
            }
        }
    }
}

bool assign_all_hotkeys(MenuEntry** table, int menu_count) {
    int most = menu_count;
    for (int m = 0; m < menu_count; ++m) most = std::max(most, item_count(table[m]));
    auto** group = new (std::nothrow) MenuEntry*[size_t(std::max(most, 1))];
    if (group == nullptr) return false;
    // table[m] points at entry 0, so the titles compete only with each other. Below, the items of
    // each menu form a group of their own, and one letter may serve in two menus.
    for (int m = 0; m < menu_count; ++m) group[m] = table[m];
    assign_hotkeys(group, menu_count);
    for (int m = 0; m < menu_count; ++m) {
        int items = item_count(table[m]);
        for (int i = 0; i < items; ++i) group[i] = &table[m][i + 1];
        assign_hotkeys(group, items);
    }
    delete[] group;
    return true;
}

bool hotkey_matches(uint8_t hotkey, int character) {
    return hotkey != HOTKEY_NONE && hotkey < 128 && upper(hotkey) == upper(character);
}

// " label " at (row, column): the first character equal to the hotkey in hotkey_attr,
// the rest in attr, the label blank-padded (or cut) to width characters.
void draw_label(Window* window, int row, int column, const MenuEntry* entry, int width,
                uint8_t attr, uint8_t hotkey_attr) {
    char line[256];
    // Three bytes go to the blank on each side and the terminator, which leaves 253 for the label.
    // "Open" at width 6 becomes a blank, the word, two blanks of padding and a last blank: 8
    // cells.
    int label_width = std::min(width, int(sizeof line) - 3);
    int length = std::min(text_length(entry->label), label_width);
    line[0] = ' ';
    std::memcpy(line + 1, entry->label, size_t(length));
    std::memset(line + 1 + length, ' ', size_t(label_width - length));
    line[label_width + 1] = ' ';
    line[label_width + 2] = '\0';
    window_print_at_attr(window, row, column, line, attr);
    if (hotkey_attr == attr || entry->hotkey == HOTKEY_NONE || entry->hotkey >= 128) return;
    for (int i = 0; i < length; ++i) {
        if (static_cast<uint8_t>(entry->label[i]) == entry->hotkey) {
            char one[2] = {entry->label[i], '\0'};
            window_print_at_attr(window, row, column + 1 + i, one, hotkey_attr);
            break;
        }
    }
}

// Column of a menu's label on the bar, counted without the bar's leading blank.
int menu_offset(const MenuBar* bar, int menu) {
    int x = 0;
    // Each label takes its length plus a blank on each side: after "File" and "Edit" the third
    // starts at 6 + 6 = 12.
    for (int m = 0; m < menu; ++m) x += text_length(bar->menu_table[m][0].label) + 2;
    return x;
}

void draw_bar_label(MenuBar* bar, int menu, uint8_t attr, uint8_t hotkey_attr) {
    const MenuEntry* title = &bar->menu_table[menu][0];
    draw_label(bar->bar_window, 0, 1 + menu_offset(bar, menu), title, text_length(title->label),
               attr, hotkey_attr);
}

void draw_bar_labels(MenuBar* bar, uint8_t hotkey_attr) {
    for (int m = 0; m < bar->menu_count; ++m)
        draw_bar_label(bar, m, current_colors.interior, hotkey_attr);
}

// Left and Right pass over an empty title, though a hotkey set in the table still opens it. The
// label itself must not be null.
bool has_label(const MenuBar* bar, int menu) { return bar->menu_table[menu][0].label[0] != '\0'; }

// The next menu with a non-empty label in direction step (+1 or -1), wrapping around;
// the menu itself when no other has one.
int neighbour_menu(const MenuBar* bar, int menu, int step) {
    int count = bar->menu_count;
    for (int i = 1; i <= count; ++i) {
        // Adding count lifts a negative remainder: from menu 0 of 4 with step -1, -1 % 4 is -1,
        // and -1 + 4 gives 3. The last round comes back to the menu itself.
        int candidate = ((menu + step * i) % count + count) % count;
        if (has_label(bar, candidate)) return candidate;
    }
    return menu;
}

// Runs the pull-down of the current menu. Returns Enter (bar->current_item then names the
// chosen entry, or -1 for a menu without items), Esc, Left or Right.
KeyCode run_pulldown(MenuBar* bar, bool direct) {
    MenuEntry* menu = bar->menu_table[bar->current_menu];
    Window* bar_window = bar->bar_window;
    int framed = bar_window->framed ? 1 : 0;
    int items = item_count(menu);
    // A pull-down never reaches past the bar's edges or the bottom of the screen.
    items = std::min(items, std::max(0, int(screen_rows) - framed - 3));
    bar->current_item = -1;
    // Opened by its Alt-key, a menu without items is itself a command: run_menu_bar then takes the
    // command of its title. The flag below is not yet set, so nothing needs undoing.
    if (items == 0 && direct) return KC_ENTER;

    int w = 0;
    for (int i = 1; i <= items; ++i) w = std::max(w, text_length(menu[i].label));
    // Two blanks and two frame columns stand beside the label, hence 4.
    w = std::min(w, int(bar_window->width) - 4);

    // Remembered so that the bit is cleared on leaving only if it was clear on entry; each way out
    // from here on has to do this.
    uint8_t had_menu_bit = dialog_flags & DLG_MENU;
    dialog_flags |= DLG_MENU;

    Window* pulldown = nullptr;
    if (items > 0) {
        int x = menu_offset(bar, bar->current_menu);
        // A pull-down that would pass the right edge moves left. On a bar 78 wide with w = 20 and
        // x = 60, 82 is past 76, so x becomes 54 and the 24 columns with the frame end at 78.
        if (x + w + 2 >= bar_window->width - 2) x = bar_window->width - w - 4;
        // The frame style is shared by the windows opened after it is set, so the old one returns
        // right after open_window, even if that failed; otherwise later boxes would get the
        // pull-down's frame.
        const FrameStyle* previous_style = get_frame_style(0);
        set_frame_style(&bar->pulldown_style);
        // Row 2 below a framed bar, row 1 below a frameless one: either way the top edge lies on
        // the line under the labels.
        pulldown = open_window(0, framed + 1, x + framed, w + 2, items, current_colors.interior,
                               current_colors.border);
        set_frame_style(previous_style);
        if (pulldown == nullptr) {
            if (!had_menu_bit) dialog_flags &= uint8_t(~DLG_MENU);
            return KC_ESC;
        }
        show_window_cursor(pulldown, 0);
        for (int i = 1; i <= items; ++i)
            draw_label(pulldown, i - 1, 0, &menu[i], w, current_colors.interior,
                       current_colors.menu_char);
    }

    KeyCode result;
    for (;;) {
        int current = bar->current_item;
        if (current >= 1) {
            char line[256];
            int length = std::min(text_length(menu[current].label), w);
            std::memcpy(line, menu[current].label, size_t(length));
            std::memset(line + length, ' ', size_t(w - length));
            line[w] = '\0';
            // Painted in one colour, hotkey included; draw_label brings the hotkey's colour back
            // when the highlight moves on.
            window_print_at_attr(pulldown, current - 1, 1, line, current_colors.menu_bar);
        }
        const char* topic = current >= 1 ? menu[current].help_topic : menu[0].help_topic;
        KeyCode key = get_key_with_help(topic);
        if (int c = alt_key_character(key)) key = KeyCode(c);
        // Ctrl-C asks for the program to end, and the null key comes when the idle
        // handler ended the wait (a time limit ran out): the menus close as with Esc.
        if (key == KC_CTRL_C || key == KC_NONE) key = KC_ESC;

        int next = current;
        bool chosen = false;
        if (key == KC_ENTER) {
            if (items > 0 && current < 1) continue;
            result = KC_ENTER;
            break;
        }
        if (key == KC_ESC || key == KC_LEFT || key == KC_RIGHT) {
            result = key;
            break;
        }
        // Has to come before the movement keys: Down would otherwise highlight item 1 in a window
        // that was not opened.
        if (items == 0) continue;
        if (key == KC_UP) {
            next = current <= 1 ? items : current - 1;
        } else if (key == KC_DOWN) {
            next = (current < 1 || current >= items) ? 1 : current + 1;
        } else if (key < 256 && is_letter_or_digit(key)) {
            for (int i = 1; i <= items; ++i) {
                if (hotkey_matches(menu[i].hotkey, key)) {
                    next = i;
                    // After an Alt-key the hotkey chooses at once; after the selector key it only
                    // moves the highlight, and Enter chooses.
                    chosen = direct;
                    break;
                }
            }
        }
        if (next != current) {
            if (current >= 1)
                draw_label(pulldown, current - 1, 0, &menu[current], w, current_colors.interior,
                           current_colors.menu_char);
            bar->current_item = int16_t(next);
        }
        if (chosen) {
            result = KC_ENTER;
            break;
        }
    }

    if (pulldown != nullptr) close_window(pulldown);
    if (!had_menu_bit) dialog_flags &= uint8_t(~DLG_MENU);
    return result;
}

}  // namespace

int alt_key_character(KeyCode key) {
    // Scan codes of the letter rows of the PC keyboard, from 16 (Q) on.
    static const char rows[] = "QWERTYUIOP\0\0\0\0ASDFGHJKL\0\0\0\0\0ZXCVBNM";
    if (key == KC_ALT_Q) return 'Q';
    // The table is indexed from 272: key 286 gives 286 - 272 = 14, past ten letters and four zero
    // bytes, which is 'A'. The zero bytes are keys without a letter and return 0.
    if (key >= 273 && key < 256 + 16 + int(sizeof rows) - 1) {
        char c = rows[key - 256 - 16];
        return c;
    }
    if (key >= KC_ALT_1 && key < KC_ALT_1 + 9) return '1' + (key - KC_ALT_1);
    if (key == KC_ALT_0) return '0';
    return 0;
}

MenuBar* create_menu_bar(MenuEntry** menu_table, const char* title, KeyCode selector_key) {
    if (menu_table == nullptr) return nullptr;
    // Comes first because the width check and the hotkeys need the labels as they will be shown.
    translate_table(menu_table);

    char* title_copy = nullptr;
    if (title != nullptr) {
        const char* translated = translate_text(title, 0);
        title_copy = static_cast<char*>(std::malloc(std::strlen(translated) + 1));
        // When memory for the copy is short, the title is dropped and the bar is built as an
        // untitled one.
        if (title_copy != nullptr) std::strcpy(title_copy, translated);
    }

    int menu_count = 0;
    int total = 0;
    while (menu_table[menu_count] != nullptr) {
        total += text_length(menu_table[menu_count][0].label) + 2;
        ++menu_count;
    }
    // On 80 columns a total of 73 passes and 74 is refused, without a message.
    if (total >= int(screen_columns) - MENU_MARK_WIDTH) {
        std::free(title_copy);
        return nullptr;
    }
    if (!assign_all_hotkeys(menu_table, menu_count)) {
        std::free(title_copy);
        report_out_of_memory();
        return nullptr;
    }

    auto* bar = new (std::nothrow) MenuBar{};
    if (bar == nullptr) {
        std::free(title_copy);
        report_out_of_memory();
        return nullptr;
    }
    uint8_t first = get_frame_style(0)->ch[0];
    bar->pulldown_style = first == 0xDA ? PULLDOWN_SINGLE
                          : first == 0xC9 ? PULLDOWN_DOUBLE
                                          : PULLDOWN_MIXED;

    Window* window;
    // A titled bar has a frame to carry the title, and the two side columns come off its width. An
    // untitled one is frameless, and its second row is a line in place of the frame's bottom edge.
    if (title_copy != nullptr) {
        window = open_window(0, 0, 0, int(screen_columns) - 2, 1, current_colors.interior,
                             current_colors.border);
        if (window != nullptr) set_window_title(window, title_copy);
    } else {
        window = open_window(1, 0, 0, int(screen_columns), 2, current_colors.interior,
                             current_colors.border);
        if (window != nullptr) {
            char line[256];
            int width = std::min(int(window->width), int(sizeof line) - 1);
            std::memset(line, 0xC4, size_t(width));
            line[width] = '\0';
            window_print_at_attr(window, 1, 0, line, current_colors.border);
        }
    }
    if (window == nullptr) {
        std::free(title_copy);
        delete bar;
        return nullptr;
    }

    // From here on the bar owns the window and the title; the table stays the caller's and must
    // outlive the bar.
    bar->bar_window = window;
    bar->menu_table = menu_table;
    bar->title = title_copy;
    bar->selector_key = selector_key;
    bar->menu_count = int16_t(menu_count);
    bar->current_menu = 0;
    bar->current_item = 0;
    show_window_cursor(window, 0);
    draw_bar_labels(bar, current_colors.interior);
    return bar;
}

// Returns the command of the chosen entry, 0 after Esc or when the pull-down could not be opened,
// and -1 when the key leads to no menu or the selector key is pressed a second time.
int run_menu_bar(KeyCode key, MenuBar* bar, const char* help_topic) {
    if (bar == nullptr || bar->menu_count == 0) return -1;
    bool direct = true;
    int character = 0;
    int cursor_row = 0;
    int cursor_column = 0;
    get_cursor(&cursor_row, &cursor_column);
    Window* window = bar->bar_window;
    int menu = -1;

    // A bar whose selector_key is 0 can be opened by Alt-keys only.
    if (key != 0 && key == bar->selector_key) {
        direct = false;
        hide_cursor();
        int mark_column = window->width - MENU_MARK_WIDTH;
        window_print_at_attr(window, 0, mark_column, MENU_MARK, current_colors.menu_bar);
        draw_bar_labels(bar, current_colors.menu_char);
        KeyCode answer;
        for (;;) {
            answer = get_key_with_help(help_topic);
            if (answer == KC_CTRL_C || answer == KC_NONE) answer = KC_ESC;
            if (answer == bar->selector_key || answer == KC_ESC || answer == KC_LEFT ||
                answer == KC_RIGHT)
                break;
            if (answer < 256 && is_letter_or_digit(answer)) break;
        }
        window_print_at_attr(window, 0, mark_column, "      ", current_colors.interior);
        draw_bar_labels(bar, current_colors.interior);
        if (answer == bar->selector_key || answer == KC_ESC) {
            set_cursor(cursor_row, cursor_column);
            return answer == KC_ESC ? 0 : -1;
        }
        if (answer == KC_LEFT || answer == KC_RIGHT) {
            int start = answer == KC_LEFT ? bar->menu_count - 1 : 0;
            // The first step wraps around: with 4 menus, Left starts at 3 and steps to 0, the
            // first menu; Right starts at 0 and steps back to 3, the last.
            menu = neighbour_menu(bar, start, answer == KC_LEFT ? 1 : -1);
            if (!has_label(bar, menu)) {
                set_cursor(cursor_row, cursor_column);
                return -1;
            }
        } else {
            character = answer;
        }
    } else {
        character = alt_key_character(key);
        if (character == 0) return -1;
    }

    if (menu < 0) {
        for (int m = 0; m < bar->menu_count; ++m) {
            if (hotkey_matches(bar->menu_table[m][0].hotkey, character)) {
                menu = m;
                break;
            }
        }
        if (menu < 0) {
            set_cursor(cursor_row, cursor_column);
            return -1;
        }
    }

    hide_cursor();
    int result;
    for (;;) {
        bar->current_menu = int16_t(menu);
        draw_bar_label(bar, menu, current_colors.menu_bar, current_colors.menu_bar);
        KeyCode answer = run_pulldown(bar, direct);
        draw_bar_label(bar, menu, current_colors.interior, current_colors.interior);
        if (answer == KC_ENTER) {
            // No current item means a menu without items, so entry 0, the title, supplies the
            // command.
            int entry = bar->current_item >= 1 ? bar->current_item : 0;
            result = bar->menu_table[menu][entry].command;
            break;
        }
        if (answer == KC_ESC) {
            result = 0;
            break;
        }
        menu = neighbour_menu(bar, menu, answer == KC_LEFT ? -1 : 1);
    }
    set_cursor(cursor_row, cursor_column);
    return result;
}

// Puts back the texts but not the hotkeys, which stay as create_menu_bar assigned them.
void destroy_menu_bar(MenuBar* bar) {
    if (bar == nullptr) return;
    TranslationCopy** link = &translation_copies;
    // link is the address of the pointer that leads to the node, so the head and later nodes are
    // unlinked alike. The newest copies come first: if a table was translated twice, the undoing
    // runs backwards and ends with its own text.
    while (*link != nullptr) {
        TranslationCopy* node = *link;
        if (node->menu_table == bar->menu_table) {
            *node->field = node->original;
            std::free(node->copy);
            *link = node->next;
            std::free(node);
        } else {
            link = &node->next;
        }
    }
    if (bar->bar_window != nullptr) close_window(bar->bar_window);
    std::free(bar->title);
    delete bar;
}
