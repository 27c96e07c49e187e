/*
 * Holds the conversions between a score record's text and its two file forms, along with the
 * closing line and the elapsed-time text. Because XOR with the same key undoes itself, one
 * operation serves both directions.
 */
#include "formats/score_record.h"

#include <cstdio>
#include <cstring>

std::string score_closing_text() { return "\n" + std::string(SCORE_CLOSING_STARS, '*') + "\n\n"; }

bool score_is_closing_line(std::string_view line) {
    return line.size() == SCORE_CLOSING_STARS &&
           line.find_first_not_of('*') == std::string_view::npos;
}

void score_xor(char* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) bytes[i] = char(uint8_t(bytes[i]) ^ SCORE_KEY_BYTE);
}

std::string score_encode(std::string_view text, bool scrambled) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (scrambled) {
            out.push_back(char(uint8_t(c) ^ SCORE_KEY_BYTE));
        } else {
            // The text must come with bare line feeds; one that already had a carriage return
            // would get a second.
            if (c == '\n') out.push_back('\r');
            out.push_back(c);
        }
    }
    return out;
}

size_t score_decode_block(char* out, char* bytes, size_t size) {
    // The bytes are combined with the key first, eight at a time, then copied line by
    // line with a carriage return before each line feed.
    const uint64_t keys = 0x0101010101010101ull * SCORE_KEY_BYTE;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        // memcpy allows any alignment of bytes, and since all eight key bytes are equal the
        // machine's byte order does not matter.
        std::memcpy(&word, bytes + i, 8);
        word ^= keys;
        std::memcpy(bytes + i, &word, 8);
    }
    // Finishes what the word loop left: of 13 bytes, the last 5.
    for (; i < size; ++i) bytes[i] = char(uint8_t(bytes[i]) ^ SCORE_KEY_BYTE);
    char* p = out;
    const char* from = bytes;
    const char* const end = bytes + size;
    while (from < end) {
        // Finds real line feeds only because the whole block is already unscrambled.
        const char* feed = static_cast<const char*>(std::memchr(from, '\n', size_t(end - from)));
        const char* stop = feed ? feed : end;
        std::memcpy(p, from, size_t(stop - from));
        p += stop - from;
        if (!feed) break;
        *p++ = '\r';
        *p++ = '\n';
        from = feed + 1;
    }
    return size_t(p - out);
}

void score_decode_into(std::string& out, const char* bytes, size_t size) {
    // score_decode_block changes its input, so it works on a copy and the caller's bytes stay as
    // they were.
    std::string copy(bytes, size);
    const size_t at = out.size();
    out.resize(at + 2 * size);   // room for the worst case: every byte a line feed
    out.resize(at + score_decode_block(out.data() + at, copy.data(), size));
}

// 3661 seconds give 01:01:01, and 359999, the last value shown in digits, gives 99:59:59.
std::string score_elapsed_text(uint32_t seconds) {
    if (seconds >= ELAPSED_OVER_100_HOURS) return ">100 hrs";
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02u:%02u:%02u", unsigned(seconds / 3600),
                  unsigned(seconds / 60 % 60), unsigned(seconds % 60));
    return buffer;
}
