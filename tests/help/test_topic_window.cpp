// The topic window: lookup, geometry, line kinds, the pager and its legends.
#include <gtest/gtest.h>

#include <cstdio>

#include "help/help.h"
#include "tests/help/help_test_support.h"
#include "winlib/colors.h"
#include "winlib/console.h"
#include "winlib/screen.h"

namespace {

constexpr uint8_t INTERIOR = 0x07;
constexpr uint8_t MENU_BAR = 0x70;
constexpr uint8_t MENU_CHAR = 0x0F;

// The smallest help file: one topic "Open Database", two lines, width 40, written out
// byte by byte as the format has it.
std::string minimal_help_file() {
    std::string bytes = {0x16, 0x00, 0x01, 0x00, 0x1A, 0x00, 0x00, 0x00, 0x02, 0x00, 0x28, 0x00};
    bytes += std::string("Open Database") + '\0';
    bytes += "~TOpening a database\r\nUse the selector.\r\n";
    return bytes;
}

std::vector<std::string> numbered_lines(int count) {
    std::vector<std::string> lines;
    for (int i = 1; i <= count; ++i) {
        char text[16];
        std::snprintf(text, sizeof text, "Line %02d", i);
        lines.push_back(text);
    }
    return lines;
}

class TopicWindow : public ::testing::Test {
protected:
    void SetUp() override { start_test_screen(); }
    void TearDown() override {
        close_help();
        stop_test_screen();
    }
    void load(const std::string& bytes, int max_height = 17) {
        ASSERT_EQ(open_help_file(write_temp_file("NORV.HLP", bytes), max_height, true), 1);
    }
    // The interior cell (row, column) of a window whose frame starts at (top, left).
    static std::string interior_text(const Snapshot& s, int top, int left, int row, int column, int n) {
        return s.text(top + 1 + row, left + 1 + column, n);
    }
};

TEST_F(TopicWindow, MinimalFileGivesTheDesignedWindow) {
    load(minimal_help_file());
    Snapshot before = current_screen();
    EXPECT_EQ(show_help("~~Open Database"), 1);
    ASSERT_EQ(snapshots().size(), 1u);
    const Snapshot& s = snapshots()[0];

    // Interior 42 x 5 centred: frame rows 9-15, columns 18-61, double lines.
    EXPECT_EQ(s.ch(9, 18), 0xC9);
    EXPECT_EQ(s.ch(9, 61), 0xBB);
    EXPECT_EQ(s.ch(15, 18), 0xC8);
    EXPECT_EQ(s.ch(15, 61), 0xBC);
    EXPECT_EQ(s.ch(12, 18), 0xBA);
    EXPECT_EQ(s.ch(12, 61), 0xBA);
    EXPECT_EQ(s.text(9, 37, 6), " Help ");

    // Row 1: the title line centred in the menu-character colour.
    int title_column = 19 + (42 - 18) / 2;
    EXPECT_EQ(s.text(11, title_column, 18), "Opening a database");
    EXPECT_EQ(s.attr(11, title_column), MENU_CHAR);
    EXPECT_EQ(s.text(11, 19, 42), std::string(12, ' ') + "Opening a database" + std::string(12, ' '));
    // Row 2: the plain line at column 1 in the interior colour.
    EXPECT_EQ(s.text(12, 19, 19), " Use the selector. ");
    EXPECT_EQ(s.attr(12, 20), INTERIOR);
    // Rows 0 and 3 blank; row 4 the legend without PgUp and PgDn.
    EXPECT_EQ(s.text(10, 19, 42), std::string(42, ' '));
    EXPECT_EQ(s.text(13, 19, 42), std::string(42, ' '));
    std::string legend = " F1 = Help Index \xB3 Esc ";
    int legend_column = 19 + (42 - int(legend.size())) / 2;
    EXPECT_EQ(s.text(14, legend_column, int(legend.size())), legend);
    EXPECT_EQ(s.attr(14, legend_column), MENU_BAR);
    EXPECT_EQ(s.attr(14, 19), INTERIOR);
    EXPECT_EQ(s.row_text(14).find("PgDn"), std::string::npos);
    EXPECT_EQ(s.row_text(14).find("PgUp"), std::string::npos);

    // While the window was up the help bit was set; afterwards the screen is as before.
    EXPECT_TRUE(s.dialog_flags & DLG_HELP);
    EXPECT_FALSE(dialog_flags & DLG_HELP);
    EXPECT_EQ(current_screen().cells, before.cells);
}

TEST_F(TopicWindow, TopicIsFoundWithOrWithoutTildes) {
    load(minimal_help_file());
    for (const char* topic : {"~~Open Database", "~Open Database", "Open Database"}) {
        snapshots().clear();
        EXPECT_EQ(show_help(topic), 1) << topic;
        ASSERT_EQ(snapshots().size(), 1u);
        EXPECT_TRUE(snapshots()[0].contains("Opening a database")) << topic;
    }
}

TEST_F(TopicWindow, MissingTopicsGiveTheSorryMessages) {
    load(minimal_help_file());
    struct Case {
        const char* topic;
        const char* first;
        const char* second;
    } cases[] = {
        {"~~", "Sorry... No help available", nullptr},
        {nullptr, "Sorry... No help available", nullptr},
        {"~~Close Database", "Sorry... No help available on", "Close Database"},
        {"~~open database", "Sorry... No help available on", "open database"},   // case counts
    };
    for (const Case& c : cases) {
        snapshots().clear();
        EXPECT_EQ(show_help(c.topic), 0) << c.first;
        ASSERT_EQ(snapshots().size(), 1u);
        const Snapshot& s = snapshots()[0];
        EXPECT_TRUE(s.contains("Problem"));
        EXPECT_TRUE(s.contains(c.first));
        if (c.second) {
            EXPECT_TRUE(s.contains(c.second));
        }
        EXPECT_FALSE(s.contains("Opening a database"));
        EXPECT_FALSE(dialog_flags & DLG_HELP);
    }
    // Without a help file every topic gets the short message.
    close_help();
    snapshots().clear();
    EXPECT_EQ(show_help("~~Open Database"), 0);
    ASSERT_EQ(snapshots().size(), 1u);
    EXPECT_TRUE(snapshots()[0].contains("Sorry... No help available"));
    EXPECT_FALSE(snapshots()[0].contains("available on"));
}

// Page length 14 (maximum height 17). Window with P = 14: frame rows 3-21.
TEST_F(TopicWindow, TwoFullPages) {
    load(make_help_file({{"Long", numbered_lines(28), 50}}));
    mem_console_push_keys({KC_PGDN, KC_PGDN, KC_UP, KC_ESC});
    EXPECT_EQ(show_help("~~Long"), 1);
    ASSERT_EQ(snapshots().size(), 4u);
    int top = (25 - 14 - 5) / 2;
    int left = (80 - 50 - 4) / 2;
    auto page_shows = [&](const Snapshot& s, int first) {
        for (int r = 0; r < 14; ++r) {
            char expect[16];
            std::snprintf(expect, sizeof expect, "Line %02d", first + r);
            EXPECT_EQ(interior_text(s, top, left, r + 1, 1, 7), expect);
        }
    };
    std::string legend0 = " F1 = Help Index \xB3 Esc \xB3 PgDn \xB3 End ";
    std::string legend1 = " F1 = Help Index \xB3 Esc \xB3 PgUp \xB3 Home ";
    std::string legend_row = interior_text(snapshots()[0], top, left, 16, 0, 52);
    EXPECT_NE(legend_row.find(legend0), std::string::npos);
    page_shows(snapshots()[0], 1);
    for (int i : {1, 2}) {
        page_shows(snapshots()[i], 15);
        legend_row = interior_text(snapshots()[i], top, left, 16, 0, 52);
        EXPECT_NE(legend_row.find(legend1), std::string::npos);
        EXPECT_EQ(legend_row.find("PgDn"), std::string::npos);
    }
    page_shows(snapshots()[3], 1);
}

TEST_F(TopicWindow, EndFastForwardsToTheLastPage) {
    load(make_help_file({{"Long", numbered_lines(31), 50}}));
    mem_console_push_keys({KC_END, KC_HOME, KC_END, KC_END, KC_UP, KC_PGDN, KC_ESC});
    EXPECT_EQ(show_help("Long"), 1);
    ASSERT_EQ(snapshots().size(), 7u);
    int top = (25 - 14 - 5) / 2;
    int left = (80 - 50 - 4) / 2;
    auto line_at = [&](int shot, int row) { return interior_text(snapshots()[size_t(shot)], top, left, row, 1, 7); };
    auto legend = [&](int shot) { return interior_text(snapshots()[size_t(shot)], top, left, 16, 0, 52); };

    EXPECT_EQ(line_at(0, 1), "Line 01");
    // The last page: three lines, blank rows below, the back-part only.
    for (int shot : {1, 3, 4, 6}) {
        EXPECT_EQ(line_at(shot, 1), "Line 29") << shot;
        EXPECT_EQ(line_at(shot, 3), "Line 31") << shot;
        for (int r = 4; r <= 15; ++r) EXPECT_EQ(line_at(shot, r), "       ") << shot << " row " << r;
        EXPECT_NE(legend(shot).find("PgUp"), std::string::npos);
        EXPECT_EQ(legend(shot).find("PgDn"), std::string::npos);
    }
    EXPECT_EQ(line_at(2, 1), "Line 01");   // Home
    EXPECT_EQ(line_at(2, 14), "Line 14");
    // Up from the last page reached by End is the middle page, with both parts.
    EXPECT_EQ(line_at(5, 1), "Line 15");
    EXPECT_EQ(line_at(5, 14), "Line 28");
    EXPECT_NE(legend(5).find("PgUp"), std::string::npos);
    EXPECT_NE(legend(5).find("PgDn"), std::string::npos);
}

TEST_F(TopicWindow, WidthAndLineKinds) {
    std::vector<std::string> lines = {"~Bbold", "~Rreverse", "~Ccentred", "~Xhidden", "~", "plain"};
    load(make_help_file({{"Kinds", lines, 10}}));
    EXPECT_EQ(show_help("Kinds"), 1);
    ASSERT_EQ(snapshots().size(), 1u);
    const Snapshot& s = snapshots()[0];
    // Width 10 is raised to 32: interior 34 x 9, frame columns 22-57, rows 7-17.
    int top = (25 - 6 - 5) / 2;
    int left = (80 - 32 - 4) / 2;
    EXPECT_EQ(s.ch(top, left), 0xC9);
    EXPECT_EQ(s.ch(top, left + 35), 0xBB);
    EXPECT_EQ(s.ch(top + 10, left + 35), 0xBC);
    EXPECT_EQ(s.ch(top + 10, left + 36), ' ');
    EXPECT_EQ(interior_text(s, top, left, 1, 1, 4), "bold");
    EXPECT_EQ(s.attr(top + 2, left + 2), MENU_CHAR);
    EXPECT_EQ(interior_text(s, top, left, 2, 1, 7), "reverse");
    EXPECT_EQ(s.attr(top + 3, left + 2), MENU_BAR);
    EXPECT_EQ(interior_text(s, top, left, 3, (34 - 7) / 2, 7), "centred");
    EXPECT_EQ(s.attr(top + 4, left + 1 + (34 - 7) / 2), INTERIOR);
    EXPECT_EQ(interior_text(s, top, left, 4, 0, 34), std::string(34, ' '));   // ~X
    EXPECT_EQ(interior_text(s, top, left, 5, 0, 34), std::string(34, ' '));   // "~" alone
    EXPECT_EQ(interior_text(s, top, left, 6, 0, 7), " plain ");               // still counted
}

TEST_F(TopicWindow, NarrowWindowKeepsItsLegendInside) {
    load(make_help_file({{"Narrow", numbered_lines(40), 10}}));
    mem_console_push_keys({KC_PGDN, KC_ESC});
    EXPECT_EQ(show_help("Narrow"), 1);
    ASSERT_EQ(snapshots().size(), 2u);
    int top = (25 - 14 - 5) / 2;
    int left = (80 - 32 - 4) / 2;
    const Snapshot& s = snapshots()[1];   // page 1: back and more parts
    EXPECT_EQ(s.ch(top + 16, left), 0xBA);
    EXPECT_EQ(s.ch(top + 16, left + 35), 0xBA);
    std::string legend = interior_text(s, top, left, 16, 0, 34);
    for (const char* key : {"F1", "Esc", "PgUp", "Home", "PgDn", "End"})
        EXPECT_NE(legend.find(key), std::string::npos) << key;
}

TEST_F(TopicWindow, DisplayLimitsOfTheEntry) {
    // A topic without lines, one with a width past the screen, one with a negative width.
    load(make_help_file({{"Empty", {}, 40, 0},
                         {"Huge", {"wide"}, 0x7FFF},
                         {"Negative", {"narrow"}, -5},
                         {"Minus", {"x"}, 40, -3}}));
    mem_console_push_keys({KC_END, KC_PGDN, KC_HOME, KC_ESC});
    EXPECT_EQ(show_help("Empty"), 1);
    ASSERT_FALSE(snapshots().empty());
    int top = (25 - 1 - 5) / 2;
    int left = (80 - 40 - 4) / 2;
    const Snapshot& s = snapshots().back();
    EXPECT_EQ(s.ch(top, left), 0xC9);
    EXPECT_EQ(s.ch(top + 5, left), 0xC8);   // interior of 4 rows: one empty text row
    EXPECT_EQ(interior_text(s, top, left, 1, 0, 42), std::string(42, ' '));

    snapshots().clear();
    EXPECT_EQ(show_help("Huge"), 1);
    ASSERT_EQ(snapshots().size(), 1u);
    EXPECT_EQ(snapshots()[0].ch(top, 0), 0xC9);   // 76 wide: frame columns 0-79
    EXPECT_EQ(snapshots()[0].ch(top, 79), 0xBB);

    snapshots().clear();
    EXPECT_EQ(show_help("Negative"), 1);
    ASSERT_EQ(snapshots().size(), 1u);
    EXPECT_EQ(snapshots()[0].ch(top, 22), 0xC9);   // raised to 32
    EXPECT_EQ(snapshots()[0].ch(top, 57), 0xBB);

    snapshots().clear();
    EXPECT_EQ(show_help("Minus"), 1);   // a negative line count shows no text
    ASSERT_EQ(snapshots().size(), 1u);
    EXPECT_FALSE(snapshots()[0].contains(" x "));
}

}  // namespace
