// Overlapping windows: opening and closing over saved screen cells, frames and
// titles, teletype and positioned text output, the window stack and recolouring.
//
// All drawing goes through copy_from_screen/copy_to_screen one screen row at a
// time, clipped here to the screen, so a window that reaches past an edge never
// writes anywhere else and drawing never moves the hardware cursor by itself.
#include "winlib/window.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

// Windows are drawn straight into the screen cells: opening one saves the cells beneath it, draws
// the frame and blanks the interior, and closing or hiding it writes the saved cells back. No
// window keeps a copy of its own contents, so scrolling and recolouring read them back from the
// screen. Windows from open_window are allocated here and linked into a stack that
// recolour_windows walks, while open_window_in works in the caller's memory and stays off the
// stack. Output functions turn interior-relative positions into screen positions and end in the
// clipping row helpers. Because saved cells are plain snapshots, overlapping windows need closing
// in the reverse order of opening.
const FrameStyle FRAME_SINGLE = {{0xDA, 0xBF, 0xB3, 0xC0, 0xC4, 0xD9}};
const FrameStyle FRAME_DOUBLE = {{0xC9, 0xBB, 0xBA, 0xC8, 0xCD, 0xBC}};
const FrameStyle FRAME_MIXED = {{0xD5, 0xB8, 0xB3, 0xD4, 0xCD, 0xBE}};


