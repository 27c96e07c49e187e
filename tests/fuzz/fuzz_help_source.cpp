// Fuzzes the help source reader that helpbuild and docbuild share: any bytes are read
// without a fault, and what it gives holds together (every line of a topic from a
// source line at or after its @topic, no tab left in a line).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/help_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    HelpSource source;
    bool ok = read_help_source(text, &source);
    if (ok != source.errors.empty()) std::abort();
    for (const HelpSourceTopic& t : source.topics) {
        for (const HelpSourceLine& line : t.lines) {
            if (line.source_line <= t.source_line) std::abort();
            if (line.text.find('\t') != std::string::npos) std::abort();
        }
    }
    return 0;
}
