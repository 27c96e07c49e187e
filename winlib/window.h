// Overlapping framed windows on the text screen, their titles and text output.
#pragma once
#include <cstdint>
#include "winlib/colors.h"
#include "winlib/screen.h"

// Six frame characters: top-left, top-right, vertical, bottom-left, horizontal, bottom-right.
struct FrameStyle {
    uint8_t ch[6];
};

struct Window {
    int16_t column;          // left edge (of the frame when framed)
    int16_t row;             // top edge (of the frame when framed)
    int16_t width;           // interior width
    int16_t height;          // interior height
    uint16_t* save_buffer;   // cells under the whole window, frame included
    int16_t saved_cursor_column;
    int16_t saved_cursor_row;
    int16_t cursor_column;   // text cursor, relative to the interior
    int16_t cursor_row;
    uint16_t interior_attr;
    uint16_t border_attr;
    uint16_t framed;         // 1 with a one-cell frame around the interior
    uint16_t wrap;           // teletype output wraps at the right edge
    uint16_t cursor_on;      // hardware cursor shown at the text cursor
    uint8_t frame_chars[6];
    bool owns_buffer;        // opened by open_window (buffer and record freed on close)
};

Window* open_window(int frameless, int row, int column, int width, int height,
                    uint8_t interior_attr, uint8_t border_attr);
Window* open_window_in(Window* window, uint16_t* buffer, int frameless, int row, int column,
                       int width, int height, uint8_t interior_attr, uint8_t border_attr);
int close_window(Window* window);
void hide_window(Window* window);
void clear_window(Window* window);
void set_window_title(Window* window, const char* text);
void set_window_title_attr(Window* window, const char* text, uint8_t attr);
void set_window_footer(Window* window, const char* text, uint8_t attr);
void set_window_cursor(Window* window, int row, int column);
void show_window_cursor(Window* window, int on);
void window_putc(Window* window, int ch);
void window_puts(Window* window, const char* text);
void window_printf(Window* window, const char* format, ...) __attribute__((format(printf, 2, 3)));
void window_put_cell(Window* window, uint16_t cell, int row, int column);
int window_print_at(Window* window, int row, int column, const char* text);
int window_print_at_attr(Window* window, int row, int column, const char* text, uint8_t attr);
void window_print_centered(Window* window, int row, const char* text);
void window_print_centered_attr(Window* window, int row, const char* text, uint8_t attr);
void window_print_in_field(Window* window, int row, int column, const char* text,
                           int field_width, uint8_t attr);
void scroll_window(Window* window);

void set_frame_style(const FrameStyle* style);
const FrameStyle* get_frame_style(int number);
extern const FrameStyle FRAME_SINGLE;
extern const FrameStyle FRAME_DOUBLE;
extern const FrameStyle FRAME_MIXED;

void recolor_windows(const ColorSet* old_colors, const ColorSet* new_colors);

// report_out_of_memory (the platform layer) shows "Insufficient memory" in a box and
// waits for a key once the screen runs: the message-box module installs the real box
// as out_of_memory_handler; until then the window module's plain box over the
// message-box reserve is drawn.
#include "platform/out_of_memory.h"