namespace {

// These index FrameStyle::ch and Window::frame_chars, so their order must match the byte order of
// the frame tables above.
enum { TOP_LEFT, TOP_RIGHT, VERTICAL, BOTTOM_LEFT, HORIZONTAL, BOTTOM_RIGHT };

// Opening a framed window copies the characters out of this style, so changing the pointer affects
// windows opened later, not those already on the screen.
const FrameStyle* current_style = &FRAME_MIXED;

// The window stack, newest first.
struct WindowNode {
    // The node is separate from the window record, and deleting a node leaves its window alive.
    WindowNode* next;
    Window* window;
};
// Only windows from open_window are pushed here; recolouring reaches a window through this list
// alone.
WindowNode* window_stack = nullptr;

constexpr int CHUNK = 256;  // cells handled at a time through a local buffer
constexpr uint8_t BLANK = ' ';

// Clips the run of n cells at (row, column) to the screen: the first cell index
// and the number of cells that lie on it.
bool clip_run(int row, int column, int n, int* first, int* count) {
    // A row off the screen or an empty run is refused here, and first and count are then left
    // unset, so callers may use them only after a true result.
    if (row < 0 || row >= int(screen_rows) || n <= 0) return false;
    // With 80 columns, a run of 10 at column -3 gives start 3 and end 10, so 7 cells remain; at
    // column 75 it gives start 0 and end 5.
    long start = column < 0 ? -long(column) : 0;
    long end = n;
    if (long(column) + end > long(screen_columns)) end = long(screen_columns) - column;
    // This catches runs lying wholly to one side: 10 cells at column -20 give start 20 and end 10.
    if (end <= start) return false;
    *first = int(start);
    *count = int(end - start);
    return true;
}

// The source pointer advances by the same amount as the column, so a run cut at the left edge
// still shows the right cells in the right places.
void write_row(int row, int column, const uint16_t* cells, int n) {
    int first, count;
    if (clip_run(row, column, n, &first, &count))
        copy_to_screen(row, column + first, count, 1, cells + first);
}

// Entries for cells off the screen are left untouched, so callers fill the buffer beforehand with
// whatever those cells should hold.
void read_row(int row, int column, uint16_t* cells, int n) {
    int first, count;
    if (clip_run(row, column, n, &first, &count))
        copy_from_screen(row, column + first, count, 1, cells + first);
}

// Runs longer than the local buffer go out in pieces: 600 cells become 256, 256 and 88. A zero or
// negative n draws nothing, which lets callers pass computed padding without checking it.
void fill_row(int row, int column, uint16_t cell, int n) {
    uint16_t buffer[CHUNK];
    for (int i = 0; i < CHUNK; ++i) buffer[i] = cell;
    for (int done = 0; done < n; done += CHUNK) {
        int part = n - done < CHUNK ? n - done : CHUNK;
        write_row(row, column + done, buffer, part);
    }
}

void write_cell(int row, int column, uint16_t cell) { write_row(row, column, &cell, 1); }

// The framed field is used as a number, 0 or 1, here and in the three helpers below: it moves the
// interior in by one cell and adds two to each outer dimension. Storing another nonzero value
// would shift all the geometry.
int interior_row(const Window* w) { return w->row + w->framed; }
int interior_column(const Window* w) { return w->column + w->framed; }
int outer_width(const Window* w) { return w->width + 2 * w->framed; }
int outer_height(const Window* w) { return w->height + 2 * w->framed; }

// Puts the hardware cursor at the text cursor, or hides it, as the cursor-on field says.
void place_cursor(const Window* w) {
    if (w->cursor_on)
        set_cursor(interior_row(w) + w->cursor_row, interior_column(w) + w->cursor_column);
    else
        hide_cursor();
}

// The corners lie at offsets 0 and width + 1 across, 0 and height + 1 down, so the frame encloses
// the interior without covering any of it. The characters come from the window's own copy, not
// from the current style.
void draw_frame(const Window* w) {
    const uint8_t* f = w->frame_chars;
    uint8_t attr = uint8_t(w->border_attr);
    int r = w->row, c = w->column, wd = w->width, h = w->height;
    write_cell(r, c, make_cell(f[TOP_LEFT], attr));
    fill_row(r, c + 1, make_cell(f[HORIZONTAL], attr), wd);
    write_cell(r, c + wd + 1, make_cell(f[TOP_RIGHT], attr));
    for (int i = 1; i <= h; ++i) {
        write_cell(r + i, c, make_cell(f[VERTICAL], attr));
        write_cell(r + i, c + wd + 1, make_cell(f[VERTICAL], attr));
    }
    write_cell(r + h + 1, c, make_cell(f[BOTTOM_LEFT], attr));
    fill_row(r + h + 1, c + 1, make_cell(f[HORIZONTAL], attr), wd);
    write_cell(r + h + 1, c + wd + 1, make_cell(f[BOTTOM_RIGHT], attr));
}

// This has to run before anything of the window is drawn, or the window would save its own cells.
// Rows are packed without gaps: with an outer width of 23, row 2 starts at index 46.
void save_under(Window* w) {
    int ow = outer_width(w), oh = outer_height(w);
    uint16_t blank = make_cell(BLANK, uint8_t(w->interior_attr));
    // Cells off the screen are never read, so they are given a defined blank value first.
    for (int i = 0; i < ow * oh; ++i) w->save_buffer[i] = blank;
    for (int i = 0; i < oh; ++i) read_row(w->row + i, w->column, w->save_buffer + i * ow, ow);
}

// It uses the window's present position and size, which must therefore still be those that
// save_under used. Whatever is on the screen there is overwritten, including a newer window on
// top.
void restore_under(const Window* w) {
    int ow = outer_width(w), oh = outer_height(w);
    for (int i = 0; i < oh; ++i) write_row(w->row + i, w->column, w->save_buffer + i * ow, ow);
}

// Fills in the record and draws the window; the save buffer is already attached.
void setup_window(Window* w, int frameless, int row, int column, int width, int height,
                  uint8_t interior_attr, uint8_t border_attr) {
    w->column = int16_t(column);
    w->row = int16_t(row);
    w->width = int16_t(width);
    w->height = int16_t(height);
    w->cursor_column = 0;
    w->cursor_row = 0;
    w->interior_attr = interior_attr;
    w->border_attr = border_attr;
    // Any nonzero frameless argument is reduced to exactly 0 or 1 here, as the geometry helpers
    // require.
    w->framed = frameless ? 0 : 1;
    w->wrap = 0;
    w->cursor_on = 0;
    int cursor_row = 0, cursor_column = 0;
    // The cursor position is taken before clear_window, whose place_cursor call would change the
    // cursor; hide_window uses it later.
    get_cursor(&cursor_row, &cursor_column);
    w->saved_cursor_row = int16_t(cursor_row);
    w->saved_cursor_column = int16_t(cursor_column);
    save_under(w);
    if (w->framed) {
        // Copying the characters lets titles redraw the frame line in the window's own style after
        // the current style has changed.
        std::memcpy(w->frame_chars, current_style->ch, sizeof w->frame_chars);
        draw_frame(w);
    } else {
        // A window without a frame gets blanks, so the line drawn beside a title on its top or
        // bottom row is made of spaces.
        std::memset(w->frame_chars, BLANK, sizeof w->frame_chars);
    }
    // Besides blanking the interior this homes the text cursor and, as cursor_on is 0 by now,
    // hides the hardware cursor.
    clear_window(w);
}

// The limit leaves room for the frame in 16 bits: 32765 + 2 = 32767. It also keeps the cell count
// of the largest window, 32767 * 32767, within a 32-bit int. Zero sizes are accepted.
bool valid_geometry(int width, int height) {
    return width >= 0 && height >= 0 && width <= 32765 && height <= 32765;
}

// Walking the links rather than the nodes means the head needs no special case. A window that is
// not on the stack, such as one from open_window_in, leaves the list unchanged.
void unlink_window(Window* w) {
    for (WindowNode** link = &window_stack; *link != nullptr; link = &(*link)->next) {
        if ((*link)->window == w) {
            WindowNode* node = *link;
            *link = node->next;
            delete node;
            return;
        }
    }
}

void draw_title_line(Window* w, int line_row, const char* text, uint8_t attr) {
    // The length -2 for no text cancels the two blanks that surround a title, so left and right
    // together cover the full width and the plain line is redrawn, erasing an earlier title.
    int length = (text == nullptr || text[0] == '\0') ? -2 : int(std::strlen(text));
    // A title that does not fit with its two blanks is not drawn at all, and whatever was on the
    // line stays.
    if (w->width < length + 2) return;
    // For width 20 and 5 characters, left is (20 - 5 - 2) / 2 = 6 and right is 7; with the text
    // and two blanks that makes 20. An odd spare cell goes to the right.
    int left = (w->width - length - 2) / 2;
    int right = w->width - left - length - 2;
    uint16_t line = make_cell(w->frame_chars[HORIZONTAL], uint8_t(w->border_attr));
    int column = interior_column(w);
    fill_row(line_row, column, line, left);
    column += left;
    if (length >= 0) {
        write_cell(line_row, column++, make_cell(BLANK, attr));
        uint16_t buffer[CHUNK];
        for (int done = 0; done < length; done += CHUNK) {
            int part = length - done < CHUNK ? length - done : CHUNK;
            for (int i = 0; i < part; ++i) buffer[i] = make_cell(uint8_t(text[done + i]), attr);
            write_row(line_row, column, buffer, part);
            column += part;
        }
        write_cell(line_row, column++, make_cell(BLANK, attr));
    }
    fill_row(line_row, column, line, right);
}

// Writes the text at an absolute position in one attribute; n characters.
void write_text(int row, int column, const char* text, int n, uint8_t attr) {
    uint16_t buffer[CHUNK];
    for (int done = 0; done < n; done += CHUNK) {
        int part = n - done < CHUNK ? n - done : CHUNK;
        for (int i = 0; i < part; ++i) buffer[i] = make_cell(uint8_t(text[done + i]), attr);
        write_row(row, column + done, buffer, part);
    }
}

// The first match wins, so when two old colours are equal the earlier test decides. Each test
// looks at the original attribute, so a replaced colour is not mapped a second time within one
// call. Attributes outside the set are kept.
uint8_t recolor_attr(uint8_t attr, const ColorSet* from, const ColorSet* to) {
    if (attr == from->interior) return to->interior;
    if (attr == from->menu_bar) return to->menu_bar;
    if (attr == from->menu_char) return to->menu_char;
    if (attr == from->special) return to->special;
    if (attr == from->border) return to->border;
    return attr;
}

// A frame cell in the border colour follows a new border colour, also where the border
// colour equals another colour of the set (with the default colours the frames share
// attribute 7 with the interiors); otherwise it is recoloured like any cell.
uint8_t recolor_frame_attr(uint8_t attr, const ColorSet* from, const ColorSet* to) {
    // Testing the border first matters when it equals the interior: with both at 7 and only the
    // border changing to 3, a frame cell becomes 3, whereas recolor_attr would return the
    // interior's 7.
    if (attr == from->border && from->border != to->border) return to->border;
    return recolor_attr(attr, from, to);
}

// Works on the cells now on the screen within the window's outer rectangle, changing attributes
// and keeping characters.
void recolor_window(Window* w, const ColorSet* from, const ColorSet* to) {
    int ow = outer_width(w), oh = outer_height(w);
    uint16_t buffer[CHUNK];
    for (int i = 0; i < oh; ++i) {
        int row = w->row + i;
        bool frame_row = w->framed && (i == 0 || i == oh - 1);
        for (int done = 0; done < ow; done += CHUNK) {
            int part = ow - done < CHUNK ? ow - done : CHUNK;
            // Cells off the screen are not read (nor written back): keep them defined.
            for (int k = 0; k < part; ++k) buffer[k] = 0;
            read_row(row, w->column + done, buffer, part);
            for (int k = 0; k < part; ++k) {
                int column = done + k;
                // The column counts from the window's left edge across pieces, so the side frame
                // cells are found even when the window is wider than one buffer.
                bool frame = frame_row || (w->framed && (column == 0 || column == ow - 1));
                uint8_t attr = cell_attr(buffer[k]);
                attr = frame ? recolor_frame_attr(attr, from, to) : recolor_attr(attr, from, to);
                buffer[k] = make_cell(cell_char(buffer[k]), attr);
            }
            write_row(row, w->column + done, buffer, part);
        }
    }
    // Text written afterwards takes the new colours too.
    w->interior_attr = recolor_attr(uint8_t(w->interior_attr), from, to);
    // The border follows the frame rule, so titles drawn later with the border attribute match the
    // recoloured frame.
    w->border_attr = recolor_frame_attr(uint8_t(w->border_attr), from, to);
}

// Oldest first: the stack holds the newest first, so recurse to its end.
void recolor_from(WindowNode* node, const ColorSet* from, const ColorSet* to) {
    if (node == nullptr) return;
    recolor_from(node->next, from, to);
    recolor_window(node->window, from, to);
}

}  // namespace

