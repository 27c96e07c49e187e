// The "Scoring" panel at the bottom of the screen during a quiz, and the quiz clock.
//
// The panel (StatusPanel) is a bordered window of two interior rows: captions on row
// 0, values on row 1. Its fields, in order, with their widths:
//   Time Left 9 (only with a time limit), Mode 14, Questions 9, Answered 8,
//   Correct 7 and "  Score" 7 (both unless answer display is disabled),
//   Grade 5 (only with show_grade, once a grade was found).
// Each shown field starts two columns after the end of the one before it, the first
// at column 2. Captions 0-3 are drawn when the panel is drawn; 4-6 the first time
// their value is shown (the caption mask remembers which are on screen).
//
// The quiz clock (QuizClock) measures the quiz's elapsed time and counts a time limit
// down. It is not a timer: clock_tick runs inside the keyboard layer's idle handler
// (the shell's, which then refreshes its status line in the main window's border), a
// few times a second while a key is awaited; it refreshes the time left and ends the
// key wait (the null key) at the moment the time limit runs out.
#pragma once
#include <cstdint>
#include <string>

#include "winlib/window.h"

struct StatusPanel {
    Window* window = nullptr;
    uint8_t caption_mask = 0;    // bit n: caption n is on screen
    int16_t columns[7] = {};     // interior column of each field; -1 when not shown
};

extern StatusPanel status_panel;

enum : int {
    PANEL_TIME_LEFT = 0,
    PANEL_MODE = 1,
    PANEL_QUESTIONS = 2,
    PANEL_ANSWERED = 3,
    PANEL_CORRECT = 4,
    PANEL_SCORE = 5,
    PANEL_GRADE = 6,
};

// Opens the panel window over the status window (false when it cannot be opened),
// titled "Scoring". close_status_panel is safe when it is not open.
bool open_status_panel();
void close_status_panel();
// Computes the field columns for the open database and draws captions 0 to 3 (0 only
// with a time limit), clearing the caption mask.
void draw_status_captions();
// Rewrites the values of the open quiz: Mode, Questions, Answered, then (unless answer
// display is disabled) Correct and Score, then the Grade when one is found.
void refresh_status_panel();
// With a time limit: "Time Out" once the time is out, else hh:mm:ss of seconds.
void show_time_left(int32_t seconds);

// ------------------------------------------------------------------ the quiz clock

struct QuizClock {
    bool running = false;
    bool timed_out = false;
    uint32_t start = 0;      // seconds since the epoch; kept across save and restore
    uint32_t end = 0;        // when the clock last stopped
    uint32_t elapsed = 0;    // end (or now) minus start
    int32_t time_left = 0;   // time limit minus elapsed
};

extern QuizClock quiz_clock_state;

enum : int {
    CLOCK_STOP = 0,
    CLOCK_START = 1,          // value: the time limit in seconds (0 = none)
    CLOCK_RESUME = 2,         // value: the saved start time
    CLOCK_STOP_TIMED_OUT = 3, // as CLOCK_STOP, keeping the timed-out flag
};

void quiz_clock(int operation, uint32_t value);

// The idle handler: 1 to keep waiting for a key, 0 when the time limit ran out in this
// call (the waiting key request then gives the null key).
int clock_tick();

// True when a database is open, it has a time limit and that time has run out.
bool time_is_out();

// The elapsed time as "%02u:%02u:%02u", or ">100 hrs" from 360000 seconds on;
// buffer of at least 9 bytes. Returns the elapsed seconds.
uint32_t format_elapsed(char* buffer);

// Start and end of the quiz clock (the score record, the saved quiz).
uint32_t quiz_start_time();
uint32_t quiz_end_time();

// The clock's source of the current time, seconds since the epoch; null puts the
// system clock back. Tests replace it to run a time limit without waiting.
using QuizNow = uint32_t (*)();
void set_quiz_clock_source(QuizNow now);
uint32_t quiz_now();
