// The menu bar across the top of the screen and its pull-down menus, built from the
// application's static menu table.
#pragma once
#include <cstdint>

#include "winlib/screen.h"
#include "winlib/window.h"

using CommandId = uint16_t;

// Hotkey values of a MenuEntry: a letter or digit selects the entry; HOTKEY_AUTO (any
// value of 128 or more) asks create_menu_bar to choose one from the label; 0 is none.
constexpr uint8_t HOTKEY_NONE = 0;
constexpr uint8_t HOTKEY_AUTO = 255;

// A menu is an array of entries ended by one with a null label. Its first entry is the
// menu itself on the bar (with the command it gives when it has no items); the others
// are the items of its pull-down. The menu table is an array of menus ended by null.
// create_menu_bar writes translated labels and topics and the assigned hotkeys into it.
struct MenuEntry {
    const char* label;
    uint8_t hotkey;
    CommandId command;
    const char* help_topic;  // "~~Topic", or null
};

struct MenuBar {
    Window* bar_window;
    MenuEntry** menu_table;
    char* title;              // translated copy, or null
    KeyCode selector_key;     // the key that opens the bar for browsing; may be changed
    int16_t menu_count;
    int16_t current_menu;
    int16_t current_item;     // -1 none highlighted, else the entry index chosen
    FrameStyle pulldown_style;
};

// Builds and draws the bar. Null when the labels do not fit or memory runs out.
MenuBar* create_menu_bar(MenuEntry** menu_table, const char* title, KeyCode selector_key);

// Offers a key to the bar: the selector key opens it for browsing, an Alt+letter or
// Alt+digit opens the menu with that hotkey. Returns the CommandId chosen, 0 when the
// user left with Esc (or Ctrl-C, or the idle handler ended the wait), -1 when the key is no menu key (or the selector came
// twice).
// help_topic is shown for F1 while the bar itself waits for a key.
int run_menu_bar(KeyCode key, MenuBar* bar, const char* help_topic);

// Frees the translation copies of its table (the table gets its own texts back),
// closes the bar window and frees the record. Null is ignored.
void destroy_menu_bar(MenuBar* bar);

// The letter or digit of an Alt-key code (upper-case letters), or 0 for any other key.
int alt_key_character(KeyCode key);
