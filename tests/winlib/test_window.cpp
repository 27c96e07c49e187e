// Windows on the in-memory console: placement, frames, titles, teletype and
// positioned output, the hardware cursor, recolouring and the out-of-memory box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "winlib/colors.h"
#include "winlib/console.h"
#include "winlib/screen.h"
#include "winlib/window.h"

namespace {

using Screen = std::vector<uint16_t>;

// Cells are stored row by row, so the tests find the cell of row r and column c at index r * 80 +
// c. Characters and attributes are both captured, which makes comparing two snapshots a full check
// of the screen.
Screen snapshot() {
    Screen cells;
    for (int r = 0; r < screen_rows; ++r)
        for (int c = 0; c < screen_columns; ++c) cells.push_back(screen_cell(r, c));
    return cells;
}

// A screen pattern whose attributes are none of the five default colours.
uint16_t pattern_cell(int r, int c) {
    // The character runs from '!' (21h) to 'z' (7Ah) and is never a blank, so an interior cleared
    // to blanks cannot be mistaken for leftover background.
    return make_cell(uint8_t('!' + (r * 7 + c) % 90), uint8_t(0x20 + (r + c) % 6));
}

void fill_pattern() {
    for (int r = 0; r < screen_rows; ++r) {
        std::vector<uint16_t> row;
        for (int c = 0; c < screen_columns; ++c) row.push_back(pattern_cell(r, c));
        copy_to_screen(r, 0, screen_columns, 1, row.data());
    }
}

// The characters of a screen row from a column on.
std::string row_text(int row, int column, int count) {
    // Attributes are dropped here; tests that care about colour check cell_attr or the whole cell
    // separately.
    std::string s;
    for (int i = 0; i < count; ++i) s += char(cell_char(screen_cell(row, column + i)));
    return s;
}

std::string repeat(uint8_t ch, int n) { return std::string(size_t(n), char(ch)); }

// The hidden cursor reads back as row 25, column 80, just outside the 25 by 80 screen, so
// expect_cursor(25, 80) asserts that it is hidden. Starting from -1 makes a position that was not
// filled in fail the comparison.
void expect_cursor(int row, int column) {
    int r = -1, c = -1;
    get_cursor(&r, &c);
    EXPECT_EQ(r, row);
    EXPECT_EQ(c, column);
}

// Gives each test a fresh in-memory console with known colours, the mixed frame style, no
// out-of-memory handler and a patterned background. These settings are globals of the library, so
// a test that changes one relies on this set-up to keep the change from reaching the next test.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The memory console has to be selected before init_screen, so that the screen is set up
        // on it and not on a real terminal.
        console_use(&memory_console);
        mem_console_reset();
        ASSERT_TRUE(init_screen(25, 1));
        current_colors = DEFAULT_COLORS;
        set_frame_style(&FRAME_MIXED);
        out_of_memory_handler = nullptr;
        // The pattern is drawn after the screen is set up, and every snapshot taken at the start
        // of a test holds it.
        fill_pattern();
    }
    void TearDown() override {
        // The handler is a global pointer, so one installed by a test is removed here as well as
        // in SetUp.
        out_of_memory_handler = nullptr;
        shutdown_screen();
    }
};

