// Terminal input bytes to KeyCode values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keydecode.h"

namespace {

// Feeds the bytes in chunks of the given size (0: all at once), lets the Esc wait
// run out at the end, and returns every key decoded.
std::vector<int> decode(const std::string& bytes, size_t chunk = 0) {
    // KeyCode values are gathered as ints, so the expected lists can mix plain characters, numeric
    // codes and P() values.
    KeyDecoder d;
    keydecode_init(&d);
    std::vector<int> keys;
    // Empties the decoder's queue into keys. It runs after each chunk, so a key released too
    // early, before the rest of its sequence has been fed, shows up in the result.
    auto take = [&] {
        KeyCode k;
        while (keydecode_next(&d, &k)) keys.push_back(k);
    };
    const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data());
    // For empty input the step becomes 1 rather than 0, though the loop below then has nothing to
    // feed.
    if (chunk == 0) chunk = bytes.size() ? bytes.size() : 1;
    // The last chunk may be shorter: five bytes in chunks of 2 are fed as 2, 2 and 1.
    for (size_t i = 0; i < bytes.size(); i += chunk) {
        keydecode_feed(&d, p + i, std::min(chunk, bytes.size() - i));
        take();
    }
    // A wait of -1 means nothing is pending, so the timeout is reported only when the input ended
    // in something unresolved. It turns a lone Esc into 27 and Esc [ into 27 and '[', while the
    // unfinished Esc [ 1 ; 5 gives no key.
    if (keydecode_wait_ms(&d) >= 0) keydecode_timeout(&d);
    take();
    // One timeout must settle whatever was left, with no second wait started by it.
    EXPECT_EQ(keydecode_wait_ms(&d), -1) << "something still pending";
    return keys;
}

// The expected code of a pasted character: its code page 437 byte offset by KC_PASTED. The paste
// rows use it to tell a pasted '/' from the typed '/' that follows the end mark.
constexpr int P(int ch) { return KC_PASTED + ch; }

struct Case {
    const char* name;
    // A std::string rather than a char pointer, because the input may hold a NUL, which is why
    // that row passes its length of 2 explicitly.
    std::string bytes;
    // Keys in order of arrival; an empty list means the input must vanish without a key.
    std::vector<int> keys;
};

