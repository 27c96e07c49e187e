// The colour screen on the in-memory console: where the grid, the pointers, the sample
// and the legend lie, the keys with their wrap-around, Esc leaving every colour as it
// was, and Enter recolouring the open windows and handing back the five bytes.
#include "winlib/color_screen.h"

#include <string>

#include "tests/winlib/ui_probe.h"

namespace {

using namespace probe;

class ColorScreenTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        set_idle_handler(at_wait);
    }
    // Runs the screen, one key at each wait; seen[i] is the screen before key i.
    KeyCode run(const std::vector<int>& keys, uint8_t* result) {
        waits = Waits{};
        for (int key : keys) waits.steps.push_back({key});
        KeyCode key = configure_colors(result, "~~Setting the Screen Colors");
        seen = waits.screens;
        return key;
    }
    std::vector<Screen> seen;
};

// Interior (0, 0) of the full-screen window is screen (1, 1): the grid's top left is at
// interior (3, 11), the sample frame at screen (9, 51).
constexpr int GRID_ROW = 1 + 3, GRID_COLUMN = 1 + 11;

TEST_F(ColorScreenTest, GeometryOfGridPointersSampleAndLegend) {
    uint8_t result[5] = {};
    ASSERT_EQ(run({KC_ESC}, result), KC_ESC);
    ASSERT_FALSE(seen.empty());
    const Screen& s = seen.back();
    // The window with its title, the item name on interior row 1, the legend at the bottom.
    EXPECT_EQ(text_of(s, 0, 27, 25), " Configure Screen Colors ");
    EXPECT_EQ(text_of(s, 2, 31, 17), " Window Interior ");
    EXPECT_TRUE(run_has_attr(s, 2, 31, 17, 0x70));
    const std::string legend =
        " PgUp/PgDn Select Item \xb3 \x1b\x12\x1a Set Color \xb3 \x11\xc4\xd9 Save and Exit \xb3 Esc Exit ";
    EXPECT_EQ(text_of(s, 23, 1 + (78 - int(legend.size())) / 2, int(legend.size())), legend);
    EXPECT_EQ(attr_of(s, 23, 10), 0x70);
    // The grid: every attribute once; the current interior colour 07h carries the X.
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c) {
            uint16_t cell = cell_of(s, GRID_ROW + r, GRID_COLUMN + c);
            EXPECT_EQ(cell_attr(cell), r * 16 + c);
            EXPECT_EQ(cell_char(cell), (r == 0 && c == 7) ? 'X' : '+') << r << "," << c;
        }
    // Pointers at the chosen row 0 and column 7.
    EXPECT_EQ(cell_of(s, GRID_ROW - 1, GRID_COLUMN + 7), make_cell(0x1F, 0x07));
    EXPECT_EQ(cell_of(s, GRID_ROW + 16, GRID_COLUMN + 7), make_cell(0x1E, 0x07));
    EXPECT_EQ(cell_of(s, GRID_ROW, GRID_COLUMN - 1), make_cell(0x10, 0x07));
    EXPECT_EQ(cell_of(s, GRID_ROW, GRID_COLUMN + 16), make_cell(0x11, 0x07));
    EXPECT_EQ(cell_char(cell_of(s, GRID_ROW - 1, GRID_COLUMN + 6)), ' ');
    // The sample: a mixed frame of interior 12 x 3 at (9, 51), the three item lines inside
    // it, the special status below.
    EXPECT_EQ(cell_of(s, 9, 51), make_cell(0xD5, 0x07));
    EXPECT_EQ(cell_of(s, 9, 64), make_cell(0xB8, 0x07));
    EXPECT_EQ(cell_of(s, 13, 51), make_cell(0xD4, 0x07));
    EXPECT_EQ(cell_of(s, 13, 64), make_cell(0xBE, 0x07));
    EXPECT_EQ(text_of(s, 10, 52, 12), " Menu  Item ");
    EXPECT_EQ(text_of(s, 11, 52, 12), " Menu  Item ");
    EXPECT_EQ(text_of(s, 12, 52, 12), " Menu  Item ");
    EXPECT_EQ(attr_of(s, 10, 53), 0x0F);  // its M in the menu-character colour
    EXPECT_EQ(attr_of(s, 10, 54), 0x07);
    EXPECT_TRUE(run_has_attr(s, 11, 52, 12, 0x70));
    EXPECT_EQ(attr_of(s, 12, 53), 0x0F);
    EXPECT_EQ(text_of(s, 15, 50, 16), " Special Status ");
    EXPECT_TRUE(run_has_attr(s, 15, 50, 16, 0x8F));
}

