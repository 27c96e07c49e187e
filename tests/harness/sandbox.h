// A throw-away directory tree for tests that look for files: home/, work/ (the current
// directory while the sandbox lives), pa/ and pb/ (the PATH). HOME points at home/,
// XDG_CONFIG_HOME is unset; everything is put back and removed at the end.
#pragma once
#include <string>

struct Sandbox {
    std::string root;
    std::string home;
    std::string work;
    std::string pa;
    std::string pb;
    std::string old_cwd;
    std::string old_home, old_xdg, old_path;
    bool had_home = false, had_xdg = false, had_path = false;
};

void sandbox_open(Sandbox& box);
void sandbox_close(Sandbox& box);

void write_bytes(const std::string& path, const std::string& bytes);
std::string read_bytes(const std::string& path);   // "" when missing
bool exists(const std::string& path);

// Runs fn in a child process that, when started as root, gives up its privileges
// (user and group 65534, the sandbox handed over to it), so that permissions count.
// Returns the child's exit status (fn's result), or -1 when it did not exit normally.
int run_unprivileged(Sandbox& box, int (*fn)(Sandbox&));
