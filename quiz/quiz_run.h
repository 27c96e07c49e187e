// The quiz in progress: its state (QuizRun), the choice of the next question by
// presentation order and view, and one step of the quiz as the main loop runs it.
//
// While a database is open the main loop takes its keys from quiz_step instead of
// waiting for a bare key: one step chooses a question, shows it in the main window,
// lets the student answer (answer.h), keeps the books, refreshes the status panel and
// returns the key that ended the answer, which the main loop hands to the menu bar.
#pragma once
#include <cstdint>

#include "quiz/quiz_host.h"   // ORDER_SEQUENTIAL, ORDER_RANDOM, VIEW_ALL, VIEW_UNANSWERED
#include "platform/lists.h"

// The longest answer the answer field takes: the field is screen columns - 30 wide.
constexpr int ANSWER_ENTRY_MAX = 200;

struct QuizRun {
    int16_t order = ORDER_SEQUENTIAL;     // 1 Sequential, 2 Random
    int16_t view = VIEW_UNANSWERED;       // 1 All, 0 Unanswered
    int16_t current = 0;          // where the next search starts; one past the question shown
    uint32_t points_awarded = 0;  // sum of the weights of the questions in correct_set
    uint16_t excluded_count = 0;  // questions left out of the subset
    BitSet* closed_set = nullptr;     // not offered in view All: left out, or answer shown
    BitSet* answered_set = nullptr;   // answered, and every question left out
    BitSet* correct_set = nullptr;    // the current answer is correct
    ItemList* answers = nullptr;      // accepted answers of the question on screen
    char entry[ANSWER_ENTRY_MAX + 1] = {};   // the answer being edited, then normalized
};

extern QuizRun quiz_run;

// The sets for a database of n questions (the open_database count callback): earlier
// sets are freed first. False when memory ran out (the library has said so).
bool create_quiz_sets(int n);
// Frees the three sets and the answer list.
void free_quiz_sets();

// One step of the quiz: the KeyCode that ended the answer, 27 when the question could
// not be shown (or a break is pending), -1 when the quiz has just ended (Completed, or
// TIME LIMIT when the time ran out).
int quiz_step();
// The next question to offer by order and view, stored in current; -1 when none is
// left.
int next_question();
// Writes question q's text into the main window and loads its accepted answers.
bool show_question(int q);

// Start-up: the order and view chosen on the command line.
void set_initial_view(int order, int view);
// The View menu. The order changes only while no database with a mode lock is open;
// both refresh the status panel while a database is open.
void set_presentation_order(int order);
void set_view_filter(int view);

// Answered by the student: members of answered_set less the questions left out.
int answered_count();
// Questions presented: sample_limit, or every question when it is 0.
int presented_limit();
bool all_answered();

// The run's random values 0-32767; null puts the standard generator back.
using QuizRunRandom = int (*)();
void set_quiz_run_random(QuizRunRandom random);
int quiz_random();
