/*
 * Builds a temporary tree, points the process's environment and current directory into it, and
 * puts them back on closing. These are process-wide, so sandbox_open and sandbox_close have to
 * come in pairs, and the Sandbox carries the old values from one to the other. run_unprivileged
 * runs a test function in a forked child, so that giving up root there leaves the test process as
 * it was.
 */
#include "tests/harness/sandbox.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// An unset variable and an empty one are kept apart by had, so that restore unsets the first and
// sets the second to "".
void remember(const char* name, std::string& value, bool& had) {
    const char* v = std::getenv(name);
    had = v != nullptr;
    if (v) value = v;
}

void restore(const char* name, const std::string& value, bool had) {
    if (had) setenv(name, value.c_str(), 1);
    else unsetenv(name);
}

}  // namespace

void sandbox_open(Sandbox& box) {
    std::string pattern = (fs::temp_directory_path() / "norv-shell-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in pattern, which is then the root.
    if (!mkdtemp(pattern.data())) std::abort();
    box.root = pattern;
    box.home = box.root + "/home";
    box.work = box.root + "/work";
    box.pa = box.root + "/pa";
    box.pb = box.root + "/pb";
    for (const std::string* d : {&box.home, &box.work, &box.pa, &box.pb}) fs::create_directory(*d);
    box.old_cwd = fs::current_path().string();
    remember("HOME", box.old_home, box.had_home);
    remember("XDG_CONFIG_HOME", box.old_xdg, box.had_xdg);
    remember("PATH", box.old_path, box.had_path);
    setenv("HOME", box.home.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    setenv("PATH", (box.pa + ":" + box.pb).c_str(), 1);
    fs::current_path(box.work);
}

void sandbox_close(Sandbox& box) {
    // Leaves the tree before it is removed, since work/ is the current directory until here.
    fs::current_path(box.old_cwd);
    restore("HOME", box.old_home, box.had_home);
    restore("XDG_CONFIG_HOME", box.old_xdg, box.had_xdg);
    restore("PATH", box.old_path, box.had_path);
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(box.root, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // A directory gets its bits when it is visited, before the increment opens it, so
        // directories a test had closed can be entered and emptied.
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(box.root, ec);
}

void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

int run_unprivileged(Sandbox& box, int (*fn)(Sandbox&)) {
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (geteuid() == 0) {
            const uid_t nobody = 65534;
            std::error_code ec;
            if (chown(box.root.c_str(), nobody, nobody) != 0) _exit(120);
            for (auto it = fs::recursive_directory_iterator(box.root, ec);
                 it != fs::recursive_directory_iterator(); it.increment(ec)) {
                // lchown changes a link itself, not its target, which may lie outside the sandbox.
                if (lchown(it->path().c_str(), nobody, nobody) != 0) _exit(121);
            }
            // The user is given up last: without root the process could no longer change its
            // groups.
            if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) _exit(122);
        }
        // _exit skips the exit handlers and stdio buffers copied from the test process. Changes fn
        // makes to box stay in the child.
        _exit(fn(box));
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}
