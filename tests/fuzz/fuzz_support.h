// What the fuzz targets share: a working directory of their own.
#pragma once
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

// A directory made once for the whole run, in $TMPDIR (else /tmp); the run ends at once
// when none can be made.
inline const std::string& fuzz_work_dir() {
    static const std::string dir = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/norv-fuzz-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) == nullptr) std::abort();
        return std::string(buffer.data());
    }();
    return dir;
}
