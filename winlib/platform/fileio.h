// The file layer: every module opens, reads, writes, renames and deletes outside
// files through here. The system calls go through one table that a test may
// replace entry by entry to inject faults (a failing write, a full disk, ...).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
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
};

// The table in use; reset_file_ops puts the real system calls back.
extern FileOps file_ops;
void reset_file_ops();

// An existing file: the exact name first, then a case-insensitive match of the last
// component in its directory. Returns the name found, or "" when there is none.
std::string find_existing_file(const std::string& path);
// The name to create: an existing case variant when there is one, else the path itself.
std::string name_for_writing(const std::string& path);

// Opens through file_ops; returns the descriptor or -1 with errno set.
int file_open_read(const std::string& path);
// Reads and writes whole buffers, looping over short transfers. Return false with
// errno set on failure (a write that makes no progress counts as ENOSPC).
bool file_read_exact(int fd, void* buffer, size_t size);
bool file_write_all(int fd, const void* buffer, size_t size);
// Reads up to size bytes; returns the number read, or -1 with errno set.
ssize_t file_read_some(int fd, void* buffer, size_t size);
bool file_close(int fd);

// Reads a whole file; false with *error set to errno on failure (a directory gives EISDIR).
bool read_whole_file(const std::string& path, std::string& out, int* error);

// Replace-in-one-step writing: the data go to a temporary file in the target's
// directory, which is fsync'd and renamed over the target only when all went well.
// The old file stays intact until the rename; on any failure the temporary is removed.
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

// Appends one whole record with a single write() to a file opened with O_APPEND,
// then fsync. A short write is an error (ENOSPC).
bool append_whole(const std::string& path, const std::string& data, int* error);

bool remove_file(const std::string& path);
bool rename_file(const std::string& from, const std::string& to);
bool file_exists(const std::string& path);   // a regular file (or a link to one)
bool is_directory(const std::string& path);

// A temporary file "NORVxxxxxx" with mode 0600 in $TMPDIR, else $TMP, else the current
// directory. Returns the descriptor (or -1) and the name in *path.
int make_temp_file(std::string* path);

// The directory part of a path ("." when none) and the last component.
std::string path_directory(const std::string& path);
std::string path_last_component(const std::string& path);
