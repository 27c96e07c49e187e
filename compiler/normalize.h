// The one normal form in which accepted answers are stored and in which a
// student's entry is compared with them.
#pragma once
#include <cstddef>
#include <string>

// Rewrites the zero-terminated text in place: leading and trailing white space
// removed, each run of white space between words reduced to one blank, and
// punctuation characters dropped unless retain_punctuation is set. Letter case
// is kept. Returns the new length, never more than the old one.
size_t normalize_answer(char* text, bool retain_punctuation);
void normalize_answer(std::string& text, bool retain_punctuation);
