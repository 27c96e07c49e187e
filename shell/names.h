// The student's and the administrator's names, asked when a quiz starts (and by the
// Name command) and written into the score record.
#pragma once
#include <cstddef>

#include "winlib/screen.h"

// The names themselves (student_name, administrator_name) belong to the quiz.
#include "quiz/quiz_host.h"

// "Please Enter Your Name" into student_name. Returns Enter (13) once at least two
// characters were entered, or Esc (27); after Esc the buffer keeps what it held.
KeyCode ask_student_name();
// "Please Enter the Administrator's Name" into administrator_name; the same keys.
KeyCode ask_administrator_name();

// The key hint of the name prompts: " " Enter-symbol " Continue " bar " ESC  Abort ".
extern const char NAME_PROMPT_HINT[];
