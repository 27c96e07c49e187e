// The menu bar on the in-memory console: building it (layout, fit, translation,
// automatic hotkeys, pull-down frame styles), browse and direct mode, moving between
// menus, and F1 inside the menus.
#include "winlib/menu.h"

#include <cstring>
#include <string>
#include <vector>

#include "tests/winlib/ui_probe.h"

namespace {

using namespace probe;

// These key codes are 256 plus the PC scan code of the letter: F has scan code 33, so Alt+F is
// 289, and N has 49, so Alt+N is 305.
constexpr KeyCode ALT_F = 289, ALT_N = 305, ALT_T = 276, ALT_O = 280, ALT_A = 286;
constexpr const char* BAR_TOPIC = "~~Using the Menu System";

// Three menus; Name has no items and runs its command itself.
struct SmallTable {
    // Entry 0 of each array is the title on the bar, with the topic F1 shows while nothing in the
    // pull-down is highlighted; the items follow, and an empty entry ends the array. The arrays
    // are not const because building a bar writes hotkeys into them.
    MenuEntry file[5] = {{"File", 'F', 0, "~~File Operations"},
                         {"Open", 'O', 2, "~~Open Database"},
                         {"Save", 'S', 4, "~~Save Database"},
                         {"Exit", 'x', 7, "~~Exit to DOS"},
                         {}};
    MenuEntry name[2] = {{"Name", 'N', 13, "~~The Name Command"}, {}};
    MenuEntry tools[4] = {{"Tools", 'T', 0, "~~Utilities"},
                          {"Edit Quiz", 'E', 14, "~~Editing a Quiz"},
                          {"Export", HOTKEY_AUTO, 19, "~~Exporting a Score File"},
                          {}};
    // A null pointer ends the list of menus. The other pointers lead into this same object, so a
    // copied SmallTable would still point at the arrays of the one it was copied from.
    MenuEntry* table[4] = {file, name, tools, nullptr};
};

// Builds the same untitled bar before each test and keeps the screen from before and after, so a
// test can demand that a run leaves exactly the bar and that destroying it gives back the old
// screen.
class MenuTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        before_bar = snapshot();
        bar = create_menu_bar(menus.table, nullptr, '/');
        ASSERT_NE(bar, nullptr);
        with_bar = snapshot();
    }
    void TearDown() override {
        // The bar may already be null here, as DestroyRestoresTheScreen leaves it. It goes before
        // the base fixture is torn down, the reverse of the order in SetUp.
        destroy_menu_bar(bar);
        ScreenTest::TearDown();
    }
    // Plays a whole key sequence: the first key is handed over as the one that called up the
    // menus, the rest are queued for the menus to read. For {'/', 'F', 'O', KC_ENTER} the argument
    // is '/' and three keys are queued. The list must not be empty. The reset comes first so that
    // keys an earlier case left unread do not leak into this one.
    int run(const std::vector<int>& keys) {
        mem_console_reset();
        KeyCode first = KeyCode(keys.front());
        push(std::vector<int>(keys.begin() + 1, keys.end()));
        return run_menu_bar(first, bar, BAR_TOPIC);
    }
    SmallTable menus;
    MenuBar* bar = nullptr;
    Screen before_bar, with_bar;
};

TEST_F(MenuTest, BarLayout) {
    // One blank column, then each label with a blank on both sides: " File " takes columns 1-6, "
    // Name " 7-12 and " Tools " 13-19. The hotkey checks in the other tests rest on this, with F
    // at column 2, N at 8 and T at 14.
    EXPECT_EQ(text_of(with_bar, 0, 0, 21), "  File  Name  Tools  ");
    EXPECT_TRUE(run_has_attr(with_bar, 0, 0, 80, current_colors.interior));
    EXPECT_EQ(text_of(with_bar, 1, 0, 80), std::string(80, char(0xC4)));
    EXPECT_TRUE(run_has_attr(with_bar, 1, 0, 80, current_colors.border));
    // An untitled bar takes two rows, the labels and the line under them; row 2 must still hold
    // what was there before.
    EXPECT_EQ(text_of(with_bar, 2, 0, 80), text_of(before_bar, 2, 0, 80));
    int r = 0, c = 0;
    get_cursor(&r, &c);
    // Rows run from 0 to 24 and columns from 0 to 79, so this position lies just off the screen
    // and no cursor shows on the bar.
    EXPECT_EQ(r, 25);
    EXPECT_EQ(c, 80);
}