// ---------------------------------------------------------------- opening and closing

Window* open_window(int frameless, int row, int column, int width, int height,
                    uint8_t interior_attr, uint8_t border_attr) {
    // This must come before the size calculation, which relies on non-negative, bounded
    // dimensions.
    if (!valid_geometry(width, height)) return nullptr;
    int f = frameless ? 0 : 1;
    size_t cells = size_t(width + 2 * f) * size_t(height + 2 * f);
    Window* w = new (std::nothrow) Window{};
    // A frameless window with a zero dimension still gets one cell, so a null buffer always means
    // failure. If the record could not be allocated, the buffer is not tried.
    uint16_t* buffer = w != nullptr ? new (std::nothrow) uint16_t[cells == 0 ? 1 : cells] : nullptr;
    if (buffer == nullptr) {
        delete w;
        report_out_of_memory();
        return nullptr;
    }
    w->save_buffer = buffer;
    w->owns_buffer = true;
    setup_window(w, frameless, row, column, width, height, interior_attr, border_attr);
    // The window is already drawn at this point. If the node cannot be allocated the window is
    // still returned and can be closed normally, but recolor_windows will not reach it.
    WindowNode* node = new (std::nothrow) WindowNode{window_stack, w};
    if (node == nullptr)
        report_out_of_memory();
    else
        window_stack = node;
    return w;
}

