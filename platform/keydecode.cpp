#include "platform/keydecode.h"

#include "platform/cp437.h"

namespace {

// Bytes the terminal sends for keys.
constexpr uint8_t NUL = 0x00;   // Ctrl-Space
constexpr uint8_t BS = 0x08;
constexpr uint8_t LF = 0x0A;
constexpr uint8_t CR = 0x0D;
constexpr uint8_t ESC = 0x1B;
constexpr uint8_t DEL = 0x7F;
// PC scan codes of the first letter key of each letter row (Q, A and Z); the other
// letters of a row follow one by one.
constexpr uint8_t SCAN_ROW_Q = 16;
constexpr uint8_t SCAN_ROW_A = 30;
constexpr uint8_t SCAN_ROW_Z = 44;

constexpr int LONE_ESC_WAIT_MS = 25;
constexpr int SEQUENCE_WAIT_MS = 200;
constexpr int PASTE_WAIT_MS = 1000;
// Esc [ 200 ~ and Esc [ 201 ~ enclose a bracketed paste.
constexpr int PASTE_START = 200;
constexpr int PASTE_END = 201;

// Keys that terminals report with a modifier parameter, and their codes plain,
// with Shift, with Ctrl and with Alt.
enum Named {
    N_UP, N_DOWN, N_RIGHT, N_LEFT, N_HOME, N_END, N_PGUP, N_PGDN, N_INS, N_DEL,
    N_F1, N_F2, N_F3, N_F4, N_F5, N_F6, N_F7, N_F8, N_F9, N_F10, N_F11, N_F12,
    N_COUNT
};

struct NamedCodes {
    KeyCode plain, shift, ctrl, alt;
};

constexpr NamedCodes NAMED[N_COUNT] = {
    {KC_UP, KC_UP, KC_CTRL_UP, KC_ALT_UP},
    {KC_DOWN, KC_DOWN, KC_CTRL_DOWN, KC_ALT_DOWN},
    {KC_RIGHT, KC_RIGHT, KC_CTRL_RIGHT, KC_ALT_RIGHT},
    {KC_LEFT, KC_LEFT, KC_CTRL_LEFT, KC_ALT_LEFT},
    {KC_HOME, KC_HOME, KC_CTRL_HOME, KC_ALT_HOME},
    {KC_END, KC_END, KC_CTRL_END, KC_ALT_END},
    {KC_PGUP, KC_PGUP, KC_CTRL_PGUP, KC_ALT_PGUP},
    {KC_PGDN, KC_PGDN, KC_CTRL_PGDN, KC_ALT_PGDN},
    {KC_INS, KC_INS, KC_CTRL_INS, KC_ALT_INS},
    {KC_DEL, KC_DEL, KC_CTRL_DEL, KC_ALT_DEL},
    {KC_F1, KC_SHIFT_F1, KC_CTRL_F1, KC_ALT_F1},
    {KC_F2, KC_SHIFT_F2, KC_CTRL_F2, KC_ALT_F2},
    {KC_F3, KC_SHIFT_F3, KC_CTRL_F3, KC_ALT_F3},
    {KC_F4, KC_SHIFT_F4, KC_CTRL_F4, KC_ALT_F4},
    {KC_F5, KC_SHIFT_F5, KC_CTRL_F5, KC_ALT_F5},
    {KC_F6, KC_SHIFT_F6, KC_CTRL_F6, KC_ALT_F6},
    {KC_F7, KC_SHIFT_F7, KC_CTRL_F7, KC_ALT_F7},
    {KC_F8, KC_SHIFT_F8, KC_CTRL_F8, KC_ALT_F8},
    {KC_F9, KC_SHIFT_F9, KC_CTRL_F9, KC_ALT_F9},
    {KC_F10, KC_SHIFT_F10, KC_CTRL_F10, KC_ALT_F10},
    {KC_F11, KC_SHIFT_F11, KC_CTRL_F11, KC_ALT_F11},
    {KC_F12, KC_SHIFT_F12, KC_CTRL_F12, KC_ALT_F12},
};

enum Modifier { M_PLAIN, M_SHIFT, M_CTRL, M_ALT };

// The xterm modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
Modifier modifier_from_param(int param) {
    if (param <= 1) return M_PLAIN;
    int bits = param - 1;
    if (bits & 4) return M_CTRL;
    if (bits & (2 | 8)) return M_ALT;
    if (bits & 1) return M_SHIFT;
    return M_PLAIN;
}

KeyCode named_code(int named, Modifier modifier) {
    if (named < 0 || named >= N_COUNT) return 0;
    const NamedCodes& c = NAMED[named];
    switch (modifier) {
    case M_SHIFT: return c.shift;
    case M_CTRL: return c.ctrl;
    case M_ALT: return c.alt;
    default: return c.plain;
    }
}

// The number of Esc [ n ~ (VT220, Linux console, tmux, screen, rxvt).
int named_from_tilde(int number) {
    switch (number) {
    case 1: case 7: return N_HOME;
    case 2: return N_INS;
    case 3: return N_DEL;
    case 4: case 8: return N_END;
    case 5: return N_PGUP;
    case 6: return N_PGDN;
    case 11: return N_F1;
    case 12: return N_F2;
    case 13: return N_F3;
    case 14: return N_F4;
    case 15: return N_F5;
    case 17: return N_F6;
    case 18: return N_F7;
    case 19: return N_F8;
    case 20: return N_F9;
    case 21: return N_F10;
    case 23: return N_F11;
    case 24: return N_F12;
    default: return -1;
    }
}

// The final letter of Esc [ ... X or Esc O ... X for cursor keys and F1-F4.
int named_from_letter(uint8_t letter) {
    switch (letter) {
    case 'A': return N_UP;
    case 'B': return N_DOWN;
    case 'C': return N_RIGHT;
    case 'D': return N_LEFT;
    case 'H': return N_HOME;
    case 'F': return N_END;
    case 'P': return N_F1;
    case 'Q': return N_F2;
    case 'R': return N_F3;
    case 'S': return N_F4;
    default: return -1;
    }
}

// Inside a paste only characters count, and they come as pasted ones; keys and
// control characters in it are dropped.
void push(KeyDecoder* d, KeyCode key) {
    if (d->pasting) {
        if (key < 0x20 || key == DEL || key >= 256) return;
        key = KeyCode(KC_PASTED + key);
    }
    if (key == 0 || d->queue_count >= KEYDECODE_QUEUE) return;
    d->queue[(d->queue_head + d->queue_count) % KEYDECODE_QUEUE] = key;
    ++d->queue_count;
}

// Up to two numeric parameters of a sequence ("1;5"); false when the parameter
// bytes hold anything else (private markers, sub-parameters, a third number).
bool parse_params(const KeyDecoder* d, int* p0, int* p1, int* count) {
    int values[2] = {0, 0};
    int n = 0;
    for (int i = 0; i < d->sequence_length; ++i) {
        uint8_t b = d->sequence[i];
        if (b >= '0' && b <= '9') {
            if (n >= 2) return false;
            if (values[n] < 1000) values[n] = values[n] * 10 + (b - '0');
        } else if (b == ';') {
            if (n >= 1) return false;
            n = 1;
        } else {
            return false;
        }
    }
    *count = d->sequence_length == 0 ? 0 : n + 1;
    *p0 = values[0];
    *p1 = values[1];
    return true;
}

KeyCode decode_csi(const KeyDecoder* d, uint8_t final) {
    int p0 = 0, p1 = 0, count = 0;
    if (!parse_params(d, &p0, &p1, &count)) return 0;
    switch (final) {
    case '~': case '^': case '$': case '@': {
        if (count == 0) return 0;
        Modifier m = modifier_from_param(count >= 2 ? p1 : 1);
        if (final == '^' || final == '@') m = M_CTRL;      // rxvt: Ctrl, Ctrl-Shift
        else if (final == '$') m = M_SHIFT;                // rxvt: Shift
        return named_code(named_from_tilde(p0), m);
    }
    case 'Z':
        return count <= 1 ? KC_SHIFT_TAB : 0;
    case 'a': return KC_UP;      // rxvt: Shift with the cursor keys
    case 'b': return KC_DOWN;
    case 'c': return KC_RIGHT;
    case 'd': return KC_LEFT;
    default: {
        int named = named_from_letter(final);
        if (named < 0) return 0;
        // Esc [ 1 ; 5 A and the older Esc [ 5 A
        int param = count >= 2 ? p1 : (count == 1 ? p0 : 1);
        return named_code(named, modifier_from_param(param));
    }
    }
}

KeyCode decode_ss3(const KeyDecoder* d, uint8_t final) {
    int p0 = 0, p1 = 0, count = 0;
    if (!parse_params(d, &p0, &p1, &count)) return 0;
    int param = count >= 2 ? p1 : (count == 1 ? p0 : 1);
    Modifier m = modifier_from_param(param);
    switch (final) {
    case 'M': return KC_ENTER;          // keypad in application mode
    case 'j': return '*';
    case 'k': return KC_GREY_PLUS;
    case 'l': return KC_GREY_PLUS;      // the plus of xterm -kt vt220 and the Linux console
    case 'm': return KC_GREY_MINUS;
    case 'n': return '.';
    case 'o': return '/';
    case 'X': return '=';
    case 'I': return KC_TAB;
    case ' ': return KC_SPACE;
    case 'a': return named_code(N_UP, M_CTRL);   // rxvt: Ctrl with the cursor keys
    case 'b': return named_code(N_DOWN, M_CTRL);
    case 'c': return named_code(N_RIGHT, M_CTRL);
    case 'd': return named_code(N_LEFT, M_CTRL);
    default:
        if (final >= 'p' && final <= 'y') return KeyCode('0' + (final - 'p'));
        return named_code(named_from_letter(final), m);
    }
}

// A typed character: its code page 437 byte when it is a printable one; the
// typographic quotes and dashes, which the set lacks, as their ASCII forms.
void push_unicode(KeyDecoder* d, char32_t ch) {
    int b = unicode_to_cp437(fold_typographic(ch));
    if (b < 0x20 || b == DEL) return;  // absent, or only a screen glyph of a control byte
    push(d, KeyCode(b));
}

// A line end or a tab inside a paste is a blank; CR LF is one line end.
bool paste_blank(KeyDecoder* d, uint8_t b) {
    bool after_cr = d->paste_cr;
    d->paste_cr = b == CR;
    if (b == LF && after_cr) return true;
    if (b == CR || b == LF || b == KC_TAB) {
        push(d, KC_SPACE);
        return true;
    }
    return false;
}

void ground_byte(KeyDecoder* d, uint8_t b) {
    if (d->pasting && paste_blank(d, b)) return;
    if (b == ESC) {
        d->state = KeyDecodeState::escape;
        return;
    }
    if (b >= 0x80 && d->single_byte) {
        if (char32_t ch = d->high_chars[b - 0x80]) push_unicode(d, ch);
        return;
    }
    if (b < 0x80) {
        switch (b) {
        case NUL: return;                           // Ctrl-Space: no key of its own
        case LF: case CR: push(d, KC_ENTER); return;
        case DEL: case BS: push(d, KC_BACKSPACE); return;
        default: push(d, b); return;
        }
    }
    if (b >= 0xC2 && b <= 0xDF) {
        d->utf8_value = b & 0x1F;
        d->utf8_needed = d->utf8_length = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
        d->utf8_value = b & 0x0F;
        d->utf8_needed = d->utf8_length = 2;
    } else if (b >= 0xF0 && b <= 0xF4) {
        d->utf8_value = b & 0x07;
        d->utf8_needed = d->utf8_length = 3;
    } else {
        return;  // a stray continuation byte or an invalid lead byte
    }
    d->state = KeyDecodeState::utf8;
}

// A whole Esc P ... Esc \ string. The cursor shape answer is "1$r" (xterm before
// patch 354: "0$r"), the DECSCUSR number and " q".
void dcs_answer(KeyDecoder* d) {
    const uint8_t* s = d->sequence;
    int n = d->sequence_length;
    if (n < 6 || (s[0] != '0' && s[0] != '1') || s[1] != '$' || s[2] != 'r') return;
    if (s[n - 2] != ' ' || s[n - 1] != 'q') return;
    int shape = 0;
    for (int i = 3; i < n - 2; ++i) {
        if (s[i] < '0' || s[i] > '9' || shape > 99) return;
        shape = shape * 10 + (s[i] - '0');
    }
    d->cursor_shape_answer = shape;
}

void start_sequence(KeyDecoder* d, KeyDecodeState state) {
    d->state = state;
    d->sequence_length = 0;
}

void feed_byte(KeyDecoder* d, uint8_t b);

// A byte that cannot belong to the sequence in progress: the sequence is dropped
// and the byte taken on its own.
void abort_sequence(KeyDecoder* d, uint8_t b) {
    d->state = KeyDecodeState::ground;
    d->sequence_length = 0;
    feed_byte(d, b);
}

void sequence_byte(KeyDecoder* d, uint8_t b) {
    if (b == ESC || b < 0x20 || b >= 0x7F) {
        abort_sequence(d, b);
        return;
    }
    bool csi = d->state == KeyDecodeState::csi;
    if (csi && d->sequence_length == 0 && b == '[') {
        d->state = KeyDecodeState::linux_fkey;
        return;
    }
    // Parameter bytes; '$' ends rxvt's shifted keys, so it is a final byte here.
    bool parameter = (b >= 0x30 && b <= 0x3F) || (b >= 0x20 && b <= 0x2F && b != '$' && csi);
    // Esc O with a blank is the keypad's space; any other byte of 20h-2Fh is final too.
    if (!csi) parameter = b >= 0x30 && b <= 0x3F;
    if (parameter) {
        if (d->sequence_length >= KEYDECODE_SEQUENCE) {
            d->state = KeyDecodeState::discard;
            return;
        }
        d->sequence[d->sequence_length++] = b;
        return;
    }
    int p0 = 0, p1 = 0, count = 0;
    if (csi && b == 'c' && d->sequence_length > 0 && d->sequence[0] == '?') {
        d->device_answer = true;  // Esc [ ? ... c
    } else if (csi && b == '~' && parse_params(d, &p0, &p1, &count) && count == 1 &&
        (p0 == PASTE_START || p0 == PASTE_END)) {
        d->pasting = p0 == PASTE_START;
        d->paste_cr = false;
    } else {
        push(d, csi ? decode_csi(d, b) : decode_ss3(d, b));
    }
    d->state = KeyDecodeState::ground;
    d->sequence_length = 0;
}

void feed_byte(KeyDecoder* d, uint8_t b) {
    switch (d->state) {
    case KeyDecodeState::ground:
        ground_byte(d, b);
        return;
    case KeyDecodeState::escape:
        if (b == '[') {
            start_sequence(d, KeyDecodeState::csi);
        } else if (b == 'P') {
            start_sequence(d, KeyDecodeState::dcs);
        } else if (b == 'O') {
            start_sequence(d, KeyDecodeState::ss3);
        } else if (KeyCode alt = alt_key_code(b)) {
            push(d, alt);
            d->state = KeyDecodeState::ground;
        } else {
            // Esc and then some other key: both count (a second Esc starts anew).
            push(d, KC_ESC);
            d->state = KeyDecodeState::ground;
            ground_byte(d, b);
        }
        return;
    case KeyDecodeState::csi:
    case KeyDecodeState::ss3:
        sequence_byte(d, b);
        return;
    case KeyDecodeState::linux_fkey:
        d->state = KeyDecodeState::ground;
        if (b >= 'A' && b <= 'E') push(d, KeyCode(KC_F1 + (b - 'A')));
        else if (b == ESC || b < 0x20 || b >= 0x7F) ground_byte(d, b);
        return;
    case KeyDecodeState::utf8:
        if ((b & 0xC0) != 0x80) {
            d->state = KeyDecodeState::ground;  // the character was cut short: dropped
            ground_byte(d, b);
            return;
        }
        d->utf8_value = (d->utf8_value << 6) | (b & 0x3F);
        if (--d->utf8_needed > 0) return;
        d->state = KeyDecodeState::ground;
        {
            static constexpr char32_t MIN[4] = {0, 0x80, 0x800, 0x10000};
            char32_t cp = d->utf8_value;
            if (cp >= MIN[d->utf8_length] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF))
                push_unicode(d, cp);
        }
        return;
    case KeyDecodeState::dcs:
        if (b == ESC) {
            d->state = KeyDecodeState::dcs_escape;
        } else if (d->sequence_length < KEYDECODE_SEQUENCE) {
            d->sequence[d->sequence_length++] = b;
        }
        return;
    case KeyDecodeState::dcs_escape:
        if (b != '\\') {
            // Not the string's end: the string is dropped, a new Esc begins.
            d->state = KeyDecodeState::escape;
            d->sequence_length = 0;
            feed_byte(d, b);
            return;
        }
        dcs_answer(d);
        d->state = KeyDecodeState::ground;
        d->sequence_length = 0;
        return;
    case KeyDecodeState::discard:
        if (b == ESC || b < 0x20 || b >= 0x7F) {
            abort_sequence(d, b);
        } else if (!(b >= 0x20 && b <= 0x3F) || b == '$') {
            d->state = KeyDecodeState::ground;  // the final byte: the whole sequence is gone
            d->sequence_length = 0;
        }
        return;
    }
}

}  // namespace

