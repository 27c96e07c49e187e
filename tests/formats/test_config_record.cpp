// NORV.CFG's record: where its fields lie, its checksum on known bytes, and the check
// words a reader tests.
#include <gtest/gtest.h>

#include <cstring>

#include "formats/config_record.h"

namespace {

TEST(ConfigRecordFormat, FieldsAtTheirPlaces) {
    const struct {
        const char* name;
        size_t named, position;
    } fields[] = {{"colors", CONFIG_AT_COLORS, 0},       {"selector", CONFIG_AT_MENU_SELECTOR, 5},
                  {"editor", CONFIG_AT_EDITOR_COMMAND, 6}, {"filler", CONFIG_AT_FILLER, 267},
                  {"reserved", CONFIG_AT_RESERVED, 363},  {"check", CONFIG_AT_CHECK, 380},
                  {"inverse", CONFIG_AT_CHECK_INVERSE, 382}};
    for (const auto& f : fields) EXPECT_EQ(f.named, f.position) << f.name;
    EXPECT_EQ(CONFIG_RECORD_SIZE, 384u);
}

TEST(ConfigRecordFormat, ChecksumAndCheckWords) {
    // The shift register with feedback 1021h, from the most significant bit down: up to
    // 16 bits shift in as they are; the third byte pushes the first one's two set bits
    // out over the top, each folding 1021h back in.
    const struct {
        std::string bytes;
        uint16_t sum;
    } cases[] = {{"", 0}, {"\x01", 0x0001}, {"\x80", 0x0080}, {"AB", 0x4142}, {"ABC", 0x1AA6}};
    for (const auto& c : cases)
        EXPECT_EQ(config_checksum(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()),
                  c.sum)
            << '"' << c.bytes << '"';

    uint8_t record[CONFIG_RECORD_SIZE];
    for (size_t i = 0; i < sizeof record; ++i) record[i] = uint8_t(i * 7);
    config_put_check_words(record);
    const uint16_t sum = config_checksum(record, 380);
    EXPECT_EQ(record[380], sum & 0xFF);
    EXPECT_EQ(record[381], sum >> 8);
    EXPECT_EQ(record[382], (sum ^ 0xFFFF) & 0xFF);
    EXPECT_EQ(record[383], (sum ^ 0xFFFF) >> 8);
    EXPECT_EQ(config_check_word(record), sum);
    EXPECT_TRUE(config_check_words_valid(record));
    record[CONFIG_AT_MENU_SELECTOR] ^= 1;   // a setting changed by hand
    EXPECT_FALSE(config_check_words_valid(record));
    record[CONFIG_AT_MENU_SELECTOR] ^= 1;
    record[CONFIG_AT_CHECK_INVERSE] ^= 1;
    EXPECT_FALSE(config_check_words_valid(record));
}

}  // namespace
