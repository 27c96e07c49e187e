// Damaged and odd compiled databases, made from one small example, with what the
// database reader says about each. Shared by the reader's own tests and by the quiz
// loader's, which must agree with the reader on every case.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "compiler/database_reader.h"
#include "formats/database_format.h"

namespace dbcases {

// Three questions, two grades, no help: header to 354, grade table to 370, index to 421
// (entries at 370, 387 and 404), texts at 421, 437 and 462, the file 484 bytes long.
inline const char* const EXAMPLE =
    "N=\nDemo\nG=\n90 A\n0 F\n\n"
    "Q=\nTwo plus two?\nA=\n4\n"
    "Q=\nCapital of France?\nA=\nParis\n"
    "Q=\nRed or blue?\nA=\nred\nblue\n";
// The 421 bytes before the texts plus 63 bytes of text: 16 for the first question, 25 for the
// second and 22 for the third, counting one newline per line.
constexpr size_t EXAMPLE_SIZE = 484;

// One input for the reader and the exact result it must give. When fault is none, reason is empty,
// since a successful read must leave no text behind.
struct Case {
    const char* what;
    std::string bytes;
    DatabaseFault fault;   // none: the file is read
    std::string reason;    // the reader's text
};

// Field positions in the file (the header starts after the prefix word).
constexpr size_t AT_QUESTION_COUNT = DATABASE_PREFIX_SIZE + HEADER_AT_QUESTION_COUNT;
constexpr size_t AT_SAMPLE_LIMIT = DATABASE_PREFIX_SIZE + HEADER_AT_SAMPLE_LIMIT;
constexpr size_t AT_GRADE_COUNT = DATABASE_PREFIX_SIZE + HEADER_AT_GRADE_COUNT;
constexpr size_t AT_VERSION = DATABASE_PREFIX_SIZE + HEADER_AT_VERSION;
constexpr size_t AT_TIME_LIMIT = DATABASE_PREFIX_SIZE + HEADER_AT_TIME_LIMIT;
constexpr size_t AT_MODE_LOCK = DATABASE_PREFIX_SIZE + HEADER_AT_MODE_LOCK;
constexpr size_t AT_TOTAL_WEIGHT = DATABASE_PREFIX_SIZE + HEADER_AT_TOTAL_WEIGHT;
constexpr size_t AT_SCORE_FILE = DATABASE_PREFIX_SIZE + HEADER_AT_SCORE_FILE_NAME;
constexpr size_t AT_ANSWER_LENGTH = DATABASE_PREFIX_SIZE + HEADER_AT_ANSWER_LENGTH;
constexpr size_t AT_EXPORT_LENGTH = DATABASE_PREFIX_SIZE + HEADER_AT_EXPORT_ANSWER_LENGTH;
// Index entry k (1-based) and the fields inside an entry.
constexpr size_t entry_at(int k) { return 370 + 17 * size_t(k - 1); }
constexpr size_t TEXT_OFFSET = INDEX_AT_TEXT_OFFSET, ANSWER_COUNT = INDEX_AT_ANSWER_COUNT,
                 ANSWER_OFFSET = INDEX_AT_ANSWER_OFFSET, HELP_COUNT = INDEX_AT_HELP_LINE_COUNT,
                 HELP_OFFSET = INDEX_AT_HELP_OFFSET, WEIGHT = INDEX_AT_WEIGHT_AND_FLAGS;

inline std::string with8(std::string b, size_t at, uint8_t v) {
    b[at] = char(v);
    return b;
}
inline std::string with16(std::string b, size_t at, uint16_t v) {
    put_u16(reinterpret_cast<uint8_t*>(b.data()) + at, v);
    return b;
}
inline std::string with_score_file(std::string b, const std::string& name) {
    b.replace(AT_SCORE_FILE, 261, std::string(261, '\0'));
    b.replace(AT_SCORE_FILE, name.size(), name);
    return b;
}
inline std::string with32(std::string b, size_t at, uint32_t v) {
    put_u32(reinterpret_cast<uint8_t*>(b.data()) + at, v);
    return b;
}

// good: the example as compiled (any text key).
inline std::vector<Case> cases(const std::string& good) {
    using F = DatabaseFault;
    const std::string past = " past the end of the file (484 bytes)";
    // Enough bytes after the header for 40000 index entries.
    std::string padded = with16(good, AT_QUESTION_COUNT, 40000) + std::string(680000, '\0');
    return {
        {"the example", good, F::none, ""},
        {"empty file", "", F::too_short, "the file ends inside the header (0 of 354 bytes)"},
        {"short header", good.substr(0, 200), F::too_short,
         "the file ends inside the header (200 of 354 bytes)"},
        {"version 529", with16(good, AT_VERSION, 529), F::bad_version, "version 529, not 530"},
        {"version 531", with16(good, AT_VERSION, 531), F::bad_version, "version 531, not 530"},
        {"prefix and header only", good.substr(0, 354), F::too_short,
         "the file ends inside the grade table (grade_count 2 needs bytes 354-370, the file "
         "has 354)"},
        {"huge grade_count", with16(good, AT_GRADE_COUNT, 65535), F::too_short,
         "the file ends inside the grade table (grade_count 65535 needs bytes 354-524634, the "
         "file has 484)"},
        {"index cut short", good.substr(0, 416), F::too_short,
         "the file ends inside the question index (question_count 3 needs bytes 370-421, the "
         "file has 416)"},
        {"more questions than records", with16(good, AT_QUESTION_COUNT, 900), F::too_short,
         "the file ends inside the question index (question_count 900 needs bytes 370-15670, "
         "the file has 484)"},
        {"question_count over the quiz's limit", padded, F::bad_question_count,
         "question_count 40000 over 32767"},
        {"sample limit over question count", with16(good, AT_SAMPLE_LIMIT, 4),
         F::bad_sample_limit, "sample_limit 4 over question_count 3"},
        {"time limit 40000", with16(good, AT_TIME_LIMIT, 40000), F::bad_time_limit,
         "time_limit 40000 over 32767"},
        {"mode lock 3", with16(good, AT_MODE_LOCK, 3), F::bad_mode_lock,
         "mode_lock 3 outside 0-2"},
        {"answer length 200", with16(good, AT_ANSWER_LENGTH, 200), F::bad_answer_length,
         "answer_length 200 outside 5-40"},
        {"answer length 41", with16(good, AT_ANSWER_LENGTH, 41), F::bad_answer_length,
         "answer_length 41 outside 5-40"},
        {"answer length 4", with16(good, AT_ANSWER_LENGTH, 4), F::bad_answer_length,
         "answer_length 4 outside 5-40"},
        {"export length over answer length",
         with16(with16(good, AT_ANSWER_LENGTH, 10), AT_EXPORT_LENGTH, 11),
         F::bad_export_answer_length, "export_answer_length 11 outside 5-10"},
        {"export length 4", with16(good, AT_EXPORT_LENGTH, 4), F::bad_export_answer_length,
         "export_answer_length 4 outside 5-40"},
        {"text offset inside the index", with32(good, entry_at(1) + TEXT_OFFSET, 360),
         F::bad_offsets, "question 1: text offset 360 before the text area (which starts at 421)"},
        {"text offset past the end", with32(good, entry_at(2) + TEXT_OFFSET, 485),
         F::bad_offsets, "question 2: text offset 485" + past},
        {"answer offset past the end", with16(good, entry_at(2) + ANSWER_OFFSET, 60000),
         F::bad_offsets, "question 2: answers at 437 + 60000" + past},
        {"help offset past the end",
         with16(with8(good, entry_at(3) + HELP_COUNT, 1), entry_at(3) + HELP_OFFSET, 60000),
         F::bad_offsets, "question 3: help at 462 + 60000" + past},
        {"no accepted answers", with8(good, entry_at(3) + ANSWER_COUNT, 0), F::no_answers,
         "question 3: no accepted answers"},
        {"total weight not the sum", with32(good, AT_TOTAL_WEIGHT, 5), F::bad_total_weight,
         "total_weight 5, the questions' weights sum to 3"},
        {"a weight changed", with16(good, entry_at(2) + WEIGHT, 0x4002), F::bad_total_weight,
         "total_weight 3, the questions' weights sum to 4"},
        {"score file not a .SCR", with_score_file(good, "/home/t/.bashrc"), F::bad_score_file,
         "score file name does not end in .SCR"},
        {"score file .SCR.bak", with_score_file(good, "geo.SCR.bak"), F::bad_score_file,
         "score file name does not end in .SCR"},
        // Read as they are:
        {"score file in lower case", with_score_file(good, "sub/geo.scr"), F::none, ""},
        {"no score file", with_score_file(good, ""), F::none, ""},
        {"texts cut short", good.substr(0, 478), F::none, ""},
        {"help offset without help lines", with16(good, entry_at(1) + HELP_OFFSET, 60000),
         F::none, ""},
        {"answers at the very end",
         with16(with32(good, entry_at(3) + TEXT_OFFSET, 484), entry_at(3) + ANSWER_OFFSET, 0),
         F::none, ""},
        {"weights in the flag bits do not count",
         with16(good, entry_at(1) + WEIGHT, 0xC001), F::none, ""},
        {"prefix word ignored", with32(good, 0, 7), F::none, ""},
    };
}

}  // namespace dbcases
