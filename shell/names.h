// The student's and the administrator's names, asked when a quiz starts (and by the
// Name command) and written into the score record.
#pragma once
#include <cstddef>

#include "winlib/screen.h"

constexpr int NAME_MAX_CHARS = 40;
constexpr size_t NAME_BYTES = NAME_MAX_CHARS + 1;

// Emptied and asked again when a compiled database is opened.
extern char student_name[NAME_BYTES];
extern char administrator_name[NAME_BYTES];

// "Please Enter Your Name" into student_name. Returns Enter (13) once at least two
// characters were entered, or Esc (27); after Esc the buffer keeps what it held.
KeyCode ask_student_name();
// "Please Enter the Administrator's Name" into administrator_name; the same keys.
KeyCode ask_administrator_name();

// The key hint of the name prompts: " " Enter-symbol " Continue " bar " ESC  Abort ".
extern const char NAME_PROMPT_HINT[];
