/*
 * Signal handlers here set flags and, except for SIGINT and SIGQUIT, write a byte to a pipe so
 * that a wait on its read end can finish. A crash signal, or a second SIGTERM or SIGHUP, instead
 * puts the terminal back from a record prepared by set_crash_restore and dies of that same signal.
 * Installing saves the former signal actions and removing puts them back, with one guard flag for
 * the break and crash signals and another for the terminal signals.
 */
#include "winlib/platform/signals.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "winlib/platform/keys.h"

volatile std::sig_atomic_t break_flag = 0;
volatile std::sig_atomic_t terminate_flag = 0;
volatile std::sig_atomic_t resize_flag = 0;
volatile std::sig_atomic_t suspend_flag = 0;
volatile std::sig_atomic_t continued_flag = 0;

namespace {

// Read end, then write end; -1 means no pipe. Both installers share it, and removing handlers
// leaves it open.
int wake_pipe[2] = {-1, -1};

constexpr int BREAK_SIGNALS[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
constexpr int CRASH_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int TERMINAL_SIGNALS[] = {SIGWINCH, SIGTSTP, SIGCONT};

// Slot i holds the former action of entry i in the matching signal list, so each size must follow
// its list.
struct sigaction saved_break[4];
struct sigaction saved_crash[5];
struct sigaction saved_terminal[3];
bool break_installed = false;
bool terminal_installed = false;

// The crash restore: written only while no handler can read it (signals blocked).
struct CrashRestore {
    int fd;
    bool have_modes;
    struct termios modes;
    char sequence[256];
    size_t length;
};
CrashRestore crash = {-1, false, {}, {}, 0};
volatile std::sig_atomic_t crash_ready = 0;

// An alternate stack, so that a stack overflow can still restore the terminal.
alignas(16) char alt_stack[64 * 1024];
bool alt_stack_set = false;

void make_wake_pipe() {
    if (wake_pipe[0] >= 0) return;
    // Non-blocking, so a full pipe cannot stall a handler and draining ends once the pipe is
    // empty.
    if (pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        wake_pipe[0] = wake_pipe[1] = -1;
    }
}

// Async-signal-safe: restores the terminal modes and writes the reset sequences.
void restore_terminal_now() {
    if (!crash_ready || crash.fd < 0) return;
    if (crash.have_modes) tcsetattr(crash.fd, TCSANOW, &crash.modes);
    size_t done = 0;
    while (done < crash.length) {
        ssize_t n = write(crash.fd, crash.sequence + done, crash.length - done);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            break;
        }
        done += size_t(n);
    }
}

void die_with_default(int sig) {
    restore_terminal_now();
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    // A signal is normally blocked while its own handler runs, so without unblocking it raise
    // would leave it pending and _exit would report 143 for SIGTERM instead of a death by signal.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    _exit(128 + sig);
}

void on_break(int sig) {
    // The interrupted code may be about to read errno, which the write in signal_wake can change.
    int saved_errno = errno;
    break_flag = 1;
    // Both signals share terminate_flag, so SIGHUP after SIGTERM already counts as the second
    // request.
    if (sig == SIGTERM || sig == SIGHUP) {
        if (terminate_flag) die_with_default(sig);  // asked twice: end now
        terminate_flag = 1;
        signal_wake();
    }
    errno = saved_errno;
}

void on_crash(int sig) { die_with_default(sig); }

void on_terminal(int sig) {
    int saved_errno = errno;
    if (sig == SIGWINCH) resize_flag = 1;
    else if (sig == SIGTSTP) suspend_flag = 1;
    else if (sig == SIGCONT) continued_flag = 1;
    signal_wake();
    errno = saved_errno;
}

void install(int sig, void (*handler)(int), int flags, struct sigaction* saved) {
    struct sigaction act;
    std::memset(&act, 0, sizeof act);
    act.sa_handler = handler;
    sigemptyset(&act.sa_mask);
    act.sa_flags = flags;
    sigaction(sig, &act, saved);
}

}  // namespace

