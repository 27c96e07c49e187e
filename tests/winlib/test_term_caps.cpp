// The terminal's quirks as term_caps_find decides them from the real terminfo entries
// of the common terminals: colours, xterm's modes, cursor shapes, bracketed paste and
// whether the last screen must be cleared at the end. An entry this machine's terminfo
// does not have is skipped.
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>
#include <ncursesw/term.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "winlib/term_caps.h"

namespace {

constexpr int ANY = -1;   // not pinned: the entry differs between terminfo versions

struct CapsCase {
    const char* term;
    int has_color, colors16, colors256;
    int xterm_like;
    int shapes;          // the cursor shape can be set
    int paste;           // bracketed paste
    int keypad;          // smkx / rmkx
    int clears_at_end;   // no alternate screen: the screen is cleared when given back
};

const CapsCase CASES[] = {
    {"xterm",          1, 0, 0,   1, 1, 1,   1, 0},
    {"xterm-256color", 1, 1, 1,   1, 1, 1,   1, 0},
    {"screen",         1, 0, 0,   0, 0, 1,   1, 0},
    {"tmux-256color",  1, 1, 1,   0, 1, 1,   1, 0},
    {"rxvt-unicode",   1, 1, 0,   0, 1, 1,   1, 0},   // 88 colours
    {"st-256color",    1, 1, 1, ANY, 1, ANY, 1, 0},
    {"vt220",          0, 0, 0,   0, 0, 0, ANY, 1},
    {"linux",          1, 0, 0,   0, 0, 0, ANY, 1},
    {"dumb",           0, 0, 0,   0, 0, 0,   0, 0},   // nothing to clear with either
};

class TermCapsOf : public ::testing::TestWithParam<CapsCase> {};

void expect_flag(int expected, bool actual, const char* what) {
    if (expected != ANY) {
        EXPECT_EQ(actual, expected == 1) << what;
    }
}

TEST_P(TermCapsOf, CommonTerminals) {
    const CapsCase& c = GetParam();
    int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    TERMINAL* before = cur_term;
    int status = 0;
    bool known = setupterm(c.term, fd, &status) == OK && status == 1;
    if (!known) {
        if (cur_term != before && cur_term != nullptr) del_curterm(cur_term);
        set_curterm(before);
        close(fd);
        GTEST_SKIP() << "no terminfo entry for " << c.term << " here";
    }
    TermCaps caps = term_caps_find(c.term, "UTF-8");
    TermCaps latin = term_caps_find(c.term, "ISO-8859-1");
    std::string shape4;
    if (!caps.shape_set.empty()) {
        const char* s = tiparm(caps.shape_set.c_str(), 4);
        shape4 = s != nullptr ? s : "";
    }
    TERMINAL* made = cur_term;
    set_curterm(before);
    if (made != before && made != nullptr) del_curterm(made);
    close(fd);

    EXPECT_TRUE(caps.utf8);
    EXPECT_FALSE(latin.utf8);
    expect_flag(c.has_color, caps.has_color, "has_color");
    expect_flag(c.colors16, caps.colors16, "colors16");
    expect_flag(c.colors256, caps.colors256, "colors256");
    expect_flag(c.xterm_like, caps.xterm_like, "xterm_like");
    expect_flag(c.shapes, !caps.shape_set.empty(), "shapes");
    expect_flag(c.paste, !caps.paste_on.empty(), "paste");
    expect_flag(c.keypad, !caps.keypad_on.empty(), "keypad");
    expect_flag(c.clears_at_end, !caps.clear_at_end.empty(), "clears_at_end");
    // The pairs come together or not at all.
    EXPECT_EQ(caps.paste_on.empty(), caps.paste_off.empty());
    EXPECT_EQ(caps.keypad_on.empty(), caps.keypad_off.empty());
    EXPECT_EQ(caps.shape_set.empty(), caps.shape_reset.empty());
    if (!caps.paste_on.empty()) {
        EXPECT_EQ(caps.paste_on, "\033[?2004h");
        EXPECT_EQ(caps.paste_off, "\033[?2004l");
    }
    if (!caps.shape_set.empty()) {
        EXPECT_EQ(shape4, "\033[4 q");   // steady underline
    }
    if (c.colors256 == 1) {
        EXPECT_TRUE(caps.colors16);
    }
}

std::string case_name(const ::testing::TestParamInfo<CapsCase>& info) {
    std::string name = info.param.term;
    for (char& ch : name)
        if (ch == '-') ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Terms, TermCapsOf, ::testing::ValuesIn(CASES), case_name);

TEST(TermCaps, TheLocaleDecidesUtf8) {
    for (const char* codeset : {"ISO-8859-1", "ANSI_X3.4-1968", "utf8", ""})
        EXPECT_FALSE(term_caps_find("xterm", codeset).utf8) << codeset;
    EXPECT_FALSE(term_caps_find("xterm", nullptr).utf8);
    EXPECT_TRUE(term_caps_find("xterm", "UTF-8").utf8);
}

}  // namespace
