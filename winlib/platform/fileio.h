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
    // The look-ups: file status, making a directory, reading a directory's entries.
    int (*stat)(const char* path, struct stat* out);
    int (*lstat)(const char* path, struct stat* out);
    int (*fstat)(int fd, struct stat* out);
    int (*fstatat)(int dir_fd, const char* path, struct stat* out, int flags);
    int (*mkdir)(const char* path, mode_t mode);
    DIR* (*opendir)(const char* path);
    struct dirent* (*readdir)(DIR* dir);   // null at the end, or with errno set on failure
    int (*closedir)(DIR* dir);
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
// descriptor or -1 with errno set.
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

// Reads a whole file (the path as given) in chunks, of any size that memory holds; false
// with *error set to errno on failure (a directory gives EISDIR, no memory ENOMEM).
// *out holds the contents only on success. error may be null, here and below.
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
// directory gives EISDIR.
struct ReplaceFile {
    std::string target;
    std::string temp;
    int fd = -1;
    int error = 0;      // first errno seen; once set, later writes do nothing
};
bool replace_begin(ReplaceFile& file, const std::string& target);
bool replace_write(ReplaceFile& file, const void* data, size_t size);
bool replace_commit(ReplaceFile& file);   // false when anything failed; target untouched then
void replace_abort(ReplaceFile& file);    // removes the temporary file
bool write_file_replace(const std::string& target, const std::string& data, int* error);

// Appends one whole record with a single write() to name_for_writing(path), opened with
// O_APPEND|O_CREAT (a new file gets 0666 minus the umask), then fsync. A short write
// (a full disk) is an error ENOSPC, and the bytes it wrote are cut off again so that no
// half record stays in the file.
bool append_whole(const std::string& path, const std::string& data, int* error);

// The path as given; false with errno set (ENOENT when there is nothing to remove).
bool remove_file(const std::string& path);
// Replaces an existing file named to, as rename(2) does.
bool rename_file(const std::string& from, const std::string& to);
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
