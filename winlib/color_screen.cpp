/*
 * Lets the user try text attributes in a full-screen window and puts them into use only on Enter.
 * configure_colors opens the window, fills a ColorScreen with the layout and a working copy of
 * current_colors, draws the grid once and hands over to choose. That loop stores each move in the
 * copy and redraws the sample from it, so both agree whenever a key is awaited. Esc drops the
 * copy; Enter recolours the windows and then replaces current_colors.
 */
#include "winlib/color_screen.h"

#include <cstring>
#include <string>

#include "winlib/colors.h"
#include "winlib/help_key.h"
#include "winlib/message.h"
#include "winlib/screen.h"
#include "winlib/text_lookup.h"
#include "winlib/window.h"

namespace {

constexpr int GRID = 16;
// ITEM_NAMES, item_of and the bytes of result share one item order, so an item added or moved must
// change in all of them.
constexpr int ITEMS = 5;
const char* const ITEM_NAMES[ITEMS] = {
    " Window Interior ", "    Menu Bar     ", " Menu Character  ", " Special Status  ",
    "  Window Border  ",
};
const char LEGEND[] =
    " PgUp/PgDn Select Item \xb3 \x1b\x12\x1a Set Color \xb3 \x11\xc4\xd9 Save and Exit \xb3 Esc Exit ";

uint8_t* item_of(ColorSet& set, int item) {
    switch (item) {
    case 0: return &set.interior;
    case 1: return &set.menu_bar;
    case 2: return &set.menu_char;
    case 3: return &set.special;
    default: return &set.border;
    }
}

struct ColorScreen {
    Window* window;
    ColorSet copy;
    int grid_row;        // interior row of the grid's top
    int grid_column;     // interior column of the grid's left edge
    int sample_row;      // sr: screen row of the sample frame, interior row of its texts
    int sample_column;   // sc
    std::string sample_text;   // " Menu  Item "
    std::string special_text;  // " Special Status "
};

void put(ColorScreen& cs, int row, int column, uint8_t ch, uint8_t attr) {
    window_put_cell(cs.window, make_cell(ch, attr), row, column);
}

// A cell's place is its value: row 7, column 0 is drawn in 7 * 16 + 0 = 0x70. choose relies on
// this to turn a colour into a position and back.
void draw_grid(ColorScreen& cs) {
    for (int r = 0; r < GRID; ++r)
        for (int c = 0; c < GRID; ++c)
            put(cs, cs.grid_row + r, cs.grid_column + c, '+', uint8_t(r * GRID + c));
}

// The menu-item text with its 'M' in the menu-character colour.
void sample_line(ColorScreen& cs, int row, uint8_t attr, bool hotkey) {
    // The whole text goes first and the 'M' is laid over it; the other order would wipe out the
    // hotkey colour. A translation without a capital M shows no hotkey.
    window_print_at_attr(cs.window, row, cs.sample_column, cs.sample_text.c_str(), attr);
    size_t m = cs.sample_text.find('M');
    if (hotkey && m != std::string::npos)
        put(cs, row, cs.sample_column + int(m), 'M', cs.copy.menu_char);
}

// The frame is drawn in screen coordinates, the texts in interior ones, which lie one row and
// column further in because the window starts at 0, 0. With sample_row 9 the top border is on
// screen row 9 and the first text on screen row 10.
void draw_sample(ColorScreen& cs) {
    const FrameStyle& f = FRAME_MIXED;
    uint8_t border = cs.copy.border;
    int top = cs.sample_row, left = cs.sample_column;
    int inner = int(cs.sample_text.size()), height = 3;
    put_cell(make_cell(f.ch[0], border), top, left);
    put_cells(f.ch[4], border, top, left + 1, inner);
    put_cell(make_cell(f.ch[1], border), top, left + inner + 1);
    for (int i = 1; i <= height; ++i) {
        put_cell(make_cell(f.ch[2], border), top + i, left);
        put_cell(make_cell(f.ch[2], border), top + i, left + inner + 1);
    }
    put_cell(make_cell(f.ch[3], border), top + height + 1, left);
    put_cells(f.ch[4], border, top + height + 1, left + 1, inner);
    put_cell(make_cell(f.ch[5], border), top + height + 1, left + inner + 1);
    // The texts are placed in interior coordinates: one row and column further in.
    sample_line(cs, cs.sample_row, cs.copy.interior, true);
    sample_line(cs, cs.sample_row + 1, cs.copy.menu_bar, false);
    sample_line(cs, cs.sample_row + 2, cs.copy.interior, true);
    window_print_at_attr(cs.window, cs.sample_row + 5, cs.sample_column - 2,
                         cs.special_text.c_str(), cs.copy.special);
}

// The marks lie just outside the grid, so blanking them touches no colour cell. Erasing needs the
// row and column they were drawn with.
void draw_pointers(ColorScreen& cs, int row, int column, bool shown) {
    uint8_t attr = uint8_t(cs.window->interior_attr);
    put(cs, cs.grid_row - 1, cs.grid_column + column, shown ? 0x1F : ' ', attr);
    put(cs, cs.grid_row + GRID, cs.grid_column + column, shown ? 0x1E : ' ', attr);
    put(cs, cs.grid_row + row, cs.grid_column - 1, shown ? 0x10 : ' ', attr);
    put(cs, cs.grid_row + row, cs.grid_column + GRID, shown ? 0x11 : ' ', attr);
}

// The item and cell loops; returns Enter or Esc.
KeyCode choose(ColorScreen& cs, const char* help_topic) {
    int item = 0;
    for (;;) {
        std::string name = translate_text(ITEM_NAMES[item], 0);
        window_print_centered_attr(cs.window, 1, name.c_str(), current_colors.menu_bar);
        // Splits the stored attribute into a grid position: 0x8F is 143, so row 8, column 15. It
        // is done again for each newly selected item, which therefore starts at its present
        // colour.
        uint8_t value = *item_of(cs.copy, item);
        int row = value / GRID, column = value % GRID;
        int next_item = item;
        while (next_item == item) {
            *item_of(cs.copy, item) = uint8_t(row * GRID + column);
            uint8_t chosen = uint8_t(row * GRID + column);
            put(cs, cs.grid_row + row, cs.grid_column + column, 'X', chosen);
            draw_pointers(cs, row, column, true);
            draw_sample(cs);
            KeyCode key = get_key_with_help(help_topic);
            // Restores the old cell before the switch moves row or column; chosen still holds that
            // cell's attribute.
            put(cs, cs.grid_row + row, cs.grid_column + column, '+', chosen);
            draw_pointers(cs, row, column, false);
            switch (key) {
            // Adding GRID - 1 keeps the left side of % from going negative: from row 0, (0 + 15) %
            // 16 gives 15.
            case KC_UP: row = (row + GRID - 1) % GRID; break;
            case KC_DOWN: row = (row + 1) % GRID; break;
            case KC_LEFT: column = (column + GRID - 1) % GRID; break;
            case KC_RIGHT: column = (column + 1) % GRID; break;
            case KC_PGUP: next_item = (item + ITEMS - 1) % ITEMS; break;
            case KC_PGDN: next_item = (item + 1) % ITEMS; break;
            case KC_ENTER: return KC_ENTER;
            case KC_ESC:
            case KC_CTRL_C: return KC_ESC;
            default: break;
            }
        }
        item = next_item;
    }
}

}  // namespace

