/*
 * Follows a growing score file and draws its records as lines of text. A refresh checks the file,
 * reads the bytes past those already held, unscrambles them and parses the records that have
 * become whole; drawing works from the resulting state alone and never touches the file. The
 * state's size, scanned and parsed are all byte offsets into the same plain text, with parsed <=
 * scanned <= size, so they are reset together when the file is replaced or cut.
 */
#include "nv/watch_table.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

#include "quiz/data/score_key.h"
#include "winlib/platform/cp437.h"
#include "winlib/platform/fileio.h"

namespace {

constexpr size_t STAR_COUNT = 70;   // the closing line of every record

// Leaves device and inode stale, which does no harm: with present false they are not compared. The
// caller sets problem.
void forget(WatchState& s) {
    s.present = false;
    s.size = 0;
    s.plain.clear();
    s.scrambled = false;
    s.scanned = 0;
    s.parsed = 0;
    s.records.clear();
}

// Appends the file's bytes from offset on; false with errno on a read failure.
bool read_from(int fd, size_t offset, std::string& out) {
    // On a failure out may already hold some bytes; watch_refresh drops them and leaves size
    // alone, so the next call reads from the same offset.
    if (file_ops.seek(fd, off_t(offset), SEEK_SET) < 0) return false;
    char buffer[65536];
    for (;;) {
        ssize_t n = file_read_some(fd, buffer, sizeof buffer);
        if (n < 0) return false;
        if (n == 0) return true;
        out.append(buffer, size_t(n));
    }
}

// The line is [from, to) with to at its line feed; a carriage return before that is not counted.
// An empty line fails the length test.
bool is_star_line(const std::string& text, size_t from, size_t to) {
    if (to > from && text[to - 1] == '\r') --to;
    if (to - from != STAR_COUNT) return false;
    for (size_t i = from; i < to; ++i)
        if (text[i] != '*') return false;
    return true;
}

// Parses the records between the last whole one and the newest closing line.
void parse_new_records(WatchState& s) {
    // Two offsets are needed: scanned passes every complete line once, while parsed waits at the
    // start of an unfinished record. If A is whole and B half written, parsed stops after A's
    // stars and scanned goes on into B; once B is closed, it is parsed from its first line.
    size_t whole = s.parsed;
    for (;;) {
        size_t end = s.plain.find('\n', s.scanned);
        if (end == std::string::npos) break;   // a line still being written
        if (is_star_line(s.plain, s.scanned, end)) whole = end + 1;
        s.scanned = end + 1;
    }
    if (whole == s.parsed) return;
    ScoreReader reader;
    score_reader_memory(reader, std::string_view(s.plain).substr(s.parsed, whole - s.parsed));
    while (score_read_line(reader)) {
        // Lines ahead of a student label are skipped; parse_score_record takes over with that line
        // already in the reader.
        if (!line_has_label(reader.line, LABEL_STUDENT)) continue;
        ExportRecord record;
        parse_score_record(reader, record);
        s.records.push_back(std::move(record));
    }
    s.parsed = whole;
}

// Counts bytes as columns, which holds only for code page 437, so cells are padded before shown()
// turns the row into UTF-8.
std::string pad(std::string cp437, size_t width) {
    if (cp437.size() > width) cp437.resize(width);
    cp437.resize(width, ' ');
    return cp437;
}

// Hundredths of a percent from the score text "66.67" (-1 when it is no number).
long score_hundredths(const std::string& text) {
    // "66.67" gives 6667, "66.6" gives 6660 and "5" gives 500; a third decimal is dropped, not
    // rounded. Empty text, a lone "." or trailing characters give -1.
    long whole = 0, fraction = 0;
    int decimals = 0;
    size_t i = 0;
    bool digits = false;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        whole = whole * 10 + (text[i++] - '0');
        digits = true;
        // Stops long before whole * 100 could overflow a 32-bit long.
        if (whole > 1000000) return -1;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            if (decimals < 2) fraction = fraction * 10 + (text[i] - '0'), ++decimals;
            ++i;
            digits = true;
        }
    }
    if (!digits || i != text.size()) return -1;
    while (decimals++ < 2) fraction *= 10;
    return whole * 100 + fraction;
}

// 3725 seconds give "01:02:05".
std::string elapsed_text(uint32_t seconds) {
    if (seconds >= ELAPSED_OVER_100_HOURS) return ">100 hrs";
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02u:%02u:%02u", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    return buffer;
}

std::string start_text(const ExportRecord& r) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u %02u:%02u", unsigned(r.year),
                  unsigned(r.month), unsigned(r.day), unsigned(r.hour), unsigned(r.minute));
    return buffer;
}

// A line of code page 437 characters as UTF-8, cut to width characters.
std::string shown(std::string cp437, size_t width) {
    while (!cp437.empty() && cp437.back() == ' ') cp437.pop_back();
    // Cut while a character is still one byte; in UTF-8 the cut could split one.
    if (cp437.size() > width) cp437.resize(width);
    return text_for_file(cp437);
}

}  // namespace

