// Key values and the break flag: what the keyboard gives the program, below any
// screen. A KeyCode is 1..255 for a typed character in the PC character set, 256 plus
// the PC scan code for other keys, 512 and 513 for the grey plus and minus keys,
// 1024 plus the character for a pasted one, and 0 when the idle handler ended a wait.
#pragma once
#include <csignal>
#include <cstdint>

using KeyCode = uint16_t;

// The key value of a key without a character: KC_SCAN_BASE + its PC scan code.
constexpr KeyCode KC_SCAN_BASE = 256;

// Key values (1..255 are the typed character in the PC character set).
enum : KeyCode {
    KC_NONE = 0,          // the idle handler ended the wait
    KC_CTRL_C = 3,
    KC_BACKSPACE = 8,
    KC_TAB = 9,
    KC_ENTER = 13,
    KC_ESC = 27,
    KC_SPACE = 32,
    KC_SHIFT_TAB = 271,
    KC_F1 = 315, KC_F2 = 316, KC_F3 = 317, KC_F4 = 318, KC_F5 = 319,
    KC_F6 = 320, KC_F7 = 321, KC_F8 = 322, KC_F9 = 323, KC_F10 = 324,
    KC_HOME = 327, KC_UP = 328, KC_PGUP = 329, KC_LEFT = 331, KC_RIGHT = 333,
    KC_END = 335, KC_DOWN = 336, KC_PGDN = 337, KC_INS = 338, KC_DEL = 339,
    KC_F11 = 389, KC_F12 = 390,
    KC_SHIFT_F1 = 340, KC_SHIFT_F2 = 341, KC_SHIFT_F3 = 342, KC_SHIFT_F4 = 343,
    KC_SHIFT_F5 = 344, KC_SHIFT_F6 = 345, KC_SHIFT_F7 = 346, KC_SHIFT_F8 = 347,
    KC_SHIFT_F9 = 348, KC_SHIFT_F10 = 349, KC_SHIFT_F11 = 391, KC_SHIFT_F12 = 392,
    KC_CTRL_F1 = 350, KC_CTRL_F2 = 351, KC_CTRL_F3 = 352, KC_CTRL_F4 = 353,
    KC_CTRL_F5 = 354, KC_CTRL_F6 = 355, KC_CTRL_F7 = 356, KC_CTRL_F8 = 357,
    KC_CTRL_F9 = 358, KC_CTRL_F10 = 359, KC_CTRL_F11 = 393, KC_CTRL_F12 = 394,
    KC_ALT_F1 = 360, KC_ALT_F2 = 361, KC_ALT_F3 = 362, KC_ALT_F4 = 363,
    KC_ALT_F5 = 364, KC_ALT_F6 = 365, KC_ALT_F7 = 366, KC_ALT_F8 = 367,
    KC_ALT_F9 = 368, KC_ALT_F10 = 369, KC_ALT_F11 = 395, KC_ALT_F12 = 396,
    KC_CTRL_LEFT = 371, KC_CTRL_RIGHT = 372, KC_CTRL_END = 373,
    KC_CTRL_PGDN = 374, KC_CTRL_HOME = 375, KC_CTRL_PGUP = 388,
    KC_CTRL_UP = 397, KC_CTRL_DOWN = 401, KC_CTRL_INS = 402, KC_CTRL_DEL = 403,
    KC_ALT_HOME = 407, KC_ALT_UP = 408, KC_ALT_PGUP = 409, KC_ALT_LEFT = 411,
    KC_ALT_RIGHT = 413, KC_ALT_END = 415, KC_ALT_DOWN = 416, KC_ALT_PGDN = 417,
    KC_ALT_INS = 418, KC_ALT_DEL = 419,
    KC_ALT_Q = 269,       // 256 + 13, not 256 + Q's scan code 16 as the other letters
    KC_ALT_1 = 376, KC_ALT_0 = 385,
    KC_GREY_PLUS = 512,
    KC_GREY_MINUS = 513,
    // A character that came in a paste is KC_PASTED + its byte: a field types it, and
    // nothing else takes it for a key (a pasted '/' opens no menu, a line end is a
    // blank and never Enter).
    KC_PASTED = 1024,
};

inline bool is_pasted_key(KeyCode key) { return key > KC_PASTED && key < KC_PASTED + 256; }
inline uint8_t pasted_char(KeyCode key) { return uint8_t(key - KC_PASTED); }

// Set by Ctrl-C, Ctrl-Break, SIGINT and SIGQUIT; the main loop tests it between
// commands and then runs the Exit command.
extern volatile std::sig_atomic_t break_flag;
