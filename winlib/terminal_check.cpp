// Whether the terminal on standard output can show the screen at all: its terminfo
// entry must be known and must be able to place the cursor. Asked before the screen
// is taken, so a refusal leaves the terminal as it was.
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>
#include <ncursesw/term.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "winlib/terminal_console.h"

namespace {

const char WHAT_SERVES[] = "run norv in a terminal such as xterm, tmux or the Linux console";

}  // namespace

std::string terminal_refusal(int out_fd) {
    const char* type = std::getenv("TERM");
    if (type == nullptr || type[0] == '\0')
        return std::string("norv: TERM is not set, so the terminal cannot be used; ") + WHAT_SERVES;
    std::string name = type;
    int status = 0;
    // setupterm makes a terminal record of its own; it is let go at once, before
    // the screen makes the one it uses.
    TERMINAL* before = cur_term;
    if (setupterm(type, out_fd, &status) != OK || status != 1) {
        if (cur_term != before && cur_term != nullptr) del_curterm(cur_term);
        set_curterm(before);
        return "norv: the terminal \"" + name + "\" is not known here (no terminfo entry); " +
               WHAT_SERVES;
    }
    const char* cup = tigetstr(const_cast<char*>("cup"));
    bool hardcopy = tigetflag(const_cast<char*>("hc")) > 0;
    bool addresses = cup != nullptr && cup != reinterpret_cast<const char*>(-1) && cup[0] != '\0';
    TERMINAL* made = cur_term;
    set_curterm(before);
    if (made != before && made != nullptr) del_curterm(made);
    if (!addresses || hardcopy)
        return "norv: the terminal \"" + name + "\" cannot place the cursor; " + WHAT_SERVES;
    return "";
}
