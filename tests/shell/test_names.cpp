// The student and administrator name prompts on the in-memory screen.
#include "shell/names.h"

#include <cstring>
#include <string>
#include <vector>

#include "tests/winlib/ui_probe.h"

namespace {

using namespace probe;

class NamePrompt : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        waits = Waits{};
        set_idle_handler(at_wait);
        student_name[0] = '\0';
        administrator_name[0] = '\0';
    }
};

TEST_F(NamePrompt, GeometryTitleHintAndField) {
    struct Case {
        KeyCode (*ask)();
        const char* title;
        const char* topic;
        char* buffer;
    };
    const Case cases[] = {
        {ask_student_name, "Please Enter Your Name", "~~Entering Your Name", student_name},
        {ask_administrator_name, "Please Enter the Administrator's Name",
         "~~Entering The Administrator's Name", administrator_name},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        waits = Waits{};
        help_seen() = HelpSeen{};
        waits.steps = {{'A', 'n', 'n', KC_F1, KC_ENTER}};
        Screen before = snapshot();
        EXPECT_EQ(c.ask(), KC_ENTER);
        EXPECT_STREQ(c.buffer, "Ann");
        ASSERT_EQ(help_seen().topics, std::vector<std::string>{c.topic});
        const Screen& s = help_seen().screens[0];

        // Interior 42 x 4 (both prompts), frame at row (25 - 6) / 2 = 9 and column
        // (80 - 42 - 2) / 2 = 18.
        EXPECT_EQ(cell_char(cell_of(s, 9, 18)), 0xD5);
        EXPECT_EQ(cell_char(cell_of(s, 9, 61)), 0xB8);
        EXPECT_EQ(cell_char(cell_of(s, 14, 18)), 0xD4);
        EXPECT_EQ(cell_char(cell_of(s, 14, 61)), 0xBE);
        EXPECT_EQ(cell_of(s, 9, 17), cell_of(before, 9, 17));
        EXPECT_EQ(cell_of(s, 9, 62), cell_of(before, 9, 62));
        std::string top = text_of(s, 9, 19, 42);
        EXPECT_NE(top.find(c.title), std::string::npos) << top;

        // The field: 40 cells at interior row 1, column 1, in the menu-bar colour.
        EXPECT_EQ(text_of(s, 11, 20, 40), "Ann" + std::string(37, ' '));
        EXPECT_TRUE(run_has_attr(s, 11, 20, 40, current_colors.menu_bar));
        EXPECT_EQ(attr_of(s, 11, 19), current_colors.interior);

        // The key hint, 27 cells centred on the last interior row in the menu-bar colour.
        const std::string hint = " \x11\xC4\xD9 Continue \xB3 ESC  Abort ";
        ASSERT_EQ(hint.size(), 27u);
        EXPECT_EQ(text_of(s, 13, 19 + 7, 27), hint);
        EXPECT_TRUE(run_has_attr(s, 13, 19 + 7, 27, current_colors.menu_bar));
        EXPECT_EQ(text_of(s, 13, 19, 7), std::string(7, ' '));

        // The window is gone afterwards.
        EXPECT_EQ(snapshot(), before);
    }
}

uint8_t flags_at_wait = 0;
int recording_flags() {
    flags_at_wait |= dialog_flags;
    return at_wait();
}

TEST_F(NamePrompt, BothPromptsAreModal) {
    // The bit that pauses the status line's clock is set while a prompt waits, and
    // cleared after it.
    for (KeyCode (*ask)() : {ask_student_name, ask_administrator_name}) {
        waits = Waits{};
        waits.steps = {{'A', 'n', 'n', KC_ENTER}};
        flags_at_wait = 0;
        set_idle_handler(recording_flags);
        EXPECT_EQ(ask(), KC_ENTER);
        EXPECT_EQ(flags_at_wait & DLG_PROMPT, DLG_PROMPT);
        EXPECT_EQ(dialog_flags & DLG_PROMPT, 0);
    }
}

TEST_F(NamePrompt, EnterNeedsTwoCharactersEscKeepsTheBuffer) {
    // Enter on an empty field and on one character keeps editing.
    waits.steps = {{KC_ENTER, 'A', KC_ENTER, 'l', KC_ENTER}};
    EXPECT_EQ(ask_student_name(), KC_ENTER);
    EXPECT_STREQ(student_name, "Al");
    EXPECT_EQ(waits.next, 1u);
    EXPECT_EQ(mem_console_pending(), 0);

    // Esc leaves with what the buffer holds: the text of the last Enter, not the typing
    // after it.
    waits = Waits{};
    std::strcpy(administrator_name, "Bo");
    waits.steps = {{KC_CTRL_END, KC_CTRL_END, 'Z', KC_ENTER, 'Q', KC_ESC}};
    EXPECT_EQ(ask_administrator_name(), KC_ESC);
    EXPECT_STREQ(administrator_name, "Z");
}

}  // namespace
