// The score exports on large score files: time and peak memory.
//   export_bench generate N file [scrambled]   writes N records of a 50-question quiz
//                                  (answers kept), plain or scrambled
//   export_bench summary file      Export Score Summary, then its time and peak RSS
//   export_bench full file         Export Score File, the same
// bench/export_memory.sh runs them for 1,000, 10,000 and 100,000 records beside cp.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>

#include "data/quiz_notify.h"
#include "scores/score_export.h"
#include "scores/score_file.h"
#include "platform/fileio.h"

namespace {

void print_message(const char* const* lines) {
    for (; *lines != nullptr; ++lines) std::fprintf(stderr, "message: %s\n", *lines);
}

ScoreRecord record_of(long i) {
    ScoreRecord r;
    r.student = "Student number " + std::to_string(i);
    r.title = "Benchmark quiz";
    r.final_score = "62.00%";
    r.grade = "C";
    r.termination = "Completed";
    r.started = 1772636709 + i * 60;
    r.completed = r.started + 754;
    r.elapsed = 754;
    r.database_path = "/srv/quiz/bench.NV";
    r.question_count = 50;
    r.possible_points = 50;
    r.points = 31;
    r.keep_answers = true;
    for (int q = 0; q < 50; ++q) {
        int kind = int((i + q) % 4);
        r.cells.push_back(kind == 0 ? "2.00" : kind == 1 ? "---" : kind == 2 ? "???" : "");
        r.entered.push_back(kind < 2 ? "ans" + std::to_string(q) : "");
    }
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s generate N file [scrambled] | summary file | full file\n", argv[0]);
        return 1;
    }
    set_quiz_message_handler(print_message);
    std::string mode = argv[1];
    if (mode == "generate" && (argc == 4 || (argc == 5 && std::string(argv[4]) == "scrambled"))) {
        const bool scrambled = argc == 5;
        long n = std::atol(argv[2]);
        ReplaceFile file;
        if (!replace_begin(file, argv[3])) return 1;
        std::string block;
        for (long i = 0; i < n; ++i) {
            block += score_record_bytes(record_of(i), scrambled);
            if (block.size() > (size_t(1) << 20) || i + 1 == n) {
                replace_write(file, block.data(), block.size());
                block.clear();
            }
        }
        return replace_commit(file) ? 0 : 1;
    }
    auto start = std::chrono::steady_clock::now();
    bool ok;
    if (mode == "summary")
        ok = export_score_summary(argv[2], nullptr, nullptr);
    else if (mode == "full")
        ok = export_score_file(argv[2], nullptr, nullptr);
    else
        return 1;
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%.3f %ld\n", seconds, long(usage.ru_maxrss));
    return ok ? 0 : 1;
}
