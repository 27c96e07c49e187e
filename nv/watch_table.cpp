/*
 * Follows a growing score file and turns its whole records into lines of text. watch_refresh
 * compares the file's identity and size with the state and has read_more take in the bytes past
 * the size already read. feed cuts them into lines, line_done settles lines in which two records
 * may run together, and take_line builds records that wait in the parser until a closing line
 * moves them into the state. watch_table and watch_foot format that state without opening the
 * file, so a refresh has to come first. print_watch_table reads the file again, stretch by
 * stretch, from the offsets the refresh left.
 */
#include "nv/watch_table.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

#include "formats/score_record.h"
#include "platform/cp437.h"
#include "platform/fileio.h"
#include "platform/visible_text.h"

namespace {

constexpr size_t READ_BLOCK = size_t(256) << 10;

// Cuts or fills to exactly width bytes. In code page 437 a byte is a character, so this must
// happen before the text becomes UTF-8, or the columns would drift.
std::string pad(std::string cp437, size_t width) {
    if (cp437.size() > width) cp437.resize(width);
    cp437.resize(width, ' ');
    return cp437;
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
    // Cut while a character is still one byte; after the conversion a cut could split a UTF-8
    // sequence.
    if (cp437.size() > width) cp437.resize(width);
    return text_for_file(cp437);
}

// A text from the file, with its control characters as escapes when visible.
std::string from_file(const std::string& cp437, bool visible) {
    return visible ? visible_escapes(cp437, false, false) : cp437;
}


// A score that gives a negative number of hundredths is left out of both score_total and scored,
// so it does not pull the average down; the record itself still counts.
void count(WatchCounts& c, const ExportRecord& r) {
    ++c.records;
    if (r.termination == "Completed") ++c.completed;
    long h = score_hundredths(r.score);
    if (h >= 0) {
        c.score_total += uint64_t(h);
        ++c.scored;
    }
    if (!r.administrator.empty()) c.administrators = true;
    tally_record(c.tally, r);
}

void add_counts(WatchCounts& into, const WatchCounts& c) {
    into.records += c.records;
    into.completed += c.completed;
    into.scored += c.scored;
    into.score_total += c.score_total;
    into.administrators = into.administrators || c.administrators;
    tally_merge(into.tally, c.tally);
}

// The line feed is already gone from raw, but a file with CR LF line ends leaves the carriage
// return, which would hide the closing line.
bool is_star_line(const std::string& raw) {
    size_t n = raw.size();
    if (n > 0 && raw[n - 1] == '\r') --n;
    return score_is_closing_line(std::string_view(raw.data(), n));
}

// Where the records a closing line makes whole go.
struct WholeSink {
    std::deque<ExportRecord>* records;   // the newest kept, at most keep
    size_t keep;                         // 0: all of them
    WatchCounts* counts;
};

// With keep 1000, the 1001st record pushes the oldest out; with 0 the deque grows without limit,
// so the caller must bound what it feeds.
void keep_record(std::deque<ExportRecord>& records, size_t keep, ExportRecord&& r) {
    records.push_back(std::move(r));
    if (keep != 0 && records.size() > keep) records.pop_front();
}

// One whole line of the file (its bytes in p.raw, without the line feed).
void take_line(WatchParser& p, const WholeSink& sink, uint64_t end_offset) {
    if (is_star_line(p.raw)) {
        // open_counts holds the records already dropped from open. With 1200 begun since the last
        // closing line, 200 are added here and 1000 in the loop, so the totals are right although
        // fewer records are kept.
        add_counts(*sink.counts, p.open_counts);
        for (ExportRecord& r : p.open) {
            // Counting comes before keep_record, which moves the record's texts away.
            count(*sink.counts, r);
            keep_record(*sink.records, sink.keep, std::move(r));
        }
        p.open.clear();
        p.open_counts = WatchCounts{};
        p.in_record = false;
        // No record is open at this offset, which is why a new parser can start reading from it.
        p.whole_end = end_offset;
        p.raw.clear();
        return;
    }
    score_line_text(p.raw, p.line);
    p.raw.clear();
    if (line_has_label(p.line, SCORE_LABEL_STUDENT)) {
        // The oldest record begun since the last closing line has all the fields it
        // will get: only its counts are kept when there are too many to keep.
        if (p.open.size() == WATCH_KEPT_RECORDS) {
            count(p.open_counts, p.open.front());
            p.open.pop_front();
        }
        p.open.emplace_back();
        record_fields_start(p.fields, p.open.back(), p.line);
        p.in_record = true;
        return;
    }
    // Lines before the first student label, or between a closing line and the next one, belong to
    // no record and are dropped.
    if (p.in_record) record_fields_line(p.fields, p.open.back(), p.line);
}

// A whole line in p.raw: taken, or held when it may hold the start of a record written
// after a cut-off one, which the next line (its "Database Name:") tells.
void line_done(WatchParser& p, const WholeSink& sink, uint64_t end_offset) {
    if (p.holding) {
        p.holding = false;
        // take_line works on p.raw and clears it, so the new line is set aside while the held one
        // is dealt with.
        std::string next = std::move(p.raw);
        if (line_has_label(next, SCORE_LABEL_DATABASE)) {
            // The held line was two: the part before held_at finishes the cut-off record, and the
            // part from held_at on is taken below as the first line of a new one.
            p.raw = p.held.substr(0, p.held_at);
            take_line(p, sink, end_offset);
            p.raw = p.held.substr(p.held_at);
        } else {
            p.raw = std::move(p.held);
        }
        take_line(p, sink, end_offset);
        p.raw = std::move(next);
    }
    // The line that settled the held one goes through the same test, since it may itself have to
    // be held.
    size_t glued = glued_record_start(p.raw);
    if (glued != std::string::npos) {
        p.held = std::move(p.raw);
        p.held_at = glued;
        p.holding = true;
        p.raw.clear();
        return;
    }
    take_line(p, sink, end_offset);
}

// The bytes of the file from offset on (already unscrambled).
void feed(WatchParser& p, const WholeSink& sink, const char* bytes, size_t size, uint64_t offset) {
    size_t i = 0;
    while (i < size) {
        const void* lf = std::memchr(bytes + i, '\n', size - i);
        size_t take = lf ? size_t(static_cast<const char*>(lf) - (bytes + i)) : size - i;
        // Bytes past the limit are not stored, but i still moves over them, so the offsets given
        // to line_done stay true to the file. A line without its line feed stays in raw and is
        // continued by the next call.
        if (p.raw.size() < SCORE_LINE_LIMIT)
            p.raw.append(bytes + i, std::min(take, SCORE_LINE_LIMIT - p.raw.size()));
        i += take;
        if (lf) {
            ++i;
            line_done(p, sink, offset + i);
            p.line_start = offset + i;
        }
    }
}

// Leaves path, found and problem alone; callers that report a failure set problem afterwards.
void forget(WatchState& s) {
    s.present = false;
    s.size = 0;
    s.scrambled = false;
    s.parser = WatchParser{};
    s.counts = WatchCounts{};
    s.records.clear();
    s.stretches.clear();
    s.since_stretch = 0;
}

// Reads the file from the state's size on; false with errno on a read failure.
bool read_more(WatchState& s, int fd) {
    if (file_ops.seek(fd, off_t(s.size), SEEK_SET) < 0) return false;
    std::vector<char> buffer(READ_BLOCK);
    WholeSink sink{&s.records, WATCH_KEPT_RECORDS, &s.counts};
    for (;;) {
        ssize_t n = file_read_some(fd, buffer.data(), buffer.size());
        if (n < 0) return false;
        if (n == 0) return true;
        // The first byte can be judged only at offset 0, so the answer is kept for later blocks
        // and later refreshes.
        if (s.size == 0)
            s.scrambled = s.parser.scrambled = score_first_byte_scrambled(uint8_t(buffer[0]));
        if (s.scrambled) score_xor(buffer.data(), size_t(n));
        const uint64_t before = s.counts.records;
        feed(s.parser, sink, buffer.data(), size_t(n), s.size);
        // Moved on only after the block is parsed: size is both the next seek position and the
        // measure of what the parser has seen, and the two must agree.
        s.size += uint64_t(n);
        if (s.stretches.empty()) s.stretches.push_back(0);
        s.since_stretch += s.counts.records - before;
        // Records are added up per block, so a stretch can be longer than the limit: 700 whole
        // records from one block and 600 from the next make 1300 before the boundary is set.
        if (s.since_stretch >= WATCH_KEPT_RECORDS) {
            s.stretches.push_back(s.parser.whole_end);
            s.since_stretch = 0;
        }
        // A short block ends this pass. If the file holds more by then, its size differs from
        // s.size and the next refresh goes on from there.
        if (size_t(n) < buffer.size()) return true;
    }
}

// The widths, each with one space after it, must match the column names in watch_table: 20 and 1
// here are the 21 of "Student" there.
std::string record_row(const ExportRecord& r, bool administrators, bool visible) {
    std::string row =
        pad(r.student.empty() ? std::string("(no name)") : from_file(r.student, visible), 20) + " ";
    if (administrators) row += pad(from_file(r.administrator, visible), 16) + " ";
    row += pad(r.score.empty() ? std::string("?") : from_file(r.score, visible) + "%", 7) + " " +
           pad(from_file(r.grade, visible), 6) + " " + pad(from_file(r.termination, visible), 11) +
           " " + pad(score_elapsed_text(r.elapsed), 9) + " " + start_text(r);
    return row;
}

}  // namespace

