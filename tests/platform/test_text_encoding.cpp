// Conversions between code page 437 text and the UTF-8 of files.
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

std::string byte(int b) { return std::string(1, char(b)); }

TEST(TextEncoding, EveryByteRoundTripsThroughAFile) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(char(b));
    std::string utf8 = text_for_file(all);
    EXPECT_TRUE(is_valid_utf8(utf8));
    EXPECT_EQ(text_from_file(utf8), all);
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(text_from_file(text_for_file(byte(b))), byte(b)) << "byte " << b;
}

TEST(TextEncoding, GlyphsAreDistinctAndMapBack) {
    std::set<char32_t> seen;
    for (int b = 1; b < 256; ++b) {
        if (b == 0x20) continue;   // 00h shows as a blank too
        char32_t g = cp437_glyph(uint8_t(b));
        EXPECT_TRUE(seen.insert(g).second) << "byte " << b << " shares its glyph";
        EXPECT_EQ(unicode_to_cp437(g), b) << "byte " << b;
    }
}

TEST(TextEncoding, ControlBytesStayControlCharactersInFiles) {
    EXPECT_EQ(text_for_file("\x01\x1A\x7F"), "\x01\x1A\x7F");
    EXPECT_EQ(text_for_file("a\tb\r\n"), "a\tb\r\n");
    struct { uint8_t b; char32_t glyph; } cases[] = {
        {0x01, 0x263A}, {0x10, 0x25BA}, {0x1A, 0x2192}, {0x7F, 0x2302}, {0x0A, 0x25D9},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cp437_glyph(c.b), c.glyph) << int(c.b);
        EXPECT_EQ(cp437_text_char(c.b), char32_t(c.b)) << int(c.b);
    }
    // Upper half: the text character is the glyph.
    EXPECT_EQ(text_for_file("\x82\xC4\xFF"), "\xC3\xA9\xE2\x94\x80\xC2\xA0");
}

TEST(TextEncoding, Utf8FilesBecomeCodePage437) {
    struct { const char* utf8; std::string cp437; } cases[] = {
        {"\xC3\xA9 \xC3\xA0 \xC3\xBC \xC3\xB1 \xC3\x87", "\x82 \x85 \x81 \xA4 \x80"},
        {"plain ASCII\r\n", "plain ASCII\r\n"},
        {"\xE2\x82\xAC 5", "? 5"},                       // euro sign
        {"\xE4\xB8\xAD", "?"},                           // CJK character
        {"x\xF0\x9F\x98\x80y", "x?y"},                   // four-byte sequence
        {"\xEF\xBB\xBFQ=", "Q="},                         // byte-order mark dropped
        {"\xE2\x95\x94\xE2\x95\x90", "\xC9\xCD"},         // box drawing
        {"\xCE\xB2", "\xE1"},                            // Greek beta as sharp s
        {"\xE2\x96\xBA", "\x10"},                        // a glyph of a control byte
    };
    for (const auto& c : cases) EXPECT_EQ(text_from_file(c.utf8), c.cp437) << c.utf8;
}

TEST(TextEncoding, GlyphsNeverBreakTheLinesOfAFile) {
    // The glyphs of tab, line feed, carriage return and Ctrl-Z would split a line or
    // end a definition file when read; they become '?'.
    struct { const char* utf8; const char* cp437; } cases[] = {
        {"a\xE2\x97\x8B" "b", "a?b"},                     // U+25CB, glyph of 09h
        {"a\xE2\x97\x99" "b", "a?b"},                     // U+25D9, glyph of 0Ah
        {"a\xE2\x99\xAA" "b", "a?b"},                     // U+266A, glyph of 0Dh
        {"go \xE2\x86\x92 on\nnext", "go ? on\nnext"},   // U+2192, glyph of 1Ah
    };
    for (const auto& c : cases) EXPECT_EQ(text_from_file(c.utf8), c.cp437) << c.utf8;
}

TEST(TextEncoding, InvalidUtf8IsTakenAsCodePage437) {
    const std::string cases[] = {
        "caf\x82",                 // a lone continuation byte
        "\xC0\xAF",                // overlong '/'
        "\xE0\x80\xAF",            // overlong, three bytes
        "\xED\xA0\x80",            // surrogate
        "\xF4\x90\x80\x80",        // above U+10FFFF
        "ok \xC3",                 // sequence cut at the end
        "\xEF\xBB\xBF\x82",        // a byte-order mark does not make bad bytes valid
        "\xC3\xA9\x82",            // valid start, bad later: the whole text is code page 437
    };
    for (const auto& s : cases) {
        EXPECT_FALSE(is_valid_utf8(s)) << s;
        EXPECT_EQ(text_from_file(s), s);
    }
}

}  // namespace
