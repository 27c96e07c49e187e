/*
 * Turns a scrambled score file into plain text while keeping the scrambled bytes as a backup. The
 * input is read once, block by block; each block goes unchanged to the backup writer and decoded
 * to the output writer. Neither writer is committed until the whole input has been read and both
 * are free of errors, and the backup is committed first.
 */
#include "scores/score_decode.h"

#include <cerrno>
#include <vector>

#include "quiz/data/fixed_text.h"
#include "quiz/data/quiz_notify.h"
#include "quiz/data/score_key.h"
#include "winlib/platform/fileio.h"

namespace {

constexpr size_t BLOCK = size_t(64) << 10;

// Each byte is decoded on its own with no state carried over, so the input may be cut into blocks
// anywhere. The result is appended: A, line feed, B comes out as A, CR, LF, B.
void decode_into(std::string& out, const char* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        char c = char(uint8_t(bytes[i]) ^ SCORE_KEY_BYTE);
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
    }
}

void message(const char* text, const std::string& name) { quiz_message({text, name.c_str()}); }

}  // namespace

std::string decode_score_bytes(std::string_view scrambled) {
    std::string out;
    // The extra sixteenth is room for the added carriage returns; a file of very short lines just
    // makes the string grow.
    out.reserve(scrambled.size() + scrambled.size() / 16);
    decode_into(out, scrambled.data(), scrambled.size());
    return out;
}

DecodeOutcome decode_score_file(const std::string& input, bool report_plain) {
    const std::string found = find_existing_file(input);
    const std::string name = found.empty() ? input : found;
    const std::string backup = replace_extension(name, fixed_text(16));      // .BAK
    const std::string temporary = replace_extension(name, fixed_text(15));   // .$$$

    int fd = found.empty() || !file_exists(found) ? -1 : file_open_read(found);
    if (fd < 0) {
        message("Input file not found", input);
        return DecodeOutcome::failed;
    }
    std::vector<char> block(BLOCK);
    ssize_t n = file_read_some(fd, block.data(), BLOCK);
    if (n < 0) {
        file_close(fd);
        message("Input file not found", input);
        return DecodeOutcome::failed;
    }
    if (n == 0) {
        file_close(fd);
        message("Input file is empty", input);
        return DecodeOutcome::failed;
    }
    // Only the first byte is tested, and before either writer is begun, so a plain file gets no
    // backup.
    if (uint8_t(block[0]) != SCRAMBLED_S) {
        file_close(fd);
        if (report_plain) message("Input file is not encoded", input);
        return DecodeOutcome::not_encoded;
    }

    ReplaceFile output, copy;
    if (!replace_begin(output, name)) {
        file_close(fd);
        message("Cannot open temporary file", output.temp.empty() ? temporary : output.temp);
        return DecodeOutcome::failed;
    }
    if (!replace_begin(copy, backup)) {
        file_close(fd);
        replace_abort(output);
        message("Cannot create backup file", backup);
        return DecodeOutcome::failed;
    }
    std::string decoded;
    while (n > 0) {
        // The first round uses the block already read for the test above, so no seek back is
        // needed. Write errors are picked up after the loop from each writer's error field.
        replace_write(copy, block.data(), size_t(n));
        decoded.clear();
        decode_into(decoded, block.data(), size_t(n));
        replace_write(output, decoded.data(), decoded.size());
        n = file_read_some(fd, block.data(), BLOCK);
    }
    file_close(fd);
    if (n < 0) {
        replace_abort(copy);
        replace_abort(output);
        message("Input file not found", input);
        return DecodeOutcome::failed;
    }
    if (copy.error != 0) {
        replace_abort(copy);
        replace_abort(output);
        message("Cannot create backup file", backup);
        return DecodeOutcome::failed;
    }
    if (output.error != 0) {
        replace_abort(copy);
        replace_abort(output);
        message("Cannot create output file", name);
        return DecodeOutcome::failed;
    }
    // If this fails the input is still in place; if the next commit fails, the backup already
    // holds the same scrambled bytes.
    if (!replace_commit(copy)) {
        replace_abort(output);
        message("Cannot create backup file", backup);
        return DecodeOutcome::failed;
    }
    if (!replace_commit(output)) {
        message("Cannot create output file", name);
        return DecodeOutcome::failed;
    }
    return DecodeOutcome::decoded;
}
