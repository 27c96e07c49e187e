// The field editor, the yes/no box and the list chooser, driven by queued keys; the
// screen is looked at through F1, which hands it to the recording help viewer.
#include "winlib/prompt.h"

#include <cstring>
#include <string>
#include <vector>

#include "tests/winlib/ui_probe.h"
#include "platform/signals.h"

namespace {

using namespace probe;

// Fixture for the field, yes/no and list tests. Its window stands at (5, 5) with an interior of 30
// by 3 inside a frame one cell wide, so interior (r, c) is screen (6 + r, 6 + c): a field at (1,
// 2) begins at row 7, column 8, and one at (0, 1) at row 6, column 7.
class PromptTest : public ScreenTest {
protected:
    // The base fixture comes up before the window is opened, and TearDown goes the other way
    // round. A failed ASSERT here makes gtest skip the test body, so the tests may use window
    // without checking it.
    void SetUp() override {
        ScreenTest::SetUp();
        window = open_window(0, 5, 5, 30, 3, current_colors.interior, current_colors.border);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        close_window(window);
        ScreenTest::TearDown();
    }
    Window* window = nullptr;
};

// One run of edit_field: the starting text, the field's width in cells, the keys queued, the set
// of characters that end the edit (nullptr for none), the key that must be returned and the text
// the buffer must hold afterwards.
struct EditCase {
    const char* name;
    const char* text;
    int width;
    std::vector<int> keys;
    const char* terminators;
    int result;
    const char* stored;
};

// An edit starts just after the last non-blank character, or on the last cell when the text fills
// the field. So "abcdef" in 10 cells starts at 6, three Lefts give 3, and Backspace blanks cell 2,
// where the Z then lands: "abZdef". In 6 cells the same text starts at 5, and a typed X replaces
// the f.
TEST_F(PromptTest, EditFieldKeys) {
    const EditCase cases[] = {
        {"typing over a full field replaces its last character", "abcdef", 6, {'X', KC_ENTER},
         nullptr, KC_ENTER, "abcdeX"},
        {"backspace at 3 blanks the c, nothing shifts", "abcdef", 10,
         {KC_LEFT, KC_LEFT, KC_LEFT, KC_BACKSPACE, 'Z', KC_ENTER}, nullptr, KC_ENTER, "abZdef"},
        {"backspace at 0 does nothing", "abc", 5, {KC_HOME, KC_BACKSPACE, 'Z', KC_ENTER},
         nullptr, KC_ENTER, "Zbc"},
        {"del at 2 removes the c and closes the gap", "abcdef", 10,
         {KC_HOME, KC_RIGHT, KC_RIGHT, KC_DEL, KC_ENTER}, nullptr, KC_ENTER, "abdef"},
        {"del on a full field blanks the last cell", "abcdef", 6, {KC_HOME, KC_DEL, KC_ENTER},
         nullptr, KC_ENTER, "bcdef"},
        {"insert mode drops the last character of a full field", "abcdef", 6,
         {KC_HOME, KC_INS, 'X', 'Y', KC_ENTER}, nullptr, KC_ENTER, "XYabcd"},
        {"ins twice is overtype again", "abc", 6, {KC_HOME, KC_INS, KC_INS, 'X', KC_ENTER},
         nullptr, KC_ENTER, "Xbc"},
        {"ctrl-end blanks from the cursor", "abcdef", 10,
         {KC_LEFT, KC_LEFT, KC_CTRL_END, KC_ENTER}, nullptr, KC_ENTER, "abcd"},
        {"ctrl-end twice empties the field", "abcdef", 10,
         {KC_LEFT, KC_LEFT, KC_CTRL_END, KC_CTRL_END, KC_ENTER}, nullptr, KC_ENTER, ""},
        {"ctrl-end, a key, ctrl-end: not twice in a row", "abcdef", 10,
         {KC_LEFT, KC_LEFT, KC_CTRL_END, KC_LEFT, KC_CTRL_END, KC_ENTER}, nullptr, KC_ENTER,
         "abc"},
        {"ctrl-end ends insert mode", "abcdef", 10,
         {KC_HOME, KC_INS, KC_END, KC_CTRL_END, KC_HOME, 'X', KC_ENTER}, nullptr, KC_ENTER,
         "Xbcdef"},
        {"a slash in the terminator set ends the edit, text kept", "ab", 10, {'c', '/', 'd'},
         "/", '/', "abc"},
        {"esc leaves the buffer as it was", "abc", 10, {'x', 'y', KC_DEL, KC_ESC}, nullptr,
         KC_ESC, "abc"},
        {"home and typing", "abc", 8, {KC_HOME, 'Q', KC_ENTER}, nullptr, KC_ENTER, "Qbc"},
        {"end is the last cell, not the end of the text", "abc", 8, {KC_END, 'Z', KC_ENTER},
         nullptr, KC_ENTER, "abc    Z"},
        {"left stops at 0", "ab", 8, {KC_LEFT, KC_LEFT, KC_LEFT, 'Q', KC_ENTER}, nullptr,
         KC_ENTER, "Qb"},
        {"right stops at the last cell", "ab", 3, {KC_RIGHT, KC_RIGHT, KC_RIGHT, 'Z', KC_ENTER},
         nullptr, KC_ENTER, "abZ"},
        {"empty text starts at 0", "", 5, {'h', 'i', KC_ENTER}, nullptr, KC_ENTER, "hi"},
        {"blank text starts at 0", "   ", 5, {'h', KC_ENTER}, nullptr, KC_ENTER, "h"},
        {"trailing blanks are not stored", "abc", 8, {' ', ' ', KC_ENTER}, nullptr, KC_ENTER,
         "abc"},
        {"tab to the next multiple of 8", "", 20, {KC_TAB, 'x', KC_ENTER}, nullptr, KC_ENTER,
         "        x"},
        {"tab not past the field", "", 8, {KC_TAB, 'x', KC_ENTER}, nullptr, KC_ENTER, "x"},
        {"shift-tab back to 0", "", 20, {KC_TAB, 'x', KC_SHIFT_TAB, 'y', KC_ENTER}, nullptr,
         KC_ENTER, "y       x"},
        {"control characters are typed", "", 5, {1, KC_ENTER}, nullptr, KC_ENTER, "\x01"},
        {"ctrl-c is not typed: it leaves the field as esc does", "abc", 10,
         {'x', KC_CTRL_C, 'y', KC_ENTER}, nullptr, KC_ESC, "abc"},
        {"ctrl-c ends through a set that holds it, text kept", "ab", 10, {'c', KC_CTRL_C},
         "/\x03", KC_CTRL_C, "abc"},
        {"the null key ends the edit", "ab", 5, {'c', KC_NONE}, nullptr, KC_NONE, "abc"},
        {"with a set, the null key ends through it", "ab", 5, {'c', KC_NONE}, "/", KC_NONE,
         "abc"},
        {"an extended key without meaning ends the edit", "ab", 5, {'c', KC_PGDN}, nullptr,
         KC_PGDN, "abc"},
        {"grey plus ends the edit", "ab", 5, {KC_GREY_PLUS}, "/", KC_GREY_PLUS, "ab"},
        {"Left keeps its meaning when the set holds K", "abc", 5, {KC_LEFT, 'X', KC_ENTER}, "K",
         KC_ENTER, "abX"},
        {"End keeps its meaning when the set holds O", "abc", 5, {KC_END, 'X', KC_ENTER}, "O",
         KC_ENTER, "abc X"},
        {"K typed ends through the set", "abc", 5, {'K'}, "K", 'K', "abc"},
        {"text longer than the field is cut", "abcdefgh", 4, {KC_ENTER}, nullptr, KC_ENTER,
         "abcd"},
        {"pasted characters are typed, even those of the terminator set", "", 10,
         {KC_PASTED + '/', KC_PASTED + 'K', KC_PASTED + ' ', KC_PASTED + 'x', '/'}, "/K", '/',
         "/K x"},
        {"pasted characters in insert mode", "ab", 10,
         {KC_HOME, KC_INS, KC_PASTED + 'X', KC_PASTED + 'Y', KC_ENTER}, nullptr, KC_ENTER, "XYab"},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A case may end with keys still queued: the Ctrl-C case without a set leaves 'y' and
        // Enter behind. Without the reset the next case would read those first.
        mem_console_reset();
        char buffer[40];
        // The filler gives the bytes behind the text a known value, so the comparison for Esc
        // covers all 40 bytes and also catches a stray write behind the terminating zero. The
        // widest case has 20 cells, well within the buffer.
        std::memset(buffer, '#', sizeof buffer);
        std::strcpy(buffer, c.text);
        char original[40];
        std::memcpy(original, buffer, sizeof buffer);
        push(c.keys);
        KeyCode key = edit_field(window, 1, 2, buffer, c.width, nullptr, c.terminators);
        EXPECT_EQ(key, c.result);
        EXPECT_STREQ(buffer, c.stored);
        // Esc must leave the buffer alone byte for byte, not just as a string. Ctrl-C without a
        // set that holds it also returns KC_ESC and is held to the same rule.
        if (key == KC_ESC) {
            EXPECT_EQ(std::memcmp(buffer, original, sizeof buffer), 0);
        }
    }
}

// A paste reaches a field only: a pasted '/' as the field's first key is typed (a
// typed one opens the menus), and outside a field pasted characters never arrive.
TEST_F(PromptTest, PastedCharactersReachOnlyAField) {
    mem_console_reset();
    char buffer[20] = "";
    // KC_PASTED is added to the character's code, so a pasted '/' differs in value from a typed
    // one and does not match the "/" passed as the last argument. The second half queues the plain
    // '/' and gets it back as the result.
    push({KC_PASTED + '/', KC_PASTED + 'a', KC_ENTER});
    EXPECT_EQ(edit_field_first_key(window, 1, 2, buffer, 10, nullptr, nullptr, "/"), KC_ENTER);
    EXPECT_STREQ(buffer, "/a");
    buffer[0] = '\0';
    push({'/'});
    EXPECT_EQ(edit_field_first_key(window, 1, 2, buffer, 10, nullptr, nullptr, "/"), '/');

    push({KC_PASTED + '/', KC_PASTED + 'q'});
    EXPECT_EQ(key_pressed(), 0) << "only pasted characters waiting: no key";
    push({KC_PASTED + '/', KC_PASTED + '\r', 'x'});
    // The pasted carriage return must not come through as Enter either: read_key passes over the
    // pasted characters until it reaches the typed 'x', and the empty queue afterwards shows that
    // they were consumed.
    EXPECT_EQ(read_key(), 'x');
    EXPECT_EQ(mem_console_pending(), 0);
}

// F1 serves as a camera here: the help viewer records the screen while the edit is still going on.
// The final snapshot shows the field after Enter has ended it.
TEST_F(PromptTest, FieldIsDrawnWhileEditingAndAfterwards) {
    char buffer[16] = "abc";
    push({KC_HOME, KC_F1, KC_INS, KC_F1, KC_ENTER});
    edit_field(window, 1, 2, buffer, 6, "~~Entering Your Name", nullptr);
    ASSERT_EQ(help_seen().screens.size(), 2u);
    EXPECT_EQ(help_seen().topics[0], "~~Entering Your Name");
    const Screen& s = help_seen().screens[0];
    // Window origin, plus one for the frame, plus the field's place in the interior: row 7, column
    // 8.
    int row = 5 + 1 + 1, column = 5 + 1 + 2;
    EXPECT_EQ(text_of(s, row, column, 6), "abc   ");
    EXPECT_TRUE(run_has_attr(s, row, column, 6, current_colors.menu_bar));
    // The cell just behind the field keeps the interior colour, so the highlight is exactly 6
    // cells wide.
    EXPECT_EQ(attr_of(s, row, column + 6), current_colors.interior);

    Screen after = snapshot();
    EXPECT_EQ(text_of(after, row, column, 6), "abc   ");
    EXPECT_TRUE(run_has_attr(after, row, column, 6, current_colors.interior));
    EXPECT_EQ(mem_console_pending(), 0);
}

TEST_F(PromptTest, CursorFollowsThePositionAndInsertShape) {
    // The cursor positions seen by the help key are put back after help: compare the
    // hardware cursor recorded before help runs through a viewer that reads it.
    static int seen_row, seen_column;
    // A lambda that captures nothing can reach only static variables or globals, hence the static
    // seen_row and seen_column. This viewer takes the place of the recording one, so help_seen()
    // is of no use in this test.
    help_viewer = [](const char*) { get_cursor(&seen_row, &seen_column); };
    char buffer[16] = "abcdef";
    push({KC_LEFT, KC_LEFT, KC_F1, KC_ENTER});
    edit_field(window, 1, 2, buffer, 10, "~~x", nullptr);
    EXPECT_EQ(seen_row, 5 + 1 + 1);
    // The edit starts at 6, behind "abcdef", and two Lefts bring it to 4. Add the field's first
    // column, 8, and the cursor must stand in column 12.
    EXPECT_EQ(seen_column, 5 + 1 + 2 + 4);
}

// The mask is a matter of display alone: the buffer gets the real "abc", while the screen shows
// one '*' for each character and leaves the five unused cells blank, both during the edit and
// after it.
TEST_F(PromptTest, MaskedFieldShowsTheMaskAndStoresTheText) {
    char buffer[20] = "ab";
    push({'c', KC_F1, KC_ENTER});
    EXPECT_EQ(edit_field_masked(window, 0, 1, buffer, 8, "~~Entering the Password", nullptr, '*'),
              KC_ENTER);
    EXPECT_STREQ(buffer, "abc");
    ASSERT_EQ(help_seen().screens.size(), 1u);
    EXPECT_EQ(text_of(help_seen().screens[0], 6, 7, 8), "***     ");
    EXPECT_EQ(text_of(snapshot(), 6, 7, 8), "***     ");
}

// First edit: Del at 0 turns "abcd" into "bcd", and Backspace at 0 changes nothing. Second edit:
// Del leaves "cd", so the mask must shrink to two stars along with the text.
TEST_F(PromptTest, MaskedFieldShiftsTheMaskWithTheText) {
    char buffer[20] = "abcd";
    push({KC_HOME, KC_DEL, KC_F1, KC_BACKSPACE, KC_F1, KC_ENTER});
    edit_field_masked(window, 0, 1, buffer, 6, nullptr, nullptr, '*');
    // A null topic drops F1 without showing anything.
    EXPECT_TRUE(help_seen().screens.empty());
    EXPECT_STREQ(buffer, "bcd");
    push({KC_HOME, KC_DEL, KC_F1, KC_ENTER});
    edit_field_masked(window, 0, 1, buffer, 6, "~~t", nullptr, '*');
    ASSERT_EQ(help_seen().screens.size(), 1u);
    EXPECT_EQ(text_of(help_seen().screens[0], 6, 7, 6), "**    ");
    EXPECT_STREQ(buffer, "cd");
}

// A path field of 4095 characters shown in 10 cells: the view follows the cursor, Home
// and End reach both ends of the text, and everything typed is kept.
TEST_F(PromptTest, ScrolledFieldFollowsTheCursor) {
    // What the viewer notes at each F1: the ten cells of the field, the cursor counted from the
    // field's first cell, and whether the whole field has the editing colour.
    struct View {
        std::string cells;
        int cursor;
        bool editing;
    };
    // Static because the viewer lambda captures nothing. A static outlives the test, so it is
    // emptied before use in case the test is run again in the same process.
    static std::vector<View> views;
    views.clear();
    // Field at interior (1, 2) of the window at (5, 5): screen row 7, column 8.
    help_viewer = [](const char*) {
        int row = 0, column = 0;
        get_cursor(&row, &column);
        Screen s = snapshot();
        views.push_back({text_of(s, 7, 8, 10), column - 8,
                         run_has_attr(s, 7, 8, 10, current_colors.menu_bar)});
    };
    // 4095 characters and the terminating zero. The second part of the test fills this to the last
    // byte.
    std::vector<char> buffer(4096, '\0');
    std::strcpy(buffer.data(), "0123456789abcdef");   // 16 characters
    // With 10 cells the cursor at 16 forces the view to start at 7, which shows "789abcdef" and a
    // blank. After 'g' and 'h' the cursor is at 18 and the view starts at 9. Eleven Lefts bring
    // the cursor to 7, left of the view, which then starts at 7 with the cursor in cell 0.
    push({KC_F1, KC_HOME, KC_F1, KC_RIGHT, KC_RIGHT, KC_F1, KC_END, KC_F1, 'g', 'h', KC_F1,
          KC_LEFT, KC_LEFT, KC_LEFT, KC_LEFT, KC_LEFT, KC_LEFT, KC_LEFT, KC_LEFT, KC_LEFT,
          KC_LEFT, KC_LEFT, KC_F1, KC_ENTER});
    EXPECT_EQ(edit_field_scrolled(window, 1, 2, buffer.data(), 4095, 10, "~~Entering a Path Name",
                                  nullptr),
              KC_ENTER);
    const std::vector<std::pair<std::string, int>> expected = {
        {"789abcdef ", 9},    // at the start: the end of the text, the cursor after it
        {"0123456789", 0},    // Home
        {"0123456789", 2},
        {"789abcdef ", 9},    // End: just after the text, not cell 4094
        {"9abcdefgh ", 9},
        {"789abcdefg", 0},    // eleven to the left: the view moves with the cursor
    };
    // Fatal on a wrong count, because the loop below indexes views by the length of expected.
    ASSERT_EQ(views.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(views[i].cells, expected[i].first) << i;
        EXPECT_EQ(views[i].cursor, expected[i].second) << i;
        EXPECT_TRUE(views[i].editing) << i;
    }
    EXPECT_STREQ(buffer.data(), "0123456789abcdefgh");
    // Afterwards the cells in view stay, in the interior colour.
    EXPECT_EQ(text_of(snapshot(), 7, 8, 10), "789abcdefg");
    EXPECT_TRUE(run_has_attr(snapshot(), 7, 8, 10, current_colors.interior));

    // 4095 characters fill the field: End and typing stay on its last character.
    std::string full(4095, 'p');
    std::strcpy(buffer.data(), full.c_str());
    views.clear();
    // End goes to index 4094, since there is no free place behind the text, and Q replaces the
    // character there. The view then covers 4085 to 4094: nine p's and the Q, with the cursor in
    // cell 9.
    push({KC_HOME, KC_END, 'Q', KC_F1, KC_ENTER});
    edit_field_scrolled(window, 1, 2, buffer.data(), 4095, 10, "~~x", nullptr);
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0].cells, "pppppppppQ");
    EXPECT_EQ(views[0].cursor, 9);
    EXPECT_EQ(std::string(buffer.data()), std::string(4094, 'p') + "Q");
}

