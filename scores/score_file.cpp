#include "scores/score_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "quiz/data/quiz_notify.h"
#include "quiz/data/score_key.h"
#include "winlib/platform/cp437.h"
#include "winlib/platform/fileio.h"

namespace {

constexpr int LABEL_WIDTH = 22;
constexpr int ASTERISK_COUNT = 70;

const char* const DAY_STEMS[7] = {"Sun", "Mon", "Tues", "Wednes", "Thurs", "Fri", "Satur"};
const char* const MONTHS[12] = {"January", "February", "March",     "April",   "May",      "June",
                                "July",    "August",   "September", "October", "November", "December"};

// The record as it is built: UTF-8 with LF line ends. Texts of the program (names,
// title, grades, answers) are in the PC character set and converted as they are added.
struct RecordText {
    std::string out;
    void text(const std::string& cp437) { out += text_for_file(cp437); }
    void line(const char* label, const std::string& cp437_value) {
        std::string head = label;
        if (head.size() < size_t(LABEL_WIDTH)) head.resize(LABEL_WIDTH, ' ');
        text(head);
        text(cp437_value);
        out.push_back('\n');
    }
};

std::string printf_text(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string printf_text(const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) return std::string();
    return std::string(buffer, size_t(std::min<int>(n, int(sizeof buffer) - 1)));
}

std::string right_aligned(const std::string& text, int width) {
    if (int(text.size()) >= width) return text;
    return std::string(size_t(width - int(text.size())), ' ') + text;
}

void answer_matrix(RecordText& t, const ScoreRecord& r) {
    const int export_length = r.export_length;
    const int width = export_length + 1;
    const int count = int(r.cells.size());
    std::string head = "\nAnswers:  ";
    for (int i = 1; i <= 10; ++i) head += printf_text("%*d", width, i);
    head += "\n--------- ";
    for (int i = 0; i < 10; ++i) head += " " + std::string(size_t(export_length), '-');
    head += "\n";
    t.text(head);
    for (int j = 0; j < count; j += 10) {
        const int end = std::min(j + 10, count);
        std::string row = printf_text("%0*u-%0*u ", 4, unsigned(j + 1), 4, unsigned(j + 10));
        for (int q = j; q < end; ++q) row += right_aligned(r.cells[size_t(q)], width);
        row += "\n";
        if (r.keep_answers) {
            row += printf_text("%9s ", "Entered:");
            for (int q = j; q < end; ++q) {
                std::string answer = size_t(q) < r.entered.size() ? r.entered[size_t(q)] : "";
                if (int(answer.size()) > export_length) answer.resize(size_t(export_length));
                row += right_aligned(answer, width);
            }
            row += "\n";
        }
        t.text(row);
    }
}

bool write_record_bytes(int fd, const std::string& bytes, int* error) {
    struct stat before;
    bool know_size = file_ops.fstat(fd, &before) == 0;
    ssize_t n;
    do {
        n = file_ops.write(fd, bytes.data(), bytes.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        if (error) *error = errno;
        return false;
    }
    // What was written is cut off again after a failure (the student is told to report
    // the score by hand, so it must not count twice), but only while it is still the
    // end of the file: a record another program appended meanwhile is never touched.
    auto cut_back = [&]() {
        struct stat after;
        if (know_size && file_ops.fstat(fd, &after) == 0 && after.st_size == before.st_size + n)
            file_ops.ftruncate(fd, before.st_size);
    };
    if (size_t(n) != bytes.size()) {
        cut_back();
        if (error) *error = ENOSPC;
        return false;
    }
    int rc;
    do {
        rc = file_ops.fsync(fd);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        int saved = errno;
        cut_back();
        if (error) *error = saved;
        return false;
    }
    return true;
}

void report_unable(const std::string& path) {
    quiz_message({"Unable to update score file", path.c_str(), "Please report score manually"});
}

}  // namespace

const char* format_long_date(time_t time) {
    static char text[64];
    struct tm t;
    if (localtime_r(&time, &t) == nullptr) std::memset(&t, 0, sizeof t);
    const char* stem = t.tm_wday >= 0 && t.tm_wday < 7 ? DAY_STEMS[t.tm_wday] : "";
    const char* month = t.tm_mon >= 0 && t.tm_mon < 12 ? MONTHS[t.tm_mon] : "";
    unsigned hour = unsigned(t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12);
    std::snprintf(text, sizeof text, "%sday, %s %u, %u, %u:%02u:%02u %s", stem, month,
                  unsigned(t.tm_mday), unsigned(t.tm_year + 1900), hour, unsigned(t.tm_min),
                  unsigned(t.tm_sec), t.tm_hour < 12 ? "am" : "pm");
    return text;
}

std::string format_elapsed_text(uint32_t seconds) {
    if (seconds >= 360000) return ">100 hrs";
    return printf_text("%02u:%02u:%02u", unsigned(seconds / 3600), unsigned(seconds / 60 % 60),
                       unsigned(seconds % 60));
}

std::string score_record_text(const ScoreRecord& r) {
    RecordText t;
    t.line("Student Name:", r.student);
    t.line("Database Name:", r.title);
    t.line("Final Score:", r.final_score);
    t.line("Grade:", !r.grade.empty() ? r.grade : "(none)");
    t.line("Termination:", r.termination);
    t.out.push_back('\n');
    t.line("Started:", format_long_date(r.started));
    t.line("Completed:", format_long_date(r.completed));
    t.line("Elapsed Time:", format_elapsed_text(r.elapsed));
    t.out.push_back('\n');
    if (r.administrator[0] != '\0') t.line("Administrator:", r.administrator);

    // The path as the file system names it: already UTF-8 as a rule.
    const std::string& path = r.database_path;
    t.line("Database File:", "");
    t.out.pop_back();
    t.out += is_valid_utf8(path) ? path : text_for_file(path);
    t.out.push_back('\n');

    if (r.sample_limit != 0)
        t.line("Total Questions:",
               printf_text("%u of %u (randomly selected at %s time)", r.sample_limit,
                           r.question_count, r.subset_at_compile_time ? "compile" : "run"));
    else
        t.line("Total Questions:", printf_text("%u", r.question_count));
    t.line("Possible Points:", printf_text("%lu", (unsigned long)r.possible_points));
    t.line("Points Awarded:", printf_text("%lu", (unsigned long)r.points));
    answer_matrix(t, r);
    t.out += "\n" + std::string(ASTERISK_COUNT, '*') + "\n\n";
    return t.out;
}

std::string score_record_bytes(const ScoreRecord& record, bool scrambled) {
    std::string text = score_record_text(record);
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (scrambled) {
            out.push_back(char(uint8_t(c) ^ SCORE_KEY_BYTE));
        } else {
            if (c == '\n') out.push_back('\r');
            out.push_back(c);
        }
    }
    return out;
}

