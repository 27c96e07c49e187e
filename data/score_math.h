// Score arithmetic and grade lookup: every percentage the quiz shows or records is a
// share of the open database's total_weight computed here with one rounding rule, and
// every letter grade comes from one lookup in its grade table.
//
// A score is an unsigned 16-bit number of hundredths of a percent (8750 = 87.50%).
#pragma once
#include <cstddef>
#include <cstdint>

#include "formats/database_format.h"

// The share of points in total, in hundredths of a percent: the share in thousandths of
// a percent (points x 100000 / total, truncated), rounded half up to hundredths. The
// product is formed in 64 bits, so large point sums lose no digit. A total of 0 gives 0.
uint16_t percent_of(uint32_t points, uint32_t total);
// percent_of with the open database's total_weight.
uint16_t percent_of_total(uint32_t points);
// The same value; buffer (at least 12 bytes), when given, receives "%u.%02u%%".
uint16_t format_percent(char* buffer_or_null, uint32_t points);
// The point value of question q: percent_of_total(its weight), 0 with an empty buffer
// for a weight of 0; otherwise buffer (at least 12 bytes, and width + 1 when width is
// larger) receives "%u.%02u", right-aligned in width characters when width > 0, or cut
// to width characters when longer.
uint16_t format_points(int q, char* buffer, int width);

// Grade lookup in a table ordered highest threshold first: walks the entries, copying
// each one's grade text into buffer (at least GRADE_TEXT_MAX + 1 bytes), and stops at
// the first whose threshold is at most score (signed comparison): 1. When none
// qualifies: 0, and buffer holds the last entry's text. Without a table: -1, buffer "".
int lookup_grade_in(const GradeEntry* grades, int count, uint16_t score, char* buffer);
// The same with the open database's grade table.
int lookup_grade(uint16_t score, char* buffer);
