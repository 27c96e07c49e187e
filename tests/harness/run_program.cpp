/*
 * Starts a program with fork and execve, collects its output through two pipes with poll until
 * both are at their end or the time is up, then reaps it and fills in the outcome. The argument
 * and environment arrays are built before the fork, so that the child only has to change
 * directory, connect its descriptors and execute. The package's NORV.CFG is compared across the
 * run, and a change is added as a failure of the current test.
 */
#include "tests/harness/run_program.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/harness/harness_util.h"

extern char** environ;

namespace {

// The character after the name must be '=', so PATH matches "PATH=/bin" but not "PATHS=/bin".
bool named(const std::string& entry, const std::string& name) {
    return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
           entry[name.size()] == '=';
}

}  // namespace

std::string dist_path(const std::string& name) { return std::string(NORV_DIST_DIR) + "/" + name; }

ProgramOutcome run_program(const ProgramRun& run) {
    ProgramOutcome o;
    const harness::PackageConfigSnapshot package_config = harness::package_config_snapshot();
    int out_pipe[2], err_pipe[2], in_pipe[2];
    if (pipe(out_pipe) != 0) return o;
    if (pipe(err_pipe) != 0) return o;
    if (pipe(in_pipe) != 0) return o;

    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        bool drop = false;
        for (const std::string& name : run.unset_env) drop = drop || named(v, name);
        // An inherited entry is left out when run.env sets the same name; otherwise the program
        // would get the name twice.
        for (const std::string& set : run.env)
            drop = drop || named(v, set.substr(0, set.find('=')));
        if (!drop) env_text.push_back(v);
    }
    for (const std::string& set : run.env) env_text.push_back(set);
    std::vector<char*> envp;
    // These pointers go into env_text, so it must be complete first: a later push_back could move
    // the strings.
    for (std::string& v : env_text) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_text{run.program};
    argv_text.insert(argv_text.end(), run.args.begin(), run.args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0) {
        if (!run.directory.empty() && chdir(run.directory.c_str()) != 0) _exit(126);
        int in = run.input == ProgramInput::Null ? open("/dev/null", O_RDONLY) : in_pipe[0];
        dup2(in, 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        // The child must not keep the write end of its own input pipe, or it would never see the
        // end of its input.
        for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1], in_pipe[0], in_pipe[1]})
            close(fd);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // With the parent's copies of the write ends closed, read returns 0 once the last writer has
    // gone, and that ends the loop below.
    close(out_pipe[1]);
    close(err_pipe[1]);
    close(in_pipe[0]);
    if (run.input == ProgramInput::Text) {
        // Small inputs only: the pipe takes them whole before the program reads.
        signal(SIGPIPE, SIG_IGN);
        if (!run.input_text.empty() &&
            write(in_pipe[1], run.input_text.data(), run.input_text.size()) < 0) {
            // the program ended without reading: its outcome says why
        }
        close(in_pipe[1]);
        in_pipe[1] = -1;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(run.timeout_ms);
    bool out_open = true, err_open = true;
    while (out_open || err_open) {
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                           deadline - std::chrono::steady_clock::now()).count());
        if (left <= 0) {
            o.timed_out = true;
            break;
        }
        // poll skips a negative descriptor, so a pipe that has ended no longer wakes the loop.
        pollfd fds[2] = {{out_open ? out_pipe[0] : -1, POLLIN, 0},
                         {err_open ? err_pipe[0] : -1, POLLIN, 0}};
        if (poll(fds, 2, left) < 0 && errno != EINTR) break;
        char buffer[65536];
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) (i == 0 ? out_open : err_open) = false;
            else (i == 0 ? o.out : o.err).append(buffer, size_t(n));
        }
    }
    if (o.timed_out) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    // A program ended by a signal or by the time limit keeps status -1.
    if (!o.timed_out && WIFEXITED(status)) o.status = WEXITSTATUS(status);
    close(out_pipe[0]);
    close(err_pipe[0]);
    // For SilentPipe the write end stays open until here, so the program saw no end of input while
    // it ran.
    if (in_pipe[1] >= 0) close(in_pipe[1]);
    std::string changed = harness::package_config_changed(package_config);
    if (!changed.empty()) ADD_FAILURE() << changed << " by " << run.program;
    return o;
}
