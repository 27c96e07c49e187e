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

#include "data/quiz_notify.h"
#include "formats/score_record.h"
#include "scores/network_lock.h"
#include "platform/cp437.h"
#include "platform/fileio.h"
#include "platform/keys.h"
#include "platform/signals.h"

namespace {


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
        if (head.size() < SCORE_LABEL_WIDTH) head.resize(SCORE_LABEL_WIDTH, ' ');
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
    std::string head = std::string("\n") + SCORE_LABEL_ANSWERS + "  ";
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
            row += printf_text("%9s ", SCORE_LABEL_ENTERED);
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

std::string score_record_text(const ScoreRecord& r) {
    RecordText t;
    t.line(SCORE_LABEL_STUDENT, r.student);
    t.line(SCORE_LABEL_DATABASE, r.title);
    t.line(SCORE_LABEL_SCORE, r.final_score);
    t.line(SCORE_LABEL_GRADE, !r.grade.empty() ? r.grade : "(none)");
    t.line(SCORE_LABEL_TERMINATION, r.termination);
    t.out.push_back('\n');
    t.line(SCORE_LABEL_STARTED, format_long_date(r.started));
    t.line(SCORE_LABEL_COMPLETED, format_long_date(r.completed));
    t.line(SCORE_LABEL_ELAPSED, score_elapsed_text(r.elapsed));
    t.out.push_back('\n');
    if (r.administrator[0] != '\0') t.line(SCORE_LABEL_ADMINISTRATOR, r.administrator);

    // The path as the file system names it: already UTF-8 as a rule.
    const std::string& path = r.database_path;
    t.line(SCORE_LABEL_DATABASE_FILE, "");
    t.out.pop_back();
    t.out += is_valid_utf8(path) ? path : text_for_file(path);
    t.out.push_back('\n');

    if (r.sample_limit != 0)
        t.line(SCORE_LABEL_TOTAL,
               printf_text("%u of %u (randomly selected at %s time)", r.sample_limit,
                           r.question_count, r.subset_at_compile_time ? "compile" : "run"));
    else
        t.line(SCORE_LABEL_TOTAL, printf_text("%u", r.question_count));
    t.line(SCORE_LABEL_POSSIBLE, printf_text("%lu", (unsigned long)r.possible_points));
    t.line(SCORE_LABEL_AWARDED, printf_text("%lu", (unsigned long)r.points));
    answer_matrix(t, r);
    t.out += score_closing_text();
    return t.out;
}

std::string score_record_bytes(const ScoreRecord& record, bool scrambled) {
    return score_encode(score_record_text(record), scrambled);
}

bool score_file_takes_records(const std::string& path) {
    const char* const RECORD_START = SCORE_LABEL_STUDENT;
    constexpr size_t START_SIZE = SCORE_RECORD_START_SIZE;
    const std::string name = path_last_component(path);
    if (name.size() < 4 || strcasecmp(name.c_str() + name.size() - 4, ".SCR") != 0) return false;
    const std::string target = name_for_writing(path);
    struct stat st;
    if (file_ops.stat(target.c_str(), &st) != 0) return errno == ENOENT;   // new
    if (!S_ISREG(st.st_mode)) return false;
    if (st.st_size == 0) return true;
    int fd = file_open_read(target);
    // A file the student may append to but not read (a teacher's 0620 file) cannot be
    // looked into: its name is all that tells, and it is a score file's.
    if (fd < 0) return errno == EACCES;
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
//
// Every writer, on a network drive or not, follows one protocol: open the file, take the
// whole-file lock, cut off what a writer killed in the middle of its record left, write
// the record at the end of the file as found under the lock, fsync, unlock, close. On a
// local drive the lock is simply waited for; on a network drive it is had in series of
// ten attempts of about a second each, each a blocking wait that ends the moment the
// holder lets go.

namespace {

constexpr int ATTEMPTS_PER_SERIES = 10;
constexpr int ATTEMPT_MS = 1000;
// How far back from the end of the file the end of the last whole record is looked
// for (beyond the length of the record being written, which a record cut off by a
// killed writer of the same quiz does not exceed): whatever lies before stays.
constexpr off_t TAIL_SEARCH = 1 << 20;

ScoreFileHost score_host;

bool stop_waiting() { return break_flag || terminate_flag; }

bool default_pause(int milliseconds) {
    // In slices, so that a break or a termination signal ends it soon.
    for (int waited = 0; waited < milliseconds; waited += 50) {
        if (stop_waiting()) return false;
        struct timespec step = {0, 50 * 1000 * 1000};
        nanosleep(&step, nullptr);
    }
    return !stop_waiting();
}

// The length of the pause after an attempt that could not even open the file: 17 to 27
// ticks of 55 ms (0.93 to 1.48 s), drawn from a generator of this process alone (seeded
// by its pid and the clock), so that students of a lab do not all try again together.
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

// After an attempt that waited its whole time for the lock: the clock brought up to
// date, no further pause. False when a break or a termination signal came.
bool after_waiting() {
    if (score_host.after_wait != nullptr) return score_host.after_wait();
    return !stop_waiting();
}

int attempt_ms() { return score_host.attempt_ms > 0 ? score_host.attempt_ms : ATTEMPT_MS; }

bool ask_try_again(const std::string& path) {
    const char* lines[] = {"Unable to obtain exclusive access to the network score file",
                           path.c_str(), "Do you wish to try again?", nullptr};
    return score_host.ask_try_again != nullptr && score_host.ask_try_again(lines);
}

bool is_permission_error(int error) { return error == EACCES || error == EPERM; }

// A failure that trying again a second later does not mend: no access, a planted link,
// something that is no plain file, a read-only file system.
bool is_lasting_error(int error) {
    return is_permission_error(error) || error == ELOOP || error == EINVAL || error == EISDIR ||
           error == EROFS;
}

// "Unable to update score file" / path / the reason when it is one a student can pass
// on ("permission denied") / "Please report score manually".
void report_unable_because(const std::string& path, int error) {
    if (is_permission_error(error))
        quiz_message({"Unable to update score file", path.c_str(), "permission denied",
                      "Please report score manually"});
    else
        report_unable(path);
}

int open_retrying_eintr(const std::string& path, int flags, mode_t mode) {
    int fd;
    do {
        fd = file_ops.open(path.c_str(), flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The existing file, for reading and writing when we may read it (what a killed writer
// left at its end is read back under the lock), else for writing only.
int open_existing(const std::string& name, int flags, bool* readable) {
    *readable = true;
    int fd = open_retrying_eintr(name, O_RDWR | flags, 0);
    if (fd < 0 && errno == EACCES) {
        fd = open_retrying_eintr(name, O_WRONLY | flags, 0);
        *readable = false;
    }
    return fd;
}

// Opens the score file to append to, created when missing. Through a link only when the
// link is the user's or root's (resolve_write_target); the end of the chain is opened
// with O_NOFOLLOW, and anything but a plain file is refused (EINVAL), so a FIFO or a
// device never takes a record. An existing file is opened without O_CREAT (a sticky
// directory's protection refuses O_CREAT on another user's file); a new one gets the
// write bits its directory gives, whatever the umask (shared_create_mode), so that the
// next student of the class can append. -1 with errno set on failure.
int open_score_descriptor(const std::string& path, bool* readable) {
    std::string name;
    int error = 0;
    if (!resolve_write_target(path, &name, &error)) {
        errno = error;
        return -1;
    }
    const int flags = O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    for (int round = 0; round < 3; ++round) {
        int fd = open_existing(name, flags, readable);
        if (fd < 0) {
            if (errno != ENOENT) return -1;
            fd = open_retrying_eintr(name, O_RDWR | O_CREAT | O_EXCL | flags, 0666);
            if (fd < 0) {
                if (errno == EEXIST) continue;   // another student made it meanwhile
                return -1;
            }
            *readable = true;
            file_ops.fchmod(fd, shared_create_mode(name));
        }
        struct stat st;
        if (file_ops.fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            file_close(fd);
            errno = EINVAL;
            return -1;
        }
        return fd;
    }
    errno = EEXIST;
    return -1;
}

enum class Series { locked, busy, unsupported, interrupted, failed };

// Whether the locked descriptor is still the file the path names: a file replaced or
// removed while we waited for its lock (a decode puts a new file in its place) would
// take the record into a file nobody reads.
bool still_named(int fd, const std::string& path) {
    std::string name;
    int error = 0;
    struct stat held, named;
    if (!resolve_write_target(path, &name, &error)) return false;
    if (file_ops.fstat(fd, &held) != 0 || file_ops.stat(name.c_str(), &named) != 0) return false;
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// How often a file found replaced under the lock is opened again before the attempt
// counts as failed.
constexpr int REOPENS = 3;

// The lock of a file on a local drive: waited for as long as its holder keeps it, the
// clock kept up to date meanwhile; a break or a termination signal ends the wait after
// the attempt in progress.
Series wait_for_lock(int fd) {
    for (;;) {
        LockResult r = lock_whole_file_within(fd, attempt_ms());
        if (r == LockResult::locked) return Series::locked;
        if (r == LockResult::unsupported) return Series::unsupported;
        if (!after_waiting()) return Series::interrupted;
    }
}

// One series of attempts at the network file: opened and locked whole (the descriptor in
// *fd), or why not. *error holds the errno of an open that failed for good.
Series lock_series(const std::string& path, int* fd, bool* readable, int* error) {
    for (int attempt = 0; attempt < ATTEMPTS_PER_SERIES; ++attempt) {
        int opened = open_score_descriptor(path, readable);
        if (opened >= 0) {
            LockResult r = lock_whole_file_within(opened, attempt_ms());
            for (int again = 0; r == LockResult::locked && !still_named(opened, path); ++again) {
                file_close(opened);
                opened = again < REOPENS ? open_score_descriptor(path, readable) : -1;
                if (opened < 0) break;
                r = lock_whole_file_within(opened, attempt_ms());
            }
            if (opened < 0) {
                if (!pause_between_attempts()) return Series::interrupted;
                continue;
            }
            if (r == LockResult::locked) {
                *fd = opened;
                return Series::locked;
            }
            file_close(opened);
            if (r == LockResult::unsupported) return Series::unsupported;
            if (!after_waiting()) return Series::interrupted;
        } else {
            if (is_lasting_error(errno)) {
                *error = errno;
                return Series::failed;
            }
            if (!pause_between_attempts()) return Series::interrupted;
        }
    }
    return Series::busy;
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (file_ops.stat(a.c_str(), &sa) == 0 && file_ops.stat(b.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    // Not both there: the same name in the same directory is the same file.
    if (path_last_component(a) != path_last_component(b)) return false;
    if (file_ops.stat(path_directory(a).c_str(), &sa) != 0 ||
        file_ops.stat(path_directory(b).c_str(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// A file on a local drive (or the fallback): opened and its lock waited for, opened
// again when it was replaced meanwhile. -1 with *why set (interrupted, or failed with
// errno set).
int open_and_wait(const std::string& path, bool* readable, bool* locked, Series* why) {
    for (int again = 0; again <= REOPENS; ++again) {
        int fd = open_score_descriptor(path, readable);
        if (fd < 0) {
            *why = Series::failed;
            return -1;
        }
        Series s = wait_for_lock(fd);
        if (s == Series::interrupted) {
            file_close(fd);
            *why = s;
            return -1;
        }
        if (s == Series::locked && !still_named(fd, path)) {
            file_close(fd);
            continue;
        }
        *locked = s == Series::locked;
        return fd;
    }
    *why = Series::busy;
    return -1;
}

// The file of the same name in the current directory, when the network one cannot be
// had: opened and locked as every score file is. Never the file that just failed (the
// current directory may be the network one). -1 when it cannot be had.
int open_fallback(const std::string& failed, std::string& opened, bool* readable, bool* locked) {
    char cwd[PATH_MAX];
    std::string name = path_last_component(failed);
    std::string local = file_ops.getcwd(cwd, sizeof cwd) != nullptr ? std::string(cwd) + "/" + name : name;
    local = name_for_writing(local);
    if (same_file(local, failed)) return -1;
    Series why;
    int fd = open_and_wait(local, readable, locked, &why);
    if (fd < 0) return -1;
    opened = local;
    return fd;
}

bool open_remote(const std::string& path, ScoreFile& file) {
    int error = 0;
    for (;;) {
        int fd = -1;
        Series s = lock_series(file.path, &fd, &file.readable, &error);
        if (s == Series::locked) {
            file.fd = fd;
            file.locked = true;
            return true;
        }
        if (s == Series::unsupported) {
            quiz_message({"Unable to obtain exclusive access to the network score file",
                          path.c_str(), "SHARE.EXE is not loaded!"});
            break;
        }
        // Interrupted, the record is not lost: it goes to the local file at once.
        if (s == Series::failed || s == Series::interrupted || !ask_try_again(path)) break;
    }
    std::string local;
    bool locked = false;
    int fd = open_fallback(file.path, local, &file.readable, &locked);
    if (fd < 0) {
        report_unable_because(path, error);
        return false;
    }
    if (is_permission_error(error))
        quiz_message({"Unable to update score file", path.c_str(), "permission denied"});
    const std::string shown = text_from_file(local);
    quiz_message({"The score will be written to the local file", shown.c_str(),
                  "Please write this down and give it to your administrator.",
                  "All subsequent attempts will retry the network."});
    file.fd = fd;
    file.path = local;
    file.remote = false;
    file.locked = locked;
    return true;
}

// Reads size bytes at offset through the file table (the descriptor appends, so its
// offset matters only to reads).
bool read_at(int fd, std::string& out, off_t offset, size_t size) {
    out.assign(size, '\0');
    if (file_ops.seek(fd, offset, SEEK_SET) != offset) return false;
    return file_read_some(fd, out.data(), size) == ssize_t(size);
}

// The end of the last whole record in the file, searched backwards from its end but
// no further than limit bytes: the offset just past the last terminator, 0 when the
// file holds none, -1 when there is none within the limit or on a read error.
off_t end_of_last_record(int fd, off_t size, const std::string& terminator, off_t limit) {
    constexpr off_t CHUNK = 64 * 1024;
    const off_t overlap = off_t(terminator.size()) - 1;
    const off_t floor = size > limit ? size - limit : 0;
    std::string window, chunk;
    off_t end = size;
    while (end > floor) {
        off_t start = end - floor > CHUNK ? end - CHUNK : floor;
        if (!read_at(fd, chunk, start, size_t(end - start))) return -1;
        window = chunk + window.substr(0, size_t(std::min<off_t>(overlap, off_t(window.size()))));
        size_t at = window.rfind(terminator);
        if (at != std::string::npos) return start + off_t(at + terminator.size());
        end = start;
    }
    return floor == 0 ? 0 : -1;
}

// Under the lock: what a writer killed in the middle of its record left at the end of
// the file is cut off, so the next record starts where the last whole one ended. Only
// a tail that begins like a record ("Student Name:" in the same form) is cut; anything
// else stays, and the record then starts on a line of its own. Returns the bytes to
// write before the record (a line end, or nothing).
std::string settle_tail(int fd, const std::string& record) {
    const bool plain = !record.empty() && record[0] == 'S';
    const size_t terminator_size = score_closing_text().size() + (plain ? 3 : 0);   // CR LF
    const size_t marker_size = SCORE_RECORD_START_SIZE;
    if (record.size() < terminator_size + marker_size) return "";
    const std::string terminator = record.substr(record.size() - terminator_size);
    const std::string marker = record.substr(0, marker_size);
    struct stat st;
    if (file_ops.fstat(fd, &st) != 0 || st.st_size == 0) return "";
    const off_t size = st.st_size;
    std::string tail;
    if (size >= off_t(terminator.size()) &&
        read_at(fd, tail, size - off_t(terminator.size()), terminator.size()) && tail == terminator)
        return "";
    off_t end = end_of_last_record(fd, size, terminator, TAIL_SEARCH + off_t(record.size()));
    if (end >= 0) {
        std::string head;
        if (read_at(fd, head, end, size_t(std::min<off_t>(size - end, off_t(marker_size)))) &&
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
    // A local file system without such locks still appends safely (O_APPEND, one write).
    Series why = Series::failed;
    int fd = open_and_wait(file.path, &file.readable, &file.locked, &why);
    if (fd < 0) {
        report_unable_because(path, why == Series::failed ? errno : 0);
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
    const std::string before = file.locked && file.readable ? settle_tail(file.fd, bytes) : "";
    if (file_ops.seek(file.fd, 0, SEEK_END) < 0) {
        if (error) *error = errno;
        return false;
    }
    return write_record_bytes(file.fd, before.empty() ? bytes : before + bytes, error);
}

bool close_score_file(ScoreFile& file) {
    if (file.fd < 0) return true;
    if (file.locked && file.remote) {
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
    } else if (file.locked) {
        // Closing the only descriptor of the description drops the lock in any case.
        unlock_whole_file(file.fd);
    }
    bool closed = file_close(file.fd);
    file.fd = -1;
    return closed;
}
