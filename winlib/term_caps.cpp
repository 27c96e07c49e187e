// The terminal's quirks from TERM, terminfo and the locale.
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

#include <cstring>
#include <string>

#include "winlib/term_caps.h"

namespace {

// Bracketed paste (DECSET 2004) where terminfo does not name it (BE, BD).
constexpr const char* PASTE_ON = "\033[?2004h";
constexpr const char* PASTE_OFF = "\033[?2004l";
// DECSCUSR with the shape as its parameter, and 0: the terminal's configured shape.
constexpr const char* DECSCUSR = "\033[%p1%d q";
constexpr const char* DECSCUSR_DEFAULT = "\033[0 q";

bool present(const char* s) { return s != nullptr && s != reinterpret_cast<const char*>(-1); }

std::string capability(const char* name) {
    const char* s = tigetstr(name);
    return present(s) ? std::string(s) : std::string();
}

bool starts_with(const char* name, const char* prefix) {
    return name != nullptr && std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

TermCaps term_caps_find(const char* term, const char* codeset) {
    TermCaps caps;
    caps.utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;

    // Colours as ncurses' has_colors() judges them: a number of colours and of pairs,
    // and a way to set them.
    int colors = tigetnum("colors");
    int pairs = tigetnum("pairs");
    bool settable = (present(tigetstr("setaf")) && present(tigetstr("setab"))) ||
                    (present(tigetstr("setf")) && present(tigetstr("setb"))) ||
                    present(tigetstr("scp"));
    caps.has_color = colors >= 0 && pairs >= 0 && settable;
    caps.colors16 = caps.has_color && colors >= 16;
    caps.colors256 = caps.has_color && colors >= 256;

    // xterm-compatible: TERM names an xterm, or the entry says it is one (XT).
    caps.xterm_like = starts_with(term, "xterm") || tigetflag("XT") > 0;
    caps.keypad_on = capability("smkx");
    caps.keypad_off = capability("rmkx");

    // The cursor shape: as terminfo names it (Ss, Se), else for xterm and its kin,
    // urxvt and st, which take DECSCUSR whether or not their entries name it.
    std::string ss = capability("Ss");
    if (!ss.empty()) {
        caps.shape_set = ss;
        caps.shape_reset = capability("Se");
        if (caps.shape_reset.empty()) caps.shape_reset = DECSCUSR_DEFAULT;
    } else if (caps.xterm_like || starts_with(term, "rxvt") || starts_with(term, "st-") ||
               (term != nullptr && std::strcmp(term, "st") == 0)) {
        caps.shape_set = DECSCUSR;
        caps.shape_reset = DECSCUSR_DEFAULT;
    }

    // Bracketed paste: as terminfo names it, else for xterm and its kin, tmux and
    // screen (which ignores it) and urxvt, which take DECSET 2004.
    caps.paste_on = capability("BE");
    caps.paste_off = capability("BD");
    bool multiplexer = starts_with(term, "screen") || starts_with(term, "tmux") || starts_with(term, "rxvt");
    if ((caps.paste_on.empty() || caps.paste_off.empty()) && (caps.xterm_like || multiplexer)) {
        caps.paste_on = PASTE_ON;
        caps.paste_off = PASTE_OFF;
    } else if (caps.paste_on.empty() || caps.paste_off.empty()) {
        caps.paste_on.clear();
        caps.paste_off.clear();
    }

    caps.clear_at_end = capability("smcup").empty() ? capability("sgr0") + capability("clear") : "";
    return caps;
}
