#include "winlib/child_program.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "platform/signals.h"
#include "platform/fileio.h"
#include "winlib/screen.h"

namespace {

void reset_child_signals() {
    struct sigaction deflt = {};
    deflt.sa_handler = SIG_DFL;
    sigemptyset(&deflt.sa_mask);
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT, SIGWINCH, SIGPIPE,
                    SIGXFSZ, SIGCHLD, SIGTTIN, SIGTTOU})
        sigaction(sig, &deflt, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// True while the child is stopped: when the whole process group was stopped and
// continued, the child may be running again by the time its stop is reported.
bool still_stopped(pid_t pid) {
    char name[64];
    std::snprintf(name, sizeof name, "/proc/%d/stat", int(pid));
    int fd = file_open_read(name);
    if (fd < 0) return true;
    char line[512];
    ssize_t n = file_read_some(fd, line, sizeof line - 1);
    file_close(fd);
    bool stopped = true;
    if (n > 0) {
        line[n] = '\0';
        const char* end = std::strrchr(line, ')');   // the state follows the name
        if (end != nullptr && end[1] == ' ') stopped = end[2] == 'T';
    }
    return stopped;
}

// The child stopped: stop as well (the shell that started the program then has the
// terminal), and when continued, continue the child. In a process group without a
// job-control shell the stop does not happen and the child goes on at once.
void stop_with_child(pid_t pid) {
    if (!still_stopped(pid)) return;
    stop_self();
    kill(pid, SIGCONT);
}

// Starts the child and waits for it. A failed exec is reported through a close-on-exec
// pipe, so that "not found" can be told from the child's own exit status.
ChildResult start_and_wait(const std::vector<std::string>& args) {
    if (args.empty() || args[0].empty()) return ChildResult::not_found;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return errno == ENOMEM || errno == EMFILE || errno == ENFILE ? ChildResult::no_memory
                                                                     : ChildResult::failed;
    // Like system(): the breaks typed in the child are the child's, not ours.
    struct sigaction ignore = {}, old_int = {}, old_quit = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &old_int);
    sigaction(SIGQUIT, &ignore, &old_quit);

    pid_t pid = fork();
    if (pid == 0) {
        close(report[0]);
        reset_child_signals();
        execvp(argv[0], argv.data());
        int error = errno;
        ssize_t ignored = write(report[1], &error, sizeof error);
        (void)ignored;
        _exit(127);
    }
    int fork_error = errno;
    close(report[1]);
    ChildResult result = ChildResult::ran;
    if (pid < 0) {
        result = (fork_error == ENOMEM || fork_error == EAGAIN) ? ChildResult::no_memory
                                                                : ChildResult::failed;
    } else {
        int error = 0;
        ssize_t n;
        do {
            n = read(report[0], &error, sizeof error);
        } while (n < 0 && errno == EINTR);
        for (;;) {
            int status = 0;
            pid_t r = waitpid(pid, &status, WUNTRACED);
            if (r < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (WIFSTOPPED(status)) {
                stop_with_child(pid);
                continue;
            }
            break;
        }
        if (n == ssize_t(sizeof error)) {
            if (error == ENOMEM || error == E2BIG) result = ChildResult::no_memory;
            else if (error == ENOENT || error == ENOTDIR || error == EACCES) result = ChildResult::not_found;
            else result = ChildResult::failed;
        }
    }
    close(report[0]);
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    return result;
}

}  // namespace

ChildResult run_child_program(const std::vector<std::string>& args, const std::string& hint) {
    SavedArea* screen = save_screen_area(0, 0, screen_columns, screen_rows);
    if (screen == nullptr) return ChildResult::no_memory;
    int rows = screen_rows;
    int directory = file_ops.open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);

    shutdown_screen();
    // The terminal as the user had it: put back after the child, whatever it left.
    struct termios modes;
    bool have_modes = isatty(0) && tcgetattr(0, &modes) == 0;
    std::fflush(stderr);
    if (!hint.empty()) std::fputs(hint.c_str(), stdout);
    std::fflush(stdout);

    ChildResult result = start_and_wait(args);

    if (have_modes) {
        while (tcsetattr(0, TCSADRAIN, &modes) != 0 && errno == EINTR) {
        }
    }
    if (directory >= 0) {
        if (file_ops.fchdir(directory) != 0) {
            // The directory went away while the child ran; stay where it left us.
        }
        file_close(directory);
    }
    init_screen(rows, 1);
    restore_screen_area(screen);
    return result;
}
