/*
 * Reads only the front of a compiled database and decodes it into a QuizDatabase. A first read of
 * at most DATABASE_FRONT_MIN bytes tells how long the front is, and a second one fetches the rest
 * when it is longer. Each failure prints one message and returns false.
 */
#include "nv/database_input.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <vector>

#include "nv/nv.h"
#include "platform/fileio.h"

bool nv_read_database_front(const std::string& path, QuizDatabase& db) {
    if (is_directory(path)) {
        nv_error("%s: is a directory, not a compiled database", path.c_str());
        return false;
    }
    int fd = file_open_read(path);
    if (fd < 0) {
        nv_error("%s: cannot read: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    struct stat st;
    bool ok = file_ops.fstat(fd, &st) == 0;
    std::vector<uint8_t> bytes;
    ssize_t n = -1;
    if (ok) {
        const uint64_t size = uint64_t(st.st_size);
        bytes.resize(size_t(std::min<uint64_t>(size, DATABASE_FRONT_MIN)));
        n = file_read_some(fd, bytes.data(), bytes.size());
        if (n >= 0) {
            bytes.resize(size_t(n));
            // The length worked out from the file's own bytes is capped at the file's size, so a
            // damaged header cannot make the buffer larger than the file.
            uint64_t front = std::min<uint64_t>(database_front_size(bytes.data(), bytes.size()), size);
            if (front > bytes.size()) {
                size_t have = bytes.size();
                bytes.resize(size_t(front));
                ssize_t more = file_read_some(fd, bytes.data() + have, bytes.size() - have);
                n = more < 0 ? -1 : ssize_t(have) + more;
                if (n >= 0) bytes.resize(size_t(n));
            }
        }
        ok = n >= 0;
    }
    // Kept before file_close, which may change errno.
    int error = errno;
    file_close(fd);
    if (!ok) {
        nv_error("%s: cannot read: %s", path.c_str(), std::strerror(error));
        return false;
    }
    DatabaseReason why;
    if (decode_database_front(bytes.data(), bytes.size(), uint64_t(st.st_size), db, &why) !=
        DatabaseFault::none) {
        nv_error("%s: not a usable compiled database: %s", path.c_str(), why.text.c_str());
        return false;
    }
    return true;
}
