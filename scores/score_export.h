// The score exports: comma-separated text for spreadsheets, written next to the score
// file with the extension .PRN (UTF-8, CR LF), plain or scrambled input alike, through
// the replace-in-one-step writer (a failed export leaves an older .PRN as it was).
//
// Summary: the header line
//   "Student", "Database", "Score", "Grade", "Termination", "Month", "Day", "Year",
//   "Hour", "Minute", "Time", "Administrator"
// then one line per record: the five texts quoted, month, day, year, hour (0-23),
// minute, the elapsed seconds, the administrator quoted; commas without blanks. No
// records, no header.
//
// Full export: one column per record, ten rows of fields (students, databases, scores,
// grades, start dates "mm/dd/yy", start times "hh:mm", terminations, presented counts,
// elapsed seconds, administrators), then per question q below M (the largest total
// question count) a row of cell codes (3 right, 2 wrong, 1 unanswered, 0 none or left
// out) and, when the records carry entered answers, a row of the answers quoted.
//
// Quoted values: inside the quotes a double quote is doubled. A value that begins with
// '=', '+', '-', '@', a tab or a carriage return and is not a number ("-5", "+2.50")
// gets a leading apostrophe, so that a spreadsheet shows it as text and never takes it
// as a formula ("=1+1" is written "'=1+1"). A score that is no number is quoted.
//
// The full export transposes through a work file (a temporary file, removed on every
// way out): pass 1 writes one 198-byte work record per score record (below) and finds
// the widest answer column, pass 2 reads the answer tables into blocks of at most about
// a megabyte of cells (a code byte, and with answers the answer in the widest column's
// size), each block written question by question, pass 3 reads them back row by row.
// Memory stays the same however many records the file holds.
//
// Work record (little-endian, texts NUL-padded, each at most its size minus one):
//   0 database 61 | 61 student 41 | 102 score 9 | 111 grade 7 | 118 termination 21 |
//   139 elapsed seconds 4 | 143 month, day, year, hour, minute 2 each | 153 total
//   questions 2 | 155 presented 2 | 157 administrator 41
//
// Messages (quiz_notify.h): "Input file not found" / name, "Input file is empty" /
// name, "Cannot open output file" / name, "Unable to create temporary file for matrix
// conversion", "Write error on temporary file", "Read error on temporary file", "Seek
// error on temporary file", "Write error on export file", "Read error on score file" /
// name; and, while the export goes on, "Answer matrix was not found" and "Premature
// end-of-file on score file", each time a table search meets them (in the first pass's
// look-ahead for entered answers, and again for every record in the second pass).
//
// A record cut off by the record written after it (a writer stopped half-way; see
// score_reader.h) is exported as far as it goes, the next record as its own, and
// "Record cut short in score file" / the cut-off record's student is said (in the
// full export's first pass only).
//
// A score file without records gives a summary without any line and a full export of
// ten empty rows.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "scores/score_reader.h"
#include "platform/text_writer.h"

// The progress box: show(title, pass, label, number); show(nullptr, ...) removes it.
struct ExportProgress {
    void (*show)(const char* title, int pass, const char* label, long number) = nullptr;
};

// The commands' work: true when the export was written; *output_path gets the .PRN
// name either way (when given).
bool export_score_summary(const std::string& input, std::string* output_path,
                          const ExportProgress* progress);
bool export_score_file(const std::string& input, std::string* output_path,
                       const ExportProgress* progress);

// The export of the score file input into a writer of the caller's (a file it chose,
// or the standard output): the same lines and messages as the commands; the writer is
// flushed but not committed. False when the export had to end.
bool export_score_into(const std::string& input, TextWriter& out, bool full,
                       const ExportProgress* progress);

// The same over a reader and a writer (tests, fuzzing, tools). work_fd: an empty file
// open for reading and writing. False when the export had to end.
bool write_score_summary(ScoreReader& input, TextWriter& out, const ExportProgress* progress);
bool write_score_matrix(ScoreReader& input, TextWriter& out, int work_fd,
                        const ExportProgress* progress);

// Pieces of the lines (PC character set).
std::string csv_quoted(std::string_view text);
std::string summary_header_line();
std::string summary_line(const ExportRecord& record);

// The work record (WORK_RECORD_SIZE, work_record_bytes, work_record_parse) is in
// formats/export_record.h.
