// The score record appended to a quiz's score file when a quiz ends (for every reason
// but SAVED), and the opening and closing of the score file.
//
// A record, as people read it (one line each; labels padded with blanks to 22):
//   Student Name:         <name>
//   Database Name:        <title or "(undefined)">
//   Final Score:          87.50%
//   Grade:                <grade, "(none)" without a grade table>
//   Termination:          <reason>
//   <empty line>
//   Started:              <long date>
//   Completed:            <long date>
//   Elapsed Time:         hh:mm:ss or ">100 hrs"
//   <empty line>
//   Administrator:        <name>            (only when the name is not empty)
//   Database File:        <path>
//   Total Questions:      n, or "n of Q (randomly selected at compile|run time)"
//   Possible Points:      <total_weight>
//   Points Awarded:       <points>
//   <empty line>
//   Answers:  then the numbers 1-10, hyphen rule, one row per ten questions
//             ("0001-0010 " and one cell per question) and, with keep_answers, a
//             " Entered: " row of the stored answers, each cut to the export length;
//   <empty line>, 70 asterisks, <empty line>
// Cells are export_answer_length + 1 wide, right-aligned: blanks for a closed question
// (left out of the subset or its answer shown), "???" unanswered, "---" wrong, the point
// value ("%u.%02u") for a correct answer ("0.00" for a question of weight 0).
//
// On disk: the record is built in the PC character set and converted to UTF-8 (text
// for people; a database path that is already valid UTF-8 is written as it is). Plain
// form: every line ends with CR LF. Scrambled form (score_scrambled): the UTF-8 bytes
// with LF line ends, each XORed with SCORE_KEY_BYTE (formats/score_record.h), so the
// decode utility (XOR, then LF to CR LF) gives back exactly the plain form. Each record
// is built whole in memory and appended with one write, then fsync'd; a record that
// cannot be written whole is cut off again and reported like a score file that cannot
// be opened.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// Every value a record prints; the quiz fills it (quiz/score_entry.h). Texts are in the
// PC character set but the database path, which is kept as the file system names it.
struct ScoreRecord {
    std::string student;
    std::string administrator;          // empty: no "Administrator:" line
    std::string title;                  // the database title ("(undefined)" when none)
    std::string final_score;            // "87.50%"
    std::string grade;                  // empty: "(none)"
    std::string termination;            // the reason's text ("Completed", "ABORTED", ...)
    time_t started = 0;                 // when the quiz clock started (the first start)
    time_t completed = 0;               // when it stopped
    uint32_t elapsed = 0;               // seconds
    std::string database_path;
    unsigned question_count = 0;
    unsigned sample_limit = 0;          // 0: every question presented
    bool subset_at_compile_time = false;
    uint32_t possible_points = 0;
    uint32_t points = 0;
    int export_length = 5;              // cells are export_length + 1 wide
    // One cell per question: "" closed, "???" unanswered, "---" wrong, else the points.
    std::vector<std::string> cells;
    bool keep_answers = false;          // the " Entered:" rows of the answers below
    std::vector<std::string> entered;   // one per question when keep_answers
    std::string score_file;             // "" = no score file
    bool scrambled = false;
};

// The record as people read it: UTF-8 with LF line ends.
std::string score_record_text(const ScoreRecord& record);
// The bytes appended to the file: plain (UTF-8, CR LF) or scrambled.
std::string score_record_bytes(const ScoreRecord& record, bool scrambled);

// Appends the record to record.score_file (when it names one) in the form of
// record.scrambled. A file that cannot be opened or written whole gives "Unable to
// update score file" / the path / "Please report score manually". True when a record
// was written (or none was due).
// Nothing is appended to a file that is no score file (see score_file_takes_records):
// that gives the same message and writes nothing.
bool write_score_record(const ScoreRecord& record);
// True when records may be appended to the file named path: its name ends in .SCR (in
// either case) and the file (an existing case variant, a link followed) is new, empty
// or begins with a record, "Student Name:" plain or scrambled. A database can name any
// file as its score file; this keeps records out of a user's start-up files, notes or
// programs. Anything else that cannot be read counts as no score file; a file the user
// may not read (a score file of mode 0620 that the class appends to) is taken by its name.
bool score_file_takes_records(const std::string& path);
// "Sunday, January 2, 2000, 3:05:09 pm": the local time; static, overwritten by the
// next call.
const char* format_long_date(time_t time);
// The record's labels, closing line, elapsed-time text and two forms on disk are in
// formats/score_record.h.

// ------------------------------------------------------------------ the score file

struct ScoreFile {
    int fd = -1;
    std::string path;       // the name opened (an existing case variant of the path)
    bool remote = false;    // on a network drive
    bool locked = false;    // the whole-file lock is held
    bool readable = false;  // opened for reading too (the end of the file is looked at)
};

// What the score file needs from the program while it waits for a lock. Null fields
// (and no host) mean: no question (the answer is NO), plain sleeps, and nothing to
// refresh; a break or a termination signal ends the waiting in any case.
struct ScoreFileHost {
    // The question after ten failed attempts ("Network Problem"): true to try again.
    bool (*ask_try_again)(const char* const* lines) = nullptr;
    // The pause after an attempt that could not open the file (milliseconds, about a
    // second: drawn anew for every pause between 0.93 and 1.48 s), the menu-bar clock
    // refreshed meanwhile. False when a break or a termination signal ended it: no more
    // attempts.
    bool (*pause)(int milliseconds) = nullptr;
    // After an attempt that waited its whole time for the lock: the menu-bar clock
    // refreshed (no further pause). False when a break or a termination signal came.
    bool (*after_wait)() = nullptr;
    // How long one attempt waits for the lock; 0: a second.
    int attempt_ms = 0;
};
void set_score_file_host(const ScoreFileHost* host);

// Opens the score file for appending, created when missing (with the write bits its
// directory gives, whatever the umask), and takes its whole-file lock. On a local drive
// the lock is waited for as long as another writer holds it (never retried or asked
// about); a file that cannot be opened gives "Unable to update score file" / the path /
// ("permission denied" when that is the reason) / "Please report score manually". On a
// network drive (score_file_is_remote) the file is had in series of ten attempts, each a
// wait of about a second for the lock that ends the moment its holder lets go; after a
// series the student is asked whether to try again; when such locks cannot work there,
// the file may not be written, or the student says no, the record goes to the file of
// the same name in the current directory (locked too, and never the file that failed),
// with a message that says so. False when no file could be had.
bool open_score_file(const std::string& path, ScoreFile& file);
// Under the lock: cuts off what a writer killed in the middle of its record left at the
// end of the file (looked for in a bounded tail, so a huge file costs no more than a
// small one), then appends bytes at the end of the file as found with one write and
// fsyncs; a short write is cut off again. False with *error set (ENOSPC for a short
// write).
bool append_score_bytes(ScoreFile& file, const std::string& bytes, int* error);
// Unlocks and closes the file. On a network drive the unlock has up to ten attempts a
// second apart, after which "Unable to release access lock on the network score file"
// is shown and the file stays open (and locked) until the program ends. True when
// closed.
bool close_score_file(ScoreFile& file);
