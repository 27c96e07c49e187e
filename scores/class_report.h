// The class report of one quiz's score files: how the class did, how each question
// did (facility, discrimination), the common wrong answers. Built on the one score
// reader; the files are read twice as streams (the second time for the upper and lower
// groups of the class), so memory does not grow with the number of records: the scores
// and times are kept as counts per value, the wrong answers of a question up to a bound
// of different texts.
//
// Per question a record's table cell says: right (its points), wrong ("---"),
// unanswered ("???") or not presented (blanks: left out of the subset, or its answer
// was shown). A record is whole when its closing line of asterisks was read; a record
// cut off (a full disk, a copy broken off) is counted and named, and takes no part in
// the figures.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "scores/score_reader.h"

constexpr size_t REPORT_WRONG_TEXTS_MAX = 10000;   // different wrong answers kept per question
constexpr int REPORT_COMMON_WRONG = 3;

struct QuestionFigures {
    uint64_t presented = 0;    // right + wrong + unanswered
    uint64_t right = 0;
    uint64_t wrong = 0;
    uint64_t unanswered = 0;
    // The upper and lower 27 % of the class by score (weights: a record tied at a
    // group's bound counts in part).
    double upper_presented = 0, upper_right = 0;
    double lower_presented = 0, lower_right = 0;
    std::map<std::string, uint64_t> wrong_texts;   // typed wrong answers (PC characters)
    bool wrong_texts_full = false;
};

struct CutRecord {
    std::string file;
    uint64_t number = 0;       // the record's place in its file, from 1
    std::string student;
};

// The class's figures from the records' own lines (no answer table needed), kept as
// counts per value: what nv report's head and nv watch's foot show.
struct ClassTally {
    uint64_t records = 0;
    std::map<std::string, uint64_t> terminations;   // "Completed", "TIME LIMIT", ...
    std::map<uint32_t, uint64_t> scores;             // per hundredth of a percent, 0-10000
    std::map<uint32_t, uint64_t> times;              // per second of elapsed time
    std::vector<std::pair<std::string, uint64_t>> grades;   // in order of first sight
    std::string title;         // the first record's database name
    double score_sum = 0, score_square_sum = 0;      // in percent
};

void tally_record(ClassTally& t, const ExportRecord& record);
void tally_merge(ClassTally& into, const ClassTally& from);
// "87.50" -> 8750 (the "Final Score:" value up to its '%'); -1 when it is no score.
long score_hundredths(std::string_view text);

struct ClassReport {
    ClassTally tally;          // the whole records
    double right_sum = 0, right_square_sum = 0;   // questions right per record
    bool answers_kept = false; // the records carry the typed answers
    std::vector<QuestionFigures> questions;
    std::vector<CutRecord> cut;
    // Upper and lower groups: scores below lower_bound count whole in the lower group,
    // those at it with lower_share; above upper_bound whole in the upper, at it with
    // upper_share.
    uint32_t lower_bound = 0, upper_bound = 0;
    double lower_share = 0, upper_share = 0;
};

// Why a file cannot be reported: empty, not a score file, unreadable.
struct ReportFault {
    std::string file;
    std::string reason;
};

// Reads the files into the report (both passes). False with *fault set when a file is
// not a score file, is empty or cannot be read; nothing of the report is then used.
bool build_class_report(const std::vector<std::string>& files, ClassReport& report,
                        ReportFault* fault);

// The figures, in percent for scores (NaN without records).
double report_mean(const ClassTally& t);
double report_median(const ClassTally& t);
double report_standard_deviation(const ClassTally& t);   // of the population
double report_lowest(const ClassTally& t);
double report_highest(const ClassTally& t);
uint32_t report_median_time(const ClassTally& t);        // seconds
uint64_t report_not_completed(const ClassTally& t);
// KR-20 over the questions presented; NaN below 5 records or without variance.
double report_reliability(const ClassReport& r);
// A figure in a printf format ("%.2f"): "-" for NaN (no figure), never "-0.00".
std::string report_figure(const char* format, double value);
// The class in two lines for a foot: mean, median, deviation, lowest and highest; the
// grade counts and the median time. Texts in the PC character set.
std::vector<std::string> class_figure_lines(const ClassTally& t);
// Facility and share unanswered in percent of those presented (NaN when none was);
// discrimination from -1 to 1 (NaN when a group saw the question not at all).
double question_facility(const QuestionFigures& q);
double question_unanswered(const QuestionFigures& q);
double question_discrimination(const QuestionFigures& q);
// The commonest wrong answers, most frequent first (ties in text order).
std::vector<std::pair<std::string, uint64_t>> common_wrong_answers(const QuestionFigures& q,
                                                                   int count);
// The score histogram in ten bins of ten percent (100 % in the last).
std::vector<uint64_t> score_histogram(const ClassTally& t);
