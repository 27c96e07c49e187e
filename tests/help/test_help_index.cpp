// The help index: its layout, pages, moves, first-letter search and help depth.
#include <gtest/gtest.h>

#include <cstdio>

#include "help/help.h"
#include "tests/help/help_test_support.h"
#include "winlib/console.h"
#include "winlib/screen.h"

namespace {

constexpr uint8_t INTERIOR = 0x07;
constexpr uint8_t MENU_BAR = 0x70;

// Topic i is 30 characters long and begins with the letter 'A' + i / 4.
std::string topic_name(int i) {
    char text[40];
    std::snprintf(text, sizeof text, "%c%02d topic of the index........", 'A' + i / 4, i);
    return text;
}

class HelpIndex : public ::testing::Test {
protected:
    void SetUp() override { start_test_screen(); }
    void TearDown() override {
        close_help();
        stop_test_screen();
    }
};

// 60 names of 30 characters: column width 31, 2 columns, 30 rows in all, 3 pages of
// 10 rows; interior 63 x 13, frame at row 5, column 7.
struct Layout {
    int top = 5;
    int left = 7;
    int width = 63;
};

class SixtyTopics : public HelpIndex {
protected:
    void SetUp() override {
        HelpIndex::SetUp();
        std::vector<FixtureTopic> topics;
        for (int i = 0; i < 60; ++i) topics.push_back({topic_name(i), {"Text of " + topic_name(i)}, 40});
        ASSERT_EQ(open_help_file(write_temp_file("NORV.HLP", make_help_file(topics)), 17, true), 1);
    }
    Layout ix;
    // The item shown at interior row r + 1, column c * 31, as " name ".
    std::string item(const Snapshot& s, int c, int r) const {
        return s.text(ix.top + 2 + r, ix.left + 1 + c * 31, 32);
    }
    bool highlighted(const Snapshot& s, int c, int r) const {
        return s.attr(ix.top + 2 + r, ix.left + 2 + c * 31) == MENU_BAR;
    }
    std::string legend(const Snapshot& s) const { return s.text(ix.top + 13, ix.left + 1, ix.width); }
};

TEST_F(SixtyTopics, LayoutPagesAndMoves) {
    mem_console_push_keys({KC_F1, KC_DOWN, KC_RIGHT, KC_RIGHT, KC_UP, KC_UP, KC_PGDN, KC_END, KC_PGDN,
                           KC_PGUP, KC_HOME, KC_ESC, KC_ESC});
    EXPECT_EQ(show_help(topic_name(0).c_str()), 1);
    auto& s = snapshots();
    ASSERT_EQ(s.size(), 13u);

    // [0] the topic window at depth 0.
    EXPECT_TRUE(s[0].contains(" F1 = Help Index "));
    EXPECT_TRUE(s[0].contains("Text of A00"));

    // [1] the index, page 0: columns of 10 topics, top to bottom.
    EXPECT_EQ(s[1].text(ix.top, ix.left, 1), "\xC9");
    EXPECT_EQ(s[1].text(ix.top, ix.left + 64, 1), "\xBB");
    EXPECT_EQ(s[1].text(ix.top + 14, ix.left, 1), "\xC8");
    EXPECT_TRUE(s[1].row_text(ix.top).find(" Help Index ") != std::string::npos);
    EXPECT_EQ(item(s[1], 0, 0), " " + topic_name(0) + " ");
    EXPECT_EQ(item(s[1], 0, 9), " " + topic_name(9) + " ");
    EXPECT_EQ(item(s[1], 1, 0), " " + topic_name(10) + " ");
    EXPECT_EQ(item(s[1], 1, 9), " " + topic_name(19) + " ");
    EXPECT_TRUE(highlighted(s[1], 0, 0));
    EXPECT_FALSE(highlighted(s[1], 1, 0));
    EXPECT_EQ(s[1].attr(ix.top + 2, ix.left + 2 + 31), INTERIOR);
    std::string legend0 = " F1 = Select \xB3 Esc \xB3 PgDn \xB3 End ";
    EXPECT_NE(legend(s[1]).find(legend0), std::string::npos);
    EXPECT_EQ(legend(s[1]).find("PgUp"), std::string::npos);

    EXPECT_TRUE(highlighted(s[2], 0, 1));    // Down
    EXPECT_FALSE(highlighted(s[2], 0, 0));
    EXPECT_TRUE(highlighted(s[3], 1, 1));    // Right
    EXPECT_TRUE(highlighted(s[4], 1, 1));    // Right again: no third column
    EXPECT_TRUE(highlighted(s[5], 1, 0));    // Up
    EXPECT_TRUE(highlighted(s[6], 1, 0));    // Up again: no wrap-around

    // [7] PgDn: page 1, selection back at the top left, both legend parts.
    EXPECT_EQ(item(s[7], 0, 0), " " + topic_name(20) + " ");
    EXPECT_EQ(item(s[7], 1, 9), " " + topic_name(39) + " ");
    EXPECT_TRUE(highlighted(s[7], 0, 0));
    EXPECT_NE(legend(s[7]).find("PgUp"), std::string::npos);
    EXPECT_NE(legend(s[7]).find("PgDn"), std::string::npos);
    // [8] End: the last page, back-part only; [9] PgDn there changes nothing.
    for (int i : {8, 9}) {
        EXPECT_EQ(item(s[i], 0, 0), " " + topic_name(40) + " ");
        EXPECT_EQ(item(s[i], 1, 9), " " + topic_name(59) + " ");
        EXPECT_NE(legend(s[i]).find("PgUp"), std::string::npos);
        EXPECT_EQ(legend(s[i]).find("PgDn"), std::string::npos);
    }
    EXPECT_EQ(item(s[10], 0, 0), " " + topic_name(20) + " ");   // PgUp
    EXPECT_EQ(item(s[11], 0, 0), " " + topic_name(0) + " ");    // Home
    // [12] Esc closed the index: the topic window is back, whole.
    EXPECT_TRUE(s[12].contains("Text of A00"));
    EXPECT_FALSE(s[12].contains("\xCD Help Index \xCD"));
    EXPECT_TRUE(s[12].contains(" F1 = Help Index "));
}

int null_key_calls = 0;
int ending_idle() {
    if (++null_key_calls == 100) mem_console_push_keys({KC_ESC, KC_ESC, KC_ESC});
    return 0;
}

TEST_F(SixtyTopics, TheNullKeyClosesTopicsAndIndexAtOnce) {
    // A topic over the index over the first topic; then the idle handler ends the wait
    // (a quiz's time limit ran out): all three close, one idle call each.
    Snapshot before = current_screen();
    mem_console_push_keys({KC_F1, KC_ENTER});
    null_key_calls = 0;
    set_idle_handler(ending_idle);
    EXPECT_EQ(show_help(topic_name(0).c_str()), 1);
    set_idle_handler(nullptr);
    EXPECT_EQ(null_key_calls, 3);
    EXPECT_EQ(current_screen().cells, before.cells);
    EXPECT_FALSE(dialog_flags & DLG_HELP);
    EXPECT_EQ(help_depth(), 0);
}

TEST_F(SixtyTopics, EnterAndF1OpenTopicsOverTheIndex) {
    mem_console_push_keys({KC_F1, KC_DOWN, KC_ENTER, KC_ESC, KC_F1, KC_F1, KC_SPACE, KC_ESC});
    EXPECT_EQ(show_help(topic_name(0).c_str()), 1);
    auto& s = snapshots();
    ASSERT_EQ(s.size(), 8u);
    EXPECT_EQ(s[0].dialog_flags & DLG_HELP, DLG_HELP);
    EXPECT_TRUE(highlighted(s[2], 0, 1));
    // [3] Enter on the second topic: its window over the index, at depth 2.
    EXPECT_TRUE(s[3].contains("Text of A01"));
    EXPECT_TRUE(s[3].contains(" F1 = Exit \xB3 Esc "));
    EXPECT_TRUE(s[3].contains("\xCD Help Index \xCD"));   // the index frame around it
    EXPECT_TRUE(s[3].dialog_flags & DLG_HELP);
    // [4] Esc: back in the index, the place kept.
    EXPECT_TRUE(highlighted(s[4], 0, 1));
    EXPECT_FALSE(s[4].contains("Text of A01"));
    // [5] F1 selects as well; [6] F1 in that topic returns to the index.
    EXPECT_TRUE(s[5].contains("Text of A01"));
    EXPECT_TRUE(highlighted(s[6], 0, 1));
    EXPECT_FALSE(s[6].contains("Text of A01"));
    // [7] a space closed the index: the topic window at depth 0 again.
    EXPECT_FALSE(s[7].contains("\xCD Help Index \xCD"));
    EXPECT_TRUE(s[7].contains("Text of A00"));
    EXPECT_TRUE(s[7].contains(" F1 = Help Index "));
    EXPECT_FALSE(dialog_flags & DLG_HELP);
    EXPECT_EQ(help_depth(), 0);
}

TEST_F(SixtyTopics, FirstLetterSearch) {
    // Page 0: column 0 holds A00-A03, B04-B07, C08, C09; column 1 C10, C11, D12-D15, E16-E19.
    mem_console_push_keys({KC_F1, 'b', 'c', 'b', 'Z', 'e', 'e', '9', KC_ESC, KC_ESC});
    show_help(topic_name(0).c_str());
    auto& s = snapshots();
    ASSERT_EQ(s.size(), 10u);
    EXPECT_TRUE(highlighted(s[2], 0, 4));   // 'b': B04
    // 'c' from B04: C08 is noted in column 0, then C10 in column 1; the last noted wins.
    EXPECT_TRUE(highlighted(s[3], 1, 0));
    EXPECT_FALSE(highlighted(s[3], 0, 8));
    EXPECT_TRUE(highlighted(s[4], 1, 0));   // 'b': no B below C10 in the last column
    EXPECT_TRUE(highlighted(s[5], 1, 0));   // 'Z': nothing begins with Z
    EXPECT_TRUE(highlighted(s[6], 1, 6));   // 'e': E16
    EXPECT_TRUE(highlighted(s[7], 1, 7));   // 'e' again: E17
    EXPECT_TRUE(highlighted(s[8], 1, 7));   // a digit no name begins with
}

TEST_F(HelpIndex, NarrowIndexIsAtLeast51Wide) {
    std::string long_name(38, 'N');
    std::vector<FixtureTopic> topics = {{"A" + long_name, {"a"}, 40},
                                        {"B" + long_name, {"b"}, 40},
                                        {"C" + long_name, {"c"}, 40}};
    ASSERT_EQ(open_help_file(write_temp_file("NORV.HLP", make_help_file(topics)), 17, true), 1);
    mem_console_push_keys({KC_F1, KC_DOWN, KC_DOWN, KC_DOWN, KC_ESC, KC_ESC});
    show_help(topics[0].name.c_str());
    auto& s = snapshots();
    ASSERT_EQ(s.size(), 6u);
    // One column of 3 rows: interior 51 x 6 at frame row (25 - 6 - 2) / 2 = 8, column 13.
    EXPECT_EQ(s[1].ch(8, 13), 0xC9);
    EXPECT_EQ(s[1].ch(8, 65), 0xBB);
    EXPECT_EQ(s[1].ch(15, 13), 0xC8);
    EXPECT_EQ(s[1].text(10, 14, 41), " A" + long_name + " ");
    EXPECT_EQ(s[1].text(12, 14, 41), " C" + long_name + " ");
    EXPECT_NE(s[1].text(14, 14, 51).find(" F1 = Select \xB3 Esc "), std::string::npos);
    EXPECT_EQ(s[4].attr(12, 15), MENU_BAR);   // Down stops on the last topic
}

}  // namespace
