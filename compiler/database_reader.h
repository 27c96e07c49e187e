// The one reader of the compiled database (.NV). Every check of the header and the
// question index is made here, on bytes in memory, and a refusal says which check
// failed and where. The quiz loader, the tests, the fuzz targets and the listing tools
// all read a database through this decoder.
//
// Two ways in:
//  - A whole file in memory (tests, fuzzing, tools that list a database):
//        QuizDatabase db;
//        DatabaseReason why;
//        if (decode_database(bytes, db, &why) != DatabaseFault::none) ... why.text ...
//        read_question_text(db, q, lines); ...
//    (load_database reads the file through the file layer first.)
//  - A reader that keeps the texts in the file (the quiz loader): read the first
//    DATABASE_FRONT_MIN bytes (or the whole file when it is shorter), ask
//    database_front_size how many bytes the prefix, header, grade table and index take,
//    read that many (or up to the end of the file), and decode them together with the
//    size of the whole file:
//        decode_database_front(bytes, n, file_size, db, &why);
//    Text offsets are checked against file_size; db.bytes stays empty, so the texts are
//    read from the file by the caller.
//
// Checks, in this order (the first that fails is reported):
//   1. the file holds the prefix word and the 350-byte header           too_short
//   2. version is 530                                                   bad_version
//   3. the grade table and then the question index lie in the file      too_short
//   4. question_count at most 32767                                     bad_question_count
//      sample_limit at most question_count                              bad_sample_limit
//      time_limit at most 32767                                         bad_time_limit
//      mode_lock 0-2                                                    bad_mode_lock
//      answer_length 5-40                                               bad_answer_length
//      export_answer_length 5 to answer_length                          bad_export_answer_length
//   5. for every question, in order: text_offset in the text area (not before its
//      start, not past the end of the file), text_offset + answer_offset and, with
//      help, text_offset + help_offset not past the end of the file      bad_offsets
//      at least one accepted answer                                     no_answers
//   6. total_weight is the sum of the questions' weights                bad_total_weight
// An offset equal to the file's size is accepted (its lines read as missing). Bytes
// of the text area that no entry refers to are not looked at.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/database_format.h"

enum class DatabaseFault {
    none,
    cannot_read,                // the file could not be opened or read
    too_short,                  // the file ends inside the header, the grade table or the index
    bad_version,                // version is not 530
    bad_question_count,         // over 32767
    bad_sample_limit,           // over question_count
    bad_time_limit,             // over 32767 seconds
    bad_mode_lock,              // not 0, 1 or 2
    bad_answer_length,          // not 5-40
    bad_export_answer_length,   // not 5 to answer_length
    bad_offsets,                // an index entry points outside the text area or the file
    no_answers,                 // a question without accepted answers
    bad_total_weight,           // total_weight is not the sum of the weights
    bad_score_file,             // a score file name that does not end in .SCR
};

// Why a database was refused: the fault, the zero-based number of the question whose
// index entry failed (-1 when the fault is not about one question), and a short text
// that names the check and the place, for example "answer_length 200 outside 5-40" or
// "question 17: text offset 12 inside the header (text area starts at 421)". Texts
// number questions from 1, as the listing does. Empty text with DatabaseFault::none.
struct DatabaseReason {
    DatabaseFault fault = DatabaseFault::none;
    int question = -1;
    std::string text;
};

struct QuizDatabase {
    uint32_t prefix_word = 0;
    DatabaseHeader header{};
    std::vector<GradeEntry> grades;
    std::vector<QuestionIndexEntry> index;
    uint64_t text_area_start = 0;   // file offset of the text area
    uint64_t file_size = 0;
    std::string bytes;              // the whole file (decode_database); empty after
                                    // decode_database_front
};

// The prefix word and the header; a reader needs at least these bytes to begin.
constexpr size_t DATABASE_FRONT_MIN = DATABASE_PREFIX_SIZE + DATABASE_HEADER_SIZE;

// How many bytes from the start of the file the prefix, header, grade table and
// question index take, as the header's counts say (at most about 1.6 MB). With fewer
// than DATABASE_FRONT_MIN bytes given, DATABASE_FRONT_MIN.
uint64_t database_front_size(const uint8_t* bytes, size_t size);

// Decodes the prefix, header, grade table and index from the first size bytes of a
// file of file_size bytes, making every check above. On DatabaseFault::none db holds
// them (db.bytes empty); on a refusal db holds what was decoded so far and *why (when
// given) the reason. A file whose front needs more bytes than given while the file
// would hold them is cannot_read (the caller read less than it should have).
DatabaseFault decode_database_front(const uint8_t* bytes, size_t size, uint64_t file_size,
                                    QuizDatabase& db, DatabaseReason* why = nullptr);

// Decodes a whole database held in memory (takes the bytes over; db.bytes holds them
// afterwards, also after a refusal).
DatabaseFault decode_database(std::string bytes, QuizDatabase& db,
                              DatabaseReason* why = nullptr);
// Reads the file (the path as given) through the file layer and decodes it; a file
// that cannot be read is cannot_read, with the system's reason in the text.
DatabaseFault load_database(const std::string& path, QuizDatabase& db,
                            DatabaseReason* why = nullptr);

// Reads count lines starting at an absolute offset, each decoded with the key and
// without its line feed. A line ends at a decoded line feed or at the end of the
// file; false when the file ends before count lines were found. Needs db.bytes.
bool read_database_lines(const QuizDatabase& db, uint64_t offset, unsigned count,
                         std::vector<std::string>& lines);

// The texts of question i (0-based); false when i or the texts are out of range.
bool read_question_text(const QuizDatabase& db, size_t i, std::vector<std::string>& lines);
bool read_question_answers(const QuizDatabase& db, size_t i, std::vector<std::string>& lines);
bool read_question_help(const QuizDatabase& db, size_t i, std::vector<std::string>& lines);