TEST_F(WindowTest, FramedWindowCoversItsRectangleAndCloseRestoresIt) {
    Screen before = snapshot();
    // The arguments are the frameless flag, row, column, interior width, interior height, interior
    // attribute and border attribute. The frame adds one cell on each side, so a 10 by 3 interior
    // at 5,20 covers rows 5-9 and columns 20-31.
    Window* w = open_window(0, 5, 20, 10, 3, 0x07, 0x17);
    ASSERT_NE(w, nullptr);
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) {
            bool inside = r >= 5 && r <= 9 && c >= 20 && c <= 31;
            if (!inside) {
                EXPECT_EQ(screen_cell(r, c), before[r * 80 + c]) << r << "," << c;
            }
        }
    const uint8_t h = 0xCD, v = 0xB3;
    EXPECT_EQ(row_text(5, 20, 12), "\xD5" + repeat(h, 10) + "\xB8");
    for (int r = 6; r <= 8; ++r)
        EXPECT_EQ(row_text(r, 20, 12), std::string(1, char(v)) + repeat(' ', 10) + char(v));
    EXPECT_EQ(row_text(9, 20, 12), "\xD4" + repeat(h, 10) + "\xBE");
    EXPECT_EQ(cell_attr(screen_cell(5, 20)), 0x17);
    EXPECT_EQ(cell_attr(screen_cell(7, 31)), 0x17);
    EXPECT_EQ(cell_attr(screen_cell(7, 25)), 0x07);
    EXPECT_EQ(w->cursor_row, 0);
    EXPECT_EQ(w->cursor_column, 0);
    EXPECT_EQ(w->wrap, 0);
    expect_cursor(25, 80);  // opened with the cursor hidden

    // Text is written first so that closing has to bring back the saved cells, not merely remove
    // an untouched box.
    window_puts(w, "scribble");
    EXPECT_EQ(close_window(w), 1);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(WindowTest, StackedWindowsClosedInReverseRestoreTheScreen) {
    Screen before = snapshot();
    set_frame_style(&FRAME_SINGLE);
    Window* a = open_window(0, 2, 2, 30, 10, 0x07, 0x07);
    set_frame_style(&FRAME_DOUBLE);
    Window* b = open_window(0, 6, 20, 40, 8, 0x1F, 0x1E);
    Window* c = open_window(1, 10, 50, 30, 15, 0x70, 0x70);  // frameless, to the screen edges
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(cell_char(screen_cell(2, 2)), 0xDA);
    EXPECT_EQ(cell_char(screen_cell(6, 20)), 0xC9);
    // A frameless window holds blanks as its six frame characters.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(c->frame_chars), 6), "      ");
    EXPECT_EQ(screen_cell(10, 50), make_cell(' ', 0x70));
    // Without a frame the 30 by 15 interior is the whole window: from 10,50 it ends exactly at the
    // last cell, 24,79.
    EXPECT_EQ(screen_cell(24, 79), make_cell(' ', 0x70));
    // Each window keeps the style it was drawn with.
    set_window_title(a, nullptr);
    // Clearing the title redraws the top line. It comes out as the single line C4h although the
    // double style is current by now, because the window uses its own copy of the frame
    // characters.
    EXPECT_EQ(cell_char(screen_cell(2, 3)), 0xC4);
    window_puts(b, "middle");
    window_puts(c, "top");
    // Each window saved what lay under it when it was opened, including parts of older windows, so
    // they must be closed newest first.
    close_window(c);
    close_window(b);
    close_window(a);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(WindowTest, WindowPastTheScreenEdgesDrawsOnlyOnTheScreen) {
    Screen before = snapshot();
    Window* w = open_window(0, 22, 70, 15, 5, 0x07, 0x07);  // rows 22-28, columns 70-86
    ASSERT_NE(w, nullptr);
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c)
            if (r < 22 || c < 70) {
                EXPECT_EQ(screen_cell(r, c), before[r * 80 + c]) << r << "," << c;
            }
    EXPECT_EQ(screen_cell(22, 70), make_cell(0xD5, 0x07));
    EXPECT_EQ(screen_cell(22, 79), make_cell(0xCD, 0x07));
    set_window_title(w, "Cut");
    set_window_footer(w, "Off", 0x70);
    // Six lines in five rows force a scroll while the lower rows of the window lie below the
    // screen.
    window_puts(w, "a\nb\nc\nd\ne\nf");
    scroll_window(w);
    // Row 0 lies far from the window, so a change here would mean that output past the screen edge
    // had landed at the top.
    for (int c = 0; c < 80; ++c) EXPECT_EQ(screen_cell(0, c), before[c]) << c;
    close_window(w);
    // Closing restores only what the window covered, so a stray write anywhere else on the screen
    // would still show in this comparison.
    EXPECT_EQ(snapshot(), before);
}