// With nothing queued the edit returns KC_ESC instead of waiting. Other tests here lean on this: a
// key list that is too short ends in a failed check, not in a hang.
TEST_F(PromptTest, EditWithoutKeysEndsAsEsc) {
    char buffer[8] = "abc";
    EXPECT_EQ(edit_field(window, 0, 0, buffer, 5, nullptr, nullptr), KC_ESC);
    EXPECT_STREQ(buffer, "abc");
}

// ask_yes_no: the box of "Remove old files?" titled "Confirm".
TEST_F(PromptTest, YesNoBoxLayoutAndSelection) {
    const char* lines[] = {"Remove old files?", nullptr};
    Screen before = snapshot();
    // The default 1 puts the highlight on YES, Right moves it to NO, and Enter takes the
    // highlighted answer, hence 0. The two F1s record the box before and after the move.
    push({KC_F1, KC_RIGHT, KC_F1, KC_ENTER});
    EXPECT_EQ(ask_yes_no(lines, 1, "Confirm", "~~Network Lock Failure"), 0);
    ASSERT_EQ(help_seen().screens.size(), 2u);
    const Screen& s = help_seen().screens[0];
    // The 17 characters and a blank on either side make 19. Three interior rows (text, empty,
    // answers) and two of frame centre the box at row 10 on 25 rows, and (80 - 21) / 2 gives
    // column 29.
    int width = 19, row = (25 - 3 - 2) / 2, column = (80 - width - 2) / 2;
    EXPECT_EQ(cell_char(cell_of(s, row, column)), 0xD5);
    EXPECT_EQ(cell_char(cell_of(s, row + 4, column + width + 1)), 0xBE);
    EXPECT_EQ(text_of(s, row, column + 1 + (width - 9) / 2, 9), " Confirm ");
    EXPECT_EQ(text_of(s, row + 1, column + 2, 17), "Remove old files?");
    // The answers take 5 + 4 = 9 of the 19 cells, and the other 10 are split into three gaps of 3,
    // the odd cell going to the right. YES therefore starts at column 33 and NO at 41.
    int h = (width - 9) / 3;
    EXPECT_EQ(text_of(s, row + 3, column + 1 + h, 5), " YES ");
    EXPECT_EQ(text_of(s, row + 3, column + 1 + h * 2 + 5, 4), " NO ");
    EXPECT_TRUE(run_has_attr(s, row + 3, column + 1 + h, 5, current_colors.menu_bar));
    EXPECT_TRUE(run_has_attr(s, row + 3, column + 1 + h * 2 + 5, 4, current_colors.interior));
    EXPECT_EQ(help_seen().flags[0] & DLG_PROMPT, DLG_PROMPT);
    const Screen& t = help_seen().screens[1];
    EXPECT_TRUE(run_has_attr(t, row + 3, column + 1 + h, 5, current_colors.interior));
    EXPECT_TRUE(run_has_attr(t, row + 3, column + 1 + h * 2 + 5, 4, current_colors.menu_bar));

    // The box has to leave no trace: the prompt flag is cleared, the covered screen is back cell
    // for cell, and frame style 0 still has its corner character.
    EXPECT_EQ(dialog_flags & DLG_PROMPT, 0);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(get_frame_style(0)->ch[0], 0xD5);
}