TEST_F(MenuTest, BrowseModeShowsHotkeysAndOnlyEnterChooses) {
    // Each F1 makes the help recorder keep the topic, the screen and the dialog flags of that
    // moment, which is how the test sees the menus in mid-run: once on the bar, once with File
    // open, once with Open highlighted. Enter then returns Open's command, 2.
    EXPECT_EQ(run({'/', KC_F1, 'F', KC_F1, 'O', KC_F1, KC_ENTER}), 2);
    const HelpSeen& seen = help_seen();
    ASSERT_EQ(seen.screens.size(), 3u);
    EXPECT_EQ(seen.topics[0], BAR_TOPIC);
    EXPECT_EQ(seen.topics[1], "~~File Operations");
    EXPECT_EQ(seen.topics[2], "~~Open Database");

    // Waiting on the bar: " MENU " at the right end, hotkeys in the menu-character colour.
    const Screen& wait = seen.screens[0];
    EXPECT_EQ(text_of(wait, 0, 74, 6), " MENU ");
    EXPECT_TRUE(run_has_attr(wait, 0, 74, 6, current_colors.menu_bar));
    EXPECT_EQ(attr_of(wait, 0, 2), current_colors.menu_char);   // F
    EXPECT_EQ(attr_of(wait, 0, 3), current_colors.interior);    // i
    EXPECT_EQ(attr_of(wait, 0, 8), current_colors.menu_char);   // N
    EXPECT_EQ(attr_of(wait, 0, 14), current_colors.menu_char);  // T
    // The flag marks an open pull-down, not the wait on the bar, so it is still clear here and set
    // in the next recorded screen.
    EXPECT_EQ(seen.flags[0] & DLG_MENU, 0);

    // The pull-down open, nothing highlighted, the bar label highlighted, MENU gone.
    const Screen& open = seen.screens[1];
    EXPECT_EQ(text_of(open, 0, 74, 6), "      ");
    EXPECT_TRUE(run_has_attr(open, 0, 1, 6, current_colors.menu_bar));
    // Opening a pull-down takes the hotkey colour off the bar: the N of Name is back in the
    // interior colour.
    EXPECT_EQ(attr_of(open, 0, 8), current_colors.interior);
    EXPECT_EQ(text_of(open, 2, 1, 6), " Open ");
    EXPECT_EQ(text_of(open, 3, 1, 6), " Save ");
    EXPECT_EQ(text_of(open, 4, 1, 6), " Exit ");
    EXPECT_EQ(attr_of(open, 2, 2), current_colors.menu_char);
    EXPECT_EQ(attr_of(open, 2, 3), current_colors.interior);
    EXPECT_EQ(attr_of(open, 4, 3), current_colors.menu_char);  // the x of Exit
    EXPECT_EQ(seen.flags[1] & DLG_MENU, DLG_MENU);

    // 'O' in browse mode highlights Open and waits.
    const Screen& high = seen.screens[2];
    EXPECT_TRUE(run_has_attr(high, 2, 2, 4, current_colors.menu_bar));
    // The highlight covers Open alone; Save on the row below keeps its hotkey colour.
    EXPECT_EQ(attr_of(high, 3, 2), current_colors.menu_char);

    EXPECT_EQ(snapshot(), with_bar);
    EXPECT_EQ(dialog_flags & DLG_MENU, 0);
    // Items are counted with the title as entry 0, so Open is 1, while menus are counted from 0.
    // Both values outlast the run.
    EXPECT_EQ(bar->current_item, 1);
    EXPECT_EQ(bar->current_menu, 0);
}

TEST_F(MenuTest, DirectModeChoosesAtOnce) {
    mem_console_reset();
    // The Z is there to be left over: one key still pending after the run proves that O returned
    // the command without waiting for Enter or reading on.
    push({'O', 'Z'});
    EXPECT_EQ(run_menu_bar(ALT_F, bar, BAR_TOPIC), 2);
    EXPECT_EQ(mem_console_pending(), 1);

    mem_console_reset();
    push({'Z'});
    EXPECT_EQ(run_menu_bar(ALT_N, bar, BAR_TOPIC), 13) << "a menu without items runs at once";
    EXPECT_EQ(mem_console_pending(), 1);
    EXPECT_EQ(snapshot(), with_bar);
}

