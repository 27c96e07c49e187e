/*
 * Puts the console's grid on a real terminal and reads keys from it, through the three functions
 * in terminal_backend. Opening saves the terminal's modes, switches to raw input and hands the
 * backend to the console. Drawing compares the grid with a record of what was last sent, so that
 * record must be dropped whenever the terminal's contents can no longer be relied on. Closing
 * replays the transcript, restores the saved modes and exits the process.
 */
#include "install/terminal.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "install/console.h"
#include "platform/cp437.h"
#include "platform/keydecode.h"
#include "platform/signals.h"

namespace {

// Resets the colours, gives the cursor its default shape and makes it visible; used both by the
// normal end and by the crash restore.
constexpr char RESET[] = "\x1b[0m\x1b[0 q\x1b[?25h";

struct Terminal {
    struct termios saved {};
    bool utf8 = false;
    bool drawn = false;                       // shown holds what the terminal shows
    uint8_t shown_chars[CONSOLE_ROWS][CONSOLE_COLUMNS];
    uint8_t shown_attrs[CONSOLE_ROWS][CONSOLE_COLUMNS];
    int shown_shape = 0;  // DECSCUSR number last sent
    KeyDecoder decoder{};
};

Terminal terminal;

// A write may take only part of the data or be interrupted by a signal, hence the loop; on other
// errors the rest is dropped without a report.
void write_out(const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(1, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += size_t(n);
    }
}

// PC colour order (blue, green, red) to ANSI order (red, green, blue).
int ansi_colour(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2); }

// Bits 0 to 2 are the foreground, bit 3 makes it bright, bits 4 to 6 are the background and bit 7
// is ignored. 0x1F gives "0;97;44": bright white on blue.
void append_attr(std::string& out, uint8_t attr) {
    int fg = ansi_colour(attr & 7);
    int bg = ansi_colour((attr >> 4) & 7);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "\x1b[0;%d;%dm", (attr & 8) ? 90 + fg : 30 + fg, 40 + bg);
    out += buffer;
}

void append_move(std::string& out, int row, int column) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "\x1b[%d;%dH", row + 1, column + 1);
    out += buffer;
}

// Outside printable ASCII the glyph goes out as UTF-8, or as '?' under another character set, so
// that each cell still takes one column.
void append_char(std::string& out, uint8_t ch) {
    char32_t glyph = cp437_glyph(ch);
    if (glyph < 0x80 && glyph >= 0x20) {
        out += char(glyph);
    } else if (terminal.utf8) {
        append_utf8(out, glyph);
    } else {
        out += '?';
    }
}

void show() {
    std::string out;
    // No cell has attribute or position -1, so the first cell sent is preceded by a cursor move
    // and a colour.
    int last_attr = -1, at_row = -1, at_column = -1;
    for (int r = 0; r < CONSOLE_ROWS; ++r) {
        for (int c = 0; c < CONSOLE_COLUMNS; ++c) {
            uint8_t ch = console.chars[r][c], attr = console.attrs[r][c];
            if (terminal.drawn && terminal.shown_chars[r][c] == ch && terminal.shown_attrs[r][c] == attr)
                continue;
            // The last cell of the last row is written too: the cursor is placed again
            // after every run, so an automatic wrap does no harm.
            if (r != at_row || c != at_column) append_move(out, r, c);
            if (attr != last_attr) append_attr(out, attr);
            append_char(out, ch);
            last_attr = attr;
            at_row = r;
            at_column = c + 1;
            terminal.shown_chars[r][c] = ch;
            terminal.shown_attrs[r][c] = attr;
        }
    }
    terminal.drawn = true;
    // In a field the block shows insert mode and the underline overwrite, as in norv;
    // elsewhere the terminal's own shape.
    int shape = !console.field_cursor ? 0 : console.block_cursor ? 2 : 4;
    if (shape != terminal.shown_shape || out.size() > 0) {
        out += "\x1b[" + std::to_string(shape) + " q";
        terminal.shown_shape = shape;
    }
    // Sent even when no cell changed, since the cursor may have moved on its own.
    append_move(out, console.row, console.column);
    write_out(out);
}

// The monotonic clock keeps the waits right when the time of day is set.
long long now_ms() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