// left_over is the number of keys still queued after the answer. It tells an answer given at once
// from one where the box read on.
struct YesNoCase {
    const char* name;
    int default_answer;
    std::vector<int> keys;
    int answer;
    int left_over;
};

TEST_F(PromptTest, YesNoKeys) {
    // Each switching key flips between the two answers, so Up, Down and Left from NO end on YES.
    // When the keys run out the answer is NO whatever is highlighted: in that case Esc is ignored
    // and two Rights return to YES, yet 0 is expected.
    const YesNoCase cases[] = {
        {"n answers NO at once", 1, {'n', 'y'}, 0, 1},
        {"N answers NO at once", 1, {'N'}, 0, 0},
        {"y answers YES at once", 0, {'y', 'n'}, 1, 1},
        {"Enter takes the default YES", 1, {KC_ENTER}, 1, 0},
        {"Enter takes the default NO", 0, {KC_ENTER}, 0, 0},
        {"Esc is ignored", 1, {KC_ESC, KC_ESC, KC_ENTER}, 1, 0},
        {"other keys are ignored", 1, {'x', KC_HOME, KC_PGDN, KC_ENTER}, 1, 0},
        {"space switches", 0, {' ', KC_ENTER}, 1, 0},
        {"up, down, left, right switch", 0, {KC_UP, KC_DOWN, KC_LEFT, KC_ENTER}, 1, 0},
        {"no keys at all: NO", 1, {}, 0, 0},
        {"keys run out: NO", 1, {KC_ESC, KC_RIGHT, KC_RIGHT}, 0, 0},
        {"ctrl-c answers NO at once", 1, {KC_CTRL_C, KC_ENTER}, 0, 1},
    };
    const char* lines[] = {"Overwrite?", nullptr};
    for (const YesNoCase& c : cases) {
        SCOPED_TRACE(c.name);
        mem_console_reset();
        push(c.keys);
        EXPECT_EQ(ask_yes_no(lines, c.default_answer, nullptr, nullptr), c.answer);
        EXPECT_EQ(mem_console_pending(), c.left_over);
        // The flag must be cleared on each way out: letter, Enter, Ctrl-C and keys running out.
        EXPECT_EQ(dialog_flags & DLG_PROMPT, 0);
    }
}