struct RunCase {
    const char* name;
    std::vector<int> keys;
    // The command number of the chosen entry, 0 when the menus were left as with Esc, or -1 when
    // the key opened no menu or the bar was given up with the selector or an unknown letter.
    int result;
};

TEST_F(MenuTest, Keys) {
    // Cases starting with '/' run in browse mode, where a letter only highlights and Enter
    // chooses; those starting with an Alt key run in direct mode, where the letter chooses at
    // once. Export answers to x because Edit Quiz already holds E, so {ALT_T, 'x'} gives 19.
    const RunCase cases[] = {
        {"selector, F, O only highlights", {'/', 'F', 'O', KC_ESC}, 0},
        {"selector, f, o and Enter", {'/', 'f', 'o', KC_ENTER}, 2},
        {"Alt+F then O", {ALT_F, 'O'}, 2},
        {"Alt+F then lower-case x", {ALT_F, 'X'}, 7},
        {"Alt+F then Alt+O", {ALT_F, ALT_O}, 2},
        {"automatic hotkey of Export", {ALT_T, 'x'}, 19},
        {"Enter with nothing highlighted is ignored", {ALT_F, KC_ENTER, 'S'}, 4},
        {"Up with nothing highlighted: the last item", {ALT_F, KC_UP, KC_ENTER}, 7},
        {"Down with nothing highlighted: the first item", {ALT_F, KC_DOWN, KC_ENTER}, 2},
        {"Down from the last wraps to the first", {ALT_F, KC_UP, KC_DOWN, KC_ENTER}, 2},
        {"Up from the first wraps to the last", {ALT_F, KC_DOWN, KC_UP, KC_ENTER}, 7},
        {"Down, Down", {ALT_F, KC_DOWN, KC_DOWN, KC_ENTER}, 4},
        {"a letter no item has does nothing", {ALT_F, 'Q', KC_DOWN, KC_ENTER}, 2},
        {"Left on the first menu wraps to the last", {ALT_F, KC_LEFT, 'E'}, 14},
        {"Right on the last menu wraps to the first", {ALT_T, KC_RIGHT, 'O'}, 2},
        {"Right onto a menu without items in direct mode runs it", {ALT_F, KC_RIGHT}, 13},
        {"in browse mode a menu without items waits for Enter", {'/', 'N', KC_ENTER}, 13},
        {"browse: Right onto Name, Right to Tools", {'/', 'F', KC_RIGHT, KC_RIGHT, 'E', KC_ENTER},
         14},
        {"browse: Left on the bar opens the first menu", {'/', KC_LEFT, 'S', KC_ENTER}, 4},
        {"browse: Right on the bar opens the last menu", {'/', KC_RIGHT, KC_DOWN, KC_ENTER}, 14},
        {"browse: keys other than letters are ignored on the bar",
         {'/', KC_HOME, KC_F2, KC_ENTER, 'T', 'E', KC_ENTER}, 14},
        {"Esc in a pull-down", {ALT_F, KC_DOWN, KC_ESC}, 0},
        {"Esc on the bar", {'/', KC_ESC}, 0},
        {"Ctrl-C in a pull-down leaves the menus as Esc", {ALT_F, KC_DOWN, KC_CTRL_C, KC_ENTER}, 0},
        {"Ctrl-C in browse mode leaves the menus as Esc", {'/', KC_CTRL_C, 'F', 'O', KC_ENTER}, 0},
        {"Ctrl-C on a menu without items leaves it", {'/', 'N', KC_CTRL_C, KC_ENTER}, 0},
        {"selector twice", {'/', '/'}, -1},
        {"browse: a letter no menu has", {'/', 'Q'}, -1},
        {"Alt-key of no menu", {ALT_A}, -1},
        {"a plain letter is no menu key", {'F'}, -1},
        {"a function key is no menu key", {KC_F2}, -1},
        {"no keys left: as Esc", {'/'}, 0},
        {"no keys left in a pull-down: as Esc", {ALT_T, KC_DOWN}, 0},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.keys), c.result);
        // Whatever the result, -1 included, the run must take down its pull-downs, highlights and
        // MENU sign and leave the bar as it was built.
        EXPECT_EQ(snapshot(), with_bar);
        EXPECT_EQ(dialog_flags & DLG_MENU, 0);
    }
}

