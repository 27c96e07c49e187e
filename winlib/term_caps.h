// What the terminal takes beyond what ncurses does for it: colours, the locale's
// character set, xterm's private modes, the cursor shape, bracketed paste, an
// alternate screen. Decided once, when the terminal is taken, by term_caps_find; a
// new quirk is a field here and its rule there.
#pragma once
#include <string>

struct TermCaps {
    bool utf8 = false;         // the locale's character set is UTF-8
    bool has_color = false;    // colours can be set at all
    bool colors16 = false;     // sixteen foregrounds: the bright ones as colours of their own
    bool colors256 = false;    // the 256-colour palette: the PC's colours as they are
    bool xterm_like = false;   // takes xterm's private modes (Alt as Esc, mode 1036)
    std::string keypad_on;     // smkx
    std::string keypad_off;    // rmkx
    std::string shape_set;     // DECSCUSR-like, not yet expanded; empty: shapes cannot be set
    std::string shape_reset;   // the terminal's own shape back, without its answer
    std::string paste_on;      // empty when the terminal has no bracketed paste
    std::string paste_off;
    // Without an alternate screen (vt220, the Linux console) the last screen would stay
    // on the terminal: this clears it when the terminal is given back.
    std::string clear_at_end;
};

// The quirks of the terminal named term (TERM; nullptr when unset), as its terminfo
// entry (the current one: after newterm or setupterm) and the locale's character set
// (codeset, as nl_langinfo(CODESET) says it; nullptr when unknown) tell them.
TermCaps term_caps_find(const char* term, const char* codeset);
