// The measuring half of bench/run: runs programs and reports what it saw, one line of
// numbers per call, for the script to put side by side.
//
//   bench_driver time RUNS PROGRAM ARGS...
//       runs the program RUNS times (standard input, output and error on /dev/null);
//       prints the median wall time in ms and the largest peak resident memory in KiB.
//       Fails when a run fails.
//   bench_driver pair RUNS PROGRAM ARGS... -- REFERENCE ARGS...
//       runs the program and its reference RUNS times each, one after the other in
//       turn (so that a change in the machine's load falls on both alike); prints the
//       median ms of each and the largest peak memory in KiB of each. Fails when a run
//       fails.
//   bench_driver open RUNS NORV DATABASE MARKER [LIMIT_MS [-- REFERENCE ARGS...]]
//       starts norv on a pseudo-terminal of 80 x 25 RUNS times and waits until MARKER
//       (the first question's text) has arrived, at most LIMIT_MS (default 30000);
//       prints the median ms from the start to then, the largest peak resident
//       memory in KiB, and the bytes opening reads before the first question (the
//       database's prefix, header, grade table and index). With a reference, the
//       reference runs after each start in turn and its median ms is printed fourth;
//       "%bytes%" in its arguments becomes that byte count (head -c %bytes% DATABASE
//       reads what opening reads).
//   bench_driver screen NORV DATABASE MARKER NEXT_MARKER
//       with the first question on screen: the bytes sent for one typed answer
//       character, for the right answer (1) and Enter moving on to the next question
//       (NEXT_MARKER), and for a full redraw (SIGWINCH); prints the three counts. Each
//       step starts just after the border clock was rewritten, so its bytes are the
//       step's own.
//   bench_driver idle SECONDS NORV DATABASE MARKER
//       with the first question on screen, the CPU norv uses (from
//       /proc/PID/schedstat, in nanoseconds: clock ticks show anything under 10 ms as
//       nothing) while it waits SECONDS for a key; prints CPU ms and wall ms.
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

#include "compiler/database_reader.h"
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

// One run of a program: its wall ms; its peak memory raises *peak.
double run_once(char** argv, long* peak) {
    auto start = Clock::now();
    pid_t pid = spawn_quiet(argv);
    int status = 0;
    long rss = reap(pid, &status);
    double ms = ms_since(start);
    *peak = std::max(*peak, rss);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail(std::string(argv[0]) + " failed (status " + std::to_string(status) + ")");
    return ms;
}

int run_time(int runs, char** argv) {
    std::vector<double> times;
    long peak = 0;
    for (int r = 0; r < runs; ++r) times.push_back(run_once(argv, &peak));
    std::printf("%.3f %ld\n", median(times), peak);
    return 0;
}

// The arguments after "--" (nullptr-terminated in place); nullptr without one.
char** split_at_dashes(int argc, char** argv, int from) {
    for (int i = from; i < argc; ++i)
        if (std::strcmp(argv[i], "--") == 0) {
            argv[i] = nullptr;
            return i + 1 < argc ? argv + i + 1 : nullptr;
        }
    return nullptr;
}

int run_pair(int runs, char** program, char** reference) {
    std::vector<double> a, b;
    long peak_a = 0, peak_b = 0;
    for (int r = 0; r < runs; ++r) {
        a.push_back(run_once(program, &peak_a));
        b.push_back(run_once(reference, &peak_b));
    }
    std::printf("%.3f %.3f %ld %ld\n", median(a), median(b), peak_a, peak_b);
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

// How long a text may take to arrive on the screen.
int wait_limit_ms = 30000;

// Waits until the text has arrived after what was searched before; false after limit_ms.
bool wait_for(Session& s, const std::string& text, int limit_ms) {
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
    if (!wait_for(s, text, wait_limit_ms)) {
        std::string out;
        {
            std::lock_guard<std::mutex> g(s.pty.lock);
            out = s.pty.output;
        }
        stop_norv(s);
        fail("\"" + text + "\" did not appear on the screen within " + std::to_string(wait_limit_ms) +
             " ms (" + std::to_string(out.size()) + " bytes arrived)");
    }
}

// What opening a database reads before its first question: the prefix, header, grade
// table and index, as the database reader counts them.
long long front_bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> head(DATABASE_FRONT_MIN);
    f.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
    if (f.gcount() <= 0) fail("cannot read " + path);
    return (long long)database_front_size(head.data(), size_t(f.gcount()));
}

