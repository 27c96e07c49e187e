// The compiler's temporary text file: the expanded question, answer and help
// lines of pass 1, each ended by a line feed, written through a buffer. The write
// position can return to an earlier point (trailing blank lines of a question are
// dropped that way); later output overwrites what lay there.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct TextFile {
    int fd = -1;
    std::string path;
    std::unique_ptr<char[]> buffer;   // bytes not yet written, belonging at buffer_start
    size_t used = 0;
    size_t capacity = 0;
    uint64_t buffer_start = 0;
    uint64_t end = 0;         // logical end of the text: what pass 2 copies
    int error = 0;            // first errno of a failed write or seek; later output is dropped
    int temp_slot = -1;       // in the table of temporaries a fatal signal removes
};

// Creates the file new for reading and writing (create_private_file): readable by its
// owner only, never through a symbolic link, never an existing file reused; a stale
// one of the user that no live compile holds is removed first. Fails when anything
// else has the name.
bool text_file_create(TextFile& file, const std::string& path);
inline uint64_t text_file_position(const TextFile& file) {
    return file.buffer_start + file.used;
}
void text_file_write(TextFile& file, const char* data, size_t size);
// Writes the characters and a line feed.
void text_file_write_line(TextFile& file, const char* data, size_t size);
// Moves the write position back to an earlier position; the text ends there until
// more is written.
void text_file_rewind_to(TextFile& file, uint64_t position);
// Writes out the buffer; false when any write of the file failed.
bool text_file_flush(TextFile& file);
// Sets the file position to the start for reading.
bool text_file_start_reading(TextFile& file);
// Reads the next part of the text (up to size bytes, not past its logical end);
// returns the number of bytes, 0 at the end, -1 on failure.
long text_file_read(TextFile& file, uint64_t* read_position, char* out, size_t size);
// Closes and removes the file.
void text_file_discard(TextFile& file);
