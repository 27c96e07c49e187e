/*
 * Converts between code page 437 bytes and Unicode characters, and between such bytes and UTF-8
 * text. A 256-entry glyph table serves both directions: a byte indexes it directly, and a
 * character is looked up in a sorted reverse table that is derived from it on first use and only
 * read afterwards. Input text is checked as a whole before conversion starts, so it is either
 * decoded throughout or copied byte for byte. Control bytes have two faces, a glyph on the screen
 * and a control character in a file; writing to a file uses the second.
 */
#include "platform/cp437.h"

#include <array>

namespace {

// Screen glyphs of code page 437 (00h shows as a blank).
constexpr char32_t GLYPHS[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Reverse table for the characters above U+007F, sorted by code point.
struct Reverse {
    char32_t ch;
    uint8_t byte;
};

// Only the first size entries count. After build_reverse they are in strictly ascending order of
// ch without duplicates, which the binary search in unicode_to_cp437 depends on. The capacity of
// 300 exceeds the 255 glyphs and 5 look-alikes that can be added at most.
struct ReverseTable {
    std::array<Reverse, 300> entries{};
    int size = 0;
};

ReverseTable build_reverse() {
    ReverseTable t;
    // The first byte added for a character wins, so the look-alikes added last can never displace
    // a byte of the page itself.
    auto add = [&t](char32_t ch, uint8_t byte) {
        for (int i = 0; i < t.size; ++i)
            if (t.entries[i].ch == ch) return;
        t.entries[t.size++] = {ch, byte};
    };
    for (int b = 1; b < 256; ++b)
        if (GLYPHS[b] > 0x7F) add(GLYPHS[b], uint8_t(b));
    // Common look-alikes that texts use for the same characters.
    add(0x03B2, 0xE1);  // Greek beta
    add(0x03BC, 0xE6);  // Greek mu
    add(0x2211, 0xE4);  // n-ary summation
    add(0x2205, 0xED);  // empty set
    add(0x2208, 0xEE);  // element of
    // insertion sort: the table is small and built once
    for (int i = 1; i < t.size; ++i) {
        Reverse r = t.entries[i];
        int j = i - 1;
        while (j >= 0 && t.entries[j].ch > r.ch) {
            t.entries[j + 1] = t.entries[j];
            --j;
        }
        t.entries[j + 1] = r;
    }
    return t;
}

const ReverseTable& reverse_table() {
    // Built by the first call; the language runs this initialisation once even when threads arrive
    // together.
    static const ReverseTable table = build_reverse();
    return table;
}

// Decodes one UTF-8 sequence at s[i]; returns its length (0 when invalid).
int decode_utf8(std::string_view s, size_t i, char32_t* out) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        *out = c;
        return 1;
    }
    int len;
    char32_t cp;
    // Smallest code point that needs this length. C0 80 would decode to 0, below 0x80, and is
    // refused as overlong.
    char32_t min;
    // The lead byte gives the length and the top bits: E2 96 88 has len 3 and starts with cp 2,
    // then becomes 0x96 and finally 0x2588, the full block. A stray continuation byte such as 96
    // matches no case and gives 0.
    if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; min = 0x80; }
    else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; min = 0x800; }
    else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; min = 0x10000; }
    else return 0;
    // A sequence cut off by the end of the text is invalid; the test also keeps the loop from
    // reading past s.
    if (i + len > s.size()) return 0;
    for (int k = 1; k < len; ++k) {
        unsigned char cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    *out = cp;
    return len;
}

}  // namespace

char32_t cp437_glyph(uint8_t byte) { return GLYPHS[byte]; }

char32_t cp437_text_char(uint8_t byte) {
    // 0Ah stays a line feed here, where cp437_glyph gives U+25D9.
    if (byte < 0x20 || byte == 0x7F) return byte;
    return GLYPHS[byte];
}

// ASCII, control characters included, is its own byte; the rest is found by binary search, so
// U+2588 gives DBh (219).
int unicode_to_cp437(char32_t ch) {
    if (ch < 0x80) return int(ch);
    const ReverseTable& t = reverse_table();
    int lo = 0, hi = t.size - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        if (t.entries[mid].ch == ch) return t.entries[mid].byte;
        if (t.entries[mid].ch < ch) lo = mid + 1;
        else hi = mid - 1;
    }
    // The screen glyphs of the control bytes map back to those bytes too.
    for (int b = 1; b < 0x20; ++b)
        if (GLYPHS[b] == ch) return b;
    if (ch == 0x2302) return 0x7F;
    return -1;
}

char32_t fold_typographic(char32_t ch) {
    switch (ch) {
    case 0x2018: case 0x2019: return U'\'';  // single quotes
    case 0x201C: case 0x201D: return U'"';   // double quotes
    case 0x2013: case 0x2014: return U'-';   // en and em dash
    default: return ch;
    }
}

bool is_valid_utf8(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) { ++i; continue; }
        char32_t cp;
        int len = decode_utf8(bytes, i, &cp);
        if (len == 0) return false;
        i += size_t(len);
    }
    return true;
}

std::string text_from_file(std::string_view bytes, std::vector<size_t>* replaced) {
    // Invalid UTF-8 is copied unchanged, and replaced gets no offsets.
    if (!is_valid_utf8(bytes)) return std::string(bytes);
    std::string out;
    // A character takes at least one input byte and gives exactly one output byte, so this is
    // never exceeded.
    out.reserve(bytes.size());
    size_t i = 0;
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") i = 3;  // byte-order mark
    while (i < bytes.size()) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) { out.push_back(char(c)); ++i; continue; }
        char32_t cp;
        // len cannot be 0 here, since the whole text passed is_valid_utf8 and i stays on sequence
        // boundaries.
        int len = decode_utf8(bytes, i, &cp);
        int b = unicode_to_cp437(cp);
        // The glyphs of tab, line feed, carriage return and Ctrl-Z must not turn into
        // those bytes: they would split a line or end a text file when it is read.
        if (b == 0x09 || b == 0x0A || b == 0x0D || b == 0x1A) b = -1;
        // Recorded before the push, so the offset is that of the '?' itself.
        if (b < 0 && replaced != nullptr) replaced->push_back(out.size());
        out.push_back(b < 0 ? '?' : char(b));
        i += size_t(len);
    }
    return out;
}

std::string name_for_screen(std::string_view name) { return text_from_file(name); }

// Needs a valid code point, as it checks nothing. U+2588 splits into 2, 16h and 08h and is written
// E2 96 88.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

std::string text_for_file(std::string_view cp437) {
    std::string out;
    out.reserve(cp437.size() + cp437.size() / 8);
    // text_from_file turns the result back into the same bytes.
    for (char c : cp437) append_utf8(out, cp437_text_char(static_cast<unsigned char>(c)));
    return out;
}
