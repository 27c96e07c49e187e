/*
 * Plays the user's side of a terminal: it opens a pseudo-terminal pair, gathers what arrives on
 * the master in a background thread and types bytes into it. Call pty_open first, then
 * pty_start_reading, since pty_settle just watches what that thread records. The collected text is
 * shared under the lock, while the stop flag and the time of the last byte are atomics.
 */
#include "tests/harness/pty.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

long long now_ns() { return Clock::now().time_since_epoch().count(); }

}  // namespace

bool pty_open(TestPty& pty, int rows, int columns) {
    pty.master = posix_openpt(O_RDWR | O_NOCTTY);
    if (pty.master < 0 || grantpt(pty.master) != 0 || unlockpt(pty.master) != 0) return false;
    const char* name = ptsname(pty.master);
    if (name == nullptr) return false;
    pty.slave = ::open(name, O_RDWR | O_NOCTTY);
    if (pty.slave < 0) return false;
    pty_set_size(pty, rows, columns);
    return true;
}

void pty_set_size(TestPty& pty, int rows, int columns) {
    struct winsize ws = {};
    ws.ws_row = (unsigned short)rows;
    ws.ws_col = (unsigned short)columns;
    ioctl(pty.master, TIOCSWINSZ, &ws);
}

void pty_start_reading(TestPty& pty) {
    pty.reader = std::thread([&pty] {
        char buffer[4096];
        while (!pty.stop) {
            struct pollfd p = {pty.master, POLLIN, 0};
            // The 20 ms limit lets the loop notice stop soon even when nothing arrives.
            if (poll(&p, 1, 20) <= 0) continue;
            ssize_t n = read(pty.master, buffer, sizeof buffer);
            if (n <= 0) {
                // With the other side closed poll returns at once, so a short sleep keeps the loop
                // from spinning.
                if (p.revents & (POLLHUP | POLLERR))
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            std::lock_guard<std::mutex> g(pty.lock);
            pty.output.append(buffer, size_t(n));
            pty.last_byte_ns = now_ns();
        }
    });
}

std::string pty_settle(TestPty& pty, int quiet_ms, int limit_ms) {
    auto start = Clock::now();
    // Starting the quiet time now gives output still on its way quiet_ms to arrive.
    pty.last_byte_ns = now_ns();
    while (Clock::now() - start < std::chrono::milliseconds(limit_ms)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (now_ns() - pty.last_byte_ns > quiet_ms * 1'000'000LL) break;
    }
    std::lock_guard<std::mutex> g(pty.lock);
    return pty.output;
}

bool pty_type(TestPty& pty, const std::string& bytes) {
    return write(pty.master, bytes.data(), bytes.size()) == ssize_t(bytes.size());
}

void pty_close_master(TestPty& pty) {
    // The thread must have ended before the descriptor it reads is closed.
    pty.stop = true;
    if (pty.reader.joinable()) pty.reader.join();
    if (pty.master >= 0) ::close(pty.master);
    pty.master = -1;
}

TestPty::~TestPty() {
    pty_close_master(*this);
    if (slave >= 0) ::close(slave);
}
