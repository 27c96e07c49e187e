// NORV.HLP's head and index entries: their bytes as the help file holds them, and
// back.
#include <gtest/gtest.h>

#include <cstring>

#include "formats/help_file.h"

namespace {

// The head is two 16-bit words, the first unsigned and the second signed: 0xFEDC is stored as DC
// FE, and -3, or 0xFFFD, as FD FF.
TEST(HelpFileFormat, HeadAndIndexEntriesAtTheirPlacesAndBack) {
    uint8_t head_bytes[HELP_HEAD_SIZE];
    encode_help_head({0xFEDC, -3}, head_bytes);
    const uint8_t expected_head[] = {0xDC, 0xFE, 0xFD, 0xFF};
    EXPECT_EQ(std::memcmp(head_bytes, expected_head, sizeof expected_head), 0);
    const HelpFileHead head = decode_help_head(head_bytes);
    EXPECT_EQ(head.index_size, 0xFEDC) << "the index size is unsigned: up to 65535 bytes";
    EXPECT_EQ(head.topic_count, -3) << "a damaged count shows as negative";
    EXPECT_EQ(HELP_INDEX_AT, 4u);

    std::string index;
    append_help_entry(index, {0x01020304, 12, 70, "Menus"});
    append_help_entry(index, {7, -1, 32, ""});
    // An entry is eight fixed bytes, then the name and its zero: "Menus" takes 8 + 5 + 1 = 14 and
    // an empty name 9. The lengths are passed explicitly because the literals contain zeros that
    // would otherwise end them.
    const std::string expected = std::string("\x04\x03\x02\x01\x0C\x00\x46\x00Menus\0", 14) +
                                 std::string("\x07\x00\x00\x00\xFF\xFF\x20\x00\0", 9);
    EXPECT_EQ(index, expected);
    EXPECT_EQ(help_entry_size("Menus"), 14u);
    EXPECT_EQ(help_entry_size(""), 9u);

    const uint8_t* first = reinterpret_cast<const uint8_t*>(index.data());
    EXPECT_EQ(help_entry_text_offset(first), 0x01020304u);
    EXPECT_EQ(help_entry_line_count(first), 12);
    EXPECT_EQ(help_entry_width(first), 70);
    EXPECT_STREQ(reinterpret_cast<const char*>(first + HELP_ENTRY_AT_NAME), "Menus");
    // Entries vary in length, so the next one is reached by adding the size of the current one.
    const uint8_t* second = first + help_entry_size("Menus");
    EXPECT_EQ(help_entry_text_offset(second), 7u);
    EXPECT_EQ(help_entry_line_count(second), -1);
    EXPECT_EQ(help_entry_width(second), 32);
}

}  // namespace