bool write_score_record(const ScoreRecord& record) {
    bool ok = true;
    const std::string& path = record.score_file;
    if (!path.empty()) {
        ScoreFile file;
        if (!open_score_file(path, file)) {
            ok = false;
        } else {
            int error = 0;
            bool written = append_score_bytes(file, score_record_bytes(record, record.scrambled),
                                              &error);
            // A close that fails after the record was written and fsync'd loses nothing:
            // the record stands, so the student is not sent to report it by hand too.
            close_score_file(file);
            if (!written) {
                report_unable(path);
                ok = false;
            }
        }
    }
    return ok;
}

// ------------------------------------------------------------------ the score file

bool score_file_is_remote(const std::string& path) {
    // Shared-file locking is not in yet: every score file is treated as local. This is
    // where a network drive (statfs of the directory, NORV_SHARED) will be recognised;
    // open_score_file and close_score_file then lock and unlock the whole file.
    (void)path;
    return false;
}

bool open_score_file(const std::string& path, ScoreFile& file) {
    file = ScoreFile{};
    file.path = name_for_writing(path);
    file.remote = score_file_is_remote(file.path);
    int fd;
    do {
        // O_NONBLOCK: a name that is a FIFO fails at once instead of waiting forever.
        fd = file_ops.open(file.path.c_str(),
                           O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        report_unable(path);
        return false;
    }
    file.fd = fd;
    return true;
}

bool append_score_bytes(ScoreFile& file, const std::string& bytes, int* error) {
    if (file.fd < 0) {
        if (error) *error = EBADF;
        return false;
    }
    return write_record_bytes(file.fd, bytes, error);
}

bool close_score_file(ScoreFile& file) {
    if (file.fd < 0) return true;
    bool closed = file_close(file.fd);
    file.fd = -1;
    return closed;
}
