// The quiz loader on arbitrary files: it opens exactly what the database reader accepts;
// then every accessor, text reader, answer list and the subset, with the question store
// in memory or spilled.
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "compiler/database_reader.h"
#include "data/database.h"
#include "data/question_store.h"
#include "data/quiz_notify.h"
#include "data/score_math.h"
#include "platform/lists.h"
#include "platform/fileio.h"

namespace {

void no_message(const char* const*) {}
void no_status(const char*) {}
// A linear congruential generator started from a fixed value, giving 0 to 32767: the first call
// makes state 1103527590 and returns its upper bits, 16838. The state runs on from one input to
// the next, so a draw also depends on the inputs before it.
int test_random() {
    static unsigned state = 1;
    state = state * 1103515245u + 12345u;
    return int((state >> 16) & 0x7FFF);
}

// The directory, the TMPDIR setting and the quiet handlers are set up once, on the first call;
// later inputs overwrite the same file.
const std::string& database_file() {
    static std::string path = [] {
        char dir[] = "/tmp/norv-fuzz-db-XXXXXX";
        if (mkdtemp(dir) == nullptr) std::abort();
        setenv("TMPDIR", dir, 1);
        set_quiz_message_handler(no_message);
        set_quiz_status_handler(no_status);
        return std::string(dir) + "/fuzz.NV";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = database_file();
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return 0;
    bool written = file_write_all(fd, data, size);
    ::close(fd);
    // A write that fails says nothing about the loader, so the input is passed over rather than
    // reported.
    if (!written) return 0;
    // Odd sizes keep only a few records in memory, so the rest go to the temporary file.
    store_set_memory_budget(size % 2 ? 3 * 58 : size_t(64) << 20);
    QuizDatabase decoded;
    const DatabaseFault fault =
        decode_database(std::string(reinterpret_cast<const char*>(data), size), decoded);
    // The in-memory decode is the yardstick: the loader must open the file exactly when the decode
    // finds no fault, and must otherwise name the same fault.
    const bool opened = open_database(path.c_str(), ".NV", true, nullptr);
    if (opened != (fault == DatabaseFault::none) || last_open_reason().fault != fault)
        std::abort();
    if (!opened) return 0;

    const int count = question_count();
    char line[TEXT_LINE_MAX + 1];
    char text[64];
    // The bounds of 200 questions and 300 lines keep an input with huge counts from taking up the
    // run.
    for (int q = 0; q < count && q < 200; ++q) {
        question_weight(q);
        retains_punctuation(q);
        question_source_line(q);
        in_compiled_subset(q);
        format_points(q, text, 6);
        // Each seek sets where read_text_line goes on from and gives the number of lines to read,
        // so the reads must follow their own seek directly.
        for (int (*seek)(int) : {seek_question_text, seek_answer_list, seek_help_text}) {
            int n = seek(q);
            for (int i = 0; i < n && i < 300; ++i)
                if (!read_text_line(line, TEXT_LINE_MAX)) break;
        }
        ItemList* answers = nullptr;
        load_answer_list(q, &answers);
        free_answer_list(&answers);
        store_set_answer(q, "an answer that is longer than forty characters, to be cut");
        store_get_answer(q);
    }
    store_get(count);   // one past the last

    BitSet* closed = bitset_create(count);
    BitSet* answered = bitset_create(count);
    if (closed != nullptr && answered != nullptr)
        draw_question_subset(closed, answered, test_random, nullptr);
    bitset_destroy(closed);
    bitset_destroy(answered);
    format_percent(text, total_weight());
    lookup_grade(percent_of_total(total_weight() / 2), text);
    apply_mode_lock(1);
    // The next input opens its own database in this same process, so this one is closed first.
    close_database();
    return 0;
}
