/*
 * Reads score files back, line by line, and turns their records into ExportRecord fields and
 * answer cells. A ScoreReader takes bytes block by block from a descriptor or from memory, undoes
 * the scrambling, and hands out one cleaned line at a time in r.line. The usual path is
 * score_read_line until a student line, parse_score_record for the labelled fields, then
 * find_answer_table and the row and cell functions. The parsers share that one current line, and a
 * line that belongs to the next step is put back with score_push_back. A record whose end was cut
 * off, with the next one glued to it, is split while reading.
 */
#include "scores/score_reader.h"

#include <cerrno>
#include <cstring>
#include <strings.h>
#include <unistd.h>

#include "data/fixed_text.h"
#include "formats/score_record.h"
#include "platform/cp437.h"
#include "platform/fileio.h"


namespace {

constexpr size_t BLOCK = size_t(64) << 10;

const char* const MONTHS[12] = {"January", "February", "March",     "April",   "May",      "June",
                                "July",    "August",   "September", "October", "November", "December"};

// Fills the block; false when the source has nothing more.
bool refill(ScoreReader& r) {
    // Once the end or an error was met, at_end stays set until the reader is rewound or set up
    // again, so the source is not asked a second time.
    if (r.at_end) return false;
    r.position = 0;
    r.end = 0;
    if (r.fd < 0) {
        size_t from = size_t(r.consumed);
        // consumed doubles as the offset into memory; the inner min keeps the subtraction from
        // wrapping below zero if the offset ever lies past the end.
        size_t n = std::min(BLOCK, r.memory.size() - std::min(from, r.memory.size()));
        if (n == 0) {
            r.at_end = true;
            return false;
        }
        r.block.assign(r.memory.data() + from, r.memory.data() + from + n);
        r.end = n;
    } else {
        r.block.resize(BLOCK);
        ssize_t n = file_read_some(r.fd, r.block.data(), BLOCK);
        if (n <= 0) {
            // A read error ends the input just as the real end does, so r.error is the only thing
            // that tells the two apart. EIO stands in when errno was left at 0, so that an error
            // is never stored as 0.
            if (n < 0) r.error = errno != 0 ? errno : EIO;
            r.at_end = true;
            return false;
        }
        r.end = size_t(n);
    }
    // The very first byte decides the form for the whole source. It has to be looked at before the
    // XOR below changes the block, and later blocks reuse the answer.
    if (!r.started) {
        r.started = true;
        r.scrambled = score_first_byte_scrambled(uint8_t(r.block[0]));
    }
    if (r.scrambled) score_xor(r.block.data(), r.end);
    r.consumed += r.end;
    return true;
}

// Tests eight bytes at once: the mask picks the top bit of each byte, which is set just for values
// of 0x80 and up. memcpy is used because the text need not be aligned for a 64-bit load. The
// second loop takes the last 0 to 7 bytes.
bool all_ascii(const std::string& s) {
    const char* p = s.data();
    size_t n = s.size(), i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, p + i, 8);
        if (word & 0x8080808080808080ull) return false;
    }
    for (; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) >= 0x80) return false;
    return true;
}

// Folds ASCII letters only, whatever the locale: 'S' (83) gives 's' (115).
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

// The decimal number at the start of text (after blanks and a sign), as the run time's
// string-to-integer conversion reads it; values beyond 32 bits are cut.
long leading_number(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    long value = 0;
    // Digits past the limit are skipped, not added, so a long run of them cannot overflow: value
    // stays below 10^12 and is then cut to 4294967295.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        if (value < 100000000000L) value = value * 10 + (text[i] - '0');
    if (value > 0xFFFFFFFFL) value = 0xFFFFFFFFL;
    return negative ? -value : value;
}

// substr throws when the start lies past the end; this gives an empty text instead, which
// leading_number reads as 0.
std::string_view rest_from(std::string_view text, size_t at) {
    return at < text.size() ? text.substr(at) : std::string_view();
}

// The words of a value (runs of characters between blanks).
std::vector<std::string_view> words_of(std::string_view text) {
    // Only blanks separate, so punctuation stays on its word ("2," in a date). The views point
    // into text, and no word is empty, so the first character of a word may be read without a
    // check.
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        size_t start = i;
        while (i < text.size() && text[i] != ' ') ++i;
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    return words;
}