bool watch_refresh(WatchState& s) {
    const bool had = s.present;
    const uint64_t had_records = s.counts.records;
    const std::string had_problem = s.problem;
    std::string name = s.path;
    struct stat st;
    if (file_ops.stat(name.c_str(), &st) != 0) {
        name = find_existing_file(s.path);
        if (name.empty() || file_ops.stat(name.c_str(), &st) != 0) {
            // Saved at once, as later calls may change errno.
            int error = errno;
            forget(s);
            s.problem = name.empty() ? std::strerror(ENOENT) : std::strerror(error);
            // True only when the display would differ, so a file that stays missing does not cause
            // a redraw at every look.
            return had || had_problem != s.problem;
        }
    }
    if (!S_ISREG(st.st_mode)) {
        forget(s);
        s.problem = S_ISDIR(st.st_mode) ? "is a directory" : "not a plain file";
        return had || had_problem != s.problem;
    }
    // A file put in place of the old one has another inode or device, and a size below what was
    // read means it was cut; either way the parsed state no longer fits and reading starts over.
    const bool same = s.present && st.st_dev == s.device && st.st_ino == s.inode &&
                      uint64_t(st.st_size) >= s.size;
    // After a failed read the problem is still set, so the file is tried again even at an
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
    bool ok = read_more(s, fd);
    int error = errno;
    file_close(fd);
    // What was parsed before the failure stays. If the file was present before, the next call
    // resumes at s.size; if not, present is still false and the next call starts from the
    // beginning.
    if (!ok) {
        s.problem = std::strerror(error);
        return had_problem != s.problem;
    }
    s.problem.clear();
    s.present = true;
    s.found = name;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    // Growth alone is not a change: half a record appended moves s.size but leaves the record
    // count, and so the table, as it was.
    return !had || s.counts.records != had_records || !had_problem.empty() || !same;
}