TEST_F(WindowTest, OpenWindowInUsesTheCallersBufferAndHideRestores) {
    Screen before = snapshot();
    Window record{};
    // The buffer must hold the whole rectangle with its frame: (10 + 2) * (3 + 2) = 60 cells.
    std::vector<uint16_t> buffer(12 * 5);
    Window* w = open_window_in(&record, buffer.data(), 0, 5, 20, 10, 3, 0x07, 0x07);
    EXPECT_EQ(w, &record);
    // The saved background is laid out row by row, from the top left cell at 5,20 to the bottom
    // right one at 9,31.
    EXPECT_EQ(buffer[0], before[5 * 80 + 20]);
    EXPECT_EQ(buffer[12 * 5 - 1], before[9 * 80 + 31]);
    // Not on the stack: recolouring leaves it alone.
    ColorSet changed = DEFAULT_COLORS;
    changed.interior = 0x1E;
    recolor_windows(&DEFAULT_COLORS, &changed);
    EXPECT_EQ(cell_attr(screen_cell(7, 25)), 0x07);
    // The counterpart of open_window_in is hide_window: it puts the background back, while the
    // record and buffer remain the caller's and can be used again.
    hide_window(w);
    EXPECT_EQ(snapshot(), before);
    // The record and the buffer can be opened again.
    EXPECT_EQ(open_window_in(&record, buffer.data(), 1, 0, 0, 5, 1, 0x07, 0x07), &record);
    hide_window(&record);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(WindowTest, TitlesSitBetweenRunsOfTheHorizontalLine) {
    const std::string line = "\xCD";
    Window* w10 = open_window(0, 1, 1, 10, 1, 0x07, 0x07);
    // A title needs its length plus a blank on each side within the interior width. One that does
    // not fit is left out whole, not shortened, and the line stays unbroken.
    set_window_title(w10, "ABCDEFGHI");  // 9 + 2 blanks do not fit in 10
    EXPECT_EQ(row_text(1, 1, 12), "\xD5" + repeat(0xCD, 10) + "\xB8");
    close_window(w10);

    Window* w11 = open_window(0, 1, 1, 11, 1, 0x07, 0x07);
    set_window_title(w11, "ABCDEFGHI");
    // Here 9 + 2 = 11 fills the width exactly, so no line characters remain on either side.
    EXPECT_EQ(row_text(1, 1, 13), "\xD5 ABCDEFGHI \xB8");
    close_window(w11);

    Window* w = open_window(0, 3, 10, 20, 2, 0x07, 0x07);
    set_window_title_attr(w, "Quiz", 0x70);
    // "Quiz" with its blanks takes 6 of 20 columns; the other 14 are split 7 and 7. The interior
    // starts at column 11, which puts the two blanks at columns 18 and 23.
    EXPECT_EQ(row_text(3, 11, 20), repeat(0xCD, 7) + " Quiz " + repeat(0xCD, 7));
    EXPECT_EQ(cell_attr(screen_cell(3, 17)), 0x07);
    EXPECT_EQ(cell_attr(screen_cell(3, 18)), 0x70);  // the blank before the text
    EXPECT_EQ(cell_attr(screen_cell(3, 23)), 0x70);  // the blank after it
    EXPECT_EQ(cell_attr(screen_cell(3, 24)), 0x07);
    // Odd leftover: the extra line character goes to the right.
    set_window_title(w, "Odd");
    // "Odd" with its blanks takes 5, and the remaining 15 become 7 on the left and 8 on the right.
    EXPECT_EQ(row_text(3, 11, 20), repeat(0xCD, 7) + " Odd " + repeat(0xCD, 8));
    EXPECT_EQ(cell_attr(screen_cell(3, 18)), 0x07);  // plain title in the border attribute
    set_window_title(w, "");
    // An empty title removes the former one by redrawing the plain line.
    EXPECT_EQ(row_text(3, 10, 22), "\xD5" + repeat(0xCD, 20) + "\xB8");

    set_window_footer(w, "Esc", 0x0F);
    // The footer follows the same centring rule on the bottom line, which is row 3 + 2 + 1 = 6 for
    // an interior of two rows.
    EXPECT_EQ(row_text(6, 10, 22), "\xD4" + repeat(0xCD, 7) + " Esc " + repeat(0xCD, 8) + "\xBE");
    EXPECT_EQ(cell_attr(screen_cell(6, 19)), 0x0F);
    EXPECT_EQ(row_text(3, 10, 22), "\xD5" + repeat(0xCD, 20) + "\xB8");  // top line untouched
    set_window_footer(w, nullptr, 0x0F);
    EXPECT_EQ(row_text(6, 10, 22), "\xD4" + repeat(0xCD, 20) + "\xBE");
    close_window(w);
}

TEST_F(WindowTest, TeletypeControlCharacters) {
    Window* w = open_window(0, 2, 2, 20, 3, 0x07, 0x07);
    int top = 3, left = 3;
    window_puts(w, "abc");
    window_putc(w, 9);
    // Tab stops are at multiples of 8 counted from the left of the interior, not of the screen:
    // column 3 goes to 8, then 8 to 16.
    EXPECT_EQ(w->cursor_column, 8);
    window_putc(w, 9);
    EXPECT_EQ(w->cursor_column, 16);
    window_putc(w, 'x');
    EXPECT_EQ(screen_cell(top, left + 16), make_cell('x', 0x07));

    window_putc(w, 13);
    // Carriage return moves to column 0 of the same row; only line feed changes the row.
    EXPECT_EQ(w->cursor_column, 0);
    EXPECT_EQ(w->cursor_row, 0);
    window_putc(w, 8);  // at column 0: stays, and the cell is blanked
    EXPECT_EQ(w->cursor_column, 0);
    EXPECT_EQ(screen_cell(top, left), make_cell(' ', 0x07));
    window_putc(w, 9);
    window_putc(w, 8);
    // Backspace steps back a single column from 8 to 7; it does not undo the whole tab.
    EXPECT_EQ(w->cursor_column, 7);

    clear_window(w);
    window_puts(w, "ab");
    window_putc(w, 8);
    EXPECT_EQ(w->cursor_column, 1);
    // Backspace erases the character it moves onto, so the "b" is gone.
    EXPECT_EQ(row_text(top, left, 3), "a  ");

    window_putc(w, 10);  // line feed also returns the carriage
    EXPECT_EQ(w->cursor_row, 1);
    EXPECT_EQ(w->cursor_column, 0);

    window_putc(w, 7);  // the bell writes nothing
    EXPECT_EQ(w->cursor_column, 0);
    EXPECT_EQ(screen_cell(top + 1, left), make_cell(' ', 0x07));
    close_window(w);
}

TEST_F(WindowTest, LineFeedOnTheLastRowScrolls) {
    Window* w = open_window(0, 2, 2, 10, 3, 0x07, 0x07);
    // The newlines in the string act like character 10, so the three words fill the three rows and
    // leave the cursor on the last one without scrolling yet.
    window_puts(w, "one\ntwo\nthree");
    EXPECT_EQ(w->cursor_row, 2);
    window_putc(w, 10);
    // The text moves up instead of the cursor moving down: "one" is lost, the last row becomes
    // blank and the cursor returns to column 0.
    EXPECT_EQ(w->cursor_row, 2);
    EXPECT_EQ(w->cursor_column, 0);
    EXPECT_EQ(row_text(3, 3, 10), "two       ");
    EXPECT_EQ(row_text(4, 3, 10), "three     ");
    EXPECT_EQ(row_text(5, 3, 10), repeat(' ', 10));
    // The frame is not scrolled.
    EXPECT_EQ(row_text(2, 2, 12), "\xD5" + repeat(0xCD, 10) + "\xB8");
    EXPECT_EQ(row_text(6, 2, 12), "\xD4" + repeat(0xCD, 10) + "\xBE");
    close_window(w);
}

TEST_F(WindowTest, OutputPastTheRightEdge) {
    Window* w = open_window(0, 2, 2, 5, 3, 0x07, 0x07);
    window_puts(w, "abcdefg");  // without wrap the last cell is replaced
    // With wrap off the cursor stops at column 4, where "e", "f" and "g" are written over one
    // another and the last one stays.
    EXPECT_EQ(row_text(3, 3, 5), "abcdg");
    // The right border next to the last cell must survive the overflow.
    EXPECT_EQ(row_text(3, 8, 1), "\xB3");
    EXPECT_EQ(w->cursor_row, 0);
    EXPECT_EQ(w->cursor_column, 4);

    clear_window(w);
    // The wrap field is set directly on the window record; windows open with it at 0.
    w->wrap = 1;
    window_puts(w, "abcdefghijklmnopq");  // 17 characters: the third line scrolls up
    // At 5 characters a row the text needs four rows: "abcde", "fghij", "klmno" and "pq". The
    // window has three, so "abcde" scrolls off the top.
    EXPECT_EQ(row_text(3, 3, 5), "fghij");
    EXPECT_EQ(row_text(4, 3, 5), "klmno");
    EXPECT_EQ(row_text(5, 3, 5), "pq   ");
    EXPECT_EQ(w->cursor_row, 2);
    EXPECT_EQ(w->cursor_column, 2);
    close_window(w);
}

TEST_F(WindowTest, PrintfFormatsIntoA256ByteBuffer) {
    // A frameless window over the full screen makes window and screen coordinates the same.
    Window* w = open_window(1, 0, 0, 80, 25, 0x07, 0x07);
    w->wrap = 1;
    window_printf(w, "%d-%s", 42, "x");
    EXPECT_EQ(row_text(0, 0, 5), "42-x ");
    clear_window(w);
    window_printf(w, "%s", std::string(300, 'y').c_str());
    // The 256-byte buffer keeps one byte for the terminator, so 300 characters are cut to 255. At
    // 80 a row that is 3 * 80 = 240, with 15 left on the fourth row; the blank after them shows
    // the cut.
    EXPECT_EQ(row_text(3, 0, 16), repeat('y', 15) + " ");  // 255 characters: 3 rows + 15
    close_window(w);
}

TEST_F(WindowTest, PrintAtSetsTheTextCursorToTheCharactersWritten) {
    Window* w = open_window(0, 4, 10, 20, 5, 0x07, 0x07);
    show_window_cursor(w, 1);
    set_window_cursor(w, 4, 12);
    // The interior starts at 5,11, so text cursor 4,12 is screen position 9,23.
    expect_cursor(9, 23);
    EXPECT_EQ(window_print_at(w, 1, 5, "abc"), 1);
    EXPECT_EQ(row_text(6, 16, 3), "abc");
    EXPECT_EQ(w->cursor_row, 1);
    // The column becomes 3, the number of characters written, not 5 + 3 = 8 where the text ended.
    // Later teletype output starts from there, so set the cursor explicitly to continue after
    // positioned text.
    EXPECT_EQ(w->cursor_column, 3);
    expect_cursor(9, 23);  // string output leaves the hardware cursor alone

    window_print_at_attr(w, 2, 0, "hi", 0x4E);
    EXPECT_EQ(screen_cell(7, 11), make_cell('h', 0x4E));
    close_window(w);
}

TEST_F(WindowTest, PrintAtIsCutAtTheScreenEdgeNotTheWindow) {
    Screen before = snapshot();
    Window* w = open_window(0, 3, 68, 10, 2, 0x07, 0x07);  // interior from column 69
    window_print_at(w, 0, 2, "0123456789ABCDEF");   // from column 71: 9 characters fit
    // The limit is the screen width, 80 - 71 = 9 characters. The interior ends at column 78, so
    // the ninth character replaces the right border at column 79.
    EXPECT_EQ(row_text(4, 71, 9), "012345678");
    EXPECT_EQ(screen_cell(5, 0), before[5 * 80]);     // nothing spills onto the next row
    EXPECT_EQ(w->cursor_column, 9);
    window_print_at(w, 1, 20, "zz");                  // starts past the screen edge
    // Column 20 of the window would be screen column 89, so nothing is written and the count
    // stored as the cursor column is 0.
    EXPECT_EQ(w->cursor_column, 0);
    EXPECT_EQ(screen_cell(6, 0), before[6 * 80]);
    close_window(w);

    Window* f = open_window(1, 0, 0, 5, 1, 0x07, 0x07);
    window_print_at(f, 0, 0, "longer than five");
    // All 16 characters appear although the window is 5 wide: callers must limit positioned text
    // themselves if it has to stay inside.
    EXPECT_EQ(row_text(0, 0, 16), "longer than five");
    close_window(f);
}

TEST_F(WindowTest, CenteredAndFieldOutput) {
    Window* w = open_window(0, 0, 0, 20, 3, 0x07, 0x07);
    window_print_centered(w, 1, "abcd");
    // (20 - 4) / 2 = 8 blanks on each side; the interior starts at screen column 1.
    EXPECT_EQ(row_text(2, 1, 20), repeat(' ', 8) + "abcd" + repeat(' ', 8));
    window_print_centered_attr(w, 2, std::string(25, 'q').c_str(), 0x70);  // too long: column 0
    EXPECT_EQ(screen_cell(3, 1), make_cell('q', 0x70));
    // The attribute given to the call applies to that text alone and does not change the window's
    // own.
    EXPECT_EQ(w->interior_attr, 0x07);

    window_print_in_field(w, 0, 2, "abc", 10, 0x70);
    // The field covers window columns 2-11. Of its 7 spare cells 3 go to the left of "abc" and 4
    // to the right.
    EXPECT_EQ(row_text(1, 3, 10), "   abc    ");
    // Only the text takes the given attribute; the padding of the field stays in the interior one.
    EXPECT_EQ(screen_cell(1, 5), make_cell(' ', 0x07));
    EXPECT_EQ(screen_cell(1, 6), make_cell('a', 0x70));
    EXPECT_EQ(screen_cell(1, 12), make_cell(' ', 0x07));
    // A text longer than its field stays inside it.
    set_window_cursor(w, 0, 0);
    window_putc(w, '<');
    window_print_in_field(w, 0, 4, "abcdefghijkl", 5, 0x70);
    // The text is cut to the 5 cells from window column 4 on, and the cell after the field stays
    // blank.
    EXPECT_EQ(row_text(1, 1, 10), "<   abcde ");
    close_window(w);
}

TEST_F(WindowTest, HardwareCursorFollowsTheCursorOnField) {
    Window* w = open_window(0, 5, 20, 10, 3, 0x07, 0x07);
    window_putc(w, 'a');
    // The text cursor has moved to column 1, but the hardware cursor stays hidden until it is
    // switched on for this window.
    expect_cursor(25, 80);
    show_window_cursor(w, 1);
    // Switching it on places it at the current text cursor: 21 + 1 = 22.
    expect_cursor(6, 22);
    window_putc(w, 'b');
    expect_cursor(6, 23);
    window_puts(w, "cd");
    expect_cursor(6, 25);
    window_put_cell(w, make_cell('Z', 0x07), 2, 9);
    // The cell comes before the position in the arguments, and row 2, column 9 of the interior is
    // screen cell 8,30.
    EXPECT_EQ(screen_cell(8, 30), make_cell('Z', 0x07));
    expect_cursor(6, 25);  // placed at the text cursor, not the cell
    set_window_cursor(w, 10, 50);  // clipped to the interior
    // Positions outside the interior are moved to its nearest edge, so 10,50 becomes 2,9 in a 10
    // by 3 window; the negative position below becomes 0,0.
    EXPECT_EQ(w->cursor_row, 2);
    EXPECT_EQ(w->cursor_column, 9);
    expect_cursor(8, 30);
    set_window_cursor(w, -4, -1);
    expect_cursor(6, 21);
    show_window_cursor(w, 0);
    expect_cursor(25, 80);
    window_puts(w, "ef");
    expect_cursor(25, 80);
    close_window(w);
}

TEST_F(WindowTest, CloseWithCursorOnRestoresTheSavedCursor) {
    set_cursor(12, 34);
    Window* w = open_window(0, 5, 20, 10, 3, 0x07, 0x07);
    show_window_cursor(w, 1);
    close_window(w);
    // The position at the time of opening, 12,34, comes back because the window's cursor was on
    // when it was closed.
    expect_cursor(12, 34);
    Window* v = open_window(0, 5, 20, 10, 3, 0x07, 0x07);
    close_window(v);
    // With its cursor off, closing leaves the hardware cursor hidden, although it was visible at
    // 12,34 before the window was opened. Code that needs it afterwards has to set it again.
    expect_cursor(25, 80);
}

TEST_F(WindowTest, RecolorRepaintsFramesOfTheInteriorColour) {
    Screen before = snapshot();
    Window* w = open_window(0, 5, 20, 10, 3, DEFAULT_COLORS.interior, DEFAULT_COLORS.border);
    window_print_at_attr(w, 0, 0, "bar", DEFAULT_COLORS.menu_bar);
    window_print_at_attr(w, 1, 0, "odd", 0x4E);
    ColorSet changed = DEFAULT_COLORS;
    changed.interior = 0x1E;
    changed.menu_bar = 0x30;
    // Recolouring looks at the attribute of each cell, not at what the cell is used for. The
    // default interior and border are both 7, so the frame follows the interior's change although
    // the border colour is the same in both sets.
    recolor_windows(&DEFAULT_COLORS, &changed);
    EXPECT_EQ(screen_cell(5, 20), make_cell(0xD5, 0x1E));  // frame: 7 matched interior first
    EXPECT_EQ(screen_cell(9, 31), make_cell(0xBE, 0x1E));
    EXPECT_EQ(screen_cell(8, 25), make_cell(' ', 0x1E));
    EXPECT_EQ(screen_cell(6, 21), make_cell('b', 0x30));
    EXPECT_EQ(screen_cell(7, 21), make_cell('o', 0x4E));  // no colour of the set: kept
    EXPECT_EQ(screen_cell(4, 20), before[4 * 80 + 20]);
    EXPECT_EQ(screen_cell(5, 32), before[5 * 80 + 32]);
    // Later output in the window takes the new colour.
    window_putc(w, 'n');
    // "odd" left the text cursor at row 1, column 3, which is screen cell 7,24. The new colour
    // there shows that the window's stored interior attribute was updated along with the cells.
    EXPECT_EQ(cell_attr(screen_cell(7, 24)), 0x1E);
    close_window(w);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(WindowTest, RecolorGoesFromOldestToNewest) {
    // Two overlapping windows; the newer one's cells were recoloured once only.
    ColorSet from = DEFAULT_COLORS;
    ColorSet to = DEFAULT_COLORS;
    to.interior = 0x70;  // the old menu-bar colour
    // The sets form a chain on purpose: 07h becomes 70h, and 70h, the old menu bar, becomes 17h. A
    // cell treated twice therefore ends up different from one treated once.
    to.menu_bar = 0x17;
    Window* a = open_window(0, 2, 2, 10, 3, 0x07, 0x07);
    Window* b = open_window(0, 3, 5, 10, 3, 0x07, 0x07);
    recolor_windows(&from, &to);
    // The overlap was 7, became 70h with the older window, then 17h with the newer one.
    EXPECT_EQ(cell_attr(screen_cell(4, 8)), 0x17);
    // 70h and not 17h: within one window a cell is mapped once, and its new colour is not looked
    // up again.
    EXPECT_EQ(cell_attr(screen_cell(3, 3)), 0x70);   // only in the older window
    EXPECT_EQ(cell_attr(screen_cell(7, 12)), 0x70);  // only in the newer window
    // Equal sets change nothing, not even the cells of the colours in them.
    Screen now = snapshot();
    recolor_windows(&to, &to);
    EXPECT_EQ(snapshot(), now);
    close_window(b);
    close_window(a);
}

TEST_F(WindowTest, RecolorOfAWindowPastTheScreenEdges) {
    Screen before = snapshot();
    Window* w = open_window(0, 20, 60, 30, 8, 0x07, 0x07);  // rows 20-29, columns 60-91
    ASSERT_NE(w, nullptr);
    ColorSet changed = DEFAULT_COLORS;
    changed.interior = 0x1E;
    // Only 5 of the window's 10 rows and 20 of its 32 columns are on the screen, so recolouring
    // has to stop at both edges.
    recolor_windows(&DEFAULT_COLORS, &changed);
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) {
            bool inside = r >= 20 && c >= 60;
            uint16_t cell = screen_cell(r, c);
            if (inside)
                EXPECT_EQ(cell_attr(cell), 0x1E) << r << "," << c;
            else
                EXPECT_EQ(cell, before[r * 80 + c]) << r << "," << c;
        }
    close_window(w);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(WindowTest, FrameStyleNumbers) {
    struct Case {
        int number;
        const FrameStyle* expected;
    };
    set_frame_style(nullptr);
    // Number 0 asks for the current style, and setting a null style makes the double frame
    // current.
    EXPECT_EQ(get_frame_style(0), &FRAME_DOUBLE);
    set_frame_style(&FRAME_SINGLE);
    // 1 is single and 2 is double; 3 and other numbers such as 4 and -1 give the mixed style. The
    // current style is single here, so the last cases do not simply return it.
    for (Case c : {Case{0, &FRAME_SINGLE}, Case{1, &FRAME_SINGLE}, Case{2, &FRAME_DOUBLE},
                   Case{3, &FRAME_MIXED}, Case{4, &FRAME_MIXED}, Case{-1, &FRAME_MIXED}})
        EXPECT_EQ(get_frame_style(c.number), c.expected) << c.number;
    // The six characters are ordered top left, top right, vertical, bottom left, horizontal,
    // bottom right. Code that fills a style must keep this order.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(FRAME_DOUBLE.ch), 6),
              "\xC9\xBB\xBA\xC8\xCD\xBC");
}

TEST_F(WindowTest, InitScreenMakesTheMixedStyleCurrent) {
    // A style other than the mixed one is made current first, so the check below can pass only if
    // init_screen resets it.
    set_frame_style(&FRAME_SINGLE);
    shutdown_screen();
    ASSERT_TRUE(init_screen(25, 1));
    EXPECT_EQ(get_frame_style(0), &FRAME_MIXED);
}

// A global carries the result because the idle handler is a plain function without arguments and
// cannot capture a local variable.
std::string captured_box_row;
int capture_box() {
    // The text has 19 characters; two blanks and two frame cells make the box 23 wide. Centred on
    // 80 columns it starts at (80 - 23) / 2 = 28, and with three rows its text is on row 12.
    captured_box_row = row_text(12, 28, 23);
    return 0;  // end the wait
}

TEST_F(WindowTest, OutOfMemoryBoxWithoutHandler) {
    Screen before = snapshot();
    set_cursor(3, 4);
    set_frame_style(&FRAME_SINGLE);
    // Two keys are queued so that the count left over shows whether the box took exactly one.
    mem_console_push_keys({'x', 'y'});
    report_out_of_memory();
    EXPECT_EQ(mem_console_pending(), 1);  // one key consumed
    EXPECT_EQ(snapshot(), before);
    // The box must leave no trace: the cursor position and the current frame style come back along
    // with the screen, even though it draws with the double style.
    expect_cursor(3, 4);
    EXPECT_EQ(get_frame_style(0), &FRAME_SINGLE);

    // While it waits: a double-framed one-line box centred on the screen.
    mem_console_reset();
    captured_box_row.clear();
    // With no key waiting, the wait calls the idle handler, which reads the box while it is still
    // on the screen. The old handler is kept and put back, since the setting is global.
    IdleHandler old = set_idle_handler(capture_box);
    report_out_of_memory();
    set_idle_handler(old);
    EXPECT_EQ(captured_box_row, "\xBA Insufficient memory \xBA");
    EXPECT_EQ(snapshot(), before);
}

// The installed handler is a plain function, so it counts its calls in a global that the test
// resets before use.
int handler_calls = 0;
void count_handler() { ++handler_calls; }

TEST_F(WindowTest, OutOfMemoryGoesToTheInstalledHandler) {
    Screen before = snapshot();
    out_of_memory_handler = count_handler;
    // The key stays queued, which shows that an installed handler replaces the box and its wait
    // for a key; the unchanged screen below confirms that nothing is drawn.
    mem_console_push_keys({'x'});
    handler_calls = 0;
    report_out_of_memory();
    EXPECT_EQ(handler_calls, 1);
    EXPECT_EQ(mem_console_pending(), 1);
    EXPECT_EQ(snapshot(), before);
}

}  // namespace
