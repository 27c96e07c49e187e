// Colours on terminals of eight colours: every PC attribute must show in its own
// colours, also when all of them are on the screen at once (the colour
// configuration screen draws the whole 16 x 16 grid).
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "tests/harness/pty.h"
#include "winlib/console.h"
#include "winlib/terminal_console.h"
#include "winlib/screen.h"

namespace {

// Curses colour numbers of the PC colours 0-7 (blue, green, red in PC bit order).
constexpr short CURSES_OF_PC[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

TEST(EightColourTerminal, EveryAttributeOfTheGridKeepsItsColours) {
    for (const char* type : {"xterm", "linux"}) {
        shutdown_screen();
        TestPty pty;   // its output is collected so that drawing never blocks
        ASSERT_TRUE(pty_open(pty));
        pty_start_reading(pty);
        setenv("TERM", type, 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        terminal_console_use_fds(pty.slave, pty.slave);
        console_use(&terminal_console);
        ASSERT_TRUE(init_screen(25, 1)) << type;
        ASSERT_TRUE(have_terminal()) << type;
        ASSERT_EQ(COLORS, 8) << type;

        // The grid of the colour screen: row = background and blink, column = foreground.
        for (int attr = 0; attr < 256; ++attr)
            put_cell(make_cell('+', uint8_t(attr)), 2 + attr / 16, 10 + attr % 16);
        present_screen();

        for (int attr = 0; attr < 256; ++attr) {
            cchar_t cell;
            ASSERT_NE(mvwin_wch(stdscr, 2 + attr / 16, 10 + attr % 16, &cell), ERR);
            wchar_t text[CCHARW_MAX + 1] = {};
            attr_t attrs = 0;
            short pair = -1;
            getcchar(&cell, text, &attrs, &pair, nullptr);
            short fg = -1, bg = -1;
            pair_content(pair, &fg, &bg);
            EXPECT_EQ(fg, CURSES_OF_PC[attr & 7]) << type << " attribute " << attr;
            EXPECT_EQ(bg, CURSES_OF_PC[(attr >> 4) & 7]) << type << " attribute " << attr;
            EXPECT_EQ((attrs & A_BOLD) != 0, (attr & 8) != 0) << type << " attribute " << attr;
            EXPECT_EQ((attrs & A_BLINK) != 0, (attr & 0x80) != 0) << type << " attribute " << attr;
        }
        shutdown_screen();
        console_use(&memory_console);
        terminal_console_use_fds(-1, -1);
    }
}

}  // namespace
