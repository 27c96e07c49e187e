/*
 * Holds the shared captions, extensions and termination reasons as one table looked up by number,
 * and builds the heading lines. All results point to static storage, so callers never free them.
 */
#include "data/fixed_text.h"

#include <cstdio>

namespace {

// Callers pass the position, so inserting or reordering entries changes what existing numbers
// return.
constexpr const char* FIXED_TEXTS[FIXED_TEXT_COUNT] = {
    "Student Name:",     // 0
    "Database Name:",    // 1
    "Final Score:",      // 2
    "Grade:",            // 3
    "Termination:",      // 4
    "Elapsed Time:",     // 5
    ".NV",               // 6
    "Started:",          // 7
    "Completed:",        // 8
    "Database File:",    // 9
    "Total Questions:",  // 10
    "Possible Points:",  // 11
    "Points Awarded:",   // 12
    ".SAV",              // 13
    ".DEF",              // 14
    ".$$$",              // 15
    ".BAK",              // 16
    ".PRN",              // 17
    ".LST",              // 18
    ".SCR",              // 19
    "Administrator:",    // 20
    "%name%",            // 21
    "Answers:",          // 22
    "Completed",         // 23
    "TIME LIMIT",        // 24
    "ABORTED",           // 25
    "CLEARED",           // 26
    "RELOADED",          // 27
    "SAVED",             // 28
    "Point Matrix:",     // 29
    " Entered:",         // 30
};

}  // namespace

const char* fixed_text(int n) {
    if (n < 0 || n >= FIXED_TEXT_COUNT) return "*ERROR*";
    return FIXED_TEXTS[n];
}

const char* program_title_line() {
    static char line[32];
    // The static buffer starts zeroed, so an empty first byte means the line is not built yet;
    // later calls reuse it. A PROGRAM_VERSION of 205 would give "Norvane V2.05".
    if (!line[0]) {
        std::snprintf(line, sizeof line, "Norvane V%0u.%02u", unsigned(PROGRAM_VERSION / 100),
                      unsigned(PROGRAM_VERSION % 100));
    }
    return line;
}

const char* program_heading_line() { return "A quiz system for text terminals"; }