// Runs inside handlers, hence nothing but a plain write.
void signal_wake() {
    if (wake_pipe[1] < 0) return;
    char byte = 1;
    ssize_t n = write(wake_pipe[1], &byte, 1);  // a full pipe already wakes
    (void)n;
}

int signal_wake_fd() { return wake_pipe[0]; }

// Drain before testing the flags: a signal arriving later then leaves a fresh byte, whereas
// draining last could swallow its wake-up.
void drain_signal_wake() {
    if (wake_pipe[0] < 0) return;
    char buffer[64];
    while (read(wake_pipe[0], buffer, sizeof buffer) > 0) {
    }
}

void install_break_handlers() {
    // A second install would save our own handlers as the former ones.
    if (break_installed) return;
    make_wake_pipe();
    if (!alt_stack_set) {
        stack_t ss;
        std::memset(&ss, 0, sizeof ss);
        ss.ss_sp = alt_stack;
        ss.ss_size = sizeof alt_stack;
        alt_stack_set = sigaltstack(&ss, nullptr) == 0;
    }
    for (size_t i = 0; i < sizeof BREAK_SIGNALS / sizeof BREAK_SIGNALS[0]; ++i)
        install(BREAK_SIGNALS[i], on_break, SA_RESTART, &saved_break[i]);
    // An overflowed stack has no room for a handler, hence SA_ONSTACK. The other two flags let a
    // repeat of the same fault inside the handler kill the process at once.
    for (size_t i = 0; i < sizeof CRASH_SIGNALS / sizeof CRASH_SIGNALS[0]; ++i)
        install(CRASH_SIGNALS[i], on_crash, SA_ONSTACK | SA_RESETHAND | SA_NODEFER,
                &saved_crash[i]);
    break_installed = true;
}

void remove_break_handlers() {
    if (!break_installed) return;
    for (size_t i = 0; i < sizeof BREAK_SIGNALS / sizeof BREAK_SIGNALS[0]; ++i)
        sigaction(BREAK_SIGNALS[i], &saved_break[i], nullptr);
    for (size_t i = 0; i < sizeof CRASH_SIGNALS / sizeof CRASH_SIGNALS[0]; ++i)
        sigaction(CRASH_SIGNALS[i], &saved_crash[i], nullptr);
    break_installed = false;
}

void install_terminal_handlers() {
    if (terminal_installed) return;
    make_wake_pipe();
    // Cleared before the handlers go in, so no new signal is wiped.
    resize_flag = 0;
    suspend_flag = 0;
    continued_flag = 0;
    for (size_t i = 0; i < sizeof TERMINAL_SIGNALS / sizeof TERMINAL_SIGNALS[0]; ++i)
        install(TERMINAL_SIGNALS[i], on_terminal, SA_RESTART, &saved_terminal[i]);
    terminal_installed = true;
}

void remove_terminal_handlers() {
    if (!terminal_installed) return;
    for (size_t i = 0; i < sizeof TERMINAL_SIGNALS / sizeof TERMINAL_SIGNALS[0]; ++i)
        sigaction(TERMINAL_SIGNALS[i], &saved_terminal[i], nullptr);
    terminal_installed = false;
}

void set_crash_restore(int fd, const struct termios* modes, const char* sequence, size_t length) {
    sigset_t all, old;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old);
    crash_ready = 0;
    crash.fd = fd;
    crash.have_modes = modes != nullptr;
    if (modes) crash.modes = *modes;
    // A sequence of 300 bytes is cut to its first 256.
    if (length > sizeof crash.sequence) length = sizeof crash.sequence;
    if (sequence && length) std::memcpy(crash.sequence, sequence, length);
    crash.length = sequence ? length : 0;
    crash_ready = 1;
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

void clear_crash_restore() {
    // Cleared first, so a handler interrupting the next lines ignores the record.
    crash_ready = 0;
    crash.fd = -1;
    crash.length = 0;
}
