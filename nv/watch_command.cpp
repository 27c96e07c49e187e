// nv watch: a live table of a score file while a lab takes a quiz. With a terminal it
// redraws when the file changes (inotify on its directory, and a look every interval,
// for file systems whose changes inotify does not see) and ends with q or Ctrl-C;
// without one it prints the table once. It sleeps between changes.
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <poll.h>
#include <string>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "nv/nv.h"
#include "nv/watch_table.h"
#include "platform/fileio.h"
#include "platform/keys.h"
#include "platform/signals.h"
#include "platform/visible_text.h"

namespace {

// Leave the alternate screen and show the cursor again.
const char RESTORE[] = "\033[?25h\033[?1049l";

struct Terminal {
    int in = STDIN_FILENO;
    int out = STDOUT_FILENO;
    termios saved{};
    bool raw = false;
};

void write_all(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += size_t(n);
    }
}

bool enter_screen(Terminal& t) {
    if (tcgetattr(t.in, &t.saved) != 0) return false;
    termios raw = t.saved;
    raw.c_lflag &= ~tcflag_t(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~tcflag_t(IXON | ICRNL);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(t.in, TCSAFLUSH, &raw) != 0) return false;
    t.raw = true;
    set_crash_restore(t.out, &t.saved, RESTORE, sizeof RESTORE - 1);
    write_all(t.out, "\033[?1049h\033[?25l\033[H\033[2J");
    return true;
}

void leave_screen(Terminal& t) {
    if (!t.raw) return;
    write_all(t.out, RESTORE);
    tcsetattr(t.in, TCSAFLUSH, &t.saved);
    clear_crash_restore();
    t.raw = false;
}

