#include "scores/score_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <climits>
#include <ctime>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "quiz/data/quiz_notify.h"
#include "quiz/data/score_key.h"
#include "scores/network_lock.h"
#include "winlib/platform/cp437.h"
#include "winlib/platform/fileio.h"
#include "winlib/platform/keys.h"
#include "winlib/platform/signals.h"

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

bool score_file_takes_records(const std::string& path) {
    static const char RECORD_START[] = "Student Name:";
    constexpr size_t START_SIZE = sizeof RECORD_START - 1;
    const std::string name = path_last_component(path);
    if (name.size() < 4 || strcasecmp(name.c_str() + name.size() - 4, ".SCR") != 0) return false;
    const std::string target = name_for_writing(path);
    struct stat st;
    if (file_ops.stat(target.c_str(), &st) != 0) return errno == ENOENT;   // new
    if (!S_ISREG(st.st_mode)) return false;
    if (st.st_size == 0) return true;
    int fd = file_open_read(target);
    if (fd < 0) return false;
    char head[START_SIZE];
    ssize_t n = file_read_some(fd, head, sizeof head);
    file_close(fd);
    if (n != ssize_t(START_SIZE)) return n == 0;   // emptied meanwhile: still new
    bool plain = std::memcmp(head, RECORD_START, START_SIZE) == 0;
    bool scrambled = true;
    for (size_t i = 0; i < START_SIZE; ++i)
        if (uint8_t(head[i]) != (uint8_t(RECORD_START[i]) ^ SCORE_KEY_BYTE)) scrambled = false;
    return plain || scrambled;
}

