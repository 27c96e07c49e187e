// The screen glyphs of code page 437, checked against references of their own:
// the C library's converter for the printable bytes, and the standard graphic
// glyphs of the control bytes written out here.
#include <gtest/gtest.h>

#include <cstring>
#include <iconv.h>

#include "platform/cp437.h"

namespace {

// One byte through iconv; 0 when the converter does not know it.
char32_t iconv_cp437(iconv_t cd, uint8_t byte) {
    char in[1] = {char(byte)};
    unsigned char out[8] = {};
    char* ip = in;
    char* op = reinterpret_cast<char*>(out);
    size_t il = 1, ol = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &ip, &il, &op, &ol) == size_t(-1) || sizeof out - ol != 4) return 0;
    return char32_t(out[0] | out[1] << 8 | out[2] << 16 | uint32_t(out[3]) << 24);
}

// The graphic glyphs shown for the control bytes 01h-1Fh and 7Fh.
constexpr char32_t CONTROL_GLYPHS[32] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

TEST(Glyphs, PrintableBytesMatchTheLibraryConverter) {
    iconv_t cd = iconv_open("UTF-32LE", "CP437");
    ASSERT_NE(cd, iconv_t(-1)) << "the C library has no CP437 converter";
    int checked = 0;
    for (int b = 0x20; b <= 0xFF; ++b) {
        if (b == 0x7F) continue;
        char32_t expected = iconv_cp437(cd, uint8_t(b));
        ASSERT_NE(expected, 0u) << "no reference for byte " << b;
        EXPECT_EQ(cp437_glyph(uint8_t(b)), expected) << "byte " << std::hex << b;
        ++checked;
    }
    iconv_close(cd);
    EXPECT_EQ(checked, 0xFF - 0x20);
}

TEST(Glyphs, ControlBytesShowTheirGraphicGlyphs) {
    for (int b = 1; b < 0x20; ++b)
        EXPECT_EQ(cp437_glyph(uint8_t(b)), CONTROL_GLYPHS[b]) << "byte " << std::hex << b;
    EXPECT_EQ(cp437_glyph(0x7F), char32_t(0x2302));
    EXPECT_EQ(cp437_glyph(0x00), char32_t(' '));
    // A few the frames and arrows rely on.
    EXPECT_EQ(cp437_glyph(0xB3), char32_t(0x2502));
    EXPECT_EQ(cp437_glyph(0xC9), char32_t(0x2554));
    EXPECT_EQ(cp437_glyph(0x11), char32_t(0x25C4));
}

TEST(Glyphs, EveryGlyphMapsBackToItsByte) {
    for (int b = 1; b < 256; ++b)
        EXPECT_EQ(unicode_to_cp437(cp437_glyph(uint8_t(b))), b) << "byte " << std::hex << b;
    EXPECT_EQ(unicode_to_cp437(0x20AC), -1);  // the euro sign is not in the set
}

}  // namespace
