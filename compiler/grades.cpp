// The grade table: lines "score grade" inside a G= block, kept highest score first.
#include <algorithm>
#include <cstring>

#include "compiler/char_class.h"
#include "compiler/compiler_state.h"

namespace {

// The tests run left to right and stop at the first mismatch, so a line shorter than three
// characters is not read past its terminating zero. Only the first three letters count: "OFF",
// "off" and "Offline" all match.
bool starts_with_off(const char* p) {
    return fold_lower(static_cast<unsigned char>(p[0])) == 'o' &&
           fold_lower(static_cast<unsigned char>(p[1])) == 'f' &&
           fold_lower(static_cast<unsigned char>(p[2])) == 'f';
}

}  // namespace

// Scans one line from left to right and fills the entry on the way. The threshold is kept in
// hundredths of a percent, so "89.5 B" gives 8950 and "7.25 D" gives 725. The entry is zeroed
// first, which leaves unused bytes of grade_text at zero and makes an early return hand back an
// empty entry.
bool parse_grade_line(Compiler& c, const char* p, GradeEntry& entry) {
    entry = GradeEntry{};
    auto digit = [](char ch) { return is_def_digit(static_cast<unsigned char>(ch)); };
    if (!digit(*p)) {
        report_compile_message(c, "No score equivalent found", true);
        return false;
    }
    int whole = *p++ - '0';
    if (digit(*p)) whole = whole * 10 + (*p++ - '0');
    if (digit(*p)) {
        report_compile_message(c, "Score equivalent is greater than 100%", true);
        return false;
    }
    int threshold = whole * 100;
    if (*p == '.') {
        ++p;
        if (digit(*p)) {
            // The first decimal counts tens of hundredths, so ".5" adds 50 and ".05" adds 5.
            // Further decimals are skipped by the search for a letter below.
            threshold += (*p++ - '0') * 10;
            if (digit(*p)) threshold += *p++ - '0';
        }
    }
    while (*p != '\0' && !is_def_letter(static_cast<unsigned char>(*p))) ++p;
    if (*p == '\0') {
        report_compile_message(c, "Equivalent letter grade missing", true);
        return false;
    }
    bool valid = true;
    size_t n = 0;
    for (; n < GRADE_TEXT_MAX && p[n] != '\0'; ++n) {
        unsigned char ch = static_cast<unsigned char>(p[n]);
        // Testing valid here limits the message to one per line. The character is still copied.
        if ((ch < 32 || ch > 126) && valid) {
            valid = false;
            report_compile_message(c, "Invalid character(s) in letter grade", true);
        }
        entry.grade_text[n] = p[n];
    }
    if (p[n] != '\0') report_compile_message(c, "Letter grade too long - truncated", false);
    entry.threshold = static_cast<int16_t>(threshold);
    return valid;
}

// Called with each line of the block. A blank line or "off" ends the block; other lines append an
// entry.
void grade_table_line(Compiler& c) {
    const char* p = c.source.line.c_str();
    while (is_def_space(static_cast<unsigned char>(*p))) ++p;
    if (*p == '\0') {
        if (c.grade_blocks_seen >= 1 && c.grades.empty())
            report_compile_message(c, "No grade equivalencies specified", false);
        c.block = Block::none;
        return;
    }
    if (starts_with_off(p)) {
        c.header.flags &= static_cast<uint8_t>(~FLAG_SHOW_GRADE);
        // Lowers the count tested below, so a block that says "off" does not turn a later one into
        // a duplicate.
        --c.grade_blocks_seen;
        c.block = Block::none;
        return;
    }
    if (c.grade_blocks_seen > 1) {
        report_compile_message(c, "Grade equivalencies entered more then once", true);
        c.grades.clear();
    }
    // A line with an error is counted like the others; the error keeps the database
    // from being written whatever the table holds.
    GradeEntry entry;
    parse_grade_line(c, p, entry);
    // Checked after parsing, so lines beyond the limit still get their own syntax messages.
    if (c.grades.size() >= MAX_GRADES) {
        if (!c.grade_limit_reported) {
            c.grade_limit_reported = true;
            report_compile_message(
                c, format_message("More than %d grade equivalencies", long(MAX_GRADES)), true);
        }
        return;
    }
    c.grades.push_back(entry);
}

// Entries are appended in source order and pass 2 writes them as they stand, so this must run
// between the two.
void sort_grades(Compiler& c) {
    // Highest threshold first; equal thresholds keep their definition order.
    std::stable_sort(c.grades.begin(), c.grades.end(),
                     [](const GradeEntry& a, const GradeEntry& b) { return a.threshold > b.threshold; });
}
