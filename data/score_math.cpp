#include "data/score_math.h"

#include <cstdio>
#include <cstring>

#include "data/database.h"

uint16_t percent_of(uint32_t points, uint32_t total) {
    // Thousandths of a percent in 64 bits, so that large point sums keep every digit.
    if (total == 0) return 0;
    uint64_t q = uint64_t(points) * 100000u / total;
    if (q % 10 >= 5) q += 10;
    return uint16_t(q / 10);
}

uint16_t percent_of_total(uint32_t points) { return percent_of(points, total_weight()); }

uint16_t format_percent(char* buffer_or_null, uint32_t points) {
    uint16_t value = percent_of_total(points);
    if (buffer_or_null != nullptr)
        std::snprintf(buffer_or_null, 12, "%u.%02u%%", unsigned(value / 100),
                      unsigned(value % 100));
    return value;
}

namespace {

// "%u.%02u" of hundredths into text (at least 12 bytes); its length. Written by hand:
// the listing and every score record format a value per question.
int hundredths_text(char* text, unsigned value) {
    char digits[12];
    int n = 0;
    unsigned whole = value / 100;
    do {
        digits[n++] = char('0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    int length = 0;
    while (n > 0) text[length++] = digits[--n];
    text[length++] = '.';
    text[length++] = char('0' + value % 100 / 10);
    text[length++] = char('0' + value % 10);
    text[length] = '\0';
    return length;
}

}  // namespace

uint16_t format_points(int q, char* buffer, int width) {
    buffer[0] = '\0';
    unsigned weight = question_weight(q);
    if (weight == 0) return 0;
    uint16_t value = percent_of_total(weight);
    char text[12];
    int length = hundredths_text(text, value);
    if (width <= 0) {
        std::memcpy(buffer, text, size_t(length) + 1);
    } else if (length >= width) {
        std::memcpy(buffer, text, size_t(width));
        buffer[width] = '\0';
    } else {
        std::memset(buffer, ' ', size_t(width - length));
        std::memcpy(buffer + (width - length), text, size_t(length) + 1);
    }
    return value;
}

int lookup_grade_in(const GradeEntry* grades, int count, uint16_t score, char* buffer) {
    buffer[0] = '\0';
    if (grades == nullptr || count <= 0) return -1;
    for (int i = 0; i < count; ++i) {
        std::memcpy(buffer, grades[i].grade_text, GRADE_TEXT_MAX);
        buffer[GRADE_TEXT_MAX] = '\0';
        if (int(grades[i].threshold) <= int(score)) return 1;
    }
    return 0;
}

int lookup_grade(uint16_t score, char* buffer) {
    // A table the author switched off with OFF counts as none.
    if (!show_grade()) {
        buffer[0] = '\0';
        return -1;
    }
    return lookup_grade_in(grade_table(), grade_count(), score, buffer);
}