KeyCode alt_key_code(uint8_t ch) {
    // The letter keys' scan codes run along the keyboard's three letter rows.
    struct LetterRow {
        const char* letters;
        uint8_t first_scan;
    };
    static constexpr LetterRow LETTER_ROWS[] = {
        {"QWERTYUIOP", SCAN_ROW_Q},
        {"ASDFGHJKL", SCAN_ROW_A},
        {"ZXCVBNM", SCAN_ROW_Z},
    };
    if (ch >= 'a' && ch <= 'z') ch = uint8_t(ch - 'a' + 'A');
    if (ch == 'Q') return KC_ALT_Q;  // not KC_SCAN_BASE + SCAN_ROW_Q: the keyboard layer gives 269
    if (ch >= 'A' && ch <= 'Z') {
        for (const LetterRow& row : LETTER_ROWS)
            for (int i = 0; row.letters[i] != 0; ++i)
                if (uint8_t(row.letters[i]) == ch) return KeyCode(KC_SCAN_BASE + row.first_scan + i);
    }
    if (ch == '0') return KC_ALT_0;
    if (ch >= '1' && ch <= '9') return KeyCode(KC_ALT_1 + (ch - '1'));
    return 0;
}

void keydecode_init(KeyDecoder* decoder) {
    decoder->state = KeyDecodeState::ground;
    decoder->sequence_length = 0;
    decoder->utf8_value = 0;
    decoder->utf8_needed = 0;
    decoder->utf8_length = 0;
    decoder->single_byte = false;
    for (char32_t& ch : decoder->high_chars) ch = 0;
    decoder->cursor_shape_answer = -1;
    decoder->device_answer = false;
    decoder->pasting = false;
    decoder->paste_cr = false;
    decoder->queue_head = 0;
    decoder->queue_count = 0;
}

