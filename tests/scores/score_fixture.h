// Score records made by the writer's own formatting (score_file.h), for the decode and
// export tests: a record of q questions with chosen cells, and the collected messages.
#pragma once
#include <ctime>
#include <string>
#include <vector>

#include "scores/score_file.h"

namespace scoretest {

// Seconds of a UTC calendar time (the tests run with TZ=UTC).
inline time_t utc(int year, int month, int day, int hour, int minute, int second) {
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return timegm(&t);
}

// A record of q questions: cell k is right ("10.00"), wrong, unanswered or closed by
// k % 4; with keep, entered answers "a<k>" for the answered ones.
inline ScoreRecord sample_record(const std::string& student, int questions, bool keep = false,
                                 int export_length = 5) {
    ScoreRecord r;
    r.student = student;
    r.title = "Capitals";
    r.final_score = "87.50%";
    r.grade = "B";
    r.termination = "Completed";
    r.started = utc(2026, 3, 4, 15, 5, 9);
    r.completed = r.started + 754;
    r.elapsed = 754;
    r.database_path = "/home/ann/capitals.NV";
    r.question_count = unsigned(questions);
    r.possible_points = unsigned(questions);
    r.points = 1;
    r.export_length = export_length;
    r.keep_answers = keep;
    for (int k = 0; k < questions; ++k) {
        static const char* const kinds[4] = {"10.00", "---", "???", ""};
        r.cells.push_back(kinds[k % 4]);
        r.entered.push_back(k % 4 < 2 ? "a" + std::to_string(k) : "");
    }
    return r;
}

// The codes sample_record gives question k.
inline int sample_code(int k) {
    static const int codes[4] = {3, 2, 1, 0};
    return codes[k % 4];
}

inline std::string plain(const std::vector<ScoreRecord>& records) {
    std::string out;
    for (const ScoreRecord& r : records) out += score_record_bytes(r, false);
    return out;
}

inline std::string scrambled(const std::vector<ScoreRecord>& records) {
    std::string out;
    for (const ScoreRecord& r : records) out += score_record_bytes(r, true);
    return out;
}

}  // namespace scoretest
