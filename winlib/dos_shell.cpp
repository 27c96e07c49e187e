#include "winlib/dos_shell.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "winlib/message.h"
#include "winlib/platform/cp437.h"
#include "winlib/screen.h"

namespace {

enum class StartResult { started, no_memory, not_found, failed };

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

// Starts the interpreter and waits for it. The child reports a failed exec through a
// close-on-exec pipe, so that "not found" can be told from the interpreter's own status.
StartResult run_interpreter(const char* interpreter) {
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return errno == ENOMEM ? StartResult::no_memory
                                                                 : StartResult::failed;
    // Like system(): the breaks typed in the shell are the shell's, not ours.
    struct sigaction ignore = {}, old_int = {}, old_quit = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &old_int);
    sigaction(SIGQUIT, &ignore, &old_quit);

    pid_t pid = fork();
    if (pid == 0) {
        close(report[0]);
        reset_child_signals();
        char* const argv[] = {const_cast<char*>(interpreter), nullptr};
        execvp(interpreter, argv);
        int error = errno;
        ssize_t ignored = write(report[1], &error, sizeof error);
        (void)ignored;
        _exit(127);
    }
    int fork_error = errno;
    close(report[1]);
    StartResult result = StartResult::started;
    if (pid < 0) {
        result = (fork_error == ENOMEM || fork_error == EAGAIN) ? StartResult::no_memory
                                                                : StartResult::failed;
    } else {
        int error = 0;
        ssize_t n;
        do {
            n = read(report[0], &error, sizeof error);
        } while (n < 0 && errno == EINTR);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (n == ssize_t(sizeof error)) {
            if (error == ENOMEM || error == E2BIG) result = StartResult::no_memory;
            else if (error == ENOENT || error == ENOTDIR || error == EACCES) result = StartResult::not_found;
            else result = StartResult::failed;
        }
    }
    close(report[0]);
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    return result;
}

void show_line(const char* text) {
    const char* lines[] = {text, nullptr};
    show_message(lines);
}

}  // namespace

const char* dos_shell_interpreter() {
    const char* shell = std::getenv("SHELL");
    return (shell != nullptr && *shell != '\0') ? shell : "/bin/sh";
}

void shell_to_dos(const char* program_name) {
    std::string interpreter = dos_shell_interpreter();
    SavedArea* screen = save_screen_area(0, 0, screen_columns, screen_rows);
    if (screen == nullptr) {
        show_line("Insufficient Memory for DOS Shell");
        return;
    }
    int rows = screen_rows;
    int directory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    shutdown_screen();
    std::fflush(stderr);
    std::printf("\nType EXIT to return to %s\n", program_name != nullptr ? program_name : "");
    std::fflush(stdout);

    StartResult result = run_interpreter(interpreter.c_str());

    if (directory >= 0) {
        if (fchdir(directory) != 0) {
            // The directory went away while the shell ran; stay where the shell left us.
        }
        close(directory);
    }
    init_screen(rows, 1);
    restore_screen_area(screen);

    if (result == StartResult::no_memory) {
        show_line("Insufficient Memory for DOS Shell");
    } else if (result == StartResult::not_found) {
        std::string text = "Unable to locate " + name_for_screen(interpreter);
        show_line(text.c_str());
    }
}
