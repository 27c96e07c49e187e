// What the quiz run needs from the program that hosts it, and the quiz's own small
// shared values (presentation order and view, the names asked at the start).
//
// The quiz run sits below the application shell: it reaches the shell's main window,
// menu selector and name prompts only through the QuizHost record the shell installs
// with set_quiz_host. Without a host (or with a field left null) the quiz has no main
// window, the selector is '/', and the name prompts answer Esc.
#pragma once
#include <cstddef>
#include <cstdint>

#include "winlib/screen.h"
#include "winlib/window.h"

// View filter and presentation order as the quiz run numbers them.
enum : int {
    VIEW_UNANSWERED = 0,
    VIEW_ALL = 1,
    ORDER_SEQUENTIAL = 1,
    ORDER_RANDOM = 2,
};

// The student's and the administrator's names, asked when a database is opened (and
// by the Name command) and written into the score record.
constexpr int NAME_MAX_CHARS = 40;
constexpr size_t NAME_BYTES = NAME_MAX_CHARS + 1;
extern char student_name[NAME_BYTES];
extern char administrator_name[NAME_BYTES];

struct QuizHost {
    Window* (*main_window)() = nullptr;        // where questions and scores are shown
    uint8_t (*menu_selector)() = nullptr;       // the key that opens the menus
    KeyCode (*ask_student_name)() = nullptr;    // Enter or Esc, into student_name
    KeyCode (*ask_administrator_name)() = nullptr;
    void (*busy)() = nullptr;                   // called now and then during a long step
};

// The record is copied; null removes the host.
void set_quiz_host(const QuizHost* host);

Window* quiz_main_window();
uint8_t quiz_menu_selector();
KeyCode quiz_ask_student_name();
KeyCode quiz_ask_administrator_name();
void quiz_busy();
