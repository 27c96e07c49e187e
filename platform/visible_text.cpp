/*
 * Builds the printable form of a text in one pass over its bytes, with a letter for 07h to 0Dh and
 * three octal digits for the other escaped bytes.
 */
#include "platform/visible_text.h"

#include <unistd.h>

namespace {

void append_octal(std::string& out, unsigned char c) {
    out.push_back('\\');
    // The digits take two, three and three bits, so 1Bh gives 0, 3, 3.
    out.push_back(char('0' + (c >> 6)));
    out.push_back(char('0' + ((c >> 3) & 7)));
    out.push_back(char('0' + (c & 7)));
}

void append_escape(std::string& out, unsigned char c) {
    static const char letters[] = "abtnvfr";   // 07h to 0Dh
    if (c >= 0x07 && c <= 0x0D) {
        out.push_back('\\');
        out.push_back(letters[c - 0x07]);
    } else {
        append_octal(out, c);
    }
}

}  // namespace

std::string visible_escapes(std::string_view text, bool utf8, bool keep_line_feeds) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n' && keep_line_feeds) {
            out.push_back('\n');
        } else if (c < 0x20 || c == 0x7F) {
            append_escape(out, c);
        } else if (utf8 && c == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // Both bytes of the pair are escaped and ++i consumes the second: C2 9B becomes
            // \302\233. A C2 that ends the text or precedes another byte is copied unchanged.
            append_octal(out, c);
            append_octal(out, static_cast<unsigned char>(text[++i]));
        } else {
            out.push_back(char(c));
        }
    }
    return out;
}

bool shows_on_terminal(int fd) { return isatty(fd) == 1; }