bool watch_refresh(WatchState& s) {
    const bool had = s.present;
    const size_t had_records = s.records.size();
    const std::string had_problem = s.problem;
    std::string name = s.path;
    struct stat st;
    if (file_ops.stat(name.c_str(), &st) != 0) {
        name = find_existing_file(s.path);
        if (name.empty() || file_ops.stat(name.c_str(), &st) != 0) {
            // Saved at once, since later calls may change errno.
            int error = errno;
            forget(s);
            s.problem = name.empty() ? std::strerror(ENOENT) : std::strerror(error);
            // A file that stays missing with the same message reports no change, so waiting for it
            // causes no redraws.
            return had || had_problem != s.problem;
        }
    }
    if (!S_ISREG(st.st_mode)) {
        forget(s);
        s.problem = S_ISDIR(st.st_mode) ? "is a directory" : "not a plain file";
        return had || had_problem != s.problem;
    }
    // A different inode or a smaller size means the held bytes no longer match: with 900 bytes
    // read and 400 now in the file, all is forgotten and read again from 0.
    const bool same = s.present && st.st_dev == s.device && st.st_ino == s.inode &&
                      uint64_t(st.st_size) >= s.size;
    // A remaining problem prevents this shortcut, so a failed read is tried again even at an
    // unchanged size.
    if (same && uint64_t(st.st_size) == s.size && s.problem.empty()) return false;
    if (!same) forget(s);
    int fd = file_open_read(name);
    if (fd < 0) {
        int error = errno;
        forget(s);
        s.problem = std::strerror(error);
        return had || had_problem != s.problem;
    }
    const size_t old_size = s.size;
    std::string more;
    bool ok = read_from(fd, old_size, more);
    int error = errno;
    file_close(fd);
    if (!ok) {
        s.problem = std::strerror(error);
        return had_problem != s.problem;
    }
    s.problem.clear();
    s.present = true;
    s.found = name;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    // An empty file leaves the choice open until its first byte arrives. The key is a single byte,
    // so each appended piece can be unscrambled without regard to its position.
    if (s.size == 0 && !more.empty()) s.scrambled = uint8_t(more[0]) == SCRAMBLED_S;
    s.size += more.size();
    for (char c : more) s.plain += s.scrambled ? char(uint8_t(c) ^ SCORE_KEY_BYTE) : c;
    parse_new_records(s);
    // Half a record changes nothing shown and gives false; !same covers a replacement that happens
    // to hold as many records.
    return !had || s.records.size() != had_records || !had_problem.empty() || !same;
}

std::vector<std::string> watch_table(const WatchState& s, size_t width, size_t max_rows) {
    std::vector<std::string> lines;
    // The file's own name: the directory is the teacher's to know, the line stays short.
    const std::string name = path_last_component(s.found.empty() ? s.path : s.found);
    if (!s.problem.empty()) {
        lines.push_back(shown(text_from_file(name) + ": " + s.problem + "; waiting for it", width));
        return lines;
    }
    unsigned completed = 0;
    long total = 0;
    unsigned scored = 0;
    bool administrators = false;
    for (const ExportRecord& r : s.records) {
        if (r.termination == "Completed") ++completed;
        long h = score_hundredths(r.score);
        // A score that is no number stays out of the average, though its record is still counted.
        if (h >= 0) {
            total += h;
            ++scored;
        }
        if (!r.administrator.empty()) administrators = true;
    }
    std::string header = text_from_file(name) + ": ";
    const size_t n = s.records.size();
    if (n == 0) {
        header += "no records yet";
    } else {
        header += std::to_string(n) + (n == 1 ? " record, " : " records, ") +
                  std::to_string(completed) + " completed";
        if (scored > 0) {
            // Adding half the divisor rounds to the nearest hundredth: 66.67 and 100.00 give
            // (16667 + 1) / 2 = 8334, shown as 83.34%.
            long average = (total + scored / 2) / long(scored);
            char buffer[48];
            std::snprintf(buffer, sizeof buffer, ", average score %ld.%02ld%%", average / 100,
                          average % 100);
            header += buffer;
        }
    }
    lines.push_back(shown(header, width));
    // Each width here is the row's cell plus its separating space, as 21 for a 20-character
    // student; change both together.
    std::string columns = pad("Student", 21);
    if (administrators) columns += pad("Administrator", 17);
    columns += pad("Score", 8) + pad("Grade", 7) + pad("Termination", 12) + pad("Elapsed", 10) +
               "Started";
    lines.push_back(shown(columns, width));
    size_t listed = 0;
    // Records are in file order, so counting down lists the newest first, and max_rows drops the
    // oldest.
    for (size_t i = n; i-- > 0;) {
        if (max_rows > 0 && listed == max_rows) break;
        const ExportRecord& r = s.records[i];
        std::string row = pad(r.student.empty() ? std::string("(no name)") : r.student, 20) + " ";
        if (administrators) row += pad(r.administrator, 16) + " ";
        row += pad(r.score.empty() ? std::string("?") : r.score + "%", 7) + " " +
               pad(r.grade, 6) + " " + pad(r.termination, 11) + " " +
               pad(elapsed_text(r.elapsed), 9) + " " + start_text(r);
        lines.push_back(shown(row, width));
        ++listed;
    }
    return lines;
}