KeyCode configure_colors(uint8_t* result, const char* help_topic) {
    std::string no_memory = translate_text("Insufficient memory to configure colors", 0);
    std::string sample = translate_text(" Menu  Item ", 12);
    // Remembers a flag the caller had already set, so that the ways out clear it only when it was
    // set here.
    uint8_t had_prompt = dialog_flags & DLG_PROMPT;
    dialog_flags |= DLG_PROMPT;
    int width = int(screen_columns) - 2, height = int(screen_rows) - 2;
    int cursor_row = 0, cursor_column = 0;
    get_cursor(&cursor_row, &cursor_column);
    Window* window = open_window(0, 0, 0, width, height, current_colors.interior,
                                 current_colors.border);
    if (window == nullptr) {
        if (!had_prompt) dialog_flags &= uint8_t(~DLG_PROMPT);
        const char* lines[] = {no_memory.c_str(), nullptr};
        show_message(lines);
        return KC_ESC;
    }
    set_window_title(window, translate_text("Configure Screen Colors", int(screen_columns) - 4));
    show_window_cursor(window, 0);
    window_print_centered_attr(window, height - 1, LEGEND, current_colors.menu_bar);

    ColorScreen cs;
    cs.window = window;
    cs.copy = current_colors;
    // On an 80 x 25 screen width is 78 and height 23: the grid starts at interior row 3, column
    // 11, centred in the left half.
    cs.grid_row = (height - GRID) / 2;
    cs.grid_column = (width / 2 - GRID) / 2;
    cs.sample_text = sample;
    cs.special_text = translate_text(" Special Status ", 0);
    int sample_width = int(cs.sample_text.size());
    cs.sample_row = (height - 7) / 2 + 1;
    // With 80 columns and a 12-character text: 78 + (12 - 39) / 2 - 14 = 78 - 13 - 14 = 51, the
    // division rounding toward zero.
    cs.sample_column = width + (sample_width - width / 2) / 2 - 14;
    draw_grid(cs);

    KeyCode key = choose(cs, help_topic);
    close_window(window);
    set_cursor(cursor_row, cursor_column);
    if (key == KC_ENTER) {
        // Must come before the assignment: it is given the old and the new set, which would be
        // equal afterwards.
        recolor_windows(&current_colors, &cs.copy);
        current_colors = cs.copy;
        if (result != nullptr) {
            result[0] = cs.copy.interior;
            result[1] = cs.copy.menu_bar;
            result[2] = cs.copy.menu_char;
            result[3] = cs.copy.special;
            result[4] = cs.copy.border;
        }
    }
    if (!had_prompt) dialog_flags &= uint8_t(~DLG_PROMPT);
    return key;
}
