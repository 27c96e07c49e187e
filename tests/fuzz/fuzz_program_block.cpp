// Fuzzes the reader of NORV.DAT: the input is the file's contents. A file the reader
// takes must come out the same when written again from what was read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "winlib/program_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    ProgramDataFile file{};
    if (!parse_program_data_file(bytes, &file)) return 0;
    if (build_program_data_file(file) != bytes) std::abort();
    return 0;
}
