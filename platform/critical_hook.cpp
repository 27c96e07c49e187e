/*
 * Puts a retry question between the file layer and the system calls. Each critical_ function loops
 * over a raw call: success or an ordinary error goes straight back to the caller, while a fault
 * that is_critical_fault accepts is shown to the installed hook, and 'R' runs the same call again.
 * Without a hook the loops end after one pass.
 */
#include "platform/critical_hook.h"

#include "platform/fileio.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

CriticalErrorHook critical_error_hook;

namespace {

std::string descriptor_path(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    std::vector<char> buffer(PATH_MAX + 1);
    ssize_t n = file_ops.readlink(link, buffer.data(), buffer.size() - 1);
    // readlink adds no terminating zero, so the length it returns bounds the string.
    if (n <= 0) return "";
    return std::string(buffer.data(), size_t(n));
}

// Asks the hook about the fault errno holds; true to repeat. errno is kept.
bool ask_retry(FaultOperation operation, const std::string& path) {
    int error = errno;
    bool retry = false;
    if (critical_error_hook.ask != nullptr && is_critical_fault(error, operation)) {
        FileFault fault{path, error, operation};
        retry = critical_error_hook.ask(fault) == 'R';
    }
    // The hook may make system calls of its own, and the caller still has to see the error of the
    // failed call.
    errno = error;
    return retry;
}

bool hook_wants(int error, FaultOperation operation) {
    return critical_error_hook.ask != nullptr && is_critical_fault(error, operation);
}

}  // namespace

bool is_critical_fault(int error, FaultOperation operation) {
    if (error == ENOMEDIUM) return true;
    if (operation != FaultOperation::write && operation != FaultOperation::open_write) return false;
    return error == EIO || error == ENOSPC || error == EDQUOT || error == EROFS;
}

int critical_open(int (*raw)(const char*, int, mode_t), const char* path, int flags, mode_t mode) {
    // O_CREAT or O_TRUNC can change the disk even with read-only access, so such an open asks
    // about ENOSPC or EROFS too.
    bool writing = (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)) != 0;
    FaultOperation operation = writing ? FaultOperation::open_write : FaultOperation::open_read;
    for (;;) {
        int fd = raw(path, flags, mode);
        if (fd >= 0 || !hook_wants(errno, operation)) return fd;
        if (!ask_retry(operation, path != nullptr ? path : "")) return fd;
    }
}

ssize_t critical_read(ssize_t (*raw)(int, void*, size_t), int fd, void* buffer, size_t size) {
    for (;;) {
        ssize_t n = raw(fd, buffer, size);
        if (n >= 0 || !hook_wants(errno, FaultOperation::read)) return n;
        if (!ask_retry(FaultOperation::read, descriptor_path(fd))) return n;
    }
}

ssize_t critical_write(ssize_t (*raw)(int, const void*, size_t), int fd, const void* buffer,
                       size_t size) {
    for (;;) {
        ssize_t n = raw(fd, buffer, size);
        // A short write counts as success here and goes back to the caller; only a call that
        // failed outright is repeated, so no data is written twice.
        if (n >= 0 || !hook_wants(errno, FaultOperation::write)) return n;
        if (!ask_retry(FaultOperation::write, descriptor_path(fd))) return n;
    }
}

int critical_mkstemp(int (*raw)(char*), char* path_template) {
    std::string pattern = path_template != nullptr ? path_template : "";
    for (;;) {
        int fd = raw(path_template);
        if (fd >= 0 || !hook_wants(errno, FaultOperation::open_write)) return fd;
        int error = errno;
        // A failed mkstemp may have altered the X's, and it needs them to build a new name. The
        // length is unchanged, so the terminating zero stays.
        std::memcpy(path_template, pattern.c_str(), pattern.size());
        errno = error;
        if (!ask_retry(FaultOperation::open_write, pattern)) return fd;
    }
}