// The caller keeps ownership of both the record and the buffer, and both must last until the
// window is hidden or closed. The buffer needs (width + 2) * (height + 2) cells with a frame,
// width * height without.
Window* open_window_in(Window* window, uint16_t* buffer, int frameless, int row, int column,
                       int width, int height, uint8_t interior_attr, uint8_t border_attr) {
    if (window == nullptr || buffer == nullptr || !valid_geometry(width, height)) return nullptr;
    window->save_buffer = buffer;
    window->owns_buffer = false;
    setup_window(window, frameless, row, column, width, height, interior_attr, border_attr);
    return window;
}

// Only the screen and the cursor are changed: the record, the buffer and the place on the stack
// remain. The saved cursor position is used only if this window was showing its cursor.
void hide_window(Window* window) {
    if (window == nullptr) return;
    restore_under(window);
    if (window->cursor_on)
        set_cursor(window->saved_cursor_row, window->saved_cursor_column);
    else
        hide_cursor();
}

// The saved cells are needed by hide_window, so the memory is released last. After closing a
// window from open_window the pointer is invalid; one from open_window_in still belongs to its
// caller.
int close_window(Window* window) {
    if (window == nullptr) return 0;
    unlink_window(window);
    hide_window(window);
    if (window->owns_buffer) {
        delete[] window->save_buffer;
        delete window;
    }
    return 1;
}

