// The start and the end of a quiz run. start_quiz opens a database (or a saved quiz)
// and starts the run; every way of leaving a quiz goes through end_quiz with its
// reason, which (for every reason but SAVED) shows the final score in the main window
// and appends the score record.
#pragma once
#include <cstdint>

enum TerminationReason : int16_t {
    TERMINATION_COMPLETED = 0,   // "Completed": nothing left, or Close/Exit with all answered
    TERMINATION_TIME_LIMIT = 1,  // "TIME LIMIT"
    TERMINATION_ABORTED = 2,     // "ABORTED": Close Database, Exit
    TERMINATION_CLEARED = 3,     // "CLEARED": Clear
    TERMINATION_RELOADED = 4,    // "RELOADED": Open or Restore Database during a quiz
    TERMINATION_SAVED = 5,       // "SAVED": Save Database (no final score, no record)
};

// The reason's text; "**ERROR**" for a code outside 0-5.
const char* termination_text(int reason);

// Starts a quiz. name: a database name (command line, Clear) or null for the file
// selector; extension ".NV" for a new quiz or ".SAV" to restore a saved one; report
// shows the failures of the open. Opens the status panel, draws the subset (or
// restores the saved state), applies the mode lock, asks the names (a new quiz after
// anything but Clear, when the database has a score file) and starts the clock.
// False when no quiz runs (nothing stays open).
bool start_quiz(const char* name_or_null, const char* extension, bool report);

// Ends the quiz with the reason. False when nothing ended: no database open, Clear
// refused (clear_disabled), or the save failed (the quiz goes on). ABORTED becomes
// Completed when every presented question is answered.
bool end_quiz(int reason);

// The final-score screen and the score record (called by end_quiz).
void show_final_score(int reason);

// The Clear command: ends the quiz as CLEARED and, when it was cleared, starts the
// same database afresh without asking the names again.
void clear_quiz();

// How the last quiz ended (-1 before any).
int last_termination_reason();

// The quiz's part of the idle handler (the shell's handler calls it before its own
// status line): the clock's tick, and from the moment the time limit ran out until
// the quiz is being ended, 0 at every call. Whatever wait is open meanwhile (help and
// its index, a message or a yes/no box, the menus, a prompt) then ends at once, and
// so does every wait opened after it, until the next step ends the quiz with TIME
// LIMIT. The waits of the ending itself (the score file, the final screen) run as
// usual.
int quiz_idle();