std::string cut(std::string_view text, size_t max) {
    return std::string(text.substr(0, std::min(text.size(), max)));
}

// Keeps the low 16 bits: 65537 becomes 1.
uint16_t u16(long value) { return uint16_t(value); }

}  // namespace

void score_reader_file(ScoreReader& r, int fd) {
    r = ScoreReader{};
    // The descriptor is read from where it stands; only a rewind seeks to the start.
    r.fd = fd;
}

void score_reader_memory(ScoreReader& r, std::string_view bytes) {
    r = ScoreReader{};
    r.memory = bytes;
}

bool score_reader_empty(ScoreReader& r) {
    // Before the first read this has to load a block to find out. The block is kept, so the next
    // line read still starts at the first byte. A read error also counts as empty, with r.error
    // set.
    if (!r.started) return !refill(r);
    return r.consumed == 0;
}

bool score_reader_rewind(ScoreReader& r) {
    // On a failed seek the reader keeps its place and only the error is noted. Memory needs no
    // seek, since the reset below takes consumed back to 0.
    if (r.fd >= 0 && file_ops.seek(r.fd, 0, SEEK_SET) != 0) {
        r.error = errno != 0 ? errno : EIO;
        return false;
    }
    int fd = r.fd;
    std::string_view memory = r.memory;
    std::vector<char> block = std::move(r.block);   // keeps its memory for the next pass
    // The reset also drops lines read ahead, a pushed-back line, the counts and the scrambled
    // flag, which is worked out again from the first byte.
    r = ScoreReader{};
    r.fd = fd;
    r.memory = memory;
    r.block = std::move(block);
    return true;
}

namespace {

// The next raw line (without its line feed) into out; false at the end of the input.
bool read_raw_line(ScoreReader& r, std::string& out) {
    out.clear();
    // Tells an empty line (true, out empty) from the end of the input (false). A last line without
    // a line feed is still returned.
    bool any = false;
    bool ended = false;
    while (!ended) {
        if (r.position >= r.end && !refill(r)) break;
        any = true;
        const char* start = r.block.data() + r.position;
        size_t available = r.end - r.position;
        const void* lf = std::memchr(start, '\n', available);
        size_t take = lf ? size_t(static_cast<const char*>(lf) - start) : available;
        // What exceeds SCORE_LINE_LIMIT is dropped but still consumed below, so a file without
        // line feeds cannot fill the memory and the next line starts in the right place.
        if (out.size() < SCORE_LINE_LIMIT)
            out.append(start, std::min(take, SCORE_LINE_LIMIT - out.size()));
        r.position += take;
        if (lf) {
            ++r.position;
            ended = true;
        }
    }
    return any;
}

}  // namespace

// Finds a student label in the middle of a line, where a new record was appended to an unfinished
// line: " 0.50Student Name: ..." gives 5. A line that begins with the label is an ordinary record
// start and gives npos.
size_t glued_record_start(std::string_view line) {
    if (line_has_label(line, SCORE_LABEL_STUDENT)) return std::string_view::npos;
    const size_t n = std::strlen(SCORE_LABEL_STUDENT);
    for (size_t at = 1; at + n <= line.size(); ++at)
        if (lower(line[at]) == 's' && strncasecmp(line.data() + at, SCORE_LABEL_STUDENT, n) == 0) return at;
    return std::string_view::npos;
}

