// The saved quiz: the state of a quiz run written by Save Database and read back by
// Restore Database. A saved quiz is the student's own. It lies beside the database
// (geo.SAV beside geo.NV) where the database's directory is the user's alone; in a
// directory that others may write (a class directory) it lies under the user's own
// account instead, in $XDG_STATE_HOME/norv (else ~/.local/state/norv), named after the
// database and a hash of its real path ("geo-1f3a9c0b52de.SAV"), so that databases of
// one name in two directories do not meet. A .SAV that another user owns is never
// restored, listed or deleted. Its layout is in formats/saved_quiz_format.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/lists.h"
#include "formats/saved_quiz_format.h"

// The three question sets of a quiz run, each of question_count bits.
struct QuizSets {
    BitSet* closed_set = nullptr;
    BitSet* answered_set = nullptr;
    BitSet* correct_set = nullptr;
};

// True when only the user may write the directory: it belongs to the user and neither
// its group nor others may write it.
bool directory_is_users_alone(const std::string& directory);
// Where the user's saved quizzes of class directories lie: $XDG_STATE_HOME/norv (an
// absolute XDG_STATE_HOME), else $HOME/.local/state/norv; "" when there is no home.
std::string saved_quiz_directory();
// Where the user's saved quiz of the database (a path as opened, with ".NV") lies, by
// the rule above; "" when it belongs in the state directory and there is none.
std::string saved_quiz_path_for(const std::string& database);
// The saved quiz of the open database (saved_quiz_path_for its path).
std::string saved_quiz_path();
// True when path names a regular file (not a link) that belongs to the user.
bool saved_quiz_is_users(const std::string& path);
// The user's saved quiz for a restore: chosen is the .SAV named (by the command line or
// the file selector), database the .NV beside it. The file chosen when it is the
// user's, else the user's saved quiz of that database; "" when there is none. The file
// found is what the next restore_quiz reads.
std::string locate_saved_quiz(const std::string& chosen, const std::string& database);
// The largest saved quiz a database of count questions implies: the head, three rows
// and count answers of at most 40 bytes (the longest answer length) with their NULs.
// (Not the database's own answer length: a quiz saved before the database was compiled
// again with shorter answers is still restored, its answers cut.)
uint64_t saved_quiz_size_limit(int count);
// Removes the user's saved quiz of the open database (and a .SAV of the user's beside
// it), if there is one.
void remove_saved_quiz();
// Restore Database's list: drops the .SAV names of the directory that are not the
// user's and adds "<base>.SAV" for every database of the directory (*.NV) whose saved
// quiz lies in the user's state directory. names are the entries of directory.
void adjust_saved_quiz_names(const std::string& directory, std::vector<std::string>& names);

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
// Reads the saved quiz of the open database (the file locate_saved_quiz found, else
// saved_quiz_path) and restores it; on success the file is removed (a saved quiz is used
// once). Only a regular file of the user's is read, and only when it is no larger than
// saved_quiz_size_limit: a larger one is refused without being read. Shows "Restoring Database...
// Please Wait" meanwhile. A file that is there but refused (see restore_quiz_bytes)
// shows "This database was saved with a previous version of" / "NORV, and is not
// compatible with this version."; a file that cannot be opened shows nothing. On false
// the caller closes the database and frees the sets.
bool restore_quiz(SavedQuiz& head, const QuizSets& sets);