// Once the program is being ended every key reads as Esc, which the box ignores: it
// must answer NO at once instead of reading Esc for ever.
TEST_F(PromptTest, YesNoWhileTheProgramIsEndedAnswersNoAtOnce) {
    const char* lines[] = {"Overwrite?", nullptr};
    push({KC_ESC, KC_ESC, KC_ESC, KC_ESC, KC_ENTER});
    terminate_flag = 1;
    int answer = ask_yes_no(lines, 1, nullptr, nullptr);
    // The flag is global, so it is cleared right after the call; left set, it would affect the
    // tests that follow in the same process.
    terminate_flag = 0;
    EXPECT_EQ(answer, 0);   // reading on would have reached Enter and the default YES
    EXPECT_EQ(dialog_flags & DLG_PROMPT, 0);
}

// 77 characters, two blanks and two frame columns make 81, one more than the screen has. The call
// then returns the default without drawing or reading: the 'n' is still queued.
TEST_F(PromptTest, YesNoTooWideForTheScreenGivesTheDefault) {
    std::string line(77, 'w');
    const char* lines[] = {line.c_str(), nullptr};
    Screen before = snapshot();
    push({'n'});
    EXPECT_EQ(ask_yes_no(lines, 1, nullptr, nullptr), 1);
    EXPECT_EQ(mem_console_pending(), 1);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(dialog_flags & DLG_PROMPT, 0);
    // 76 characters make exactly 80 columns, so this box does open. It reads the 'n' left over
    // from the first call, which turns the default 1 into 0.
    std::string fits(76, 'w');
    lines[0] = fits.c_str();
    EXPECT_EQ(ask_yes_no(lines, 1, nullptr, nullptr), 0);
}

