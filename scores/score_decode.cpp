#include "scores/score_decode.h"

#include <cerrno>
#include <fcntl.h>
#include <vector>

#include "data/fixed_text.h"
#include "data/quiz_notify.h"
#include "formats/score_record.h"
#include "platform/fileio.h"
#include "scores/network_lock.h"

namespace {

constexpr size_t BLOCK = size_t(256) << 10;

void message(const char* text, const std::string& name) { quiz_message({text, name.c_str()}); }

// The score file's whole-file lock, held as long as the hold lives (closing the
// descriptor lets it go).
constexpr int HOLD_WAIT_MS = 10000;   // a writer holds it for one record and its fsync
struct ScoreFileHold {
    int fd = -1;
    ScoreFileHold() = default;
    ScoreFileHold(const ScoreFileHold&) = delete;
    ScoreFileHold& operator=(const ScoreFileHold&) = delete;
    ~ScoreFileHold() {
        if (fd >= 0) file_close(fd);
    }
};

// Takes the lock on the file at path, waiting for a writer that holds it; without it
// (the file may not be written, locks do not work there, a holder that never lets go)
// the decode goes on as before.
void hold_score_file(ScoreFileHold& hold, const std::string& path) {
    hold.fd = file_ops.open(path.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0);
    if (hold.fd < 0) return;
    if (lock_whole_file_within(hold.fd, HOLD_WAIT_MS) != LockResult::locked) {
        file_close(hold.fd);
        hold.fd = -1;
    }
}

// The backup as a copy of the input (open as fd) where no hard link can be made.
bool copy_backup(int fd, const std::string& backup) {
    if (file_ops.seek(fd, 0, SEEK_SET) != 0) return false;
    ReplaceFile copy;
    if (!replace_begin(copy, backup)) return false;
    std::vector<char> block(BLOCK);
    ssize_t n;
    while ((n = file_read_some(fd, block.data(), BLOCK)) > 0)
        if (!replace_write(copy, block.data(), size_t(n))) break;
    if (n < 0 || !replace_commit(copy)) {
        replace_abort(copy);
        return false;
    }
    return true;
}

}  // namespace

std::string decode_score_bytes(std::string_view scrambled) {
    std::string out;
    out.reserve(scrambled.size() + scrambled.size() / 16);
    score_decode_into(out, scrambled.data(), scrambled.size());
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
    // While the file is read and replaced, it is held under the whole-file lock every
    // writer of a score file takes: a student finishing meanwhile waits, then finds the
    // file replaced and appends to the decoded one, so no record is left behind in the
    // backup alone. (A file this user may not write cannot be locked: it is decoded as
    // before.) The lock goes with the descriptor.
    ScoreFileHold hold;
    hold_score_file(hold, found);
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
    if (!score_first_byte_scrambled(uint8_t(block[0]))) {
        file_close(fd);
        if (report_plain) message("Input file is not encoded", input);
        return DecodeOutcome::not_encoded;
    }

    // The decoded text goes to a temporary file beside the score file; the score file
    // itself stays as it is until that is renamed over it.
    ReplaceFile output;
    if (!replace_begin(output, name)) {
        file_close(fd);
        message("Cannot open temporary file", output.temp.empty() ? temporary : output.temp);
        return DecodeOutcome::failed;
    }
    std::vector<char> decoded(2 * BLOCK);   // a block's worth, each LF given its CR
    while (n > 0) {
        size_t length = score_decode_block(decoded.data(), block.data(), size_t(n));
        if (!replace_write(output, decoded.data(), length)) break;
        n = file_read_some(fd, block.data(), BLOCK);
    }
    if (n < 0) {
        file_close(fd);
        replace_abort(output);
        message("Input file not found", input);
        return DecodeOutcome::failed;
    }
    if (output.error != 0) {
        file_close(fd);
        replace_abort(output);
        message("Cannot create output file", name);
        return DecodeOutcome::failed;
    }
    // The scrambled original becomes the backup: the same file under a second name
    // where the file system allows it, else a copy.
    const bool backed_up = link_replacing(output.target, backup) || copy_backup(fd, backup);
    file_close(fd);
    if (!backed_up) {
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
