#include "winlib/config_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "winlib/text_lookup.h"
#include "formats/config_record.h"
#include "winlib/colors.h"
#include "platform/file_search.h"
#include "winlib/message.h"
#include "platform/cp437.h"
#include "platform/fileio.h"
#include "winlib/screen.h"

// While this is null, load_config_file asks nothing and goes straight to the fallback path.
bool (*config_directory_prompt)(const char* prompt, const char* help_topic,
                                std::string& directory) = nullptr;

namespace {

std::string config_path;      // where the file was found, or where it will be written
// The size given to the last load; save_config_file reads this many bytes from its record, so the
// caller must pass one at least as large.
size_t record_size = 0;
size_t bytes_read = 0;

// A HOME that is unset or relative is passed over for the password entry, so the result is an
// absolute path or "".
std::string home_directory() {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return home;
    if (const passwd* pw = getpwuid(getuid())) {
        if (pw->pw_dir && pw->pw_dir[0] == '/') return pw->pw_dir;
    }
    return "";
}

std::string absolute(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    std::string cwd = current_directory();
    if (cwd.empty()) return path;
    std::string rel = path;
    while (rel.compare(0, 2, "./") == 0) rel.erase(0, 2);
    return join_path(cwd, rel);
}

bool may_write(const std::string& file) {
    std::string dir = path_directory(file);
    return file_ops.faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0 &&
           file_ops.faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// Creates the missing directories of a path (not its last component), private to the
// user as a configuration directory should be.
void make_parent_directories(const std::string& file) {
    std::string dir = path_directory(file);
    if (dir.empty() || dir == "." || dir == "/" || is_directory(dir)) return;
    // Takes each prefix in turn, parents first: for "/home/u/.config" it tries "/home", "/home/u",
    // then the whole. Starting at 1 skips the leading slash. A failed mkdir is not reported here;
    // it shows when the file itself cannot be created.
    for (size_t pos = 1; pos <= dir.size(); ++pos) {
        if (pos == dir.size() || dir[pos] == '/') {
            std::string part = dir.substr(0, pos);
            if (!is_directory(part)) file_ops.mkdir(part.c_str(), 0700);
        }
    }
}

// Where the file goes when it was not found or may not be written where it was.
std::string fallback_path(const std::string& file_name) {
    std::string dir = user_config_directory();
    return dir.empty() ? absolute(file_name) : join_path(dir, file_name);
}

// A file opened from the current directory: owned by the user or by root, and
// writable by neither its group nor others; reached through a link only when the link
// too is the user's or root's.
bool trusted_in_current_directory(const std::string& name, int fd) {
    struct stat info;
    if (file_ops.lstat(name.c_str(), &info) != 0) return false;
    if (S_ISLNK(info.st_mode) && info.st_uid != geteuid() && info.st_uid != 0) return false;
    if (file_ops.fstat(fd, &info) != 0) return false;
    if (info.st_uid != geteuid() && info.st_uid != 0) return false;
    return (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Compares device and inode, so two spellings or links to one file count as the same. If either
// cannot be examined the answer is false.
bool same_file(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return file_ops.stat(a.c_str(), &sa) == 0 && file_ops.stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// The errno of the last write_record that failed.
int last_write_error = 0;

bool write_record(const std::string& path, const uint8_t* record, size_t size) {
    // Stands as the error for the early return below; any later outcome overwrites it.
    last_write_error = EINVAL;
    if (path.empty() || size == 0) return false;
    make_parent_directories(path);
    ReplaceFile file;
    bool ok = replace_begin(file, path);
    // After a failed write the replacement is abandoned and never committed, so a partial record
    // does not take the old file's place.
    if (ok && !replace_write(file, record, size)) {
        replace_abort(file);
        ok = false;
    }
    if (ok) ok = replace_commit(file);
    last_write_error = ok ? 0 : (file.error != 0 ? file.error : EIO);
    return ok;
}

void report_write_failure(const char* text, const std::string& path) {
    std::string shown = name_for_screen(path);
    // The list ends at its first null, so an empty path leaves only the text line.
    const char* lines[] = {text, path.empty() ? nullptr : shown.c_str(), nullptr};
    show_message(lines);
}

}  // namespace

std::string user_config_directory() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return join_path(xdg, "norv");
    std::string home = home_directory();
    if (home.empty()) return "";
    return join_path(join_path(home, ".config"), "norv");
}

// Only the letters a to z are raised, whatever the locale. A null name gives ".CFG", and "a.b.exe"
// gives "A.CFG" because the first dot counts.
std::string config_file_name(const char* name) {
    std::string base = name ? name : "";
    size_t dot = base.find('.');
    if (dot != std::string::npos) base.resize(dot);
    base += ".cfg";
    for (char& c : base) {
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    }
    return base;
}

// Refers to the live string: the next load changes what a caller holds.
const std::string& config_file_path() { return config_path; }
size_t config_file_bytes_read() { return bytes_read; }

uint8_t* load_config_file(const char* name, uint8_t* record, size_t size, int apply_colors,
                          const char* help_topic, bool may_prompt) {
    std::string file_name = config_file_name(name);
    config_path = file_name;
    record_size = size;
    bytes_read = 0;

    // The current directory's file comes first but only when it is the user's own (or
    // root's) and nobody else may change it: in a directory others write, anybody could
    // have left it there.
    std::vector<std::string> candidates;
    candidates.push_back(file_name);
    std::string user_dir = user_config_directory();
    if (!user_dir.empty()) candidates.push_back(join_path(user_dir, file_name));
    std::string own = program_directory();
    PackageDirectories package = package_directories_of(own);
    if (!package.config.empty()) candidates.push_back(join_path(package.config, file_name));
    else if (!own.empty()) candidates.push_back(join_path(own, file_name));
    std::string share = program_share_directory();
    if (!share.empty()) candidates.push_back(join_path(share, file_name));
    for (const std::string& dir : path_directories()) candidates.push_back(join_path(dir, file_name));

    std::string found;
    int fd = -1;
    for (size_t i = 0; i < candidates.size(); ++i) {
        std::string name_found = find_existing_file(candidates[i]);
        if (name_found.empty() || !file_exists(name_found)) continue;
        fd = file_open_read(name_found);
        if (fd >= 0 && i == 0 && !trusted_in_current_directory(name_found, fd)) {
            file_close(fd);
            fd = -1;
        }
        if (fd >= 0) {
            found = name_found;
            break;
        }
    }

    if (fd < 0 && may_prompt && config_directory_prompt && have_terminal()) {
        std::string prompt = translate_text(
            "Enter directory containing configuration file (F1 for Help)", 80);
        std::string directory;
        while (config_directory_prompt(prompt.c_str(), help_topic, directory) &&
               !directory.empty()) {
            std::string candidate =
                find_existing_file(join_path(path_from_entry(directory), file_name));
            if (candidate.empty() || !file_exists(candidate)) continue;
            fd = file_open_read(candidate);
            if (fd >= 0) {
                found = candidate;
                break;
            }
        }
    }

    uint8_t* result = nullptr;
    if (fd >= 0) {
        found = absolute(found);
        config_path = may_write(found) ? found : fallback_path(file_name);
        // A read-only file met before the user's own one (a current directory that is an
        // installation directory) would overwrite the user's settings at every start:
        // the user's own file is read instead.
        if (config_path != found) {
            std::string own_file = find_existing_file(config_path);
            if (!own_file.empty() && file_exists(own_file) && !same_file(own_file, found)) {
                int own_fd = file_open_read(own_file);
                if (own_fd >= 0) {
                    file_close(fd);
                    fd = own_fd;
                    config_path = own_file;
                }
            }
        }
        std::vector<uint8_t> buffer(size);
        ssize_t n = size > 0 ? file_read_some(fd, buffer.data(), size) : 0;
        file_close(fd);
        if (n > 0) {
            bytes_read = size_t(n);
            std::memcpy(record, buffer.data(), bytes_read);
        }
        // A short file (an older version, or empty) is completed at once where it lies;
        // a failure shows when the application saves. One the user may not write is
        // completed in memory only: a copy in the user's directory is made when a
        // setting is saved, not by merely starting.
        if (bytes_read < size && config_path == found) write_record(config_path, record, size);
        result = record;
    } else {
        config_path = fallback_path(file_name);
    }

    if (apply_colors && size >= CONFIG_AT_COLORS + CONFIG_COLOR_COUNT) {
        const uint8_t* colors = record + CONFIG_AT_COLORS;
        current_colors.interior = colors[0];
        current_colors.menu_bar = colors[1];
        current_colors.menu_char = colors[2];
        current_colors.special = colors[3];
        current_colors.border = colors[4];
    }
    return result;
}

int save_config_file(const uint8_t* record, bool report) {
    const char* text = translate_text("Unable to write configuration file", 0);
    std::string message = text;   // the lookup's buffer is shared
    // A null record, or a call before any load, fails here without touching the disk.
    if (!config_path.empty() && record_size > 0 && record &&
        write_record(config_path, record, record_size)) {
        return 1;
    }
    // A link another user planted under the name is always said, quiet or not: the
    // settings file was not written where the user would look for it.
    if (report || last_write_error == ELOOP) report_write_failure(message.c_str(), config_path);
    return 0;
}
