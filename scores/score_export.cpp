/*
 * Turns a score file into comma-separated text in one of two shapes. The summary writes one line
 * per record in a single read. The full export is transposed, with a column per record and a row
 * per field or question, so write_score_matrix takes three passes: record fields go to a work file
 * while the matrix is measured, answer cells follow them there in blocks, and the rows are read
 * back in output order. All three passes share one Matrix, whose cell size and offsets must be
 * settled before the second. The command functions at the end open the input, give messages and
 * put the output in place.
 */
#include "scores/score_export.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "data/fixed_text.h"
#include "data/quiz_notify.h"
#include "platform/fileio.h"

namespace {

constexpr int LINES_PER_REFRESH = 25;
constexpr int QUESTIONS_PER_REFRESH = 10;
constexpr size_t ANSWER_MAX = 40;                 // the longest answer a cell keeps
// Bounds the memory for cells in the second pass. It is exceeded only when a single record's cells
// are larger, as a block holds at least one record.
constexpr size_t CELL_BLOCK_BYTES = size_t(1) << 20;
constexpr size_t IO_BLOCK = size_t(64) << 10;
const char* const TITLE = "Exporting";

struct Export {
    ScoreReader& in;
    TextWriter& out;
    const ExportProgress* progress;
    int pass = 1;
    // Starts a full interval below zero so that the first line read is already shown: 1 - (-25) is
    // 26, which reaches the 25 needed. start_pass sets it back for the same reason.
    long last_shown = -LINES_PER_REFRESH;
};

void show(Export& e, const char* label, long number) {
    if (e.progress != nullptr && e.progress->show != nullptr)
        e.progress->show(TITLE, e.pass, label, number);
}

// A null title with pass 0 tells the callback that the display is finished. fail does this before
// its message, so the message does not appear under a running display.
void close_progress(Export& e) {
    if (e.progress != nullptr && e.progress->show != nullptr)
        e.progress->show(nullptr, 0, nullptr, 0);
}

void start_pass(Export& e, int pass) {
    e.pass = pass;
    e.last_shown = -LINES_PER_REFRESH;
}

// False means the end of the input or a read error alike; callers look at in.error after their
// loop to tell them apart.
bool next_line(Export& e) {
    if (!score_read_line(e.in)) return false;
    if (e.in.line_count - e.last_shown >= LINES_PER_REFRESH) {
        e.last_shown = e.in.line_count;
        show(e, "Line", e.in.line_count);
    }
    return true;
}

// A record cut off by the one written after it (score_reader.h): said once the next
// record (or the end) shows it, with the cut-off record's student.
struct CutOffReport {
    long told = 0;
    std::string student;   // of the record before the one starting now
};

// Compares the reader's running count with the one last reported, so a cut is told once. It must
// be called before student is overwritten with the new record's name, because the message is about
// the record before.
void report_cut_off(CutOffReport& c, const ScoreReader& in) {
    if (in.cut_off == c.told) return;
    c.told = in.cut_off;
    quiz_message({"Record cut short in score file", c.student.c_str()});
}

void report_missing() { quiz_message({"Answer matrix was not found"}); }

void report_premature() { quiz_message({"Premature end-of-file on score file"}); }

bool fail(Export& e, const char* text) {
    close_progress(e);
    quiz_message({text});
    return false;
}

// A number as a spreadsheet reads one: an optional sign, digits, an optional decimal
// point with digits.
bool is_number(std::string_view text) {
    size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    }
    // One digit on either side of the point is enough: "5." and ".5" are numbers, while "-", "."
    // and "1e5" are not.
    return digits > 0 && i == text.size();
}

// A spreadsheet takes a cell that begins with one of these as a formula, quoted or
// not; such a cell gets a leading apostrophe, which shows it as text. Numbers (a
// negative one too) stay numbers.
bool needs_neutralising(std::string_view text) {
    if (text.empty()) return false;
    char c = text[0];
    if (c != '=' && c != '+' && c != '-' && c != '@' && c != '\t' && c != '\r') return false;
    // So "-5" is left alone, while "-5 apples" and "=A1" get the apostrophe.
    return !is_number(text);
}

