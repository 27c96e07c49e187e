// The score writer's look at the end of an existing score file: arbitrary bytes stand
// for the file (the first byte of the input chooses the plain or the scrambled form of
// the record). After the write the file must be what was there, or what was there up to
// the end of a whole record when the rest begins like a record, or what was there and a
// line end, followed by the record exactly. A file that does not begin with a record
// takes none and stays as it was.
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "data/quiz_notify.h"
#include "formats/score_record.h"
#include "scores/score_file.h"
#include "platform/fileio.h"

namespace {


std::string read_all(const std::string& path) {
    std::string out;
    int error = 0;
    if (!read_whole_file(path, out, &error)) std::abort();
    return out;
}

void quiet(const char* const*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string& work_dir = fuzz_work_dir();
    unsetenv("NORV_SHARED");
    set_quiz_message_handler(quiet);
    const std::string path = work_dir + "/lab.SCR";
    const std::string before(reinterpret_cast<const char*>(data) + 1, size - 1);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) std::abort();
    if (!before.empty() && write(fd, before.data(), before.size()) != ssize_t(before.size())) std::abort();
    close(fd);

    ScoreRecord r;
    r.student = "Fuzz";
    r.title = "Tail";
    r.final_score = "100.00%";
    r.termination = "Completed";
    r.database_path = "/srv/quiz/lab.NV";
    r.question_count = 1;
    r.possible_points = 1;
    r.points = 1;
    r.cells = {"1.00"};
    r.score_file = path;
    r.scrambled = (data[0] & 1) != 0;
    // A file that holds something but does not begin with a record ("Student Name:",
    // plain or scrambled) is no score file: nothing is appended to it.
    static const std::string LABEL = "Student Name:";
    bool plain_start = before.compare(0, LABEL.size(), LABEL) == 0;
    bool scrambled_start = before.size() >= LABEL.size();
    for (size_t i = 0; scrambled_start && i < LABEL.size(); ++i)
        scrambled_start = uint8_t(before[i]) == (uint8_t(LABEL[i]) ^ SCORE_KEY_BYTE);
    if (!before.empty() && !plain_start && !scrambled_start) {
        if (write_score_record(r) || read_all(path) != before) std::abort();
        return 0;
    }
    if (!write_score_record(r)) std::abort();

    const std::string record = score_record_bytes(r, r.scrambled);
    const std::string after = read_all(path);
    if (after.size() < record.size() || after.compare(after.size() - record.size(), record.size(), record) != 0)
        std::abort();
    const std::string kept = after.substr(0, after.size() - record.size());
    const std::string line_end = r.scrambled ? std::string(1, char('\n' ^ SCORE_KEY_BYTE)) : "\r\n";
    if (kept == before || kept == before + line_end) return 0;
    // Cut off: a prefix of what was there, ending where a whole record ended (or at the
    // start), and the part cut off begins like a record.
    if (kept.size() > before.size() || before.compare(0, kept.size(), kept) != 0) std::abort();
    const std::string end = record.substr(record.size() - (r.scrambled ? 73 : 76));
    if (!kept.empty() && (kept.size() < end.size() || kept.compare(kept.size() - end.size(), end.size(), end) != 0))
        std::abort();
    const std::string cut = before.substr(kept.size());
    const std::string marker = record.substr(0, 13);
    if (cut.compare(0, std::min(cut.size(), marker.size()), marker, 0, std::min(cut.size(), marker.size())) != 0)
        std::abort();
    return 0;
}
