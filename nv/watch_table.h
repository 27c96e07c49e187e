// What nv watch shows of a score file: its whole records, read as they are appended
// through the one score-record parser (scores/score_reader.h), and the table drawn
// from them. The file is only ever opened for reading: never locked, never written.
//
// The file is read as a stream, a block at a time: of the records only the counts of
// the table's header and the newest records (at most WATCH_KEPT_RECORDS) are kept, and
// of the bytes only the line being written (at most SCORE_LINE_LIMIT of it; the rest
// of a longer line is skipped). A score file of a million records, or one with a huge
// tail of zeros, takes no more memory than one of ten.
#pragma once
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <sys/types.h>
#include <vector>

#include "scores/class_report.h"
#include "scores/score_reader.h"

constexpr size_t WATCH_KEPT_RECORDS = 1000;   // more than any screen has rows

// Counts of records for the table's header.
struct WatchCounts {
    uint64_t records = 0;
    uint64_t completed = 0;
    uint64_t scored = 0;             // records whose score is a number
    uint64_t score_total = 0;        // their scores, in hundredths of a percent
    bool administrators = false;     // a record names an administrator
    ClassTally tally;                // the class's figures, for the foot
};

// The records of a stretch of the file read so far, parsed line by line.
struct WatchParser {
    bool scrambled = false;
    std::string raw;                 // the line being read (up to SCORE_LINE_LIMIT bytes)
    std::string line;
    uint64_t line_start = 0;         // the file offset of the line being read
    // A line that may end a cut-off record and start the next (score_reader.h), held
    // until the line after it tells.
    std::string held;
    size_t held_at = 0;              // where its "Student Name:" starts
    bool holding = false;
    // Records begun since the last closing line of asterisks: they count once it comes.
    bool in_record = false;
    RecordFields fields;
    std::deque<ExportRecord> open;   // the newest of them (at most WATCH_KEPT_RECORDS)
    WatchCounts open_counts;         // all of them
    uint64_t whole_end = 0;          // the offset just past the last closing line
};

struct WatchState {
    std::string path;                 // as given
    std::string found;                // the name it was found under (case variants)
    bool present = false;             // the file exists and is a plain file
    dev_t device = 0;
    ino_t inode = 0;
    uint64_t size = 0;                // bytes read so far
    bool scrambled = false;           // decided by the first byte
    WatchParser parser;
    WatchCounts counts;               // every whole record
    std::deque<ExportRecord> records; // the newest whole records, in file order
    // File offsets at which whole records end, about every WATCH_KEPT_RECORDS records
    // (the first is 0): the stretches that print_watch_table reads again.
    std::vector<uint64_t> stretches;
    uint64_t since_stretch = 0;       // records since the last of them
    std::string problem;              // why the file cannot be read ("" when it can)
};

// Reads what was appended since the last call (or the whole file again when it was
// replaced, cut or removed) and takes every record that is now whole: one whose
// closing line of asterisks has been written. True when anything shown changed.
bool watch_refresh(WatchState& state);

// The table: a header line counting records, completions and the average score, a line
// of column names, then one row per record, newest first (student, administrator when
// any record has one, score, grade, termination, elapsed time, start time). Lines are
// UTF-8, each at most width characters; with max_rows > 0 at most that many records are
// listed (and never more than are kept). With visible, texts from the file show their control characters
// as escapes (for a terminal).
std::vector<std::string> watch_table(const WatchState& state, size_t width, size_t max_rows,
                                     bool visible = false);

// The foot under the table: the class's figures (mean, median, deviation, lowest and
// highest score; grade counts, median time) of every whole record; none without records.
std::vector<std::string> watch_foot(const WatchState& state, size_t width, bool visible = false);

// The whole table, every record newest first, written to out: the kept records, then
// the older ones read again from the file a stretch at a time, then the foot. False when the file can
// no longer be read as it was (the problem is set).
bool print_watch_table(WatchState& state, FILE* out, bool visible);