void append_quoted(std::string& out, std::string_view text) {
    out.push_back('"');
    if (needs_neutralising(text)) out.push_back('\'');
    size_t at = 0;
    // Copies the stretches between quotes and doubles each quote: say "hi" becomes "say ""hi""".
    // Without a further quote the position moves past the end of the text and stops the loop.
    while (at < text.size()) {
        size_t quote = text.find('"', at);
        if (quote == std::string_view::npos) quote = text.size();
        out.append(text.data() + at, quote - at);
        if (quote < text.size()) out += "\"\"";
        at = quote + 1;
    }
    out.push_back('"');
}

void append_number(std::string& out, long value) {
    // A 64-bit long needs at most 20 characters with its sign. to_chars writes no terminator, so
    // the end comes from r.ptr.
    char buffer[24];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, r.ptr);
}

void append_two_digits(std::string& out, unsigned value) {
    if (value < 10) out.push_back('0');
    append_number(out, long(value));
}

// A score is written as it stands when it is a number, as in every record the writer
// makes; anything else is quoted so that it stays one column.
void append_score(std::string& out, const std::string& score) {
    if (is_number(score))
        out += score;
    else
        append_quoted(out, score);
}

// ------------------------------------------------------------------ the work file

bool work_seek(int fd, uint64_t offset) {
    return file_ops.seek(fd, off_t(offset), SEEK_SET) == off_t(offset);
}

// Reads the work records in order, a block at a time.
struct RecordStream {
    int fd = -1;
    uint64_t count = 0;
    uint64_t next = 0;
    std::vector<unsigned char> block;
    // Records held in the block and records already handed out from it; when the two are equal the
    // next call has to refill.
    size_t in_block = 0, used = 0;
};

bool stream_start(RecordStream& s) {
    s.next = 0;
    s.in_block = s.used = 0;
    // Rounded down to whole records, so that no record is split between two reads.
    if (s.block.empty()) s.block.resize((IO_BLOCK / WORK_RECORD_SIZE) * WORK_RECORD_SIZE);
    return work_seek(s.fd, 0);
}

// The next record's bytes, or null after a read error.
const unsigned char* stream_next(RecordStream& s) {
    if (s.used == s.in_block) {
        // The last read is cut to the records that remain, since answer cells may follow them in
        // the work file and must not be taken for records.
        uint64_t left = s.count - s.next;
        size_t n = size_t(std::min<uint64_t>(left, s.block.size() / WORK_RECORD_SIZE));
        if (!file_read_exact(s.fd, s.block.data(), n * WORK_RECORD_SIZE)) return nullptr;
        s.in_block = n;
        s.used = 0;
    }
    ++s.next;
    return s.block.data() + (s.used++) * WORK_RECORD_SIZE;
}

}  // namespace

// ------------------------------------------------------------------ pieces

std::string csv_quoted(std::string_view text) {
    std::string out;
    append_quoted(out, text);
    return out;
}

// The twelve names stand in the order in which summary_line writes its values; a column added to
// one has to be added to the other.
std::string summary_header_line() {
    return "\"Student\", \"Database\", \"Score\", \"Grade\", \"Termination\", \"Month\", \"Day\", "
           "\"Year\", \"Hour\", \"Minute\", \"Time\", \"Administrator\"\n";
}

std::string summary_line(const ExportRecord& r) {
    std::string line;
    line += csv_quoted(r.student);
    line += ',';
    line += csv_quoted(r.database);
    line += ',';
    line += csv_quoted(r.score);
    line += ',';
    line += csv_quoted(r.grade);
    line += ',';
    line += csv_quoted(r.termination);
    for (long v : {long(r.month), long(r.day), long(r.year), long(r.hour), long(r.minute),
                   long(r.elapsed)}) {
        line += ',';
        append_number(line, v);
    }
    line += ',';
    line += csv_quoted(r.administrator);
    line += '\n';
    return line;
}

// ------------------------------------------------------------------ the summary

bool write_score_summary(ScoreReader& in, TextWriter& out, const ExportProgress* progress) {
    Export e{in, out, progress};
    start_pass(e, 1);
    bool header = false;
    ExportRecord record;
    CutOffReport cut;
    while (next_line(e)) {
        if (!line_has_label(in.line, SCORE_LABEL_STUDENT)) continue;
        report_cut_off(cut, in);
        // The header waits for the first record, so an input without any record gives no output at
        // all.
        if (!header) text_put(out, summary_header_line());
        header = true;
        parse_score_record(in, record);
        text_put(out, summary_line(record));
        cut.student = record.student;
    }
    // A cut in the last record has no later student line to reveal it, so it is asked for once
    // more here.
    report_cut_off(cut, in);
    close_progress(e);
    // Speaks for reading only. A failed write shows when the caller flushes out.
    return in.error == 0;
}

