// The break handlers take over the signals that would end the program by default, but
// leave a handler the program's host installed first (a fuzzing engine keeps its alarm
// for its time-outs this way).
#include <gtest/gtest.h>

#include <csignal>

#include "winlib/platform/signals.h"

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

}  // namespace
