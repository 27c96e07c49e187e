/*
 * Converts the three fixed records of the compiled database between structs in memory and byte
 * images at fixed offsets. Each encoder has a decoder that uses the same offsets, so a layout
 * change must be made in both and in the size constants. Numbers go through the little-endian
 * helpers one field at a time, which keeps struct padding and the host's byte order out of the
 * file. No value range is checked here.
 */
#include "compiler/database_format.h"

#include <cstring>

void encode_database_header(const DatabaseHeader& h, uint8_t out[DATABASE_HEADER_SIZE]) {
    std::memset(out, 0, DATABASE_HEADER_SIZE);
    // strnlen stops at 60 even when title has no zero, so byte 60 keeps the zero from memset and
    // the number at 61 is not touched.
    std::memcpy(out + 0, h.title, strnlen(h.title, DATABASE_TITLE_MAX));
    put_u16(out + 61, h.question_count);
    put_u16(out + 63, h.sample_limit);
    put_u16(out + 65, h.grade_count);
    put_u16(out + 67, h.version);
    put_u16(out + 69, h.time_limit);
    put_u16(out + 71, h.mode_lock);
    out[73] = h.flags;
    out[74] = h.reserved;
    put_u32(out + 75, h.total_weight);
    // At most 260 bytes land in 79-338, so byte 339 stays zero as the terminator and the next
    // field starts at 340.
    std::memcpy(out + 79, h.score_file_name, strnlen(h.score_file_name, SCORE_FILE_NAME_MAX));
    put_u32(out + 340, h.source_line_count);
    put_u16(out + 344, h.text_key);
    put_u16(out + 346, h.answer_length);
    put_u16(out + 348, h.export_answer_length);
}

void decode_database_header(const uint8_t in[DATABASE_HEADER_SIZE], DatabaseHeader& h) {
    std::memcpy(h.title, in + 0, sizeof h.title);
    h.title[sizeof h.title - 1] = '\0';
    h.question_count = get_u16(in + 61);
    h.sample_limit = get_u16(in + 63);
    h.grade_count = get_u16(in + 65);
    h.version = get_u16(in + 67);
    h.time_limit = get_u16(in + 69);
    h.mode_lock = get_u16(in + 71);
    h.flags = in[73];
    h.reserved = in[74];
    h.total_weight = get_u32(in + 75);
    std::memcpy(h.score_file_name, in + 79, sizeof h.score_file_name);
    h.score_file_name[sizeof h.score_file_name - 1] = '\0';
    h.source_line_count = get_u32(in + 340);
    h.text_key = get_u16(in + 344);
    h.answer_length = get_u16(in + 346);
    h.export_answer_length = get_u16(in + 348);
}

void encode_grade_entry(const GradeEntry& e, uint8_t out[GRADE_ENTRY_SIZE]) {
    std::memset(out, 0, GRADE_ENTRY_SIZE);
    // The cast keeps the bit pattern, and the decoder's cast back to int16_t restores the sign: -1
    // travels as FF FF.
    put_u16(out, static_cast<uint16_t>(e.threshold));
    std::memcpy(out + 2, e.grade_text, strnlen(e.grade_text, GRADE_TEXT_MAX));
}

void decode_grade_entry(const uint8_t in[GRADE_ENTRY_SIZE], GradeEntry& e) {
    e.threshold = static_cast<int16_t>(get_u16(in));
    std::memcpy(e.grade_text, in + 2, sizeof e.grade_text);
    e.grade_text[sizeof e.grade_text - 1] = '\0';
}

// The fields fill all 17 bytes, so no clearing is needed. Several numbers sit at odd offsets,
// which the bytewise helpers allow on any processor.
void encode_question_index_entry(const QuestionIndexEntry& e,
                                 uint8_t out[QUESTION_INDEX_ENTRY_SIZE]) {
    out[0] = e.line_count;
    put_u32(out + 1, e.text_offset);
    out[5] = e.answer_count;
    put_u16(out + 6, e.answer_offset);
    out[8] = e.help_line_count;
    put_u16(out + 9, e.help_offset);
    put_u16(out + 11, e.weight_and_flags);
    put_u32(out + 13, e.source_line);
}

void decode_question_index_entry(const uint8_t in[QUESTION_INDEX_ENTRY_SIZE],
                                 QuestionIndexEntry& e) {
    e.line_count = in[0];
    e.text_offset = get_u32(in + 1);
    e.answer_count = in[5];
    e.answer_offset = get_u16(in + 6);
    e.help_line_count = in[8];
    e.help_offset = get_u16(in + 9);
    e.weight_and_flags = get_u16(in + 11);
    e.source_line = get_u32(in + 13);
}
