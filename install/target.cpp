/*
 * Chooses the directory the installation goes to, checks that its volume has room and copies the
 * package into it. A suggested directory serves as the text the prompt starts from; what the user
 * enters is turned into an absolute path, created if wanted and stored in
 * install.install_directory. The free-space check and the copy take their directory as an
 * argument, while the package's files come from install.source_directory. Each file passes through
 * a ReplaceFile, so the target's name is dealt with at the commit, after the data has been
 * written.
 */
#include "install/target.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "install/console.h"
#include "install/installer.h"
#include "install/shell_quote.h"
#include "install/version.h"
#include "platform/cp437.h"
#include "platform/fileio.h"

namespace {

constexpr int FIELD_COLUMN = 18;
constexpr int FIELD_WIDTH = 60;

// The size test comes first because the pointer to the last four characters would otherwise lie
// before the start of a shorter name.
bool ends_with_cfg(const std::string& name) {
    return name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".CFG") == 0;
}

// The three rows under the field carry the questions and the error text; the row numbers wrap
// round at CONSOLE_ROWS, as field_row itself does.
void clear_below(int field_row) {
    for (int r = 1; r <= 3; ++r) clear_row((field_row + r) % CONSOLE_ROWS);
}

}  // namespace

bool belongs_to_another_user(const std::string& path) {
    struct stat info;
    if (file_ops.lstat(path.c_str(), &info) != 0) return true;
    return info.st_uid != geteuid();
}

std::string suggested_directory() {
    // Root never suggests a directory another user owns (a student's copy of norv
    // could otherwise bring the installation into that student's hands).
    bool root = geteuid() == 0;
    for (int i = 0; install.copies && i < list_count(install.copies); ++i) {
        std::string directory = display_dir(static_cast<const char*>(list_at(install.copies, i)));
        if (!root || !belongs_to_another_user(directory)) return directory;
    }
    if (root) return "/opt/norv";
    const char* home = std::getenv("HOME");
    if (home && *home) return join_dir(home, "norv");
    return "";
}

