// The settings record of NORV.CFG: 384 bytes, stored whole.
//
//   0    5  the five screen colours: interior, menu bar, menu character, special, border
//   5    1  menu selector character
//   6  261  editor command, zero-terminated (up to 260 characters)
//   267 96  filler, random bytes
//   363 17  reserved: 15 blanks and 2 zero bytes
//   380  2  check word over bytes 0-379 (little-endian)
//   382  2  the check word with every bit inverted
// The check words are written at every save; a reader takes the record as it stands.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t CONFIG_RECORD_SIZE = 384;
constexpr size_t CONFIG_COLOR_COUNT = 5;
constexpr size_t CONFIG_EDITOR_COMMAND_SIZE = 261;
constexpr size_t CONFIG_EDITOR_COMMAND_LIMIT = CONFIG_EDITOR_COMMAND_SIZE - 1;
constexpr size_t CONFIG_FILLER_SIZE = 96;
constexpr size_t CONFIG_RESERVED_SIZE = 17;
constexpr size_t CONFIG_RESERVED_BLANKS = 15;   // then zero bytes

constexpr size_t CONFIG_AT_COLORS = 0;
constexpr size_t CONFIG_AT_MENU_SELECTOR = CONFIG_AT_COLORS + CONFIG_COLOR_COUNT;           // 5
constexpr size_t CONFIG_AT_EDITOR_COMMAND = CONFIG_AT_MENU_SELECTOR + 1;                     // 6
constexpr size_t CONFIG_AT_FILLER = CONFIG_AT_EDITOR_COMMAND + CONFIG_EDITOR_COMMAND_SIZE;   // 267
constexpr size_t CONFIG_AT_RESERVED = CONFIG_AT_FILLER + CONFIG_FILLER_SIZE;                 // 363
constexpr size_t CONFIG_AT_CHECK = CONFIG_AT_RESERVED + CONFIG_RESERVED_SIZE;                // 380
constexpr size_t CONFIG_AT_CHECK_INVERSE = CONFIG_AT_CHECK + 2;                              // 382
static_assert(CONFIG_AT_CHECK_INVERSE + 2 == CONFIG_RECORD_SIZE);

// 16-bit shift register with feedback 1021h, bits taken from the most significant down.
uint16_t config_checksum(const uint8_t* bytes, size_t count);
// Writes both check words of the record over its first CONFIG_AT_CHECK bytes.
void config_put_check_words(uint8_t record[CONFIG_RECORD_SIZE]);
// True when the check words of a stored record agree with its bytes.
bool config_check_words_valid(const uint8_t record[CONFIG_RECORD_SIZE]);
uint16_t config_check_word(const uint8_t record[CONFIG_RECORD_SIZE]);
