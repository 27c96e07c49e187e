// The open compiled database (.NV): loader, header and per-question accessors, the
// stored texts, accepted-answer lists, the subset of questions a quiz presents, the
// mode lock and the score file's scrambling mode.
//
// One database is open at a time; this module owns it. In memory are only the header,
// the grade table and the per-question records (in the question store); question,
// answer and help texts stay in the file and are read line by line.
//
// Order of calls for a quiz run (the run side's start_quiz):
//   1. open_database(name or null, ".NV" or ".SAV", report, create_quiz_sets)
//      (for ".SAV" the saved quiz must exist beside the database; it is read later).
//   2. new quiz:  excluded = draw_question_subset(closed_set, answered_set, random, tick)
//      restore:   restore_quiz(...) (saved_quiz.h) fills the sets, names, answers, and
//                 removes the .SAV file once it is read.
//   3. order = apply_mode_lock(order).
//   4. ... the quiz runs: store_get_answer / store_set_answer (question_store.h),
//      question_weight, seek_question_text + read_text_line, load_answer_list ...
//   5. end: write_score_record (scores/score_file.h) or save_quiz (saved_quiz.h),
//      then close_database().
// The listing calls open_database with no callback and close_database.
//
// Every failure is reported through quiz_notify.h (message box), as the texts below
// say; after a failed open nothing stays open.
#pragma once
#include <cstdint>
#include <string>

#include "formats/database_format.h"
#include "compiler/database_reader.h"
#include "platform/lists.h"

// The longest stored line read_text_line returns; every caller passes this as max and
// gives a buffer of TEXT_LINE_MAX + 1 bytes.
constexpr int TEXT_LINE_MAX = 192;

// ------------------------------------------------------------------ open and close

// Called with the question count once the file has passed every check, before the
// question store is built; false abandons the open with no further message (the run side's create_quiz_sets). When the open
// fails after the callback said yes, the caller frees what the callback made.
using DatabaseCountCallback = bool (*)(int question_count);

// The file chooser used when open_database gets no name: given the pattern ("*.NV" or
// "*.SAV"), the title and the help topic, it fills path and returns true, or returns
// false when the user cancels. Installed by the help/file-selector side; with none
// installed an open without a name is cancelled.
using DatabaseFileSelector = bool (*)(const char* pattern, const char* title,
                                      const char* help_topic, std::string& path);
void set_database_file_selector(DatabaseFileSelector selector);

// Opens a database. name: a file name whose extension is replaced by extension
// (everything from the first '.' of the last component on, or appended), looked up
// exactly and then without regard to case; null shows the file chooser. extension:
// ".NV", or ".SAV" for a restore (then the .SAV file must exist, and the database
// beside it is opened). report: show "Unable to load database file" / the name on a
// failure. The version message is always shown. Closes any open database first.
// Returns true when open.
//
// The file is opened read-only (it is never written). Its prefix, header, grade table
// and question index are read into memory and checked by the database reader
// (compiler/database_reader.h: version 530, the header fields in range, the tables in
// the file, every text offset in the text area, every question with an answer,
// total_weight the sum of the weights); only the texts stay in the file. Any refusal
// but the version counts as a damaged file ("Unable to load database file").
bool open_database(const char* name_or_null, const char* extension, bool report,
                   DatabaseCountCallback on_count);
// Frees the grade table, closes the question store and the file. Safe when closed.
void close_database();
bool database_is_open();

// What the last open_database did, for callers and tests that need the reason.
enum class DatabaseOpenResult {
    opened,
    cancelled,            // no name and the chooser was cancelled
    saved_quiz_missing,   // ".SAV" asked for and there is none
    cannot_open,          // the file could not be opened or read
    bad_version,          // version is not 530
    damaged,              // short, or a field or offset out of range
    refused,              // the count callback returned false
    store_failed,         // the question store could not be built
};
DatabaseOpenResult last_open_result();
// Why the last open_database refused the file, as the database reader gives it (for
// damaged and bad_version; a file that could not be opened or read is cannot_read).
// DatabaseFault::none after a successful open and for the results that are not about
// the file's contents (cancelled, saved_quiz_missing, refused, store_failed).
const DatabaseReason& last_open_reason();

// ------------------------------------------------------------------ header

