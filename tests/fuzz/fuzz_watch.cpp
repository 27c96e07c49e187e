// nv watch's reading of a growing score file: arbitrary bytes appended in two parts
// (the first byte of the input says where to split). After each look: no record
// without a closing line of asterisks, every line of the table within its width, and
// at the end the file exactly as written.
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "nv/watch_table.h"
#include "platform/fileio.h"

namespace {


size_t star_lines(const std::string& bytes) {
    // A closing line in either form: the plain one, or the same scrambled (any byte
    // of a scrambled file is XORed, so count both and take the larger).
    size_t plain = 0, scrambled = 0;
    const std::string stars(70, '*');
    std::string xored;
    for (char c : bytes) xored += char(uint8_t(c) ^ 0xA7);
    for (size_t at = bytes.find(stars); at != std::string::npos; at = bytes.find(stars, at + 1)) ++plain;
    for (size_t at = xored.find(stars); at != std::string::npos; at = xored.find(stars, at + 1)) ++scrambled;
    return plain > scrambled ? plain : scrambled;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string& work_dir = fuzz_work_dir();
    const std::string path = work_dir + "/lab.SCR";
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const size_t split = bytes.empty() ? 0 : data[0] * bytes.size() / 255;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) std::abort();
    WatchState state;
    state.path = path;
    for (const std::string& part : {bytes.substr(0, split), bytes.substr(split)}) {
        if (!part.empty() && write(fd, part.data(), part.size()) != ssize_t(part.size())) std::abort();
        watch_refresh(state);
        if (!state.problem.empty()) std::abort();
        if (star_lines(bytes) == 0 && !state.records.empty()) std::abort();
        for (size_t width : {size_t(20), size_t(80)})
            for (const std::string& line : watch_table(state, width, 10)) {
                size_t characters = 0;
                for (unsigned char c : line) characters += (c & 0xC0) != 0x80;
                if (characters > width) std::abort();
            }
    }
    close(fd);
    std::string after;
    if (!read_whole_file(path, after, nullptr) || after != bytes) std::abort();
    unlink(path.c_str());
    return 0;
}
