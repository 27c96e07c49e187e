/*
 * Collects text in a heap buffer on its way to a temporary file, then reads it back up to a
 * logical end. The buffer belongs at buffer_start, which must agree with the descriptor's own
 * offset whenever it is flushed. Callers create, write and rewind, then flush, start reading, read
 * and finally discard. The first error sticks and turns later writes into no-ops, so checking the
 * flush is enough.
 */
#include "compiler/text_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/fileio.h"
#include "platform/temp_files.h"

namespace {

constexpr size_t FLUSH_SIZE = 1 << 18;

bool flush_buffer(TextFile& file) {
    if (file.error != 0) return false;
    if (file.used == 0) return true;
    if (!file_write_all(file.fd, file.buffer.get(), file.used)) {
        file.error = errno != 0 ? errno : EIO;
        return false;
    }
    // The file offset has moved on by the same amount, so the next flush lands right behind this
    // one.
    file.buffer_start += file.used;
    file.used = 0;
    return true;
}

// Makes room for size more bytes.
bool make_room(TextFile& file, size_t size) {
    // With 262,000 bytes held, 200 more would pass 262,144, so the buffer goes out first. A single
    // piece above that limit gets a buffer of its own size.
    if (file.used + size > FLUSH_SIZE && !flush_buffer(file)) return false;
    if (file.used + size > file.capacity) {
        size_t capacity = file.used + size > FLUSH_SIZE ? file.used + size : FLUSH_SIZE;
        std::unique_ptr<char[]> bigger(new char[capacity]);
        if (file.used != 0) std::memcpy(bigger.get(), file.buffer.get(), file.used);
        file.buffer = std::move(bigger);
        file.capacity = capacity;
    }
    return true;
}

}  // namespace

bool text_file_create(TextFile& file, const std::string& path) {
    file = TextFile{};
    file.fd = create_private_file(path);
    if (file.fd < 0) return false;
    // Set once the file has been created, so a discard after a failed create removes nothing.
    file.path = path;
    file.temp_slot = register_temp_file(path);
    return true;
}

void text_file_write(TextFile& file, const char* data, size_t size) {
    if (file.error != 0 || !make_room(file, size)) return;
    std::memcpy(file.buffer.get() + file.used, data, size);
    file.used += size;
    uint64_t position = text_file_position(file);
    if (position > file.end) file.end = position;
}

void text_file_write_line(TextFile& file, const char* data, size_t size) {
    if (file.error != 0 || !make_room(file, size + 1)) return;
    char* at = file.buffer.get() + file.used;
    std::memcpy(at, data, size);
    at[size] = '\n';
    file.used += size + 1;
    uint64_t position = text_file_position(file);
    if (position > file.end) file.end = position;
}

void text_file_rewind_to(TextFile& file, uint64_t position) {
    if (file.error != 0) return;
    if (position >= file.buffer_start) {
        // With buffer_start 1000 and 50 bytes held, going back to 1020 just cuts used to 20.
        if (position - file.buffer_start < file.used)
            file.used = static_cast<size_t>(position - file.buffer_start);
    } else {
        // The held bytes belong at the old offset and must go out before the seek.
        if (!flush_buffer(file)) return;
        if (file_ops.seek(file.fd, static_cast<off_t>(position), SEEK_SET) < 0) {
            file.error = errno != 0 ? errno : EIO;
            return;
        }
        file.buffer_start = position;
    }
    file.end = position;
}

bool text_file_flush(TextFile& file) {
    return file.fd >= 0 && flush_buffer(file);
}

bool text_file_start_reading(TextFile& file) {
    if (file.fd < 0 || file.error != 0) return false;
    if (file_ops.seek(file.fd, 0, SEEK_SET) < 0) {
        file.error = errno != 0 ? errno : EIO;
        return false;
    }
    return true;
}

long text_file_read(TextFile& file, uint64_t* read_position, char* out, size_t size) {
    if (*read_position >= file.end) return 0;
    uint64_t left = file.end - *read_position;
    if (left < size) size = static_cast<size_t>(left);
    ssize_t n = file_read_some(file.fd, out, size);
    if (n <= 0) return -1;   // the text is known to be longer: a short file is a failure
    *read_position += static_cast<uint64_t>(n);
    return static_cast<long>(n);
}

void text_file_discard(TextFile& file) {
    if (file.fd >= 0) file_close(file.fd);
    file.fd = -1;
    // Removed before its slot is forgotten, so a fatal signal in between still finds it listed.
    if (!file.path.empty()) remove_file(file.path);
    file.path.clear();
    forget_temp_file(file.temp_slot);
    file.temp_slot = -1;
    file.buffer.reset();
    file.used = 0;
    file.capacity = 0;
}
