// The break handlers take over the signals that would end the program by default, but
// leave a handler the program's host installed first (a fuzzing engine keeps its alarm
// for its time-outs this way).
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/signals.h"

namespace {

volatile std::sig_atomic_t alarms = 0;
void host_alarm(int) { alarms = alarms + 1; }

TEST(SignalHosts, AHandlerInstalledBeforeStaysAndADefaultOneIsTaken) {
    struct sigaction host = {}, before_usr2 = {}, now = {};
    host.sa_handler = host_alarm;
    sigemptyset(&host.sa_mask);
    ASSERT_EQ(sigaction(SIGALRM, &host, nullptr), 0);
    ASSERT_EQ(sigaction(SIGUSR2, nullptr, &before_usr2), 0);
    ASSERT_EQ(before_usr2.sa_handler, SIG_DFL);

    install_break_handlers();
    ASSERT_EQ(sigaction(SIGALRM, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, host_alarm) << "the host's alarm handler was replaced";
    raise(SIGALRM);
    EXPECT_EQ(alarms, 1);
    ASSERT_EQ(sigaction(SIGUSR2, nullptr, &now), 0);
    EXPECT_NE(now.sa_handler, SIG_DFL) << "a default-fatal signal was not taken over";
    remove_break_handlers();

    ASSERT_EQ(sigaction(SIGUSR2, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
    ASSERT_EQ(sigaction(SIGALRM, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, host_alarm);
    signal(SIGALRM, SIG_DFL);
}

// A bounded wait: a read that nobody answers returns EINTR when its time is up, under
// the break handlers (whose real-time handler ends the program) as without them, and
// the handler that was there before is back afterwards; a wait that ended at once
// leaves no signal behind.
TEST(SignalHosts, ADeadlineEndsABlockingCallAndLeavesNothingBehind) {
    for (bool handlers : {false, true}) {
        SCOPED_TRACE(handlers ? "break handlers" : "no handlers");
        if (handlers) install_break_handlers();
        struct sigaction before = {}, after = {};
        ASSERT_EQ(sigaction(SIGRTMAX, nullptr, &before), 0);
        int pipe_fds[2];
        ASSERT_EQ(pipe(pipe_fds), 0);
        for (int ms : {30, 200}) {
            auto start = std::chrono::steady_clock::now();
            ASSERT_TRUE(deadline_start(ms));
            char byte;
            ssize_t n;
            do {
                n = read(pipe_fds[0], &byte, 1);
            } while (n < 0 && errno == EINTR && !deadline_passed());
            int error = errno;
            deadline_stop();
            auto took = std::chrono::steady_clock::now() - start;
            EXPECT_EQ(n, -1);
            EXPECT_EQ(error, EINTR);
            EXPECT_GE(took, std::chrono::milliseconds(ms));
            EXPECT_LT(took, std::chrono::milliseconds(ms + 500));
        }
        // Started and stopped at once: nothing comes later.
        ASSERT_TRUE(deadline_start(1));
        deadline_stop();
        usleep(30 * 1000);
        ASSERT_EQ(sigaction(SIGRTMAX, nullptr, &after), 0);
        EXPECT_EQ(after.sa_handler, before.sa_handler);
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        if (handlers) remove_break_handlers();
    }
}

volatile std::sig_atomic_t own_tstp = 0;
void own_tstp_handler(int) { own_tstp = 1; }

// Ctrl-Z's stop: the process really stops (whatever handler and mask it had), goes
// on when continued, and has its handler and mask back, the handler never called.
TEST(SignalHosts, StopSelfStopsAndPutsTheHandlerAndTheMaskBack) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setpgid(0, 0);   // a group of its own, not orphaned: the stop is not discarded
        struct sigaction act = {};
        act.sa_handler = own_tstp_handler;
        sigemptyset(&act.sa_mask);
        sigaction(SIGTSTP, &act, nullptr);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGTSTP);
        sigprocmask(SIG_BLOCK, &set, nullptr);
        stop_self();
        struct sigaction now = {};
        sigaction(SIGTSTP, nullptr, &now);
        sigset_t mask;
        sigprocmask(SIG_BLOCK, nullptr, &mask);
        int code = 0;
        if (now.sa_handler != own_tstp_handler) code |= 1;
        if (!sigismember(&mask, SIGTSTP)) code |= 2;
        if (own_tstp) code |= 4;
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status)) << "status " << status;
    EXPECT_EQ(WSTOPSIG(status), SIGTSTP);
    kill(pid, SIGCONT);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: handler not put back, 2: mask not put back, 4: handler called";
}

}  // namespace
