/*
 * Makes chosen file calls fail on purpose, to show how an operation copes with each failure. While
 * a plan is active, the shared file_ops table points at wrappers that ask strikes() whether to
 * fail and otherwise pass the call to the saved table. The sweep repeats an operation, failing its
 * first counted call, then its second, and so on, until a run ends with no failure. The plan and
 * the saved table are plain globals, so one plan is active at a time.
 */
#include "fault_sweep.h"

#include <cerrno>
#include <cstdio>

#include "platform/fileio.h"

namespace {

// Null when no plan is active; fault_begin and fault_end also use it to tell whether the wrappers
// are installed.
FaultPlan* plan = nullptr;
FileOps outer{};   // the table fault_begin found

// Counts the call when its kind is chosen; true when it is to fail (errno is then set).
bool strikes(uint32_t kind, const char* path, int error) {
    if (plan == nullptr || (plan->kinds & kind) == 0) return false;
    // Counts calls of the chosen kinds only, from 1. With fail_at 3, calls 1 and 2 pass and call 3
    // fails; call 4 passes again unless the plan is sticky.
    long n = ++plan->calls;
    if (plan->fail_at <= 0 || n < plan->fail_at) return false;
    if (n > plan->fail_at && !plan->sticky) return false;
    // Keeps the kind and path of the first failure only, so a sticky run is described by the call
    // that began it.
    if (plan->failures++ == 0) {
        plan->failed_kind = kind;
        plan->failed_path = path != nullptr ? path : "";
    }
    errno = error;
    return true;
}

int w_open(const char* path, int flags, mode_t mode) {
    return strikes(FAULT_OPEN, path, EIO) ? -1 : outer.open(path, flags, mode);
}
ssize_t w_read(int fd, void* buffer, size_t size) {
    return strikes(FAULT_READ, nullptr, EIO) ? -1 : outer.read(fd, buffer, size);
}
ssize_t w_write(int fd, const void* buffer, size_t size) {
    // Must be read before strikes(), which raises the failure count. In a sticky plan a first
    // failing write of 100 bytes passes on 50 and returns that call's result; the next one gets
    // -1. A write of one byte has no half and fails outright.
    bool first = plan != nullptr && plan->failures == 0;
    if (!strikes(FAULT_WRITE, nullptr, ENOSPC)) return outer.write(fd, buffer, size);
    // A disk that fills up takes the first half of the write that finds it full.
    if (plan->sticky && first && size > 1) return outer.write(fd, buffer, size / 2);
    return -1;
}
off_t w_seek(int fd, off_t offset, int whence) {
    return strikes(FAULT_SEEK, nullptr, EIO) ? -1 : outer.seek(fd, offset, whence);
}
int w_close(int fd) {
    if (!strikes(FAULT_CLOSE, nullptr, EIO)) return outer.close(fd);
    outer.close(fd);   // Linux releases the descriptor whatever close reports
    // Set again because the real close may have changed errno.
    errno = EIO;
    return -1;
}
int w_fsync(int fd) { return strikes(FAULT_FSYNC, nullptr, EIO) ? -1 : outer.fsync(fd); }
int w_rename(const char* from, const char* to) {
    return strikes(FAULT_RENAME, to, EIO) ? -1 : outer.rename(from, to);
}
int w_unlink(const char* path) {
    return strikes(FAULT_UNLINK, path, EIO) ? -1 : outer.unlink(path);
}
int w_mkstemp(char* path_template) {
    return strikes(FAULT_MKSTEMP, path_template, ENOSPC) ? -1 : outer.mkstemp(path_template);
}
int w_ftruncate(int fd, off_t length) {
    return strikes(FAULT_FTRUNCATE, nullptr, EIO) ? -1 : outer.ftruncate(fd, length);
}
int w_fchmod(int fd, mode_t mode) {
    return strikes(FAULT_FCHMOD, nullptr, EIO) ? -1 : outer.fchmod(fd, mode);
}
int w_stat(const char* path, struct stat* out) {
    return strikes(FAULT_STAT, path, EIO) ? -1 : outer.stat(path, out);
}
int w_lstat(const char* path, struct stat* out) {
    return strikes(FAULT_LSTAT, path, EIO) ? -1 : outer.lstat(path, out);
}
int w_fstat(int fd, struct stat* out) {
    return strikes(FAULT_FSTAT, nullptr, EIO) ? -1 : outer.fstat(fd, out);
}
int w_fstatat(int dir_fd, const char* path, struct stat* out, int flags) {
    return strikes(FAULT_FSTATAT, path, EIO) ? -1 : outer.fstatat(dir_fd, path, out, flags);
}
int w_mkdir(const char* path, mode_t mode) {
    return strikes(FAULT_MKDIR, path, ENOSPC) ? -1 : outer.mkdir(path, mode);
}
DIR* w_opendir(const char* path) {
    return strikes(FAULT_OPENDIR, path, EIO) ? nullptr : outer.opendir(path);
}
struct dirent* w_readdir(DIR* dir) {
    // The end of a directory is also a null pointer; only errno tells this failure from it.
    return strikes(FAULT_READDIR, nullptr, EIO) ? nullptr : outer.readdir(dir);
}
int w_closedir(DIR* dir) {
    if (!strikes(FAULT_CLOSEDIR, nullptr, EIO)) return outer.closedir(dir);
    // The stream is really closed, so repeated runs do not pile up open directories.
    outer.closedir(dir);
    errno = EIO;
    return -1;
}

// The order must follow the bits of the FAULT_ values: the name at index i belongs to 1 << i, so
// kind 4 gives "write".
constexpr const char* KIND_NAMES[] = {
    "open",  "read",  "write", "seek",    "close",   "fsync",    "rename",
    "unlink", "mkstemp", "ftruncate", "fchmod", "stat", "lstat", "fstat",
    "fstatat", "mkdir", "opendir", "readdir", "closedir",
};

}  // namespace

