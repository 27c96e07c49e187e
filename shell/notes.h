// The one-line note and the two-line progress box.
#pragma once
#include <cstdint>

// Shows a one-line note in a bordered window centred on the screen; a note already
// shown is removed first. With wait, the bottom border says "Press any key to
// continue", one key is read and the note is removed; without, the note stays until
// the next call. show_note(nullptr, any) removes the current note.
void show_note(const char* text, bool wait);

// The progress box: "<title>... please wait" and "Pass <pass>, <label> <number>",
// each centred. The first call opens the box, later calls rewrite it;
// show_progress(nullptr, ...) closes it.
void show_progress(const char* title, int pass, const char* label, int32_t number);

// Removes a note and the progress box if they are on screen (used on the way out).
void remove_notes();
