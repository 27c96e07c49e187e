// Whole-program test driver on a real xterm; see xterm.h.
#include "tests/harness/xterm.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/harness/harness_util.h"

// The C library's own list of environment strings, ended by a null pointer; POSIX leaves it to the
// program to declare it.
extern char** environ;

namespace {

using harness::Clock;
using harness::make_writable;
using harness::ms_since;
using harness::read_file;
using harness::sh_quote;
using harness::sleep_ms;
using harness::trim_right;
using harness::write_file;
constexpr int kPollMs = 50;
constexpr int kToolTimeoutMs = 10000;
// Bounds two waits: for Xvfb to report its display, and for the script in the xterm to create its
// "started" file.
constexpr int kServerStartMs = 10000;

// Builds a failed result. Functions here return empty braces for success, so callers can test a
// result with a plain !r.
XtermResult fail(std::string message) { return XtermResult{false, std::move(message)}; }

bool on_path(const char* program) {
    const char* path = getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // The <= lets the last directory be tried, since end then equals the length. With
    // "/usr/bin:/bin" (13 characters) the first pass ends at 8, the second runs from 9 to 13, and
    // start becomes 14, which stops the loop.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// The environment of the processes the harness starts: the test's, without the
// terminal's own variables, with the given ones on top.
std::vector<std::string> environment(const std::vector<std::pair<std::string, std::string>>& set) {
    // TMUX, WINDOWID and the like describe the terminal the test was started from and would
    // mislead programs in the new xterm. ENV and BASH_ENV name files that shells read at startup,
    // which could change how the script behaves.
    static const char* const dropped[] = {"TERM", "TMUX", "TMUX_PANE", "LINES", "COLUMNS", "DISPLAY",
                                          "XAUTHORITY", "WINDOWID", "ENV", "BASH_ENV"};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string_view entry(*e);
        std::string_view name = entry.substr(0, entry.find('='));
        // LC_ variables take precedence over LANG, so an inherited one would defeat the LANG that
        // xterm_start sets.
        bool drop = name.substr(0, 3) == "LC_";
        for (const char* d : dropped) drop = drop || name == d;
        // An inherited variable that is also in the set is left out, so that the child does not
        // get two entries of one name.
        for (const auto& [n, v] : set) drop = drop || name == n;
        if (!drop) env.emplace_back(entry);
    }
    for (const auto& [n, v] : set) env.push_back(n + "=" + v);
    return env;
}

// Starts a program without a shell; output to the log file, input from nothing.
// extra_fd, when not negative, is handed to the child as fd 3.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::string& log, int extra_fd = -1) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // O_APPEND lets successive runs share one log: each xdotool call adds to tools.log, and stdout
    // and stderr do not overwrite each other.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (extra_fd >= 0) posix_spawn_file_actions_adddup2(&actions, extra_fd, 3);
    std::vector<char*> args;
    // The pointers refer to the strings in argv and env, which must stay unchanged until
    // posix_spawnp returns. The const_cast only meets the interface; the strings are not written
    // to.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t child = -1;
    // posix_spawnp returns an error number instead of setting errno, so success is rc == 0. The
    // program is looked up on the test's own PATH, the same one on_path searches.
    int rc = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? child : -1;
}

// Waits for a child of ours; true when it ended within the time (status in *status).
bool wait_child(pid_t pid, int timeout_ms, int* status) {
    auto start = Clock::now();
    for (;;) {
        // WNOHANG makes this a poll, so the time limit can be kept. The child is asked about
        // before the clock is read, so even a limit of 0 notices one that has already ended.
        // Success also reaps the child.
        pid_t got = waitpid(pid, status, WNOHANG);
        if (got == pid) return true;
        // On this path waitpid has not filled in *status, so the caller's initial value stands.
        if (got < 0 && errno != EINTR) return true;  // not ours any more
        if (ms_since(start) >= timeout_ms) return false;
        sleep_ms(10);
    }
}

void end_child(pid_t* pid) {
    // The guard matters: kill with 0 signals the test's own process group, and with -1 every
    // process the user may signal. Since the number is set to -1 at the end, a second call does
    // nothing.
    if (*pid <= 0) return;
    int status = 0;
    // SIGTERM first gives the process up to 3 s to clean up; SIGKILL follows only if it is still
    // there.
    kill(*pid, SIGTERM);
    if (!wait_child(*pid, 3000, &status)) {
        kill(*pid, SIGKILL);
        wait_child(*pid, 3000, &status);
    }
    *pid = -1;
}