// ---------------------------------------------------------------- interior and cursor

void clear_window(Window* window) {
    if (window == nullptr) return;
    uint16_t blank = make_cell(BLANK, uint8_t(window->interior_attr));
    for (int i = 0; i < window->height; ++i)
        fill_row(interior_row(window) + i, interior_column(window), blank, window->width);
    window->cursor_row = 0;
    window->cursor_column = 0;
    place_cursor(window);
}

// Moves the interior up one row by reading it back from the screen, so anything drawn over the
// window moves too. The text cursor fields are not changed; window_putc adjusts the row itself.
void scroll_window(Window* window) {
    if (window == nullptr) return;
    int top = interior_row(window), left = interior_column(window);
    uint16_t blank = make_cell(BLANK, uint8_t(window->interior_attr));
    uint16_t buffer[CHUNK];
    // Going from top to bottom, each row is copied up before the next one overwrites it.
    for (int i = 1; i < window->height; ++i) {
        for (int done = 0; done < window->width; done += CHUNK) {
            int part = window->width - done < CHUNK ? window->width - done : CHUNK;
            // A part of the row that lies off the screen moves up as blanks rather than as
            // undefined cells.
            for (int k = 0; k < part; ++k) buffer[k] = blank;
            read_row(top + i, left + done, buffer, part);
            write_row(top + i - 1, left + done, buffer, part);
        }
    }
    if (window->height > 0) fill_row(top + window->height - 1, left, blank, window->width);
    place_cursor(window);
}

void set_window_cursor(Window* window, int row, int column) {
    if (window == nullptr) return;
    // The upper limits are applied before the lower ones, so in a window of height 0 the row
    // becomes -1 and then 0.
    if (row >= window->height) row = window->height - 1;
    if (column >= window->width) column = window->width - 1;
    if (row < 0) row = 0;
    if (column < 0) column = 0;
    window->cursor_row = int16_t(row);
    window->cursor_column = int16_t(column);
    place_cursor(window);
}

void show_window_cursor(Window* window, int on) {
    if (window == nullptr) return;
    window->cursor_on = on ? 1 : 0;
    place_cursor(window);
}

// ---------------------------------------------------------------- titles

void set_window_title(Window* window, const char* text) {
    if (window == nullptr) return;
    set_window_title_attr(window, text, uint8_t(window->border_attr));
}

void set_window_title_attr(Window* window, const char* text, uint8_t attr) {
    if (window == nullptr) return;
    draw_title_line(window, window->row, text, attr);
}

void set_window_footer(Window* window, const char* text, uint8_t attr) {
    if (window == nullptr) return;
    // The bottom line of the window: the frame line below the interior, or the
    // last interior line of a window without frame.
    draw_title_line(window, window->row + outer_height(window) - 1, text, attr);
}

// ---------------------------------------------------------------- teletype output