// ------------------------------------------------------------------ the full export

namespace {

struct Matrix {
    uint64_t records = 0;        // N
    unsigned questions = 0;      // M
    bool answers = false;        // the records carry entered answers
    // Grows in the first pass with the widest heading seen, up to ANSWER_MAX, and is fixed
    // afterwards because cell_size depends on it.
    size_t answer_max = DEFAULT_COLUMN_WIDTH - 1;   // the widest column's answers
    size_t cell_size = 1;        // a code, then answer_max + 1 bytes of text with answers
    uint64_t block_records = 1;  // B: records per block of cells
    uint64_t cells_base = 0;     // where the blocks start in the work file
};

uint64_t block_count_of(const Matrix& m, uint64_t k) {
    // Only the last block can be short: with 2400 records in blocks of 1000, block 2 holds 400.
    return std::min(m.block_records, m.records - k * m.block_records);
}

uint64_t block_offset(const Matrix& m, uint64_t k) {
    // Multiplying by the full block size is right for the last block too, since every block before
    // it is full.
    return m.cells_base + k * m.block_records * m.questions * m.cell_size;
}

// Pass 1: the work records, the largest question count, whether answers are carried.
bool pass_records(Export& e, int work, Matrix& m) {
    start_pass(e, 1);
    std::string pending;
    unsigned char bytes[WORK_RECORD_SIZE];
    ExportRecord record;
    // An answer is kept one character shorter than its column's width. The test for a width above
    // 1 also keeps zero and negative widths out of the unsigned size.
    auto widen = [&](int width) {
        if (width > 1) m.answer_max = std::max(m.answer_max, std::min(ANSWER_MAX, size_t(width - 1)));
    };
    CutOffReport cut;
    while (next_line(e)) {
        if (!line_has_label(e.in.line, SCORE_LABEL_STUDENT)) {
            widen(answer_heading_width(e.in.line));
            continue;
        }
        report_cut_off(cut, e.in);
        parse_score_record(e.in, record);
        cut.student = record.student;
        work_record_bytes(record, bytes);
        // Records are gathered and written in larger pieces. They fill the work file from its
        // start in input order, which is what stream_start and cells_base count on.
        pending.append(reinterpret_cast<const char*>(bytes), WORK_RECORD_SIZE);
        if (pending.size() >= IO_BLOCK) {
            if (!file_write_all(work, pending.data(), pending.size()))
                return fail(e, "Write error on temporary file");
            pending.clear();
        }
        ++m.records;
        m.questions = std::max<unsigned>(m.questions, record.total_questions);
        // One record with typed answers settles the question for the whole export. Later records
        // are read only for their fields and for headings that widen the column.
        if (m.answers) continue;
        // Whether the export carries answers: the line after the first table row.
        int width = 0;
        TableSearch found = find_answer_table(e.in, &width);
        widen(width);
        if (found == TableSearch::not_found) report_missing();
        if (found == TableSearch::end_of_input) report_premature();
        if (found != TableSearch::found) continue;
        next_line(e);   // the row
        if (!next_line(e)) {
            report_premature();
            continue;
        }
        if (line_has_label(e.in.line, SCORE_LABEL_ENTERED)) m.answers = true;
        // The line is handed back because it may be the next record's student line; swallowed
        // here, that record would be missing from the count.
        score_push_back(e.in);
    }
    report_cut_off(cut, e.in);
    if (e.in.error != 0) return fail(e, "Read error on score file");
    if (!pending.empty() && !file_write_all(work, pending.data(), pending.size()))
        return fail(e, "Write error on temporary file");
    close_progress(e);
    return true;
}

// Writes block k (count records) question by question: the segment of question q
// holds the cells of the block's records in order.
bool flush_block(Export& e, int work, const Matrix& m, uint64_t k, std::vector<char>& cells) {
    uint64_t count = block_count_of(m, k);
    size_t segment = size_t(count) * m.cell_size;
    size_t stride = size_t(m.block_records) * m.cell_size;
    // In memory the questions lie a full block apart; a short block is closed up so that its
    // segments touch. With 400 of 1000 records and one-byte cells, question 3 moves from 3000 to
    // 1200. Going upwards never overwrites a segment still to be moved, and question 0 is already
    // in place.
    for (unsigned q = 1; q < m.questions && count < m.block_records; ++q)
        std::memmove(cells.data() + q * segment, cells.data() + q * stride, segment);
    size_t size = segment * m.questions;
    if (!work_seek(work, block_offset(m, k))) return fail(e, "Seek error on temporary file");
    if (!file_write_all(work, cells.data(), size)) return fail(e, "Write error on temporary file");
    // Cleared for the next block, so a question for which a record has no cell keeps code 0 and an
    // empty text, not the values of a record from the block before.
    std::fill(cells.begin(), cells.end(), 0);
    return true;
}

// Pass 2: the cells of every record's answer table.
bool pass_tables(Export& e, int work, Matrix& m) {
    start_pass(e, 2);
    if (!score_reader_rewind(e.in)) return fail(e, "Read error on score file");
    // Must not be zero, as it divides below; write_score_matrix skips this pass when there are no
    // questions.
    const size_t per_record = size_t(m.questions) * m.cell_size;
    // With 50 questions and cells of 42 bytes a record takes 2100 bytes, so up to 499 records
    // share a block.
    m.block_records = std::max<uint64_t>(1, std::min<uint64_t>(m.records, CELL_BLOCK_BYTES / per_record));
    std::vector<char> cells(size_t(m.block_records) * per_record, 0);
    const size_t stride = size_t(m.block_records) * m.cell_size;
    int width = DEFAULT_COLUMN_WIDTH;
    uint64_t record = 0;
    bool any = false;
    auto cell_at = [&](unsigned q, uint64_t r) { return cells.data() + q * stride + r * m.cell_size; };
    while (next_line(e)) {
        if (!line_has_label(e.in.line, SCORE_LABEL_STUDENT)) continue;
        // The index moves on when the next student line appears, not when a record ends, so a
        // record without a table still keeps its column.
        if (any) ++record;
        any = true;
        // Keeps to the layout measured in the first pass if the file has gained records since.
        if (record >= m.records) break;
        uint64_t r = record % m.block_records;
        // The first record of a new block sends out the one before: with blocks of 1000, record
        // index 1000 writes block 0. The last block has no such successor and is written after the
        // loop.
        if (r == 0 && record != 0 && !flush_block(e, work, m, record / m.block_records - 1, cells))
            return false;
        TableSearch found = find_answer_table(e.in, &width);
        if (found == TableSearch::not_found) {
            report_missing();
            continue;
        }
        if (found == TableSearch::end_of_input) {
            report_premature();
            break;
        }
        while (next_line(e)) {
            std::string_view line = e.in.line;
            if (line_has_label(line, SCORE_LABEL_STUDENT)) {
                // Handed back so that the outer loop sees it and starts the next record.
                score_push_back(e.in);
                break;
            }
            long first;
            size_t label;
            if (!parse_table_row(line, &first, &label)) continue;
            for (int k = 0; k < 10; ++k) {
                long q = first + k;
                // A row has ten places and its last ones may lie beyond the final question; those
                // are dropped, as they have no room in the block. The codes are taken before
                // next_line moves on, because line is only a view of the reader's line.
                if (q < long(m.questions)) *cell_at(unsigned(q), r) = char(cell_code(line, label, width, k));
            }
            if (!m.answers) continue;
            if (!next_line(e)) {
                report_premature();
                break;
            }
            if (!line_has_label(e.in.line, SCORE_LABEL_ENTERED)) {
                // The line under a row need not hold answers: it may be another row or the next
                // student, so it goes back to be judged by the inner loop.
                score_push_back(e.in);
                continue;
            }
            for (int k = 0; k < 10; ++k) {
                long q = first + k;
                if (q >= long(m.questions)) continue;
                std::string text = cell_text(e.in.line, ENTERED_LABEL_LENGTH, width, k);
                char* cell = cell_at(unsigned(q), r) + 1;
                // Clears the text but not the code byte before it. As at most answer_max bytes are
                // copied in, a zero byte always remains at the end.
                std::memset(cell, 0, m.answer_max + 1);
                std::memcpy(cell, text.data(), std::min(text.size(), m.answer_max));
            }
        }
    }
    if (e.in.error != 0) return fail(e, "Read error on score file");
    if (m.records > 0 && !flush_block(e, work, m, (m.records - 1) / m.block_records, cells))
        return false;
    close_progress(e);
    return true;
}

void flush_piece(TextWriter& out, std::string& piece, bool force) {
    if (force || piece.size() >= IO_BLOCK) {
        text_put(out, piece);
        piece.clear();
    }
}

// One of the ten field rows, from a work record's bytes.
void field_value(std::string& out, int field, const unsigned char* b) {
    switch (field) {
    case 0: append_quoted(out, work_text(b, WORK_AT_STUDENT)); break;
    case 1: append_quoted(out, work_text(b, WORK_AT_DATABASE)); break;
    case 2: append_score(out, std::string(work_text(b, WORK_AT_SCORE))); break;
    case 3: append_quoted(out, work_text(b, WORK_AT_GRADE)); break;
    case 4:
        out += '"';
        append_two_digits(out, work_u16(b, WORK_AT_MONTH));
        out += '/';
        append_two_digits(out, work_u16(b, WORK_AT_DAY));
        out += '/';
        // The date is month, day and two-digit year: 7 March 2005 becomes "03/07/05".
        append_two_digits(out, unsigned(work_u16(b, WORK_AT_YEAR) % 100));
        out += '"';
        break;
    case 5:
        out += '"';
        append_two_digits(out, work_u16(b, WORK_AT_HOUR));
        out += ':';
        append_two_digits(out, work_u16(b, WORK_AT_MINUTE));
        out += '"';
        break;
    case 6: append_quoted(out, work_text(b, WORK_AT_TERMINATION)); break;
    case 7: append_number(out, work_u16(b, WORK_AT_PRESENTED)); break;
    case 8: append_number(out, long(work_elapsed(b))); break;
    default: append_quoted(out, work_text(b, WORK_AT_ADMINISTRATOR)); break;
    }
}

// Pass 3: the rows.
bool pass_rows(Export& e, int work, const Matrix& m) {
    start_pass(e, 3);
    std::string piece;
    RecordStream stream;
    stream.fd = work;
    stream.count = m.records;
    // Each field row reads all work records again from the first. That costs ten readings but
    // holds only one block of records in memory.
    for (int field = 0; field < 10; ++field) {
        if (!stream_start(stream)) return fail(e, "Seek error on temporary file");
        for (uint64_t i = 0; i < m.records; ++i) {
            const unsigned char* bytes = stream_next(stream);
            if (bytes == nullptr) return fail(e, "Read error on temporary file");
            if (i != 0) piece += ',';
            field_value(piece, field, bytes);
            flush_piece(e.out, piece, false);
        }
        piece += '\n';
    }
    stream.block = std::vector<unsigned char>();
    std::vector<char> segment(size_t(m.block_records) * m.cell_size);
    // Rounds up: 2400 records in blocks of 1000 give 2399 / 1000 + 1 = 3. Zero is handled apart
    // because the unsigned subtraction would wrap.
    const uint64_t blocks = m.records == 0 ? 0 : (m.records - 1) / m.block_records + 1;
    for (unsigned q = 0; q < m.questions; ++q) {
        if (q % QUESTIONS_PER_REFRESH == 0) show(e, "Question", long(q) + 1);
        // With answers each question gets two rows, the codes first and the typed texts below,
        // each made by a walk over all blocks.
        for (int row = 0; row < (m.answers ? 2 : 1); ++row) {
            for (uint64_t k = 0; k < blocks; ++k) {
                uint64_t count = block_count_of(m, k);
                size_t size = size_t(count) * m.cell_size;
                // The step between questions is this block's own segment size, matching the way
                // flush_block closes up a short block.
                if (!work_seek(work, block_offset(m, k) + q * size))
                    return fail(e, "Seek error on temporary file");
                if (!file_read_exact(work, segment.data(), size))
                    return fail(e, "Read error on temporary file");
                for (uint64_t r = 0; r < count; ++r) {
                    const char* cell = segment.data() + r * m.cell_size;
                    // Only the very first record goes without a comma; the first of a later block
                    // still needs one, as the row runs on across blocks.
                    if (k != 0 || r != 0) piece += ',';
                    if (row == 0) {
                        // Read as unsigned so that a code above 127 would not be written as a
                        // negative number.
                        append_number(piece, static_cast<unsigned char>(cell[0]));
                    } else {
                        append_quoted(piece, std::string_view(cell + 1, strnlen(cell + 1, m.answer_max)));
                    }
                }
                flush_piece(e.out, piece, false);
            }
            piece += '\n';
        }
    }
    flush_piece(e.out, piece, true);
    close_progress(e);
    return true;
}

}  // namespace

