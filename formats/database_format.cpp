/*
 * Turns the header, grade entries and question index entries of a database between structs and
 * fixed-size byte records. Each encoder and its decoder use the same offset constants, so a field
 * that moves or changes width must change in both. Numbers go through the byte-order helpers,
 * which keeps struct padding and the machine's byte order out of the records. The decoders take
 * values as stored and report nothing, so range checks are left to the caller.
 */
#include "formats/database_format.h"

#include <cstring>

void encode_database_header(const DatabaseHeader& h, uint8_t out[DATABASE_HEADER_SIZE]) {
    // Zeroes first, so that a text shorter than its field is followed by zeros and no old bytes of
    // the buffer reach the record.
    std::memset(out, 0, DATABASE_HEADER_SIZE);
    // strnlen bounds the copy: a title that fills its array without a NUL is cut at
    // DATABASE_TITLE_MAX.
    std::memcpy(out + HEADER_AT_TITLE, h.title, strnlen(h.title, DATABASE_TITLE_MAX));
    put_u16(out + HEADER_AT_QUESTION_COUNT, h.question_count);
    put_u16(out + HEADER_AT_SAMPLE_LIMIT, h.sample_limit);
    put_u16(out + HEADER_AT_GRADE_COUNT, h.grade_count);
    put_u16(out + HEADER_AT_VERSION, h.version);
    put_u16(out + HEADER_AT_TIME_LIMIT, h.time_limit);
    put_u16(out + HEADER_AT_MODE_LOCK, h.mode_lock);
    out[HEADER_AT_FLAGS] = h.flags;
    out[HEADER_AT_RESERVED] = h.reserved;
    put_u32(out + HEADER_AT_TOTAL_WEIGHT, h.total_weight);
    std::memcpy(out + HEADER_AT_SCORE_FILE_NAME, h.score_file_name,
                strnlen(h.score_file_name, SCORE_FILE_NAME_MAX));
    put_u32(out + HEADER_AT_SOURCE_LINE_COUNT, h.source_line_count);
    put_u16(out + HEADER_AT_TEXT_KEY, h.text_key);
    put_u16(out + HEADER_AT_ANSWER_LENGTH, h.answer_length);
    put_u16(out + HEADER_AT_EXPORT_ANSWER_LENGTH, h.export_answer_length);
}

void decode_database_header(const uint8_t in[DATABASE_HEADER_SIZE], DatabaseHeader& h) {
    std::memcpy(h.title, in + HEADER_AT_TITLE, sizeof h.title);
    // The stored bytes may hold no NUL; ending the array here keeps later string calls inside it,
    // at the cost of its last byte.
    h.title[sizeof h.title - 1] = '\0';
    h.question_count = get_u16(in + HEADER_AT_QUESTION_COUNT);
    h.sample_limit = get_u16(in + HEADER_AT_SAMPLE_LIMIT);
    h.grade_count = get_u16(in + HEADER_AT_GRADE_COUNT);
    h.version = get_u16(in + HEADER_AT_VERSION);
    h.time_limit = get_u16(in + HEADER_AT_TIME_LIMIT);
    h.mode_lock = get_u16(in + HEADER_AT_MODE_LOCK);
    h.flags = in[HEADER_AT_FLAGS];
    h.reserved = in[HEADER_AT_RESERVED];
    h.total_weight = get_u32(in + HEADER_AT_TOTAL_WEIGHT);
    std::memcpy(h.score_file_name, in + HEADER_AT_SCORE_FILE_NAME, sizeof h.score_file_name);
    h.score_file_name[sizeof h.score_file_name - 1] = '\0';
    h.source_line_count = get_u32(in + HEADER_AT_SOURCE_LINE_COUNT);
    h.text_key = get_u16(in + HEADER_AT_TEXT_KEY);
    h.answer_length = get_u16(in + HEADER_AT_ANSWER_LENGTH);
    h.export_answer_length = get_u16(in + HEADER_AT_EXPORT_ANSWER_LENGTH);
}

void encode_grade_entry(const GradeEntry& e, uint8_t out[GRADE_ENTRY_SIZE]) {
    std::memset(out, 0, GRADE_ENTRY_SIZE);
    // Signed both ways: -1 is stored as FF FF and comes back as -1, which lookup_grade_in accepts
    // for any score; read unsigned it would be 65535.
    put_s16(out + GRADE_AT_THRESHOLD, e.threshold);
    std::memcpy(out + GRADE_AT_TEXT, e.grade_text, strnlen(e.grade_text, GRADE_TEXT_MAX));
}

void decode_grade_entry(const uint8_t in[GRADE_ENTRY_SIZE], GradeEntry& e) {
    e.threshold = get_s16(in + GRADE_AT_THRESHOLD);
    std::memcpy(e.grade_text, in + GRADE_AT_TEXT, sizeof e.grade_text);
    e.grade_text[sizeof e.grade_text - 1] = '\0';
}

// No text needs padding here, so out is not cleared first; a byte that no field covers would keep
// its old value. The helpers store single bytes, so a field may start at an odd offset.
void encode_question_index_entry(const QuestionIndexEntry& e,
                                 uint8_t out[QUESTION_INDEX_ENTRY_SIZE]) {
    out[INDEX_AT_LINE_COUNT] = e.line_count;
    put_u32(out + INDEX_AT_TEXT_OFFSET, e.text_offset);
    out[INDEX_AT_ANSWER_COUNT] = e.answer_count;
    put_u16(out + INDEX_AT_ANSWER_OFFSET, e.answer_offset);
    out[INDEX_AT_HELP_LINE_COUNT] = e.help_line_count;
    put_u16(out + INDEX_AT_HELP_OFFSET, e.help_offset);
    put_u16(out + INDEX_AT_WEIGHT_AND_FLAGS, e.weight_and_flags);
    put_u32(out + INDEX_AT_SOURCE_LINE, e.source_line);
}

void decode_question_index_entry(const uint8_t in[QUESTION_INDEX_ENTRY_SIZE],
                                 QuestionIndexEntry& e) {
    e.line_count = in[INDEX_AT_LINE_COUNT];
    e.text_offset = get_u32(in + INDEX_AT_TEXT_OFFSET);
    e.answer_count = in[INDEX_AT_ANSWER_COUNT];
    e.answer_offset = get_u16(in + INDEX_AT_ANSWER_OFFSET);
    e.help_line_count = in[INDEX_AT_HELP_LINE_COUNT];
    e.help_offset = get_u16(in + INDEX_AT_HELP_OFFSET);
    // Weight and flags stay packed in one 16-bit value; whoever uses the entry has to separate
    // them.
    e.weight_and_flags = get_u16(in + INDEX_AT_WEIGHT_AND_FLAGS);
    e.source_line = get_u32(in + INDEX_AT_SOURCE_LINE);
}
