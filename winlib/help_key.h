// The single place where F1 becomes help: every prompt, menu and message box of the
// library reads its keys through get_key_with_help.
#pragma once
#include "winlib/screen.h"

// Reads a key with get_key; while it is F1, keeps the cursor, shows the topic through
// help_viewer (when the topic is not null), puts the cursor back and reads again.
KeyCode get_key_with_help(const char* topic);

// Installed by the help system; shows a topic ("~~Open Database") and returns when the
// user leaves help. While null, F1 is read and dropped.
extern void (*help_viewer)(const char* topic);
