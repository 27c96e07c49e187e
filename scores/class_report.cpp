/*
 * Reads score files record by record and turns them into class statistics: averages, grades, and
 * how each question fared. build_class_report reads the files twice, because the score bounds of
 * the upper and lower groups are known only after every whole record has been counted. The first
 * reading fills the tally and question counts, set_groups derives the bounds, and the second
 * reading adds up each group's results per question. Records are not kept, only counts and sums,
 * and the report functions compute their figures from these. A figure that cannot be computed is
 * NaN, which report_figure prints as "-".
 */
#include "scores/class_report.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "formats/score_record.h"
#include "scores/score_reader.h"
#include "platform/fileio.h"

namespace {

constexpr uint32_t SCORE_STEPS = 10000;          // hundredths of a percent
constexpr double GROUP_SHARE = 0.27;

// A record's score in hundredths of a percent: one that is no number counts as 0, one
// above 100 % as 100 %.
uint32_t record_score(const ExportRecord& record) {
    // score_hundredths gives -1 for a text that is no number, and the clamp turns that into 0. The
    // upper limit also keeps score_histogram's bins in range.
    return uint32_t(std::clamp<long>(score_hundredths(record.score), 0, long(SCORE_STEPS)));
}

enum Cell : uint8_t { NOT_PRESENTED = 0, UNANSWERED = 1, WRONG = 2, RIGHT = 3 };

// One record as the report needs it.
struct RecordCells {
    ExportRecord fields;
    uint32_t score = 0;            // hundredths of a percent
    std::vector<uint8_t> cells;    // per question
    std::vector<std::string> entered;
    bool whole = false;
};

void count_grade(ClassTally& t, const std::string& grade, uint64_t n) {
    // A linear search through a list keeps the grades in the order they were first met, which is
    // the order class_figure_lines prints them in.
    for (auto& g : t.grades)
        if (g.first == grade) {
            g.second += n;
            return;
        }
    t.grades.emplace_back(grade, n);
}

// Reads the rest of the record whose "Student Name:" line the reader holds.
void read_record(ScoreReader& in, RecordCells& r, bool with_answers) {
    parse_score_record(in, r.fields);
    r.score = record_score(r.fields);
    const size_t questions = r.fields.total_questions;
    // The caller reuses one RecordCells for a whole file, so cells, entered texts and the whole
    // flag must be reset here or the previous record would show through.
    r.cells.assign(questions, NOT_PRESENTED);
    if (with_answers) {
        r.entered.resize(questions);
        for (std::string& e : r.entered) e.clear();
    }
    r.whole = false;
    int width = DEFAULT_COLUMN_WIDTH;
    // Without an answer table the record stays marked as not whole, and each_record hands it to
    // cut.
    if (find_answer_table(in, &width) != TableSearch::found) return;
    long row_first = -1;
    while (score_read_line(in)) {
        std::string_view line = in.line;
        if (line_has_label(line, SCORE_LABEL_STUDENT)) {
            // The next record has begun before this one's closing line, so this one is cut. The
            // line goes back to the reader because each_record needs it to find that next record.
            score_push_back(in);
            return;
        }
        if (score_is_closing_line(line)) {
            r.whole = true;
            return;
        }
        long first = 0;
        size_t label = 0;
        if (parse_table_row(line, &first, &label)) {
            row_first = first;
            // A row covers ten questions. In a quiz of 45, the row starting at 40 fills cells 40
            // to 44 and its other five places are ignored.
            for (int k = 0; k < 10; ++k)
                if (first + k >= 0 && size_t(first + k) < questions)
                    r.cells[size_t(first + k)] = uint8_t(cell_code(line, label, width, k));
        } else if (with_answers && row_first >= 0 && line_has_label(line, SCORE_LABEL_ENTERED)) {
            for (int k = 0; k < 10; ++k)
                if (size_t(row_first + k) < questions)
                    r.entered[size_t(row_first + k)] =
                        cell_text(line, ENTERED_LABEL_LENGTH, width, k);
            // An entered-answers line belongs to the table row before it. Forgetting the row keeps
            // a second such line from overwriting these texts.
            row_first = -1;
        }
    }
}

// Reads every whole record of the files, handing each to take; the cut ones to cut.
template <typename Take, typename Cut>
bool each_record(const std::vector<std::string>& files, bool with_answers, ReportFault* fault,
                 Take take, Cut cut) {
    for (const std::string& file : files) {
        int fd = file_open_read(file);
        if (fd < 0) {
            if (fault) *fault = {file, std::string("cannot read: ") + std::strerror(errno)};
            return false;
        }
        struct stat st;
        if (file_ops.fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            file_close(fd);
            if (fault) *fault = {file, S_ISDIR(st.st_mode) ? "is a directory" : "not a plain file"};
            return false;
        }
        ScoreReader in;
        score_reader_file(in, fd);
        if (score_reader_empty(in)) {
            file_close(fd);
            if (fault) *fault = {file, in.error != 0 ? std::string("cannot read: ") + std::strerror(in.error)
                                                     : "the file is empty: no record to report"};
            return false;
        }
        // Only the first line decides whether this is a score file. It is pushed back afterwards
        // so that the loop below meets it as the start of record 1.
        if (!score_read_line(in) || !line_has_label(in.line, SCORE_LABEL_STUDENT)) {
            file_close(fd);
            if (fault) *fault = {file, "not a score file (it does not begin with \"Student Name:\")"};
            return false;
        }
        score_push_back(in);
        uint64_t number = 0;
        RecordCells record;
        while (score_read_line(in)) {
            // Lines between records, such as the remains after a closing line, are passed over
            // until the next student label.
            if (!line_has_label(in.line, SCORE_LABEL_STUDENT)) continue;
            // Cut records are numbered too, so the number gives the record's place in its own
            // file, counted from 1.
            ++number;
            read_record(in, record, with_answers);
            if (record.whole) take(record);
            else cut(file, number, record);
        }
        // Taken before the file is closed. A read error ends the loop just as the end of the file
        // does, so it has to be told apart here.
        int error = in.error;
        file_close(fd);
        if (error != 0) {
            if (fault) *fault = {file, std::string("cannot read: ") + std::strerror(error)};
            return false;
        }
    }
    return true;
}

void first_pass(ClassReport& r, const RecordCells& rec) {
    tally_record(r.tally, rec.fields);
    // Records may have different numbers of questions; the list grows to the longest one.
    if (r.questions.size() < rec.cells.size()) r.questions.resize(rec.cells.size());
    double right = 0;
    for (size_t q = 0; q < rec.cells.size(); ++q) {
        QuestionFigures& f = r.questions[q];
        switch (rec.cells[q]) {
        case RIGHT: ++f.presented; ++f.right; ++right; break;
        case UNANSWERED: ++f.presented; ++f.unanswered; break;
        case WRONG: {
            ++f.presented;
            ++f.wrong;
            // Needs a record read with answers, since otherwise entered has no element for this
            // question.
            const std::string& text = rec.entered[q];
            if (text.empty()) break;
            r.answers_kept = true;
            auto at = f.wrong_texts.find(text);
            // The limit applies to different texts, not to answers: a text already held is still
            // counted when the map is full, and only a new one is dropped and flagged.
            if (at != f.wrong_texts.end()) ++at->second;
            else if (f.wrong_texts.size() < REPORT_WRONG_TEXTS_MAX) f.wrong_texts.emplace(text, 1);
            else f.wrong_texts_full = true;
            break;
        }
        default: break;
        }
    }
    r.right_sum += right;
    r.right_square_sum += right * right;
}

// The bounds of the upper and lower 27 % from the counts of the scores: a record tied
// at a bound is counted in its group in the share that makes the group's size right.
void set_groups(ClassReport& r) {
    const std::map<uint32_t, uint64_t>& scores = r.tally.scores;
    // Ten records give 2.7, rounded to a group of 3. At least one record is always asked for, so a
    // very small class still gets both groups.
    double size = std::max(1.0, std::round(GROUP_SHARE * double(r.tally.records)));
    double below = 0;
    for (auto it = scores.begin(); it != scores.end(); ++it) {
        double n = double(it->second);
        if (below + n >= size) {
            r.lower_bound = it->first;
            // If 2 records score 40 % and the next 4 score 50 %, a group of 3 needs one more after
            // the first two. The bound is then 50 % and each of the four counts as (3 - 2) / 4 =
            // 0.25.
            r.lower_share = (size - below) / n;
            break;
        }
        below += n;
    }
    double above = 0;
    for (auto it = scores.rbegin(); it != scores.rend(); ++it) {
        double n = double(it->second);
        if (above + n >= size) {
            r.upper_bound = it->first;
            r.upper_share = (size - above) / n;
            break;
        }
        above += n;
    }
}

void second_pass(ClassReport& r, const RecordCells& rec) {
    // The two weights are independent. When the whole class has one score, both bounds are equal
    // and every record counts in both groups with the same share.
    double lower = rec.score < r.lower_bound ? 1.0 : rec.score == r.lower_bound ? r.lower_share : 0.0;
    double upper = rec.score > r.upper_bound ? 1.0 : rec.score == r.upper_bound ? r.upper_share : 0.0;
    if (lower == 0 && upper == 0) return;
    // The files are read anew, so a record could be longer than those of the first reading if a
    // file changed in between; the second test keeps the index inside the list.
    for (size_t q = 0; q < rec.cells.size() && q < r.questions.size(); ++q) {
        if (rec.cells[q] == NOT_PRESENTED) continue;
        QuestionFigures& f = r.questions[q];
        bool right = rec.cells[q] == RIGHT;
        f.lower_presented += lower;
        f.upper_presented += upper;
        if (right) {
            f.lower_right += lower;
            f.upper_right += upper;
        }
    }
}

double nan() { return std::numeric_limits<double>::quiet_NaN(); }

}  // namespace

