/*
 * Converts the fixed 106-byte head of a saved quiz to bytes and back; the rows after it are not
 * handled here. Decoding takes the numbers as found, so testing the version, counts and ranges is
 * left to the caller.
 */
#include "formats/saved_quiz_format.h"

#include <cstring>

#include "formats/byte_order.h"

namespace {

// Zeroes all 41 bytes and copies at most 40, so the field is always terminated and has no leftover
// bytes after a short name.
void put_name(uint8_t* out, const char* name) {
    std::memset(out, 0, SAVED_NAME_MAX + 1);
    std::memcpy(out, name, strnlen(name, SAVED_NAME_MAX));
}

void get_name(const uint8_t* in, char* name) {
    std::memcpy(name, in, SAVED_NAME_MAX + 1);
    name[SAVED_NAME_MAX] = '\0';
}

}  // namespace

void encode_saved_quiz_head(const SavedQuiz& h, uint8_t out[SAVED_QUIZ_HEAD_SIZE]) {
    put_u16(out + SAV_AT_VERSION, h.version);
    put_u32(out + SAV_AT_START, h.start);
    put_name(out + SAV_AT_STUDENT, h.student);
    put_name(out + SAV_AT_ADMINISTRATOR, h.administrator);
    put_u16(out + SAV_AT_ORDER, h.order);
    put_u16(out + SAV_AT_VIEW, h.view);
    // A negative value keeps its bit pattern: -1 is stored as FFFFh and get_s16 reads it back as
    // -1.
    put_u16(out + SAV_AT_CURRENT, uint16_t(h.current));
    put_u32(out + SAV_AT_TOTAL_WEIGHT, h.total_weight);
    put_u32(out + SAV_AT_POINTS, h.points);
    put_u16(out + SAV_AT_COUNT, h.count);
    put_u16(out + SAV_AT_EXCLUDED, h.excluded);
}

void decode_saved_quiz_head(const uint8_t in[SAVED_QUIZ_HEAD_SIZE], SavedQuiz& h) {
    h.version = get_u16(in + SAV_AT_VERSION);
    h.start = get_u32(in + SAV_AT_START);
    get_name(in + SAV_AT_STUDENT, h.student);
    get_name(in + SAV_AT_ADMINISTRATOR, h.administrator);
    h.order = get_u16(in + SAV_AT_ORDER);
    h.view = get_u16(in + SAV_AT_VIEW);
    h.current = get_s16(in + SAV_AT_CURRENT);
    h.total_weight = get_u32(in + SAV_AT_TOTAL_WEIGHT);
    h.points = get_u32(in + SAV_AT_POINTS);
    h.count = get_u16(in + SAV_AT_COUNT);
    h.excluded = get_u16(in + SAV_AT_EXCLUDED);
}
