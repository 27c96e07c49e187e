// The terminal backend: shows the grid through ncursesw and reads the keyboard
// itself (raw bytes from the terminal, decoded by keydecode).
//
// Only cells that differ from what was last handed over go to ncurses, which in
// turn sends only the difference to the terminal. The grid sits at the top left;
// a terminal smaller than the grid shows a short notice until it is resized.
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>
#include <wchar.h>

#include "winlib/console.h"
#include "platform/cp437.h"
#include "platform/keydecode.h"
#include "platform/palette.h"
#include "platform/signals.h"
#include "winlib/term_caps.h"
#include "winlib/terminal_console.h"
#include "winlib/screen.h"

// From <term.h>, whose capability macros (lines, columns, ...) would clash with
// ordinary names here.
extern "C" int tputs(const char* str, int affcnt, int (*putc)(int));
extern "C" char* tiparm(const char* str, ...);

namespace {

constexpr KeyCode CTRL_Z = 26;
constexpr int COLOR_COMBINATIONS = 16 * 8;  // foreground 0-15, background 0-7

// xterm and its kin send Alt with a key as an eighth bit (Alt+F as "\u00e6") unless
// asked for Esc and the key (metaSendsEscape, mode 1036). The terminal's own setting
// is saved when the terminal is taken and put back when it is given back.
constexpr const char* ALT_ESCAPE_SAVE = "\033[?1036s";
constexpr const char* ALT_ESCAPE_ON = "\033[?1036h";
constexpr const char* ALT_ESCAPE_OFF = "\033[?1036r";
// The cursor shapes as DECSCUSR numbers: a steady underline while overwriting, a
// steady block in insert mode.
constexpr int SHAPE_OVERWRITE = 4;
constexpr int SHAPE_INSERT = 2;
// The terminal is asked for its cursor shape (DECRQSS for DECSCUSR) and then for its
// device attributes, which every terminal answers: when those come, any answer about
// the shape is in. The start does not wait for them (a terminal that answers neither
// would hold up the first screen): what has already come is taken at once, the rest
// when it arrives among the keys. A program that ends before they came waits for them
// that long at most, so that they are read here and never reach the shell's prompt.
constexpr const char* SHAPE_QUESTION = "\033P$q q\033\\\033[c";
constexpr int ANSWER_WAIT_AT_END_MS = 150;

struct TerminalConsole {
    int in_fd = 0;
    int out_fd = 1;
    FILE* out_file = nullptr;
    FILE* in_file = nullptr;
    SCREEN* screen = nullptr;
    bool running = false;
    TermCaps caps;             // what the terminal takes, found when it is taken
    bool have_modes = false;
    struct termios shell_modes {};
    std::string shape_reset;   // the terminal's own shape: as it answered, else caps'
    bool shape_answered = false;
    bool shape_asked = false;   // the question went out; its answers may still come
    int shown_style = -1;      // DECSCUSR number last sent; -1 none since the terminal was taken

    KeyDecoder decoder{};
    long long last_byte_ms = 0;

    // What was last handed to ncurses.
    std::vector<uint16_t> sent;
    int rows = 25;
    int columns = 80;
    bool full_redraw = true;
    bool too_small = false;
    // The cursor as the grid wants it, and as it was last applied.
    bool want_visible = false;
    bool want_insert = false;
    int want_row = 0;
    int want_column = 0;
    int shown_shape = -1;  // curs_set value last used; -1 unknown
    int shown_row = -1;
    int shown_column = -1;

