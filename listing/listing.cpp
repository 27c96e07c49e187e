/*
 * Writes a readable listing of a question database: a heading, the parameters with the grade
 * table, each question with its answers and help, and a closing banner. The database is opened
 * first and closed last, and the functions between them read it through the database module's
 * current state, not through a handle. Where the questions were sampled at compile time, the total
 * weight is adjusted before anything is written. Text lines are read in sequence after a seek, so
 * a section's lines must be taken before the next seek.
 */
#include "listing/listing.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "data/database.h"
#include "data/score_math.h"
#include "platform/cp437.h"

namespace {

constexpr int LINE_WIDTH = 78;
constexpr int LABEL_WIDTH = 20;
constexpr int QUESTIONS_PER_TICK = 16;
constexpr int GRADE_COLUMNS = 4;
// After the opening quote: the grade, its quote and blanks up to 5 positions (a grade of five
// characters and its quote take 6).
constexpr int GRADE_FIELD = 5;

// The labelled line, in a buffer of its own that the next call overwrites (each is
// written out at once: a listing makes some ten of them per question).
const std::string& labelled(const char* label, const std::string& value) {
    static std::string line;
    line.assign(label);
    // A label of 20 characters or more is not cut; its value follows at once.
    if (line.size() < size_t(LABEL_WIDTH)) line.resize(LABEL_WIDTH, ' ');
    line += value;
    line += '\n';
    return line;
}

// The banners every question has, made once.
const std::string& fixed_banner(int which) {
    static const std::string banners[] = {make_banner_line(" Question Text ", '-'),
                                          make_banner_line(" Answer List ", '-'),
                                          make_banner_line(" Help Text ", '-')};
    return banners[which];
}
// These index the array in fixed_banner and must keep its order.
enum { BANNER_TEXT, BANNER_ANSWERS, BANNER_HELP };

std::string number(unsigned long n) { return std::to_string(n); }

std::string two_digits(unsigned n) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02u", n);
    return buffer;
}

std::string grade_entry(const GradeEntry& g) {
    // The threshold is in hundredths: 9050 prints as 90.50. The cast keeps a stored value above
    // 32767 from turning into a huge number.
    unsigned threshold = uint16_t(g.threshold);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "    %2u.%02u = \"", threshold / 100, threshold % 100);
    std::string entry = buffer;
    // The length is bounded because a grade that fills its field may have no terminating zero.
    std::string text(g.grade_text, strnlen(g.grade_text, GRADE_TEXT_MAX));
    std::string after = text + "\"";
    // "A" becomes A, the quote and three blanks, so the next column starts at the same place for
    // any grade of up to four characters.
    if (after.size() < size_t(GRADE_FIELD)) after.resize(GRADE_FIELD, ' ');
    return entry + after;
}

// The share of question q in the total weight, for its "Point Weight:" line.
std::string weight_share(int q) {
    char points[32];
    format_points(q, points, 0);
    std::string share = points[0] != '\0' ? points : "0.00";   // weight 0
    // Three cases: without sampling the plain share; with a subset fixed at compile time the share
    // within it, 0 for questions outside; with sampling at run time no figure, since the questions
    // drawn are not known yet.
    if (sample_limit() <= 0) return " (" + share + "%)";
    if (subset_at_compile_time())
        return " (" + (in_compiled_subset(q) ? share : std::string("0")) + "% of subset)";
    return " (percentage determined dynamically)";
}

void put_lines(TextWriter& out, int count) {
    char line[TEXT_LINE_MAX + 2];
    for (int i = 0; i < count; ++i) {
        // The count is an upper bound; the listing goes on with the next part if the text ends
        // early.
        if (!read_text_line(line, LINE_WIDTH)) break;
        size_t length = std::strlen(line);
        // The line feed takes the place of the terminating zero, so from here on the text must be
        // passed with its length.
        line[length] = '\n';   // the line and its end in one piece
        text_put(out, std::string_view(line, length + 1));
    }
}

void put_parameters(TextWriter& out) {
    text_put(out, make_banner_line(" Database Parameters ", '*'));
    text_put(out, "\n");
    text_put(out, labelled("Database Name:", database_title()));
    // The path as the file system names it.
    std::string label = labelled("Database File:", "");
    // The line feed is taken off so that the path, written separately, lands on the same line.
    label.pop_back();
    text_put(out, label);
    std::string path = database_path();
    if (is_valid_utf8(path))
        text_put_utf8(out, path + "\n");
    else
        text_put(out, path + "\n");
    text_put(out, labelled("Score Filename:", score_file_name()[0] ? score_file_name() : "(none)"));
    std::string options = score_scrambled() ? "Encrypted" : "Plain Text";
    if (keep_answers()) options += ", Keep Answers (Export " + number(unsigned(export_answer_length())) + ")";
    if (record_administrator()) options += ", Record Administrator";
    text_put(out, labelled("Score File Options:", options));
    text_put(out, labelled("Answer Length:", number(unsigned(answer_length()))));
    std::string total = number(unsigned(question_count()));
    // With 20 drawn from 50 at run time this reads "20 out of 50 (randomly selected at run time)".
    if (sample_limit() != 0)
        total = number(unsigned(sample_limit())) + " out of " + total + " (randomly selected at " +
                (subset_at_compile_time() ? "compile" : "run") + " time)";
    text_put(out, labelled("Total Questions:", total));
    text_put(out, labelled("Total Weight:", number(total_weight())));
    unsigned limit = unsigned(time_limit());
    // The limit is in seconds: 5430 gives 01:30:30, and 0 means there is none.
    text_put(out, labelled("Time Limit:", limit != 0 ? two_digits(limit / 3600) + ":" +
                                                           two_digits(limit / 60 % 60) + ":" +
                                                           two_digits(limit % 60) + " (HH:MM:SS)"
                                                     : std::string("(unlimited)")));
    const char* lock = mode_lock() == MODE_LOCK_SEQUENTIAL ? "Sequential"
                       : mode_lock() == MODE_LOCK_RANDOM   ? "Random"
                                                           : "None";
    text_put(out, labelled("Mode Lock:", lock));
    text_put(out, labelled("Clear Command:", clear_disabled() ? "Disabled" : "Enabled"));
    text_put(out, labelled("Answer Display:", answer_display_disabled() ? "Disabled" : "Enabled"));
    text_put(out, labelled("Source Lines:", number(source_line_count())));
    text_put(out, labelled("Letter Grades:", grade_count() > 0 ? number(unsigned(grade_count()))
                                                               : std::string("(none)")));
    // The table comes without a final line feed; the next call ends its last line, or leaves a
    // blank line when there are no grades.
    text_put(out, grade_table_lines(grade_table(), grade_count()));
    text_put(out, "\n");
}

