// The question store: for every question of the open database its index entry (as
// read from the database) and the answer the student last entered.
//
// Records are kept in memory up to a memory budget; the questions beyond it go to a
// temporary file (make_temp_file, "NORV" prefix, mode 0600). The temporary file has no
// name from the moment it is made: it lives only while the store holds it open, so no
// way out of the program (close, exit, a signal, a crash) can leave it behind.
//
// A record is read through a one-record cache: store_get returns a pointer that stays
// valid until store_get is called for another question or the store is closed.
// Changes are written back with store_put. Messages (quiz_notify.h) name zero-based
// question numbers.
#pragma once
#include <cstddef>
#include <cstdint>

#include "formats/database_format.h"

constexpr int ANSWER_LENGTH_MIN = DATABASE_ANSWER_LENGTH_MIN;
constexpr int ANSWER_LENGTH_MAX = DATABASE_ANSWER_LENGTH_MAX;

struct QuestionRecord {
    QuestionIndexEntry entry;
    char answer[ANSWER_LENGTH_MAX + 1];   // NUL-terminated, at most answer_length chars
};

// The size of one stored record: the 17-byte index entry followed by answer_length + 1
// bytes of answer (23 to 58 bytes).
constexpr size_t store_record_size(int answer_length) {
    return QUESTION_INDEX_ENTRY_SIZE + size_t(answer_length) + 1;
}

// Builds the store from question_count index entries (decoded and checked by the
// database reader) with empty answers. answer_length is 5-40. False (nothing left open)
// when the temporary file cannot be made ("Unable to create temporary file." is shown
// then) or written.
bool store_open(int question_count, int answer_length, const QuestionIndexEntry* entries);
// Frees the records and closes the temporary file. Safe when nothing is open.
void store_close();
bool store_is_open();
int store_question_count();

// The record of question q, or null after "Unable to load index entry for question" / q.
QuestionRecord* store_get(int q);
// Writes the record back; false after "Unable to write index entry for question" / q.
bool store_put(int q, const QuestionRecord& record);
// Stores an answer: leading white space skipped, at most answer_length characters kept,
// trailing white space removed. A failed write-back adds "Unable to save answer text
// for question" / q.
void store_set_answer(int q, const char* text);
// The stored answer, or "" after "Unable to retrieve answer text for question" / q.
// Valid until the next store_get of another question.
const char* store_get_answer(int q);

// How many bytes of records may stay in memory (the rest go to the temporary file);
// by default 64 MiB, more than the largest database needs. Applies to the next
// store_open. Tests set a small budget to make the store spill.
void store_set_memory_budget(size_t bytes);
// How many records of the open store are in memory and in the temporary file.
int store_memory_records();
int store_file_records();