// The work file must be empty, at its start, and open for both reading and writing; it stays the
// caller's to close.
bool write_score_matrix(ScoreReader& in, TextWriter& out, int work, const ExportProgress* progress) {
    Export e{in, out, progress};
    Matrix m;
    if (!pass_records(e, work, m)) return false;
    // Both values need the results of the first pass. With answers of up to 40 characters a cell
    // is 1 + 40 + 1 = 42 bytes: the code, the text and a closing zero.
    m.cell_size = m.answers ? 1 + m.answer_max + 1 : 1;
    m.cells_base = m.records * WORK_RECORD_SIZE;
    if (m.questions > 0 && !pass_tables(e, work, m)) return false;
    return pass_rows(e, work, m);
}

// ------------------------------------------------------------------ the commands

namespace {

// Opens the input; -1 after its message.
int open_input(const std::string& input, ScoreReader& reader) {
    std::string found = find_existing_file(input);
    int fd = found.empty() || !file_exists(found) ? -1 : file_open_read(found);
    if (fd < 0) {
        quiz_message({"Input file not found", input.c_str()});
        return -1;
    }
    score_reader_file(reader, fd);
    if (score_reader_empty(reader)) {
        file_close(fd);
        // A read failure also ends up here, and the reader's error tells it from a file that is
        // really empty.
        quiz_message({reader.error != 0 ? "Input file not found" : "Input file is empty",
                      input.c_str()});
        return -1;
    }
    return fd;
}

// The export of an open input into out (not yet flushed); false after the message.
bool export_open_input(const std::string& input, ScoreReader& reader, TextWriter& out,
                       const ExportProgress* progress, bool full) {
    if (!full) {
        bool ok = write_score_summary(reader, out, progress);
        // The summary writer gives no message for a read error, so it is given here;
        // write_score_matrix gives its own through fail.
        if (!ok) quiz_message({"Read error on score file", input.c_str()});
        return ok;
    }
    int work = make_temp_file(nullptr);
    if (work < 0) {
        quiz_message({"Unable to create temporary file for matrix conversion"});
        return false;
    }
    bool ok = write_score_matrix(reader, out, work, progress);
    file_close(work);
    return ok;
}

bool run_export(const std::string& input, std::string* output_path, const ExportProgress* progress,
                bool full) {
    std::string output = replace_extension(input, fixed_text(17));   // .PRN
    // Set before anything can fail, so the caller has the name even when the export does not
    // succeed.
    if (output_path != nullptr) *output_path = output;
    ScoreReader reader;
    // The input is opened before the output is begun, so a missing or empty input leaves an
    // earlier export as it was.
    int fd = open_input(input, reader);
    if (fd < 0) return false;
    ReplaceFile file;
    if (!replace_begin(file, output)) {
        file_close(fd);
        quiz_message({"Cannot open output file", output.c_str()});
        return false;
    }
    TextWriter out;
    out.file = &file;
    bool ok = export_open_input(input, reader, out, progress, full);
    file_close(fd);
    if (!ok) {
        replace_abort(file);
        return false;
    }
    // The buffered text has to reach the file before it is committed; when the flush fails the
    // commit is not tried.
    if (!text_flush(out) || !replace_commit(file)) {
        replace_abort(file);
        quiz_message({"Write error on export file"});
        return false;
    }
    return true;
}

}  // namespace

bool export_score_summary(const std::string& input, std::string* output_path,
                          const ExportProgress* progress) {
    return run_export(input, output_path, progress, false);
}

bool export_score_file(const std::string& input, std::string* output_path,
                       const ExportProgress* progress) {
    return run_export(input, output_path, progress, true);
}

// Writes to the caller's own writer without a replacement file, so text already passed on is not
// taken back when the export fails.
bool export_score_into(const std::string& input, TextWriter& out, bool full,
                       const ExportProgress* progress) {
    ScoreReader reader;
    int fd = open_input(input, reader);
    if (fd < 0) return false;
    bool ok = export_open_input(input, reader, out, progress, full);
    file_close(fd);
    if (ok && !text_flush(out)) {
        quiz_message({"Write error on export file"});
        ok = false;
    }
    return ok;
}