// An idle handler that ends every wait (a quiz's time limit has run out); after many
// calls a queued Esc stops a menu that would go on waiting.
int null_key_calls = 0;
// Returning 0 hands the waiting menu a null key. The Esc is queued on exactly the 100th call, so a
// menu that ignored null keys would make the test fail instead of hang.
int ending_idle() {
    if (++null_key_calls == 100) mem_console_push_keys({KC_ESC});
    return 0;
}

TEST_F(MenuTest, TheNullKeyClosesTheMenusAsEscDoes) {
    // The bar waiting for a menu letter after the selector, and an open pull-down.
    for (const std::vector<int>& keys : {std::vector<int>{'/'}, std::vector<int>{'/', 'F', KC_DOWN}}) {
        // The size, 1 or 3, tells in a failure message whether the bar or the open pull-down was
        // waiting.
        SCOPED_TRACE(keys.size());
        null_key_calls = 0;
        set_idle_handler(ending_idle);
        EXPECT_EQ(run(keys), 0);
        set_idle_handler(nullptr);
        // One call means the first null key ended the wait; a count of 100 or more would mean that
        // the queued Esc had to do it.
        EXPECT_EQ(null_key_calls, 1);
        EXPECT_EQ(snapshot(), with_bar);
        EXPECT_EQ(dialog_flags & DLG_MENU, 0);
    }
}

TEST_F(MenuTest, SelectorTwiceLeavesTheBarAsItWas) {
    // A fresh bar leaves the cursor off the screen, so a visible position is set first; otherwise
    // a run that failed to restore the cursor could go unnoticed.
    set_cursor(10, 20);
    Screen before = snapshot();
    EXPECT_EQ(run({'/', '/'}), -1);
    EXPECT_EQ(snapshot(), before);
    int r = 0, c = 0;
    get_cursor(&r, &c);
    EXPECT_EQ(r, 10);
    EXPECT_EQ(c, 20);
}

TEST_F(MenuTest, ChangedSelectorTakesEffect) {
    // The key is changed after the bar was built, which shows that each run reads it from the bar:
    // '/' now answers -1 and the backslash opens browse mode.
    bar->selector_key = '\\';
    EXPECT_EQ(run({'/'}), -1);
    EXPECT_EQ(run({'\\', 'F', 'S', KC_ENTER}), 4);
}

TEST_F(MenuTest, HelpKeyShowsTheHighlightedEntry) {
    // With nothing highlighted F1 shows the title's topic, and after each Down that of the item
    // reached. F1 does not disturb the highlight: the second Down goes on from Open to Save.
    EXPECT_EQ(run({ALT_F, KC_F1, KC_DOWN, KC_F1, KC_DOWN, KC_F1, KC_ESC}), 0);
    EXPECT_EQ(help_seen().topics,
              (std::vector<std::string>{"~~File Operations", "~~Open Database", "~~Save Database"}));
    // The recorder adds to its lists, so it is emptied before the next run is compared with a list
    // of its own.
    help_seen() = HelpSeen{};
    EXPECT_EQ(run({'/', 'N', KC_F1, KC_ENTER}), 13);
    EXPECT_EQ(help_seen().topics, (std::vector<std::string>{"~~The Name Command"}));
    // Without a viewer F1 is dropped and the menu goes on.
    help_viewer = nullptr;
    EXPECT_EQ(run({ALT_F, KC_F1, 'S'}), 4);
}

TEST_F(MenuTest, DestroyRestoresTheScreen) {
    destroy_menu_bar(bar);
    // Cleared so that TearDown does not destroy the same bar a second time.
    bar = nullptr;
    EXPECT_EQ(snapshot(), before_bar);
}

// Keys that stand for no Alt letter or digit answer 0: the codes just after P (281) and M (306), a
// function key (315), a plain 'A' and 0 itself. The digits follow the keyboard row, 1 to 9 and
// then 0, which is why 385 is '0'.
TEST(AltKeys, LettersAndDigits) {
    const struct {
        int key;
        int character;
    } cases[] = {{286, 'A'}, {289, 'F'}, {300, 'Z'}, {269, 'Q'}, {272, 0}, {273, 'W'},
                 {281, 'P'}, {282, 0},   {294, 'L'}, {306, 'M'}, {307, 0},   {376, '1'},
                 {384, '9'}, {385, '0'}, {'A', 0},   {315, 0},   {0, 0}};
    for (const auto& c : cases) EXPECT_EQ(alt_key_character(KeyCode(c.key)), c.character) << c.key;
}