std::vector<std::string> watch_table(const WatchState& s, size_t width, size_t max_rows, bool visible) {
    std::vector<std::string> lines;
    // The file's own name: the directory is the teacher's to know, the line stays short.
    const std::string name = from_file(text_from_file(path_last_component(s.found.empty() ? s.path : s.found)), visible);
    if (!s.problem.empty()) {
        lines.push_back(shown(name + ": " + s.problem + "; waiting for it", width));
        return lines;
    }
    const WatchCounts& c = s.counts;
    std::string header = name + ": ";
    if (c.records == 0) {
        header += "no records yet";
    } else {
        header += std::to_string(c.records) + (c.records == 1 ? " record, " : " records, ") +
                  std::to_string(c.completed) + " completed";
        if (c.scored > 0) {
            // Rounds to the nearest hundredth in integers: scores of 85.00 and 90.01 give (17501 +
            // 1) / 2 = 8751, shown as 87.51%.
            uint64_t average = (c.score_total + c.scored / 2) / c.scored;
            char buffer[48];
            std::snprintf(buffer, sizeof buffer, ", average score %llu.%02llu%%",
                          static_cast<unsigned long long>(average / 100),
                          static_cast<unsigned long long>(average % 100));
            header += buffer;
        }
    }
    lines.push_back(shown(header, width));
    std::string columns = pad("Student", 21);
    if (c.administrators) columns += pad("Administrator", 17);
    columns += pad("Score", 8) + pad("Grade", 7) + pad("Termination", 12) + pad("Elapsed", 10) +
               "Started";
    lines.push_back(shown(columns, width));
    size_t listed = 0;
    // The newest record is at the back, so the walk runs backwards and a row limit leaves out the
    // oldest.
    for (size_t i = s.records.size(); i-- > 0;) {
        if (max_rows > 0 && listed == max_rows) break;
        lines.push_back(shown(record_row(s.records[i], c.administrators, visible), width));
        ++listed;
    }
    return lines;
}

