// The key decoder on any bytes a terminal (or a paste) may send: whatever the bytes
// and however they are split, every key is a valid key value, a pasted one is a
// printable character, nothing stays pending after the waits run out, and the
// terminal's answers never become keys of their own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/keydecode.h"

namespace {

bool valid_key(KeyCode key) {
    if (is_pasted_key(key)) return pasted_char(key) >= 0x20 && pasted_char(key) != 0x7F;
    return key >= 1 && key <= KC_GREY_MINUS;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The first byte: the character set (bit 0) and the size of the pieces fed.
    KeyDecoder d;
    keydecode_init(&d);
    if (data[0] & 1) {
        char32_t latin1[128];
        for (int i = 0; i < 128; ++i) latin1[i] = char32_t(0x80 + i);
        keydecode_set_single_byte(&d, latin1);
    }
    size_t piece = size_t(data[0] >> 1) + 1;
    ++data;
    --size;
    KeyCode key;
    for (size_t at = 0; at < size; at += piece) {
        size_t n = size - at < piece ? size - at : piece;
        keydecode_feed(&d, data + at, n);
        while (keydecode_next(&d, &key))
            if (!valid_key(key)) std::abort();
        // A piece ending in the middle of something: now and then the wait runs out.
        if ((data[at] & 0x40) && keydecode_wait_ms(&d) >= 0) keydecode_timeout(&d);
    }
    for (int round = 0; round < 4 && keydecode_wait_ms(&d) >= 0; ++round) keydecode_timeout(&d);
    if (keydecode_wait_ms(&d) >= 0) std::abort();
    while (keydecode_next(&d, &key))
        if (!valid_key(key)) std::abort();
    if (d.cursor_shape_answer > 99 * 10 + 9) std::abort();
    return 0;
}
