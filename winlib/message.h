// Message boxes ("Problem", or a title of the caller's, with a key prompt; normal and
// critical forms) and the one-line status window.
#pragma once
#include "winlib/screen.h"

// A message block: text lines ended by a null pointer, one line of the box each.
using MessageBlock = const char* const*;

// Shows the block and waits for one key (dialog_flags bit DLG_MESSAGE meanwhile). Returns 0.
int show_message(MessageBlock lines);

// The same box with a title of its own in place of "Problem", for a notice that
// reports no problem.
int show_message_titled(MessageBlock lines, const char* title);

// The box itself. Critical form: " Press RET to Retry, ESC to Cancel ", only Enter and
// Esc close it, and that key is returned; normal form returns 0. Returns 0 at once,
// drawing nothing, while another box is on screen or before the library is started.
// Without a terminal the box returns at once (the key wait gives Esc).
int message_box(MessageBlock lines, int critical);

// Shows text in a small centred window until show_status(nullptr); while one is shown,
// further texts are ignored.
void show_status(const char* text);

// Takes the title and the two prompts through the message text lookup again; done by
// the first box by itself.
void load_message_texts();