bool write_score_record(const ScoreRecord& record) {
    bool ok = true;
    const std::string& path = record.score_file;
    if (!path.empty()) {
        ScoreFile file;
        if (!score_file_takes_records(path)) {
            report_unable(path);
            ok = false;
        } else if (!open_score_file(path, file)) {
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

namespace {

constexpr int ATTEMPTS_PER_SERIES = 10;

ScoreFileHost score_host;

bool default_pause(int milliseconds) {
    // In slices, so that a break or a termination signal ends it soon.
    for (int waited = 0; waited < milliseconds; waited += 50) {
        if (break_flag || terminate_flag) return false;
        struct timespec step = {0, 50 * 1000 * 1000};
        nanosleep(&step, nullptr);
    }
    return !(break_flag || terminate_flag);
}

// The length of the next pause: 17 to 27 ticks of 55 ms (0.93 to 1.48 s), drawn from a
// generator of this process alone (seeded by its pid and the clock), since the students
// of a lab start at the same second and the shared random generator would give them all
// the same pauses.
int next_pause_ms() {
    static uint64_t state = 0;
    if (state == 0) {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        state = (uint64_t(getpid()) << 32) ^ uint64_t(now.tv_nsec) ^ (uint64_t(now.tv_sec) << 20) ^
                0x9E3779B97F4A7C15ull;
    }
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    const int ticks = 17 + int(state % 11);
    return ticks * 55;
}

bool pause_between_attempts() {
    const int ms = next_pause_ms();
    return score_host.pause != nullptr ? score_host.pause(ms) : default_pause(ms);
}

bool ask_try_again(const std::string& path) {
    const char* lines[] = {"Unable to obtain exclusive access to the network score file",
                           path.c_str(), "Do you wish to try again?", nullptr};
    return score_host.ask_try_again != nullptr && score_host.ask_try_again(lines);
}

// Local files are opened for appending; a network file for reading and writing (the
// end of what another writer left is read back under the lock). Through a link only
// when the link is the user's or root's; otherwise the name is opened with O_NOFOLLOW
// and the record refused. A FIFO fails at once instead of waiting forever. A new file
// in a group-writable directory is made group-writable, so the next student of the
// class appends.
int open_for_append(const std::string& path, bool append_mode) {
    int fd;
    do {
        fd = append_mode ? open_append_shared(path)
                         : open_write_target(path, O_RDWR | O_CREAT, shared_create_mode(path));
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The network file, opened and locked whole; -1 after a series without the lock, with
// *unsupported set when such locks cannot work there at all and *interrupted when a
// break or a termination signal ended a pause.
int lock_series(const std::string& path, bool* unsupported, bool* interrupted) {
    for (int attempt = 0; attempt < ATTEMPTS_PER_SERIES; ++attempt) {
        int fd = open_for_append(path, false);
        if (fd >= 0) {
            LockResult r = lock_whole_file(fd);
            if (r == LockResult::locked) return fd;
            file_close(fd);
            if (r == LockResult::unsupported) {
                *unsupported = true;
                return -1;
            }
        }
        if (!pause_between_attempts()) {
            *interrupted = true;
            return -1;
        }
    }
    return -1;
}

// The file of the same name in the current directory, when the network one cannot be
// had; -1 (and nothing said) when that fails too.
int open_fallback(const std::string& path, std::string& opened) {
    char cwd[PATH_MAX];
    std::string name = path_last_component(path);
    std::string local = getcwd(cwd, sizeof cwd) != nullptr ? std::string(cwd) + "/" + name : name;
    local = name_for_writing(local);
    int fd = open_for_append(local, true);
    if (fd < 0) return -1;
    opened = local;
    const std::string shown = text_from_file(local);
    quiz_message({"The score will be written to the local file", shown.c_str(),
                  "Please write this down and give it to your administrator.",
                  "All subsequent attempts will retry the network."});
    return fd;
}

bool open_remote(const std::string& path, ScoreFile& file) {
    bool unsupported = false, interrupted = false;
    for (;;) {
        int fd = lock_series(file.path, &unsupported, &interrupted);
        if (fd >= 0) {
            file.fd = fd;
            return true;
        }
        if (unsupported) {
            quiz_message({"Unable to obtain exclusive access to the network score file",
                          path.c_str(), "SHARE.EXE is not loaded!"});
            break;
        }
        // Interrupted, the record is not lost: it goes to the local file at once.
        if (interrupted || !ask_try_again(path)) break;
    }
    std::string local;
    int fd = open_fallback(file.path, local);
    if (fd < 0) return false;
    file.fd = fd;
    file.path = local;
    file.remote = false;
    return true;
}

// The end of the last whole record in the file, searched backwards from its end:
// the offset just past the last terminator, 0 when there is none, -1 on a read error.
off_t end_of_last_record(int fd, off_t size, const std::string& terminator) {
    constexpr off_t CHUNK = 64 * 1024;
    const off_t overlap = off_t(terminator.size()) - 1;
    std::string window;
    off_t end = size;
    while (end > 0) {
        off_t start = end > CHUNK ? end - CHUNK : 0;
        std::string chunk(size_t(end - start), '\0');
        if (pread(fd, chunk.data(), chunk.size(), start) != ssize_t(chunk.size())) return -1;
        window = chunk + window.substr(0, size_t(std::min<off_t>(overlap, off_t(window.size()))));
        size_t at = window.rfind(terminator);
        if (at != std::string::npos) return start + off_t(at + terminator.size());
        end = start;
    }
    return 0;
}

// Under the lock: what a writer killed in the middle of its record left at the end of
// the file is cut off, so the next record starts where the last whole one ended. Only
// a tail that begins like a record ("Student Name:" in the same form) is cut; anything
// else stays, and the record then starts on a line of its own. Returns the bytes to
// write before the record (a line end, or nothing).
std::string settle_tail(int fd, const std::string& record) {
    const bool plain = !record.empty() && record[0] == 'S';
    const size_t terminator_size = plain ? 2 + ASTERISK_COUNT + 4 : 1 + ASTERISK_COUNT + 2;
    const size_t marker_size = 13;   // "Student Name:"
    if (record.size() < terminator_size + marker_size) return "";
    const std::string terminator = record.substr(record.size() - terminator_size);
    const std::string marker = record.substr(0, marker_size);
    struct stat st;
    if (file_ops.fstat(fd, &st) != 0 || st.st_size == 0) return "";
    const off_t size = st.st_size;
    if (size >= off_t(terminator.size())) {
        std::string tail(terminator.size(), '\0');
        if (pread(fd, tail.data(), tail.size(), size - off_t(tail.size())) == ssize_t(tail.size()) &&
            tail == terminator)
            return "";
    }
    off_t end = end_of_last_record(fd, size, terminator);
    if (end >= 0) {
        std::string head(size_t(std::min<off_t>(size - end, off_t(marker_size))), '\0');
        if (pread(fd, head.data(), head.size(), end) == ssize_t(head.size()) &&
            marker.compare(0, head.size(), head) == 0 && file_ops.ftruncate(fd, end) == 0)
            return "";
    }
    const std::string line_end = plain ? "\r\n" : std::string(1, char('\n' ^ SCORE_KEY_BYTE));
    return line_end;
}

}  // namespace

void set_score_file_host(const ScoreFileHost* host) {
    score_host = host != nullptr ? *host : ScoreFileHost{};
}

bool open_score_file(const std::string& path, ScoreFile& file) {
    file = ScoreFile{};
    file.path = name_for_writing(path);
    file.remote = score_file_is_remote(file.path);
    if (file.remote) return open_remote(path, file);
    int fd = open_for_append(file.path, true);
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
    if (!file.remote) return write_record_bytes(file.fd, bytes, error);
    const std::string before = settle_tail(file.fd, bytes);
    if (file_ops.seek(file.fd, 0, SEEK_END) < 0) {
        if (error) *error = errno;
        return false;
    }
    return write_record_bytes(file.fd, before.empty() ? bytes : before + bytes, error);
}

bool close_score_file(ScoreFile& file) {
    if (file.fd < 0) return true;
    if (file.remote) {
        bool unlocked = false;
        for (int attempt = 0; attempt < ATTEMPTS_PER_SERIES && !unlocked; ++attempt) {
            unlocked = unlock_whole_file(file.fd);
            if (!unlocked && attempt + 1 < ATTEMPTS_PER_SERIES) pause_between_attempts();
        }
        if (!unlocked) {
            quiz_message({"Unable to release access lock on the network score file",
                          file.path.c_str(), "Please have your administrator correct the problem."});
            file.fd = -1;   // stays open and locked; the program's end releases it
            return false;
        }
    }
    bool closed = file_close(file.fd);
    file.fd = -1;
    return closed;
}