// 30 strings: the first letters run a..z and then a..d again.
class PickTest : public PromptTest {
protected:
    void SetUp() override {
        PromptTest::SetUp();
        list = list_create();
        ASSERT_NE(list, nullptr);
        for (int i = 0; i < 30; ++i) {
            // The number keeps strings with the same letter apart: 2 gives "c-2" and 28 gives
            // "c-28".
            texts.push_back(std::string(1, char('a' + i % 26)) + "-" + std::to_string(i));
        }
        // A second loop on purpose: push_back may move the strings when the vector grows, and a
        // pointer taken before that could dangle. From here on texts must not change its size.
        for (std::string& t : texts) list_append(list, t.data());
    }
    void TearDown() override {
        list_destroy(list);
        PromptTest::TearDown();
    }
    // Runs the chooser on the 30 strings with the given keys, checks the key it returns and hands
    // back the result buffer. "untouched" coming back means that nothing was stored. Leftover keys
    // of an earlier pick are dropped first.
    std::string pick(const std::vector<int>& keys, int expected_key = KC_ENTER) {
        mem_console_reset();
        push(keys);
        char result[32] = "untouched";
        EXPECT_EQ(pick_from_list(result, list, "Select File", 2, 10, 20, 10, "~~Selecting a File"),
                  expected_key);
        return result;
    }
    ItemList* list = nullptr;
    std::vector<std::string> texts;
};

