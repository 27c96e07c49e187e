// The terminal backend of the installer's console: the grid is drawn straight onto the
// terminal with ANSI sequences (cursor placement and the 16 colours), sending only cells
// that changed; keys come as raw bytes decoded by the platform's key decoder. The
// screen is not switched away at the end, so the last text stays visible, as on a PC.
#pragma once

// Takes the terminal: false, after one line on standard error, when standard input or
// output is not a terminal or TERM names none that can place the cursor.
bool terminal_console_open();
