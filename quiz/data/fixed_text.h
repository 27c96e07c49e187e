// The fixed texts several subsystems share (captions, extensions, termination reasons).
#pragma once

constexpr int FIXED_TEXT_COUNT = 31;

// Entry n of the table for 0 <= n <= 30, "*ERROR*" for any other n.
const char* fixed_text(int n);

// The program's version as major * 100 + minor, and its two heading lines: the title
// "Norvane V5.30" and "A quiz system for text terminals" (the usage text, the
// listing's heading, nv --version).
constexpr int PROGRAM_VERSION = 530;
const char* program_title_line();
const char* program_heading_line();
