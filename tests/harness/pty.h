// A pseudo-terminal for tests of the terminal console: the program side (slave) is
// handed to the console, and a thread collects what arrives on the master side.
#pragma once
#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

struct TestPty {
    int master = -1;
    int slave = -1;
    std::thread reader;
    std::mutex lock;
    std::string output;
    std::atomic<bool> stop{false};
    std::atomic<long long> last_byte_ns{0};

    TestPty() = default;
    TestPty(const TestPty&) = delete;
    TestPty& operator=(const TestPty&) = delete;
    ~TestPty();
};

// Opens both sides with the given window size; false when the system has no ptys.
bool pty_open(TestPty& pty, int rows = 25, int columns = 80);
void pty_set_size(TestPty& pty, int rows, int columns);
// Starts the thread that reads the master side into pty.output.
void pty_start_reading(TestPty& pty);
// Waits until nothing has arrived for quiet_ms (at most limit_ms), then returns all
// output so far.
std::string pty_settle(TestPty& pty, int quiet_ms = 150, int limit_ms = 3000);
// Writes bytes as if typed at the terminal; false when not all were written.
bool pty_type(TestPty& pty, const std::string& bytes);
// Stops the reader and closes the master side (the terminal goes away).
void pty_close_master(TestPty& pty);
