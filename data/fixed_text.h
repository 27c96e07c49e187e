// The fixed texts several subsystems share (captions, extensions, termination reasons).
#pragma once

#include "platform/version.h"

constexpr int FIXED_TEXT_COUNT = 31;

// Entry n of the table for 0 <= n <= 30, "*ERROR*" for any other n.
const char* fixed_text(int n);

// The program's version (project() in CMakeLists.txt) as major * 100 + minor, and its
// two heading lines: the title, "Norvane V" and the version as "%d.%02d", and "A quiz
// system for text terminals" (the usage text, the listing's heading, nv --version).
constexpr int PROGRAM_VERSION = NORV_VERSION_MAJOR * 100 + NORV_VERSION_MINOR;
const char* program_title_line();
const char* program_heading_line();
