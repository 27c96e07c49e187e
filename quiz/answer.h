// Answer entry and checking for the question on screen: the one-line answer window
// with the question's point value, the field editor, storing and judging the answer,
// the books (answered, correct, points) and the correct-answer box after a wrong
// answer, with the question's help text on F1.
#pragma once
#include <string>

#include "winlib/screen.h"

// Lets the student edit the answer to question q, starting from the stored one.
// Returns Enter (13; the entry is stored and normalized), Esc (27; also for Enter on an
// empty field of a question never answered), the null key (0) when the time ran out,
// the menu selector character (only as the first key of an empty field: later it is
// typed like any other character), Ctrl-C (3), or an extended key the field does not
// use (an Alt key for the menus).
KeyCode ask_answer(int q);

// The point text of question q: a blank, its share of the total weight ("%u.%02u", or
// "No" when that is 0.00), " points", padded with blanks to 14 characters.
std::string answer_point_text(int q);

// True when the normalized entry equals one of the accepted answers (letters without
// regard to case: A-Z and the PC character set's letters that have both cases, such
// as u and U with diaeresis; every other byte exactly).
bool answer_is_correct();

// The books after Enter: withdraws q's previous answer, then judges the entry; a wrong
// answer shows the correct one (unless answer display is disabled or it was shown
// before) and closes the question. An empty entry leaves q unanswered.
void record_answer(int q);

// The "Incorrect. The correct answer is" box with the first accepted answer; F1 there
// shows the question's help text when it has one.
void show_correct_answer(int q);