int run_open(int runs, const std::string& norv, const std::string& db, const std::string& marker,
             char** reference) {
    std::vector<double> times, reference_times;
    long peak = 0, reference_peak = 0;
    const long long bytes = front_bytes(db);
    for (int r = 0; r < runs; ++r) {
        Session s;
        start_norv(s, norv, db);
        need(s, marker);
        times.push_back(ms_since(s.started));
        settle(s, 100);
        peak = std::max(peak, stop_norv(s));
        if (reference) {
            std::vector<std::string> words;
            for (char** a = reference; *a; ++a)
                words.push_back(std::strcmp(*a, "%bytes%") == 0 ? std::to_string(bytes) : *a);
            std::vector<char*> args;
            for (std::string& w : words) args.push_back(w.data());
            args.push_back(nullptr);
            reference_times.push_back(run_once(args.data(), &reference_peak));
        }
    }
    std::printf("%.3f %ld %lld", median(times), peak, bytes);
    if (reference) std::printf(" %.3f", median(reference_times));
    std::printf("\n");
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

// The time a process has run on a CPU, in nanoseconds: the first field of
// /proc/PID/schedstat (the main thread's; norv has no other).
long long cpu_ns(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/schedstat";
    std::ifstream f(path);
    long long ns = -1;
    if (!(f >> ns) || ns < 0) fail("cannot read " + path + " (a kernel without schedstats?)");
    return ns;
}

int run_idle(int seconds, const std::string& norv, const std::string& db, const std::string& marker) {
    Session s;
    start_norv(s, norv, db);
    need(s, marker);
    settle(s, 300);
    long long before = cpu_ns(s.pid);
    auto start = Clock::now();
    sleep_ms(seconds * 1000);
    long long after = cpu_ns(s.pid);
    double wall = ms_since(start);
    stop_norv(s);
    std::printf("%.3f %.1f\n", double(after - before) / 1e6, wall);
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
    if (argc > 1 && std::strcmp(argv[argc - 1], "--") == 0) mode = "";   // a reference without its program
    if (mode == "time" && argc >= 4) return run_time(std::atoi(argv[2]), argv + 3);
    if (mode == "pair" && argc >= 6) {
        char** reference = split_at_dashes(argc, argv, 4);
        if (reference) return run_pair(std::atoi(argv[2]), argv + 3, reference);
    }
    if (mode == "open" && argc >= 6) {
        char** reference = split_at_dashes(argc, argv, 6);
        int plain = reference ? int(reference - argv) - 1 : argc;   // the arguments before "--"
        if (plain == 7) wait_limit_ms = std::atoi(argv[6]);
        if ((plain == 6 || plain == 7) && wait_limit_ms > 0)
            return run_open(std::atoi(argv[2]), argv[3], argv[4], argv[5], reference);
    }
    if (mode == "screen" && argc == 6) return run_screen(argv[2], argv[3], argv[4], argv[5]);
    if (mode == "idle" && argc == 6) return run_idle(std::atoi(argv[2]), argv[3], argv[4], argv[5]);
    if (mode == "students" && argc == 8)
        return run_students(std::atoi(argv[2]), argv[3], argv[4], argv[5], argv[6], argv[7]);
    std::fprintf(stderr,
                 "usage: bench_driver time RUNS PROGRAM ARGS...\n"
                 "       bench_driver pair RUNS PROGRAM ARGS... -- REFERENCE ARGS...\n"
                 "       bench_driver open RUNS NORV DATABASE MARKER [LIMIT_MS [-- REFERENCE ARGS...]]\n"
                 "       bench_driver screen NORV DATABASE MARKER NEXT_MARKER\n"
                 "       bench_driver idle SECONDS NORV DATABASE MARKER\n"
                 "       bench_driver students COUNT NORV DATABASE SCOREFILE QUESTION ANSWER\n");
    return 2;
}