// The table is built on the first call and shared by the tests that walk it. A row added here is
// run whole, byte by byte and in pairs, so its keys must not depend on how the bytes are split.
const std::vector<Case>& cases() {
    // Some literals are broken in two, as in "\x1b" "a", because a hex escape takes in all hex
    // digits that follow it: "\x1ba" would be a single escape. Before 'q' or 'z' no break is
    // needed. Several rows differ only in what comes after a shared prefix: Esc O alone is Alt+O
    // (280), yet Esc O P is F1 (315).
    static const std::vector<Case> table = {
        // function keys: xterm SS3 and CSI, VT220, Linux console
        {"F1 xterm", "\x1bOP", {315}},
        {"F4 xterm", "\x1bOS", {318}},
        {"F1 vt220", "\x1b[11~", {315}},
        {"F5", "\x1b[15~", {319}},
        {"F6", "\x1b[17~", {320}},
        {"F10", "\x1b[21~", {324}},
        {"F1 linux", "\x1b[[A", {315}},
        {"F5 linux", "\x1b[[E", {319}},
        {"Shift-F1 xterm", "\x1b[1;2P", {340}},
        {"Ctrl-F5", "\x1b[15;5~", {354}},
        // cursor keys, normal and application mode
        {"Up csi", "\x1b[A", {328}},
        {"Down ss3", "\x1bOB", {336}},
        {"Right", "\x1b[C", {333}},
        {"Left ss3", "\x1bOD", {331}},
        {"Home csi", "\x1b[H", {327}},
        {"End ss3", "\x1bOF", {335}},
        {"Shift-Left is Left", "\x1b[1;2D", {331}},
        // editing keys of VT220, the Linux console, tmux and screen, rxvt
        {"Home 1~", "\x1b[1~", {327}},
        {"Ins", "\x1b[2~", {338}},
        {"Del", "\x1b[3~", {339}},
        {"End 4~", "\x1b[4~", {335}},
        {"PgUp", "\x1b[5~", {329}},
        {"PgDn", "\x1b[6~", {337}},
        {"Home rxvt", "\x1b[7~", {327}},
        {"End rxvt", "\x1b[8~", {335}},
        {"Ctrl-PgUp rxvt", "\x1b[5^", {388}},
        {"Ctrl-Left rxvt", "\x1bOd", {371}},
        // Ctrl with cursor keys
        {"Ctrl-End", "\x1b[1;5F", {373}},
        {"Ctrl-Home", "\x1b[1;5H", {375}},
        {"Ctrl-Left", "\x1b[1;5D", {371}},
        {"Ctrl-Right", "\x1b[1;5C", {372}},
        {"Ctrl-PgUp", "\x1b[5;5~", {388}},
        {"Ctrl-PgDn", "\x1b[6;5~", {374}},
        {"Shift-Tab", "\x1b[Z", {271}},
        // keypad in application mode
        {"grey plus", "\x1bOk", {512}},
        {"grey minus", "\x1bOm", {513}},
        {"keypad Enter", "\x1bOM", {13}},
        {"keypad star", "\x1bOj", {'*'}},
        {"keypad 0 and 9", "\x1bOp\x1bOy", {'0', '9'}},
        {"main plus", "+", {43}},
        // the keypad plus of xterm -kt vt220 (sent as the VT220's comma key) and of
        // the Linux console
        {"grey plus vt220", "\x1bOl", {512}},
        // plain keys
        {"CR", "\r", {13}},
        {"LF", "\n", {13}},
        {"DEL is Backspace", "\x7f", {8}},
        {"BS", "\x08", {8}},
        {"Tab", "\t", {9}},
        {"Ctrl-C", "\x03", {3}},
        {"text", "aZ 9", {'a', 'Z', ' ', '9'}},
        {"NUL dropped", std::string("\0x", 2), {'x'}},
        // Esc alone and Alt
        {"Esc alone", "\x1b", {27}},
        {"Alt+A", "\x1b" "a", {286}},
        {"Alt+A upper", "\x1b" "A", {286}},
        {"Alt+F", "\x1b" "f", {289}},
        {"Alt+Q", "\x1bq", {269}},
        {"Alt+Z", "\x1bz", {300}},
        {"Alt+M", "\x1bm", {306}},
        {"Alt+1", "\x1b" "1", {376}},
        {"Alt+9", "\x1b" "9", {384}},
        {"Alt+0", "\x1b" "0", {385}},
        {"Alt+O lone", "\x1bO", {280}},
        {"Esc then comma", "\x1b,", {27, ','}},
        {"Esc Esc", "\x1b\x1b", {27, 27}},
        {"Esc then arrow", "\x1b\x1b[A", {27, 328}},
        {"Esc then [", "\x1b[", {27, '['}},
        // typed UTF-8
        {"e-acute", "\xc3\xa9", {130}},
        {"box line", "\xe2\x95\x90", {0xCD}},
        {"no-break space", "\xc2\xa0", {255}},
        {"euro sign dropped", "\xe2\x82\xac" "x", {'x'}},
        {"smiley glyph dropped (a control byte)", "\xe2\x98\xba" "x", {'x'}},
        {"stray continuation dropped", "\x80y", {'y'}},
        {"cut-short character dropped", "\xc3z", {'z'}},
        // typographic quotes and dashes typed: their ASCII forms
        {"right single quote", "wouldn\xe2\x80\x99t", {'w', 'o', 'u', 'l', 'd', 'n', '\'', 't'}},
        {"left single quote", "\xe2\x80\x98", {'\''}},
        {"double quotes", "\xe2\x80\x9cx\xe2\x80\x9d", {'"', 'x', '"'}},
        {"en and em dash", "\xe2\x80\x93\xe2\x80\x94", {'-', '-'}},
        // bracketed paste: characters as pasted ones, line ends and tabs as blanks,
        // keys inside dropped, the keys after it as keys again
        {"paste of two lines", "\x1b[200~Ab\r\nC\n\x1b[201~\r",
         {P('A'), P('b'), P(' '), P('C'), P(' '), KC_ENTER}},
        {"paste of CR line ends", "\x1b[200~a\r\rb\x1b[201~", {P('a'), P(' '), P(' '), P('b')}},
        {"paste starting with the menu character", "\x1b[200~/x\x1b[201~/", {P('/'), P('x'), '/'}},
        {"keys and controls in a paste dropped", "\x1b[200~a\x1b[A\x1bOP\x1b\x03\x7f\tb\x1b[201~",
         {P('a'), P(' '), P('b')}},
        {"paste in UTF-8, quote folded", "\x1b[200~\xc3\xa9\xe2\x80\x99\x1b[201~", {P(130), P('\'')}},
        {"end mark alone", "\x1b[201~x", {'x'}},
        // unknown sequences vanish whole
        {"unknown csi", "\x1b[99~x", {'x'}},
        {"focus event", "\x1b[Iq", {'q'}},
        {"private csi", "\x1b[?1;2cx", {'x'}},
        {"intermediate csi", "\x1b[1 qx", {'x'}},
        {"unknown ss3", "\x1bOzx", {'x'}},
        {"linux bad", "\x1b[[Zx", {'x'}},
        {"overlong csi", "\x1b[" + std::string(60, '1') + "~x", {'x'}},
        {"unfinished csi", "\x1b[1;5", {}},
        // the terminal's answers (Esc P ... Esc \) are no keys; Esc P alone is Alt+P
        {"Alt+P", "\x1bP", {281}},
        {"answer string dropped", "\x1bP1$r6 q\x1b\\x", {'x'}},
        {"answer string cut by Esc", "\x1bP1$r\x1bOP", {315}},
        {"unfinished answer string", "\x1bP1$r2", {}},
        {"csi cut by Esc", "\x1b[1;\x1bOP", {315}},
    };
    return table;
}

