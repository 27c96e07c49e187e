// Message boxes and the status window on the in-memory console: geometry and colours,
// keys typed before the box, a second box while one is shown, the critical form, the
// out-of-memory report and the status window.
#include "winlib/message.h"

#include <string>

#include "tests/winlib/ui_probe.h"

namespace {

using namespace probe;

// The box is on screen only while it waits for its key: the idle handler looks at it
// then and ends the wait.
struct BoxSeen {
    // Counts the waits. 0 means that no box asked the idle handler for a key, and the count runs
    // on over several boxes until the record is reset.
    int calls = 0;
    Screen screen;
    uint8_t flags = 0;
    // Starts at -1 so that the 0 of a refused second box cannot be mistaken for a call that never
    // happened.
    int nested_result = -1;
    Screen after_nested;
    bool try_nested = false;
};
// Global because the idle handler takes no argument through which a test could pass it.
BoxSeen box_seen;

int watch_box() {
    ++box_seen.calls;
    box_seen.screen = snapshot();
    box_seen.flags = dialog_flags;
    if (box_seen.try_nested) {
        static const char* const other[] = {"A second problem", nullptr};
        // Called while the outer box is still waiting. If this box opened and waited too, it would
        // call this handler again, and the test's check for a single call would fail.
        box_seen.nested_result = show_message(other);
        box_seen.after_nested = snapshot();
    }
    // A 0 ends the wait and becomes the result of show_message.
    return 0;
}

class MessageTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // The record outlives each test, so it is cleared before the handler is installed.
        box_seen = BoxSeen{};
        set_idle_handler(watch_box);
    }
};

struct GeometryCase {
    std::string line;
    int interior_width;
};