void draw(const Terminal& t, const WatchState& state) {
    winsize ws{};
    size_t columns = 80, rows = 24;
    if (ioctl(t.out, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        columns = ws.ws_col;
        rows = ws.ws_row;
    }
    // The last row tells how to leave, the class's figures stand above it; the rows
    // above them hold the header and records.
    std::vector<std::string> foot = watch_foot(state, columns, true);
    size_t reserved = 3 + foot.size();
    size_t record_rows = rows > reserved ? rows - reserved : 1;
    std::vector<std::string> lines = watch_table(state, columns, record_rows, true);
    std::string frame = "\033[H";
    for (const std::string& line : lines) frame += line + "\033[K\r\n";
    frame += "\033[J";
    for (size_t i = 0; i < foot.size() && rows > foot.size(); ++i)
        frame += "\033[" + std::to_string(rows - foot.size() + i) + ";1H" + foot[i] + "\033[K";
    std::string hint = "q: quit";
    if (state.counts.records > record_rows)
        hint += "   (" + std::to_string(state.counts.records - record_rows) +
                " older records not shown)";
    if (hint.size() > columns) hint.resize(columns);
    frame += "\033[" + std::to_string(rows) + ";1H" + hint + "\033[K";
    write_all(t.out, frame);
}

// The directory's inotify watch: any change of an entry there wakes the loop, which
// then looks at the file itself. -1 when inotify cannot watch it (polling only).
int watch_directory(const std::string& path) {
    int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return -1;
    const uint32_t mask = IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM |
                          IN_DELETE | IN_ATTRIB;
    if (inotify_add_watch(fd, path_directory(path).c_str(), mask) < 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void drain(int fd) {
    char buffer[4096];
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
}

// Stops for Ctrl-Z (or SIGTSTP) with the terminal as it was, and takes it again after.
void suspend(Terminal& t) {
    leave_screen(t);
    struct sigaction stop {}, handler {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, &handler);
    raise(SIGTSTP);
    // Continued: the handler back, the screen taken again.
    sigaction(SIGTSTP, &handler, nullptr);
    enter_screen(t);
}

int live(WatchState& state, int interval_ms) {
    Terminal t;
    install_break_handlers();
    install_terminal_handlers();
    if (!enter_screen(t)) {
        nv_error("cannot use the terminal: %s", std::strerror(errno));
        remove_terminal_handlers();
        remove_break_handlers();
        return NV_FAILED;
    }
    int notify = watch_directory(state.path);
    watch_refresh(state);
    draw(t, state);
    bool quit = false;
    while (!quit) {
        pollfd fds[3] = {{t.in, POLLIN, 0}, {signal_wake_fd(), POLLIN, 0}, {notify, POLLIN, 0}};
        int n = poll(fds, notify >= 0 ? 3 : 2, interval_ms);
        if (n < 0 && errno != EINTR) break;
        if (fds[0].revents & POLLIN) {
            char keys[64];
            ssize_t got = read(t.in, keys, sizeof keys);
            if (got == 0) quit = true;   // the terminal is gone
            for (ssize_t i = 0; i < got; ++i) {
                if (keys[i] == 'q' || keys[i] == 'Q' || keys[i] == 3) quit = true;
                if (keys[i] == 26) suspend_flag = 1;
            }
        }
        if (fds[0].revents & (POLLHUP | POLLERR)) quit = true;
        if (fds[1].revents & POLLIN) drain_signal_wake();
        if (notify >= 0 && (fds[2].revents & POLLIN)) drain(notify);
        if (break_flag || terminate_flag) quit = true;
        if (quit) break;
        bool redraw = false;
        if (suspend_flag) {
            suspend_flag = 0;
            continued_flag = 0;
            suspend(t);
            redraw = true;
        }
        if (resize_flag) {
            resize_flag = 0;
            redraw = true;
        }
        if (watch_refresh(state)) redraw = true;
        if (redraw) draw(t, state);
    }
    if (notify >= 0) close(notify);
    leave_screen(t);
    remove_terminal_handlers();
    remove_break_handlers();
    return NV_OK;
}

bool parse_interval(const char* text, int* ms) {
    char* end = nullptr;
    errno = 0;
    double seconds = std::strtod(text, &end);
    if (errno != 0 || end == text || *end != '\0' || !std::isfinite(seconds) || seconds < 0.1 ||
        seconds > 3600)
        return false;
    *ms = int(seconds * 1000 + 0.5);
    return true;
}

}  // namespace

int nv_watch(int argc, char** argv) {
    const NvCommand& command = *nv_find_command("watch");
    static const option long_options[] = {{"interval", required_argument, nullptr, 'i'},
                                          {nullptr, 0, nullptr, 0}};
    int interval_ms = 2000;
    optind = 1;
    opterr = 0;
    for (int opt; (opt = getopt_long(argc, argv, "i:", long_options, nullptr)) != -1;) {
        if (opt == 'i') {
            if (!parse_interval(optarg, &interval_ms))
                return nv_usage(command, "the interval is a number of seconds from 0.1 to 3600, not '%s'",
                                optarg);
            continue;
        }
        if (optopt == 'i') return nv_usage(command, "option --interval needs a number of seconds");
        return nv_usage(command, "unknown option %s", argv[optind - 1]);
    }
    if (optind >= argc) return nv_usage(command, "no score file given");
    if (argc - optind > 1) return nv_usage(command, "one score file at a time");
    WatchState state;
    state.path = argv[optind];

    const char* term = std::getenv("TERM");
    const bool terminal = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) && term != nullptr &&
                          *term != '\0' && std::strcmp(term, "dumb") != 0;
    if (terminal) return live(state, interval_ms);

    watch_refresh(state);
    if (!state.problem.empty()) {
        nv_error("%s: cannot read: %s", state.path.c_str(), state.problem.c_str());
        return NV_FAILED;
    }
    if (!print_watch_table(state, stdout, shows_on_terminal(STDOUT_FILENO))) {
        nv_error("%s: cannot read: %s", state.path.c_str(), state.problem.c_str());
        return NV_FAILED;
    }
    return NV_OK;
}
