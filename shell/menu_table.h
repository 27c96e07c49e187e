// The application's menus: the static menu table the menu bar is built from, the
// command numbers it gives, and the title shown on the bar.
#pragma once
#include "winlib/menu.h"

// The commands of the menus (1 and 20 are not used).
enum : CommandId {
    CMD_OPEN_DATABASE = 2,
    CMD_RESTORE_DATABASE = 3,
    CMD_SAVE_DATABASE = 4,
    CMD_CLOSE_DATABASE = 5,
    CMD_SHELL_TO_DOS = 6,
    CMD_EXIT = 7,
    CMD_SEQUENTIAL = 8,
    CMD_RANDOM = 9,
    CMD_VIEW_ALL = 10,
    CMD_VIEW_UNANSWERED = 11,
    CMD_CLEAR = 12,
    CMD_NAME = 13,
    CMD_EDIT_QUIZ = 14,
    CMD_COMPILE_QUIZ = 15,
    CMD_LIST_COMPILED_QUIZ = 16,
    CMD_DECODE_SCORE_FILE = 17,
    CMD_EXPORT_SCORE_SUMMARY = 18,
    CMD_EXPORT_SCORE_FILE = 19,
    CMD_SET_SCREEN_COLORS = 21,
    CMD_SET_MENU_SELECTOR = 22,
    CMD_SET_PASSWORD = 23,
    CMD_DEFINE_EDITOR = 24,
};

// File, View, Name, Utilities, Configuration; ended by a null pointer. The menu bar
// writes translated texts into the entries while it exists.
extern MenuEntry* menu_table[];

// "Norvane V" and the version, then "  Keldrake Software".
const char* menu_bar_title();
