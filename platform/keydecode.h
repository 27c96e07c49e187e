// Terminal input bytes to KeyCode values: the escape sequences of xterm and its
// kin, VT220, the Linux console, tmux and screen, and rxvt; Alt as Esc followed by
// a letter or digit; typed characters (UTF-8, or a single-byte character set the
// owner gives) as their code page 437 byte; a bracketed paste as pasted characters.
//
// The decoder takes bytes in any chunks (a sequence may be split across reads).
// Its owner feeds what arrives, takes the keys out, and when keydecode_wait_ms says
// something is pending waits that long for more before calling keydecode_timeout.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/keys.h"

constexpr int KEYDECODE_QUEUE = 1024;   // decoded keys not yet taken
constexpr int KEYDECODE_SEQUENCE = 24;  // longest sequence kept; longer ones are dropped

enum class KeyDecodeState : uint8_t {
    ground,     // nothing pending
    escape,     // Esc seen
    csi,        // Esc [ ...
    ss3,        // Esc O ...
    linux_fkey, // Esc [ [ (the Linux console's F1-F5)
    utf8,       // inside a multi-byte character
    discard,    // inside a sequence too long to keep: dropped up to its final byte
    dcs,        // Esc P and more: a terminal's answer, up to Esc \ (Esc P alone is Alt+P)
    dcs_escape, // Esc inside it
};

struct KeyDecoder {
    KeyDecodeState state;
    uint8_t sequence[KEYDECODE_SEQUENCE];  // bytes after the introducer
    int sequence_length;
    char32_t utf8_value;
    int utf8_needed;      // continuation bytes still to come
    int utf8_length;      // whole length of the character being read
    // Where input is not UTF-8: the character of each byte 80h-FFh in the terminal's
    // single-byte character set (0 where it has none).
    bool single_byte;
    char32_t high_chars[128];
    // Answers of the terminal to the program's questions, never keys: the cursor
    // shape it reported (DECSCUSR number, -1 none yet) and whether its device
    // attributes came (they are asked for last, so every other answer is in by then).
    int cursor_shape_answer;
    bool device_answer;
    bool pasting;         // between the start and the end of a bracketed paste
    bool paste_cr;        // the last pasted byte was CR (a CR LF is one line end)
    KeyCode queue[KEYDECODE_QUEUE];
    int queue_head;
    int queue_count;
};

// Starts with UTF-8 input and no paste.
void keydecode_init(KeyDecoder* decoder);
// Input in a single-byte character set: high_chars[b - 0x80] is the character of
// byte b (0 where there is none). nullptr goes back to UTF-8.
void keydecode_set_single_byte(KeyDecoder* decoder, const char32_t* high_chars);
void keydecode_feed(KeyDecoder* decoder, const uint8_t* bytes, size_t count);
// How long to wait for further bytes before keydecode_timeout: -1 when nothing is
// pending, about 25 ms after a lone Esc, longer inside a started sequence, a second
// inside a paste (a paste whose end mark never comes ends then).
int keydecode_wait_ms(const KeyDecoder* decoder);
// No further byte came in time: a lone Esc becomes the Esc key, Esc O becomes Alt+O,
// an unfinished sequence is dropped, a paste ends.
void keydecode_timeout(KeyDecoder* decoder);
// A paste in progress is over (the terminal was given back in the middle of one).
void keydecode_end_paste(KeyDecoder* decoder);
// Takes the next decoded key; false when there is none.
bool keydecode_next(KeyDecoder* decoder, KeyCode* key);
int keydecode_queued(const KeyDecoder* decoder);

// 256 + the PC scan code for Alt with a letter or digit (either case); 0 for any
// other character. Alt+Q gives 269.
KeyCode alt_key_code(uint8_t ch);