// Starts without a bar; each test builds its own from its own table and has to destroy it.
class MenuBuildTest : public ScreenTest {};

TEST_F(MenuBuildTest, PullDownFrameFollowsTheCurrentStyle) {
    const struct {
        const FrameStyle* current;
        // In order: top left, top right, sides, bottom left, bottom line, bottom right. The top
        // corners are tee pieces because the pull-down hangs from the line under the bar.
        uint8_t expected[6];
    } cases[] = {
        {&FRAME_SINGLE, {0xC2, 0xC2, 0xB3, 0xC0, 0xC4, 0xD9}},
        {&FRAME_DOUBLE, {0xCB, 0xCB, 0xBA, 0xC8, 0xCD, 0xBC}},
        {&FRAME_MIXED, {0xD1, 0xD1, 0xB3, 0xD4, 0xCD, 0xBE}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.current->ch[0]));
        // A new table for each round, since building a bar writes into the entries.
        SmallTable menus;
        set_frame_style(c.current);
        MenuBar* bar = create_menu_bar(menus.table, nullptr, '/');
        ASSERT_NE(bar, nullptr);
        set_frame_style(&FRAME_MIXED);  // the style at run time does not matter
        // Emptied in each round; otherwise the check below for exactly one recorded screen would
        // fail from the second round on.
        help_seen() = HelpSeen{};
        mem_console_reset();
        push({KC_F1, KC_ESC});
        EXPECT_EQ(run_menu_bar(ALT_F, bar, nullptr), 0);
        ASSERT_EQ(help_seen().screens.size(), 1u);
        const Screen& s = help_seen().screens[0];
        // File's pull-down: interior 6 x 3 at (2, 1), its top line on the bar's line.
        EXPECT_EQ(cell_char(cell_of(s, 1, 0)), c.expected[0]);
        // The left side is column 0, the interior columns 1-6 (" Open " is six wide) and the right
        // side column 7. Three items fill rows 2-4, which puts the bottom line on row 5.
        EXPECT_EQ(cell_char(cell_of(s, 1, 7)), c.expected[1]);
        EXPECT_EQ(cell_char(cell_of(s, 3, 0)), c.expected[2]);
        EXPECT_EQ(cell_char(cell_of(s, 3, 7)), c.expected[2]);
        EXPECT_EQ(cell_char(cell_of(s, 5, 0)), c.expected[3]);
        EXPECT_EQ(cell_char(cell_of(s, 5, 3)), c.expected[4]);
        EXPECT_EQ(cell_char(cell_of(s, 5, 7)), c.expected[5]);
        // Just right of the pull-down the bar's own line goes on unbroken.
        EXPECT_EQ(cell_char(cell_of(s, 1, 8)), 0xC4);
        EXPECT_EQ(get_frame_style(0), &FRAME_MIXED);
        destroy_menu_bar(bar);
    }
}

TEST_F(MenuBuildTest, TitledBarIsFramedAndPullDownsSitOnItsFrame) {
    SmallTable menus;
    MenuBar* bar = create_menu_bar(menus.table, "Quiz System", '/');
    ASSERT_NE(bar, nullptr);
    Screen s = snapshot();
    EXPECT_EQ(cell_char(cell_of(s, 0, 0)), 0xD5);
    // The title with its blanks is 11 + 2 = 13 wide and is centred in the 78 columns between the
    // corners: (78 - 13) / 2 = 32, so it starts at column 33.
    EXPECT_EQ(text_of(s, 0, 1 + (78 - 11 - 2) / 2, 13), " Quiz System ");
    EXPECT_EQ(text_of(s, 1, 1, 8), "  File  ");
    EXPECT_EQ(cell_char(cell_of(s, 2, 0)), 0xD4);
    push({KC_F1, KC_ESC});
    run_menu_bar(ALT_T, bar, nullptr);
    ASSERT_EQ(help_seen().screens.size(), 1u);
    const Screen& open = help_seen().screens[0];
    // Tools starts 12 columns in: the pull-down frame at (2, 13), interior 11 wide.
    EXPECT_EQ(cell_char(cell_of(open, 2, 13)), 0xD1);
    // The longest item, "Edit Quiz", has 9 characters, 11 with its blanks; the right side is
    // therefore at 13 + 11 + 1 = 25.
    EXPECT_EQ(cell_char(cell_of(open, 2, 25)), 0xD1);
    EXPECT_EQ(text_of(open, 3, 14, 11), " Edit Quiz ");
    EXPECT_TRUE(run_has_attr(open, 1, 14, 7, current_colors.menu_bar));
    destroy_menu_bar(bar);
}