void window_putc(Window* window, int ch) {
    if (window == nullptr) return;
    Window* w = window;
    // Reducing to one byte makes a negative value from a signed char select the intended
    // character.
    ch &= 0xFF;
    switch (ch) {
    case 7:
        sound_bell();
        break;
    case 8:
        // Backspace also erases the cell it lands on. In column 0 it stays there and blanks that
        // cell, without going back to the previous row.
        if (w->cursor_column > 0) --w->cursor_column;
        if (w->cursor_column < w->width && w->cursor_row < w->height)
            write_cell(interior_row(w) + w->cursor_row, interior_column(w) + w->cursor_column,
                       make_cell(BLANK, uint8_t(w->interior_attr)));
        break;
    case 9:
        // Tab stops are multiples of 8: column 5 goes to 8 and column 8 to 16. The cells passed
        // over keep their contents.
        w->cursor_column = int16_t((w->cursor_column / 8 + 1) * 8);
        break;
    case 10:
        // A line feed also returns to column 0, so text needs no carriage return before it.
        ++w->cursor_row;
        w->cursor_column = 0;
        break;
    case 13:
        w->cursor_column = 0;
        break;
    default:
        if (w->cursor_column < w->width && w->cursor_row < w->height)
            write_cell(interior_row(w) + w->cursor_row, interior_column(w) + w->cursor_column,
                       make_cell(uint8_t(ch), uint8_t(w->interior_attr)));
        ++w->cursor_column;
        break;
    }
    // In a window 10 wide, writing in column 9 makes the column 10. With wrap the cursor goes to
    // column 0 of the next row; without it, it returns to 9, where further characters overwrite
    // each other.
    if (w->cursor_column >= w->width) {
        if (w->wrap) {
            ++w->cursor_row;
            w->cursor_column = 0;
        } else {
            w->cursor_column = int16_t(w->width > 0 ? w->width - 1 : 0);
        }
    }
    // This follows the wrap step because wrapping can itself push the row past the bottom.
    if (w->cursor_row >= w->height) {
        scroll_window(w);
        w->cursor_row = int16_t(w->height > 0 ? w->height - 1 : 0);
    }
    place_cursor(w);
}

void window_puts(Window* window, const char* text) {
    if (window == nullptr) return;
    // With the field cleared, each window_putc hides the hardware cursor instead of moving it
    // along; the old setting is put back at the end and the cursor placed once.
    uint16_t was_on = window->cursor_on;
    window->cursor_on = 0;
    if (text != nullptr)
        for (const char* p = text; *p != '\0'; ++p) window_putc(window, uint8_t(*p));
    show_window_cursor(window, was_on);
}

void window_printf(Window* window, const char* format, ...) {
    if (window == nullptr || format == nullptr) return;
    char buffer[256];
    va_list args;
    va_start(args, format);
    // Output is cut to 255 characters plus the terminator; longer results lose their tail.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    window_puts(window, buffer);
}

// ---------------------------------------------------------------- positioned output

void window_put_cell(Window* window, uint16_t cell, int row, int column) {
    if (window == nullptr) return;
    write_cell(interior_row(window) + row, interior_column(window) + column, cell);
    place_cursor(window);
}

int window_print_at(Window* window, int row, int column, const char* text) {
    if (window == nullptr) return 0;
    return window_print_at_attr(window, row, column, text, uint8_t(window->interior_attr));
}

int window_print_at_attr(Window* window, int row, int column, const char* text, uint8_t attr) {
    if (window == nullptr) return 0;
    int abs_row = interior_row(window) + row;
    int abs_column = interior_column(window) + column;
    long length = text != nullptr ? long(std::strlen(text)) : 0;
    if (length > screen_columns) length = screen_columns;
    // With 80 columns, 15 characters starting at screen column 70 are cut to 10. A start at column
    // 85 gives a negative length, which the next line turns into 0.
    if (abs_column + length > long(screen_columns)) length = long(screen_columns) - abs_column;
    if (length < 0) length = 0;
    write_text(abs_row, abs_column, text, int(length), attr);
    window->cursor_row = int16_t(row);
    window->cursor_column = int16_t(length);
    return 1;
}

void window_print_centered(Window* window, int row, const char* text) {
    if (window == nullptr) return;
    window_print_centered_attr(window, row, text, uint8_t(window->interior_attr));
}

void window_print_centered_attr(Window* window, int row, const char* text, uint8_t attr) {
    if (window == nullptr) return;
    long length = text != nullptr ? long(std::strlen(text)) : 0;
    // Width 20 and 7 characters give column 6. Text longer than the interior starts at column 0
    // and is not cut to the window.
    int column = length > window->width ? 0 : int((window->width - length) / 2);
    set_window_cursor(window, row, column);
    window_print_at_attr(window, row, column, text, attr);
}

