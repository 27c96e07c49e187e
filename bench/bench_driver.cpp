// The measuring half of bench/run: runs programs and reports what it saw, one line of
// numbers per call, for the script to put side by side.
//
//   bench_driver time RUNS PROGRAM ARGS...
//       runs the program RUNS times (standard input, output and error on /dev/null);
//       prints the median wall time in ms and the largest peak resident memory in KiB.
//       Fails when a run fails.
//   bench_driver open RUNS NORV DATABASE MARKER
//       starts norv on a pseudo-terminal of 80 x 25 RUNS times and waits until MARKER
//       (the first question's text) has arrived; prints the median ms from the start to
//       then and the largest peak resident memory in KiB.
//   bench_driver screen NORV DATABASE MARKER NEXT_MARKER
//       with the first question on screen: the bytes sent for one typed answer
//       character, for the right answer (1) and Enter moving on to the next question
//       (NEXT_MARKER), and for a full redraw (SIGWINCH); prints the three counts. Each
//       step starts just after the border clock was rewritten, so its bytes are the
//       step's own.
//   bench_driver idle SECONDS NORV DATABASE MARKER
//       with the first question on screen, the CPU norv uses (from /proc/PID/stat)
//       while it waits SECONDS for a key; prints CPU ms and wall ms.
//   bench_driver students COUNT NORV DATABASE SCOREFILE QUESTION ANSWER
//       COUNT students on COUNT terminals type their names and the answer to the one
//       question; then all press Enter at once. Prints the ms until the last record
//       was written, the records written, and how many students were asked whether
//       to try again (the lock stayed busy through a whole series of attempts).
// The environment passes through (the script sets HOME and NORV_SHARED).
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/harness/pty.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "bench_driver: %s\n", what.c_str());
    std::exit(1);
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Waits for a child; its peak resident memory in KiB, and the exit status.
long reap(pid_t pid, int* status) {
    struct rusage usage {};
    while (wait4(pid, status, 0, &usage) < 0)
        if (errno != EINTR) fail("wait4: " + std::string(std::strerror(errno)));
    return usage.ru_maxrss;
}

// A program run against /dev/null.
pid_t spawn_quiet(char** argv) {
    pid_t pid = fork();
    if (pid < 0) fail("fork");
    if (pid == 0) {
        int null = ::open("/dev/null", O_RDWR);
        if (null < 0) _exit(126);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execv(argv[0], argv);
        execvp(argv[0], argv);
        _exit(127);
    }
    return pid;
}

int run_time(int runs, char** argv) {
    std::vector<double> times;
    long peak = 0;
    for (int r = 0; r < runs; ++r) {
        auto start = Clock::now();
        pid_t pid = spawn_quiet(argv);
        int status = 0;
        long rss = reap(pid, &status);
        times.push_back(ms_since(start));
        peak = std::max(peak, rss);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            fail(std::string(argv[0]) + " failed (status " + std::to_string(status) + ")");
    }
    std::printf("%.3f %ld\n", median(times), peak);
    return 0;
}

// norv on a terminal of its own.
struct Session {
    TestPty pty;
    pid_t pid = -1;
    Clock::time_point started;
    size_t seen = 0;   // how far the output has been searched
};

void start_norv(Session& s, const std::string& norv, const std::string& database) {
    if (!pty_open(s.pty, 25, 80)) fail("no pseudo-terminal");
    pty_start_reading(s.pty);
    s.started = Clock::now();
    s.pid = fork();
    if (s.pid < 0) fail("fork");
    if (s.pid == 0) {
        setsid();
        ioctl(s.pty.slave, TIOCSCTTY, 0);
        dup2(s.pty.slave, 0);
        dup2(s.pty.slave, 1);
        dup2(s.pty.slave, 2);
        if (s.pty.slave > 2) close(s.pty.slave);
        close(s.pty.master);
        setenv("TERM", "xterm-256color", 1);
        unsetenv("LINES");
        unsetenv("COLUMNS");
        execl(norv.c_str(), norv.c_str(), database.c_str(), (char*)nullptr);
        _exit(127);
    }
}

