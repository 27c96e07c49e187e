/*
 * Carries the program's file work: whole reads, replacement, appending to shared files, temporary
 * files and path helpers. Most system calls go through the file_ops table, whose open, read, write
 * and mkstemp entries lead through the critical-error hook to the raw calls. Replacing a file runs
 * replace_begin, replace_write and replace_commit on one ReplaceFile record, with replace_abort as
 * the way out: the data goes to a hidden temporary file beside the target, which is renamed over
 * it only when complete. A flock held on a temporary file marks it as in use, and
 * temp_file_is_stale tests that lock before leftovers are deleted.
 */
#include "platform/fileio.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>

#include "platform/cp437.h"
#include "platform/critical_hook.h"
#include "platform/keys.h"
#include "platform/signals.h"
#include "platform/temp_files.h"
#include <poll.h>
#include <time.h>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace {

// Descriptors 0, 1 and 2 are standard input, output and error. A program started with
// one of them closed (nv compile ... 2>&-) would get it back from the next open, and a
// message to standard error would then be written into that file. So a file never
// keeps one of them: it moves to a descriptor above 2, and /dev/null takes the slot (and
// stays open), so that no later open lands there either. The file is moved rather than
// opened again: an exclusive create or a mkstemp cannot be repeated.
int above_standard(int fd) {
    if (fd < 0 || fd > 2) return fd;
    // With standard error closed, open returns 2: the file moves to 3 or above, /dev/null opens
    // next, is copied onto 2 and its spare descriptor is closed. If the move fails, the file is
    // closed all the same and -1 goes back.
    int fd_flags = ::fcntl(fd, F_GETFD);
    int moved = ::fcntl(fd, fd_flags >= 0 && (fd_flags & FD_CLOEXEC) ? F_DUPFD_CLOEXEC : F_DUPFD, 3);
    int error = errno;
    int null_fd = ::open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
        // dup2 replaces the file's low copy; a /dev/null that itself landed on another
        // free standard slot stays there too.
        ::dup2(null_fd, fd);
        if (null_fd > 2) ::close(null_fd);
    } else {
        ::close(fd);
    }
    errno = error;
    return moved;
}

int raw_open(const char* path, int flags, mode_t mode) {
    return above_standard(::open(path, flags, mode));
}
int raw_mkstemp(char* path_template) {
    int fd = ::mkstemp(path_template);
    if (fd < 0 || fd > 2) return fd;
    int moved = above_standard(fd);
    if (moved < 0) {
        int error = errno;
        ::unlink(path_template);
        errno = error;
    }
    return moved;
}

// Opens, reads, writes and temporary files pass the faults a person can put right to
// the critical-error hook, which may have them repeated.
int sys_open(const char* path, int flags, mode_t mode) {
    return critical_open(raw_open, path, flags, mode);
}
ssize_t sys_read(int fd, void* buffer, size_t size) { return critical_read(::read, fd, buffer, size); }
ssize_t sys_write(int fd, const void* buffer, size_t size) {
    return critical_write(::write, fd, buffer, size);
}
int sys_mkstemp(char* path_template) { return critical_mkstemp(raw_mkstemp, path_template); }

// fcntl takes variable arguments, so the table needs this wrapper with a fixed signature.
int sys_lock(int fd, int command, struct flock* lock) { return ::fcntl(fd, command, lock); }

// Filled by position: the entries have to stand in the order of the fields of FileOps.
constexpr FileOps REAL_OPS = {
    sys_open, sys_read, sys_write, ::lseek, ::close, ::fsync,
    ::rename, ::unlink, sys_mkstemp, ::ftruncate, ::fchmod, sys_lock, ::statfs,
    ::stat, ::lstat, ::fstat, ::fstatat, ::mkdir, ::opendir, ::readdir, ::closedir,
    ::pread,
    ::link,
    ::readlink, ::flock, ::fchown, ::faccessat, ::statvfs, ::getcwd, ::realpath,
    ::fdopendir, ::chdir, ::fchdir,
};

