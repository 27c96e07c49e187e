// The file layer: every module opens, reads, writes, renames and deletes outside
// files through here. The system calls go through one table that a test may
// replace entry by entry to inject faults (a failing write, a full disk, ...).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

struct flock;
struct statfs;
struct statvfs;

// The real open and mkstemp never return descriptor 0, 1 or 2: when the system gives
// one (standard input, output or error was closed), the file moves above 2 and
// /dev/null keeps the slot.
struct FileOps {
    int (*open)(const char* path, int flags, mode_t mode);
    ssize_t (*read)(int fd, void* buffer, size_t size);
    ssize_t (*write)(int fd, const void* buffer, size_t size);
    off_t (*seek)(int fd, off_t offset, int whence);
    int (*close)(int fd);
    int (*fsync)(int fd);
    int (*rename)(const char* from, const char* to);
    int (*unlink)(const char* path);
    int (*mkstemp)(char* path_template);
    int (*ftruncate)(int fd, off_t length);
    int (*fchmod)(int fd, mode_t mode);
    // fcntl with a lock record: F_OFD_SETLK, F_OFD_GETLK (whole-file locks of the score
    // file on a network drive).
    int (*lock)(int fd, int command, struct flock* lock);
    // statfs of a directory (the file system type tells a network drive).
    int (*statfs)(const char* path, struct statfs* info);
    // The look-ups: file status, making a directory, reading a directory's entries.
    int (*stat)(const char* path, struct stat* out);
    int (*lstat)(const char* path, struct stat* out);
    int (*fstat)(int fd, struct stat* out);
    int (*fstatat)(int dir_fd, const char* path, struct stat* out, int flags);
    int (*mkdir)(const char* path, mode_t mode);
    DIR* (*opendir)(const char* path);
    struct dirent* (*readdir)(DIR* dir);   // null at the end, or with errno set on failure
    int (*closedir)(DIR* dir);
    // A read at an offset that leaves the file position alone (the database's text reader).
    ssize_t (*pread)(int fd, void* buffer, size_t size, off_t offset);
    int (*link)(const char* existing, const char* new_name);   // a hard link
    ssize_t (*readlink)(const char* path, char* buffer, size_t size);
    int (*flock)(int fd, int operation);   // the whole-file lock of a live temporary
    int (*fchown)(int fd, uid_t owner, gid_t group);
    int (*faccessat)(int dir_fd, const char* path, int mode, int flags);
    // statvfs of a directory (the free space of a drive).
    int (*statvfs)(const char* path, struct statvfs* info);
    char* (*getcwd)(char* buffer, size_t size);
    char* (*realpath)(const char* path, char* resolved);   // resolved holds PATH_MAX
    DIR* (*fdopendir)(int fd);
    int (*chdir)(const char* path);
    int (*fchdir)(int fd);
};

// The table in use; reset_file_ops puts the real system calls back. Every system call
// on an outside file or directory goes through it, so that a test can fail any of them.
extern FileOps file_ops;
void reset_file_ops();

// An existing file: the exact name first, then a case-insensitive match (ASCII letters)
// of the last component among the entries of its directory; the directory part is taken
// as written. Returns the name found, or "" when there is none. Any kind of entry counts
// (a directory, a link, even a dangling link): the caller checks the kind. When several
// case variants exist and none matches exactly, the first in byte order is returned, so
// the answer does not depend on the order of the directory.
std::string find_existing_file(const std::string& path);
// The name to create: an existing case variant when there is one, else the path itself.
std::string name_for_writing(const std::string& path);

// Opens the path as given (no case lookup) for reading through file_ops; returns the
// descriptor or -1 with errno set. The open never waits (O_NONBLOCK, so a FIFO opens at
// once); for a regular file the flag is cleared again, anything else keeps it.
int file_open_read(const std::string& path);
// Reads and writes whole buffers, looping over short transfers and EINTR. Return false
// with errno set on failure: a write that makes no progress counts as ENOSPC, the end
// of the file before size bytes were read gives ENODATA.
bool file_read_exact(int fd, void* buffer, size_t size);
bool file_write_all(int fd, const void* buffer, size_t size);
// Reads up to size bytes, looping until size bytes or the end of the file; returns the
// number read (fewer than size only at the end of the file), or -1 with errno set.
ssize_t file_read_some(int fd, void* buffer, size_t size);
bool file_close(int fd);

