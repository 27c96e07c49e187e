/*
 * Compacts text in place with a read index and a write index, copying words and putting a blank
 * after each one that has more text behind it. The write index never passes the read index, so no
 * unread character is overwritten. Both overloads share this pass: one ends the result with a
 * zero, the other shrinks the string.
 */
#include "compiler/normalize.h"

#include "compiler/char_class.h"

namespace {

// Works on [text, text + length); returns the new length.
size_t normalize_range(char* text, size_t length, bool retain) {
    size_t in = 0;
    size_t out = 0;
    while (in < length && is_def_space(static_cast<unsigned char>(text[in]))) ++in;
    while (in < length) {
        while (in < length && !is_def_space(static_cast<unsigned char>(text[in]))) {
            char c = text[in++];
            if (retain || !is_def_punct(static_cast<unsigned char>(c))) text[out++] = c;
        }
        while (in < length && is_def_space(static_cast<unsigned char>(text[in]))) ++in;
        if (in < length) text[out++] = ' ';
    }
    while (out > 0 && is_def_space(static_cast<unsigned char>(text[out - 1]))) --out;
    return out;
}

}  // namespace

size_t normalize_answer(char* text, bool retain_punctuation) {
    size_t length = 0;
    while (text[length] != '\0') ++length;
    size_t n = normalize_range(text, length, retain_punctuation);
    text[n] = '\0';
    return n;
}

void normalize_answer(std::string& text, bool retain_punctuation) {
    text.resize(normalize_range(text.data(), text.size(), retain_punctuation));
}
