// The database reader on arbitrary bytes in memory: the whole-file decode, the decode of
// the front part alone (as the quiz loader does it), and every text of an accepted file.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/database_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QuizDatabase db;
    DatabaseReason why;
    const DatabaseFault fault =
        decode_database(std::string(reinterpret_cast<const char*>(data), size), db, &why);
    // A refusal always says why; an accepted file has no reason.
    if ((fault == DatabaseFault::none) != why.text.empty() || why.fault != fault) std::abort();
    if (db.bytes.size() != size) std::abort();

    // The front part alone, with the file's size, decides the same.
    const uint64_t front = database_front_size(data, size);
    QuizDatabase head;
    DatabaseReason head_why;
    const size_t given = size_t(front < size ? front : size);
    if (decode_database_front(data, given, size, head, &head_why) != fault ||
        head_why.text != why.text || head_why.question != why.question)
        std::abort();
    if (fault != DatabaseFault::none) return 0;

    if (db.index.size() != db.header.question_count ||
        db.grades.size() != db.header.grade_count || db.text_area_start != front)
        std::abort();
    std::vector<std::string> lines;
    for (size_t q = 0; q < db.index.size(); ++q) {
        const QuestionIndexEntry& e = db.index[q];
        // Every entry decodes back to the bytes it came from.
        uint8_t raw[QUESTION_INDEX_ENTRY_SIZE];
        encode_question_index_entry(e, raw);
        const size_t at = DATABASE_FRONT_MIN + db.grades.size() * GRADE_ENTRY_SIZE +
                          q * QUESTION_INDEX_ENTRY_SIZE;
        if (std::memcmp(raw, data + at, sizeof raw) != 0) std::abort();
        if (e.text_offset < db.text_area_start || e.text_offset > size || e.answer_count == 0)
            std::abort();
        read_question_text(db, q, lines);
        read_question_answers(db, q, lines);
        read_question_help(db, q, lines);
    }
    return 0;
}
