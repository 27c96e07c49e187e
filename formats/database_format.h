// The compiled database (.NV): its fixed records and their byte layouts.
// Every number is little-endian; records are encoded and decoded field by field.
//
// File layout, with no gaps:
//   0                          4 bytes   prefix word: 350 + 17 * question_count
//   4                          350       DatabaseHeader
//   354                        8 * g     grade table, highest threshold first
//   354 + 8g                   17 * q    question index, in definition order
//   354 + 8g + 17q             ...       text area, every byte XORed with the key
#pragma once
#include <cstddef>
#include <cstdint>

#include "formats/byte_order.h"

constexpr uint16_t DATABASE_VERSION = 530;
constexpr size_t DATABASE_PREFIX_SIZE = 4;
constexpr size_t DATABASE_HEADER_SIZE = 350;
constexpr size_t GRADE_ENTRY_SIZE = 8;
constexpr size_t QUESTION_INDEX_ENTRY_SIZE = 17;
constexpr size_t DATABASE_TITLE_MAX = 60;
constexpr size_t SCORE_FILE_NAME_MAX = 260;
constexpr size_t GRADE_TEXT_MAX = 5;

// Offsets of the header's fields within the header (add DATABASE_PREFIX_SIZE for
// their place in the file).
constexpr size_t HEADER_AT_TITLE = 0;                  // 61 bytes, zero-padded
constexpr size_t HEADER_AT_QUESTION_COUNT = 61;
constexpr size_t HEADER_AT_SAMPLE_LIMIT = 63;
constexpr size_t HEADER_AT_GRADE_COUNT = 65;
constexpr size_t HEADER_AT_VERSION = 67;
constexpr size_t HEADER_AT_TIME_LIMIT = 69;
constexpr size_t HEADER_AT_MODE_LOCK = 71;
constexpr size_t HEADER_AT_FLAGS = 73;
constexpr size_t HEADER_AT_RESERVED = 74;
constexpr size_t HEADER_AT_TOTAL_WEIGHT = 75;          // 4 bytes
constexpr size_t HEADER_AT_SCORE_FILE_NAME = 79;       // 261 bytes, zero-padded
constexpr size_t HEADER_AT_SOURCE_LINE_COUNT = 340;    // 4 bytes
constexpr size_t HEADER_AT_TEXT_KEY = 344;
constexpr size_t HEADER_AT_ANSWER_LENGTH = 346;
constexpr size_t HEADER_AT_EXPORT_ANSWER_LENGTH = 348;
// Where the grade table starts in the file.
constexpr size_t DATABASE_GRADES_AT = DATABASE_PREFIX_SIZE + DATABASE_HEADER_SIZE;

// A grade entry: the threshold (signed 16 bits), then the text, zero-padded.
constexpr size_t GRADE_AT_THRESHOLD = 0;
constexpr size_t GRADE_AT_TEXT = 2;

// A question index entry.
constexpr size_t INDEX_AT_LINE_COUNT = 0;
constexpr size_t INDEX_AT_TEXT_OFFSET = 1;       // 4 bytes
constexpr size_t INDEX_AT_ANSWER_COUNT = 5;
constexpr size_t INDEX_AT_ANSWER_OFFSET = 6;
constexpr size_t INDEX_AT_HELP_LINE_COUNT = 8;
constexpr size_t INDEX_AT_HELP_OFFSET = 9;
constexpr size_t INDEX_AT_WEIGHT_AND_FLAGS = 11;
constexpr size_t INDEX_AT_SOURCE_LINE = 13;      // 4 bytes

// Ranges of the header fields that a reader accepts (compiler/database_reader.h).
constexpr uint16_t DATABASE_QUESTION_COUNT_MAX = 32767;   // the quiz's question sets hold this many
constexpr uint16_t DATABASE_TIME_LIMIT_MAX = 32767;       // seconds
constexpr uint16_t DATABASE_ANSWER_LENGTH_MIN = 5;
constexpr uint16_t DATABASE_ANSWER_LENGTH_MAX = 40;

// Bits of DatabaseHeader::flags.
constexpr uint8_t FLAG_CLEAR_DISABLED = 0x01;
constexpr uint8_t FLAG_ANSWER_DISPLAY_DISABLED = 0x02;
constexpr uint8_t FLAG_SCORE_SCRAMBLED = 0x04;
constexpr uint8_t FLAG_SHOW_GRADE = 0x08;
constexpr uint8_t FLAG_SUBSET_AT_COMPILE_TIME = 0x10;
constexpr uint8_t FLAG_KEEP_ANSWERS = 0x20;
constexpr uint8_t FLAG_RECORD_ADMINISTRATOR = 0x40;

// Bits of QuestionIndexEntry::weight_and_flags.
constexpr uint16_t WEIGHT_MASK = 0x3FFF;
constexpr uint16_t WEIGHT_MAX = 16383;
constexpr uint16_t QUESTION_IN_SUBSET = 0x4000;
constexpr uint16_t QUESTION_RETAINS_PUNCTUATION = 0x8000;

// Mode lock values.
constexpr uint16_t MODE_LOCK_NONE = 0;
constexpr uint16_t MODE_LOCK_SEQUENTIAL = 1;
constexpr uint16_t MODE_LOCK_RANDOM = 2;

struct DatabaseHeader {
    char title[61];
    uint16_t question_count;
    uint16_t sample_limit;
    uint16_t grade_count;
    uint16_t version;
    uint16_t time_limit;
    uint16_t mode_lock;
    uint8_t flags;
    uint8_t reserved;
    uint32_t total_weight;
    char score_file_name[261];
    uint32_t source_line_count;
    uint16_t text_key;
    uint16_t answer_length;
    uint16_t export_answer_length;
};

struct GradeEntry {
    int16_t threshold;      // hundredths of a percent, 0-9999
    char grade_text[6];     // up to 5 characters, zero-terminated
};

struct QuestionIndexEntry {
    uint8_t line_count;
    uint32_t text_offset;   // absolute file offset of the first text line
    uint8_t answer_count;
    uint16_t answer_offset; // relative to text_offset
    uint8_t help_line_count;
    uint16_t help_offset;   // relative to text_offset; 0 without help
    uint16_t weight_and_flags;
    uint32_t source_line;
};

// Encoders write exactly the record's size; decoders read exactly that many bytes.
// Text fields are copied whole; a decoder forces a terminating zero at the end of
// each text field so that a damaged file never gives an unterminated text.
void encode_database_header(const DatabaseHeader& header, uint8_t out[DATABASE_HEADER_SIZE]);
void decode_database_header(const uint8_t in[DATABASE_HEADER_SIZE], DatabaseHeader& header);
void encode_grade_entry(const GradeEntry& entry, uint8_t out[GRADE_ENTRY_SIZE]);
void decode_grade_entry(const uint8_t in[GRADE_ENTRY_SIZE], GradeEntry& entry);
void encode_question_index_entry(const QuestionIndexEntry& entry,
                                 uint8_t out[QUESTION_INDEX_ENTRY_SIZE]);
void decode_question_index_entry(const uint8_t in[QUESTION_INDEX_ENTRY_SIZE],
                                 QuestionIndexEntry& entry);