// Waits until the text has arrived after what was searched before; false after limit_ms.
bool wait_for(Session& s, const std::string& text, int limit_ms = 30000) {
    auto start = Clock::now();
    for (;;) {
        {
            std::lock_guard<std::mutex> g(s.pty.lock);
            size_t from = s.seen > text.size() ? s.seen - text.size() : 0;
            size_t at = s.pty.output.find(text, from);
            if (at != std::string::npos) {
                s.seen = at + text.size();
                return true;
            }
            s.seen = s.pty.output.size();
        }
        if (ms_since(start) > limit_ms) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// The output size once nothing has arrived for quiet_ms.
size_t settle(Session& s, int quiet_ms = 400) { return pty_settle(s.pty, quiet_ms, 10000).size(); }

long stop_norv(Session& s) {
    int status = 0;
    kill(s.pid, SIGKILL);
    long rss = reap(s.pid, &status);
    pty_close_master(s.pty);
    return rss;
}

void need(Session& s, const std::string& text) {
    if (!wait_for(s, text)) {
        std::string out;
        {
            std::lock_guard<std::mutex> g(s.pty.lock);
            out = s.pty.output;
        }
        stop_norv(s);
        fail("\"" + text + "\" did not appear on the screen (" + std::to_string(out.size()) +
             " bytes arrived)");
    }
}

int run_open(int runs, const std::string& norv, const std::string& db, const std::string& marker) {
    std::vector<double> times;
    long peak = 0;
    for (int r = 0; r < runs; ++r) {
        Session s;
        start_norv(s, norv, db);
        need(s, marker);
        times.push_back(ms_since(s.started));
        settle(s, 100);
        peak = std::max(peak, stop_norv(s));
    }
    std::printf("%.3f %ld\n", median(times), peak);
    return 0;
}

// The clock in the window's border is rewritten once a second: waits for the next
// rewrite (at most 1.5 s) and its end, so that a step measured right after it is done
// long before the one after.
size_t after_clock_tick(Session& s) {
    size_t before = pty_settle(s.pty, 0, 0).size();
    auto start = Clock::now();
    while (ms_since(start) < 1500 && pty_settle(s.pty, 0, 0).size() == before)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    return settle(s, 30);
}

int run_screen(const std::string& norv, const std::string& db, const std::string& marker,
               const std::string& next_marker) {
    Session s;
    start_norv(s, norv, db);
    need(s, marker);
    settle(s);
    size_t shown = after_clock_tick(s);
    if (!pty_type(s.pty, "x")) fail("cannot type");
    size_t typed = settle(s, 150);
    if (!pty_type(s.pty, "\x7f")) fail("cannot type");   // the x erased again
    settle(s, 150);
    size_t answered = after_clock_tick(s);
    s.seen = answered;
    if (!pty_type(s.pty, "1\r")) fail("cannot type");      // the right answer, Enter
    need(s, next_marker);
    size_t moved = settle(s, 150);
    size_t before_redraw = after_clock_tick(s);
    kill(s.pid, SIGWINCH);
    size_t redrawn = settle(s, 150);
    stop_norv(s);
    std::printf("%zu %zu %zu\n", typed - shown, moved - answered, redrawn - before_redraw);
    return 0;
}

// utime + stime of a process, in clock ticks.
long long cpu_ticks(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');
    if (close == std::string::npos) fail("cannot read /proc/" + std::to_string(pid) + "/stat");
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    // Fields after the name start at 3 (state); utime is 14 and stime 15.
    for (int n = 3; n <= 15 && rest >> field; ++n) {
        if (n == 14) utime = std::atoll(field.c_str());
        if (n == 15) stime = std::atoll(field.c_str());
    }
    return utime + stime;
}

int run_idle(int seconds, const std::string& norv, const std::string& db, const std::string& marker) {
    Session s;
    start_norv(s, norv, db);
    need(s, marker);
    settle(s, 300);
    long long before = cpu_ticks(s.pid);
    auto start = Clock::now();
    sleep_ms(seconds * 1000);
    long long after = cpu_ticks(s.pid);
    double wall = ms_since(start);
    stop_norv(s);
    double tick_ms = 1000.0 / double(sysconf(_SC_CLK_TCK));
    std::printf("%.1f %.1f\n", double(after - before) * tick_ms, wall);
    return 0;
}

int whole_records(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const std::string end = "\r\n" + std::string(70, '*') + "\r\n\r\n";
    int n = 0;
    for (size_t at = text.find(end); at != std::string::npos; at = text.find(end, at + end.size())) ++n;
    return n;
}

int run_students(int count, const std::string& norv, const std::string& db, const std::string& scores,
                 const std::string& question, const std::string& answer) {
    std::vector<std::unique_ptr<Session>> students;
    for (int i = 0; i < count; ++i) {
        students.push_back(std::make_unique<Session>());
        Session& s = *students.back();
        start_norv(s, norv, db);
        need(s, "Please Enter Your Name");
        settle(s, 150);
        pty_type(s.pty, "Student " + std::to_string(100 + i) + "\r");
        need(s, question);
        settle(s, 150);
        pty_type(s.pty, answer);
    }
    for (auto& s : students) settle(*s, 150);
    int before = whole_records(scores);
    auto start = Clock::now();
    for (auto& s : students) pty_type(s->pty, "\r");
    // Until every record is there, or nothing new has come for 15 s (longer than a
    // series of ten attempts with their pauses).
    int written = before;
    double last_ms = 0;
    while (written < before + count && ms_since(start) - last_ms < 15000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        int now = whole_records(scores);
        if (now != written) last_ms = ms_since(start);
        written = now;
    }
    int asked = 0;   // students told the file stayed busy and asked whether to try again
    for (auto& s : students) {
        std::lock_guard<std::mutex> g(s->pty.lock);
        if (s->pty.output.find("Do you wish to try again?") != std::string::npos) ++asked;
    }
    for (auto& s : students) stop_norv(*s);
    std::printf("%.1f %d %d\n", last_ms, written - before, asked);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "time" && argc >= 4) return run_time(std::atoi(argv[2]), argv + 3);
    if (mode == "open" && argc == 6) return run_open(std::atoi(argv[2]), argv[3], argv[4], argv[5]);
    if (mode == "screen" && argc == 6) return run_screen(argv[2], argv[3], argv[4], argv[5]);
    if (mode == "idle" && argc == 6) return run_idle(std::atoi(argv[2]), argv[3], argv[4], argv[5]);
    if (mode == "students" && argc == 8)
        return run_students(std::atoi(argv[2]), argv[3], argv[4], argv[5], argv[6], argv[7]);
    std::fprintf(stderr,
                 "usage: bench_driver time RUNS PROGRAM ARGS...\n"
                 "       bench_driver open RUNS NORV DATABASE MARKER\n"
                 "       bench_driver screen NORV DATABASE MARKER NEXT_MARKER\n"
                 "       bench_driver idle SECONDS NORV DATABASE MARKER\n"
                 "       bench_driver students COUNT NORV DATABASE SCOREFILE QUESTION ANSWER\n");
    return 2;
}
