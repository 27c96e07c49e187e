#include "formats/score_record.h"

#include <cstdio>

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
            if (c == '\n') out.push_back('\r');
            out.push_back(c);
        }
    }
    return out;
}

void score_decode_into(std::string& out, const char* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        char c = char(uint8_t(bytes[i]) ^ SCORE_KEY_BYTE);
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
    }
}

std::string score_elapsed_text(uint32_t seconds) {
    if (seconds >= ELAPSED_OVER_100_HOURS) return ">100 hrs";
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02u:%02u:%02u", unsigned(seconds / 3600),
                  unsigned(seconds / 60 % 60), unsigned(seconds % 60));
    return buffer;
}