void keydecode_set_single_byte(KeyDecoder* decoder, const char32_t* high_chars) {
    decoder->single_byte = high_chars != nullptr;
    for (int i = 0; i < 128; ++i) decoder->high_chars[i] = high_chars ? high_chars[i] : 0;
}

void keydecode_feed(KeyDecoder* decoder, const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) feed_byte(decoder, bytes[i]);
}

int keydecode_wait_ms(const KeyDecoder* decoder) {
    switch (decoder->state) {
    case KeyDecodeState::ground:
        return decoder->pasting ? PASTE_WAIT_MS : -1;
    case KeyDecodeState::escape:
        return LONE_ESC_WAIT_MS;
    case KeyDecodeState::csi:
    case KeyDecodeState::ss3:
    case KeyDecodeState::dcs:
        // Esc [, Esc O and Esc P alone may be Alt with a key; a longer start is a sequence.
        return decoder->sequence_length == 0 ? LONE_ESC_WAIT_MS : SEQUENCE_WAIT_MS;
    default:
        return SEQUENCE_WAIT_MS;
    }
}

void keydecode_timeout(KeyDecoder* decoder) {
    KeyDecodeState state = decoder->state;
    bool bare = decoder->sequence_length == 0;
    if (state == KeyDecodeState::ground) decoder->pasting = false;
    decoder->state = KeyDecodeState::ground;
    decoder->sequence_length = 0;
    switch (state) {
    case KeyDecodeState::escape:
        push(decoder, KC_ESC);
        break;
    case KeyDecodeState::ss3:
        if (bare) push(decoder, alt_key_code('O'));
        break;
    case KeyDecodeState::dcs:
        if (bare) push(decoder, alt_key_code('P'));
        break;
    case KeyDecodeState::csi:
        if (bare) {
            push(decoder, KC_ESC);
            push(decoder, '[');
        }
        break;
    default:
        break;  // an unfinished sequence or character is dropped
    }
}

void keydecode_end_paste(KeyDecoder* decoder) {
    decoder->pasting = false;
    decoder->paste_cr = false;
}

bool keydecode_next(KeyDecoder* decoder, KeyCode* key) {
    if (decoder->queue_count == 0) return false;
    *key = decoder->queue[decoder->queue_head];
    decoder->queue_head = (decoder->queue_head + 1) % KEYDECODE_QUEUE;
    --decoder->queue_count;
    return true;
}

int keydecode_queued(const KeyDecoder* decoder) { return decoder->queue_count; }