TEST_F(ColorScreenTest, ArrowsWrapAndPageKeysCycleTheItems) {
    uint8_t result[5] = {};
    // Up from row 0 goes to row 15; Left from column 7 twice, Right once: column 6.
    ASSERT_EQ(run({KC_UP, KC_LEFT, KC_LEFT, KC_RIGHT, KC_ESC}, result), KC_ESC);
    const Screen& up = seen[1];
    EXPECT_EQ(cell_of(up, GRID_ROW + 15, GRID_COLUMN + 7), make_cell('X', 0xF7));
    EXPECT_EQ(cell_of(up, GRID_ROW, GRID_COLUMN + 7), make_cell('+', 0x07));
    EXPECT_EQ(cell_char(cell_of(up, GRID_ROW + 15, GRID_COLUMN - 1)), 0x10);
    EXPECT_EQ(cell_char(cell_of(up, GRID_ROW, GRID_COLUMN - 1)), ' ');
    EXPECT_EQ(cell_char(cell_of(seen.back(), GRID_ROW + 15, GRID_COLUMN + 6)), 'X');
    // Left from column 0 (the menu bar's 70h) wraps to column 15; the sample follows.
    ASSERT_EQ(run({KC_PGDN, KC_LEFT, KC_ESC}, result), KC_ESC);
    EXPECT_EQ(cell_of(seen[2], GRID_ROW + 7, GRID_COLUMN + 15), make_cell('X', 0x7F));
    EXPECT_TRUE(run_has_attr(seen[2], 11, 52, 12, 0x7F));

    // PgDn walks the five items and wraps from the fifth to the first; PgUp from the
    // first goes to the fifth. Each item starts at its own colour.
    const char* names[] = {" Window Interior ", "    Menu Bar     ", " Menu Character  ",
                           " Special Status  ", "  Window Border  ", " Window Interior "};
    const int values[] = {0x07, 0x70, 0x0F, 0x8F, 0x07, 0x07};
    ASSERT_EQ(run({KC_PGDN, KC_PGDN, KC_PGDN, KC_PGDN, KC_PGDN, KC_PGUP, KC_ESC}, result), KC_ESC);
    ASSERT_EQ(seen.size(), 7u);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(text_of(seen[size_t(i)], 2, 31, 17), names[i]);
        int v = values[i];
        EXPECT_EQ(cell_of(seen[size_t(i)], GRID_ROW + v / 16, GRID_COLUMN + v % 16), make_cell('X', uint8_t(v)));
    }
    EXPECT_EQ(text_of(seen[6], 2, 31, 17), names[4]);
}

TEST_F(ColorScreenTest, EscChangesNothingAndEnterRecoloursEveryOpenWindow) {
    Window* w = open_window(0, 3, 0, 78, 16, current_colors.interior, current_colors.border);
    window_print_at_attr(w, 0, 0, "bar", current_colors.menu_bar);
    Screen before = snapshot();
    uint8_t result[5] = {1, 2, 3, 4, 5};
    // A new interior (Right: 07h to 08h) and a new border (PgUp to the border, Down: 17h),
    // then Esc: nothing changes.
    ASSERT_EQ(run({KC_RIGHT, KC_PGUP, KC_DOWN, KC_ESC}, result), KC_ESC);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(current_colors.interior, 0x07);
    EXPECT_EQ(current_colors.border, 0x07);
    EXPECT_EQ(result[0], 1);

    // The same with Enter: the colours are in force and handed back, the window's
    // interior and its frame (both attribute 7 before) recoloured, each to its own colour.
    ASSERT_EQ(run({KC_RIGHT, KC_PGUP, KC_DOWN, KC_ENTER}, result), KC_ENTER);
    EXPECT_EQ(current_colors.interior, 0x08);
    EXPECT_EQ(current_colors.border, 0x17);
    const uint8_t expected[5] = {0x08, 0x70, 0x0F, 0x8F, 0x17};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(result[i], expected[i]) << i;
    EXPECT_EQ(screen_cell(3, 0), make_cell(0xD5, 0x17));
    EXPECT_EQ(screen_cell(10, 79), make_cell(0xB3, 0x17));
    EXPECT_EQ(screen_cell(10, 10), make_cell(' ', 0x08));
    EXPECT_EQ(screen_cell(4, 1), make_cell('b', 0x70));
    EXPECT_EQ(cell_attr(screen_cell(0, 0)), 0x07);  // outside every window: the screen's own
    window_putc(w, 'n');
    EXPECT_EQ(cell_attr(screen_cell(4, 4)), 0x08);
    close_window(w);
    current_colors = DEFAULT_COLORS;
}

}  // namespace