TEST(KeyDecode, TableOfSequences) {
    for (const Case& c : cases()) EXPECT_EQ(decode(c.bytes), c.keys) << c.name;
}

// The decoder has to carry its state from one feed to the next. Esc [ 1 5 ~ arrives here as five
// feeds, then as Esc [, 1 5 and ~, with no timeout in between, and must still give the single key
// 319.
TEST(KeyDecode, SequencesSplitIntoSingleBytes) {
    for (const Case& c : cases()) EXPECT_EQ(decode(c.bytes, 1), c.keys) << c.name;
    for (const Case& c : cases()) EXPECT_EQ(decode(c.bytes, 2), c.keys) << c.name;
}

TEST(KeyDecode, EscWaitsOnlyBriefly) {
    KeyDecoder d;
    keydecode_init(&d);
    const uint8_t esc = 0x1b;
    keydecode_feed(&d, &esc, 1);
    KeyCode k;
    EXPECT_FALSE(keydecode_next(&d, &k)) << "Esc must wait for what may follow";
    // Kept for comparison with the wait inside a longer sequence below.
    int wait = keydecode_wait_ms(&d);
    EXPECT_GE(wait, 10);
    EXPECT_LE(wait, 50);
    // Inside a started sequence the wait is longer, so a slow line does not leak bytes.
    const uint8_t part[] = {'[', '1', ';'};
    // The decoder now holds Esc [ 1 ; and still has no final byte.
    keydecode_feed(&d, part, sizeof part);
    EXPECT_GT(keydecode_wait_ms(&d), wait);
    // Giving up on a sequence that has got this far drops it whole: neither 27 nor its characters
    // come out as keys.
    keydecode_timeout(&d);
    EXPECT_FALSE(keydecode_next(&d, &k));
    EXPECT_EQ(keydecode_wait_ms(&d), -1);
}

TEST(KeyDecode, AltKeyCodesOfEveryLetter) {
    // 256 + PC scan code: the letters in keyboard order.
    const char* rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
    // Scan code of the first letter in each row; the others follow by position. A is 256 + 30 + 0
    // = 286 and M is 256 + 44 + 6 = 306.
    const int first[] = {16, 30, 44};
    for (int r = 0; r < 3; ++r)
        for (int i = 0; rows[r][i]; ++i) {
            // Q breaks the pattern: the sum would give 272, but its code is 269.
            int expected = rows[r][i] == 'Q' ? 269 : 256 + first[r] + i;
            EXPECT_EQ(alt_key_code(uint8_t(rows[r][i])), expected) << rows[r][i];
            // Adding 32 turns an ASCII capital into its small letter, 'A' (65) into 'a' (97); both
            // cases must give the same code.
            EXPECT_EQ(alt_key_code(uint8_t(rows[r][i] + 32)), expected) << rows[r][i];
        }
    // Zero is the answer for a character without an Alt code.
    EXPECT_EQ(alt_key_code('-'), 0);
}

