// The status line in the main window's bottom border: the help key, the menu
// selector and the time of day, "F1 for Help \xb3 '/' for Menus \xb3 hh:mm:ss".
#pragma once

// Rewrites the status line when the second or the menu selector changed since it was
// last written. Does nothing while the help window or a modal prompt is open
// (DLG_HELP, DLG_PROMPT), or while there is no main window.
void update_menu_clock();

// Forgets what was last written, so the next update_menu_clock writes the line anew.
void reset_menu_clock();

// The status line for a selector and a time of day (seconds since midnight, local).
void format_menu_clock(char* out, unsigned size, unsigned char selector, long seconds_of_day);
