// The library's prompts: the one-line field editor, the yes/no box and the list chooser.
// All read their keys through get_key_with_help, so F1 shows the caller's topic.
#pragma once
#include "platform/lists.h"
#include "winlib/screen.h"
#include "winlib/window.h"

// Edits buffer (at most width characters, buffer of width + 1 bytes) in place at the
// interior position (row, column) of window. Ends with Enter, Esc, the null key, any key
// of 256 or more without an editing meaning, or a character of terminators (a key
// whose character is 0 always matches a given set). Returns the ending key; the buffer
// then holds the text without trailing blanks, or is unchanged after Esc. Ctrl-C, unless
// terminators holds it, is not typed: the edit ends as with Esc and Esc is returned.
KeyCode edit_field(Window* window, int row, int column, char* buffer, int width,
                   const char* help_topic, const char* terminators);

// A field longer than the cells it is shown in (a path): buffer holds up to capacity
// characters (a buffer of capacity + 1 bytes) and shown cells of it are on screen,
// scrolled sideways as the cursor moves. Keys as for edit_field, but End goes to the
// end of the text; Home to its start.
KeyCode edit_field_scrolled(Window* window, int row, int column, char* buffer, int capacity,
                            int shown, const char* help_topic, const char* terminators);

// The same, showing mask for every typed character (mask 0: plain text).
KeyCode edit_field_masked(Window* window, int row, int column, char* buffer, int width,
                          const char* help_topic, const char* terminators, char mask);

// edit_field with first_key_terminators as well: characters that end the edit only as
// the first key of a field that starts empty (the answer field's menu selector, so that
// "km/h" can be typed); after any first key, and in a field that holds text, they are
// typed like any other character.
KeyCode edit_field_first_key(Window* window, int row, int column, char* buffer, int width,
                             const char* help_topic, const char* terminators,
                             const char* first_key_terminators);

// A centred box with the lines (ended by null) and the buttons " YES " and " NO ".
// default_answer 1 starts on YES. Returns 1 for YES, 0 for NO. Esc is ignored; when no
// key can come (no terminal and none queued) the answer is NO, so nothing is done that
// nobody confirmed; Ctrl-C and the null key (the idle handler ended the wait: a time
// limit ran out) answer NO as well. A box wider than the screen is not shown:
// the default is returned.
int ask_yes_no(const char* const* lines, int default_answer, const char* title,
               const char* help_topic);

// Lets the user choose one of the strings of list in a scrolling window at (row, column).
// Returns 13 with the chosen string copied into result, or 27 (Esc, Ctrl-C or the null
// key, an empty list or a window that could not be opened).
KeyCode pick_from_list(char* result, ItemList* list, const char* title, int row, int column,
                       int min_width, int max_height, const char* help_topic);
