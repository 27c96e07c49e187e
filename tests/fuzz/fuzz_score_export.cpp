// The score-file reader and record parser on arbitrary bytes: the summary and the full
// export (with its work file), plain or, when the first byte says so, scrambled.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "data/quiz_notify.h"
#include "scores/score_export.h"
#include "scores/score_reader.h"
#include "platform/fileio.h"

namespace {

void no_message(const char* const*) {}

void set_up() {
    static bool done = [] {
        char dir[] = "/tmp/norv-fuzz-scr-XXXXXX";
        if (mkdtemp(dir) == nullptr) std::abort();
        setenv("TMPDIR", dir, 1);
        set_quiz_message_handler(no_message);
        return true;
    }();
    (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    set_up();
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ScoreReader reader;
    score_reader_memory(reader, bytes);
    TextWriter summary;
    write_score_summary(reader, summary, nullptr);

    score_reader_memory(reader, bytes);
    TextWriter matrix;
    int work = make_temp_file(nullptr);
    if (work >= 0) {
        write_score_matrix(reader, matrix, work, nullptr);
        file_close(work);
    }
    return 0;
}
