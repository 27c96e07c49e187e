// Whole-program test driver on tmux; see tmux.h.
#include "tests/harness/tmux.h"

#include "platform/palette.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/harness/harness_util.h"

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
constexpr int kPollMs = 25;
// The limit for one helper command as a whole, counted from its start and not from its last
// output.
constexpr int kCommandTimeoutMs = 30000;

TmuxResult fail(std::string message) { return TmuxResult{false, std::move(message)}; }

// The environment tmux is started with; the server passes it on to the pane.
std::vector<std::string> client_environment() {
    // TMUX and TMUX_PANE would tie the client to a tmux the tests themselves run in. The sizes,
    // prompts and shell start-up files would change what the pane shows. TERM is left out because
    // tmux_start and the launcher set the one the test asked for.
    static const char* const dropped[] = {"TMUX", "TMUX_PANE", "LINES", "COLUMNS", "ENV", "BASH_ENV",
                                          "PS1", "PS2", "PROMPT_COMMAND", "TERM"};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string_view entry(*e);
        std::string_view name = entry.substr(0, entry.find('='));
        bool drop = false;
        for (const char* d : dropped) drop = drop || name == d;
        if (!drop) env.emplace_back(entry);
    }
    return env;
}

struct CommandOutput {
    int status = -1;  // exit status, -1 when it could not run or timed out
    std::string out;
    std::string err;
};