bool score_read_line(ScoreReader& r) {
    // The pushed-back line is still in r.line, already converted, so nothing is read. line_cut_off
    // also keeps the value it had for that line.
    if (r.pushed_back) {
        r.pushed_back = false;
        ++r.line_count;
        return true;
    }
    r.line_cut_off = false;
    // Lines read ahead come before anything still in the block, or the order of the file would be
    // lost.
    if (!r.ahead.empty()) {
        r.raw = std::move(r.ahead.front());
        r.ahead.erase(r.ahead.begin());
    } else if (!read_raw_line(r, r.raw)) {
        return false;
    }
    size_t glued = glued_record_start(r.raw);
    if (glued != std::string::npos) {
        // Read on one line to tell a record written after a cut-off one.
        std::string next;
        if (r.ahead.empty() && read_raw_line(r, next)) r.ahead.push_back(std::move(next));
        // The label alone proves nothing, as a name or path may contain it. Only when a database
        // line follows is the line split; otherwise it stays whole and the line read ahead simply
        // comes next.
        if (!r.ahead.empty() && line_has_label(r.ahead.front(), SCORE_LABEL_DATABASE)) {
            // The tail goes in front of the database line, so the new record is read in order. It
            // must be copied out before resize cuts it off raw.
            r.ahead.insert(r.ahead.begin(), r.raw.substr(glued));
            r.raw.resize(glued);
            r.line_cut_off = true;
            ++r.cut_off;
        }
    }
    score_line_text(r.raw, r.line);
    ++r.line_count;
    return true;
}

// Uses raw up: every carriage return is removed, wherever it stands, and the swap leaves the old
// content of line in raw. Only a line with a byte of 0x80 or more takes the way through
// text_from_file.
void score_line_text(std::string& raw, std::string& line) {
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    if (std::memchr(raw.data(), '\r', raw.size()) != nullptr) {
        size_t out = 0;
        for (char c : raw)
            if (c != '\r') raw[out++] = c;
        raw.resize(out);
    }
    if (all_ascii(raw))
        line.swap(raw);
    else
        line = text_from_file(raw);
}

// Holds one line only, and relies on r.line being unchanged until the next read. The count is
// taken back because reading the line again adds it once more.
void score_push_back(ScoreReader& r) {
    r.pushed_back = true;
    --r.line_count;
}

bool line_has_label(std::string_view line, const char* label) {
    // Comparing the first letter rejects most lines cheaply; the full comparison ignores case too.
    if (line.empty() || lower(line[0]) != lower(label[0])) return false;
    size_t n = std::strlen(label);
    return line.size() >= n && strncasecmp(line.data(), label, n) == 0;
}

// Does not check the label, only skips its length and the blanks after it, so call line_has_label
// first. The result is a view into line and is empty when nothing follows the label.
std::string_view label_value(std::string_view line, const char* label) {
    size_t i = std::min(line.size(), std::strlen(label));
    while (i < line.size() && line[i] == ' ') ++i;
    return line.substr(i);
}

// ------------------------------------------------------------------ one record

uint32_t parse_elapsed(std::string_view value) {
    if (value.substr(0, 4) == ">100") return ELAPSED_OVER_100_HOURS;
    // Reads fixed columns 0, 3 and 6 of hh:mm:ss: "12:34:56" gives 43200 + 2040 + 56 = 45296.
    // Missing parts count as 0.
    long seconds = leading_number(rest_from(value, 0)) * 3600 + leading_number(rest_from(value, 3)) * 60 +
                   leading_number(rest_from(value, 6));
    return uint32_t(seconds);
}

void parse_start_date(std::string_view value, ExportRecord& record) {
    // "Sunday, January 2, 2000, 3:05:09 pm" gives six words; leading_number stops at the comma or
    // colon, so 2, 2000, 3 and 5 come out. An unknown month stays 1 and missing numbers become 0.
    std::vector<std::string_view> words = words_of(value);
    // words[0] is the day name.
    record.month = 1;
    if (words.size() > 1) {
        for (int m = 0; m < 12; ++m) {
            size_t n = std::strlen(MONTHS[m]);
            if (words[1].size() >= n && strncasecmp(words[1].data(), MONTHS[m], n) == 0) {
                record.month = uint16_t(m + 1);
                break;
            }
        }
    }
    long day = words.size() > 2 ? leading_number(words[2]) : 0;
    long year = words.size() > 3 ? leading_number(words[3]) : 0;
    long hour = 0, minute = 0;
    if (words.size() > 4) {
        hour = leading_number(words[4]);
        size_t colon = words[4].find(':');
        if (colon != std::string_view::npos) minute = leading_number(words[4].substr(colon + 1));
    }
    // To the 24-hour clock: 3 pm becomes 15, 12 pm stays 12 and 12 am becomes 0.
    if (words.size() > 5 && (words[5][0] == 'p' || words[5][0] == 'P'))
        hour = hour == 12 ? 12 : hour + 12;
    else if (hour == 12)
        hour = 0;
    record.day = u16(day);
    record.year = u16(year);
    record.hour = u16(hour);
    record.minute = u16(minute);
}