// Only blanks before the entry are dropped here, and an entry of nothing but blanks gives "". The
// final loop stops at one character, so that "/" stays the root and does not become empty.
std::string normalise_directory_entry(const std::string& entry) {
    size_t first = entry.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    std::string path = path_from_entry(entry.substr(first));
    if (path.empty()) return "";
    if (path[0] != '/') path = join_dir(console.start_directory, path);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

bool make_directory_path(const std::string& path) {
    if (path.empty() || path[0] != '/') return false;
    size_t pos = 1;
    for (;;) {
        // For "/opt/norv" the first round finds the slash at 4 and handles "/opt"; the second
        // finds none, so substr takes the whole path and the loop ends after it.
        size_t slash = path.find('/', pos);
        std::string prefix = path.substr(0, slash);
        // A prefix ending in '/' comes from a doubled slash and names nothing new, so it is passed
        // over.
        if (!prefix.empty() && prefix.back() != '/' && !is_directory(prefix)) {
            if (file_ops.mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return false;
            // EEXIST is also what mkdir reports when a plain file has the name, so the prefix must
            // be looked at again before going deeper.
            if (!is_directory(prefix)) return false;
        }
        if (slash == std::string::npos) return true;
        pos = slash + 1;
    }
}

void ask_install_directory(int row) {
    int field_row = (row + 1) % CONSOLE_ROWS;
    // The buffer holds the path in its screen form, for the field and the messages; the path made
    // from it is what reaches the file system and the install state.
    std::string buffer = screen_text(install.install_directory);
    console_move(row, 0);
    console_print(" Enter the drive and directory in which to install Norvane.");
    for (;;) {
        console_move(field_row, 0);
        console_print(" INSTALL suggests ");
        clear_below(field_row);
        if (buffer.size() > size_t(FIELD_WIDTH)) buffer.resize(FIELD_WIDTH);
        while (console_edit_field(field_row, FIELD_COLUMN, buffer, FIELD_WIDTH) != KC_ENTER) {
        }
        std::string path = normalise_directory_entry(buffer);
        // An empty entry puts the prompt up again, so the function does not return without a path.
        if (path.empty()) continue;
        buffer = screen_text(path);
        clear_row(field_row);
        console_move(field_row, 0);
        console_print(" INSTALL suggests %s", buffer.c_str());
        if (!is_directory(path)) {
            console_move(field_row + 2, 0);
            console_print(" Directory \"%s\"", buffer.c_str());
            if (console_ask("does not exist. Create it")) {
                clear_below(field_row);
                console_move(field_row + 1, 0);
                if (!make_directory_path(path)) {
                    console_print(" Unable to create directory\n     %s\n", buffer.c_str());
                    wait_any_key(false);
                    continue;
                }
            }
        }
        if (console_ask("Are you sure")) {
            install.install_directory = path;
            console_move(field_row + 2, 0);
            return;
        }
    }
}

uint64_t free_space_for(const std::string& directory) {
    const char* injected = std::getenv("NORV_INSTALL_FREE");
    if (injected && *injected) {
        char* end = nullptr;
        unsigned long long value = std::strtoull(injected, &end, 10);
        // The figure counts only when the whole text was a number: "5000" is taken, "5000k" falls
        // through to the real measurement.
        if (end && *end == 0) return value;
    }
    std::string path = directory;
    while (!is_directory(path) && path.size() > 1) path = path_directory(path);
    struct statvfs info;
    if (file_ops.statvfs(path.c_str(), &info) != 0) return 0;
    // f_bavail leaves out the blocks reserved for root and is counted in units of f_frsize: 1000
    // blocks of 4096 bytes give 4,096,000.
    return uint64_t(info.f_bavail) * uint64_t(info.f_frsize);
}

uint64_t package_size() {
    uint64_t total = 0;
    for (const char* name : package_files) {
        struct stat info;
        // A package file that is missing or not a regular file adds nothing to the sum; it does
        // not make the function fail.
        if (file_ops.stat(join_dir(install.source_directory, name).c_str(), &info) == 0 && S_ISREG(info.st_mode))
            total += uint64_t(info.st_size);
    }
    return total;
}

void check_free_space(const std::string& directory) {
    // A package of 1,000,000 bytes needs 1,614,400 with the margin. A volume that cannot be asked
    // reports 0 free bytes and so ends the installer too.
    uint64_t needed = package_size() + FREE_SPACE_MARGIN;
    if (free_space_for(directory) >= needed) return;
    console_print(" Insufficient disk space on %s for Norvane installation.\n",
                  screen_text(display_dir(directory)).c_str());
    console_print(" Installation requires at least %llu bytes of disk space.\n", (unsigned long long)needed);
    finish_install(2, "Installation aborted.\n");
}

void set_normal_attributes(const std::string& path) {
    int fd = file_open_read(path);
    if (fd < 0) return;
    struct stat info;
    // Test and change both go through the open descriptor, so they concern the same file even if
    // the name is replaced meanwhile. Mode 0444 becomes 0644; the other bits stay.
    if (file_ops.fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && !(info.st_mode & S_IWUSR))
        file_ops.fchmod(fd, (info.st_mode & 07777) | S_IWUSR);
    file_close(fd);
}

bool copy_one_file(const std::string& source, const std::string& target, int* error) {
    int in = file_open_read(source);
    if (in < 0) {
        if (error) *error = errno;
        return false;
    }
    struct stat info{};
    // Cleared so that a source which fstat accepts but which is no regular file is not reported
    // with an old errno; reason is then 0 and becomes EISDIR.
    errno = 0;
    if (file_ops.fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        int reason = errno;
        if (reason == 0 || S_ISDIR(info.st_mode)) reason = EISDIR;
        if (error) *error = reason;
        file_close(in);
        return false;
    }
    ReplaceFile out;
    bool ok = replace_begin(out, target);
    // The mask keeps the nine permission bits and drops set-user-ID, set-group-ID and the sticky
    // bit.
    if (ok && file_ops.fchmod(out.fd, info.st_mode & 0777) != 0 && out.error == 0) out.error = errno;
    static char buffer[1 << 16];
    while (ok && out.error == 0) {
        ssize_t n = file_read_some(in, buffer, sizeof buffer);
        if (n < 0) {
            out.error = errno != 0 ? errno : EIO;
            break;
        }
        if (n == 0) break;
        ok = replace_write(out, buffer, size_t(n));
    }
    file_close(in);
    // After a failed read or fchmod ok is still true, so replace_commit is called with out.error
    // already set. Whenever ok ends up false, the error is passed on before replace_abort gets the
    // file.
    ok = ok && replace_commit(out);
    if (!ok) {
        if (error) *error = out.error;
        replace_abort(out);
    }
    return ok;
}

bool copy_package_files(const std::string& directory) {
    console_print(" INSTALL is installing %s V%s files:\n", INSTALL_PROGRAM, INSTALL_VERSION);
    for (const char* name : package_files) {
        std::string target = join_dir(directory, name);
        std::string existing = find_existing_file(target);
        if (ends_with_cfg(name) && !existing.empty()) continue;
        // The copy goes to the name find_existing_file returned, even where it differs from the
        // package's own spelling.
        if (!existing.empty()) {
            target = existing;
            set_normal_attributes(existing);
        }
        console_print("     %-*s -> %s\n", 12, name, screen_text(target).c_str());
        int error = 0;
        std::string source = join_dir(install.source_directory, name);
        if (!copy_one_file(source, target, &error)) {
            console_print(" *** %s ***\n", std::strerror(error != 0 ? error : EIO));
            std::string shown_dir = screen_text(display_dir(directory));
            console_print(" INSTALL is unable to copy %s to %s.\n", name, shown_dir.c_str());
            std::string command = "cp " + shell_quote(source) + " " + shell_quote(display_dir(directory));
            console_print(" Please do so manually using the command:\n     \"%s\"\n",
                          screen_text(command).c_str());
            // The first failure ends the loop; files copied before it stay in place.
            return false;
        }
    }
    return true;
}
