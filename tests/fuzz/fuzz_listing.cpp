// The database listing of arbitrary files: whatever the loader accepts is listed whole.
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "platform/version.h"
#include "listing/listing.h"
#include "data/quiz_notify.h"
#include "platform/fileio.h"

namespace {

void no_message(const char* const*) {}
void no_status(const char*) {}

// Runs its setup once, on the first call, so the handlers are in place before any listing is
// written; the path then stays the same for the whole run.
const std::string& database_file() {
    static std::string path = [] {
        char dir[] = "/tmp/norv-fuzz-lst-XXXXXX";
        if (mkdtemp(dir) == nullptr) std::abort();
        setenv("TMPDIR", dir, 1);
        set_quiz_message_handler(no_message);
        set_quiz_status_handler(no_status);
        return std::string(dir) + "/fuzz.NV";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = database_file();
    if (!write_file_replace(path, std::string(reinterpret_cast<const char*>(data), size), nullptr))
        return 0;
    TextWriter out;
    ListingHeading heading{"Norvane V" NORV_VERSION, "heading"};
    // The result is not looked at: a refused file is as good an outcome as a listed one, and what
    // counts is that the call returns. The text gathers in memory and goes with the writer.
    write_listing(path.c_str(), heading, out, nullptr);
    return 0;
}
