// Restoring a saved quiz from arbitrary bytes into an open database of three questions
// (records partly in the temporary file), then saving it back into memory.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "data/database.h"
#include "data/question_store.h"
#include "data/quiz_notify.h"
#include "data/saved_quiz.h"
#include "tests/data/hand_database.h"
#include "platform/fileio.h"

namespace {

void no_message(const char* const*) {}
void no_status(const char*) {}

// Built once, on the first input, and kept for the run: the database stays open and the three sets
// carry over from one input to the next.
struct Setup {
    QuizSets sets;
    Setup() {
        char dir[] = "/tmp/norv-fuzz-sav-XXXXXX";
        if (mkdtemp(dir) == nullptr) std::abort();
        setenv("TMPDIR", dir, 1);
        set_quiz_message_handler(no_message);
        set_quiz_status_handler(no_status);
        quiztest::HandDatabase hand;
        hand.header.answer_length = 8;
        hand.header.export_answer_length = 5;
        hand.header.text_key = 0x5A;
        for (int q = 0; q < 3; ++q) hand.add({"question"}, {"answer"}, {}, unsigned(q + 1));
        std::string path = std::string(dir) + "/three.NV";
        if (!write_file_replace(path, hand.bytes(), nullptr)) std::abort();
        store_set_memory_budget(26);   // one record in memory, two in the file
        if (!open_database(path.c_str(), ".NV", false, nullptr)) std::abort();
        // One place for each of the three questions added above; a change to that loop's count
        // must be made here too.
        sets.closed_set = bitset_create(3);
        sets.answered_set = bitset_create(3);
        sets.correct_set = bitset_create(3);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    SavedQuiz head;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Arbitrary bytes may be refused, which ends the input without complaint.
    if (restore_quiz_bytes(bytes, head, setup.sets)) {
        std::string again = build_saved_quiz(head, setup.sets);
        SavedQuiz second;
        // What the program itself built must be accepted. The second build is compared with the
        // first, not with the input, since an accepted input need not be byte for byte what the
        // builder writes.
        if (!restore_quiz_bytes(again, second, setup.sets)) std::abort();
        if (build_saved_quiz(second, setup.sets) != again) std::abort();
    }
    return 0;
}
