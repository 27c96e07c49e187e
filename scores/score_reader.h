// The one reader of score files (the format of score_file.h) for every program that
// reads them back: the decode utility's test of the form, the summary and the full
// export, and command-line tools.
//
// Reading:
//   - The first byte decides the form: the scrambled "S" (formats/score_record.h) means every byte
//     is combined with the key byte first; otherwise bytes are taken as they are.
//   - A line ends at a line feed; carriage returns are dropped. Whole lines are kept
//     (up to LINE_LIMIT bytes, far beyond any line a record holds; the rest of a longer
//     line is skipped). A line that is valid UTF-8 is converted to the PC character set,
//     any other line is taken as PC characters, so positions count characters.
//   - One line can be pushed back; the next read returns it again.
//   - A record starts only at "Student Name:" at the start of a line. A writer that was
//     stopped in the middle of its record leaves a line without its end, and the next
//     record's "Student Name:" then follows on that line: such a line (one that does
//     not begin with the label, holds it further on, and is followed by a line that
//     begins with "Database Name:", the line every record has next) is read as two, the
//     cut-off record's last line (line_cut_off is set for it) and the next record's
//     first, so that the record after a cut-off one is never taken as part of it.
//   - Labels ("Student Name:", ...) are compared without regard to case over their own
//     length at the start of a line; a value is the rest of the line with leading blanks
//     skipped.
#pragma once
#include "formats/export_record.h"
#include "formats/score_record.h"
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ScoreReader {
    int fd = -1;                  // the file read, -1 for a text in memory
    std::string_view memory;      // the text when fd is -1
    std::vector<char> block;      // bytes read and not yet taken
    size_t position = 0;
    size_t end = 0;
    uint64_t consumed = 0;        // bytes taken from the source so far
    bool started = false;         // the form is known
    bool scrambled = false;
    bool at_end = false;          // the source has no more bytes
    int error = 0;                // errno of a failed read (the reading then ends)
    std::string raw;              // the line being read
    std::string line;             // the last line read, in the PC character set
    bool pushed_back = false;
    long line_count = 0;          // lines read, drives the progress display
    std::vector<std::string> ahead;   // raw lines read ahead, next first (at most two)
    long cut_off = 0;             // records found cut off by the record after them
    bool line_cut_off = false;    // the last line read is the end of such a record
};

constexpr size_t SCORE_LINE_LIMIT = size_t(64) << 10;

// Starts reading a file (positioned at its start) or a text in memory.
void score_reader_file(ScoreReader& reader, int fd);
void score_reader_memory(ScoreReader& reader, std::string_view bytes);
// True when the input holds no byte at all (reads the first block when needed).
bool score_reader_empty(ScoreReader& reader);
// Back to the first line (a file is seeked to 0). False when the seek fails.
bool score_reader_rewind(ScoreReader& reader);
// The next line into reader.line; false at the end of the input (or a read error).
bool score_read_line(ScoreReader& reader);
void score_push_back(ScoreReader& reader);
// A line's bytes as read (without its line feed) into the line the reader gives: its
// carriage returns dropped, UTF-8 converted to the PC character set. raw is used up.
void score_line_text(std::string& raw, std::string& line);

// The record's labels (SCORE_LABEL_*) are those of formats/score_record.h.
bool line_has_label(std::string_view line, const char* label);
// Where a record cut off by the one written after it shows in a line (raw bytes or
// text): the position of a "Student Name:" after the line's start, in a line that does
// not begin with one; npos otherwise. Whether it is one is told by the next line
// (line_has_label(next, SCORE_LABEL_DATABASE)).
size_t glued_record_start(std::string_view line);
// The value after the label, leading blanks skipped.
std::string_view label_value(std::string_view line, const char* label);

// ------------------------------------------------------------------ one record

// What the exports take from a record (ExportRecord) and its work record are in
// formats/export_record.h.

// Parses the record whose "Student Name:" line reader.line holds: reads on until the
// seven fields (database, score, grade, termination, elapsed time, start, total
// questions) were seen, a line begins with "Student Name:" (pushed back for the next
// record), or the input ends. The "Administrator:" line is taken when it comes first.
void parse_score_record(ScoreReader& reader, ExportRecord& record);

// The same a line at a time, for a reader of its own (one that gets its lines as they
// are appended): start at the "Student Name:" line, then give the record's following
// lines (up to the next "Student Name:" line) until done.
struct RecordFields {
    static constexpr int ALL = 127;
    int seen = 0;
};
void record_fields_start(RecordFields& fields, ExportRecord& record, std::string_view line);
void record_fields_line(RecordFields& fields, ExportRecord& record, std::string_view line);
bool record_fields_done(const RecordFields& fields);

// The values of single lines (exposed for tests):
// "hh:mm:ss" -> seconds; ">100 hrs" -> 360000.
uint32_t parse_elapsed(std::string_view value);
// "Wednesday, September 7, 1994, 3:05:09 pm" -> month 9, day 7, year 1994, hour 15,
// minute 5 (12 am is hour 0, 12 pm hour 12; an unknown month counts as January).
void parse_start_date(std::string_view value, ExportRecord& record);
// "20 of 50 (randomly ...)" -> 20 and 50; "12" -> 12 and 12.
void parse_total_questions(std::string_view value, ExportRecord& record);

// ------------------------------------------------------------------ the answer table

enum class TableSearch { found, not_found, end_of_input };
// Reads lines up to the first table row of the current record, which is pushed back.
// On the way the column width is taken from the "Answers:" heading whose numbers read
// 1 to 8 (the distance from the "1" to the "2"); *width keeps its value when there is
// none. A "Student Name:" line before any row gives not_found (the line is pushed
// back); the end of the input gives end_of_input.
TableSearch find_answer_table(ScoreReader& reader, int* width);
// The column width an "Answers:" heading gives; 0 for any other line.
int answer_heading_width(std::string_view line);
constexpr int DEFAULT_COLUMN_WIDTH = 6;   // before any heading: export length 5

// A table row "0001-0010 " (at least four digits, '-', at least four digits, then a
// blank or the end of the line): the first question (zero-based) and the length of the
// label with its blank. False for any other line.
bool parse_table_row(std::string_view line, long* first_question, size_t* label_length);
// Cell k (0-9) of a row whose cells start after a label of label_length characters:
// the width - 1 characters from label_length + 1 + k * width. The code of a points
// row: 3 when the first digit, '.', '-' or '?' of the span is a digit or '.', 2 for
// '-', 1 for '?', 0 for none. The text of an " Entered:" row: the span without its
// leading blanks.
int cell_code(std::string_view line, size_t label_length, int width, int k);
std::string cell_text(std::string_view line, size_t label_length, int width, int k);
// The label length of an " Entered:" row ("%9s " of "Entered:").
constexpr size_t ENTERED_LABEL_LENGTH = 10;
