/*
 * Makes and tests the two check words that end a settings record; they cover the bytes before
 * them, so they are written after the last change to those.
 */
#include "formats/config_record.h"

#include "formats/byte_order.h"

uint16_t config_checksum(const uint8_t* bytes, size_t count) {
    uint16_t r = 0;
    for (size_t i = 0; i < count; ++i) {
        for (int bit = 7; bit >= 0; --bit) {
            // The top bit is read before the shift drops it: for bytes 01 00 00 the 1 reaches it
            // after 15 more bits, and the 16th leaves 0x1021.
            bool top = (r & 0x8000) != 0;
            r = uint16_t((r << 1) | ((bytes[i] >> bit) & 1));
            if (top) r ^= 0x1021;
        }
    }
    return r;
}

void config_put_check_words(uint8_t record[CONFIG_RECORD_SIZE]) {
    const uint16_t check = config_checksum(record, CONFIG_AT_CHECK);
    put_u16(record + CONFIG_AT_CHECK, check);
    put_u16(record + CONFIG_AT_CHECK_INVERSE, uint16_t(check ^ 0xFFFF));
}

uint16_t config_check_word(const uint8_t record[CONFIG_RECORD_SIZE]) {
    return get_u16(record + CONFIG_AT_CHECK);
}

bool config_check_words_valid(const uint8_t record[CONFIG_RECORD_SIZE]) {
    const uint16_t check = get_u16(record + CONFIG_AT_CHECK);
    // An all-zero record fails: its check 0 agrees, but the inverse would have to be 0xFFFF.
    return check == config_checksum(record, CONFIG_AT_CHECK) &&
           get_u16(record + CONFIG_AT_CHECK_INVERSE) == uint16_t(check ^ 0xFFFF);
}
