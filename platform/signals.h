// Signals while the screen layer runs: breaks, termination, crashes, and the
// terminal's resize, suspend and continue. The handlers only set flags and wake
// the key wait through a pipe; the real work is done in the wait loop.
#pragma once
#include <csignal>
#include <cstddef>

struct termios;

// Set by SIGTERM and SIGHUP (and by the end of the terminal's input): from then on
// reading a key never blocks and gives Esc, so the main loop sees break_flag and
// runs Exit.
extern volatile std::sig_atomic_t terminate_flag;
// Set by SIGWINCH, SIGTSTP and SIGCONT while the terminal handlers are installed.
extern volatile std::sig_atomic_t resize_flag;
extern volatile std::sig_atomic_t suspend_flag;
extern volatile std::sig_atomic_t continued_flag;

// SIGINT and SIGQUIT set break_flag; SIGTERM and SIGHUP set break_flag and
// terminate_flag (a SIGTERM a second or more after the first termination signal ends
// the program after restoring the terminal; a repeated SIGHUP never does, since a
// terminal that goes away sends more than one). SIGXFSZ and SIGPIPE are ignored, so
// the write fails and its failure path runs. Every other signal that ends a process
// by default (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS, SIGXCPU,
// SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSTKFLT, the
// real-time signals) removes the registered temporary files (temp_files.h), restores
// the terminal and ends the program with the default action.
void install_break_handlers();
void remove_break_handlers();

// SIGWINCH, SIGTSTP and SIGCONT: only for the terminal backend.
void install_terminal_handlers();
void remove_terminal_handlers();

// Stops the process as Ctrl-Z would (the shell that started it then has the terminal)
// and returns when it is continued: SIGTSTP with its default action, unblocked for
// the moment, whatever handler and mask were in place put back afterwards. In a
// process group without a job-control shell the stop may not happen and it returns
// at once.
void stop_self();

// The read end of the pipe the handlers write to, for poll(); -1 when none.
int signal_wake_fd();
// Empties the pipe after a wake-up.
void drain_signal_wake();
// Wakes a waiting poll() (also from a signal handler).
void signal_wake();

// What a crash or a second termination signal writes to the terminal before the
// program ends: the terminal modes to put back and the reset sequences (leave the
// alternate screen, normal cursor, attributes off). Copied; the fd stays owned by
// the caller. clear_crash_restore forgets them.
void set_crash_restore(int fd, const struct termios* modes, const char* sequence, size_t length);
void clear_crash_restore();

// A blocking system call bounded in time (the wait for a score file's lock): between
// deadline_start and deadline_stop a timer of the calling thread sends it a real-time
// signal of its own (when the time is up, then every 10 ms) whose handler does not
// restart system calls, so the call in progress returns EINTR; deadline_passed tells
// that from any other interruption. deadline_start is false when no timer can be had (the caller then
// waits some other way); the signal's previous handler is put back by deadline_stop.
bool deadline_start(int milliseconds);
bool deadline_passed();
void deadline_stop();
