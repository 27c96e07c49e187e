/*
 * Turns an ExportRecord into its fixed-size work record and back. Writer and readers both take a
 * text field's size from text_size, so they agree on where a text must end, and work_record_parse
 * is built on the single-field readers.
 */
#include "formats/export_record.h"

#include <algorithm>
#include <cstring>

#include "formats/byte_order.h"

namespace {

// The size of the text field at a WORK_AT_ offset (its limit plus the zero).
size_t text_size(size_t at) {
    switch (at) {
    case WORK_AT_DATABASE: return EXPORT_DATABASE_MAX + 1;
    case WORK_AT_STUDENT: return EXPORT_NAME_MAX + 1;
    case WORK_AT_SCORE: return EXPORT_SCORE_MAX + 1;
    case WORK_AT_GRADE: return EXPORT_GRADE_MAX + 1;
    case WORK_AT_TERMINATION: return EXPORT_TERMINATION_MAX + 1;
    case WORK_AT_ADMINISTRATOR: return EXPORT_NAME_MAX + 1;
    default: return 0;
    }
}

// Clears the whole field first, so no old bytes of the buffer stay behind a short text. at must be
// one of the text offsets, because size - 1 is taken without testing for 0.
void put_text(unsigned char* out, size_t at, const std::string& text) {
    const size_t size = text_size(at);
    std::memset(out + at, 0, size);
    // A longer text is cut: the 7-byte grade field takes at most 6 characters and keeps its final
    // zero.
    std::memcpy(out + at, text.data(), std::min(text.size(), size - 1));
}

}  // namespace

// The view points into bytes, so it holds only while that buffer lives unchanged. The search stops
// at size - 1 even when the field has no zero.
std::string_view work_text(const unsigned char* bytes, size_t at) {
    const size_t size = text_size(at);
    if (size == 0) return {};
    const char* p = reinterpret_cast<const char*>(bytes + at);
    return std::string_view(p, strnlen(p, size - 1));
}

uint16_t work_u16(const unsigned char* bytes, size_t at) { return get_u16(bytes + at); }
uint32_t work_elapsed(const unsigned char* bytes) { return get_u32(bytes + WORK_AT_ELAPSED); }

// The fields meet without gaps up to 157 + 41 = 198, so out needs room for WORK_RECORD_SIZE bytes
// but no clearing beforehand.
void work_record_bytes(const ExportRecord& r, unsigned char* out) {
    put_text(out, WORK_AT_DATABASE, r.database);
    put_text(out, WORK_AT_STUDENT, r.student);
    put_text(out, WORK_AT_SCORE, r.score);
    put_text(out, WORK_AT_GRADE, r.grade);
    put_text(out, WORK_AT_TERMINATION, r.termination);
    put_u32(out + WORK_AT_ELAPSED, r.elapsed);
    put_u16(out + WORK_AT_MONTH, r.month);
    put_u16(out + WORK_AT_DAY, r.day);
    put_u16(out + WORK_AT_YEAR, r.year);
    put_u16(out + WORK_AT_HOUR, r.hour);
    put_u16(out + WORK_AT_MINUTE, r.minute);
    put_u16(out + WORK_AT_TOTAL_QUESTIONS, r.total_questions);
    put_u16(out + WORK_AT_PRESENTED, r.presented);
    put_text(out, WORK_AT_ADMINISTRATOR, r.administrator);
}

void work_record_parse(const unsigned char* b, ExportRecord& r) {
    r.database = work_text(b, WORK_AT_DATABASE);
    r.student = work_text(b, WORK_AT_STUDENT);
    r.score = work_text(b, WORK_AT_SCORE);
    r.grade = work_text(b, WORK_AT_GRADE);
    r.termination = work_text(b, WORK_AT_TERMINATION);
    r.elapsed = work_elapsed(b);
    r.month = work_u16(b, WORK_AT_MONTH);
    r.day = work_u16(b, WORK_AT_DAY);
    r.year = work_u16(b, WORK_AT_YEAR);
    r.hour = work_u16(b, WORK_AT_HOUR);
    r.minute = work_u16(b, WORK_AT_MINUTE);
    r.total_questions = work_u16(b, WORK_AT_TOTAL_QUESTIONS);
    r.presented = work_u16(b, WORK_AT_PRESENTED);
    r.administrator = work_text(b, WORK_AT_ADMINISTRATOR);
}