void window_print_in_field(Window* window, int row, int column, const char* text,
                           int field_width, uint8_t attr) {
    if (window == nullptr) return;
    if (field_width < 0) field_width = 0;
    long length = text != nullptr ? long(std::strlen(text)) : 0;
    // A text longer than its field shows its start, inside the field.
    if (length > field_width) length = field_width;
    // A field of 10 with 5 characters gets 2 blanks before and 3 after. The padding erases older
    // text in the field, using the interior attribute rather than the text's.
    int before = int((field_width - length) / 2);
    int after = int(field_width - length - before);
    int abs_row = interior_row(window) + row;
    int abs_column = interior_column(window) + column;
    uint16_t blank = make_cell(BLANK, uint8_t(window->interior_attr));
    fill_row(abs_row, abs_column, blank, before);
    write_text(abs_row, abs_column + before, text, int(length), attr);
    fill_row(abs_row, abs_column + before + int(length), blank, after);
    place_cursor(window);
}

// ---------------------------------------------------------------- frame styles, colours

void set_frame_style(const FrameStyle* style) {
    // The pointer is kept, not the characters, so a caller's style must stay valid while it is
    // current. Null selects the double frame, which differs from the mixed style in force at
    // startup.
    current_style = style != nullptr ? style : &FRAME_DOUBLE;
}

// Number 0 returns the style in force, which lets a caller save it and hand it back to
// set_frame_style later. Numbers other than 0, 1 and 2 give the mixed style.
const FrameStyle* get_frame_style(int number) {
    switch (number) {
    case 0: return current_style;
    case 1: return &FRAME_SINGLE;
    case 2: return &FRAME_DOUBLE;
    default: return &FRAME_MIXED;
    }
}

void recolor_windows(const ColorSet* old_colors, const ColorSet* new_colors) {
    if (old_colors == nullptr || new_colors == nullptr) return;
    const ColorSet& a = *old_colors;
    const ColorSet& b = *new_colors;
    // When the two sets are equal no cell would change, so the screen is not read and rewritten.
    if (a.interior == b.interior && a.menu_bar == b.menu_bar && a.menu_char == b.menu_char &&
        a.special == b.special && a.border == b.border)
        return;
    recolor_from(window_stack, old_colors, new_colors);
}

// ---------------------------------------------------------------- out of memory

namespace {

// Until the message-box module installs its box: a plain box over the message-box
// reserve, nothing allocated. Without a screen the platform layer's report (standard
// error) stands.
void plain_out_of_memory_box() {
    if (!screen_started()) {
        std::fputs("Insufficient memory\n", stderr);
        return;
    }
    static bool showing = false;
    uint8_t* reserve = message_box_reserve();
    // The flag stops a second report from reusing the reserve while the first box still holds the
    // saved screen cells in it.
    if (reserve == nullptr || showing) return;
    showing = true;
    static const char text[] = "Insufficient memory";
    const int length = int(sizeof text - 1);
    // One blank on each side of the 19 characters makes the interior 21 wide. With the frame the
    // box is 23 by 3, so it stores 69 cells, or 138 bytes, in the reserve.
    const int width = length + 2, height = 1;
    // On a screen of 25 rows and 80 columns the box opens at row 11, column 28; on a smaller
    // screen it is held at the top or left edge.
    int row = (int(screen_rows) - height - 2) / 2;
    int column = (int(screen_columns) - width - 2) / 2;
    if (row < 0) row = 0;
    if (column < 0) column = 0;
    int cursor_row = 0, cursor_column = 0;
    get_cursor(&cursor_row, &cursor_column);
    const FrameStyle* style = current_style;
    // The double frame is needed only while the box opens, since opening copies the characters;
    // the earlier style is put back right after.
    current_style = &FRAME_DOUBLE;
    uint8_t flags = dialog_flags;
    dialog_flags |= DLG_MESSAGE;
    Window box{};
    uint8_t attr = current_colors.menu_char;
    open_window_in(&box, reinterpret_cast<uint16_t*>(reserve), 0, row, column, width, height,
                   attr, attr);
    current_style = style;
    window_print_at(&box, 0, 1, text);
    get_key();
    hide_window(&box);
    // The box never shows its own cursor, so hide_window hides the hardware cursor instead of
    // restoring it, and the position taken before opening is set here.
    set_cursor(cursor_row, cursor_column);
    dialog_flags = flags;
    showing = false;
}

// The constructor of the static object below registers the plain box during static initialization,
// so no explicit setup call is needed.
struct InstallPlainBox {
    InstallPlainBox() { out_of_memory_fallback = plain_out_of_memory_box; }
} install_plain_box;

}  // namespace
