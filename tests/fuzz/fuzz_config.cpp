// Fuzzes the reading of NORV.CFG: the input is the file's contents, read the way a
// start reads it (the search finds it in the user's configuration directory), then
// taken into the Settings record, whose editor command must end within its field.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "shell/settings.h"
#include "winlib/config_file.h"
#include "platform/fileio.h"

namespace {

std::string work_directory() {
    static std::string dir;
    if (dir.empty()) {
        char pattern[] = "/tmp/norv-fuzz-config-XXXXXX";
        if (mkdtemp(pattern) == nullptr) std::abort();
        dir = pattern;
        setenv("HOME", dir.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
        std::filesystem::create_directories(dir + "/config/norv");
        std::atexit([] { std::filesystem::remove_all(work_directory()); });
    }
    return dir + "/config/norv";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string dir = work_directory();
    std::string path = dir + "/NORV.CFG";
    int error = 0;
    if (!write_file_replace(path, std::string(reinterpret_cast<const char*>(data), size), &error))
        std::abort();
    Settings s;
    settings_defaults(s);
    uint8_t record[SETTINGS_BYTES];
    settings_to_bytes(s, record);
    load_config_file("NORV", record, sizeof record, 0, nullptr, false);
    settings_from_bytes(s, record);
    if (std::memchr(s.editor_command, '\0', sizeof s.editor_command) == nullptr) std::abort();
    return 0;
}