const char* fault_kind_name(uint32_t kind) {
    // Matches a single bit; zero or a mask of several kinds gives "none".
    for (size_t i = 0; i < sizeof KIND_NAMES / sizeof KIND_NAMES[0]; ++i)
        if (kind == (1u << i)) return KIND_NAMES[i];
    return "none";
}

void fault_begin(FaultPlan& p) {
    // Saved only when no plan is active: a second begin would otherwise save the wrappers
    // themselves, and each would then call itself without end. The plan is held by pointer and
    // must live until fault_end.
    if (plan == nullptr) outer = file_ops;
    plan = &p;
    // Entry by entry: an entry added to the table later stays as it is until wrapped.
    FileOps& t = file_ops;
    t.open = w_open;
    t.read = w_read;
    t.write = w_write;
    t.seek = w_seek;
    t.close = w_close;
    t.fsync = w_fsync;
    t.rename = w_rename;
    t.unlink = w_unlink;
    t.mkstemp = w_mkstemp;
    t.ftruncate = w_ftruncate;
    t.fchmod = w_fchmod;
    t.stat = w_stat;
    t.lstat = w_lstat;
    t.fstat = w_fstat;
    t.fstatat = w_fstatat;
    t.mkdir = w_mkdir;
    t.opendir = w_opendir;
    t.readdir = w_readdir;
    t.closedir = w_closedir;
}

void fault_end() {
    // Without a begin there is no saved table, and copying the empty one would leave file_ops with
    // null entries.
    if (plan == nullptr) return;
    file_ops = outer;
    plan = nullptr;
}

std::string FaultRun::describe() const {
    if (!faulted) return "no call failed";
    std::string text = "call " + std::to_string(number) + " (" + fault_kind_name(kind);
    if (!path.empty()) text += " " + path;
    return text + ") failed";
}

// An operation with three counted calls takes four runs: three with a failure and a last one
// without, which sets completed. If the limit comes first, completed is not set here.
SweepResult run_fault_sweep(const FaultSweep& sweep) {
    SweepResult result;
    for (long n = 1; n <= sweep.limit; ++n) {
        if (sweep.prepare) sweep.prepare();
        FaultPlan p;
        p.kinds = sweep.kinds;
        p.fail_at = n;
        p.sticky = sweep.sticky;
        fault_begin(p);
        bool ok = sweep.operation();
        // The real table is back before check runs, so its own file calls neither fail nor count;
        // prepare likewise runs before the wrappers go in.
        fault_end();
        FaultRun run;
        run.number = n;
        run.faulted = p.failures > 0;
        run.kind = p.failed_kind;
        run.path = p.failed_path;
        run.succeeded = ok;
        if (sweep.check) sweep.check(run);
        if (!run.faulted) {
            result.completed = true;
            result.last_succeeded = ok;
            break;
        }
        ++result.faulted_runs;
        // Faulted runs that still returned true are the difference between the two counts.
        if (!ok) ++result.failed_runs;
    }
    return result;
}
