/*
 * Finds and opens files by name, and works out the directories belonging to the installation from
 * the path of the running executable. open_file_on_path turns the mode text into open flags and
 * tries one candidate after another through try_open until one opens. Each try records its name in
 * last_path, a single variable shared by all searches, so the name has to be read before the next
 * search.
 */
#include "platform/file_search.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/fileio.h"

namespace {

std::string last_path;

// open(2) flags for a mode text; false when the text is not a mode.
bool flags_for_mode(const char* mode, int* flags) {
    if (!mode) return false;
    bool plus = std::strchr(mode, '+') != nullptr;
    // The first letter decides and a '+' may stand anywhere, so "r+b" and "rb+" both give O_RDWR.
    switch (mode[0]) {
    case 'r': *flags = plus ? O_RDWR : O_RDONLY; break;
    case 'w': *flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
    case 'a': *flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: return false;
    }
    *flags |= O_CLOEXEC;
    return true;
}

// One candidate: the existing file (or, when creating, the name to create) opened.
int try_open(const std::string& candidate, int flags) {
    bool creating = (flags & O_CREAT) != 0;
    // An existing file in another letter case is opened for writing under its own spelling, so no
    // second file differing only in case appears beside it.
    std::string name = creating ? name_for_writing(candidate) : find_existing_file(candidate);
    last_path = name.empty() ? candidate : name;
    if (name.empty()) return -1;
    if (!creating && !file_exists(name)) return -1;   // directories, devices, fifos
    if (creating && is_directory(name)) return -1;
    int fd;
    do {
        fd = file_ops.open(name.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

std::string join_path(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

std::string program_directory() {
    char buffer[PATH_MAX + 1];
    ssize_t n = readlink("/proc/self/exe", buffer, PATH_MAX);
    if (n <= 0) return "";
    std::string exe(buffer, size_t(n));
    size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : exe.substr(0, slash);
}

std::string program_share_directory() {
    std::string own = program_directory();
    if (own.empty()) return "";
    std::string parent = path_directory(own);
    return join_path(parent == "." ? "/" : parent, "share/norv");
}

PackageDirectories package_directories_of(const std::string& own_directory) {
    PackageDirectories dirs;
    if (own_directory.empty() || path_last_component(own_directory) != "bin") return dirs;
    std::string prefix = path_directory(own_directory);
    if (prefix == "." || !is_directory(join_path(prefix, "share/norv"))) return dirs;
    // For /usr/bin the prefix is /usr and the root becomes /, giving /etc/norv; for /opt/x/bin the
    // root stays /opt/x.
    std::string root = prefix;
    if (path_last_component(prefix) == "usr") {
        root = path_directory(prefix);
        if (root == ".") return dirs;
    }
    dirs.config = join_path(root, "etc/norv");
    dirs.state = join_path(root, "var/lib/norv");
    return dirs;
}

std::vector<std::string> path_directories() {
    std::vector<std::string> dirs;
    const char* path = std::getenv("PATH");
    if (!path) return dirs;
    const char* start = path;
    for (;;) {
        const char* end = std::strchr(start, ':');
        size_t len = end ? size_t(end - start) : std::strlen(start);
        // "/usr/bin::/bin" gives two entries; the empty one has length 0 and is skipped.
        if (len > 0) dirs.emplace_back(start, len);
        if (!end) break;
        start = end + 1;
    }
    return dirs;
}

const std::string& file_search_last_path() { return last_path; }

int open_file_on_path(const char* name, const char* mode, int share) {
    (void)share;
    // A rejected call leaves an empty last path rather than the one of an earlier search.
    last_path.clear();
    int flags = 0;
    if (!name || !*name || !flags_for_mode(mode, &flags)) {
        errno = EINVAL;
        return -1;
    }
    std::string plain = name;
    int fd = try_open(plain, flags);
    // A name with a '/' is never searched for. In a creating mode the other directories are
    // reached only when the file could not be opened or created in the working directory.
    if (fd >= 0 || plain.find('/') != std::string::npos) return fd;

    std::vector<std::string> dirs;
    std::string own = program_directory();
    if (!own.empty()) dirs.push_back(own);
    for (std::string& dir : path_directories()) dirs.push_back(std::move(dir));
    for (const std::string& dir : dirs) {
        fd = try_open(join_path(dir, plain), flags);
        if (fd >= 0) return fd;
    }
    return -1;
}