// Accepts digits with an optional point and nothing else; a sign, blank or percent mark gives -1.
// "62.5" gives 6250, ".5" gives 50, and a lone point gives -1.
long score_hundredths(std::string_view text) {
    long whole = 0, fraction = 0;
    int decimals = 0;
    size_t i = 0;
    bool digits = false;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        whole = whole * 10 + (text[i++] - '0');
        digits = true;
        // Stopping here keeps a long run of digits from overflowing.
        if (whole > 1000000) return -1;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            // Decimals after the second are read but dropped, not rounded: "62.999" gives 6299.
            if (decimals < 2) fraction = fraction * 10 + (text[i] - '0'), ++decimals;
            ++i;
            digits = true;
        }
    }
    if (!digits || i != text.size()) return -1;
    while (decimals++ < 2) fraction *= 10;
    return whole * 100 + fraction;
}

void tally_record(ClassTally& t, const ExportRecord& record) {
    if (t.records == 0) t.title = record.database;
    ++t.records;
    ++t.terminations[record.termination];
    const uint32_t s = record_score(record);
    ++t.scores[s];
    // Times beyond the limit share one key, so the median sees them as equal.
    ++t.times[std::min<uint32_t>(record.elapsed, ELAPSED_OVER_100_HOURS)];
    count_grade(t, record.grade, 1);
    t.score_sum += s / 100.0;
    t.score_square_sum += (s / 100.0) * (s / 100.0);
}