void parse_total_questions(std::string_view value, ExportRecord& record) {
    std::vector<std::string_view> words = words_of(value);
    long presented = words.empty() ? 0 : leading_number(words[0]);
    long total = presented;
    // "50 of 200 (randomly selected at run time)" gives 50 presented and 200 in total; a plain
    // "50" gives 50 for both.
    if (words.size() > 2 && words[1] == "of") total = leading_number(words[2]);
    record.presented = u16(presented);
    record.total_questions = u16(total);
}

// Expects the student line in r.line. Stops when all the needed fields were seen, at the next
// student line (put back for the next record) or at the end of the input; fields not met keep
// their defaults.
void parse_score_record(ScoreReader& r, ExportRecord& record) {
    RecordFields fields;
    record_fields_start(fields, record, r.line);
    while (!record_fields_done(fields) && score_read_line(r)) {
        if (line_has_label(r.line, SCORE_LABEL_STUDENT)) {
            score_push_back(r);
            break;
        }
        record_fields_line(fields, record, r.line);
    }
}

void record_fields_start(RecordFields& fields, ExportRecord& record, std::string_view line) {
    fields = RecordFields{};
    record = ExportRecord{};
    record.student = cut(label_value(line, SCORE_LABEL_STUDENT), EXPORT_NAME_MAX);
}

bool record_fields_done(const RecordFields& fields) { return fields.seen == RecordFields::ALL; }

void record_fields_line(RecordFields& fields, ExportRecord& record, std::string_view line) {
    enum { DATABASE = 1, SCORE = 2, GRADE = 4, TERMINATION = 8, ELAPSED = 16, STARTED = 32,
       TOTAL = 64 };
    int& seen = fields.seen;
    // Later lines are ignored once the set is full, so nothing further down can overwrite a field.
    // Before that, a repeated label replaces the earlier value.
    if (seen == RecordFields::ALL) return;
    if (line_has_label(line, SCORE_LABEL_DATABASE)) {
        record.database = cut(label_value(line, SCORE_LABEL_DATABASE), EXPORT_DATABASE_MAX);
        seen |= DATABASE;
    } else if (line_has_label(line, SCORE_LABEL_SCORE)) {
        std::string_view v = label_value(line, SCORE_LABEL_SCORE);
        // Without a percent sign find gives npos, and min then keeps the whole value; "87.50%"
        // becomes "87.50".
        record.score = cut(v.substr(0, std::min(v.size(), v.find('%'))), EXPORT_SCORE_MAX);
        seen |= SCORE;
    } else if (line_has_label(line, SCORE_LABEL_GRADE)) {
        record.grade = cut(label_value(line, SCORE_LABEL_GRADE), EXPORT_GRADE_MAX);
        seen |= GRADE;
    } else if (line_has_label(line, SCORE_LABEL_TERMINATION)) {
        record.termination = cut(label_value(line, SCORE_LABEL_TERMINATION), EXPORT_TERMINATION_MAX);
        seen |= TERMINATION;
    } else if (line_has_label(line, SCORE_LABEL_ELAPSED)) {
        record.elapsed = parse_elapsed(label_value(line, SCORE_LABEL_ELAPSED));
        seen |= ELAPSED;
    } else if (line_has_label(line, SCORE_LABEL_STARTED)) {
        parse_start_date(label_value(line, SCORE_LABEL_STARTED), record);
        seen |= STARTED;
    } else if (line_has_label(line, SCORE_LABEL_TOTAL)) {
        parse_total_questions(label_value(line, SCORE_LABEL_TOTAL), record);
        seen |= TOTAL;
    } else if (line_has_label(line, SCORE_LABEL_ADMINISTRATOR)) {
        // Sets no bit, because a record without an administrator has no such line and would
        // otherwise never be complete. In a written record it stands before the total, so it is
        // still read in time.
        record.administrator = cut(label_value(line, SCORE_LABEL_ADMINISTRATOR), EXPORT_NAME_MAX);
    }
}