TEST_F(MenuBuildTest, PullDownNearTheRightEdgeMovesLeft) {
    // The long label takes 62 columns, 1-62, so " Go " starts at 63 and its pull-down frame would
    // normally start at 62. With an interior of 17 the right side would then fall on column 80,
    // one beyond the screen, so the frame moves left to 61 and ends at 79.
    std::string long_label(60, 'L');
    MenuEntry first[] = {{long_label.c_str(), 'L', 0, nullptr}, {"x", 'x', 1, nullptr}, {}};
    MenuEntry go[] = {{"Go", 'G', 0, "~~Go"}, {"Fifteen letters", 'F', 5, nullptr}, {}};
    MenuEntry* table[] = {first, go, nullptr};
    MenuBar* bar = create_menu_bar(table, nullptr, '/');
    ASSERT_NE(bar, nullptr);
    push({KC_F1, 'F'});
    EXPECT_EQ(run_menu_bar(290, bar, nullptr), 5);  // Alt+G
    ASSERT_EQ(help_seen().screens.size(), 1u);
    const Screen& s = help_seen().screens[0];
    EXPECT_EQ(cell_char(cell_of(s, 1, 61)), 0xD1);
    EXPECT_EQ(cell_char(cell_of(s, 1, 79)), 0xD1);
    EXPECT_EQ(text_of(s, 2, 62, 17), " Fifteen letters ");
    destroy_menu_bar(bar);
}

TEST_F(MenuBuildTest, LabelsThatDoNotFitGiveNoBar) {
    Screen before = snapshot();
    std::string wide(23, 'w');
    MenuEntry a[] = {{wide.c_str(), 'a', 1, nullptr}, {}};
    MenuEntry b[] = {{wide.c_str(), 'b', 2, nullptr}, {}};
    MenuEntry c[] = {{wide.c_str(), 'c', 3, nullptr}, {}};
    MenuEntry* table[] = {a, b, c, nullptr};
    EXPECT_EQ(create_menu_bar(table, nullptr, '/'), nullptr);  // 3 x 25 = 75 >= 74
    // A refused bar must leave no trace on the screen.
    EXPECT_EQ(snapshot(), before);

    std::string fits(22, 'w');
    // Labels with their blanks must stay below 74 columns in all, the column where the MENU sign
    // starts. At 72 the same three menus fit.
    a[0].label = b[0].label = c[0].label = fits.c_str();  // 3 x 24 = 72
    MenuBar* bar = create_menu_bar(table, nullptr, '/');
    EXPECT_NE(bar, nullptr);
    destroy_menu_bar(bar);
}