std::vector<std::string> watch_foot(const WatchState& s, size_t width, bool visible) {
    std::vector<std::string> lines;
    if (!s.problem.empty() || s.counts.records == 0) return lines;
    for (const std::string& line : class_figure_lines(s.counts.tally))
        lines.push_back(shown(from_file(line, visible), width));
    return lines;
}

bool print_watch_table(WatchState& s, FILE* out, bool visible) {
    constexpr size_t WIDTH = 1000;
    std::vector<std::string> heading = watch_table(s, WIDTH, 0, visible);
    // With a problem there is just one line, and the minimum keeps resize from adding an empty
    // one.
    heading.resize(std::min<size_t>(heading.size(), 2));   // the rows follow from the file
    for (const std::string& line : heading) std::fprintf(out, "%s\n", line.c_str());
    if (!s.problem.empty() || s.counts.records == 0) return s.problem.empty();
    int fd = file_open_read(s.found);
    if (fd < 0) {
        s.problem = std::strerror(errno);
        return false;
    }
    std::vector<char> buffer(READ_BLOCK);
    std::deque<ExportRecord> records;
    WatchCounts counts;
    // Bytes after the last closing line belong to records not yet whole and are not printed.
    const uint64_t end = s.parser.whole_end;
    bool ok = true;
    // Stretches go last to first, but each is parsed forwards and its records printed backwards,
    // which gives newest first with one stretch in memory at a time.
    for (size_t k = s.stretches.size(); k-- > 0 && ok;) {
        const uint64_t from = s.stretches[k];
        const uint64_t to = k + 1 < s.stretches.size() ? s.stretches[k + 1] : end;
        // A boundary set at the very last closing line leaves an empty stretch: with offsets 0 and
        // 50000 and an end of 50000, only 0 to 50000 is read.
        if (from >= to) continue;
        WatchParser p;
        // Taken from the state, because a stretch after the first does not begin with the file's
        // first byte.
        p.scrambled = s.scrambled;
        records.clear();
        WholeSink sink{&records, 0, &counts};
        for (uint64_t at = from; at < to && ok;) {
            // Never reads past the stretch, or records of the following one would be printed
            // twice.
            size_t want = size_t(std::min<uint64_t>(buffer.size(), to - at));
            ssize_t n = file_ops.seek(fd, off_t(at), SEEK_SET) < 0 ? -1 : file_read_some(fd, buffer.data(), want);
            if (n <= 0) {
                ok = false;
                s.problem = n < 0 ? std::strerror(errno) : "the file was cut short";
                break;
            }
            if (s.scrambled) score_xor(buffer.data(), size_t(n));
            feed(p, sink, buffer.data(), size_t(n), at);
            at += uint64_t(n);
        }
        for (size_t i = records.size(); i-- > 0;)
            std::fprintf(out, "%s\n", shown(record_row(records[i], s.counts.administrators, visible), WIDTH).c_str());
    }
    file_close(fd);
    if (ok)
        for (const std::string& line : watch_foot(s, WIDTH, visible)) std::fprintf(out, "%s\n", line.c_str());
    return ok;
}