void put_question(TextWriter& out, int q) {
    ItemList* answers = nullptr;
    // Answers and text position are both obtained before the first line is written, so a question
    // that cannot be read is left out whole and not begun.
    if (!load_answer_list(q, &answers)) return;
    int lines = seek_question_text(q);
    if (lines < 0) {
        free_answer_list(&answers);
        return;
    }
    text_put(out, make_banner_line(" Question " + std::to_string(q + 1) + " ", '*'));
    text_put(out, labelled("Source Line:", number(question_source_line(q))));
    text_put(out, labelled("Presentation:", in_compiled_subset(q) ? "Enabled" : "Inhibited"));
    text_put(out, labelled("Punctuation:", retains_punctuation(q) ? "Retain" : "Remove"));
    text_put(out, labelled("Point Weight:", number(question_weight(q)) + weight_share(q)));
    text_put(out, fixed_banner(BANNER_TEXT));
    put_lines(out, lines);
    text_put(out, fixed_banner(BANNER_ANSWERS));
    std::string answer;
    for (ListNode* node = answers->head; node != nullptr; node = node->next) {
        answer.assign(static_cast<const char*>(node->item));
        answer += '\n';
        text_put(out, answer);
    }
    free_answer_list(&answers);
    int help = seek_help_text(q);
    // Neither a question without help (0) nor a failed seek (below 0) gets a help banner.
    if (help > 0) {
        text_put(out, fixed_banner(BANNER_HELP));
        put_lines(out, help);
    }
}

}  // namespace

std::string make_banner_line(const std::string& text, char fill) {
    int length = int(text.size());
    std::string line;
    line.reserve(size_t(std::max(length, LINE_WIDTH)) + 1);
    // The left side gets the smaller half: " End " with 5 characters has 36 fill characters before
    // it and 37 after. Text of 78 characters or more is kept whole, without fill.
    if (length < LINE_WIDTH) line.assign(size_t((LINE_WIDTH - length) / 2), fill);
    line += text;
    if (int(line.size()) < LINE_WIDTH) line.resize(LINE_WIDTH, fill);
    line += '\n';
    return line;
}

std::string grade_table_lines(const GradeEntry* grades, int count) {
    if (grades == nullptr || count <= 0) return std::string();
    // The first count % 4 columns hold one entry more; entries run down each column.
    const int base = count / GRADE_COLUMNS;
    // Ten grades give base 2 and longer 2, so 3 rows: the columns are 3, 3, 2 and 2 high and start
    // at entries 0, 3, 6 and 8. The third row then holds entries 2 and 5.
    const int longer = count % GRADE_COLUMNS;
    const int rows = base + (longer > 0 ? 1 : 0);
    int start[GRADE_COLUMNS];
    int height[GRADE_COLUMNS];
    for (int c = 0, at = 0; c < GRADE_COLUMNS; ++c) {
        height[c] = base + (c < longer ? 1 : 0);
        start[c] = at;
        at += height[c];
    }
    std::string out;
    for (int r = 0; r < rows; ++r) {
        if (r > 0) out += "\n";
        std::string line;
        int entries = 0;
        for (int c = 0; c < GRADE_COLUMNS; ++c) {
            // The taller columns stand on the left, so the missing entries are at the end of a row
            // and leave no gap.
            if (r >= height[c]) continue;
            line += grade_entry(grades[start[c] + r]);
            ++entries;
        }
        // Only a row with all four columns loses its trailing blanks; a shorter last row keeps its
        // padding.
        if (entries == GRADE_COLUMNS)
            while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line;
    }
    return out;   // the parameters' closing line feed ends the last line
}

bool write_listing(const char* database_name, const ListingHeading& heading, TextWriter& out,
                   void (*tick)()) {
    // On failure nothing has been written to out yet.
    if (!open_database(database_name, ".NV", true, nullptr)) return false;
    // The total becomes the weight of the compiled subset alone: weights 10, 20 and 30 with the
    // second left out give 40. This must come before put_parameters, which prints the total.
    if (sample_limit() > 0 && subset_at_compile_time()) {
        uint32_t total = 0;
        for (int q = 0; q < question_count(); ++q)
            if (in_compiled_subset(q)) total += question_weight(q);
        set_total_weight(total);
    }
    text_put(out, std::string(heading.title_line) + " Database Listing\n" + heading.heading_line +
                      "\n\n");
    put_parameters(out);
    for (int q = 0; q < question_count(); ++q) {
        // Called before questions 0, 16, 32 and so on; a null tick means the caller wants no
        // calls.
        if (tick != nullptr && q % QUESTIONS_PER_TICK == 0) tick();
        put_question(out, q);
    }
    text_put(out, make_banner_line(" End ", '*'));
    close_database();
    return true;
}