// ------------------------------------------------------------------ the answer table

int answer_heading_width(std::string_view line) {
    if (!line_has_label(line, SCORE_LABEL_ANSWERS)) return 0;
    size_t i = std::strlen(SCORE_LABEL_ANSWERS);
    size_t position_of_1 = 0, position_of_2 = 0;
    // Wants the numbers 1 to 8 in order, so that other text after the label is not taken for a
    // heading. As 1 and 2 are both one digit wide, the distance between them is the cell width,
    // however the cells are aligned.
    for (int expected = 1; expected <= 8; ++expected) {
        while (i < line.size() && line[i] == ' ') ++i;
        size_t start = i;
        long value = 0;
        while (i < line.size() && line[i] >= '0' && line[i] <= '9' && i - start < 6)
            value = value * 10 + (line[i++] - '0');
        if (i == start || value != expected) return 0;
        if (expected == 1) position_of_1 = start;
        if (expected == 2) position_of_2 = start;
    }
    size_t width = position_of_2 - position_of_1;
    // A cell needs at least one separating blank and one character, hence 2 as the least width; 0
    // means no heading.
    return width >= 2 && width <= 4096 ? int(width) : 0;
}

namespace {

size_t digits_at(std::string_view line, size_t i) {
    size_t start = i;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
    return i - start;
}

// The span of cell k, clipped to the line.
std::string_view cell_span(std::string_view line, size_t label_length, int width, int k) {
    if (width < 2 || k < 0) return std::string_view();
    // The added 1 skips the blank that leads each right-aligned cell. With a label length of 10
    // and width 6, cell 0 is columns 11 to 15 and cell 1 is columns 17 to 21.
    size_t start = label_length + 1 + size_t(k) * size_t(width);
    if (start >= line.size()) return std::string_view();
    return line.substr(start, size_t(width - 1));
}

}  // namespace

// Stops with the first table row put back, so the caller's next read gets it. A student line first
// means this record has no table, and it is put back too. *width is written only when a heading is
// met, so the caller should set it beforehand.
TableSearch find_answer_table(ScoreReader& r, int* width) {
    while (score_read_line(r)) {
        std::string_view line = r.line;
        long first;
        size_t label;
        if (parse_table_row(line, &first, &label)) {
            score_push_back(r);
            return TableSearch::found;
        }
        if (line_has_label(line, SCORE_LABEL_STUDENT)) {
            score_push_back(r);
            return TableSearch::not_found;
        }
        int w = answer_heading_width(line);
        if (w != 0 && width != nullptr) *width = w;
    }
    return TableSearch::end_of_input;
}

// "0011-0020 " gives first question 10 (counted from 0) and label length 10, the blank included.
// The outputs are written only on success.
bool parse_table_row(std::string_view line, long* first_question, size_t* label_length) {
    size_t a = digits_at(line, 0);
    if (a < 4 || a >= line.size() || line[a] != '-') return false;
    size_t b = digits_at(line, a + 1);
    if (b < 4) return false;
    size_t end = a + 1 + b;
    if (end < line.size() && line[end] != ' ') return false;
    if (a > 9) return false;   // no quiz holds that many questions
    long first = 0;
    for (size_t i = 0; i < a; ++i) first = first * 10 + (line[i] - '0');
    if (first < 1) return false;
    *first_question = first - 1;
    *label_length = end + 1;
    return true;
}

// The first telling character decides: 3 for points, 2 for wrong, 1 for unanswered. 0 is a blank
// cell or one past the end of the line, so " 1.00" gives 3 and "  ---" gives 2.
int cell_code(std::string_view line, size_t label_length, int width, int k) {
    for (char c : cell_span(line, label_length, width, k)) {
        if ((c >= '0' && c <= '9') || c == '.') return 3;
        if (c == '-') return 2;
        if (c == '?') return 1;
    }
    return 0;
}

// Removes only the blanks that align the cell to the right; blanks at its end stay.
std::string cell_text(std::string_view line, size_t label_length, int width, int k) {
    std::string_view span = cell_span(line, label_length, width, k);
    size_t i = 0;
    while (i < span.size() && span[i] == ' ') ++i;
    return std::string(span.substr(i));
}