void tally_merge(ClassTally& into, const ClassTally& from) {
    // An empty tally has no title worth taking over, and into must not lose its own.
    if (from.records == 0) return;
    if (into.records == 0) into.title = from.title;
    into.records += from.records;
    for (const auto& t : from.terminations) into.terminations[t.first] += t.second;
    for (const auto& s : from.scores) into.scores[s.first] += s.second;
    for (const auto& s : from.times) into.times[s.first] += s.second;
    // Grades new to into are added at its end, so the order of merging decides the order in which
    // they are listed.
    for (const auto& g : from.grades) count_grade(into, g.first, g.second);
    into.score_sum += from.score_sum;
    into.score_square_sum += from.score_square_sum;
}

bool build_class_report(const std::vector<std::string>& files, ClassReport& report,
                        ReportFault* fault) {
    // Starts from nothing, so a report object can be used again. When the result is false it may
    // hold partial counts.
    report = ClassReport{};
    bool ok = each_record(
        files, true, fault, [&](const RecordCells& rec) { first_pass(report, rec); },
        [&](const std::string& file, uint64_t number, const RecordCells& rec) {
            // Cut records are listed here and enter neither the tally nor the question figures.
            report.cut.push_back({file, number, rec.fields.student});
        });
    if (!ok) return false;
    if (report.tally.records == 0) {
        if (fault) *fault = {files.empty() ? "" : files.front(), "no whole record to report"};
        return false;
    }
    // Needs at least one record, which the test above ensures, and must come before the second
    // reading uses the bounds.
    set_groups(report);
    return each_record(
        files, false, fault, [&](const RecordCells& rec) { second_pass(report, rec); },
        [](const std::string&, uint64_t, const RecordCells&) {});
}

double report_mean(const ClassTally& t) {
    return t.records ? t.score_sum / double(t.records) : nan();
}

double report_standard_deviation(const ClassTally& t) {
    if (t.records == 0) return nan();
    double mean = report_mean(t);
    // The mean of the squares less the square of the mean, over all records. Scores 60 and 80 give
    // 5000 - 4900 = 100, a deviation of 10.
    double variance = t.score_square_sum / double(t.records) - mean * mean;
    // With equal scores, rounding can leave a variance just below zero, whose root would be NaN.
    return std::sqrt(std::max(0.0, variance));
}

namespace {

// The value at place k (from 0) of the sorted values that counts describes.
uint32_t value_at(const std::map<uint32_t, uint64_t>& counts, uint64_t k) {
    uint64_t seen = 0;
    for (const auto& c : counts) {
        seen += c.second;
        // With two records at 5000 and one at 7000, places 0 and 1 give 5000 and place 2 gives
        // 7000.
        if (seen > k) return c.first;
    }
    return 0;
}

double median_of(const std::map<uint32_t, uint64_t>& counts, uint64_t n) {
    if (n == 0) return nan();
    if (n % 2 == 1) return value_at(counts, n / 2);
    // An even number has two middle places: for four values these are 1 and 2. n must equal the
    // sum of the counts.
    return (double(value_at(counts, n / 2 - 1)) + double(value_at(counts, n / 2))) / 2;
}

}  // namespace