// The current directory, "" (errno set) when it cannot be told.
std::string current_directory();
// The path with every link, "." and ".." resolved (realpath); "" with errno set when
// it cannot be (a missing component, say).
std::string resolved_path(const std::string& path);

// Reads a pipe (or another file that is not a regular one) opened by file_open_read to
// its end, without ever blocking in a system call: the first bytes (or the writer's
// end) must come within first_wait_ms, else ETIMEDOUT, since nobody feeds a FIFO that
// was merely left under a name; after that it reads for as long as the writer writes.
// A termination signal or a break (terminate_flag, break_flag) ends the wait with
// EINTR. False with *error set on failure.
bool read_pipe_whole(int fd, std::string& out, int first_wait_ms, int* error);

// Reads a whole file (the path as given) in chunks, of any size that memory holds; false
// with *error set to errno on failure (a directory gives EISDIR, no memory ENOMEM).
// *out holds the contents only on success. error may be null, here and below. A FIFO
// or a socket under the name gives EINVAL.
bool read_whole_file(const std::string& path, std::string& out, int* error);

// Replace-in-one-step writing: the data go to a temporary file ".<name>.XXXXXX" in the
// target's directory, which is fsync'd and renamed over the target only when all went
// well, and the directory is fsync'd after the rename. The old file stays intact until
// the rename; on any failure the temporary is removed.
// The target is name_for_writing(target); a link is followed, so the file it points to
// is replaced and the link stays. An existing target keeps its permission bits (and its
// owner and group where we may set them); a new one gets 0666 minus the umask, as any
// newly created file. An existing target that may not be written (read-only) is not
// replaced: replace_begin fails with EACCES, as opening it for writing would; a
// directory gives EISDIR, anything else that is not a plain file (a device such as
// /dev/null, a FIFO, a socket) EINVAL: nothing is ever renamed over it.
// Links follow the rule of resolve_write_target (below): a link planted by another user
// fails with ELOOP and nothing is written. Before the temporary file is made, stale
// temporaries of the same target (see remove_stale_replacements) are removed; the new
// one is locked (flock) while it is written, and removed by a signal that ends the
// program. new_mode >= 0 gives the result that mode, new or existing.
struct ReplaceFile {
    std::string target;
    std::string temp;
    int fd = -1;
    int error = 0;      // first errno seen; once set, later writes do nothing
    int temp_slot = -1; // in the table of temporaries a fatal signal removes
};
bool replace_begin(ReplaceFile& file, const std::string& target, int new_mode = -1);
bool replace_write(ReplaceFile& file, const void* data, size_t size);
bool replace_commit(ReplaceFile& file);   // false when anything failed; target untouched then
void replace_abort(ReplaceFile& file);    // removes the temporary file
bool write_file_replace(const std::string& target, const std::string& data, int* error,
                        int new_mode = -1);

// Appends one whole record with a single write() to name_for_writing(path), opened with
// open_append_shared (below), then fsync. A short write
// (a full disk) is an error ENOSPC, and the bytes it wrote are cut off again so that no
// half record stays in the file.
bool append_whole(const std::string& path, const std::string& data, int* error);

// The path as given; false with errno set (ENOENT when there is nothing to remove).
bool remove_file(const std::string& path);
// Replaces an existing file named to, as rename(2) does.
bool rename_file(const std::string& from, const std::string& to);
// Gives the file at from a second name, to, replacing a file named to as rename(2)
// does: a hard link made under a new hidden name beside to, then renamed over it, so
// that to is either the old file or the new name, never missing. False with errno set
// (EXDEV, EPERM or ENOTSUP where the file system has no hard links; nothing changed).
bool link_replacing(const std::string& from, const std::string& to);
bool file_exists(const std::string& path);   // a regular file (or a link to one), name as given
bool is_directory(const std::string& path);  // a directory (or a link to one), name as given