    short pair_of[COLOR_COMBINATIONS] = {};
    int next_pair = 1;
    // Each PC byte as the terminal shows it: a wide character (UTF-8, or one the
    // locale's character set holds), else a narrow one (ASCII, the alternate
    // character set's lines, '?').
    wchar_t glyph[256] = {};
    bool wide[256] = {};
    chtype narrow[256] = {};
};

TerminalConsole& term() {
    static TerminalConsole t;
    return t;
}

// The rows a terminal must have for the grid: the 25-row screen fits in 24 (every
// emulator's default size), its last row, the status panel's bottom border, left out.
int needed_rows() {
    const TerminalConsole& t = term();
    return t.rows == 25 ? 24 : t.rows;
}

bool terminal_too_small() {
    const TerminalConsole& t = term();
    return LINES < needed_rows() || COLS < t.columns;
}

// The grid rows the terminal shows.
int shown_rows() {
    const TerminalConsole& t = term();
    return LINES < t.rows ? LINES : t.rows;
}

long long now_ms() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

std::string* expansion_target = nullptr;
int append_expansion(int ch) {
    if (expansion_target) expansion_target->push_back(char(ch));
    return ch;
}

// A terminal capability as the bytes to send (padding worked out); empty when the
// terminal has none.
std::string capability(const char* name) {
    char* s = tigetstr(name);
    if (s == nullptr || s == reinterpret_cast<char*>(-1)) return std::string();
    std::string out;
    expansion_target = &out;
    tputs(s, 1, append_expansion);
    expansion_target = nullptr;
    return out;
}

// Sent straight to the terminal (putp would go to standard output, which need not
// be the terminal in use). Whatever ncurses had to send is out already: every
// update ends with a flush.
void send_capability(const std::string& s) {
    const TerminalConsole& t = term();
    size_t done = 0;
    while (done < s.size()) {
        ssize_t n = write(t.out_fd, s.data() + done, s.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
}

// PC colour numbers (bit 0 blue, bit 1 green, bit 2 red) to curses colour numbers.
constexpr short PC_TO_CURSES[8] = {
    COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
    COLOR_RED, COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE,
};

// The pair of curses colours fg on bg, kept under index (0 to COLOR_COMBINATIONS - 1:
// background times 16 plus foreground).
short pair_for(int index, short fg, short bg) {
    TerminalConsole& t = term();
    // Pair 0 is painted white on black (default colours are never switched on), so
    // that combination needs no pair of its own: the 64 combinations of an
    // eight-colour terminal then fit its 63 free pairs. With 256 colours the PC's
    // grey is not the terminal's white: it gets a pair.
    if (!t.caps.colors256 && fg == COLOR_WHITE && bg == COLOR_BLACK) return 0;
    if (t.pair_of[index] != 0) return t.pair_of[index];
    if (t.next_pair >= COLOR_PAIRS || t.next_pair > 32767) return 0;
    short pair = short(t.next_pair++);
    init_pair(pair, fg, bg);
    t.pair_of[index] = pair;
    return pair;
}

// The curses rendition of a PC attribute byte.
void rendition(uint8_t attr, attr_t* attrs, short* pair) {
    TerminalConsole& t = term();
    int fg = attr & 7;
    bool bright = (attr & 8) != 0;
    int bg = (attr >> 4) & 7;
    attr_t a = A_NORMAL;
    if (attr & 0x80) a |= A_BLINK;
    *pair = 0;
    if (t.caps.colors256) {
        int pc_fg = fg + (bright ? 8 : 0);
        *pair = pair_for(bg * 16 + pc_fg, short(pc_color_in_256(pc_fg)), short(pc_color_in_256(bg)));
    } else if (t.caps.has_color) {
        short cf = PC_TO_CURSES[fg];
        if (bright) {
            if (t.caps.colors16) cf = short(cf + 8);
            else a |= A_BOLD;
        }
        *pair = pair_for(PC_TO_CURSES[bg] * 16 + cf, cf, PC_TO_CURSES[bg]);
    } else {
        if (bright) a |= A_BOLD;
        if (bg != 0) a |= A_REVERSE;
    }
    *attrs = a;
}

// Without a UTF-8 locale: line and block characters from the alternate character
// set, ASCII as it is, anything else '?'.
chtype narrow_glyph(char32_t g) {
    if (g >= 0x20 && g < 0x7F) return chtype(g);
    switch (g) {
    case 0x2500: case 0x2550: return ACS_HLINE;
    case 0x2502: case 0x2551: return ACS_VLINE;
    case 0x250C: case 0x2554: case 0x2552: case 0x2553: return ACS_ULCORNER;
    case 0x2510: case 0x2557: case 0x2555: case 0x2556: return ACS_URCORNER;
    case 0x2514: case 0x255A: case 0x2558: case 0x2559: return ACS_LLCORNER;
    case 0x2518: case 0x255D: case 0x255B: case 0x255C: return ACS_LRCORNER;
    case 0x251C: case 0x2560: case 0x255E: case 0x255F: return ACS_LTEE;
    case 0x2524: case 0x2563: case 0x2561: case 0x2562: return ACS_RTEE;
    case 0x252C: case 0x2566: case 0x2564: case 0x2565: return ACS_TTEE;
    case 0x2534: case 0x2569: case 0x2567: case 0x2568: return ACS_BTEE;
    case 0x253C: case 0x256C: case 0x256A: case 0x256B: return ACS_PLUS;
    case 0x2591: case 0x2592: case 0x2593: return ACS_CKBOARD;
    case 0x2588: case 0x2584: case 0x2580: case 0x258C: case 0x2590: case 0x25A0:
        return ACS_BLOCK;
    case 0x2191: case 0x25B2: return ACS_UARROW;
    case 0x2193: case 0x25BC: return ACS_DARROW;
    case 0x2190: case 0x25C4: return ACS_LARROW;
    case 0x2192: case 0x25BA: return ACS_RARROW;
    case 0x2022: case 0x2219: case 0x00B7: return ACS_BULLET;
    case 0x2666: return ACS_DIAMOND;
    case 0x00B0: return ACS_DEGREE;
    case 0x00B1: return ACS_PLMINUS;
    case 0x2264: return ACS_LEQUAL;
    case 0x2265: return ACS_GEQUAL;
    case 0x03C0: return ACS_PI;
    case 0x00A3: return ACS_STERLING;
    case 0x00A0: return ' ';
    default: return '?';
    }
}

void draw_cell(int row, int column, uint16_t cell) {
    TerminalConsole& t = term();
    attr_t attrs;
    short pair;
    rendition(cell_attr(cell), &attrs, &pair);
    uint8_t ch = cell_char(cell);
    if (t.wide[ch]) {
        wchar_t text[2] = {t.glyph[ch], 0};
        cchar_t cc;
        setcchar(&cc, text, attrs, pair, nullptr);
        mvadd_wch(row, column, &cc);
    } else {
        mvaddch(row, column, t.narrow[ch] | attrs | COLOR_PAIR(pair));
    }
}

// Puts the cursor where the grid wants it; true when that changed anything.
bool apply_cursor(bool force) {
    TerminalConsole& t = term();
    bool visible = t.want_visible && !t.too_small && t.want_row < LINES && t.want_column < COLS;
    bool shapes = !t.caps.shape_set.empty();
    // Where the shape can be set, insert mode is a block; elsewhere it is the
    // terminal's "very visible" cursor.
    int shape = visible ? (t.want_insert && !shapes ? 2 : 1) : 0;
    bool changed = force;
    if (force || shape != t.shown_shape) {
        if (curs_set(shape) == ERR && shape == 2) curs_set(1);
        t.shown_shape = shape;
        changed = true;
    }
    if (visible && shapes) {
        int style = t.want_insert ? SHAPE_INSERT : SHAPE_OVERWRITE;
        if (force || style != t.shown_style) {
            const char* set = tiparm(t.caps.shape_set.c_str(), style);
            if (set != nullptr) send_capability(set);
            t.shown_style = style;
            changed = true;
        }
    }
    if (visible) {
        leaveok(stdscr, FALSE);
        move(t.want_row, t.want_column);
        if (t.want_row != t.shown_row || t.want_column != t.shown_column) changed = true;
        t.shown_row = t.want_row;
        t.shown_column = t.want_column;
    } else {
        leaveok(stdscr, TRUE);
        t.shown_row = t.shown_column = -1;
    }
    return changed;
}

void update_terminal() {
    wnoutrefresh(stdscr);
    doupdate();
}

void show_notice() {
    TerminalConsole& t = term();
    erase();
    char lines[3][96];
    std::snprintf(lines[0], sizeof lines[0], "Norvane needs a terminal of at least %d x %d;", t.columns,
                  needed_rows());
    std::snprintf(lines[1], sizeof lines[1], "this one is %d x %d.", COLS, LINES);
    std::snprintf(lines[2], sizeof lines[2], "Make it larger, or press Ctrl-C to leave.");
    for (int i = 0; i < 3 && i < LINES; ++i) mvaddnstr(i, 0, lines[i], COLS > 0 ? COLS : 0);
    apply_cursor(true);
    clearok(curscr, TRUE);
    update_terminal();
}

// Everything anew: after a resize, a suspension, or when the terminal was disturbed.
void redraw_all() {
    TerminalConsole& t = term();
    t.too_small = terminal_too_small();
    if (t.too_small) {
        show_notice();
        t.full_redraw = true;
        return;
    }
    erase();
    if (int(t.sent.size()) == t.rows * t.columns) {
        for (int r = 0; r < shown_rows(); ++r)
            for (int c = 0; c < t.columns; ++c) draw_cell(r, c, t.sent[size_t(r * t.columns + c)]);
        t.full_redraw = false;
    }
    apply_cursor(true);
    clearok(curscr, TRUE);
    update_terminal();
}

void handle_resize() {
    TerminalConsole& t = term();
    resize_flag = 0;
    struct winsize ws;
    if (ioctl(t.out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
        resize_term(ws.ws_row, ws.ws_col);
    redraw_all();
}

// The terminal's modes that the program changes beyond what ncurses does: the
// keypad, Alt as Esc and the cursor shape. Taken at start and after a suspension,
// given back at every way out (exit, Ctrl-Z, Shell To DOS and the editor, which
// stop the console, and the crash restore, which writes the same sequences).
void take_modes() {
    TerminalConsole& t = term();
    send_capability(t.caps.keypad_on);
    if (t.caps.xterm_like) {
        send_capability(ALT_ESCAPE_SAVE);
        send_capability(ALT_ESCAPE_ON);
    }
    send_capability(t.caps.paste_on);
    t.shown_style = -1;
}

void give_back_modes() {
    TerminalConsole& t = term();
    send_capability(t.caps.keypad_off);
    if (t.caps.xterm_like) send_capability(ALT_ESCAPE_OFF);
    send_capability(t.caps.paste_off);
    if (t.shown_style >= 0) send_capability(t.shape_reset);
    t.shown_style = -1;
    keydecode_end_paste(&t.decoder);
}

// What a crash writes before the program ends: the same modes given back.
void set_crash_modes() {
    TerminalConsole& t = term();
    std::string reset = capability("sgr0") + capability("cnorm") + t.caps.keypad_off +
                        (t.caps.xterm_like ? ALT_ESCAPE_OFF : "") + t.caps.paste_off + t.shape_reset +
                        capability("rmcup") + t.caps.clear_at_end;
    set_crash_restore(t.out_fd, t.have_modes ? &t.shell_modes : nullptr, reset.data(),
                      reset.size());
}

// The terminal told its cursor shape: that is the shape to give back (DECSCUSR 0
// is the terminal's configured one, as the reset without an answer).
void note_shape_answer() {
    TerminalConsole& t = term();
    int shape = t.decoder.cursor_shape_answer;
    if (t.shape_answered || shape < 0) return;
    t.shape_answered = true;
    if (shape > 6) return;
    t.shape_reset = "\033[" + std::to_string(shape) + " q";
    set_crash_modes();
}

// Reads what the terminal sent, for at most wait_ms, until its answer to the
// question has come. Keys typed meanwhile stay in the decoder.
void await_answers(int wait_ms) {
    TerminalConsole& t = term();
    if (!t.shape_asked) return;
    long long deadline = now_ms() + wait_ms;
    while (!t.decoder.device_answer) {
        long long left = deadline - now_ms();
        if (left < 0) break;
        struct pollfd fd = {t.in_fd, POLLIN, 0};
        int ready = poll(&fd, 1, int(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || !(fd.revents & POLLIN)) break;
        uint8_t buffer[256];
        ssize_t n = read(t.in_fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        keydecode_feed(&t.decoder, buffer, size_t(n));
        t.last_byte_ms = now_ms();
    }
    note_shape_answer();
}

// Asks for the cursor shape; an answer already there is taken, a later one when it
// comes.
void ask_cursor_shape() {
    TerminalConsole& t = term();
    send_capability(SHAPE_QUESTION);
    t.shape_asked = true;
    await_answers(0);
}

void end_of_input() {
    terminate_flag = 1;
    break_flag = 1;
}

// Ctrl-Z: the terminal as the shell had it, the process stopped; on return the
// terminal is taken again and everything redrawn.
void suspend() {
    TerminalConsole& t = term();
    suspend_flag = 0;
    give_back_modes();
    curs_set(1);
    endwin();
    stop_self();
    // Continued.
    continued_flag = 0;
    reset_prog_mode();
    take_modes();
    t.shown_shape = -1;
    handle_resize();
}

void handle_flags() {
    TerminalConsole& t = term();
    if (suspend_flag) suspend();
    if (continued_flag) {
        // Stopped and continued from outside: the terminal may have been used meanwhile.
        continued_flag = 0;
        reset_prog_mode();
        // The modes were not given back, so the saved Alt setting is still the
        // terminal's own: only set again what another program may have changed.
        send_capability(t.caps.keypad_on);
        if (t.caps.xterm_like) send_capability(ALT_ESCAPE_ON);
        send_capability(t.caps.paste_on);
        t.shown_shape = -1;
        t.shown_style = -1;
        handle_resize();
    }
    if (resize_flag) handle_resize();
}

bool term_start() {
    TerminalConsole& t = term();
    if (t.running) return true;
    std::setlocale(LC_CTYPE, "");
    t.have_modes = tcgetattr(t.in_fd, &t.shell_modes) == 0;

    // Our handlers go in first, so that ncurses leaves these signals alone.
    install_terminal_handlers();
    int out = fcntl(t.out_fd, F_DUPFD_CLOEXEC, 3);
    int in = fcntl(t.in_fd, F_DUPFD_CLOEXEC, 3);
    t.out_file = out >= 0 ? fdopen(out, "w") : nullptr;
    t.in_file = in >= 0 ? fdopen(in, "r") : nullptr;
    if (t.out_file == nullptr || t.in_file == nullptr) {
        if (t.out_file) std::fclose(t.out_file); else if (out >= 0) close(out);
        if (t.in_file) std::fclose(t.in_file); else if (in >= 0) close(in);
        t.out_file = t.in_file = nullptr;
        remove_terminal_handlers();
        return false;
    }
    t.screen = newterm(nullptr, t.out_file, t.in_file);
    if (t.screen == nullptr) {
        std::fclose(t.out_file);
        std::fclose(t.in_file);
        t.out_file = t.in_file = nullptr;
        remove_terminal_handlers();
        return false;
    }
    set_term(t.screen);
    // What the terminal takes, from TERM, its terminfo entry and the locale.
    t.caps = term_caps_find(std::getenv("TERM"), nl_langinfo(CODESET));
    t.shape_reset = t.caps.shape_reset;
    t.shape_answered = false;
    t.shape_asked = false;
    t.shown_style = -1;
    // Keys are read in the locale's character set: UTF-8, or a single-byte set
    // (Latin-1, Windows-1252, ...). Other multi-byte sets are read as UTF-8.
    keydecode_init(&t.decoder);
    if (!t.caps.utf8 && MB_CUR_MAX == 1) {
        char32_t high[128];
        for (int b = 0x80; b < 0x100; ++b) {
            char byte = char(b);
            wchar_t wc = 0;
            std::mbstate_t state{};
            size_t n = std::mbrtowc(&wc, &byte, 1, &state);
            high[b - 0x80] = n == 1 ? char32_t(wc) : 0;
        }
        keydecode_set_single_byte(&t.decoder, high);
    }
    // The size the terminal reports now (LINES and COLUMNS in the environment may be stale).
    struct winsize ws;
    if (ioctl(t.out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0 &&
        (ws.ws_row != LINES || ws.ws_col != COLS))
        resize_term(ws.ws_row, ws.ws_col);
    raw();
    noecho();
    nonl();
    // Eight-bit input for UTF-8, without meta() (which sends smm, xterm's mode 1034,
    // and so asks for Alt as an eighth bit; Alt as Esc and the key is asked for
    // below).
    struct termios modes;
    if (tcgetattr(t.in_fd, &modes) == 0 && ((modes.c_iflag & ISTRIP) || (modes.c_cflag & CSIZE) != CS8)) {
        modes.c_iflag &= tcflag_t(~ISTRIP);
        modes.c_cflag = (modes.c_cflag & tcflag_t(~CSIZE)) | CS8;
        tcsetattr(t.in_fd, TCSANOW, &modes);
        def_prog_mode();
    }
    typeahead(-1);  // never cut an update short: the keys are read elsewhere
    scrollok(stdscr, FALSE);
    idlok(stdscr, FALSE);
    if (t.caps.has_color) start_color();
    for (int i = 0; i < COLOR_COMBINATIONS; ++i) t.pair_of[i] = 0;
    t.next_pair = 1;
    for (int b = 0; b < 256; ++b) {
        char32_t g = cp437_glyph(uint8_t(b));
        t.glyph[b] = (g < 0x80 || wcwidth(wchar_t(g)) == 1) ? wchar_t(g) : L'?';
        if (t.caps.utf8) {
            t.wide[b] = true;
            continue;
        }
        // Another character set: what it holds as itself, the rest as a line of
        // the alternate character set or '?'.
        char bytes[MB_LEN_MAX];
        std::mbstate_t state{};
        t.wide[b] = g >= 0x80 && wcwidth(wchar_t(g)) == 1 &&
                    std::wcrtomb(bytes, wchar_t(g), &state) != size_t(-1);
        t.narrow[b] = narrow_glyph(g);
    }

    take_modes();
    set_crash_modes();
    if (!t.caps.shape_set.empty()) ask_cursor_shape();

    t.sent.clear();
    t.full_redraw = true;
    t.too_small = false;
    t.want_visible = false;
    t.shown_shape = -1;
    t.shown_row = t.shown_column = -1;
    resize_flag = 0;
    suspend_flag = 0;
    continued_flag = 0;
    t.running = true;
    return true;
}

void term_stop() {
    TerminalConsole& t = term();
    if (!t.running) return;
    await_answers(ANSWER_WAIT_AT_END_MS);
    give_back_modes();
    curs_set(1);
    endwin();
    send_capability(t.caps.clear_at_end);
    delscreen(t.screen);
    t.screen = nullptr;
    std::fclose(t.out_file);
    std::fclose(t.in_file);
    t.out_file = t.in_file = nullptr;
    if (t.have_modes) tcsetattr(t.in_fd, TCSADRAIN, &t.shell_modes);
    clear_crash_restore();
    remove_terminal_handlers();
    t.running = false;
}

void term_present(const ConsoleImage& image) {
    TerminalConsole& t = term();
    if (!t.running) return;
    if (resize_flag) handle_resize();
    size_t count = size_t(image.rows) * size_t(image.columns);
    if (image.rows != t.rows || image.columns != t.columns || t.sent.size() != count) {
        t.rows = image.rows;
        t.columns = image.columns;
        t.sent.assign(count, 0);
        t.full_redraw = true;
    }
    t.want_visible = image.cursor_visible;
    t.want_insert = image.insert_shape;
    t.want_row = image.cursor_row;
    t.want_column = image.cursor_column;

    if (terminal_too_small()) {
        for (size_t i = 0; i < count; ++i) t.sent[i] = image.cells[i];
        if (!t.too_small) {
            t.too_small = true;
            show_notice();
        }
        t.full_redraw = true;
        return;
    }
    if (t.too_small) {
        t.too_small = false;
        for (size_t i = 0; i < count; ++i) t.sent[i] = image.cells[i];
        redraw_all();
        return;
    }
    bool changed = false;
    int visible_rows = shown_rows();
    for (int r = 0; r < t.rows; ++r) {
        for (int c = 0; c < t.columns; ++c) {
            size_t i = size_t(r * t.columns + c);
            if (!t.full_redraw && t.sent[i] == image.cells[i]) continue;
            t.sent[i] = image.cells[i];
            if (r >= visible_rows) continue;   // kept for a terminal made larger
            draw_cell(r, c, image.cells[i]);
            changed = true;
        }
    }
    t.full_redraw = false;
    // Drawing moved the curses cursor: put it back even when the shown one stays.
    if (apply_cursor(false) || changed) update_terminal();
}

// After a termination (or once the terminal is gone) no key is waiting and every
// wait for one ends at once with Esc, as on the in-memory console without keys: a
// loop that throws away waiting keys ends, and nothing waits.
int key_after_termination(int timeout_ms) { return timeout_ms == 0 ? -1 : KC_ESC; }

int term_next_key(int timeout_ms) {
    TerminalConsole& t = term();
    if (!t.running) return terminate_flag ? key_after_termination(timeout_ms) : -1;
    long long deadline = timeout_ms >= 0 ? now_ms() + timeout_ms : -1;
    for (;;) {
        handle_flags();
        if (terminate_flag) return key_after_termination(timeout_ms);
        // Ctrl-C while the notice hides the screen: the program is on its way out (a
        // quiz ends and its record is written), and a box it shows meanwhile could not
        // be seen, so no wait holds it up.
        if (t.too_small && break_flag) return key_after_termination(timeout_ms);
        KeyCode key;
        while (keydecode_next(&t.decoder, &key)) {
            if (key == CTRL_Z) {
                suspend();
                continue;
            }
            // While the notice hides the screen a key would act unseen; only Ctrl-C,
            // which ends the program, still counts.
            if (t.too_small && key != KC_CTRL_C) continue;
            return key;
        }
        long long now = now_ms();
        int wait = -1;
        if (deadline >= 0) wait = deadline > now ? int(deadline - now) : 0;
        int pending = keydecode_wait_ms(&t.decoder);
        if (pending >= 0) {
            long long until = t.last_byte_ms + pending;
            int left = until > now ? int(until - now) : 0;
            if (wait < 0 || left < wait) wait = left;
        }
        struct pollfd fds[2];
        fds[0].fd = t.in_fd;
        fds[0].events = POLLIN;
        fds[0].revents = 0;
        int nfds = 1;
        if (signal_wake_fd() >= 0) {
            fds[1].fd = signal_wake_fd();
            fds[1].events = POLLIN;
            fds[1].revents = 0;
            nfds = 2;
        }
        int ready = poll(fds, nfds, wait);
        if (ready < 0) {
            if (errno == EINTR) continue;
            end_of_input();
            continue;
        }
        if (nfds == 2 && fds[1].revents) drain_signal_wake();
        if (fds[0].revents & POLLNVAL) {
            end_of_input();
            continue;
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            uint8_t buffer[256];
            ssize_t n = read(t.in_fd, buffer, sizeof buffer);
            if (n > 0) {
                keydecode_feed(&t.decoder, buffer, size_t(n));
                t.last_byte_ms = now_ms();
                note_shape_answer();
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                end_of_input();  // the terminal is gone
            }
            continue;
        }
        if (ready == 0) {
            now = now_ms();
            if (keydecode_wait_ms(&t.decoder) >= 0 &&
                now >= t.last_byte_ms + keydecode_wait_ms(&t.decoder)) {
                keydecode_timeout(&t.decoder);
                continue;
            }
            if (deadline >= 0 && now >= deadline) return -1;
        }
    }
}

void term_bell() {
    if (term().running) beep();
}

}  // namespace

const ConsoleBackend terminal_console = {
    "terminal", term_start, term_stop, term_present, term_next_key, term_bell,
};

void terminal_console_use_fds(int in_fd, int out_fd) {
    TerminalConsole& t = term();
    t.in_fd = in_fd < 0 ? 0 : in_fd;
    t.out_fd = out_fd < 0 ? 1 : out_fd;
}