TEST_F(MessageTest, BoxGeometryAndColours) {
    const std::string prompt = " Press any key to continue ";
    // The interior is two wider than the longer of text and prompt: 60 + 2 = 62 for the long line,
    // while "Password saved" has only 14 characters and the prompt's 27 decide, giving 29.
    const GeometryCase cases[] = {
        {std::string(60, 'x'), 62},
        {"Password saved", int(prompt.size()) + 2},
    };
    for (const GeometryCase& c : cases) {
        SCOPED_TRACE(c.line);
        box_seen = BoxSeen{};
        Screen before = snapshot();
        const char* lines[] = {c.line.c_str(), nullptr};
        EXPECT_EQ(show_message(lines), 0);
        ASSERT_EQ(box_seen.calls, 1);
        const Screen& s = box_seen.screen;

        int w = c.interior_width;
        // One text row, a blank row and the prompt make an interior 3 high, so the top line is on
        // row 11 and the bottom line on row 15. For a width of 62 the left side is at column 9,
        // for 29 at column 25.
        int row = (25 - 3) / 2;
        int column = (80 - w) / 2;
        // Double frame, interior w x 3, everything in the menu-character colour.
        EXPECT_EQ(cell_char(cell_of(s, row, column)), 0xC9);
        EXPECT_EQ(cell_char(cell_of(s, row, column + w + 1)), 0xBB);
        EXPECT_EQ(cell_char(cell_of(s, row + 4, column)), 0xC8);
        EXPECT_EQ(cell_char(cell_of(s, row + 4, column + w + 1)), 0xBC);
        EXPECT_EQ(cell_char(cell_of(s, row + 2, column)), 0xBA);
        // The cells next to the frame on both sides must keep what they showed before.
        EXPECT_EQ(cell_of(s, row, column - 1), cell_of(before, row, column - 1));
        EXPECT_EQ(cell_of(s, row, column + w + 2), cell_of(before, row, column + w + 2));
        EXPECT_TRUE(run_has_attr(s, row, column, w + 2, 0x0F));

        // The title has 7 letters and two blanks. With a width of 62 it starts at 9 + 1 + 53 / 2 =
        // 36.
        int title_at = column + 1 + (w - 7 - 2) / 2;
        EXPECT_EQ(text_of(s, row, title_at, 9), " Problem ");

        int line_at = column + 1 + (w - int(c.line.size())) / 2;
        EXPECT_EQ(text_of(s, row + 1, line_at, int(c.line.size())), c.line);
        EXPECT_TRUE(run_has_attr(s, row + 1, column + 1, w, 0x0F));
        EXPECT_EQ(text_of(s, row + 2, column + 1, w), std::string(size_t(w), ' '));

        int prompt_at = column + 1 + (w - int(prompt.size())) / 2;
        EXPECT_EQ(text_of(s, row + 3, prompt_at, int(prompt.size())), prompt);
        EXPECT_TRUE(run_has_attr(s, row + 3, prompt_at, int(prompt.size()), 0x70));
        // The reversed colour covers the prompt and its own blanks only, not the whole row.
        EXPECT_EQ(attr_of(s, row + 3, prompt_at - 1), 0x0F);

        // The bit is set while the box waits and must be clear again once it has closed.
        EXPECT_EQ(box_seen.flags & DLG_MESSAGE, DLG_MESSAGE);
        EXPECT_EQ(dialog_flags & DLG_MESSAGE, 0);
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_F(MessageTest, SeveralLinesEachCentredOnItsRow) {
    const char* lines[] = {"Cannot open file", "/home/ann/quiz.NV", nullptr};
    show_message(lines);
    ASSERT_EQ(box_seen.calls, 1);
    // Two text lines make the interior 4 high, so the box starts at row 10 and ends at row 15; the
    // width is still the prompt's 27 + 2.
    int w = 29, row = (25 - 4) / 2, column = (80 - w) / 2;
    const Screen& s = box_seen.screen;
    EXPECT_EQ(text_of(s, row + 1, column + 1 + (w - 16) / 2, 16), "Cannot open file");
    EXPECT_EQ(text_of(s, row + 2, column + 1 + (w - 17) / 2, 17), "/home/ann/quiz.NV");
    EXPECT_EQ(text_of(s, row + 3, column + 1, w), std::string(size_t(w), ' '));
    EXPECT_EQ(cell_char(cell_of(s, row + 5, column)), 0xC8);
}

TEST_F(MessageTest, KeysTypedBeforeTheBoxDoNotCloseIt) {
    // If these keys were not discarded, one of them could close the box at once and the idle
    // handler would never be called.
    push({'a', KC_ENTER, KC_ESC});
    const char* lines[] = {"Password saved", nullptr};
    show_message(lines);
    EXPECT_EQ(box_seen.calls, 1) << "the box must wait after discarding the typed keys";
    EXPECT_EQ(mem_console_pending(), 0);
}

TEST_F(MessageTest, SecondBoxWhileOneIsShownIsNotDrawn) {
    box_seen.try_nested = true;
    const char* lines[] = {"First problem", nullptr};
    show_message(lines);
    ASSERT_EQ(box_seen.calls, 1);
    EXPECT_EQ(box_seen.nested_result, 0);
    EXPECT_EQ(box_seen.after_nested, box_seen.screen);
    box_seen.try_nested = false;
    // Once the first box is gone, boxes work again.
    show_message(lines);
    EXPECT_EQ(box_seen.calls, 2);
}

TEST_F(MessageTest, RefusedSecondBoxKeepsTheOuterMessageBit) {
    // Replaces the fixture's handler so that the flags are read after the refusal: turning the
    // second box away must not clear the bit that the first one set.
    set_idle_handler([]() -> int {
        static const char* const other[] = {"Again", nullptr};
        show_message(other);
        box_seen.flags = dialog_flags;
        return 0;
    });
    const char* lines[] = {"First problem", nullptr};
    show_message(lines);
    EXPECT_EQ(box_seen.flags & DLG_MESSAGE, DLG_MESSAGE);
    EXPECT_EQ(dialog_flags & DLG_MESSAGE, 0);
}

TEST_F(MessageTest, CriticalFormDiscardsTypedKeysAndEndsWithEscWithoutKeys) {
    push({'x', KC_ENTER});
    Screen before = snapshot();
    const char* lines[] = {"Disk Error", nullptr};
    // The second argument selects the critical form. The queued keys are thrown away, and with
    // none left the answer is Esc; otherwise it could have been the 'x'.
    EXPECT_EQ(message_box(lines, 1), KC_ESC);
    EXPECT_EQ(box_seen.calls, 0) << "the critical form reads the keyboard without the idle handler";
    EXPECT_EQ(mem_console_pending(), 0);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(dialog_flags & DLG_MESSAGE, 0);
}

TEST_F(MessageTest, KeepsCursorAndFrameStyle) {
    set_frame_style(&FRAME_SINGLE);
    set_cursor(3, 7);
    const char* lines[] = {"x", nullptr};
    show_message(lines);
    int r = -1, c = -1;
    get_cursor(&r, &c);
    EXPECT_EQ(r, 3);
    EXPECT_EQ(c, 7);
    // The box draws itself with a double frame, so the caller's single style has to be put back
    // afterwards.
    EXPECT_EQ(get_frame_style(0)->ch[0], 0xDA);
}

TEST_F(MessageTest, OverlongLinesStayInsideTheScreen) {
    std::string line(120, 'L');
    // The same text 40 times, more rows and columns than the screen has, to reach both limits at
    // once.
    std::vector<const char*> lines(40, line.c_str());
    lines.push_back(nullptr);
    show_message(lines.data());
    ASSERT_EQ(box_seen.calls, 1);
    const Screen& s = box_seen.screen;
    // 20 lines and a 77-wide interior: the frame spans rows 1-24 and columns 1-79.
    EXPECT_EQ(cell_char(cell_of(s, 1, 1)), 0xC9);
    EXPECT_EQ(cell_char(cell_of(s, 1, 79)), 0xBB);
    EXPECT_EQ(cell_char(cell_of(s, 5, 79)), 0xBA);
    EXPECT_EQ(cell_char(cell_of(s, 24, 1)), 0xC8);
    EXPECT_EQ(cell_char(cell_of(s, 24, 79)), 0xBC);
    // 20 lines, a blank row and the prompt fill rows 2-23, so the prompt is on row 23, centred in
    // the 77 columns.
    EXPECT_EQ(text_of(s, 23, 1 + 1 + (77 - 27) / 2, 27), " Press any key to continue ");
}

TEST_F(MessageTest, OutOfMemoryReportShowsTheBox) {
    report_out_of_memory();
    ASSERT_EQ(box_seen.calls, 1);
    int w = 29, row = 11, column = (80 - w) / 2;
    EXPECT_EQ(text_of(box_seen.screen, row + 1, column + 1 + (w - 19) / 2, 19),
              "Insufficient memory");
    EXPECT_EQ(text_of(box_seen.screen, row, column + 1 + (w - 9) / 2, 9), " Problem ");
}

TEST_F(MessageTest, NothingShownBeforeTheLibraryStarts) {
    shutdown_screen();
    const char* lines[] = {"x", nullptr};
    EXPECT_EQ(message_box(lines, 0), 0);
    EXPECT_EQ(box_seen.calls, 0);
    // Started again so that the rest of the fixture finds a running screen, as before this test.
    ASSERT_TRUE(init_screen(25, 1));
}

TEST_F(MessageTest, StatusWindowShowsTheFirstTextUntilRemoved) {
    Screen before = snapshot();
    const std::string text = "Saving Database... Please Wait";
    show_status(text.c_str());
    int length = int(text.size());
    // The frame adds two sides and two blanks to the 30 characters: (80 - 34) / 2 = 23 is the left
    // side and 23 + 30 + 3 = 56 the right.
    int row = (25 - 3) / 2, column = (80 - length - 4) / 2;
    Screen s = snapshot();
    EXPECT_EQ(cell_char(cell_of(s, row, column)), 0xD5);
    EXPECT_EQ(cell_char(cell_of(s, row + 2, column + length + 3)), 0xBE);
    EXPECT_EQ(text_of(s, row + 1, column + 1, length + 2), " " + text + " ");
    EXPECT_TRUE(run_has_attr(s, row + 1, column + 1, length + 2, current_colors.interior));

    // A second text is ignored while the window is up; it has to be removed with null before
    // another can show.
    show_status("Another text");
    EXPECT_EQ(snapshot(), s);

    show_status(nullptr);
    EXPECT_EQ(snapshot(), before);
    // Removing a window that is already gone changes nothing.
    show_status(nullptr);
    EXPECT_EQ(snapshot(), before);
}

}  // namespace
