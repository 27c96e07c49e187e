// Opening a compiled database: time and memory. For each database named on the command
// line: the median and best time of open_database over a number of rounds, and the heap
// bytes and resident memory the open database holds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <string>
#include <vector>

#include "data/database.h"
#include "data/question_store.h"
#include "data/quiz_notify.h"
#include "platform/fileio.h"

namespace {

void print_message(const char* const* lines) {
    // The array carries no count; a null pointer ends it.
    for (; *lines != nullptr; ++lines) std::fprintf(stderr, "message: %s\n", *lines);
}

long resident_kib() {
    std::string status;
    if (!read_whole_file("/proc/self/status", status, nullptr)) return -1;
    size_t at = status.find("\nVmRSS:");
    // The 7 skips the line feed and "VmRSS:"; atol then passes over the blanks and stops at the
    // unit after the digits. The leading line feed in the search ties the match to the start of a
    // line.
    return at == std::string::npos ? -1 : std::atol(status.c_str() + at + 7);
}

// Counts the bytes in blocks malloc has handed out, so memory that was freed but is still kept by
// the allocator is left out.
size_t heap_bytes() { return mallinfo2().uordblks; }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s database.NV ... [rounds]\n", argv[0]);
        return 1;
    }
    set_quiz_message_handler(print_message);
    int rounds = 20;
    int last = argc;
    // A last argument made only of digits is the number of rounds. With a single argument the test
    // is skipped, so a database whose name is all digits can still be given alone.
    if (argc > 2 && std::strspn(argv[argc - 1], "0123456789") == std::strlen(argv[argc - 1])) {
        rounds = std::atoi(argv[argc - 1]);
        last = argc - 1;
    }
    for (int a = 1; a < last; ++a) {
        std::vector<double> times;
        for (int r = 0; r < rounds; ++r) {
            auto t0 = std::chrono::steady_clock::now();
            bool ok = open_database(argv[a], ".NV", true, nullptr);
            auto t1 = std::chrono::steady_clock::now();
            if (!ok) {
                std::fprintf(stderr, "%s: cannot open\n", argv[a]);
                return 1;
            }
            times.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            // Closing comes after t1 was taken, so its cost stays out of the measured time, and
            // each round opens the database anew.
            close_database();
        }
        std::sort(times.begin(), times.end());
        // The baseline is read after the timed rounds: what they left allocated is in both
        // readings and drops out of the difference.
        size_t heap_before = heap_bytes();
        long rss_before = resident_kib();
        open_database(argv[a], ".NV", true, nullptr);
        size_t heap_open = heap_bytes();
        long rss_open = resident_kib();
        int q = question_count();
        // The sorted times give the best at the front and the median at size / 2; for 20 rounds
        // that is index 10, the upper of the two middle values.
        std::printf("%s: %d questions, open median %.2f ms, best %.2f ms; heap held %zu bytes "
                    "(%.1f per question, record %zu), resident +%ld KiB\n",
                    argv[a], q, times[times.size() / 2], times.front(), heap_open - heap_before,
                    q ? double(heap_open - heap_before) / q : 0.0,
                    store_record_size(answer_length()), rss_open - rss_before);
        close_database();
    }
    return 0;
}
