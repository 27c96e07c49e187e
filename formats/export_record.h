// The exports' form of a score record: the values they take from it (ExportRecord),
// and its fixed-size work record, the form in which the full export keeps every
// record in a work file between its passes. Texts are in the PC character set.
//
// Work record, WORK_RECORD_SIZE bytes; each text zero-padded to its size (its limit
// below plus one), each number little-endian:
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// What the exports take from a record. Texts are in the PC character set, each cut to
// the limit below (the sizes of the work record's fields minus one).
struct ExportRecord {
    std::string database;        // 60
    std::string student;         // 40
    std::string score;           // 8: the "Final Score:" value up to its '%'
    std::string grade;           // 6: a grade of up to five characters, or "(none)"
    std::string termination;     // 20
    std::string administrator;   // 40
    uint32_t elapsed = 0;        // seconds; ">100 hrs" counts as 360000
    uint16_t month = 0, day = 0, year = 0, hour = 0, minute = 0;
    uint16_t total_questions = 0;
    uint16_t presented = 0;
};

constexpr size_t EXPORT_DATABASE_MAX = 60;
constexpr size_t EXPORT_NAME_MAX = 40;
constexpr size_t EXPORT_SCORE_MAX = 8;
constexpr size_t EXPORT_GRADE_MAX = 6;
constexpr size_t EXPORT_TERMINATION_MAX = 20;

constexpr size_t WORK_AT_DATABASE = 0;           // 61 bytes
constexpr size_t WORK_AT_STUDENT = 61;           // 41
constexpr size_t WORK_AT_SCORE = 102;            // 9
constexpr size_t WORK_AT_GRADE = 111;            // 7
constexpr size_t WORK_AT_TERMINATION = 118;      // 21
constexpr size_t WORK_AT_ELAPSED = 139;          // 4 bytes
constexpr size_t WORK_AT_MONTH = 143;            // 2 bytes each, to WORK_AT_PRESENTED
constexpr size_t WORK_AT_DAY = 145;
constexpr size_t WORK_AT_YEAR = 147;
constexpr size_t WORK_AT_HOUR = 149;
constexpr size_t WORK_AT_MINUTE = 151;
constexpr size_t WORK_AT_TOTAL_QUESTIONS = 153;
constexpr size_t WORK_AT_PRESENTED = 155;
constexpr size_t WORK_AT_ADMINISTRATOR = 157;    // 41
constexpr size_t WORK_RECORD_SIZE = 198;

void work_record_bytes(const ExportRecord& record, unsigned char* out);
void work_record_parse(const unsigned char* bytes, ExportRecord& record);

// One field of a work record without decoding the rest: a text field (at one of the
// WORK_AT_ text offsets, up to its zero), a 16-bit field, the elapsed seconds.
std::string_view work_text(const unsigned char* bytes, size_t at);
uint16_t work_u16(const unsigned char* bytes, size_t at);
uint32_t work_elapsed(const unsigned char* bytes);