// Visible rows of the list window at (2, 10) on a snapshot: the strings they show.
std::vector<std::string> visible_rows(const Screen& s) {
    std::vector<std::string> rows;
    for (int r = 0; r < 10; ++r) {
        std::string t = text_of(s, 3 + r, 11, 22);
        // A row starts with one blank, and the string runs to the next one: " a-0 " has it at 4,
        // so 3 characters are taken. This works only for strings without blanks; an empty row
        // gives "".
        rows.push_back(t.substr(1, t.find(' ', 1) - 1));
    }
    return rows;
}

// Returns the visible row, 0 to 9, that has the highlight over all 22 cells, or -1 if there is
// none.
int highlighted_row(const Screen& s) {
    int found = -1;
    for (int r = 0; r < 10; ++r)
        if (run_has_attr(s, 3 + r, 11, 22, current_colors.menu_bar)) found = r;
    return found;
}

TEST_F(PickTest, LayoutAndEnd) {
    Screen before = snapshot();
    EXPECT_EQ(pick({KC_F1, KC_END, KC_F1, KC_ENTER}), "d-29");
    ASSERT_EQ(help_seen().screens.size(), 2u);
    const Screen& s = help_seen().screens[0];
    // Interior 22 x 10 at (3, 11), mixed frame, title in the frame.
    EXPECT_EQ(cell_char(cell_of(s, 2, 10)), 0xD5);
    EXPECT_EQ(cell_char(cell_of(s, 13, 33)), 0xBE);
    EXPECT_EQ(text_of(s, 2, 11 + (22 - 11 - 2) / 2, 13), " Select File ");
    EXPECT_EQ(text_of(s, 3, 11, 22), " a-0" + std::string(18, ' '));
    EXPECT_EQ(highlighted_row(s), 0);
    EXPECT_TRUE(run_has_attr(s, 4, 11, 22, current_colors.interior));
    EXPECT_EQ(help_seen().flags[0] & DLG_PROMPT, DLG_PROMPT);

    // 30 strings in 10 rows make 20 the last possible top, so End shows 20 to 29 with the
    // highlight on the last row.
    const Screen& end = help_seen().screens[1];
    std::vector<std::string> shown = visible_rows(end);
    EXPECT_EQ(shown.front(), "u-20");
    EXPECT_EQ(shown.back(), "d-29");
    EXPECT_EQ(highlighted_row(end), 9);

    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(dialog_flags & DLG_PROMPT, 0);
}

