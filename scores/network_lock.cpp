/*
 * Answers whether a score file's directory is on a network drive, and takes and releases the lock
 * that keeps two writers from appending at once. The drive question goes first to the NORV_SHARED
 * list, then to statfs, whose type number is looked up in a table. The lock calls share one
 * whole-file range and go through file_ops. A timed wait blocks in the kernel until a timer
 * interrupts it, or polls where no timer can be started.
 */
#include "scores/network_lock.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "platform/fileio.h"
#include "platform/signals.h"
#include <ctime>

namespace {

// File system types (statfs f_type) whose files other machines share.
struct NetworkType {
    long type;
    const char* name;
};
constexpr NetworkType NETWORK_TYPES[] = {
    {0x6969, "NFS"},
    {0x517B, "SMB"},
    {long(0xFF534D42), "CIFS"},
    {long(0xFE534D42), "SMB2"},
    {0x00C36400, "Ceph"},
    {0x01021997, "9P"},
    {0x5346414F, "AFS"},
    {0x6B414653, "kAFS"},
    {0x65735546, "FUSE"},          // sshfs and other user-space file systems
    {0x73757245, "Coda"},
    {0x564C, "NCP"},
    {0x0BD00BD0, "Lustre"},
    {0x47504653, "GPFS"},
    {0x01161970, "GFS2"},
    {0x7461636F, "OCFS2"},
    {0x20030528, "OrangeFS"},
};

std::string resolved(const std::string& path) {
    std::string real = resolved_path(path);
    return real.empty() ? path : real;
}

// A matching prefix is not enough: /srv/quizzes begins with /srv/quiz but is another directory, so
// a slash or the end must follow the prefix. The root has its own case because its slash is
// already part of the prefix.
bool lies_under(const std::string& dir, const std::string& top) {
    if (top.empty()) return false;
    if (top == "/") return true;
    if (dir.compare(0, top.size(), top) != 0) return false;
    return dir.size() == top.size() || dir[top.size()] == '/';
}

struct flock whole_file(short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;   // to the end of the file, however long it grows
    lock.l_pid = 0;   // required for the open-file-description kind
    return lock;
}

// Reads errno, so it has to run straight after the failed call. Errors outside this list, such as
// EAGAIN for a lock held elsewhere, come back as busy.
LockResult failed_lock() {
    if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL || errno == ENOSYS)
        return LockResult::unsupported;
    return LockResult::busy;
}

}  // namespace

const char* network_file_system_name(long type) {
    // Only the low 32 bits are compared, since a type with its top bit set may arrive
    // sign-extended: 0xFFFFFFFFFF534D42 and 0xFF534D42 both match CIFS.
    const long low = type & 0xFFFFFFFFL;
    for (const NetworkType& t : NETWORK_TYPES)
        if ((t.type & 0xFFFFFFFFL) == low) return t.name;
    return nullptr;
}

bool directory_listed_in(const std::string& dir, const char* list) {
    if (list == nullptr) return false;
    const std::string here = resolved(dir);
    std::string entries = list;
    size_t start = 0;
    // For "/a::/b" start takes the values 0, 3 and 4, giving "/a", an empty entry and "/b"; it
    // then becomes 7, past the size of 6, and the loop ends.
    while (start <= entries.size()) {
        size_t end = entries.find(':', start);
        if (end == std::string::npos) end = entries.size();
        std::string entry = entries.substr(start, end - start);
        if (!entry.empty()) {
            // An entry that cannot be resolved keeps its text as given, perhaps with a closing
            // slash, which lies_under would fail to match.
            std::string top = resolved(entry);
            while (top.size() > 1 && top.back() == '/') top.pop_back();
            if (lies_under(here, top)) return true;
        }
        start = end + 1;
    }
    return false;
}

bool score_file_is_remote(const std::string& path) {
    const std::string dir = path_directory(path);
    if (directory_listed_in(dir, std::getenv("NORV_SHARED"))) return true;
    struct statfs info {};
    if (file_ops.statfs(dir.c_str(), &info) != 0) return false;
    return network_file_system_name(long(info.f_type)) != nullptr;
}

LockResult lock_whole_file(int fd) {
    struct flock lock = whole_file(F_WRLCK);
    int rc;
    do {
        rc = file_ops.lock(fd, F_OFD_SETLK, &lock);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) return LockResult::locked;
    return failed_lock();
}

namespace {

// Without a timer: tries every 10 ms until the time is up.
LockResult lock_by_polling(int fd, int milliseconds) {
    struct timespec start, now;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        LockResult r = lock_whole_file(fd);
        if (r != LockResult::busy) return r;
        clock_gettime(CLOCK_MONOTONIC, &now);
        // The nanosecond part may be negative and still adds up: from 1.9 s to 2.1 s gives 1000 -
        // 800 = 200 ms.
        long long waited = (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (waited >= milliseconds) return LockResult::busy;
        struct timespec step = {0, 10 * 1000 * 1000};
        nanosleep(&step, nullptr);
    }
}

}  // namespace

LockResult lock_whole_file_within(int fd, int milliseconds) {
    if (!deadline_start(milliseconds)) return lock_by_polling(fd, milliseconds);
    LockResult result;
    for (;;) {
        struct flock lock = whole_file(F_WRLCK);
        if (file_ops.lock(fd, F_OFD_SETLKW, &lock) == 0) {
            result = LockResult::locked;
            break;
        }
        if (errno != EINTR) {
            result = failed_lock();
            break;
        }
        // A signal other than the timer's can interrupt the wait too, so EINTR ends it only when
        // the deadline has passed; otherwise the lock is asked for again.
        if (deadline_passed()) {
            result = LockResult::busy;
            break;
        }
    }
    deadline_stop();
    return result;
}

bool unlock_whole_file(int fd) {
    struct flock lock = whole_file(F_UNLCK);
    int rc;
    do {
        rc = file_ops.lock(fd, F_OFD_SETLK, &lock);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

bool share_is_loaded() {
    // Stays -1 when no temporary file could be made, so that the next call asks again instead of
    // keeping the assumed answer.
    static int answer = -1;
    if (answer < 0) {
        int fd = make_temp_file(nullptr);
        if (fd < 0) return true;   // nothing to ask on: assume the usual kernel
        struct flock lock = whole_file(F_WRLCK);
        answer = file_ops.lock(fd, F_OFD_GETLK, &lock) == 0 ? 1 : 0;
        file_close(fd);
    }
    return answer == 1;
}
