// Reading a compiled database back: the header, the grade table, the question
// index and the texts, every length and offset checked against the file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "compiler/database_format.h"

enum class DatabaseFault {
    none,
    cannot_read,   // the file could not be opened or read
    too_short,     // the file ends inside the header, the grade table or the index
    bad_version,   // version is not 530
    bad_offsets,   // an index entry points outside the text area
};

struct QuizDatabase {
    uint32_t prefix_word = 0;
    DatabaseHeader header{};
    std::vector<GradeEntry> grades;
    std::vector<QuestionIndexEntry> index;
    uint64_t text_area_start = 0;
    std::string bytes;   // the whole file as read
};

// Decodes a database held in memory (takes the bytes over).
DatabaseFault decode_database(std::string bytes, QuizDatabase& db);
// Reads the file through the file layer and decodes it.
DatabaseFault load_database(const std::string& path, QuizDatabase& db);

// Reads count lines starting at an absolute offset, each decoded with the key and
// without its line feed. A line ends at a decoded line feed or at the end of the
// file; false when the file ends before count lines were found.
bool read_database_lines(const QuizDatabase& db, uint64_t offset, unsigned count,
                         std::vector<std::string>& lines);

// The texts of question i (0-based); false when i or the texts are out of range.
bool read_question_text(const QuizDatabase& db, size_t i, std::vector<std::string>& lines);
bool read_question_answers(const QuizDatabase& db, size_t i, std::vector<std::string>& lines);
bool read_question_help(const QuizDatabase& db, size_t i, std::vector<std::string>& lines);
