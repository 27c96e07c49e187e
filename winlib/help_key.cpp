// F1 inside any library prompt: the topic is shown through the help system's viewer
// and the prompt goes on with the next key.
#include "winlib/help_key.h"

void (*help_viewer)(const char* topic) = nullptr;

KeyCode get_key_with_help(const char* topic) {
    for (;;) {
        KeyCode key = get_key();
        if (key != KC_F1) return key;
        if (topic != nullptr && help_viewer != nullptr) {
            int row = 0;
            int column = 0;
            get_cursor(&row, &column);
            bool paste = set_paste_accepted(false);  // the help's own keys take no paste
            help_viewer(topic);
            set_paste_accepted(paste);
            set_cursor(row, column);
            // Ctrl-C inside help closed it: the caller sees the break at once.
            if (break_flag) return KC_CTRL_C;
        }
    }
}