// A process as /proc shows it: its parent and its start time (which tells it from a
// later process of the same number).
struct ProcessEntry {
    pid_t pid;
    pid_t parent;
    unsigned long long start;
};

bool read_process(pid_t pid, ProcessEntry* entry) {
    std::string stat;
    if (!read_file("/proc/" + std::to_string(pid) + "/stat", &stat)) return false;
    // The second field is the program name in parentheses and may itself hold spaces or ')', so
    // the last ')' is taken. In "12 (a) b) S 7 ..." the text after it starts at the state "S",
    // followed by the parent 7.
    size_t close = stat.rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream in(stat.substr(close + 2));
    std::string field;
    char state = 0;
    long parent = 0;
    in >> state >> parent;
    for (int i = 0; i < 18 && in >> field; ++i) {  // fields 5 to 22: the start time
    }
    entry->pid = pid;
    entry->parent = pid_t(parent);
    entry->start = std::strtoull(field.c_str(), nullptr, 10);
    // A zombie counts as gone: it has already ended and only waits to be reaped by its parent.
    return state != 'Z';
}

// Every process below the given one. script(1) and the programs it runs outlive a
// closed xterm, so they are ended here, by their process numbers.
std::vector<ProcessEntry> descendants(pid_t root) {
    std::vector<ProcessEntry> all, found;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = e.path().filename().string();
        // Only all-digit names in /proc are processes; entries such as "self" or "meminfo" are
        // skipped.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        ProcessEntry p;
        // A process may end between the listing and this read; it is then left out.
        if (read_process(pid_t(std::atol(name.c_str())), &p)) all.push_back(p);
    }
    std::vector<pid_t> parents = {root};
    // Breadth-first walk: parents grows while it is being read, so the loop uses an index and
    // checks the size anew each time. If the root 10 has child 11, and 11 has child 12, the list
    // becomes 10, 11, 12. The root itself is not put in found.
    for (size_t i = 0; i < parents.size(); ++i)
        for (const ProcessEntry& p : all)
            if (p.parent == parents[i]) {
                found.push_back(p);
                parents.push_back(p.pid);
            }
    return found;
}

void end_descendants(const std::vector<ProcessEntry>& processes) {
    for (const ProcessEntry& p : processes) {
        ProcessEntry now;
        // The number may have passed to another process since the list was made; an equal start
        // time shows that it is still the same one. These are not children of the test, so they
        // are not waited for.
        if (read_process(p.pid, &now) && now.start == p.start) kill(p.pid, SIGKILL);
    }
}

// Runs an X client to its end.
XtermResult run_tool(const XtermRun& run, const std::vector<std::string>& argv) {
    pid_t pid = spawn(argv, environment({{"DISPLAY", run.display}}), xterm_harness_path(run, "tools.log"));
    if (pid < 0) return fail("cannot run " + argv[0]);
    int status = 0;
    if (!wait_child(pid, kToolTimeoutMs, &status)) {
        kill(pid, SIGKILL);
        wait_child(pid, 3000, &status);
        return fail(argv[0] + " did not finish");
    }
    // A client ended by a signal has no exit status and counts as failed too.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return fail(argv[0] + " failed");
    return {};
}

// A directory that already exists is accepted. Mode 0700 keeps other users out.
bool make_dir(const std::string& path) { return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST; }