// Runs a command without a shell, collecting its output, with a time limit.
CommandOutput run_command(const std::vector<std::string>& argv) {
    CommandOutput result;
    int out_pipe[2], err_pipe[2];
    // With O_CLOEXEC the child keeps only the copies made as descriptors 1 and 2. A further copy
    // of a write end in some process would hold back the end of the output.
    if (pipe2(out_pipe, O_CLOEXEC) != 0) return result;
    if (pipe2(err_pipe, O_CLOEXEC) != 0) {
        close(out_pipe[0]);
        close(out_pipe[1]);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // Copied once, at the first command, and kept for the life of the test process: a later setenv
    // in a test does not reach tmux. The pointers in env go into these strings.
    static const std::vector<std::string> env_strings = client_environment();
    std::vector<char*> env;
    for (const std::string& e : env_strings) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    pid_t child = -1;
    // Looks the program up in PATH and returns the error number instead of setting errno, hence
    // strerror(rc) below.
    int rc = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (rc != 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        result.err = std::string("cannot run ") + argv[0] + ": " + strerror(rc);
        return result;
    }
    auto start = Clock::now();
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    int open_fds = 2;
    bool timed_out = false;
    while (open_fds > 0) {
        // The time left shrinks with every pass: 29000 ms after the start poll may wait 1000 ms
        // more. When poll itself runs out, the next pass finds nothing left and kills the child.
        long left = kCommandTimeoutMs - ms_since(start);
        if (left <= 0) {
            timed_out = true;
            kill(child, SIGKILL);
            break;
        }
        int n = poll(fds, 2, int(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) continue;
        for (pollfd& p : fds) {
            if (p.fd < 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[8192];
            ssize_t got = read(p.fd, buf, sizeof buf);
            // A hang-up can arrive while data is still in the pipe, so a pipe counts as ended only
            // when read returns 0 or fails, not at the first POLLHUP.
            if (got > 0) {
                (p.fd == out_pipe[0] ? result.out : result.err).append(buf, size_t(got));
            } else if (got == 0 || errno != EINTR) {
                close(p.fd);
                p.fd = -1;
                --open_fds;
            }
        }
    }
    for (pollfd& p : fds)
        if (p.fd >= 0) close(p.fd);
    int wstatus = 0;
    // Reaps the child after a kill too, so that no zombie is left; a signal that interrupts the
    // wait only repeats it.
    while (waitpid(child, &wstatus, 0) < 0 && errno == EINTR) {
    }
    if (timed_out) {
        // The status stays -1 and the output collected so far is kept for the message.
        result.err += "(timed out)";
        return result;
    }
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    return result;
}

CommandOutput tmux(const TmuxRun& run, std::vector<std::string> args) {
    // Each run has a server of its own through its socket name, so runs do not see each other's
    // sessions and kill-server ends just this one. /dev/null as the configuration keeps the user's
    // tmux settings out.
    std::vector<std::string> argv = {"tmux", "-L", run.socket, "-f", "/dev/null"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_command(argv);
}

std::string pane_format(const TmuxRun& run, const std::string& format) {
    CommandOutput r = tmux(run, {"display-message", "-p", "-t", "norv", format});
    // An empty text stands for a failed query, so callers that parse the answer must cope with
    // missing numbers.
    if (r.status != 0) return "";
    return trim_right(r.out);
}

// --- reading /proc ---

struct ProcStat {
    char state = 0;
    pid_t session = -1;
    // Clock ticks, as /proc gives them; tmux_cpu_ms turns them into milliseconds.
    long utime = 0;
    long stime = 0;
};

bool read_proc_stat(pid_t pid, ProcStat* st) {
    std::string text;
    if (pid <= 0 || !read_file("/proc/" + std::to_string(pid) + "/stat", &text)) return false;
    // The command name stands in parentheses and may itself hold blanks and parentheses, as in "12
    // (a) b) S 1", so the fields are counted from the last one. The first after it is field 3 of
    // the line, which makes f[0] the state, f[3] the session (field 6), and f[11] and f[12] the
    // user and system time (fields 14 and 15).
    size_t close_paren = text.rfind(')');
    if (close_paren == std::string::npos) return false;
    std::istringstream in(text.substr(close_paren + 1));
    std::vector<std::string> f;
    std::string tok;
    while (in >> tok) f.push_back(tok);
    if (f.size() < 13) return false;
    st->state = f[0][0];
    st->session = pid_t(std::atol(f[3].c_str()));
    st->utime = std::atol(f[11].c_str());
    st->stime = std::atol(f[12].c_str());
    return true;
}

// True while some process of the pane's session runs (or waits for the disk).
bool session_busy(pid_t session) {
    // Without a known session nothing counts as busy, and tmux_wait_settled then goes by the
    // screen and the unread input alone.
    if (session <= 0) return false;
    DIR* d = opendir("/proc");
    if (!d) return false;
    bool busy = false;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        ProcStat st;
        // A process can end between the listing and this read; read_proc_stat then returns false
        // and the entry is passed over.
        if (read_proc_stat(pid_t(std::atol(e->d_name)), &st) && st.session == session &&
            (st.state == 'R' || st.state == 'D')) {
            busy = true;
            break;
        }
    }
    closedir(d);
    return busy;
}

// Bytes sent to the pane that its program has not read yet.
int pending_input(const TmuxRun& run) {
    if (run.pane_tty.empty()) return 0;
    // O_NOCTTY keeps the pane's terminal from becoming the controlling terminal of the test
    // process. A terminal that cannot be opened or asked counts as having no unread input.
    int fd = open(run.pane_tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0;
    int n = 0;
    if (ioctl(fd, FIONREAD, &n) != 0) n = 0;
    close(fd);
    return n;
}

// --- parsing a capture ---

size_t utf8_length(unsigned char lead) {
    // Only the lead byte is looked at: E2 gives 3. A stray continuation byte, 80 to BF, counts as
    // one character, so parse_row moves on even in malformed text.
    if (lead < 0x80) return 1;
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

void apply_sgr(const std::string& params, TmuxAttr* a) {
    std::vector<int> p;
    std::string cur;
    // The added ";" closes the last number. An empty number is 0, so "1;31" gives 1 and 31, and
    // the empty parameters of a bare ESC [ m give a single 0, the reset.
    for (char c : params + ";") {
        if (c == ';' || c == ':') {
            p.push_back(cur.empty() ? 0 : std::atoi(cur.c_str()));
            cur.clear();
        } else {
            cur += c;
        }
    }
    for (size_t i = 0; i < p.size(); ++i) {
        int v = p[i];
        // Reads the colour after 38 or 48 and moves i past its numbers; otherwise the 5 and the 1
        // of "38;5;1" would be taken for blink and bold. "38;2;255;128;0" stores 0xFF8000 together
        // with kTmuxRgb. When numbers are missing the colour stays as it was.
        auto extended = [&](int* colour) {
            if (i + 2 < p.size() && p[i + 1] == 5) {
                *colour = p[i + 2];
                i += 2;
            } else if (i + 4 < p.size() && p[i + 1] == 2) {
                *colour = kTmuxRgb | (p[i + 2] << 16) | (p[i + 3] << 8) | p[i + 4];
                i += 4;
            }
        };
        // Colours are kept as 0 to 15 in ANSI order, with -1 for the terminal's default: 34 stores
        // 4, and 94 stores 94 - 90 + 8 = 12. One code, 22, ends both bold and dim. Numbers not
        // listed here change nothing.
        if (v == 0) *a = TmuxAttr{};
        else if (v == 1) a->bold = true;
        else if (v == 2) a->dim = true;
        else if (v == 3) a->italic = true;
        else if (v == 4) a->underline = true;
        else if (v == 5 || v == 6) a->blink = true;
        else if (v == 7) a->reverse = true;
        else if (v == 8) a->hidden = true;
        else if (v == 22) a->bold = a->dim = false;
        else if (v == 23) a->italic = false;
        else if (v == 24) a->underline = false;
        else if (v == 25) a->blink = false;
        else if (v == 27) a->reverse = false;
        else if (v == 28) a->hidden = false;
        else if (v >= 30 && v <= 37) a->fg = v - 30;
        else if (v == 38) extended(&a->fg);
        else if (v == 39) a->fg = -1;
        else if (v >= 40 && v <= 47) a->bg = v - 40;
        else if (v == 48) extended(&a->bg);
        else if (v == 49) a->bg = -1;
        else if (v >= 90 && v <= 97) a->fg = v - 90 + 8;
        else if (v >= 100 && v <= 107) a->bg = v - 100 + 8;
    }
}

// One row of `capture-pane -e`: text with SGR sequences; the attributes carry
// over from the previous row.
std::vector<TmuxCell> parse_row(const std::string& line, int columns, TmuxAttr* attr) {
    // Escape sequences change the attributes or are skipped; everything else becomes cells that
    // carry the attributes in force at that point. The row returned has exactly the given number
    // of columns.
    std::vector<TmuxCell> cells;
    size_t i = 0;
    while (i < line.size()) {
        unsigned char c = (unsigned char)line[i];
        if (c == 0x1b && i + 1 < line.size() && line[i + 1] == '[') {
            // The sequence runs up to its final byte, 0x40 to 0x7e, and has an effect only when
            // that is 'm'. If the line ends first, j is at the end and i passes it, which ends the
            // loop.
            size_t j = i + 2;
            while (j < line.size() && !((unsigned char)line[j] >= 0x40 && (unsigned char)line[j] <= 0x7e)) ++j;
            if (j < line.size() && line[j] == 'm') apply_sgr(line.substr(i + 2, j - i - 2), attr);
            i = j + 1;
            continue;
        }
        if (c == 0x1b && i + 1 < line.size() && line[i + 1] == ']') {  // OSC up to BEL or ST
            size_t j = i + 2;
            while (j < line.size() && line[j] != '\a' && !(line[j] == 0x1b && j + 1 < line.size() && line[j + 1] == '\\')) ++j;
            // BEL is one byte and ST is two, ESC and a backslash, hence the different steps. An
            // unfinished sequence takes the rest of the line.
            i = (j < line.size() && line[j] == '\a') ? j + 1 : j + 2;
            continue;
        }
        // The minimum keeps a character cut off at the end of the line inside the line.
        size_t n = std::min(utf8_length(c), line.size() - i);
        cells.push_back(TmuxCell{line.substr(i, n), *attr});
        i += n;
    }
    // Longer rows are cut and shorter ones filled with default cells, so that columns can be
    // indexed alike in every row.
    if (int(cells.size()) > columns) cells.resize(size_t(columns));
    while (int(cells.size()) < columns) cells.push_back(TmuxCell{});
    return cells;
}

struct RawCapture {
    bool ok = false;
    std::string text;  // the capture and the cursor line, as tmux printed them
};

RawCapture capture_raw(const TmuxRun& run) {
    // Both commands go to tmux in one call, so the cursor line is printed directly after the
    // screen it belongs to. -e keeps the colours as SGR sequences and -N the trailing blanks,
    // which may be coloured.
    CommandOutput r = tmux(run, {"capture-pane", "-p", "-e", "-N", "-t", "norv", ";", "display-message", "-p",
                                 "-t", "norv", "#{cursor_x} #{cursor_y} #{cursor_flag}"});
    return RawCapture{r.status == 0, r.out};
}

TmuxScreen parse_capture(const RawCapture& raw, int columns, int rows) {
    TmuxScreen s;
    std::vector<std::string> lines;
    std::string cur;
    for (char c : raw.text) {
        if (c == '\n') {
            lines.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) lines.push_back(cur);
    // A whole capture has one line for each row and the cursor line: 26 for 25 rows. Any other
    // count, as when the pane has a different height than expected, makes the screen not ok.
    s.ok = raw.ok && int(lines.size()) == rows + 1;
    TmuxAttr attr;
    for (int r = 0; r < rows; ++r) {
        // The last line is the cursor's and is not parsed as a row. Missing lines become blank
        // rows, so cells and lines have rows entries even after a failed capture.
        s.cells.push_back(parse_row(r < int(lines.size()) - 1 ? lines[size_t(r)] : "", columns, &attr));
        std::string text;
        for (const TmuxCell& cell : s.cells.back()) text += cell.text;
        s.lines.push_back(text);
    }
    if (s.ok) {
        std::istringstream in(lines.back());
        // The format above names x before y, so the column is read first.
        int visible = 1;
        in >> s.cursor_column >> s.cursor_row >> visible;
        s.cursor_visible = visible != 0;
    }
    return s;
}

// --- the run's files ---

std::string harness_file(const TmuxRun& run, const char* name) { return run.harness_dir + "/" + name; }

// A name that exists already counts as success, so directories a test made beforehand do not stop
// the run.
bool make_dir(const std::string& path) { return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST; }

// Builds the script in an order that matters: inherited locale settings go first, then come the
// harness's defaults, then the test's unset_env and env. A test can thus override a default, and a
// name in both of its lists ends up set.
std::string launcher_script(const TmuxRun& run) {
    const TmuxOptions& options = run.options;
    std::string s = "#!/bin/sh\n# Starts the program under test with its environment; records its pid,\n"
                    "# its exit status and the terminal modes before and after it.\n";
    s += "unset LC_ALL LC_CTYPE LC_COLLATE LC_MESSAGES LC_MONETARY LC_NUMERIC LC_TIME LC_ADDRESS "
         "LC_IDENTIFICATION LC_MEASUREMENT LC_NAME LC_PAPER LC_TELEPHONE LANGUAGE LINES COLUMNS\n";
    s += "export LANG=C.UTF-8 TERM=" + sh_quote(options.term) + " HOME=" + sh_quote(run.home_dir) +
         " XDG_CONFIG_HOME=" + sh_quote(run.home_dir + "/.config") + " TMPDIR=" + sh_quote(run.dir + "/tmp") +
         "\n";
    for (const std::string& name : options.unset_env) s += "unset " + name + "\n";
    for (const auto& [name, value] : options.env) s += "export " + name + "=" + sh_quote(value) + "\n";
    if (!run.terminfo_dir.empty()) s += "export TERMINFO=" + sh_quote(run.terminfo_dir) + "\n";
    // When the directory cannot be entered the script ends before writing a pid, and wait_for_pid
    // reports it as a program that did not start.
    s += "cd " + sh_quote(run.work_dir) + " || exit 126\n";
    s += "h=" + sh_quote(run.harness_dir) + "\n";
    // stty -g prints the modes of the terminal on its standard input, the pane, as one line.
    // tmux_shell_restored compares this line with the one taken after the program.
    s += "stty -g >\"$h/stty.before\" 2>/dev/null\n";
    // The inner shell writes its own pid and then becomes the program through exec, so the pid in
    // the file is the program's. The file is written under another name and moved, so a reader
    // sees it whole or not at all. The outer script stays on as the parent to record the exit
    // status.
    s += "sh -c 'echo $$ >\"$1/pid.tmp\" && mv \"$1/pid.tmp\" \"$1/pid\" && shift && exec \"$@\"' launch \"$h\" " +
         sh_quote(options.program);
    for (const std::string& a : options.args) s += " " + sh_quote(a);
    // The status has to be saved at once, because the stty that follows sets $? anew.
    s += "\nst=$?\n";
    s += "stty -g >\"$h/stty.after\" 2>/dev/null\n";
    // Written last: once the status file exists, stty.after does too, so a test that waited for
    // the exit can compare the modes.
    s += "echo \"$st\" >\"$h/status.tmp\" && mv \"$h/status.tmp\" \"$h/status\"\n";
    return s;
}

// A private copy of the terminal's entry without bce; left out when the entry
// has no bce or the terminfo tools are missing.
void make_terminfo_without_bce(TmuxRun& run) {
    CommandOutput src = run_command({"infocmp", "-1", "-x", run.options.term});
    // With -1 infocmp prints one capability on a line, so the entry to remove is a tab, "bce", a
    // comma and a line feed: 1 + 3 + 1 + 1 = 6 characters.
    if (src.status != 0 || src.out.find("\tbce,\n") == std::string::npos) return;
    std::string text = src.out;
    text.erase(text.find("\tbce,\n"), 6);
    std::string file = harness_file(run, "terminfo.src");
    std::string dir = run.dir + "/terminfo";
    if (!write_file(file, text, 0600) || !make_dir(dir)) return;
    // terminfo_dir is set only when tic succeeded. launcher_script exports TERMINFO from it, so
    // this function has to run before the launcher is written.
    if (run_command({"tic", "-x", "-o", dir, file}).status == 0) run.terminfo_dir = dir;
}

TmuxResult wait_for_pid(TmuxRun& run, int timeout_ms) {
    auto start = Clock::now();
    std::string text;
    // An empty file counts as not there yet. On a timeout the screen goes into the message, since
    // the shell's or the program's own error is usually to be read there.
    while (!read_file(harness_file(run, "pid"), &text) || text.empty()) {
        if (ms_since(start) > timeout_ms) {
            TmuxScreen s = tmux_capture(run);
            return fail("the program did not start within " + std::to_string(timeout_ms) + " ms; screen:\n" +
                        tmux_dump(s));
        }
        sleep_ms(kPollMs);
    }
    run.pid = pid_t(std::atol(text.c_str()));
    return {};
}

bool is_line_drawing(const std::string& cell) {
    // U+2500..U+25FF: box drawing, block elements, geometric shapes (E2 94 80 .. E2 97 BF)
    return cell.size() == 3 && (unsigned char)cell[0] == 0xE2 && (unsigned char)cell[1] >= 0x94 &&
           (unsigned char)cell[1] <= 0x97;
}

bool is_blank(const std::string& line) { return line.find_first_not_of(' ') == std::string::npos; }

}  // namespace

// A test that leaves early through a failed assertion still has its server stopped and its
// directory removed.
TmuxRun::~TmuxRun() { tmux_stop(*this); }

bool tmux_available() {
    // tmux is tried once; later calls return the stored answer.
    static const bool available = run_command({"tmux", "-V"}).status == 0;
    return available;
}

std::string tmux_norv_path() { return std::string(NORV_DIST_DIR) + "/norv"; }

TmuxResult tmux_prepare(TmuxRun& run) {
    // A prepared run is left as it is. A test can therefore prepare first, put files into the work
    // or home directory, and then call tmux_start, which calls this again.
    if (!run.dir.empty()) return {};
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/norv-run-XXXXXX";
    // mkdtemp writes the name into its argument, so it gets a writable copy that ends in a null
    // byte.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) return fail("cannot create a directory from " + pattern + ": " + strerror(errno));
    run.dir = buf.data();
    run.work_dir = run.dir + "/work";
    run.home_dir = run.dir + "/home";
    run.harness_dir = run.dir + "/h";
    // mkdir makes one level at a time, so home has to come before home/.config.
    for (const std::string& d : {run.work_dir, run.home_dir, run.home_dir + "/.config", run.dir + "/tmp",
                                 run.harness_dir}) {
        if (!make_dir(d)) return fail("cannot create " + d + ": " + strerror(errno));
    }
    // A configuration of the run's own, the package's default settings: norv never uses
    // (and so never saves) the package's NORV.CFG. A test of a first start removes it.
    std::string settings;
    std::string config_dir = run.home_dir + "/.config/norv";
    // A package without a readable NORV.CFG is no error: the run just starts without a
    // configuration.
    if (read_file(std::string(NORV_DIST_DIR) + "/NORV.CFG", &settings)) {
        if (!make_dir(config_dir) || !write_file(config_dir + "/NORV.CFG", settings, 0644))
            return fail("cannot write " + config_dir + "/NORV.CFG: " + strerror(errno));
    }
    static std::atomic<int> counter{0};
    // The pid keeps test processes apart, the counter the runs within one process, and the last
    // six characters are the random part of the directory name, as in norv-test-4242-0-aB3xYz.
    run.socket = "norv-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" +
                 run.dir.substr(run.dir.size() - 6);
    return {};
}

std::string tmux_path(const TmuxRun& run, std::string_view name) { return run.work_dir + "/" + std::string(name); }

std::string tmux_home_path(const TmuxRun& run, std::string_view name) {
    return run.home_dir + "/" + std::string(name);
}

TmuxResult tmux_start(TmuxRun& run, const TmuxOptions& options) {
    // A run has one server for its whole life. To start the program again in shell mode,
    // tmux_shell_launch is the call.
    if (run.server_started) return fail("tmux_start: this run has already started");
    if (TmuxResult r = tmux_prepare(run); !r) return r;
    if (access(options.program.c_str(), X_OK) != 0)
        return fail("the program " + options.program + " cannot be run: " + strerror(errno));
    run.options = options;
    // Taken before the program can run, so that tmux_stop compares with the state before it.
    if (!run.package_config.taken) run.package_config = harness::package_config_snapshot();
    if (!options.erase_with_colour) make_terminfo_without_bce(run);
    if (!write_file(harness_file(run, "launch"), launcher_script(run), 0755))
        return fail("cannot write the launcher in " + run.harness_dir);

    // One tmux call carries all commands, parted by ";", so the options are in force when
    // new-session creates the pane. remain-on-exit keeps the last screen readable after the
    // program has ended, and -q lets a tmux that does not know remain-on-exit-format pass over it.
    std::vector<std::string> args = {
        "set-option", "-g", "status", "off", ";",
        "set-option", "-g", "remain-on-exit", "on", ";",
        "set-option", "-gq", "remain-on-exit-format", "", ";",
        "set-option", "-g", "default-terminal", options.term, ";",
        "set-option", "-g", "escape-time", "0", ";",
        "set-option", "-g", "history-limit", "0", ";",
        "new-session", "-d", "-s", "norv", "-x", std::to_string(options.columns), "-y", std::to_string(options.rows),
        "-c", run.work_dir, "-e", "TERM=" + options.term, "-e", "HOME=" + run.home_dir, "-e", "LANG=C.UTF-8"};
    if (options.shell_first) {
        // The fixed prompt "$ " is what the waits below and tmux_shell_restored look for.
        args.insert(args.end(), {"-e", "PS1=$ ", "--", "/bin/sh", "-i"});
    } else {
        args.insert(args.end(), {"--", "/bin/sh", harness_file(run, "launch")});
    }
    CommandOutput r = tmux(run, args);
    run.server_started = true;  // stop it even when only part of the start worked
    if (r.status != 0) return fail("tmux could not start the session: " + r.err + r.out);

    // The fields are read below in the order named here. The pane's pid later leads to the session
    // whose processes are watched, and its terminal to the count of unread input.
    std::string info = pane_format(run, "#{pane_width} #{pane_height} #{pane_pid} #{pane_tty}");
    std::istringstream in(info);
    int width = 0, height = 0;
    in >> width >> height >> run.pane_pid >> run.pane_tty;
    // parse_capture cuts and counts by the size in the options, so a pane of another size would
    // make every capture wrong.
    if (width != options.columns || height != options.rows)
        return fail("the pane is " + std::to_string(width) + " x " + std::to_string(height) + ", not " +
                    std::to_string(options.columns) + " x " + std::to_string(options.rows));

    if (!options.shell_first) return wait_for_pid(run, kTmuxTimeoutMs);

    if (TmuxResult w = tmux_wait_for(
            run, [](const TmuxScreen& s) { return s.lines[0].rfind("$ ", 0) == 0; }, "the shell's prompt");
        !w)
        return w;
    // Leaves a known line on the screen above the program's command line: the command is on row 0,
    // its output on row 1 and the next prompt on row 2. tmux_shell_restored later checks that the
    // line is still there.
    if (TmuxResult t = tmux_type(run, "printf '%s %s\\n' NORV MARKER"); !t) return t;
    if (TmuxResult t = tmux_send(run, {"Enter"}); !t) return t;
    if (TmuxResult w = tmux_wait_for(
            run,
            [](const TmuxScreen& s) {
                return trim_right(s.lines[1]) == kTmuxShellMarker && trim_right(s.lines[2]) == "$";
            },
            "the marker line and the next prompt");
        !w)
        return w;
    return tmux_shell_launch(run);
}

TmuxResult tmux_shell_launch(TmuxRun& run) {
    if (!run.options.shell_first) return fail("tmux_shell_launch: the run has no shell");
    // Files of an earlier launch have to go first, or wait_for_pid would take the old pid and
    // tmux_wait_exit the old status at once.
    for (const char* f : {"pid", "status", "stty.before", "stty.after"}) unlink(harness_file(run, f).c_str());
    run.pid = -1;
    run.exited = false;
    run.exit_status = -1;
    std::string command = harness_file(run, "launch");
    // The command is typed without Enter, so the screen can be recorded while the program has not
    // yet started.
    if (TmuxResult t = tmux_type(run, command); !t) return t;
    int row = -1;
    if (TmuxResult w = tmux_wait_for(
            run,
            [&](const TmuxScreen& s) {
                for (int r = 0; r < int(s.lines.size()); ++r) {
                    // The cursor's row is asked for too, so that the same command left over from
                    // an earlier launch is not taken for this one.
                    if (trim_right(s.lines[size_t(r)]) == "$ " + command && s.cursor_row == r) {
                        row = r;
                        return true;
                    }
                }
                return false;
            },
            "the command line that starts the program");
        !w)
        return w;
    if (TmuxResult w = tmux_wait_settled(run); !w) return w;
    TmuxScreen before = tmux_capture(run);
    // The rows as they stood just before Enter. tmux_shell_restored expects rows 0 to launch_row
    // to look the same after the program has ended.
    run.shell_before = before.lines;
    run.launch_row = row;
    if (TmuxResult t = tmux_send(run, {"Enter"}); !t) return t;
    return wait_for_pid(run, kTmuxTimeoutMs);
}

namespace {

// tmux's name for one of ours; empty when the name is unknown.
std::string tmux_key_name(const std::string& key) {
    // Several spellings lead to one tmux name: PgUp and PPage both give PPage.
    static const std::pair<const char*, const char*> names[] = {
        {"Up", "Up"},       {"Down", "Down"},     {"Left", "Left"},   {"Right", "Right"},
        {"Home", "Home"},   {"End", "End"},       {"PgUp", "PPage"},  {"PgDn", "NPage"},
        {"PPage", "PPage"}, {"NPage", "NPage"},   {"Ins", "IC"},      {"IC", "IC"},
        {"Del", "DC"},      {"DC", "DC"},         {"Enter", "Enter"}, {"Esc", "Escape"},
        {"Escape", "Escape"}, {"Tab", "Tab"},     {"BTab", "BTab"},   {"Shift+Tab", "BTab"},
        {"Space", "Space"}, {"BSpace", "BSpace"}, {"Backspace", "BSpace"},
    };
    for (const auto& [ours, theirs] : names)
        if (key == ours) return theirs;
    if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F') {
        // Accepts F1 to F12. atoi stops at the first character that is no digit, so the number is
        // turned back into text and compared: "F1x" gives 1, but "1" is not "1x", and "F01" fails
        // in the same way.
        int n = std::atoi(key.c_str() + 1);
        if (n >= 1 && n <= 12 && std::to_string(n) == key.substr(1)) return key;
    }
    auto modified = [](const std::string& prefix, const std::string& rest) -> std::string {
        if (rest.empty()) return "";
        // A single character is taken as it is, with capitals made small: Alt+X gives M-x.
        if (rest.size() == 1) {
            char c = rest[0];
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
            return prefix + c;
        }
        // Longer rests go through the whole function again, so modifiers can be combined with
        // named keys and with each other: Ctrl+PgUp gives C-PPage and Alt+Ctrl+a gives M-C-a. An
        // unknown rest makes the whole name unknown.
        std::string base = tmux_key_name(rest);
        return base.empty() ? "" : prefix + base;
    };
    if (key.rfind("Alt+", 0) == 0) return modified("M-", key.substr(4));
    if (key.rfind("Ctrl+", 0) == 0) return modified("C-", key.substr(5));
    if (key.rfind("M-", 0) == 0) return modified("M-", key.substr(2));
    if (key.rfind("C-", 0) == 0) return modified("C-", key.substr(2));
    return "";
}

// An ESC byte followed closely by another key reads as Alt with that key. What is sent after an
// Escape therefore waits for the rest of kTmuxEscGapMs; time that has passed since then counts, so
// a slow test waits less or not at all.
void esc_gap(TmuxRun& run) {
    if (!run.esc_pending) return;
    long passed = ms_since(run.esc_time);
    if (passed < kTmuxEscGapMs) sleep_ms(int(kTmuxEscGapMs - passed));
    run.esc_pending = false;
}

TmuxResult send_names(TmuxRun& run, const std::vector<std::string>& names) {
    // Returns before esc_gap, so an empty batch neither waits nor clears the pending Escape.
    if (names.empty()) return {};
    esc_gap(run);
    std::vector<std::string> args = {"send-keys", "-t", "norv"};
    args.insert(args.end(), names.begin(), names.end());
    CommandOutput r = tmux(run, args);
    if (r.status != 0) return fail("tmux send-keys failed: " + r.err);
    return {};
}

}  // namespace

TmuxResult tmux_send(TmuxRun& run, const std::vector<std::string>& keys) {
    std::vector<std::string> names;
    // All names are translated before the first is sent, so an unknown name in the list leaves the
    // program without any of the keys.
    for (const std::string& key : keys) {
        std::string name = tmux_key_name(key);
        if (name.empty()) return fail("unknown key name \"" + key + "\" (use tmux_type for text)");
        names.push_back(name);
    }
    std::vector<std::string> batch;
    for (const std::string& name : names) {
        // Escape goes out in a call of its own and notes its time; the keys around it are sent in
        // batches. F10, Esc, Down becomes three calls, and the gap is kept before the third.
        if (name != "Escape") {
            batch.push_back(name);
            continue;
        }
        if (TmuxResult r = send_names(run, batch); !r) return r;
        batch.clear();
        if (TmuxResult r = send_names(run, {"Escape"}); !r) return r;
        run.esc_pending = true;
        run.esc_time = Clock::now();
    }
    return send_names(run, batch);
}

TmuxResult tmux_type(TmuxRun& run, std::string_view text) {
    if (text.empty()) return {};
    esc_gap(run);
    // With -l the text is typed as characters, so "Enter" is five letters and not a key; "--" lets
    // the text begin with a dash.
    CommandOutput r = tmux(run, {"send-keys", "-t", "norv", "-l", "--", std::string(text)});
    if (r.status != 0) return fail("tmux send-keys -l failed: " + r.err);
    return {};
}

TmuxResult tmux_type_bytes(TmuxRun& run, std::string_view bytes) {
    if (bytes.empty()) return {};
    esc_gap(run);
    std::vector<std::string> args = {"send-keys", "-t", "norv", "-H"};
    char hex[4];
    // The bytes are read as unsigned, so E9 is printed as "e9" and not sign-extended to eight
    // digits; hex holds the two digits and the null.
    for (unsigned char b : bytes) {
        std::snprintf(hex, sizeof hex, "%02x", b);
        args.push_back(hex);
    }
    CommandOutput r = tmux(run, args);
    if (r.status != 0) return fail("tmux send-keys -H failed: " + r.err);
    return {};
}

TmuxResult tmux_paste(TmuxRun& run, std::string_view text) {
    esc_gap(run);
    CommandOutput r = tmux(run, {"set-buffer", "-b", "norvpaste", "--", std::string(text)});
    if (r.status != 0) return fail("tmux set-buffer failed: " + r.err);
    // -p adds the bracketed-paste codes when the program has asked for them, and -d deletes the
    // buffer once it is pasted.
    r = tmux(run, {"paste-buffer", "-p", "-d", "-b", "norvpaste", "-t", "norv"});
    if (r.status != 0) return fail("tmux paste-buffer failed: " + r.err);
    return {};
}

TmuxScreen tmux_capture(TmuxRun& run) { return parse_capture(capture_raw(run), run.options.columns, run.options.rows); }

TmuxResult tmux_resize(TmuxRun& run, int columns, int rows) {
    CommandOutput r = tmux(run, {"resize-window", "-t", "norv", "-x", std::to_string(columns), "-y",
                                 std::to_string(rows)});
    if (r.status != 0) return fail("tmux could not resize the window: " + r.err + r.out);
    std::string want = std::to_string(columns) + " " + std::to_string(rows);
    auto start = Clock::now();
    // The size is read back until it is the one asked for. The options change only then, so after
    // a failure the captures still go by the old size. An empty answer from tmux is simply asked
    // again until the limit.
    for (;;) {
        std::string size = pane_format(run, "#{pane_width} #{pane_height}");
        while (!size.empty() && (size.back() == '\n' || size.back() == ' ')) size.pop_back();
        if (size == want) {
            run.options.columns = columns;   // what the captures read from now on
            run.options.rows = rows;
            return {};
        }
        if (ms_since(start) > kTmuxTimeoutMs) return fail("the pane is " + size + ", not " + want);
        sleep_ms(kPollMs);
    }
}

std::vector<std::string> tmux_screen(TmuxRun& run) { return tmux_capture(run).lines; }

std::string tmux_text_at(const TmuxScreen& screen, int row, int column, int count) {
    std::string out;
    if (row < 0 || row >= int(screen.cells.size())) return out;
    const auto& cells = screen.cells[size_t(row)];
    // The range is cut to the row, not moved: column -2 with a count of 5 gives the cells 0 to 2.
    for (int c = std::max(column, 0); c < column + count && c < int(cells.size()); ++c) out += cells[size_t(c)].text;
    return out;
}

TmuxAttr tmux_cell_attr(TmuxRun& run, int row, int column) {
    // Each call captures the whole screen anew. To compare several cells of one moment, take one
    // tmux_capture and read its cells.
    TmuxScreen s = tmux_capture(run);
    if (row < 0 || row >= int(s.cells.size()) || column < 0 || column >= int(s.cells[size_t(row)].size()))
        return TmuxAttr{};
    return s.cells[size_t(row)][size_t(column)].attr;
}

int tmux_pc_attr(const TmuxAttr& attr) {
    // ANSI counts red as 1 and blue as 4, the PC the other way round, and the table swaps them.
    // Bold ANSI yellow (3) on blue (4) gives 6 + 8 in the low half and 1 in the high half: 0x1E.
    static const int ansi_to_pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    int fg = attr.fg < 0 ? 7 : attr.fg;
    int bg = attr.bg < 0 ? 0 : attr.bg;
    // Swapped after the defaults are filled in, so reversed default colours give black on light
    // grey, 0x70.
    if (attr.reverse) std::swap(fg, bg);
    // With 256 colours the PC colours come from the palette's fixed part: 0-15 as
    // PC numbers, in ANSI order like the sixteen colours.
    static const int pc_to_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    // A negative answer becomes 99, which the range test below rejects. Otherwise the low three
    // bits change to ANSI order and the bright bit stays: PC 12 gives 1 + 8 = 9.
    auto from_palette = [&](int c) {
        int pc = pc_color_of_256(c);
        return pc < 0 ? 99 : pc_to_ansi[pc & 7] | (pc & 8);
    };
    if (fg > 15) fg = from_palette(fg);
    if (bg > 15) bg = from_palette(bg);
    // The top bit of the attribute byte is blink, which leaves three bits for the background, so a
    // bright one has no PC attribute and gives -1.
    if (fg > 15 || bg > 7) return -1;
    int pc = ansi_to_pc[fg & 7] | (fg >= 8 || attr.bold ? 0x08 : 0) | ansi_to_pc[bg] << 4;
    if (attr.blink) pc |= 0x80;
    return pc;
}

std::string tmux_dump(const TmuxScreen& screen) {
    std::string out;
    if (!screen.ok) out += "(the pane could not be read completely)\n";
    char num[24];
    for (size_t r = 0; r < screen.lines.size(); ++r) {
        snprintf(num, sizeof num, "%2zu|", r);
        out += num + trim_right(screen.lines[r]) + "\n";
    }
    out += "cursor at row " + std::to_string(screen.cursor_row) + ", column " + std::to_string(screen.cursor_column) +
           (screen.cursor_visible ? "" : " (hidden)") + "\n";
    return out;
}

TmuxResult tmux_wait_settled(TmuxRun& run, int timeout_ms, int quiet_ms) {
    auto start = Clock::now();
    auto quiet_since = start;
    std::string last;
    bool first = true;
    ProcStat pane;
    // Looked up once, through the pane's first process; the program started from it is expected in
    // the same session. If that process is gone, -1 turns the busy test off.
    pid_t session = read_proc_stat(run.pane_pid, &pane) ? pane.session : -1;
    std::string why;
    for (;;) {
        RawCapture raw = capture_raw(run);
        if (!raw.ok) return fail("the pane could not be read (has the tmux server gone?)");
        int pending = pending_input(run);
        bool busy = session_busy(session);
        // Three things restart the quiet time: a changed capture, unread input, and a running
        // process in the session. The raw text holds colours and the cursor line, so a move of the
        // cursor alone counts as a change. With a quiet_ms of 100 and the last change seen at 300
        // ms, the wait ends at 400 ms at the earliest.
        if (first || raw.text != last || pending > 0 || busy) {
            why = pending > 0 ? std::to_string(pending) + " bytes of input still unread"
                  : busy      ? "the program kept running"
                              : "the screen kept changing";
            quiet_since = Clock::now();
            last = raw.text;
            first = false;
        } else if (ms_since(quiet_since) >= quiet_ms) {
            return {};
        }
        // Tested after the quiet test, so a screen that settles in the last pass still counts. The
        // message names what was seen at the latest disturbance.
        if (ms_since(start) > timeout_ms)
            return fail("the screen did not settle within " + std::to_string(timeout_ms) + " ms (" + why +
                        "); screen:\n" + tmux_dump(parse_capture(raw, run.options.columns, run.options.rows)));
        sleep_ms(kPollMs);
    }
}

TmuxResult tmux_wait_for(TmuxRun& run, const std::function<bool(const TmuxScreen&)>& condition,
                         std::string_view what, int timeout_ms) {
    auto start = Clock::now();
    for (;;) {
        TmuxScreen s = tmux_capture(run);
        // The condition is called only with a complete capture, so it may index every row and
        // column of the run's size. The screen is looked at once even when the limit is 0.
        if (s.ok && condition(s)) return {};
        if (ms_since(start) > timeout_ms)
            return fail("waited " + std::to_string(timeout_ms) + " ms for " + std::string(what) +
                        "; the screen shows:\n" + tmux_dump(s));
        sleep_ms(kPollMs);
    }
}

TmuxResult tmux_wait_for_text(TmuxRun& run, std::string_view text, int timeout_ms) {
    // The text has to stand within one row; text that wraps onto the next row is not found.
    return tmux_wait_for(
        run,
        [&](const TmuxScreen& s) {
            for (const std::string& line : s.lines)
                if (line.find(text) != std::string::npos) return true;
            return false;
        },
        "the text \"" + std::string(text) + "\"", timeout_ms);
}

TmuxResult tmux_wait_exit(TmuxRun& run, int timeout_ms) {
    // The first successful wait stores the status, so later calls return at once.
    if (run.exited) return {};
    auto start = Clock::now();
    std::string text;
    while (!read_file(harness_file(run, "status"), &text) || text.empty()) {
        if (ms_since(start) > timeout_ms) {
            TmuxScreen s = tmux_capture(run);
            return fail("the program did not end within " + std::to_string(timeout_ms) + " ms (state " +
                        std::string(1, tmux_process_state(run) ? tmux_process_state(run) : '-') + "); screen:\n" +
                        tmux_dump(s));
        }
        sleep_ms(kPollMs);
    }
    run.exited = true;
    // This is the shell's $?, so a program ended by a signal shows as 128 plus its number: 137 for
    // SIGKILL.
    run.exit_status = std::atoi(text.c_str());
    return {};
}

bool tmux_signal(TmuxRun& run, int signal_number) {
    // After a noted exit the pid may belong to another process, so nothing is sent any more.
    if (run.pid <= 0 || run.exited) return false;
    return kill(run.pid, signal_number) == 0;
}

long tmux_cpu_ms(const TmuxRun& run) {
    ProcStat st;
    if (!read_proc_stat(run.pid, &st)) return -1;
    long ticks = sysconf(_SC_CLK_TCK);
    if (ticks <= 0) return -1;
    // With 100 ticks a second, 5 user and 2 system ticks give 7 * 1000 / 100 = 70 ms; smaller
    // steps do not show. -1 means that the process is gone.
    return (st.utime + st.stime) * 1000 / ticks;
}

char tmux_process_state(const TmuxRun& run) {
    // 0 stands for no process; one that has ended but is not yet reaped gives 'Z'.
    ProcStat st;
    if (run.pid <= 0 || !read_proc_stat(run.pid, &st)) return 0;
    return st.state;
}

TmuxResult tmux_shell_restored(TmuxRun& run, const std::vector<std::string>& forbidden, int timeout_ms) {
    if (!run.options.shell_first || run.launch_row < 0) return fail("tmux_shell_restored needs a run in shell mode");
    // The exit is awaited first, because the launcher has recorded the terminal modes by then; the
    // settled screen then holds whatever the shell printed afterwards.
    if (TmuxResult r = tmux_wait_exit(run, timeout_ms); !r) return r;
    if (TmuxResult w = tmux_wait_settled(run, timeout_ms); !w) return w;
    // The shell prints its prompt at once; wait a little more for it on a slow machine.
    auto prompt_at_cursor = [](const TmuxScreen& s) {
        if (s.cursor_row < 0 || s.cursor_row >= int(s.cells.size()) || s.cursor_column < 2) return false;
        std::string before = tmux_text_at(s, s.cursor_row, s.cursor_column - 2, 2);
        return before == "$ ";
    };
    // A missing prompt does not end the check. It is noted with the other problems, so that one
    // failure message shows everything left behind.
    bool prompt = bool(tmux_wait_for(run, prompt_at_cursor, "the prompt", std::min(timeout_ms, 5000)));
    TmuxScreen s = tmux_capture(run);
    std::string problems;
    auto problem = [&](const std::string& text) { problems += "  - " + text + "\n"; };

    int prompt_row = s.cursor_row;
    if (!prompt) {
        problem("the shell's prompt did not come back at the cursor");
        prompt_row = int(s.lines.size());
    } else {
        if (s.cursor_column != 2) problem("the prompt does not start at the left edge of its row");
        if (prompt_row <= run.launch_row) problem("the prompt came back above the command line that started the program");
        for (int r = prompt_row + 1; r < int(s.lines.size()); ++r)
            if (!is_blank(s.lines[size_t(r)])) {
                problem("row " + std::to_string(r) + ", below the prompt, is not blank");
                break;
            }
        for (int c = 0; c < 2; ++c)
            if (!(s.cells[size_t(prompt_row)][size_t(c)].attr == TmuxAttr{})) {
                problem("the prompt is not drawn in the terminal's default colours (colours were left set)");
                break;
            }
    }
    // Up to the command line the rows must be exactly as recorded; a program that scrolled or
    // cleared the screen shows up here.
    for (int r = 0; r <= run.launch_row; ++r) {
        if (s.lines[size_t(r)] != run.shell_before[size_t(r)])
            problem("row " + std::to_string(r) + " was \"" + trim_right(run.shell_before[size_t(r)]) +
                    "\" before the program ran, now \"" + trim_right(s.lines[size_t(r)]) + "\"");
    }
    bool marker = false;
    for (const std::string& line : s.lines) marker = marker || trim_right(line) == kTmuxShellMarker;
    if (!marker) problem("the marker line \"" + std::string(kTmuxShellMarker) + "\" is gone");
    // Only the rows below the command line are searched, since those above have been compared
    // already. The break leaves the row, so each row is reported once.
    for (int r = run.launch_row + 1; r < int(s.lines.size()); ++r) {
        for (const TmuxCell& cell : s.cells[size_t(r)]) {
            if (is_line_drawing(cell.text)) {
                problem("row " + std::to_string(r) + " still holds line-drawing characters");
                break;
            }
        }
    }
    for (const std::string& text : forbidden) {
        for (const std::string& line : s.lines)
            if (line.find(text) != std::string::npos) {
                problem("\"" + text + "\" is still on the screen");
                break;
            }
    }
    std::istringstream modes(pane_format(
        run, "#{alternate_on} #{cursor_flag} #{keypad_cursor_flag} #{keypad_flag} #{mouse_any_flag} "
             "#{insert_flag} #{origin_flag} #{wrap_flag} #{scroll_region_upper} #{scroll_region_lower}"));
    // The order of reading must follow the format above. A value that could not be read stays -1,
    // which every test below reports as a problem.
    int alt = -1, cursor = -1, kcursor = -1, keypad = -1, mouse = -1, insert = -1, origin = -1, wrap = -1,
        upper = -1, lower = -1;
    modes >> alt >> cursor >> kcursor >> keypad >> mouse >> insert >> origin >> wrap >> upper >> lower;
    if (alt != 0) problem("the terminal is still in the alternate screen");
    if (cursor != 1) problem("the cursor is still hidden");
    if (kcursor != 0 || keypad != 0) problem("the keypad is still in application mode");
    if (mouse != 0) problem("mouse reporting is still on");
    if (insert != 0) problem("insert mode is still on");
    if (origin != 0) problem("origin mode is still on");
    if (wrap != 1) problem("automatic margins are off");
    // The full region counts from 0: with 25 rows it is 0 to 24.
    if (upper != 0 || lower != run.options.rows - 1) problem("a scrolling region is still set");
    std::string before, after;
    if (!read_file(harness_file(run, "stty.before"), &before) || !read_file(harness_file(run, "stty.after"), &after))
        problem("the terminal modes were not recorded");
    else if (before != after)
        problem("the terminal modes differ: before " + trim_right(before) + ", after " + trim_right(after));
    if (!problems.empty())
        return fail("the terminal was not restored:\n" + problems + "screen:\n" + tmux_dump(s));
    return {};
}

// Each part clears the state it has dealt with, so a second call, such as the destructor's after
// an explicit stop, does nothing. The order matters: the server goes first, then the program must
// be gone before the configuration is compared and its directory removed.
void tmux_stop(TmuxRun& run) {
    if (run.server_started) {
        tmux(run, {"kill-server"});
        run.server_started = false;
    }
    // Closing the terminal hangs the program up; make sure it is gone.
    if (run.pid > 0) {
        auto start = Clock::now();
        // A zombie counts as gone, because it can no longer write files. The program gets 3
        // seconds to end by itself, and after SIGKILL up to 3 more.
        ProcStat st;
        while (read_proc_stat(run.pid, &st) && st.state != 'Z' && ms_since(start) < 3000) sleep_ms(kPollMs);
        if (read_proc_stat(run.pid, &st) && st.state != 'Z') {
            kill(run.pid, SIGKILL);
            start = Clock::now();
            while (read_proc_stat(run.pid, &st) && st.state != 'Z' && ms_since(start) < 3000) sleep_ms(kPollMs);
        }
        run.pid = -1;
    }
    if (run.package_config.taken) {
        // Compared only now, since a program may still write its settings while it ends.
        std::string changed = harness::package_config_changed(run.package_config);
        if (!changed.empty()) ADD_FAILURE() << changed << " by " << run.options.program;
        run.package_config = {};
    }
    if (!run.dir.empty()) {
        const char* keep = getenv("NORV_TEST_KEEP");
        if (keep && *keep) {
            fprintf(stderr, "tmux harness: kept %s\n", run.dir.c_str());
        } else {
            std::error_code ec;
            // Tests may leave directories without write permission, whose entries could not be
            // deleted.
            make_writable(run.dir);
            std::filesystem::remove_all(run.dir, ec);
        }
        run.dir.clear();
    }
}
