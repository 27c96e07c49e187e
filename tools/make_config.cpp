// Writes the configuration file shipped in the package: the default settings, sealed.
#include <cstdio>
#include <string>

#include "shell/settings.h"
#include "platform/fileio.h"

// Exit status 2 means a wrong argument count, with nothing written; 1 means the write failed.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_config OUTPUT\n");
        return 2;
    }
    Settings s;
    settings_defaults(s);
    // Sealed before the conversion, so the bytes written include its effect.
    seal_settings(s);
    uint8_t bytes[SETTINGS_BYTES];
    settings_to_bytes(s, bytes);
    int error = 0;
    // The explicit length keeps zero bytes from ending the string early.
    if (!write_file_replace(argv[1], std::string(reinterpret_cast<char*>(bytes), sizeof bytes), &error)) {
        std::fprintf(stderr, "make_config: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
