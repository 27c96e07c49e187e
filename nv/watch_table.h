// What nv watch shows of a score file: its whole records, read as they are appended
// through the one score-record parser (scores/score_reader.h), and the table drawn
// from them. The file is only ever opened for reading: never locked, never written.
#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

#include "scores/score_reader.h"

struct WatchState {
    std::string path;                 // as given
    std::string found;                // the name it was found under (case variants)
    bool present = false;             // the file exists and is a plain file
    dev_t device = 0;
    ino_t inode = 0;
    size_t size = 0;                  // bytes read so far
    std::string plain;                // those bytes, unscrambled
    bool scrambled = false;           // decided by the first byte
    size_t scanned = 0;               // start of the first line not yet looked at
    size_t parsed = 0;                // end of the last whole record parsed
    std::vector<ExportRecord> records;   // in file order
    std::string problem;              // why the file cannot be read ("" when it can)
};

// Reads what was appended since the last call (or the whole file again when it was
// replaced, cut or removed) and parses every record that is now whole: one whose
// closing line of asterisks has been written. True when anything shown changed.
bool watch_refresh(WatchState& state);

// The table: a header line counting records, completions and the average score, a line
// of column names, then one row per record, newest first (student, administrator when
// any record has one, score, grade, termination, elapsed time, start time). Lines are
// UTF-8, each at most width characters; with max_rows > 0 at most that many records
// are listed.
std::vector<std::string> watch_table(const WatchState& state, size_t width, size_t max_rows);
