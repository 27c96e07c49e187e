// Fuzzes the help file loader and the topic reader: the input is a help file; it is
// loaded, and topics are looked up and paged through on the in-memory console.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "help/help.h"
#include "winlib/console.h"
#include "winlib/screen.h"

namespace {

std::string temp_path() {
    static std::string path;
    if (path.empty()) {
        char name[] = "/tmp/fuzz_help_XXXXXX";
        int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        path = name;
    }
    return path;
}

void start() {
    static bool started = false;
    if (started) return;
    console_use(&memory_console);
    init_screen(25, 1);
    started = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    start();
    std::string path = temp_path();
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return 0;
    fwrite(data, 1, size, f);
    fclose(f);

    mem_console_reset();
    if (open_help_file(path, 17, false)) {
        // A few fixed topics, each paged through and with a visit to the index.
        const char* topics[] = {"~~Open Database", "~~", "Alpha", "Beta", "Zulu"};
        for (const char* topic : topics) {
            mem_console_push_keys({KC_END, KC_UP, KC_PGDN, KC_HOME, KC_END, KC_END, KC_F1, KC_DOWN, KC_RIGHT,
                                   'a', 'z', KC_ENTER, KC_END, KC_PGUP, KC_ESC, KC_PGDN, KC_END, KC_ENTER,
                                   KC_ESC, KC_ESC, KC_ESC});
            show_help(topic);
        }
        // Every topic named in the index, while the input is small.
        if (size < 4096 && size >= 4) {
            size_t index_size = data[0] | size_t(data[1]) << 8;
            size_t at = 4;
            int shown = 0;
            while (at + 9 <= size && at + 9 <= 4 + index_size && shown < 8) {
                std::string name;
                size_t p = at + 8;
                while (p < size && data[p] != 0) name.push_back(char(data[p++]));
                mem_console_push_keys({KC_PGDN, KC_END, KC_HOME, KC_ESC});
                show_help(name.c_str());
                at = p + 1;
                ++shown;
            }
        }
    }
    close_help();
    return 0;
}
