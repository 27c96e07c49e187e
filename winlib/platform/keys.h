// Key values and the break flag: what the keyboard gives the program, below any
// screen. A KeyCode is 1..255 for a typed character in the PC character set, 256 plus
// the PC scan code for other keys, 512 and 513 for the grey plus and minus keys, and 0
// when the idle handler ended a wait.
#pragma once
#include <csignal>
#include <cstdint>

using KeyCode = uint16_t;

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
    KC_CTRL_LEFT = 371, KC_CTRL_RIGHT = 372, KC_CTRL_END = 373,
    KC_CTRL_PGDN = 374, KC_CTRL_HOME = 375, KC_CTRL_PGUP = 388,
    KC_ALT_Q = 269,
    KC_ALT_1 = 376, KC_ALT_0 = 385,
    KC_GREY_PLUS = 512,
    KC_GREY_MINUS = 513,
};

// Set by Ctrl-C, Ctrl-Break, SIGINT and SIGQUIT; the main loop tests it between
// commands and then runs the Exit command.
extern volatile std::sig_atomic_t break_flag;
