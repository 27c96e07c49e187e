// The break handlers take over the signals that would end the program by default, but
// leave a handler the program's host installed first (a fuzzing engine keeps its alarm
// for its time-outs this way).
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cerrno>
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

}  // namespace