// A temporary file "NORVxxxxxx" with mode 0600, not inherited by child programs, in the
// first of $TMPDIR and $TMP that is set and names a directory, else in the current
// directory. Returns the descriptor (or -1 with errno set) and the name in *path; with
// path null the file is removed at once and lives only as long as the descriptor.
int make_temp_file(std::string* path);

// The directory part of a path ("." when none, "/" for a name in the root; the slashes
// before the last component are dropped) and the last component (the text after the
// last '/', "" when the path ends with '/').
std::string path_directory(const std::string& path);
std::string path_last_component(const std::string& path);

// The path with the extension of its last component replaced: everything from the
// component's first '.' on (a '.' in its first place does not count) becomes the
// extension as written; a name without a dot gets the extension appended. Case is
// kept: /home/ann/Quiz/geo.def with ".NV" gives /home/ann/Quiz/geo.NV.
std::string replace_extension(const std::string& path, const std::string& extension);

// A directory or file name as typed at a prompt (screen text in code page 437) as a
// path of the file system: the text in the file names' encoding (UTF-8), and a leading
// "~" standing for the home directory.
std::string path_from_entry(const std::string& entry);

// ------------------------------------------------------------ shared directories
// A directory of a class may be written by many users, and the kernel's protection of
// links does not apply where it lacks the sticky bit. Every writer of the program
// follows these rules.

// The rule for links: a symbolic link at the name (and each link of a chain) is
// followed only when the link itself belongs to the user running the program or to
// root. True with the name to write in *resolved (the end of the chain; the path
// itself when it is no link or does not exist); false with *error ELOOP for a link of
// anyone else (or a chain of more than 40 links), or the errno of lstat/readlink.
bool resolve_write_target(const std::string& path, std::string* resolved, int* error);

// Opens a file for writing under the rule above (the score file, exports, listings):
// the end of the chain is opened with O_NOFOLLOW|O_CLOEXEC|O_NONBLOCK added to flags,
// so that a link put there meanwhile is not followed either and a FIFO does not
// wait. mode as for open(2). The descriptor, or -1 with errno set (ELOOP for a planted
// link).
int open_write_target(const std::string& path, int flags, mode_t mode);

// Opens a file to append to under the rule above, created when missing, with the mode
// of shared_create_mode.
int open_append_shared(const std::string& path);

// The mode a new file that others append to gets in its directory: 0666 minus the
// umask, plus the write bits the directory gives, whatever the umask: group write in a
// group-writable directory (a class directory: the next student of the group appends
// to it), also write for others in a world-writable one (a sticky /tmp-like directory,
// where the file takes its first writer's own group).
mode_t shared_create_mode(const std::string& path);

// Deletes as DOS deleted: a file that its owner may not write (read-only) or that the
// user may not write is not deleted (EACCES), nor a directory (EISDIR), nor a link of
// another user (ELOOP); a link is removed (not its target) only when the file it names
// could be deleted. True when the name is gone.
bool remove_user_file(const std::string& path);

// Creates the file new and private (mode 0600, O_EXCL, never through a link). A stale
// file of that name is removed first when it is a regular file that belongs to the
// user and that no live program holds; anything else there (a link, a file of
// another user, a live file) fails with EEXIST. The new file is locked (flock) for as
// long as the descriptor is open, which is what tells a live file from a stale one.
int create_private_file(const std::string& path);

// True when a regular file that belongs to the user is held by no live program (no
// flock on it) and may be removed as stale.
bool temp_file_is_stale(const std::string& path);

// Removes the stale hidden temporaries ".<name>.XXXXXX" that replace_begin made for
// this target and that a killed program left: those of the user that no live program
// holds.
void remove_stale_replacements(const std::string& target);
