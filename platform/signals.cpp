#include "platform/signals.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include "platform/keys.h"
#include "platform/temp_files.h"
#include <time.h>

volatile std::sig_atomic_t break_flag = 0;
volatile std::sig_atomic_t terminate_flag = 0;
volatile std::sig_atomic_t resize_flag = 0;
volatile std::sig_atomic_t suspend_flag = 0;
volatile std::sig_atomic_t continued_flag = 0;

namespace {

int wake_pipe[2] = {-1, -1};

constexpr int BREAK_SIGNALS[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
// Every other signal whose default action ends the process: the terminal is restored
// and the temporary files removed before it ends as the signal says. (The real-time
// signals are added when the handlers go in.)
constexpr int CRASH_SIGNALS[] = {SIGSEGV, SIGBUS,    SIGFPE,    SIGILL,  SIGABRT,
                                 SIGTRAP, SIGSYS,    SIGXCPU,   SIGALRM, SIGUSR1,
                                 SIGUSR2, SIGVTALRM, SIGPROF,   SIGIO,   SIGPWR,
                                 SIGSTKFLT};
constexpr size_t CRASH_COUNT = sizeof CRASH_SIGNALS / sizeof CRASH_SIGNALS[0];
// Ignored, so that the write in progress fails (EFBIG beyond a file-size limit, EPIPE)
// and its failure path runs.
constexpr int IGNORED_SIGNALS[] = {SIGXFSZ, SIGPIPE};
constexpr int TERMINAL_SIGNALS[] = {SIGWINCH, SIGTSTP, SIGCONT};

struct sigaction saved_break[4];
struct sigaction saved_crash[CRASH_COUNT];
struct sigaction saved_ignored[2];
struct sigaction saved_realtime[64];
int realtime_count = 0;
// When the first termination signal came (monotonic, milliseconds; 0 none yet).
volatile long long terminate_ms = 0;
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

long long monotonic_ms() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);   // async-signal-safe
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

void die_with_default(int sig) {
    remove_temp_files_now();
    restore_terminal_now();
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    _exit(128 + sig);
}

void on_break(int sig) {
    int saved_errno = errno;
    break_flag = 1;
    if (sig == SIGTERM || sig == SIGHUP) {
        // Asked again, a second or more after the first time, by someone whom the exit
        // path keeps waiting: end now. A hang-up never does: the kernel sends one to the
        // session leader and one to the foreground group when the terminal goes, and
        // the exit path must still write the score record.
        long long now = monotonic_ms();
        if (terminate_flag && sig == SIGTERM && terminate_ms != 0 && now - terminate_ms >= 1000)
            die_with_default(sig);
        if (!terminate_flag) terminate_ms = now != 0 ? now : 1;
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

// The same for a signal whose default action ends the process, but only while it still
// has that default: a handler that the program's host installed (a test runner, a
// fuzzing engine keeping its own alarm) stays in place. *saved holds what was there.
void install_if_default(int sig, void (*handler)(int), int flags, struct sigaction* saved) {
    if (sigaction(sig, nullptr, saved) != 0) return;
    const bool is_default = (saved->sa_flags & SA_SIGINFO) == 0 && saved->sa_handler == SIG_DFL;
    if (is_default) install(sig, handler, flags, saved);
}

// The crash signals proper come first in CRASH_SIGNALS; they are always taken over, as
// a crash must restore the terminal whoever else watches it.
constexpr size_t ALWAYS_TAKEN = 5;

}  // namespace

void signal_wake() {
    if (wake_pipe[1] < 0) return;
    char byte = 1;
    ssize_t n = write(wake_pipe[1], &byte, 1);  // a full pipe already wakes
    (void)n;
}

int signal_wake_fd() { return wake_pipe[0]; }

void stop_self() {
    struct sigaction dfl = {}, old = {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGTSTP, &dfl, &old);
    sigset_t set, old_mask;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, &old_mask);
    raise(SIGTSTP);
    sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    sigaction(SIGTSTP, &old, nullptr);
}

void drain_signal_wake() {
    if (wake_pipe[0] < 0) return;
    char buffer[64];
    while (read(wake_pipe[0], buffer, sizeof buffer) > 0) {
    }
}

void install_break_handlers() {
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
    for (size_t i = 0; i < CRASH_COUNT; ++i) {
        if (i < ALWAYS_TAKEN)
            install(CRASH_SIGNALS[i], on_crash, SA_ONSTACK | SA_RESETHAND | SA_NODEFER,
                    &saved_crash[i]);
        else
            install_if_default(CRASH_SIGNALS[i], on_crash, SA_ONSTACK | SA_RESETHAND | SA_NODEFER,
                               &saved_crash[i]);
    }
    realtime_count = 0;
    for (int sig = SIGRTMIN; sig <= SIGRTMAX && realtime_count < 64; ++sig)
        install_if_default(sig, on_crash, SA_ONSTACK | SA_RESETHAND | SA_NODEFER,
                           &saved_realtime[realtime_count++]);
    for (size_t i = 0; i < 2; ++i) install(IGNORED_SIGNALS[i], SIG_IGN, 0, &saved_ignored[i]);
    break_installed = true;
}

void remove_break_handlers() {
    if (!break_installed) return;
    for (size_t i = 0; i < sizeof BREAK_SIGNALS / sizeof BREAK_SIGNALS[0]; ++i)
        sigaction(BREAK_SIGNALS[i], &saved_break[i], nullptr);
    for (size_t i = 0; i < CRASH_COUNT; ++i) sigaction(CRASH_SIGNALS[i], &saved_crash[i], nullptr);
    for (int i = 0; i < realtime_count; ++i)
        sigaction(SIGRTMIN + i, &saved_realtime[i], nullptr);
    for (size_t i = 0; i < 2; ++i) sigaction(IGNORED_SIGNALS[i], &saved_ignored[i], nullptr);
    break_installed = false;
}

void install_terminal_handlers() {
    if (terminal_installed) return;
    make_wake_pipe();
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
    if (length > sizeof crash.sequence) length = sizeof crash.sequence;
    if (sequence && length) std::memcpy(crash.sequence, sequence, length);
    crash.length = sequence ? length : 0;
    crash_ready = 1;
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

void clear_crash_restore() {
    crash_ready = 0;
    crash.fd = -1;
    crash.length = 0;
}

// ------------------------------------------------------------------ bounded waits

namespace {

volatile std::sig_atomic_t deadline_flag = 0;
bool deadline_armed = false;
timer_t deadline_timer;
struct sigaction saved_deadline;
sigset_t saved_deadline_mask;

// The highest real-time signal: the C library keeps the lowest ones for itself.
int deadline_signal() { return SIGRTMAX; }

void on_deadline(int) { deadline_flag = 1; }

}  // namespace

bool deadline_start(int milliseconds) {
    if (deadline_armed) deadline_stop();
    deadline_flag = 0;
    struct sigaction act;
    std::memset(&act, 0, sizeof act);
    act.sa_handler = on_deadline;
    sigemptyset(&act.sa_mask);
    act.sa_flags = 0;   // no SA_RESTART: the interrupted call returns EINTR
    if (sigaction(deadline_signal(), &act, &saved_deadline) != 0) return false;
    struct sigevent event;
    std::memset(&event, 0, sizeof event);
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = deadline_signal();
    event._sigev_un._tid = pid_t(syscall(SYS_gettid));
    if (timer_create(CLOCK_MONOTONIC, &event, &deadline_timer) != 0) {
        sigaction(deadline_signal(), &saved_deadline, nullptr);
        return false;
    }
    struct itimerspec when;
    std::memset(&when, 0, sizeof when);
    if (milliseconds < 1) milliseconds = 1;
    when.it_value.tv_sec = milliseconds / 1000;
    when.it_value.tv_nsec = long(milliseconds % 1000) * 1000000L;
    // Then again every 10 ms until stopped: a signal that came just before the caller
    // entered its blocking call (after it had looked at deadline_passed) is followed by
    // another, so no call stays blocked past its time.
    when.it_interval.tv_nsec = 10 * 1000000L;
    if (timer_settime(deadline_timer, 0, &when, nullptr) != 0) {
        timer_delete(deadline_timer);
        sigaction(deadline_signal(), &saved_deadline, nullptr);
        return false;
    }
    // The signal must reach this thread even where a caller had blocked it.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, deadline_signal());
    pthread_sigmask(SIG_UNBLOCK, &set, &saved_deadline_mask);
    deadline_armed = true;
    return true;
}

bool deadline_passed() { return deadline_flag != 0; }

void deadline_stop() {
    if (!deadline_armed) return;
    // Deleting the timer disarms it; a signal it sent already has reached the handler
    // (it is not blocked), so the previous handler never sees one of ours.
    timer_delete(deadline_timer);
    sigaction(deadline_signal(), &saved_deadline, nullptr);
    pthread_sigmask(SIG_SETMASK, &saved_deadline_mask, nullptr);
    deadline_armed = false;
}