// Starts Xvfb on a display it finds free itself (-displayfd) and waits until it
// reports the display, which it does once it accepts clients.
XtermResult start_server(XtermRun& run) {
    int report[2];
    // O_CLOEXEC keeps both pipe ends out of child processes, apart from the copy that spawn places
    // at fd 3, the number named in the -displayfd argument.
    if (pipe2(report, O_CLOEXEC) != 0) return fail(std::string("pipe: ") + strerror(errno));
    run.xvfb_pid = spawn({"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "800x600x24"},
                         environment({}), xterm_harness_path(run, "xvfb.log"), report[1]);
    // Once this copy is closed, Xvfb holds the only write end. If it dies early, read returns 0
    // and the loop ends at once instead of running out its time.
    close(report[1]);
    if (run.xvfb_pid < 0) {
        close(report[0]);
        return fail("cannot start Xvfb");
    }
    std::string number;
    auto start = Clock::now();
    while (ms_since(start) < kServerStartMs) {
        pollfd p = {report[0], POLLIN, 0};
        int n = poll(&p, 1, kPollMs);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) continue;
        char buf[32];
        ssize_t got = read(report[0], buf, sizeof buf);
        if (got <= 0) break;
        number.append(buf, size_t(got));
        // The number may arrive in several pieces; the newline marks its end. "99\n" becomes "99"
        // below, and the display ":99".
        if (number.find('\n') != std::string::npos) break;
    }
    close(report[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
    if (number.empty()) {
        end_child(&run.xvfb_pid);
        std::string log;
        read_file(xterm_harness_path(run, "xvfb.log"), &log);
        return fail("Xvfb did not start: " + log.substr(0, 400));
    }
    run.display = ":" + number;
    return {};
}

}  // namespace

// Cleans up even when a failed ASSERT leaves the test early. After an explicit xterm_stop there is
// nothing left to end, so running it again here is harmless.
XtermRun::~XtermRun() { xterm_stop(*this); }

std::string xterm_path(const XtermRun& run, std::string_view name) { return run.work_dir + "/" + std::string(name); }

std::string xterm_harness_path(const XtermRun& run, std::string_view name) {
    return run.harness_dir + "/" + std::string(name);
}

std::string xterm_quote(std::string_view s) { return sh_quote(s); }

XtermResult xterm_prepare(XtermRun& run) {
    // A set display means the server was already started, so xterm_start can call this again after
    // XTERM_REQUIRE at no cost. xterm_stop clears it.
    if (!run.display.empty()) return {};
    for (const char* tool : {"Xvfb", "xterm", "xdotool", "script"})
        if (!on_path(tool)) return fail(std::string(tool) + " is not installed (./setup installs it)");
    // After a failed server start the directory stays set, and another attempt uses it again.
    if (run.dir.empty()) {
        const char* tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/norv-xterm-XXXXXX";
        // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated
        // copy.
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (!mkdtemp(buf.data())) return fail("cannot create a directory from " + pattern + ": " + strerror(errno));
        // Set before the subdirectories are made, so that xterm_stop removes the directory even if
        // one of them fails.
        run.dir = buf.data();
        run.work_dir = run.dir + "/work";
        run.home_dir = run.dir + "/home";
        run.harness_dir = run.dir + "/h";
        // mkdir makes one level at a time, so home must come before home/.config.
        for (const std::string& d : {run.work_dir, run.home_dir, run.home_dir + "/.config", run.dir + "/tmp",
                                     run.harness_dir}) {
            if (!make_dir(d)) return fail("cannot create " + d + ": " + strerror(errno));
        }
    }
    return start_server(run);
}

XtermResult xterm_start(XtermRun& run, const XtermOptions& options) {
    if (XtermResult r = xterm_prepare(run); !r) return r;
    // Taken before the script can change anything, and once per run: a second start keeps the
    // first snapshot for the comparison in xterm_stop.
    if (!run.package_config.taken) run.package_config = harness::package_config_snapshot();
    std::string started = xterm_harness_path(run, "started");
    // The file "started" is created after the cd and before the test's own script, so its presence
    // shows that the shell is running in the work directory.
    std::string script = "#!/bin/sh\ncd " + xterm_quote(run.work_dir) + " || exit 1\n: > " +
                         xterm_quote(started) + "\n" + options.script;
    std::string script_path = xterm_harness_path(run, "script.sh");
    if (!write_file(script_path, script, 0700)) return fail("cannot write " + script_path);

    std::string print_tmp = xterm_harness_path(run, "print.tmp");
    std::string print_done = xterm_harness_path(run, "print.txt");
    // The print command writes to print.tmp and renames it, so print.txt only ever appears
    // complete. The mv runs once cat sees the end of its input, which needs xterm to close the
    // pipe after each print; printerAutoClose asks for that.
    std::vector<std::string> argv = {
        "xterm", "-geometry", "80x25+0+0", "-name", "xterm",
        "-xrm", "XTerm*printerCommand: cat > " + xterm_quote(print_tmp) + " && mv " + xterm_quote(print_tmp) +
                    " " + xterm_quote(print_done),
        "-xrm", "XTerm*printAttributes: 0",
        "-xrm", "XTerm*printerAutoClose: true",
        "-xrm", "XTerm*VT100.translations: #override Ctrl Shift Alt <Key>P: print()",
    };
    argv.insert(argv.end(), options.xterm_args.begin(), options.xterm_args.end());
    // xterm takes everything after -e as the command to run, so this must come last, behind the
    // test's extra arguments.
    argv.insert(argv.end(), {"-e", script_path});
    // XENVIRONMENT names a file of additional X resources; a path that does not exist keeps
    // per-host settings from changing the xterm.
    std::vector<std::pair<std::string, std::string>> env = {
        {"DISPLAY", run.display},
        {"LANG", "C.UTF-8"},
        {"HOME", run.home_dir},
        {"XDG_CONFIG_HOME", run.home_dir + "/.config"},
        {"TMPDIR", run.dir + "/tmp"},
        {"SHELL", "/bin/sh"},
        {"XENVIRONMENT", "/nonexistent"},
    };
    env.insert(env.end(), options.env.begin(), options.env.end());
    run.xterm_pid = spawn(argv, environment(env), xterm_harness_path(run, "xterm.log"));
    if (run.xterm_pid < 0) return fail("cannot start xterm");
    std::string ignored;
    if (XtermResult r = xterm_wait_for_file(run, started, &ignored, kServerStartMs); !r) {
        std::string log;
        read_file(xterm_harness_path(run, "xterm.log"), &log);
        return fail("the script in the xterm did not start: " + log.substr(0, 400));
    }
    // No window manager: the keyboard goes to the window under the pointer.
    return run_tool(run, {"xdotool", "mousemove", "--sync", "40", "40"});
}

XtermResult xterm_keys(XtermRun& run, const std::vector<std::string>& keys) {
    // The 30 ms between keys count towards run_tool's limit of 10 s, so a list of 300 keys already
    // takes about 9 s.
    std::vector<std::string> argv = {"xdotool", "key", "--delay", "30"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    return run_tool(run, argv);
}

XtermResult xterm_type(XtermRun& run, std::string_view text) {
    // The text is one argument and passes through no shell, so spaces and quotes need no escaping.
    return run_tool(run, {"xdotool", "type", "--delay", "30", std::string(text)});
}

std::vector<std::string> xterm_screen(XtermRun& run) {
    std::string done = xterm_harness_path(run, "print.txt");
    // The previous print must go first, or the loop below would return an old screen at once.
    unlink(done.c_str());
    ++run.prints;
    if (!run_tool(run, {"xdotool", "key", "ctrl+shift+alt+p"})) return {};
    std::string text;
    auto start = Clock::now();
    while (!read_file(done, &text)) {
        // An empty result stands for a failed read; xterm_wait_for simply tries again.
        if (ms_since(start) > 5000) return {};
        sleep_ms(20);
    }
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(trim_right(line));
    return lines;
}

std::string xterm_dump(const std::vector<std::string>& screen) {
    std::string out;
    for (size_t r = 0; r < screen.size(); ++r) {
        char label[24];
        // Rows count from 0 and the label is two wide: row 3 starts with " 3|". The 24 bytes also
        // hold the longest 64-bit number.
        std::snprintf(label, sizeof label, "%2zu|", r);
        out += label + screen[r] + "\n";
    }
    return out;
}

XtermResult xterm_wait_for(XtermRun& run, const std::function<bool(const std::vector<std::string>&)>& condition,
                           std::string_view what, int timeout_ms) {
    auto start = Clock::now();
    std::vector<std::string> screen;
    for (;;) {
        screen = xterm_screen(run);
        // The condition is never called with an empty screen, so it may look at the first row
        // without a check.
        if (!screen.empty() && condition(screen)) return {};
        // The time is checked only between screen reads, so the condition gets at least one try,
        // and a slow read can overrun the limit.
        if (ms_since(start) >= timeout_ms) break;
        sleep_ms(kPollMs);
    }
    return fail("waited in vain for " + std::string(what) + "; the xterm shows:\n" + xterm_dump(screen));
}

XtermResult xterm_wait_for_text(XtermRun& run, std::string_view text, int timeout_ms) {
    // The text must lie within one row; text that wraps onto the next is not found. Capturing the
    // view is fine because the wait finishes before this function returns.
    return xterm_wait_for(
        run,
        [text](const std::vector<std::string>& screen) {
            for (const std::string& line : screen)
                if (line.find(text) != std::string::npos) return true;
            return false;
        },
        "\"" + std::string(text) + "\"", timeout_ms);
}

XtermResult xterm_wait_for_file(XtermRun& run, const std::string& path, std::string* contents, int timeout_ms) {
    auto start = Clock::now();
    while (!read_file(path, contents)) {
        if (ms_since(start) >= timeout_ms) return fail(path + " was not written");
        int status = 0;
        // The check for > 0 is needed because waitpid with -1 would reap any child, Xvfb included.
        // The call also reaps the xterm, so its number is dropped to keep xterm_stop from
        // signalling a later process that received it.
        if (run.xterm_pid > 0 && waitpid(run.xterm_pid, &status, WNOHANG) == run.xterm_pid) {
            run.xterm_pid = -1;
            return fail("the xterm ended before " + path + " was written");
        }
        sleep_ms(20);
    }
    return {};
}

XtermResult xterm_wait_for_bytes(const std::string& path, std::string_view bytes, size_t offset, int timeout_ms) {
    auto start = Clock::now();
    std::string contents;
    for (;;) {
        // The match must start at or after the offset. In "abcabc", "abc" is found from offset 3
        // but not from 4.
        if (read_file(path, &contents) && contents.size() > offset &&
            contents.find(bytes, offset) != std::string::npos)
            return {};
        if (ms_since(start) >= timeout_ms) break;
        sleep_ms(20);
    }
    std::string seen = contents.size() > offset ? contents.substr(offset) : std::string();
    std::string printable;
    // Makes control bytes readable: escape shows as \e, and carriage return (13) as ^M, since 13 +
    // 64 is 'M'. The unsigned type keeps UTF-8 bytes from counting as negative and so as control
    // bytes.
    for (unsigned char c : seen.substr(0, 300)) {
        if (c == 0x1b) printable += "\\e";
        else if (c < 0x20) printable += "^" + std::string(1, char(c + 64));
        else printable += char(c);
    }
    return fail(path + " did not receive the expected bytes; it got: " + printable);
}

size_t xterm_file_size(const std::string& path) {
    struct stat st;
    // A missing file has size 0, so an offset taken before the file exists covers everything
    // written later.
    return stat(path.c_str(), &st) == 0 ? size_t(st.st_size) : 0;
}

// The test should wait for NAME.ready, send one key, then wait for NAME.keys. NAME.modes is
// renamed into place before NAME.ready appears, so it is complete by then. The loop appends
// answers until the last byte is 'c', the end of the device attributes reply. The single quotes
// around the printf text stop sh from expanding $p and $q.
std::string xterm_probe_function() {
    // min 1 time 3: a read ends 0.3 s after the last byte, so each answer and the
    // key's whole sequence come in one piece; the primary device attributes (CSI c),
    // which every xterm answers, mark the end of the answers.
    return "probe() {\n"
           "  probe_modes=$(stty -g)\n"
           "  stty raw -echo min 1 time 3\n"
           "  printf '\\033[?1036$p\\033[?2004$p\\033P$q q\\033\\\\\\033[c'\n"
           "  : > \"$1.modes.tmp\"\n"
           "  until tail -c 1 \"$1.modes.tmp\" | grep -q c; do\n"
           "    dd bs=256 count=1 >> \"$1.modes.tmp\" 2>/dev/null || break\n"
           "  done\n"
           "  mv \"$1.modes.tmp\" \"$1.modes\"\n"
           "  : > \"$1.ready\"\n"
           "  dd bs=64 count=1 of=\"$1.keys.tmp\" 2>/dev/null\n"
           "  mv \"$1.keys.tmp\" \"$1.keys\"\n"
           "  stty \"$probe_modes\"\n"
           "}\n";
}

void xterm_stop(XtermRun& run) {
    // Must come before the xterm ends: its orphaned children get another parent and could no
    // longer be found from its number.
    std::vector<ProcessEntry> below = run.xterm_pid > 0 ? descendants(run.xterm_pid) : std::vector<ProcessEntry>();
    end_child(&run.xterm_pid);
    end_descendants(below);
    end_child(&run.xvfb_pid);
    run.display.clear();
    // Compared only after the programs have been ended, so that a late write is noticed too.
    // ADD_FAILURE marks the test as failed but lets the cleanup go on.
    if (run.package_config.taken) {
        std::string changed = harness::package_config_changed(run.package_config);
        if (!changed.empty()) ADD_FAILURE() << changed;
        run.package_config = {};
    }
    if (!run.dir.empty()) {
        const char* keep = getenv("NORV_TEST_KEEP");
        // An empty NORV_TEST_KEEP counts as not set.
        if (keep && *keep) {
            fprintf(stderr, "xterm harness: kept %s\n", run.dir.c_str());
        } else {
            std::error_code ec;
            // Entries cannot be deleted from a directory without write permission, so this comes
            // before remove_all, whose errors go into ec and are not reported.
            make_writable(run.dir);
            std::filesystem::remove_all(run.dir, ec);
        }
        run.dir.clear();
    }
}
