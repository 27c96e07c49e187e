// Faults a person can put right (a full disk, a read-only or missing medium, a device
// error): the file layer asks the hook whether to repeat the failed call. The window
// library installs its Retry/Cancel dialog here while it owns the screen; without a
// hook every call fails at once, as the system reported.
#pragma once
#include <cstddef>
#include <string>
#include <sys/types.h>

enum class FaultOperation { read, write, open_read, open_write };

struct FileFault {
    std::string path;           // the file concerned, "" when it cannot be told
    int error;                  // errno of the failed call
    FaultOperation operation;
};

// Answers 'R' to repeat the call, 'F' to return the failure to the caller.
struct CriticalErrorHook {
    char (*ask)(const FileFault& fault) = nullptr;
};

extern CriticalErrorHook critical_error_hook;

// True for the faults the hook is asked about: EIO, ENOSPC, EDQUOT and EROFS on a write
// or an open for writing; ENOMEDIUM on anything.
bool is_critical_fault(int error, FaultOperation operation);

// The calls of the file layer's system table with the hook in between: each calls the
// raw function and, while it fails with a critical fault and the hook answers 'R',
// calls it again. errno is that of the last call. The path of a descriptor is found
// only when a fault is reported.
int critical_open(int (*raw)(const char*, int, mode_t), const char* path, int flags, mode_t mode);
ssize_t critical_read(ssize_t (*raw)(int, void*, size_t), int fd, void* buffer, size_t size);
ssize_t critical_write(ssize_t (*raw)(int, const void*, size_t), int fd, const void* buffer,
                       size_t size);
// mkstemp: the template gets its XXXXXX back before every repetition.
int critical_mkstemp(int (*raw)(char*), char* path_template);