TEST_F(PickTest, PageUpFromTopFiveGoesToTheFirstRow) {
    // Fourteen Downs reach string 14: the first nine move the highlight to row 9 and the other
    // five scroll, so the top is 5. Less than a full page lies above, so PgUp goes to the first
    // string; keeping row 9 would have chosen "j-9".
    std::vector<int> keys(14, KC_DOWN);
    keys.push_back(KC_F1);
    keys.push_back(KC_PGUP);
    keys.push_back(KC_ENTER);
    EXPECT_EQ(pick(keys), "a-0");
    ASSERT_EQ(help_seen().screens.size(), 1u);
    EXPECT_EQ(visible_rows(help_seen().screens[0]).front(), "f-5");
    EXPECT_EQ(highlighted_row(help_seen().screens[0]), 9);
}

TEST_F(PickTest, Moves) {
    // A page is 10 strings. From string 2, PgDn gives 12 on the same row, and a second one reaches
    // the last top, 20, and jumps to 29. End and Up stand on 28, and PgUp gives 18. A letter
    // searches onward from the current string only: at 29 an 'a' finds nothing, though "a-26" is
    // in view.
    struct Case {
        const char* name;
        std::vector<int> keys;
        const char* chosen;
    } cases[] = {
        {"up at the top stays", {KC_UP, KC_ENTER}, "a-0"},
        {"down", {KC_DOWN, KC_DOWN, KC_ENTER}, "c-2"},
        {"down scrolls past the last row", std::vector<int>(11, KC_DOWN), "l-11"},
        {"down stops at the end", {KC_END, KC_DOWN, KC_ENTER}, "d-29"},
        {"up scrolls from the first row", {KC_END, KC_UP, KC_UP, KC_UP, KC_UP, KC_UP, KC_UP,
                                           KC_UP, KC_UP, KC_UP, KC_UP, KC_ENTER},
         "t-19"},
        {"page down keeps the row", {KC_DOWN, KC_DOWN, KC_PGDN, KC_ENTER}, "m-12"},
        {"page down reaching the last page goes to its last row",
         {KC_DOWN, KC_DOWN, KC_PGDN, KC_PGDN, KC_ENTER}, "d-29"},
        {"page up keeps the row", {KC_END, KC_UP, KC_PGUP, KC_ENTER}, "s-18"},
        {"home", {KC_END, KC_HOME, KC_ENTER}, "a-0"},
        {"letter on a visible string", {'c', KC_ENTER}, "c-2"},
        {"the same letter again goes on after the current one", {'c', 'c', KC_ENTER}, "c-28"},
        {"letters ignore case", {'C', KC_ENTER}, "c-2"},
        {"a letter scrolls a hidden string to the first row", {'m', KC_ENTER}, "m-12"},
        {"no string with that letter: nothing", {'c', '9', KC_ENTER}, "c-2"},
        {"no wrap back to the start", {KC_END, 'a', KC_ENTER}, "d-29"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> keys = c.keys;
        // The case of eleven Downs is built by a vector constructor without a final key, so Enter
        // is added here. back() needs a non-empty list, which the cases all have.
        if (keys.back() != KC_ENTER) keys.push_back(KC_ENTER);
        EXPECT_EQ(pick(keys), c.chosen);
    }
}

TEST_F(PickTest, LetterSearchScrollPositions) {
    // m-12 is hidden: it becomes the first visible row.
    pick({'m', KC_F1, KC_ENTER});
    ASSERT_EQ(help_seen().screens.size(), 1u);
    EXPECT_EQ(visible_rows(help_seen().screens[0]).front(), "m-12");
    EXPECT_EQ(highlighted_row(help_seen().screens[0]), 0);
    // z-25 cannot be the first row (that passes the last top, 20): it is row 5.
    help_seen() = HelpSeen{};
    EXPECT_EQ(pick({'z', KC_F1, KC_ENTER}), "z-25");
    // The recording was emptied before this pick; otherwise screens[0] would still be the one
    // taken after 'm'.
    EXPECT_EQ(visible_rows(help_seen().screens[0]).front(), "u-20");
    EXPECT_EQ(highlighted_row(help_seen().screens[0]), 5);
}

int null_key_calls = 0;
// Idle handler whose 0 ends the wait for a key. The Esc pushed at the hundredth call is a way out:
// a chooser that went on reading after the null key would still come to an end, and the test would
// fail instead of hanging.
int ending_idle() {
    if (++null_key_calls == 100) mem_console_push_keys({KC_ESC});
    return 0;
}

TEST_F(PickTest, TheNullKeyEndsTheChoiceAsEsc) {
    // The idle handler ended the wait (a quiz's time limit ran out): nothing is chosen.
    Screen before = snapshot();
    null_key_calls = 0;
    set_idle_handler(ending_idle);
    // Down is read from the queue first; the handler gets its turn once the queue is empty.
    EXPECT_EQ(pick({KC_DOWN}, KC_ESC), "untouched");
    set_idle_handler(nullptr);
    // This is the check that counts: had the chooser read on until the pushed Esc, the key and the
    // result would look the same, but the count would be 100.
    EXPECT_EQ(null_key_calls, 1);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(dialog_flags & DLG_PROMPT, 0);
}

TEST_F(PickTest, EscLeavesTheResultAlone) {
    EXPECT_EQ(pick({KC_DOWN, KC_ESC}, KC_ESC), "untouched");
    // Ctrl-C is no first-letter search: it leaves the list as Esc does.
    EXPECT_EQ(pick({KC_DOWN, KC_CTRL_C, KC_ENTER}, KC_ESC), "untouched");
    // Enter is still queued, so Ctrl-C ended the choice by itself.
    EXPECT_EQ(mem_console_pending(), 1);
    EXPECT_EQ(pick({}, KC_ESC), "untouched");
}

TEST_F(PickTest, ShortListAndEmptyList) {
    ItemList* few = list_create();
    char a[] = "one", b[] = "two";
    list_append(few, a);
    list_append(few, b);
    // Both strings fit into the ten rows, so paging has nowhere to scroll. The last Down ends on
    // "two" from either string, as it stops at the end of the list.
    push({KC_END, KC_PGDN, KC_PGUP, KC_DOWN, KC_ENTER});
    char result[16] = "";
    EXPECT_EQ(pick_from_list(result, few, nullptr, 2, 10, 10, 10, nullptr), KC_ENTER);
    EXPECT_STREQ(result, "two");
    list_destroy(few);

    ItemList* none = list_create();
    EXPECT_EQ(pick_from_list(result, none, "x", 2, 10, 10, 10, nullptr), KC_ESC);
    list_destroy(none);
    EXPECT_EQ(dialog_flags & DLG_PROMPT, 0);
}

}  // namespace

namespace {

TEST_F(PromptTest, HelpKeyShowsTheTopicAndPutsTheCursorBack) {
    static int viewer_calls;
    viewer_calls = 0;
    // The viewer moves the cursor to (0, 0) on purpose: finding it at (4, 9) afterwards can then
    // only come from get_key_with_help putting it back.
    help_viewer = [](const char* topic) {
        ++viewer_calls;
        EXPECT_STREQ(topic, "~~Answering");
        set_cursor(0, 0);
    };
    set_cursor(4, 9);
    push({KC_F1, KC_F1, 'a', KC_F1, 'b'});
    // Two F1s are spent on help within this one call before 'a' is returned. The third F1 and 'b'
    // stay queued for the call without a topic.
    EXPECT_EQ(get_key_with_help("~~Answering"), 'a');
    EXPECT_EQ(viewer_calls, 2);
    int r = 0, c = 0;
    get_cursor(&r, &c);
    EXPECT_EQ(r, 4);
    EXPECT_EQ(c, 9);
    // Without a topic F1 is read and dropped.
    EXPECT_EQ(get_key_with_help(nullptr), 'b');
    EXPECT_EQ(viewer_calls, 2);
}

}  // namespace
