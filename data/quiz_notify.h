// How the quiz data modules (database, question store, saved quiz, score file) tell
// the user about a problem. Everything goes through three replaceable handlers, so the
// data logic runs and is tested without a screen:
//   - a message box of text lines (by default each line on standard error; the shell
//     installs its message box at start-up);
//   - a one-line status note shown while a long step runs (by default none; the shell
//     installs the library's show_status);
//   - running out of memory (by default "Insufficient memory!" on standard error and
//     exit status 1; the shell installs its fail_out_of_memory at start-up).
#pragma once
#include <initializer_list>

// Lines of one message box, ended by a null pointer.
using QuizMessageHandler = void (*)(const char* const* lines);
using QuizStatusHandler = void (*)(const char* text_or_null);
using QuizOutOfMemoryHandler = void (*)();

// A null handler puts the default back.
void set_quiz_message_handler(QuizMessageHandler handler);
void set_quiz_status_handler(QuizStatusHandler handler);
void set_quiz_out_of_memory_handler(QuizOutOfMemoryHandler handler);

// One message box with the given lines.
void quiz_message(std::initializer_list<const char*> lines);
// The two-line box "text" / the number formatted "%u" (the store's question messages).
void quiz_message_number(const char* text, unsigned number);
// Shows the note, or removes it with null.
void quiz_status(const char* text_or_null);
// Calls the out-of-memory handler; never returns.
[[noreturn]] void quiz_out_of_memory();
