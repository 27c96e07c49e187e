// NORV.DAT as bytes: every field where the layout puts it, and back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "formats/program_data.h"

namespace {

// Multiplying by 7 and cutting to a byte gives 128 different values, so a block shifted or copied
// short can't match by chance.
ProgramDataFile sample_file() {
    ProgramDataFile f{};
    for (size_t i = 0; i < PROGRAM_DATA_BYTES; ++i) f.data[i] = uint8_t(i * 7 + 1);
    f.hashes.password = "$y$j9T$abcdefghijklmnop$0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefg";
    f.hashes.reset = "$y$j9T$qrstuvwxyzabcdef$ZYXWVUTSRQPONMLKJIHGFEDCBA9876543210zyxwvut";
    return f;
}

// The offsets follow from the sizes: 15 + 128 = 143 for the check word, 2 more make 145, and the
// four-character mark and a two-byte length lead to 151. The largest file allows 255 bytes for
// each of the two hashes.
TEST(ProgramDataFormat, NamedOffsetsAreTheLayouts) {
    EXPECT_EQ(PROGRAM_DATA_OFFSET, 15u);
    EXPECT_EQ(PROGRAM_CHECK_OFFSET, 143u);
    EXPECT_EQ(PROGRAM_EXTENSION_OFFSET, 145u);
    EXPECT_EQ(PROGRAM_PASSWORD_HASH_OFFSET, 151u);
    EXPECT_EQ(PASSWORD_FIELD_OFFSET, 26u);
    EXPECT_EQ(PROGRAM_TEXT_OFFSET, 46u);
    EXPECT_EQ(PROGRAM_FILE_MIN_BYTES, 155u);
    EXPECT_EQ(PROGRAM_FILE_MAX_BYTES, 155u + 2 * 255);
}

TEST(ProgramDataFormat, LayoutRoundTripsWithEveryFieldWhereDocumented) {
    ProgramDataFile f = sample_file();
    std::string bytes = build_program_data_file(f);
    // Later positions depend on the hash lengths: the reset hash starts two bytes after the
    // password hash ends, at 153 + p, and two more bytes follow it.
    const size_t p = f.hashes.password.size(), r = f.hashes.reset.size();
    ASSERT_EQ(bytes.size(), 155 + p + r);
    EXPECT_EQ(bytes.substr(0, 15), "NORV-DATA-BLOCK");
    EXPECT_EQ(std::memcmp(bytes.data() + 15, f.data, 128), 0);
    uint16_t check = program_block_check(f.data, 128);
    EXPECT_EQ(uint8_t(bytes[143]), check & 0xFF);
    EXPECT_EQ(uint8_t(bytes[144]), check >> 8);
    EXPECT_EQ(bytes.substr(145, 4), "NVH1");
    EXPECT_EQ(uint8_t(bytes[149]) | uint8_t(bytes[150]) << 8, int(p));
    EXPECT_EQ(bytes.substr(151, p), f.hashes.password);
    EXPECT_EQ(bytes.substr(153 + p, r), f.hashes.reset);

    ProgramDataFile back{};
    ASSERT_TRUE(parse_program_data_file(bytes, &back));
    EXPECT_EQ(std::memcmp(back.data, f.data, 128), 0);
    EXPECT_EQ(back.hashes.password, f.hashes.password);
    EXPECT_EQ(back.hashes.reset, f.hashes.reset);

    // The standard check value of "123456789" for this CRC.
    EXPECT_EQ(program_block_check(reinterpret_cast<const uint8_t*>("123456789"), 9), 0x29B1);

    // Empty hashes are valid and give the shortest file. As back still holds the earlier hashes,
    // parsing has to clear them.
    ProgramDataFile none{};
    ASSERT_TRUE(parse_program_data_file(build_program_data_file(none), &back));
    EXPECT_TRUE(back.hashes.password.empty());
    EXPECT_TRUE(back.hashes.reset.empty());
}

}  // namespace
