// The installer's console on the memory backend: keys in, cells out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "platform/version.h"

#include "install/console.h"
#include "tests/install/install_test_support.h"

namespace {

// Feeds scripted keys to the installer's console and checks the cells, colours and cursor that
// result. These live in the shared console state, so a test first sets up a backend and then
// prints, asks or edits. Two tests install a backend of their own, whose key function samples the
// console in the middle of an edit, because the field is redrawn plain once the edit ends. The
// death tests let a child process end and match its exit status and closing output.
std::string row_text(int row) {
    std::string line = console_row_text(row);
    size_t end = line.find_last_not_of(' ');
    return end == std::string::npos ? "" : line.substr(0, end + 1);
}

TEST(InstallConsole, OutputWrapsAtTheRightEdgeAndBottomWithoutScrolling) {
    console_use_memory({});
    // Rows are 80 cells wide: 80 of the 85 letters fill row 0 and the other 5 wrap to row 1,
    // leaving the cursor at column 5.
    console_print("%s", std::string(85, 'a').c_str());
    EXPECT_EQ(console.row, 1);
    EXPECT_EQ(console.column, 5);
    EXPECT_EQ(row_text(1), "aaaaa");
    console_move(24, 70);
    // Digits 0 to 9 take columns 70 to 79 of the last row, A and B wrap to columns 0 and 1 of row
    // 0, and after the carriage return Z overwrites A, hence ZB. The newline then moves on to row
    // 1.
    console_print("0123456789AB\rZ\n");
    EXPECT_EQ(row_text(24).substr(70), "0123456789");
    // Past row 24 the output continues at row 0, each row cleared as the output reaches
    // it; the carriage return went back to column 0 of that row.
    EXPECT_EQ(row_text(0), "ZB");
    EXPECT_EQ(console.row, 1);
    EXPECT_EQ(row_text(1), "");   // the old "aaaaa" is gone before anything is written there
    console_print("new\n");
    EXPECT_EQ(row_text(1), "new");
    // A new screen starts without the clearing until the output wraps again.
    show_banner();
    console_move(5, 0);
    console_print("kept");
    console_move(4, 0);
    // This newline enters row 5 from row 4. Had the wrapped state outlived the banner, arriving
    // there would have wiped the word.
    console_print("\n");
    EXPECT_EQ(row_text(5), "kept");
}

TEST(InstallConsole, BannerClearsTheScreenAndLeavesTheDialogueOnRowThree) {
    console_use_memory({});
    console_print("old text");
    show_banner();
    EXPECT_EQ(row_text(0), " Norvane Installation Program V" NORV_VERSION);
    EXPECT_EQ(console_attr(0, 1), ATTR_BANNER);
    EXPECT_EQ(console_attr(1, 1), ATTR_BANNER);
    EXPECT_EQ(row_text(2), "");
    EXPECT_EQ(console.row, 3);
    EXPECT_EQ(console.column, 0);
    for (int r = 2; r < CONSOLE_ROWS; ++r) EXPECT_EQ(console_attr(r, 40), ATTR_TEXT);
}

TEST(InstallConsole, AskIgnoresOtherKeysAndEchoesTheAnswer) {
    // x and 7 are swallowed without an echo; n is the first key that counts, and it is echoed as a
    // capital N.
    console_use_memory(keys_of("x7n"));
    console_move(5, 0);
    EXPECT_FALSE(console_ask("Is this correct"));
    EXPECT_EQ(row_text(6), " Is this correct (Y/N)?  N");
    EXPECT_EQ(console.row, 7);
    console_use_memory(keys_of("Y"));
    EXPECT_TRUE(console_ask("Go on"));
}

TEST(InstallConsole, WaitAnyKeyEitherShowsTheBannerOrWipesItsPrompt) {
    console_use_memory(keys_of("ab"));
    console_move(10, 4);
    wait_any_key(false);
    EXPECT_EQ(row_text(11), "");
    EXPECT_EQ(console.row, 10);
    EXPECT_EQ(console.column, 0);
    console_print("text");
    wait_any_key(true);
    EXPECT_EQ(row_text(0), " Norvane Installation Program V" NORV_VERSION);
    EXPECT_EQ(row_text(10), "");
}

TEST(InstallConsole, ClearRowKeepsTheCursor) {
    console_use_memory({});
    console_move(4, 0);
    console_print("something here");
    console_move(7, 3);
    clear_row(4);
    EXPECT_EQ(row_text(4), "");
    EXPECT_EQ(console.row, 7);
    EXPECT_EQ(console.column, 3);
}

struct FieldCase {
    const char* name;
    std::string initial;
    std::vector<KeyCode> keys;
    int width;
    // Blanks at the end are dropped: after two backspaces abc is a and two blanks, and Z typed
    // over the first of them gives aZ.
    std::string expected;
    KeyCode ended_by;
};

TEST(InstallConsole, EditFieldKeys) {
    // Columns count from 0 within the field. Shift-Tab goes back 8 and then down to a multiple of
    // 8: 10 gives 0, 16 gives 8, and below 8 it stays. In a field of 5, x lands in column 4, the
    // cursor cannot advance, and y replaces x. In a field of 8, Tab from column 1 would reach
    // column 8, which is outside, so b follows a directly.
    const FieldCase cases[] = {
        {"typing after the text", "ab", {'c', 'd', KC_ENTER}, 10, "abcd", KC_ENTER},
        {"pasted characters are typed", "ab", {KC_PASTED + '/', KC_PASTED + 'c', KC_ENTER}, 10, "ab/c", KC_ENTER},
        {"home overwrites", "abc", {KC_HOME, 'X', KC_ENTER}, 10, "Xbc", KC_ENTER},
        {"insert shifts right", "abc", {KC_HOME, KC_INS, 'X', KC_ENTER}, 10, "Xabc", KC_ENTER},
        {"insert drops what falls off", "abcd", {KC_HOME, KC_INS, 'X', KC_ENTER}, 4, "Xabc", KC_ENTER},
        {"backspace blanks", "abc", {KC_BACKSPACE, KC_BACKSPACE, 'Z', KC_ENTER}, 10, "aZ", KC_ENTER},
        {"del shifts left", "abcd", {KC_HOME, KC_RIGHT, KC_DEL, KC_ENTER}, 10, "acd", KC_ENTER},
        {"tab to the next multiple of 8", "", {KC_TAB, 'x', KC_ENTER}, 20, "        x", KC_ENTER},
        {"tab outside the field stays", "", {'a', KC_TAB, 'b', KC_ENTER}, 8, "ab", KC_ENTER},
        {"shift-tab from 10 to 0", "0123456789", {KC_SHIFT_TAB, 'X', KC_ENTER}, 20, "X123456789", KC_ENTER},
        {"shift-tab from 16 to 8", "0123456789abcdef", {KC_SHIFT_TAB, 'X', KC_ENTER}, 20,
         "01234567X9abcdef", KC_ENTER},
        {"shift-tab below 8 stays", "abc", {KC_SHIFT_TAB, 'X', KC_ENTER}, 20, "abcX", KC_ENTER},
        {"end goes to the last column", "a", {KC_END, 'z', KC_ENTER}, 5, "a   z", KC_ENTER},
        {"ctrl-end blanks to the end", "abcdef", {KC_HOME, KC_RIGHT, KC_RIGHT, KC_CTRL_END, KC_ENTER}, 10, "ab",
         KC_ENTER},
        {"second ctrl-end blanks all", "abcdef",
         {KC_HOME, KC_RIGHT, KC_RIGHT, KC_CTRL_END, KC_CTRL_END, KC_ENTER}, 10, "", KC_ENTER},
        {"second ctrl-end puts the cursor at the start", "abcdef",
         {KC_END, KC_LEFT, KC_CTRL_END, KC_CTRL_END, 'x', 'y', KC_ENTER}, 10, "xy", KC_ENTER},
        {"ctrl-end twice apart", "abcdef",
         {KC_HOME, KC_RIGHT, KC_CTRL_END, KC_LEFT, KC_CTRL_END, KC_ENTER}, 10, "", KC_ENTER},
        {"an extended key ends it", "ab", {'c', KC_F1}, 10, "abc", KC_F1},
        {"the last column stays put", "abcd", {'x', 'y', KC_ENTER}, 5, "abcdy", KC_ENTER},
    };
    for (const FieldCase& c : cases) {
        console_use_memory(c.keys);
        std::string text = c.initial;
        KeyCode key = console_edit_field(3, 13, text, c.width);
        EXPECT_EQ(text, c.expected) << c.name;
        EXPECT_EQ(key, c.ended_by) << c.name;
        EXPECT_EQ(console_attr(3, 13), ATTR_TEXT) << c.name;   // drawn plain once it ended
    }
}

// While it is edited the field shows in red on grey, padded to its width, with the
// cursor after the text.
uint8_t seen_attrs[4];
int seen_column;
// Called by the edit when it wants a key, so the field is on the screen at that moment; Enter ends
// the edit after this one look.
KeyCode look_at_field() {
    for (int i = 0; i < 4; ++i) seen_attrs[i] = console_attr(3, 13 + i);
    seen_column = console.column;
    return KC_ENTER;
}
void no_show() {}
[[noreturn]] void no_finish(int code) { _exit(code); }
const ConsoleBackend looking_backend = {look_at_field, no_show, no_finish};

TEST(InstallConsole, EditFieldShowsItsColoursWhileEditing) {
    console_init(&looking_backend);
    std::string text = "ab";
    console_edit_field(3, 13, text, 4);
    for (uint8_t attr : seen_attrs) EXPECT_EQ(attr, ATTR_FIELD);
    EXPECT_EQ(seen_column, 15);
    EXPECT_EQ(console_attr(3, 16), ATTR_TEXT);
    EXPECT_EQ(row_text(3), "             ab");
}

// The field's cursor shows its mode: overwrite (the underline) at first, insert (the
// block) after Ins, and the terminal's own shape once the field is left.
struct CursorSeen {
    bool field, block;
};
// Its size also counts the calls: the first returns Ins, the next Enter.
std::vector<CursorSeen> cursors_seen;
KeyCode ins_then_enter() {
    cursors_seen.push_back({console.field_cursor, console.block_cursor});
    return cursors_seen.size() == 1 ? KC_INS : KC_ENTER;
}
const ConsoleBackend cursor_backend = {ins_then_enter, no_show, no_finish};

TEST(InstallConsole, EditFieldCursorShowsInsertAndOverwrite) {
    console_init(&cursor_backend);
    // Entries left by a repeated run in the same process would make the first call return Enter,
    // and insert mode would not be seen.
    cursors_seen.clear();
    std::string text = "ab";
    console_edit_field(3, 13, text, 4);
    ASSERT_EQ(cursors_seen.size(), 2u);
    EXPECT_TRUE(cursors_seen[0].field);
    EXPECT_FALSE(cursors_seen[0].block) << "overwrite: the underline";
    EXPECT_TRUE(cursors_seen[1].field);
    EXPECT_TRUE(cursors_seen[1].block) << "insert: the block";
    EXPECT_FALSE(console.field_cursor) << "the terminal's own shape after the field";
}

TEST(InstallConsoleDeathTest, EscAndCtrlCAbortFromTheStartDirectory) {
    ScratchTree tree;
    char buffer[4096];
    // Taken in the parent before the child changes directory; the child must report this directory
    // again, not the scratch tree.
    std::string start = getcwd(buffer, sizeof buffer);
    for (KeyCode key : {KeyCode(KC_ESC), KeyCode(KC_CTRL_C)}) {
        // x is ignored by the question, so the abort comes from the second key. The chdir and the
        // exit happen in the child and leave the test process where it was.
        EXPECT_EXIT(
            {
                console_use_memory({'x', key});
                EXPECT_EQ(chdir(tree.root.c_str()), 0);
                console_ask("Proceed");
            },
            ::testing::ExitedWithCode(1), "User Abort\\..*\\[cwd " + start + "\\]")
            << "key " << key;
    }
    // A normal end also returns to the start directory, with the status given to finish_install.
    EXPECT_EXIT(
        {
            console_use_memory({});
            EXPECT_EQ(chdir(tree.root.c_str()), 0);
            finish_install(0, "\n\nInstallation is completed!\n");
        },
        ::testing::ExitedWithCode(0), "Installation is completed!\n(.*\n)*\\[cwd " + start + "\\]");
}

}  // namespace
