// The score record of the open database: the quiz's outcome (names, reason, points,
// times and the three question sets) and the database's own values make the
// ScoreRecord that the score file writer prints.
#pragma once
#include <cstdint>
#include <ctime>

#include "scores/score_file.h"
#include "platform/lists.h"

struct QuizOutcome {
    const char* student = "";          // PC character set
    const char* administrator = "";    // empty: no "Administrator:" line
    const char* termination = "";      // the reason's text
    uint32_t points = 0;               // points_awarded
    time_t started = 0;
    time_t completed = 0;
    uint32_t elapsed = 0;              // seconds
    const BitSet* closed_set = nullptr;
    const BitSet* answered_set = nullptr;
    const BitSet* correct_set = nullptr;
};

// The record for the open database.
ScoreRecord score_record_of(const QuizOutcome& outcome);

// Ends the quiz's books: appends the record to the open database's score file (when
// it names one), then removes the database's saved quiz. False when a due record could
// not be written (the writer has said so).
bool write_quiz_score(const QuizOutcome& outcome);

// Installs the score file's dialogs: the "Network Problem" question after ten failed
// lock attempts, and the pause between attempts (the menu clock kept going, a Ctrl-C
// or a termination signal ending the wait).
void install_score_file_dialogs();