TEST_F(MenuBuildTest, HotkeysAreAssignedAutomatically) {
    // Fixed hotkeys are reserved before automatic ones are handed out, whatever the order in the
    // table: Fax comes last yet keeps F from both File and Find.
    MenuEntry file[] = {{"File", HOTKEY_AUTO, 0, nullptr},
                        {"Save", 'S', 1, nullptr},
                        {"Save As", HOTKEY_AUTO, 2, nullptr},
                        {"Sa", HOTKEY_AUTO, 3, nullptr},
                        {"!!", HOTKEY_AUTO, 4, nullptr},
                        {"x-ray", '-', 5, nullptr},
                        {"  ", HOTKEY_AUTO, 6, nullptr},
                        {"Quit", HOTKEY_NONE, 7, nullptr},
                        {"Zed", 200, 8, nullptr},
                        {}};
    MenuEntry find[] = {{"Find", HOTKEY_AUTO, 9, nullptr}, {}};
    MenuEntry fax[] = {{"Fax", 'F', 0, nullptr},
                       {"Apple", 'A', 10, nullptr},
                       {"avocado", HOTKEY_AUTO, 11, nullptr},
                       {}};
    MenuEntry* table[] = {file, find, fax, nullptr};
    MenuBar* bar = create_menu_bar(table, nullptr, '/');
    ASSERT_NE(bar, nullptr);
    // Titles among the titles: F is Fax's, so File takes i and Find takes n.
    EXPECT_EQ(file[0].hotkey, 'i');
    EXPECT_EQ(find[0].hotkey, 'n');
    EXPECT_EQ(fax[0].hotkey, 'F');
    // Items within their menu.
    EXPECT_EQ(file[2].hotkey, 'a');
    // S belongs to Save and a to Save As, so the item falls back to S and shares it with Save.
    EXPECT_EQ(file[3].hotkey, 'S') << "all letters taken: the first visible character";
    EXPECT_EQ(file[4].hotkey, '!');
    // The '-' given in the table is not kept although the label contains it; the first letter
    // takes its place.
    EXPECT_EQ(file[5].hotkey, 'x');
    // A label of blanks has no visible character to offer, so the entry stays marked as automatic.
    EXPECT_EQ(file[6].hotkey, HOTKEY_AUTO);
    EXPECT_EQ(file[7].hotkey, HOTKEY_NONE);
    // The code 200 does not occur in "Zed", so it is replaced as if no hotkey had been given.
    EXPECT_EQ(file[8].hotkey, 'Z');
    EXPECT_EQ(fax[2].hotkey, 'a') << "characters are counted by exact code";
    // The bar shows and matches them; matching ignores case.
    EXPECT_EQ(attr_of(snapshot(), 0, 3), current_colors.interior);
    push({'N', KC_ENTER});
    EXPECT_EQ(run_menu_bar('/', bar, nullptr), 9);
    push({'A'});
    // Apple holds 'A' and avocado 'a', which differ when hotkeys are assigned but not when a key
    // is matched, so the earlier item wins.
    EXPECT_EQ(run_menu_bar(ALT_F, bar, nullptr), 10) << "Fax's Apple, first with that letter";
    push({'x'});
    EXPECT_EQ(run_menu_bar(279, bar, nullptr), 5);  // Alt+I opens File
    destroy_menu_bar(bar);
}

TEST_F(MenuBuildTest, LongTextsAreCutByTheLookupAndGivenBackAtDestroy) {
    std::string long_item(100, 'q');
    long_item[0] = 'L';
    std::string long_topic = "~~" + std::string(90, 't');
    // The pointers are kept to compare identity later, not text: the bar puts its own shortened
    // strings into the table, and destroying it must put back these very pointers.
    const char* item_label = long_item.c_str();
    const char* item_topic = long_topic.c_str();
    MenuEntry menu[] = {{"Menu", 'M', 0, nullptr}, {item_label, 'q', 3, item_topic}, {}};
    MenuEntry* table[] = {menu, nullptr};
    MenuBar* bar = create_menu_bar(table, nullptr, '/');
    ASSERT_NE(bar, nullptr);
    EXPECT_NE(menu[1].label, item_label);
    EXPECT_EQ(std::string(menu[1].label), long_item.substr(0, 94));
    // The 'q' still occurs in the shortened label, so it is the change of text alone that makes
    // the hotkey be chosen again.
    EXPECT_EQ(menu[1].hotkey, 'L') << "a changed label gets its hotkey anew";
    EXPECT_EQ(std::string(menu[1].help_topic), "~~" + std::string(78, 't'));
    EXPECT_EQ(long_item, std::string(100, 'q').replace(0, 1, "L")) << "the table's text is kept";

    // The pull-down of an item that wide still lies on the screen.
    push({KC_DOWN, KC_F1, KC_ESC});
    EXPECT_EQ(run_menu_bar(306, bar, nullptr), 0);  // Alt+M
    ASSERT_EQ(help_seen().screens.size(), 1u);
    const Screen& s = help_seen().screens[0];
    EXPECT_EQ(help_seen().topics[0], "~~" + std::string(78, 't'));
    EXPECT_EQ(cell_char(cell_of(s, 1, 0)), 0xD1);
    // Even cut to 94 characters the item is wider than the screen; the frame is held to columns
    // 0-79, and its single item on row 2 puts the bottom line on row 3.
    EXPECT_EQ(cell_char(cell_of(s, 1, 79)), 0xD1);
    EXPECT_EQ(cell_char(cell_of(s, 3, 79)), 0xBE);

    destroy_menu_bar(bar);
    EXPECT_EQ(menu[1].label, item_label);
    EXPECT_EQ(menu[1].help_topic, item_topic);
}

}  // namespace
