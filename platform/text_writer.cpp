/*
 * Collects text as UTF-8 with CR LF line ends in the writer's buffer and passes it to the file in
 * large blocks. Both put functions run the text through visible_escapes when visible_controls is
 * set, convert it, and flush once the buffer has reached BLOCK. Less than that stays in the buffer
 * until text_flush is called.
 */
#include "platform/text_writer.h"

#include <cstdint>
#include <cstring>

#include "platform/cp437.h"
#include "platform/visible_text.h"

namespace {

constexpr size_t BLOCK = size_t(64) << 10;

void maybe_flush(TextWriter& w) {
    if (w.file != nullptr && w.text.size() >= BLOCK) text_flush(w);
}

}  // namespace

void text_put(TextWriter& w, std::string_view cp437) {
    // Declared outside the block because cp437 becomes a view of it.
    std::string escaped;
    if (w.visible_controls) {
        escaped = visible_escapes(cp437, false, true);
        cp437 = escaped;
    }
    size_t i = 0;
    while (i < cp437.size()) {
        // A run of plain characters goes in whole; it is found eight bytes at a time
        // (a word without a line feed and without a byte of 80h or more).
        size_t run = i;
        constexpr uint64_t ONES = 0x0101010101010101ull, HIGH = 0x8080808080808080ull;
        constexpr uint64_t LINE_FEEDS = ONES * '\n';
        while (run + 8 <= cp437.size()) {
            uint64_t word;
            std::memcpy(&word, cp437.data() + run, 8);
            uint64_t feeds = word ^ LINE_FEEDS;   // a zero byte where a line feed was
            // Subtracting 1 from a zero byte sets its high bit, which reveals a line feed; the
            // byte loop below then finds the exact place.
            if (((feeds - ONES) & ~feeds & HIGH) != 0 || (word & HIGH) != 0) break;
            run += 8;
        }
        while (run < cp437.size() && static_cast<unsigned char>(cp437[run]) < 0x80 &&
               cp437[run] != '\n')
            ++run;
        w.text.append(cp437.data() + i, run - i);
        i = run;
        if (i == cp437.size()) break;
        unsigned char b = static_cast<unsigned char>(cp437[i++]);
        if (b == '\n') {
            w.text += "\r\n";
        } else {
            append_utf8(w.text, cp437_text_char(b));
        }
    }
    maybe_flush(w);
}

void text_put_utf8(TextWriter& w, std::string_view utf8) {
    std::string escaped;
    if (w.visible_controls) {
        escaped = visible_escapes(utf8, true, true);
        utf8 = escaped;
    }
    for (char c : utf8) {
        if (c == '\n') w.text.push_back('\r');
        w.text.push_back(c);
    }
    maybe_flush(w);
}

bool text_flush(TextWriter& w) {
    if (w.file == nullptr) return true;
    bool ok = true;
    if (!w.text.empty()) ok = replace_write(*w.file, w.text.data(), w.text.size());
    // Cleared after a failed write too, so the same text is not tried again.
    w.text.clear();
    return ok && w.file->error == 0;
}