std::string report_figure(const char* format, double value) {
    // The format is not used here, so a missing percentage appears as "-" with no percent sign.
    if (std::isnan(value)) return "-";
    if (std::fabs(value) < 0.005) value = 0;   // no "-0.00"
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

double report_median(const ClassTally& t) { return median_of(t.scores, t.records) / 100.0; }

double report_lowest(const ClassTally& t) {
    // The map is sorted by score, so its first key is the lowest; an empty map has no first
    // element to read.
    return t.records ? t.scores.begin()->first / 100.0 : nan();
}

double report_highest(const ClassTally& t) {
    return t.records ? t.scores.rbegin()->first / 100.0 : nan();
}

uint32_t report_median_time(const ClassTally& t) {
    // Two middle times of 754 and 755 seconds give 754.5, rounded to 755.
    return t.records ? uint32_t(std::lround(median_of(t.times, t.records))) : 0;
}

uint64_t report_not_completed(const ClassTally& t) {
    uint64_t n = 0;
    for (const auto& e : t.terminations)
        if (e.first != "Completed") n += e.second;
    return n;
}

// The Kuder-Richardson formula 20: the spread of the single questions compared with the spread of
// the totals. Two questions that half the class gets both right and the other half both wrong give
// pq 0.5 and variance 1, so 2 * (1 - 0.5) = 1.
double report_reliability(const ClassReport& r) {
    if (r.tally.records < 5) return nan();
    double k = 0, pq = 0;
    for (const QuestionFigures& q : r.questions) {
        // A question nobody was shown has no share of right answers and must not count in k.
        if (q.presented == 0) continue;
        double p = double(q.right) / double(q.presented);
        pq += p * (1 - p);
        ++k;
    }
    double n = double(r.tally.records);
    double mean = r.right_sum / n;
    double variance = r.right_square_sum / n - mean * mean;
    // One question would divide by zero in k - 1, and equal totals would do so in the variance.
    if (k < 2 || variance <= 0) return nan();
    return k / (k - 1) * (1 - pq / variance);
}

std::vector<std::string> class_figure_lines(const ClassTally& t) {
    std::vector<std::string> lines;
    lines.push_back("Class: mean " + report_figure("%.2f%%", report_mean(t)) + ", median " +
                    report_figure("%.2f%%", report_median(t)) + ", deviation " +
                    report_figure("%.2f", report_standard_deviation(t)) + ", lowest " +
                    report_figure("%.2f%%", report_lowest(t)) + ", highest " +
                    report_figure("%.2f%%", report_highest(t)));
    std::string grades;
    for (const auto& g : t.grades)
        grades += (grades.empty() ? "" : ", ") + g.first + " " + std::to_string(g.second);
    uint32_t time = report_median_time(t);
    const std::string clock = score_elapsed_text(time);
    lines.push_back("Grades: " + (grades.empty() ? std::string("-") : grades) +
                    "; median time " + clock);
    return lines;
}

double question_facility(const QuestionFigures& q) {
    return q.presented ? 100.0 * double(q.right) / double(q.presented) : nan();
}

double question_unanswered(const QuestionFigures& q) {
    return q.presented ? 100.0 * double(q.unanswered) / double(q.presented) : nan();
}

double question_discrimination(const QuestionFigures& q) {
    // A question may have reached nobody in one of the groups, and then there is nothing to
    // compare.
    if (q.upper_presented <= 0 || q.lower_presented <= 0) return nan();
    // From 1, when only the upper group is right, to -1, when only the lower is. Shares of 0.75
    // and 0.25 give 0.5.
    return q.upper_right / q.upper_presented - q.lower_right / q.lower_presented;
}

std::vector<std::pair<std::string, uint64_t>> common_wrong_answers(const QuestionFigures& q,
                                                                   int count) {
    std::vector<std::pair<std::string, uint64_t>> all(q.wrong_texts.begin(), q.wrong_texts.end());
    // The stable sort leaves texts with equal counts in the order wrong_texts holds them, so the
    // same report lists them alike.
    std::stable_sort(all.begin(), all.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    if (all.size() > size_t(count)) all.resize(size_t(count));
    return all;
}

std::vector<uint64_t> score_histogram(const ClassTally& t) {
    std::vector<uint64_t> bins(10, 0);
    // Each bin covers ten percent: 8999 falls in bin 8. A full score of 10000 would give bin 10,
    // so it joins bin 9 with the scores from 90 % on.
    for (const auto& s : t.scores) bins[std::min<size_t>(9, s.first / 1000)] += s.second;
    return bins;
}