// A terminal in a single-byte character set: Latin-1, and Windows-1252 with its
// typographic quotes at 91h-94h.
TEST(KeyDecode, SingleByteCharacterSets) {
    // A character set table covers the upper half only: entry i is the Unicode character of byte
    // 80h + i.
    char32_t latin1[128];
    // Latin-1 bytes have the same numbers as their Unicode characters, so the table is the
    // identity.
    for (int i = 0; i < 128; ++i) latin1[i] = char32_t(0x80 + i);
    // Entries left at zero stand for bytes without a character, which the 81h row relies on. Just
    // the three bytes used by the rows are filled in.
    char32_t cp1252[128] = {};
    cp1252[0x92 - 0x80] = 0x2019;
    cp1252[0x93 - 0x80] = 0x201C;
    cp1252[0xEB - 0x80] = 0xEB;
    struct SetCase {
        const char* name;
        const char32_t* table;
        std::string bytes;
        std::vector<int> keys;
    };
    // Expected keys are code page 437 bytes, reached by way of Unicode: EBh is U+00EB, which is
    // 89h there. C3h A9h gives nothing, since as two Latin-1 characters neither has a place in
    // code page 437, whereas in UTF-8 the same pair is one e-acute (130).
    const SetCase set_cases[] = {
        {"Latin-1 name", latin1, "Zo\xeb", {'Z', 'o', 0x89}},
        {"Latin-1 umlaut", latin1, "M\xfcller", {'M', 0x81, 'l', 'l', 'e', 'r'}},
        {"Latin-1 without a PC form dropped", latin1, "\xbex", {'x'}},
        {"UTF-8 bytes are Latin-1 characters", latin1, "\xc3\xa9", {}},
        {"Latin-1 paste", latin1, "\x1b[200~\xeb\r\x1b[201~", {P(0x89), P(' ')}},
        {"Windows-1252 quotes folded", cp1252, "\x92\x93\xeb", {'\'', '"', 0x89}},
        {"byte without a character dropped", cp1252, "\x81y", {'y'}},
    };
    for (const SetCase& c : set_cases) {
        KeyDecoder d;
        keydecode_init(&d);
        keydecode_set_single_byte(&d, c.table);
        keydecode_feed(&d, reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
        std::vector<int> keys;
        KeyCode k;
        while (keydecode_next(&d, &k)) keys.push_back(k);
        EXPECT_EQ(keys, c.keys) << c.name;
        // No timeout is needed in these rows: a byte above 7Fh is complete by itself, so nothing
        // may be left waiting for a continuation.
        EXPECT_EQ(keydecode_wait_ms(&d), -1) << c.name;
    }
    KeyDecoder d;
    keydecode_init(&d);
    keydecode_set_single_byte(&d, latin1);
    // A null table switches back to UTF-8. The pair C3h ABh then decodes to one character, (3 <<
    // 6) + 2Bh = EBh, and so to the key 89h.
    keydecode_set_single_byte(&d, nullptr);
    keydecode_feed(&d, reinterpret_cast<const uint8_t*>("\xc3\xab"), 2);
    KeyCode k = 0;
    ASSERT_TRUE(keydecode_next(&d, &k));
    EXPECT_EQ(k, 0x89) << "back to UTF-8";
}

TEST(KeyDecode, TerminalAnswersAreNoted) {
    struct AnswerCase {
        std::string bytes;
        // The number before " q" in the answer, or -1 when no such answer was recognised.
        int shape;
        bool device;
    };
    // The first row carries two answers in one feed, so noting the cursor shape must not keep the
    // device answer behind it from being seen.
    const AnswerCase answers[] = {
        {"\x1bP1$r6 q\x1b\\\x1b[?64;1;2c", 6, true},
        {"\x1bP0$r2 q\x1b\\", 2, false},   // xterm's older answer
        {"\x1bP1$r q\x1b\\", -1, false},   // no number
        {"\x1bP1$r4 m\x1b\\", -1, false},  // an answer about something else
        {"\x1b[?1;2c", -1, true},
    };
    for (const AnswerCase& c : answers) {
        KeyDecoder d;
        keydecode_init(&d);
        keydecode_feed(&d, reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
        // The message leaves out the leading Esc of the input.
        EXPECT_EQ(d.cursor_shape_answer, c.shape) << c.bytes.substr(1);
        EXPECT_EQ(d.device_answer, c.device) << c.bytes.substr(1);
        // Answers are recorded in the decoder's fields and must not reach the program as typed
        // keys.
        EXPECT_EQ(keydecode_queued(&d), 0) << c.bytes.substr(1);
    }
}

TEST(KeyDecode, PasteWithoutEndMarkEndsAtTheWait) {
    KeyDecoder d;
    keydecode_init(&d);
    // Seven bytes: the six of the paste start mark and the pasted 'a'.
    keydecode_feed(&d, reinterpret_cast<const uint8_t*>("\x1b[200~a"), 7);
    EXPECT_GE(keydecode_wait_ms(&d), 500) << "a paste may pause briefly";
    // The timeout ends the paste, so the CR fed next is the Enter key; still inside the paste it
    // would have become a pasted blank.
    keydecode_timeout(&d);
    keydecode_feed(&d, reinterpret_cast<const uint8_t*>("\r"), 1);
    std::vector<int> keys;
    KeyCode k;
    while (keydecode_next(&d, &k)) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<int>{P('a'), KC_ENTER}));
}

// 1200 bytes go in with one feed, and the 600 resulting keys are taken out only afterwards, so the
// decoder must hold them all. Alternating two different keys makes a lost or reordered one
// visible.
TEST(KeyDecode, ManyKeysInOneChunkAllArrive) {
    std::string bytes;
    std::vector<int> expected;
    for (int i = 0; i < 300; ++i) {
        bytes += "\x1b[A";
        bytes += 'x';
        expected.push_back(328);
        expected.push_back('x');
    }
    EXPECT_EQ(decode(bytes), expected);
}

}  // namespace