// Longest name a directory entry may have; the temporary names are kept within it.
constexpr size_t NAME_LIMIT = 255;
constexpr size_t READ_CHUNK = 64 * 1024;

// Folds only A to Z: the bytes of UTF-8 sequences pass unchanged, so accented letters must match
// exactly.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool same_ignoring_case(const char* a, const std::string& b) {
    size_t i = 0;
    for (; a[i] != '\0'; ++i) {
        if (i >= b.size() || ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    }
    return i == b.size();
}

// Everything up to and including the last '/', "" when there is none.
std::string directory_prefix(const std::string& path) {
    size_t pos = path.rfind('/');
    return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

void set_error(int* error, int value) {
    if (error) *error = value;
}

void close_keeping_errno(int fd) {
    int saved = errno;
    file_ops.close(fd);
    errno = saved;
}

void set_close_on_exec(int fd) {
    int flags = fcntl(fd, F_GETFD);
    if (flags >= 0) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

mode_t current_umask() {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

int fsync_retrying(int fd) {
    int rc;
    do {
        rc = file_ops.fsync(fd);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

// Makes a finished rename last: best effort, since some file systems cannot fsync a
// directory and the new contents are in place whatever happens here.
void sync_directory(const std::string& dir) {
    int fd = file_ops.open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return;
    fsync_retrying(fd);
    file_ops.close(fd);
}

// Records the first failure, removes the temporary file and returns false for the caller to pass
// on. An error of 0 becomes EIO, since a 0 in file.error means no failure.
bool fail_replace(ReplaceFile& file, int error) {
    if (file.error == 0) file.error = error != 0 ? error : EIO;
    replace_abort(file);
    return false;
}

}  // namespace

FileOps file_ops = REAL_OPS;

void reset_file_ops() { file_ops = REAL_OPS; }

// The directory is named without its trailing slashes: "a//b" gives "a", "/x" gives "/" and "x"
// gives ".". A final slash counts as a separator, so "a/b/" gives "a/b".
std::string path_directory(const std::string& path) {
    size_t pos = path.rfind('/');
    if (pos == std::string::npos) return ".";
    size_t end = pos;
    while (end > 0 && path[end - 1] == '/') --end;
    if (end == 0) return "/";
    return path.substr(0, end);
}

std::string path_last_component(const std::string& path) {
    size_t pos = path.rfind('/');
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

// Tries the exact name first, then looks for the last component in any letter case; the directory
// part must match exactly. lstat is used so that a link counts as existing even when its target is
// gone. Returns "" when nothing matches.
std::string find_existing_file(const std::string& path) {
    if (path.empty()) return "";
    struct stat st;
    if (file_ops.lstat(path.c_str(), &st) == 0) return path;
    std::string last = path_last_component(path);
    if (last.empty() || last == "." || last == "..") return "";
    DIR* dir = file_ops.opendir(path_directory(path).c_str());
    if (!dir) return "";
    std::string best;
    bool found = false;
    while (const dirent* entry = file_ops.readdir(dir)) {
        if (!same_ignoring_case(entry->d_name, last)) continue;
        // Among several matches the first in byte order wins, whatever order readdir gives:
        // NORV.CFG comes before Norv.cfg.
        if (!found || std::strcmp(entry->d_name, best.c_str()) < 0) {
            best = entry->d_name;
            found = true;
        }
    }
    file_ops.closedir(dir);
    if (!found) return "";
    return directory_prefix(path) + best;
}

std::string name_for_writing(const std::string& path) {
    std::string found = find_existing_file(path);
    return found.empty() ? path : found;
}

int file_open_read(const std::string& path) {
    int fd;
    do {
        // O_NONBLOCK: opening a FIFO never waits for a writer. A regular file reads
        // the same either way; for anything else the flag stays, so a read does not
        // wait either (the caller decides whether it wants such a file at all).
        fd = file_ops.open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return fd;
    struct stat st;
    if (file_ops.fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        int flags = fcntl(fd, F_GETFL);
        if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    return fd;
}

// Repeats short reads, so a count below size means that the end of the file was reached;
// read_whole_file relies on this. An error after some bytes gives -1, and their number is lost.
ssize_t file_read_some(int fd, void* buffer, size_t size) {
    if (size > size_t(SSIZE_MAX)) {
        errno = EINVAL;
        return -1;
    }
    char* p = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < size) {
        ssize_t n = file_ops.read(fd, p + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        if (size_t(n) > size - done) {   // more than asked for: the call is broken
            errno = EIO;
            return -1;
        }
        done += size_t(n);
    }
    return ssize_t(done);
}

bool file_read_exact(int fd, void* buffer, size_t size) {
    ssize_t n = file_read_some(fd, buffer, size);
    if (n < 0) return false;
    if (size_t(n) != size) {
        errno = ENODATA;
        return false;
    }
    return true;
}

bool file_write_all(int fd, const void* buffer, size_t size) {
    const char* p = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < size) {
        ssize_t n = file_ops.write(fd, p + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // Without this a write that makes no progress would loop for ever.
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        if (size_t(n) > size - done) {
            errno = EIO;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

bool file_close(int fd) {
    // Linux releases the descriptor even when close is interrupted: never retry it.
    if (file_ops.close(fd) == 0 || errno == EINTR) return true;
    return false;
}

std::string current_directory() {
    std::vector<char> buffer(PATH_MAX);
    while (file_ops.getcwd(buffer.data(), buffer.size()) == nullptr) {
        // Only a buffer too small is worth another try. From 4096 bytes the size doubles up to 2
        // MiB, then the function gives up.
        if (errno != ERANGE || buffer.size() > (1u << 20)) return "";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

std::string resolved_path(const std::string& path) {
    std::vector<char> buffer(PATH_MAX + 1);
    if (file_ops.realpath(path.c_str(), buffer.data()) == nullptr) return "";
    return buffer.data();
}

// Collects a pipe's contents until the writers close it. first_wait_ms limits only the wait for
// the first byte; after that the writer may take as long as it likes. out is assigned on success
// alone.
bool read_pipe_whole(int fd, std::string& out, int first_wait_ms, int* error) {
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    bool started = false;
    std::string data;
    char buffer[READ_CHUNK];
    for (;;) {
        if (terminate_flag || break_flag) {
            set_error(error, EINTR);
            return false;
        }
        struct pollfd p = {fd, POLLIN, 0};
        // Waits in slices of 200 ms so that the flags above are seen soon after they are set.
        int ready = poll(&p, 1, 200);
        if (ready < 0 && errno != EINTR) {
            set_error(error, errno);
            return false;
        }
        if (ready > 0) {
            ssize_t n = file_ops.read(fd, buffer, sizeof buffer);
            if (n > 0) {
                data.append(buffer, size_t(n));
                started = true;
                continue;
            }
            if (n == 0) {
                // A read of 0 before any data can mean that no writer has opened the pipe yet, so
                // it then ends the loop only together with POLLHUP.
                if (started || (p.revents & POLLHUP)) break;   // the writer is done
            } else if (errno != EAGAIN && errno != EINTR) {
                set_error(error, errno);
                return false;
            }
        }
        if (!started) {
            struct timespec now;
            clock_gettime(CLOCK_MONOTONIC, &now);
            // The nanosecond part may be negative: from 1.9 s to 2.1 s this is 1000 - 800 = 200
            // ms.
            long long waited = (now.tv_sec - start.tv_sec) * 1000LL +
                               (now.tv_nsec - start.tv_nsec) / 1000000;
            if (waited >= first_wait_ms) {
                set_error(error, ETIMEDOUT);
                return false;
            }
            if (ready > 0) {
                // Readable but empty and no writer yet: poll would not wait.
                struct timespec pause = {0, 20 * 1000000};
                nanosleep(&pause, nullptr);
            }
        }
    }
    out = std::move(data);
    return true;
}

bool read_whole_file(const std::string& path, std::string& out, int* error) {
    int fd = file_open_read(path);
    if (fd < 0) {
        set_error(error, errno);
        return false;
    }
    struct stat st;
    if (file_ops.fstat(fd, &st) != 0) {
        set_error(error, errno);
        close_keeping_errno(fd);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        file_ops.close(fd);
        set_error(error, EISDIR);
        return false;
    }
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
        // Only what a file holds: a pipe under the name is no file of ours.
        file_ops.close(fd);
        set_error(error, EINVAL);
        return false;
    }
    std::string data;
    int failure = 0;
    try {
        // The size is only a hint: the file is read until its end, whatever fstat said.
        if (S_ISREG(st.st_mode) && st.st_size > 0 &&
            uintmax_t(st.st_size) < uintmax_t(data.max_size()) - READ_CHUNK)
            data.reserve(size_t(st.st_size) + 1);
        for (;;) {
            size_t old = data.size();
            if (old > data.max_size() - READ_CHUNK) {
                failure = ENOMEM;
                break;
            }
            // Grows by a chunk, then shrinks to what was read. A file of 100000 bytes takes two
            // rounds: 65536 bytes, then 34464, and the short second round ends the loop.
            data.resize(old + READ_CHUNK);
            ssize_t n = file_read_some(fd, &data[old], READ_CHUNK);
            if (n < 0) {
                failure = errno != 0 ? errno : EIO;
                break;
            }
            data.resize(old + size_t(n));
            if (size_t(n) < READ_CHUNK) break;
        }
    } catch (const std::bad_alloc&) {
        // Turned into an error code so that the descriptor is still closed below.
        failure = ENOMEM;
    }
    file_ops.close(fd);
    if (failure != 0) {
        set_error(error, failure);
        return false;
    }
    out = std::move(data);
    return true;
}

bool replace_begin(ReplaceFile& file, const std::string& target, int new_mode) {
    replace_abort(file);   // a record used before gives back what it still holds
    file = ReplaceFile{};
    std::string name = name_for_writing(target);
    file.target = name;
    if (name.empty() || path_last_component(name).empty()) {
        file.error = name.empty() ? ENOENT : EISDIR;
        return false;
    }
    // Through a link the file it points to is replaced and the link stays, but only
    // through links of the user or of root.
    std::string resolved;
    if (!resolve_write_target(name, &resolved, &file.error)) return false;
    name = resolved;
    file.target = name;
    struct stat st;
    bool exists = file_ops.stat(name.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) {
        file.error = errno;
        return false;
    }
    if (exists) {
        if (S_ISDIR(st.st_mode)) {
            file.error = EISDIR;
            return false;
        }
        // Only a plain file is replaced: a device (/dev/null), a FIFO or a socket under
        // the name is not the writer's to rename a file over.
        if (!S_ISREG(st.st_mode)) {
            file.error = EINVAL;
            return false;
        }
        // A file that may not be written is not replaced behind its back.
        if (file_ops.faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) != 0) {
            file.error = errno;
            return false;
        }
    }

    remove_stale_replacements(name);
    std::string base = path_last_component(name);
    const size_t room = NAME_LIMIT - 8;   // "." + base + "." + six characters
    if (base.size() > room) base.resize(room);
    // In the same directory as the target, since rename cannot cross file systems: dir/NORV.DAT
    // gets dir/.NORV.DAT.XXXXXX.
    std::string pattern = directory_prefix(name) + "." + base + ".XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    int fd = file_ops.mkstemp(buffer.data());
    if (fd < 0) {
        file.error = errno != 0 ? errno : EIO;
        return false;
    }
    file.fd = fd;
    file.temp = buffer.data();
    file.temp_slot = register_temp_file(file.temp);
    set_close_on_exec(fd);
    file_ops.flock(fd, LOCK_EX | LOCK_NB);   // live while we hold it: see temp_file_is_stale

    // mkstemp creates with mode 0600, so the usual mode has to be worked out here: umask 022 gives
    // 0644.
    mode_t mode = 0666 & ~current_umask();
    if (exists) {
        mode = st.st_mode & 0777;
        if (st.st_uid != geteuid() || st.st_gid != getegid()) {
            // Keeps the owner and group where we may; otherwise the file becomes ours.
            if (file_ops.fchown(fd, st.st_uid, st.st_gid) != 0 && file_ops.fchown(fd, uid_t(-1), st.st_gid) != 0) {
            }
        }
    }
    if (new_mode >= 0) mode = mode_t(new_mode) & 07777;
    // After fchown, because a change of owner can clear the set-ID bits that new_mode may carry.
    if (file_ops.fchmod(fd, mode) != 0) return fail_replace(file, errno);
    return true;
}

bool replace_write(ReplaceFile& file, const void* data, size_t size) {
    // An earlier error sticks: later pieces are refused and replace_commit then discards the file,
    // so data with a gap never reaches the target.
    if (file.error != 0) return false;
    if (file.fd < 0) {
        file.error = EBADF;
        return false;
    }
    if (!file_write_all(file.fd, data, size)) {
        file.error = errno != 0 ? errno : EIO;
        return false;
    }
    return true;
}

bool replace_commit(ReplaceFile& file) {
    if (file.error == 0 && file.fd < 0) file.error = EBADF;
    if (file.error != 0) {
        replace_abort(file);
        return false;
    }
    // The data must be on disk before the rename; otherwise a crash could leave the target's name
    // on an incomplete file.
    if (fsync_retrying(file.fd) != 0) return fail_replace(file, errno);
    int fd = file.fd;
    // Cleared before closing, since the descriptor is gone even when close fails and replace_abort
    // must not close that number again.
    file.fd = -1;
    if (!file_close(fd)) return fail_replace(file, errno);
    if (file_ops.rename(file.temp.c_str(), file.target.c_str()) != 0)
        return fail_replace(file, errno);
    // The temporary name is gone after the rename; an empty temp keeps a later replace_abort from
    // trying to unlink it.
    file.temp.clear();
    forget_temp_file(file.temp_slot);
    file.temp_slot = -1;
    sync_directory(path_directory(file.target));
    return true;
}

// May be called at different stages and more than once, as each resource is marked released once
// it is given back. file.error is left alone for the caller to read.
void replace_abort(ReplaceFile& file) {
    if (file.fd >= 0) {
        file_ops.close(file.fd);
        file.fd = -1;
    }
    if (!file.temp.empty()) {
        file_ops.unlink(file.temp.c_str());
        file.temp.clear();
    }
    forget_temp_file(file.temp_slot);
    file.temp_slot = -1;
}

bool write_file_replace(const std::string& target, const std::string& data, int* error,
                        int new_mode) {
    ReplaceFile file;
    bool ok = replace_begin(file, target, new_mode) && replace_write(file, data.data(), data.size()) &&
              replace_commit(file);
    if (!ok) {
        // A failed replace_write leaves the temporary file in place; after the other failures this
        // finds no file left to remove.
        replace_abort(file);
        set_error(error, file.error);
    }
    return ok;
}

// Adds data as one record with a single write on an O_APPEND descriptor. Looping over the rest
// after a short write could let another program's record in between, so a short write counts as a
// failure.
bool append_whole(const std::string& path, const std::string& data, int* error) {
    int fd = open_append_shared(name_for_writing(path));
    if (fd < 0) {
        set_error(error, errno);
        return false;
    }
    if (!data.empty()) {
        ssize_t n;
        do {
            n = file_ops.write(fd, data.data(), data.size());
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            set_error(error, errno);
            close_keeping_errno(fd);
            return false;
        }
        if (size_t(n) != data.size()) {
            if (n > 0 && size_t(n) < data.size()) {
                // The part that was written ends at the file offset. It is cut off only
                // while it is still the end of the file, so a record that someone else
                // appended meanwhile is never touched.
                off_t end = file_ops.seek(fd, 0, SEEK_CUR);
                struct stat st;
                // If 30 bytes of an 80-byte record reached a file of 1000, offset and size are
                // both 1030 and it is cut back to 1000. A size of 1110 would show another record
                // behind it, and nothing is cut.
                if (end >= off_t(n) && file_ops.fstat(fd, &st) == 0 && st.st_size == end &&
                    file_ops.ftruncate(fd, end - off_t(n)) == 0)
                    fsync_retrying(fd);
            }
            set_error(error, size_t(n) < data.size() ? ENOSPC : EIO);
            file_ops.close(fd);
            return false;
        }
    }
    if (fsync_retrying(fd) != 0) {
        set_error(error, errno);
        close_keeping_errno(fd);
        return false;
    }
    if (!file_close(fd)) {
        set_error(error, errno);
        return false;
    }
    return true;
}

bool remove_file(const std::string& path) { return file_ops.unlink(path.c_str()) == 0; }

bool rename_file(const std::string& from, const std::string& to) {
    return file_ops.rename(from.c_str(), to.c_str()) == 0;
}

bool file_exists(const std::string& path) {
    struct stat st;
    return file_ops.stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_directory(const std::string& path) {
    struct stat st;
    return file_ops.stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int make_temp_file(std::string* path) {
    std::string dir = ".";
    for (const char* variable : {"TMPDIR", "TMP"}) {
        const char* value = std::getenv(variable);
        if (value && *value && is_directory(value)) {
            dir = value;
            break;
        }
    }
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    std::string pattern = (dir == "/" ? std::string() : dir) + "/NORVXXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    int fd = file_ops.mkstemp(buffer.data());
    if (fd < 0) return -1;
    set_close_on_exec(fd);
    if (file_ops.fchmod(fd, 0600) != 0) {
        int saved = errno;
        file_ops.close(fd);
        file_ops.unlink(buffer.data());
        errno = saved;
        return -1;
    }
    if (path) *path = buffer.data();
    else file_ops.unlink(buffer.data());   // nameless: the file lives while it is open
    return fd;
}

std::string path_from_entry(const std::string& entry) {
    std::string path = text_for_file(entry);
    const char* home = std::getenv("HOME");
    // Only "~" and "~/..." are expanded, and only by an absolute HOME; "~name" stays as typed.
    // HOME /home/u/ turns "~/a" into /home/u/a, and HOME / turns "~" into "/".
    if (home != nullptr && home[0] == '/' && !path.empty() && path[0] == '~' &&
        (path.size() == 1 || path[1] == '/')) {
        std::string h = home;
        while (h.size() > 1 && h.back() == '/') h.pop_back();
        path = (h == "/" ? "" : h) + path.substr(1);
        if (path.empty()) path = "/";
    }
    return path;
}

// Cuts at the first dot after the first character of the name, so "a.b/X.old.cfg" with ".dat"
// gives "a.b/X.dat", while ".norv" only gains the extension.
std::string replace_extension(const std::string& path, const std::string& extension) {
    size_t slash = path.rfind('/');
    size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.find('.', name_start + 1);
    std::string result = dot == std::string::npos ? path : path.substr(0, dot);
    result += extension;
    return result;
}

// ------------------------------------------------------------ shared directories

namespace {

constexpr int LINK_HOPS = 40;

bool is_own_or_root(uid_t owner) { return owner == geteuid() || owner == 0; }

int open_retrying(const std::string& path, int flags, mode_t mode) {
    int fd;
    do {
        fd = file_ops.open(path.c_str(), flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// True for six letters or digits, the form mkstemp gives its X's; a file such as .NORV.DAT.old is
// thereby left alone.
bool mkstemp_suffix(const char* text) {
    if (std::strlen(text) != 6) return false;
    for (const char* p = text; *p; ++p) {
        char c = *p;
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

}  // namespace

// Follows the links at the end of path one by one, so that each link's owner can be checked; a
// link of a user other than the current one or root gives ELOOP. A name that does not exist is a
// valid result. *resolved is set only on success.
bool resolve_write_target(const std::string& path, std::string* resolved, int* error) {
    std::string current = path;
    for (int hop = 0; hop <= LINK_HOPS; ++hop) {
        struct stat lst;
        if (file_ops.lstat(current.c_str(), &lst) != 0) {
            if (errno != ENOENT) {
                set_error(error, errno);
                return false;
            }
            break;   // a new file at the end of the chain
        }
        if (!S_ISLNK(lst.st_mode)) break;
        // Hops 0 to 39 may be links; a link at hop 40 means a loop or too long a chain.
        if (hop == LINK_HOPS || !is_own_or_root(lst.st_uid)) {
            set_error(error, ELOOP);
            return false;
        }
        // Two bytes more than the reported length: a target that fills the buffer may have been
        // cut off, so it is refused. A reported size of 0 gets room for 255 characters.
        std::vector<char> target(size_t(lst.st_size > 0 ? lst.st_size : 255) + 2);
        ssize_t n = file_ops.readlink(current.c_str(), target.data(), target.size());
        if (n < 0 || size_t(n) >= target.size()) {
            set_error(error, n < 0 ? errno : ELOOP);
            return false;
        }
        std::string next(target.data(), size_t(n));
        // A relative target counts from the link's own directory: a/link pointing to b gives a/b.
        current = next[0] == '/' ? next : directory_prefix(current) + next;
    }
    if (resolved) *resolved = current;
    return true;
}

int open_write_target(const std::string& path, int flags, mode_t mode) {
    std::string name;
    int error = 0;
    if (!resolve_write_target(path, &name, &error)) {
        errno = error;
        return -1;
    }
    // O_NOFOLLOW makes the open fail if the resolved name has become a link since; O_NONBLOCK
    // keeps a FIFO from holding the program up.
    return open_retrying(name, flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, mode);
}

// Adds the directory's group and other write bits to the usual mode: umask 022 gives 0644, and in
// a 0775 directory that becomes 0664.
mode_t shared_create_mode(const std::string& path) {
    mode_t mode = 0666 & ~current_umask();
    struct stat dir;
    if (file_ops.stat(path_directory(path).c_str(), &dir) == 0) mode |= dir.st_mode & (S_IWGRP | S_IWOTH);
    return mode;
}

int open_append_shared(const std::string& path) {
    std::string name;
    int error = 0;
    if (!resolve_write_target(path, &name, &error)) {
        errno = error;
        return -1;
    }
    const int flags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    // O_EXCL tells whether this call made the file; the mode of a file that was there already is
    // not touched.
    int fd = open_retrying(name, flags | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) {
        // Ours and new: the mode a class directory needs (the umask may have taken the
        // group's write away).
        mode_t mode = shared_create_mode(name);
        if (mode != (0666 & ~current_umask())) file_ops.fchmod(fd, mode);
        return fd;
    }
    if (errno != EEXIST) return -1;
    return open_retrying(name, flags, 0);
}

// unlink asks for permission on the directory, not on the file, so the file's own permissions are
// checked here first. A dangling link may go, and for a link it is the link that is removed, not
// its target.
bool remove_user_file(const std::string& path) {
    struct stat lst;
    if (file_ops.lstat(path.c_str(), &lst) != 0) return false;
    if (S_ISLNK(lst.st_mode)) {
        if (!is_own_or_root(lst.st_uid)) {
            errno = ELOOP;
            return false;
        }
    }
    struct stat st;
    if (file_ops.stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return false;
        }
        // The owner's write bit is tested by itself because root passes faccessat even on a
        // read-only file.
        if ((st.st_mode & S_IWUSR) == 0 ||
            file_ops.faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
            errno = EACCES;
            return false;
        }
    } else if (!S_ISLNK(lst.st_mode)) {
        return false;
    }
    return file_ops.unlink(path.c_str()) == 0;
}

// A live temporary file is held under flock by its maker, and the system drops that lock when the
// maker ends, so a file whose lock can be taken is a leftover. In doubt, or when the file is not
// the user's own, the answer is false.
bool temp_file_is_stale(const std::string& path) {
    struct stat lst;
    if (file_ops.lstat(path.c_str(), &lst) != 0 || !S_ISREG(lst.st_mode) || lst.st_uid != geteuid())
        return false;
    int fd = open_retrying(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0) return false;
    struct stat st;
    // Inode and device show that the opened file is the one lstat looked at.
    bool stale = file_ops.fstat(fd, &st) == 0 && st.st_ino == lst.st_ino && st.st_dev == lst.st_dev &&
                 file_ops.flock(fd, LOCK_EX | LOCK_NB) == 0;
    file_ops.close(fd);   // gives the test lock back
    return stale;
}

// Creates path for the user alone, returning its descriptor or -1 with errno. A leftover under the
// name is deleted first; a live file gives EEXIST. The descriptor must stay open while the file is
// in use, since its lock is what marks it as live.
int create_private_file(const std::string& path) {
    struct stat lst;
    if (file_ops.lstat(path.c_str(), &lst) == 0) {
        if (!temp_file_is_stale(path)) {
            errno = EEXIST;
            return -1;
        }
        file_ops.unlink(path.c_str());
    }
    int fd = open_retrying(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    if (file_ops.fchmod(fd, 0600) != 0) {
        int saved = errno;
        file_ops.close(fd);
        file_ops.unlink(path.c_str());
        errno = saved;
        return -1;
    }
    file_ops.flock(fd, LOCK_EX | LOCK_NB);
    return fd;
}

void remove_stale_replacements(const std::string& target) {
    std::string base = path_last_component(target);
    // The same shortening as in replace_begin; the two must agree or the prefix would miss its
    // files.
    const size_t room = NAME_LIMIT - 8;
    if (base.size() > room) base.resize(room);
    if (base.empty()) return;
    const std::string prefix = "." + base + ".";
    DIR* dir = file_ops.opendir(path_directory(target).c_str());
    if (!dir) return;
    // Collected first and deleted after closedir, so this function does not change the directory
    // while reading it.
    std::vector<std::string> stale;
    while (const dirent* entry = file_ops.readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0) continue;
        if (!mkstemp_suffix(name + prefix.size())) continue;
        std::string path = directory_prefix(target) + name;
        if (temp_file_is_stale(path)) stale.push_back(path);
    }
    file_ops.closedir(dir);
    for (const std::string& path : stale) file_ops.unlink(path.c_str());
}

// Makes to a further name of the file from, replacing what is there. link refuses an existing
// name, so the link is made under a temporary one and then renamed, and to never goes missing in
// between.
bool link_replacing(const std::string& from, const std::string& to) {
    std::string base = path_last_component(to);
    // The additions take 16 characters at a seven-digit process number: a dot, ".link", the
    // number, a dot and up to two digits.
    const size_t room = NAME_LIMIT - 24;
    if (base.size() > room) base.resize(room);
    const std::string stem = directory_prefix(to) + "." + base + ".link" + std::to_string(getpid()) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temp = stem + std::to_string(attempt);
        if (file_ops.link(from.c_str(), temp.c_str()) != 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        if (file_ops.rename(temp.c_str(), to.c_str()) != 0) {
            int error = errno;
            file_ops.unlink(temp.c_str());
            errno = error;
            return false;
        }
        sync_directory(path_directory(to));
        return true;
    }
    errno = EEXIST;
    return false;
}
