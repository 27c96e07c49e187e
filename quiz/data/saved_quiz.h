// The saved quiz (.SAV beside the database): the state of a quiz run written by Save
// Database and read back by Restore Database. Layout, little-endian:
//   0    2   version, 530
//   2    4   start time of the quiz clock, seconds since the epoch
//   6    41  student's name, NUL-terminated
//   47   41  administrator's name, NUL-terminated
//   88   2   presentation order (1 Sequential, 2 Random)
//   90   2   view (1 All, 0 Unanswered)
//   92   2   current question
//   94   4   total weight in force
//   98   4   points awarded
//   102  2   question count Q
//   104  2   excluded count
//   106  Q   answered set, one '1' or '0' per question
//   +Q   Q   correct set
//   +2Q  Q   closed set
//   +3Q  ..  the Q stored answers, each NUL-terminated, in question order
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "winlib/platform/lists.h"

constexpr uint16_t SAVED_QUIZ_VERSION = 530;
constexpr size_t SAVED_QUIZ_HEAD_SIZE = 106;
constexpr size_t SAVED_NAME_MAX = 40;

// The 106-byte head: the quiz-run fields a saved quiz keeps.
struct SavedQuiz {
    uint16_t version = SAVED_QUIZ_VERSION;
    uint32_t start = 0;
    char student[SAVED_NAME_MAX + 1] = {};
    char administrator[SAVED_NAME_MAX + 1] = {};
    uint16_t order = 1;
    uint16_t view = 0;
    int16_t current = 0;
    uint32_t total_weight = 0;
    uint32_t points = 0;
    uint16_t count = 0;
    uint16_t excluded = 0;
};

// The three question sets of a quiz run, each of question_count bits.
struct QuizSets {
    BitSet* closed_set = nullptr;
    BitSet* answered_set = nullptr;
    BitSet* correct_set = nullptr;
};

void encode_saved_quiz_head(const SavedQuiz& head, uint8_t out[SAVED_QUIZ_HEAD_SIZE]);
// Decodes the fields; the names are always NUL-terminated afterwards.
void decode_saved_quiz_head(const uint8_t in[SAVED_QUIZ_HEAD_SIZE], SavedQuiz& head);

// The saved quiz of the open database: its path with the extension ".SAV".
std::string saved_quiz_path();
// Removes the saved quiz of the open database, if there is one.
void remove_saved_quiz();

// The whole file for the open database: head (its count and version are set here),
// the three rows and the stored answers from the question store.
std::string build_saved_quiz(const SavedQuiz& head, const QuizSets& sets);

// Save Database. Refused with a message when no database is open ("There is no open
// database to save.") or it has a time limit ("You cannot save a database that has a
// time limit."). The file is written whole and replaces any earlier one in one step; a
// file that cannot be written whole gives "Unable to save database information" and
// leaves no partial file. Shows "Saving Database... Please Wait" meanwhile.
// True when the file was written; on false the quiz goes on.
bool save_quiz(const SavedQuiz& head, const QuizSets& sets);

// Restores from the bytes of a saved quiz into head, the sets (created by the run
// side for the open database, question_count bits each; cleared and filled here) and
// the stored answers. Refused (false, nothing changed) when the file is shorter than
// its head, its version is not 530, its count differs from the database's question
// count, a field is out of range (order, view, current, points), the excluded count is
// not the database's (Q - sample_limit, or 0 without a subset) or the file ends inside
// the rows or the answers. The caller shows the message.
bool restore_quiz_bytes(std::string_view bytes, SavedQuiz& head, const QuizSets& sets);
// Reads the saved quiz of the open database (saved_quiz_path) and restores it; on
// success the file is removed (a saved quiz is used once). Shows "Restoring Database...
// Please Wait" meanwhile. A file that is there but refused (see restore_quiz_bytes)
// shows "This database was saved with a previous version of" / "NORV, and is not
// compatible with this version."; a file that cannot be opened shows nothing. On false
// the caller closes the database and frees the sets.
bool restore_quiz(SavedQuiz& head, const QuizSets& sets);
