/*
 * Moves whole inputs and outputs between files or the standard streams and strings, printing a
 * message for each failed read or write. Writing takes one of three paths: standard output, a
 * device or pipe opened in place, or a file replaced as a whole.
 */
#include "nv/file_access.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "nv/nv.h"
#include "platform/fileio.h"

bool nv_read_input(const std::string& path, std::string& data) {
    if (path == "-") {
        data.clear();
        char buffer[65536];
        for (;;) {
            size_t n = std::fread(buffer, 1, sizeof buffer, stdin);
            data.append(buffer, n);
            // A short count means end of input or an error; ferror below tells which.
            if (n < sizeof buffer) break;
        }
        if (std::ferror(stdin)) {
            nv_error("standard input: cannot read: %s", std::strerror(errno));
            return false;
        }
        return true;
    }
    int error = 0;
    if (!read_whole_file(path, data, &error)) {
        nv_error("%s: cannot read: %s", path.c_str(),
                 error == EINVAL ? "not a plain file" : std::strerror(error));
        return false;
    }
    return true;
}

bool nv_write_output(const std::string& path, const std::string& data) {
    if (path == "-") {
        if (std::fwrite(data.data(), 1, data.size(), stdout) != data.size() ||
            std::fflush(stdout) != 0) {
            nv_error("cannot write the standard output");
            return false;
        }
        return true;
    }
    struct stat st;
    // A directory is left to write_file_replace, whose error is then reported.
    if (file_ops.stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        int fd = open_write_target(path, O_WRONLY, 0);
        bool ok = fd >= 0 && file_write_all(fd, data.data(), data.size());
        int error = errno;
        // A failed close counts as a failed write, but its errno is taken only when the writing
        // itself succeeded, so the first error is the one reported.
        if (fd >= 0 && !file_close(fd) && ok) {
            ok = false;
            error = errno;
        }
        if (!ok) nv_error("%s: cannot write: %s", path.c_str(), std::strerror(error));
        return ok;
    }
    int error = 0;
    if (!write_file_replace(path, data, &error)) {
        nv_error("%s: cannot write: %s", path.c_str(), std::strerror(error));
        return false;
    }
    return true;
}

std::string nv_file_stem(const std::string& path) {
    std::string name = path_last_component(path);
    // The search starts at the second character, so a leading dot is part of the name: ".gift"
    // stays whole. The first dot found cuts, so "geo.v2.gift" gives "geo".
    size_t dot = name.find('.', 1);
    if (dot != std::string::npos) name.resize(dot);
    return name;
}
