// The configuration file's directory prompt on the in-memory console: its window, the
// field that keeps the previous entry, the modal-prompt flag, and the ways to give up.
#include <string>
#include <vector>

#include "tests/winlib/ui_probe.h"
#include "winlib/config_prompt.h"

namespace {

using namespace probe;

constexpr const char* PROMPT = "Enter directory containing configuration file (F1 for Help)";
constexpr const char* TOPIC = "~~Entering the Configuration File Directory";

class ConfigPrompt : public ScreenTest {};

TEST_F(ConfigPrompt, WindowFieldAndFlag) {
    Screen before = snapshot();
    std::string directory = "/etc/norv";
    // F1 shows the screen to the recording viewer; then the field is emptied and
    // typed anew.
    push({KC_F1, KC_HOME, KC_CTRL_END});
    mem_console_push_text("/srv/cfg");
    push({KC_ENTER});
    EXPECT_TRUE(ask_config_directory(PROMPT, TOPIC, directory));
    EXPECT_EQ(directory, "/srv/cfg");

    ASSERT_EQ(help_seen().topics.size(), 1u);
    EXPECT_EQ(help_seen().topics[0], TOPIC);
    EXPECT_TRUE(help_seen().flags[0] & DLG_PROMPT);
    const Screen& s = help_seen().screens[0];
    // The prompt (59) + 4 = 63 is less than 64: interior 64 x 1, frame at row 11,
    // columns 7-72; the title in the top line, the field holding the last entry.
    EXPECT_EQ(text_of(s, 11, 7, 1), "\xd5");
    EXPECT_EQ(text_of(s, 11, 72, 1), "\xb8");
    EXPECT_EQ(text_of(s, 11, 9, 61), std::string(" ") + PROMPT + " ");
    EXPECT_EQ(text_of(s, 12, 8, 64), "/etc/norv" + std::string(55, ' '));
    EXPECT_EQ(text_of(s, 13, 7, 1), "\xd4");

    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(dialog_flags & DLG_PROMPT, 0);
}

TEST_F(ConfigPrompt, GivingUp) {
    struct Case {
        const char* what;
        std::vector<int> keys;
    };
    const Case cases[] = {
        {"Esc", {'a', KC_ESC}},
        {"an empty field", {KC_HOME, KC_CTRL_END, KC_ENTER}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mem_console_reset();
        push(c.keys);
        std::string directory = "/old";
        EXPECT_FALSE(ask_config_directory(PROMPT, TOPIC, directory));
        EXPECT_EQ(dialog_flags & DLG_PROMPT, 0);
    }
}

// A directory longer than the 64 cells is typed whole; the field shows its end.
TEST_F(ConfigPrompt, LongDirectoryIsTakenWhole) {
    std::string typed;
    while (typed.size() < 200) typed += "/configuration";
    std::string directory;
    mem_console_push_text(typed);
    push({KC_F1, KC_ENTER});
    EXPECT_TRUE(ask_config_directory(PROMPT, TOPIC, directory));
    EXPECT_EQ(directory, typed);
    ASSERT_EQ(help_seen().screens.size(), 1u);
    EXPECT_EQ(text_of(help_seen().screens[0], 12, 8, 64), typed.substr(typed.size() - 63) + " ");

    // Offered again, Home shows its start.
    push({KC_HOME, KC_F1, KC_ENTER});
    EXPECT_TRUE(ask_config_directory(PROMPT, TOPIC, directory));
    EXPECT_EQ(directory, typed);
    ASSERT_EQ(help_seen().screens.size(), 2u);
    EXPECT_EQ(text_of(help_seen().screens[1], 12, 8, 64), typed.substr(0, 64));
}

}  // namespace