// The header as held in memory (may differ from the file: total_weight recomputed for
// a subset drawn at run time, score_scrambled adapted to the score file).
const DatabaseHeader& database_header();
int question_count();
int sample_limit();
int time_limit();                  // seconds; 0 = none
bool has_time_limit();
int mode_lock();                   // 0 none, 1 Sequential, 2 Random
uint32_t total_weight();
void set_total_weight(uint32_t total);
const char* score_file_name();     // "" = no score file
// The score file to write: the header's name, a relative one taken relative to the
// database's directory (not to the directory the program was started from, so that a
// quiz opened from elsewhere still writes where the teacher looks); "" = none.
std::string score_file_path();
const char* database_path();       // the file as opened (a full path), with ".NV"
const char* database_title();      // "(undefined)" when the title is empty
uint32_t source_line_count();
int answer_length();               // 5-40
int export_answer_length();        // 5 to answer_length
bool clear_disabled();
bool answer_display_disabled();
bool score_scrambled();
bool show_grade();
bool subset_at_compile_time();
bool keep_answers();
bool record_administrator();
// The grade table, highest threshold first; null and 0 when there is none.
int grade_count();
const GradeEntry* grade_table();

// ------------------------------------------------------------------ per question
// q is zero-based. A record that cannot be read has already shown the store's message.

unsigned question_weight(int q);          // 0 when q is out of range or unreadable
bool retains_punctuation(int q);          // true when out of range or unreadable
uint32_t question_source_line(int q);     // 0 when out of range
bool in_compiled_subset(int q);           // false when out of range

// Position the text reader at the question's text, accepted answers or help and return
// their line count, or -1 when the record cannot be read. seek_help_text returns 0
// without moving when the question has no help.
int seek_question_text(int q);
int seek_answer_list(int q);
int seek_help_text(int q);
// Reads the next stored line, decoded with the database's key, without its line feed.
// The first max characters are kept (buffer holds max + 1 bytes, NUL-terminated), the
// rest of the line is skipped. False when the file ends before any byte, or when a
// read fails: that is reported ("Read error in database file", once per database)
// and database_read_failed() is then true until the next database is opened.
bool read_text_line(char* buffer, int max);
bool database_read_failed();

// The accepted answers of question q: *list is emptied (freed) and filled with copies of
// the stored lines, each its own allocation. False (and *list null) when the question
// has no answers or its record cannot be read. Lines that cannot be read end the list
// early without error.
bool load_answer_list(int q, ItemList** list);
// Frees the items and the list; *list becomes null. Safe on a null list.
void free_answer_list(ItemList** list);

// ------------------------------------------------------------------ quiz start

// Random values 0-32767; null uses the standard generator the shell seeds at start-up.
using QuizRandom = int (*)();

// The subset a new quiz presents. With sample_limit 0 nothing happens and 0 is returned
// (the stored total_weight stays). Otherwise the Q - sample_limit questions left out are
// put in closed_set (those outside the compiled subset when subset_at_compile_time is
// set, else drawn at random), total_weight is recomputed over the questions kept (tick,
// when given, is called every 16 questions so the menu clock keeps moving), and the
// questions left out are added to answered_set. Shows the note "Selecting Random
// Subset... Please Wait" meanwhile. Returns excluded_count. Both sets have Q bits.
int draw_question_subset(BitSet* closed_set, BitSet* answered_set, QuizRandom random,
                         void (*tick)());

// The presentation order a quiz uses: the database's mode lock when it has one, else
// the order asked for (1 Sequential, 2 Random).
int apply_mode_lock(int order);

// ------------------------------------------------------------------ score file mode

// Whether an existing score file forces a change of the scrambling mode: a file whose
// first byte is the scrambled "S" counts as scrambled, any other file (empty included)
// as plain; a missing or unreadable file changes nothing.
enum class ScoreFileModeChange { none, now_plain, now_scrambled };
ScoreFileModeChange score_file_mode_change(const std::string& score_file, bool scrambled);
// Done by open_database: adapts score_scrambled in memory to the existing score file and
// shows "Existing score file encryption mode is incompatible with this" / "database. The
// database encryption mode has been overridden." / "Score file encryption is now
// disabled." (or "... now enabled.").
void sync_score_file_mode();
