// The lookup every built-in library text passes through: no replacement table is
// loaded, so a text comes back as itself, copied into one shared buffer and cut.
#include "winlib/text_lookup.h"

namespace {
constexpr int LOOKUP_CHARS = 128;
char lookup_buffer[LOOKUP_CHARS + 1];
}

const char* translate_text(const char* text, int max_length) {
    int length = 0;
    if (text != nullptr) {
        while (length < LOOKUP_CHARS && text[length] != '\0') {
            lookup_buffer[length] = text[length];
            ++length;
        }
    }
    lookup_buffer[length] = '\0';
    if (max_length > 0 && max_length < length) lookup_buffer[max_length] = '\0';
    return lookup_buffer;
}