KeyCode read_key() {
    for (;;) {
        KeyCode key;
        // One read can bring several keys; they are handed out one per call before the flags are
        // looked at or more input is awaited.
        if (keydecode_next(&terminal.decoder, &key)) return key;
        if (break_flag || terminate_flag) return KC_ESC;
        if (resize_flag) {
            resize_flag = 0;
            // After a resize the record of shown cells no longer matches the screen, so the screen
            // is cleared and the whole grid sent again.
            terminal.drawn = false;
            write_out("\x1b[0m\x1b[H\x1b[2J");
            show();
        }
        int wait = keydecode_wait_ms(&terminal.decoder);
        struct pollfd fds[2] = {{0, POLLIN, 0}, {signal_wake_fd(), POLLIN, 0}};
        int count = fds[1].fd >= 0 ? 2 : 1;
        long long started = now_ms();
        int n = poll(fds, nfds_t(count), wait);
        if (n < 0 && errno != EINTR) return KC_ESC;
        if (count == 2 && (fds[1].revents & POLLIN)) drain_signal_wake();
        // A signal can end poll early, so the time passed is checked as well: with a wait of 50 ms
        // and 60 ms gone, the decoder gets its timeout even though n is not 0. A negative wait
        // means no limit.
        if (n == 0 || (wait >= 0 && now_ms() - started >= wait && !(fds[0].revents & POLLIN))) {
            if (wait >= 0) keydecode_timeout(&terminal.decoder);
            continue;
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            uint8_t bytes[256];
            ssize_t got = read(0, bytes, sizeof bytes);
            // End of input or a lasting error is answered as Escape; going round again would spin,
            // as poll would report the descriptor ready each time.
            if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) return KC_ESC;
            if (got > 0) keydecode_feed(&terminal.decoder, bytes, size_t(got));
        }
    }
}

// The terminal as it was before: colours reset and the blue screen cleared; then what
// was written since the last answer (the closing message and what led to it) again in
// the terminal's own colours, so it stays readable above the shell's prompt.
[[noreturn]] void finish(int code) {
    std::string out = RESET;
    out += "\x1b[H\x1b[2J";
    const std::string& text = console.transcript;
    // Start moves past leading blank lines but keeps the first real line's indentation: in "\n  \n
    // Done" it ends at 4, before the two blanks.
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') start = i + 1;
        else if (text[i] != ' ' && text[i] != '\r') break;
    }
    std::string line;
    for (size_t i = start; i < text.size(); ++i) {
        uint8_t ch = uint8_t(text[i]);
        if (ch == '\n') {
            // The terminal is still raw here and does not add the carriage return to a line feed
            // itself.
            out += line + "\r\n";
            line.clear();
        } else if (ch == '\r') {
            // A carriage return begins the line anew, so of "A\rB" only "B" is shown.
            line.clear();
        } else {
            append_char(line, ch);
        }
    }
    if (!line.empty()) out += line + "\r\n";
    write_out(out);
    // TCSAFLUSH waits until the text is out and discards unread keys, which would otherwise reach
    // the shell. The crash restore is dropped only afterwards.
    tcsetattr(0, TCSAFLUSH, &terminal.saved);
    clear_crash_restore();
    remove_terminal_handlers();
    remove_break_handlers();
    std::exit(code);
}

const ConsoleBackend terminal_backend = {read_key, show, finish};

}  // namespace

bool terminal_console_open() {
    if (!isatty(0) || !isatty(1)) {
        std::fprintf(stderr, "install: run it from a terminal (standard input and output)\n");
        return false;
    }
    const char* term = std::getenv("TERM");
    if (!term || !*term || std::strcmp(term, "dumb") == 0) {
        std::fprintf(stderr, "install: the terminal cannot place the cursor (TERM=%s)\n",
                     term ? term : "");
        return false;
    }
    if (tcgetattr(0, &terminal.saved) != 0) {
        std::fprintf(stderr, "install: cannot read the terminal's modes: %s\n", std::strerror(errno));
        return false;
    }
    // Without this call nl_langinfo would describe the "C" locale and not the user's.
    std::setlocale(LC_ALL, "");
    const char* codeset = nl_langinfo(CODESET);
    terminal.utf8 = codeset && std::strcmp(codeset, "UTF-8") == 0;
    struct termios raw = terminal.saved;
    // Raw mode also turns off the signal keys, so Ctrl-C arrives as a byte for the decoder.
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(0, TCSAFLUSH, &raw);
    set_crash_restore(0, &terminal.saved, RESET, sizeof RESET - 1);
    install_break_handlers();
    install_terminal_handlers();
    keydecode_init(&terminal.decoder);
    console_init(&terminal_backend);
    write_out("\x1b[0m\x1b[H\x1b[2J");
    return true;
}
