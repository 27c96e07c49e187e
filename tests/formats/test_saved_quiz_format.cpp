// The saved quiz's head: every field where the layout puts it, and back.
#include <gtest/gtest.h>

#include <cstring>

#include "formats/saved_quiz_format.h"

namespace {

// Writes a head, checks its raw bytes against positions given by hand, and reads it back. The
// version is not set here, yet 530 must appear in the first two bytes.
TEST(SavedQuizFormat, HeadFieldsAtTheirPlacesAndBack) {
    SavedQuiz h;
    h.start = 0x01020304;
    std::strcpy(h.student, "Ann Smith");
    std::strcpy(h.administrator, "Mr Brown");
    h.order = 2;
    h.view = 1;
    // A negative current has to survive: -1 is stored as FF FF and must not come back as 65535.
    h.current = -1;
    h.total_weight = 0x0A0B0C0D;
    h.points = 0x11121314;
    h.count = 0x2122;
    h.excluded = 0x3132;
    uint8_t bytes[SAVED_QUIZ_HEAD_SIZE];
    // Nonzero filler exposes bytes the encoder skips, such as the end of a short name.
    std::memset(bytes, 0xEE, sizeof bytes);
    encode_saved_quiz_head(h, bytes);

    // The gaps between positions give the sizes: each name takes 41 bytes, 6 to 46 and 47 to 87,
    // and the rows start at 106, right after the two bytes of excluded.
    const struct {
        const char* name;
        size_t named, position;
    } fields[] = {{"version", SAV_AT_VERSION, 0},     {"start", SAV_AT_START, 2},
                  {"student", SAV_AT_STUDENT, 6},     {"administrator", SAV_AT_ADMINISTRATOR, 47},
                  {"order", SAV_AT_ORDER, 88},        {"view", SAV_AT_VIEW, 90},
                  {"current", SAV_AT_CURRENT, 92},    {"total_weight", SAV_AT_TOTAL_WEIGHT, 94},
                  {"points", SAV_AT_POINTS, 98},      {"count", SAV_AT_COUNT, 102},
                  {"excluded", SAV_AT_EXCLUDED, 104}, {"rows", SAV_AT_ROWS, 106}};
    for (const auto& f : fields) EXPECT_EQ(f.named, f.position) << f.name;

    EXPECT_EQ(bytes[0], 530 & 0xFF);
    EXPECT_EQ(bytes[1], 530 >> 8);
    EXPECT_EQ(bytes[2], 0x04);
    EXPECT_EQ(bytes[5], 0x01);
    EXPECT_EQ(std::memcmp(bytes + 6, "Ann Smith", 10), 0);
    EXPECT_EQ(bytes[46], 0) << "the student's field is zero-padded";
    EXPECT_EQ(std::memcmp(bytes + 47, "Mr Brown", 9), 0);
    EXPECT_EQ(bytes[88], 2);
    EXPECT_EQ(bytes[92], 0xFF);
    EXPECT_EQ(bytes[93], 0xFF);
    EXPECT_EQ(bytes[94], 0x0D);
    EXPECT_EQ(bytes[98], 0x14);
    EXPECT_EQ(bytes[102], 0x22);
    EXPECT_EQ(bytes[105], 0x31);

    SavedQuiz back;
    // Cleared first, so that the version compared below can only have come from the bytes.
    back.version = 0;
    decode_saved_quiz_head(bytes, back);
    EXPECT_EQ(back.version, SAVED_QUIZ_VERSION);
    EXPECT_EQ(back.start, h.start);
    EXPECT_STREQ(back.student, "Ann Smith");
    EXPECT_STREQ(back.administrator, "Mr Brown");
    EXPECT_EQ(back.order, 2);
    EXPECT_EQ(back.view, 1);
    EXPECT_EQ(back.current, -1);
    EXPECT_EQ(back.total_weight, h.total_weight);
    EXPECT_EQ(back.points, h.points);
    EXPECT_EQ(back.count, h.count);
    EXPECT_EQ(back.excluded, h.excluded);

    // Names without a zero in a damaged file come back terminated at their limit.
    std::memset(bytes + SAV_AT_STUDENT, 'S', 41);
    decode_saved_quiz_head(bytes, back);
    EXPECT_EQ(std::strlen(back.student), SAVED_NAME_MAX);
}

}  // namespace
