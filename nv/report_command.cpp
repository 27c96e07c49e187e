// nv report: what a teacher reads after a test. The class's figures and one row per
// question (facility, share unanswered, discrimination, the common wrong answers), as
// a table of 80 columns, a page of HTML with its charts drawn inline, or CSV.
#include <cmath>
#include <cstring>
#include <getopt.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "formats/score_record.h"
#include "nv/file_access.h"
#include "nv/nv.h"
#include "compiler/database_reader.h"
#include "scores/class_report.h"
#include "scores/score_export.h"
#include "platform/cp437.h"
#include "platform/visible_text.h"

namespace {

// Turns score files into a class report as text, HTML or CSV. nv_report fills one ReportInput,
// first with the question names and grade order of the database given with --db, then with the
// figures from build_class_report, and passes it to the renderer for the chosen form. Each
// renderer returns the whole report as one string, so nothing is written until all of it is ready.
// Texts from the score records are in code page 437 and pass through utf8 on their way out, while
// the question names are converted as they are read.
constexpr int QUESTION_NAME_WIDTH = 36;
// The question table fills this width exactly: columns of 3, 36, 9, 8, 10 and 8 characters and
// five spaces between them make 79. A wider column has to be paid for by another.
constexpr size_t LINE_WIDTH = 79;

enum class Form { text, html, csv };

// names runs parallel to the questions of the report by 0-based number, but may be shorter or hold
// empty entries, so use question_name or check the size first. grade_order stays in code page 437,
// because it is compared with the grades of the tally before either is converted.
struct ReportInput {
    ClassReport report;
    std::vector<std::string> files;
    std::vector<std::string> names;    // per question, UTF-8 ("" without --db)
    std::vector<std::string> grade_order;   // the database's, when --db names one
};

std::string utf8(const std::string& cp437) { return text_for_file(cp437); }

// This and share take values that are percentages already, 75 and not 0.75; they only add the
// sign.
std::string percent(double value) { return report_figure("%.2f %%", value); }
std::string share(double value) { return report_figure("%.1f %%", value); }
std::string index_text(double value) { return report_figure("%.2f", value); }

// Falls back to the 1-based number, "Question 3" for q = 2, when there is no database, when it has
// fewer questions than the report, or when the question's text is blank or unreadable.
std::string question_name(const ReportInput& in, size_t q) {
    if (q < in.names.size() && !in.names[q].empty()) return in.names[q];
    return "Question " + std::to_string(q + 1);
}

// Cuts a UTF-8 text to at most width characters (a cut text ends with "...").
std::string fit(const std::string& text, size_t width) {
    // Byte offsets at which characters begin. UTF-8 continuation bytes have the form 10xxxxxx and
    // are skipped, so a cut at one of these offsets never splits a character.
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
    if (starts.size() <= width) return text;
    // The dots count towards the width: at width 36 a text of 40 characters keeps its first 33.
    // The width must be at least 3, or the subtraction wraps around.
    return text.substr(0, starts[width - 3]) + "...";
}

// Counts characters, not bytes, by leaving out UTF-8 continuation bytes. With size() instead, an
// accented name would be padded too little and its row would shift.
size_t characters(const std::string& text) {
    size_t n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

// Only ever adds spaces. A text longer than the width comes back whole and pushes the rest of the
// line to the right, so texts of unknown length go through fit first.
std::string pad(const std::string& text, size_t width, bool right) {
    size_t n = characters(text);
    if (n >= width) return text;
    return right ? std::string(width - n, ' ') + text : text + std::string(width - n, ' ');
}

// The grade counts in the database's order (grades it lacks after them), else as found.
std::vector<std::pair<std::string, uint64_t>> grade_counts(const ReportInput& in) {
    std::vector<std::pair<std::string, uint64_t>> out;
    // Marks the grades of the tally that the database's order has placed, so that the second loop
    // adds just the remaining ones.
    std::vector<bool> used(in.report.tally.grades.size(), false);
    for (const std::string& g : in.grade_order) {
        uint64_t n = 0;
        for (size_t i = 0; i < in.report.tally.grades.size(); ++i)
            if (in.report.tally.grades[i].first == g) {
                n = in.report.tally.grades[i].second;
                used[i] = true;
            }
        // A grade that nobody got is still listed, with 0, so the reader sees the full scale.
        // Without --db this loop does nothing and the grades keep the order of the tally.
        out.emplace_back(g, n);
    }
    for (size_t i = 0; i < in.report.tally.grades.size(); ++i)
        if (!used[i]) out.push_back(in.report.tally.grades[i]);
    return out;
}

// Gives "30, every one completed", or a breakdown such as "30 (3 ended otherwise: 2 X, 1 Y)" with
// the kinds of termination in the tally's order.
std::string not_completed_text(const ClassReport& r) {
    uint64_t other = report_not_completed(r.tally);
    std::string text = std::to_string(r.tally.records);
    if (other == 0) return text + ", every one completed";
    text += " (" + std::to_string(other) + " ended otherwise:";
    bool first = true;
    for (const auto& t : r.tally.terminations) {
        if (t.first == "Completed") continue;
        text += (first ? " " : ", ") + std::to_string(t.second) + " " + utf8(t.first);
        first = false;
    }
    return text + ")";
}

// Below 5 records the coefficient is not even computed. From 5 on, a NaN is read as scores that do
// not vary, and the text gives the reason in place of a number.
std::string reliability_text(const ClassReport& r) {
    if (r.tally.records < 5) return "- (needs 5 records at least)";
    double kr20 = report_reliability(r);
    return std::isnan(kr20) ? "- (the scores do not vary)" : index_text(kr20) + " (KR-20)";
}

// Joins the commonest wrong answers with their counts, as in "rome" 4, "oslo" 2. The result is
// empty when there are none, which text_report uses to leave the line out.
std::string wrong_answers_text(const QuestionFigures& q) {
    std::string text;
    for (const auto& w : common_wrong_answers(q, REPORT_COMMON_WRONG)) {
        if (!text.empty()) text += ", ";
        text += "\"" + utf8(w.first) + "\" " + std::to_string(w.second);
    }
    return text;
}

// ------------------------------------------------------------------ text

std::string text_report(const ReportInput& in) {
    const ClassReport& r = in.report;
    std::string out;
    // The longest label, "Class report:", has 13 characters, so a width of 14 leaves a space after
    // each. An empty label continues the entry above, as the lowest and highest scores do.
    auto line = [&](const std::string& label, const std::string& value) {
        out += pad(label, 14, false) + value + "\n";
    };
    line("Class report:", utf8(r.tally.title.empty() ? "(undefined)" : r.tally.title));
    std::string files;
    for (const std::string& f : in.files) files += (files.empty() ? "" : ", ") + f;
    line("Score files:", files);
    line("Records:", not_completed_text(r));
    if (!r.cut.empty()) line("Cut off:", std::to_string(r.cut.size()) + " left out of the figures");
    line("Scores:", "mean " + percent(report_mean(r.tally)) + ", median " + percent(report_median(r.tally)) +
                        ", standard deviation " + report_figure("%.2f", report_standard_deviation(r.tally)));
    line("", "lowest " + percent(report_lowest(r.tally)) + ", highest " + percent(report_highest(r.tally)));
    line("Median time:", score_elapsed_text(report_median_time(r.tally)));
    std::string grades;
    for (const auto& g : grade_counts(in))
        grades += (grades.empty() ? "" : ", ") + utf8(g.first) + " " + std::to_string(g.second);
    line("Grades:", grades);
    line("Reliability:", reliability_text(r));
    out += "\n";
    out += "  # " + pad("Question", QUESTION_NAME_WIDTH, false) + " " + pad("Presented", 9, true) +
           " " + pad("Facility", 8, true) + " " + pad("Unanswered", 10, true) + " " +
           pad("Discrim.", 8, true) + "\n";
    for (size_t q = 0; q < r.questions.size(); ++q) {
        const QuestionFigures& f = r.questions[q];
        // The name is cut and then padded, in that order, so that it takes exactly its column
        // whether it was too long or too short.
        out += pad(std::to_string(q + 1), 3, true) + " " + pad(fit(question_name(in, q), QUESTION_NAME_WIDTH), QUESTION_NAME_WIDTH, false) +
               " " + pad(std::to_string(f.presented), 9, true) + " " +
               pad(share(question_facility(f)), 8, true) + " " +
               pad(share(question_unanswered(f)), 10, true) + " " +
               pad(index_text(question_discrimination(f)), 8, true) + "\n";
        std::string wrong = wrong_answers_text(f);
        // The cut applies to the whole line, indentation and "wrong:" included, so it stays within
        // the width of the table.
        if (!wrong.empty()) out += fit("      wrong: " + wrong, LINE_WIDTH) + "\n";
    }
    return out;
}

// ------------------------------------------------------------------ CSV

std::string csv_report(const ReportInput& in) {
    std::string out = "\"Question\",\"Text\",\"Presented\",\"Right\",\"Wrong\",\"Unanswered\","
                      "\"Facility\",\"Unanswered share\",\"Discrimination\"";
    for (int k = 1; k <= REPORT_COMMON_WRONG; ++k)
        out += ",\"Wrong answer " + std::to_string(k) + "\",\"Count " + std::to_string(k) + "\"";
    out += "\r\n";
    // A figure that cannot be computed becomes an empty field, which a spreadsheet takes as
    // missing; a word there would turn up in a column of numbers.
    auto number = [](const char* f, double v) { return std::isnan(v) ? std::string() : report_figure(f, v); };
    const ClassReport& r = in.report;
    for (size_t q = 0; q < r.questions.size(); ++q) {
        const QuestionFigures& f = r.questions[q];
        // Unlike question_name this leaves an unknown text empty, because the first column already
        // holds the number.
        std::string name = q < in.names.size() && !in.names[q].empty() ? in.names[q] : "";
        out += std::to_string(q + 1) + "," + csv_quoted(name) + "," + std::to_string(f.presented) +
               "," + std::to_string(f.right) + "," + std::to_string(f.wrong) + "," +
               std::to_string(f.unanswered) + "," + number("%.2f", question_facility(f)) + "," +
               number("%.2f", question_unanswered(f)) + "," +
               number("%.2f", question_discrimination(f));
        std::vector<std::pair<std::string, uint64_t>> wrong = common_wrong_answers(f, REPORT_COMMON_WRONG);
        // Runs over the full count even when there are fewer wrong answers, so that each row has
        // as many fields as the header. The filler is an empty quoted answer and an empty count.
        for (int k = 0; k < REPORT_COMMON_WRONG; ++k) {
            if (size_t(k) < wrong.size())
                out += "," + csv_quoted(utf8(wrong[size_t(k)].first)) + "," +
                       std::to_string(wrong[size_t(k)].second);
            else
                out += ",\"\",";
        }
        out += "\r\n";
    }
    return out;
}

// ------------------------------------------------------------------ HTML

std::string html_escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default:
            // HTML does not allow these control characters even as numeric references, so they are
            // shown as the replacement character. Only line feed and tab are kept; a carriage
            // return is replaced too.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t') out += "&#xFFFD;";
            else out += c;
        }
    }
    return out;
}

std::string histogram_svg(const ClassReport& r) {
    std::vector<uint64_t> bins = score_histogram(r.tally);
    // Starting at 1 keeps the division below from being by zero when all bins are empty.
    uint64_t top = 1;
    for (uint64_t b : bins) top = std::max(top, b);
    const int width = 600, height = 240, left = 40, bottom = 30, bar = 50;
    std::string svg = "<svg class=\"histogram\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      std::to_string(width) + "\" height=\"" + std::to_string(height) +
                      "\" role=\"img\" aria-label=\"Histogram of the scores\">\n";
    svg += "<line x1=\"" + std::to_string(left) + "\" y1=\"" + std::to_string(height - bottom) +
           "\" x2=\"" + std::to_string(width) + "\" y2=\"" + std::to_string(height - bottom) +
           "\" stroke=\"#333\"/>\n";
    for (size_t i = 0; i < bins.size(); ++i) {
        // The tallest bar gets 240 - 30 - 20 = 190 pixels, the 20 leaving room for the count above
        // it. With a top of 12, a bin of 3 gets 47, the half pixel dropped.
        int h = int(double(height - bottom - 20) * double(bins[i]) / double(top));
        // Bars stand 55 pixels apart from x = 45, so the tenth ends at 590, inside the width of
        // 600. Wider bars need a wider picture.
        int x = left + 5 + int(i) * (bar + 5);
        int y = height - bottom - h;
        svg += "<rect class=\"bin\" x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
               "\" width=\"" + std::to_string(bar) + "\" height=\"" + std::to_string(h) +
               "\" fill=\"#2e6fd8\"><title>" + std::to_string(bins[i]) + "</title></rect>\n";
        if (bins[i] > 0)
            svg += "<text x=\"" + std::to_string(x + bar / 2) + "\" y=\"" + std::to_string(y - 4) +
                   "\" text-anchor=\"middle\">" + std::to_string(bins[i]) + "</text>\n";
        // The last bin also takes the full score of 100; the others are labelled with ten whole
        // percents each, such as 70-79.
        std::string label = i == 9 ? "90-100" : std::to_string(i * 10) + "-" + std::to_string(i * 10 + 9);
        svg += "<text x=\"" + std::to_string(x + bar / 2) + "\" y=\"" + std::to_string(height - 10) +
               "\" text-anchor=\"middle\">" + label + "</text>\n";
    }
    return svg + "</svg>\n";
}

// Draws two pixels per percent: 75.3 gives a bar of 151, and 100 gives 200, which fits the 202
// pixel frame with a pixel free on each side. A facility that is NaN leaves the frame empty, since
// rounding NaN to an integer has no defined result.
std::string facility_bar_svg(const QuestionFigures& f) {
    double facility = question_facility(f);
    int w = std::isnan(facility) ? 0 : int(std::lround(facility * 2));
    return "<svg class=\"facility\" xmlns=\"http://www.w3.org/2000/svg\" width=\"204\" height=\"16\">"
           "<rect x=\"0\" y=\"1\" width=\"202\" height=\"14\" fill=\"#eee\" stroke=\"#999\"/>"
           "<rect x=\"1\" y=\"2\" width=\"" + std::to_string(w) +
           "\" height=\"12\" fill=\"#2e9b4f\"/></svg>";
}

std::string html_report(const ReportInput& in) {
    const ClassReport& r = in.report;
    std::string title = html_escaped(utf8(r.tally.title.empty() ? "(undefined)" : r.tally.title));
    // The style is part of the page and the charts are inline SVG, so the report is one file that
    // can be moved or mailed alone.
    std::string out =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<title>Class report: " + title + "</title>\n<style>\n"
        "body { font-family: sans-serif; margin: 2em; color: #222; background: #fff; }\n"
        "table { border-collapse: collapse; margin: 1em 0; }\n"
        "th, td { border: 1px solid #bbb; padding: 0.25em 0.6em; text-align: left; }\n"
        "td.n { text-align: right; }\n"
        "svg text { font-size: 12px; font-family: sans-serif; }\n"
        ".low { color: #b00; }\n"
        "</style>\n</head>\n<body>\n<h1>Class report: " + title + "</h1>\n";
    out += "<table class=\"figures\">\n";
    // Escapes the value but not the label, so labels must be fixed texts of the program. Values
    // have to arrive unescaped, or their entities would show.
    auto row = [&](const std::string& label, const std::string& value) {
        out += "<tr><th>" + label + "</th><td>" + html_escaped(value) + "</td></tr>\n";
    };
    std::string files;
    for (const std::string& f : in.files) files += (files.empty() ? "" : ", ") + f;
    row("Score files", files);
    row("Records", not_completed_text(r));
    if (!r.cut.empty()) row("Cut off", std::to_string(r.cut.size()) + " left out of the figures");
    row("Mean", percent(report_mean(r.tally)));
    row("Median", percent(report_median(r.tally)));
    row("Standard deviation", report_figure("%.2f", report_standard_deviation(r.tally)));
    row("Lowest", percent(report_lowest(r.tally)));
    row("Highest", percent(report_highest(r.tally)));
    row("Median time", score_elapsed_text(report_median_time(r.tally)));
    row("Reliability", reliability_text(r));
    out += "</table>\n<h2>Scores</h2>\n" + histogram_svg(r);
    out += "<h2>Grades</h2>\n<table class=\"grades\">\n<tr><th>Grade</th><th>Records</th></tr>\n";
    for (const auto& g : grade_counts(in))
        out += "<tr><td>" + html_escaped(utf8(g.first)) + "</td><td class=\"n\">" +
               std::to_string(g.second) + "</td></tr>\n";
    out += "</table>\n<h2>Questions</h2>\n<table class=\"questions\">\n"
           "<tr><th>#</th><th>Question</th><th>Presented</th><th>Facility</th><th></th>"
           "<th>Unanswered</th><th>Discrimination</th><th>Common wrong answers</th></tr>\n";
    for (size_t q = 0; q < r.questions.size(); ++q) {
        const QuestionFigures& f = r.questions[q];
        // Kept in a variable because it decides the colour as well as the text. The test is
        // strict, so exactly 0.20 is not red, and a discrimination that is NaN is not marked
        // either.
        double d = question_discrimination(f);
        out += "<tr><td class=\"n\">" + std::to_string(q + 1) + "</td><td>" +
               html_escaped(question_name(in, q)) + "</td><td class=\"n\">" +
               std::to_string(f.presented) + "</td><td class=\"n\">" +
               share(question_facility(f)) + "</td><td>" + facility_bar_svg(f) +
               "</td><td class=\"n\">" + share(question_unanswered(f)) + "</td><td class=\"n" +
               (!std::isnan(d) && d < 0.2 ? " low" : "") + "\">" + index_text(d) + "</td><td>" +
               html_escaped(wrong_answers_text(f)) + "</td></tr>\n";
    }
    out += "</table>\n<p>Facility: the share of those presented a question who answered it right. "
           "Discrimination: the facility in the upper 27 % of the class by score less that in "
           "the lower 27 % (below 0.20 in red: the question hardly separates those who knew "
           "from those who did not).</p>\n</body>\n</html>\n";
    return out;
}

// ------------------------------------------------------------------ the database

// The first line of each question's text and the grade table's order, through the one
// decoder of databases. False after the message.
bool read_database(const std::string& path, ReportInput& in) {
    QuizDatabase db;
    DatabaseReason why;
    DatabaseFault fault = load_database(path, db, &why);
    if (fault != DatabaseFault::none) {
        if (fault == DatabaseFault::cannot_read) nv_error("%s", why.text.c_str());
        else nv_error("%s: not a usable compiled database: %s", path.c_str(), why.text.c_str());
        return false;
    }
    for (size_t q = 0; q < db.index.size(); ++q) {
        std::vector<std::string> lines;
        std::string name;
        // A question whose text cannot be read does not fail the report; it gets an empty name.
        if (read_question_text(db, q, lines))
            for (const std::string& line : lines) {
                size_t start = line.find_first_not_of(' ');
                // Lines that are empty or hold only spaces are passed over, so the name is the
                // first line with something on it, without its indentation.
                if (start == std::string::npos) continue;
                name = utf8(line.substr(start));
                break;
            }
        // Pushed for every question, even when empty, because the position in names is the
        // question's number.
        in.names.push_back(name);
    }
    // The length is bounded by GRADE_TEXT_MAX, so a text that fills its field needs no closing
    // null.
    for (const GradeEntry& g : db.grades)
        in.grade_order.emplace_back(g.grade_text, strnlen(g.grade_text, GRADE_TEXT_MAX));
    return true;
}

// The ending decides, in either case of letters: "CLASS.HTM" gives HTML, and a name with some
// other ending or none gives text. Only A to Z are lowered, by hand, so the locale set at start
// has no influence.
Form form_of(const std::string& output) {
    std::string lower;
    for (char c : output) lower += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    auto ends = [&](const char* e) {
        size_t n = std::strlen(e);
        return lower.size() >= n && lower.compare(lower.size() - n, n, e) == 0;
    };
    if (ends(".html") || ends(".htm")) return Form::html;
    if (ends(".csv")) return Form::csv;
    return Form::text;
}

}  // namespace

// Reads the database before the score files, so a wrong --db ends the run before the records are
// worked through. Unlike nv info, which goes on to the next file, it gives up with status 1 when
// the report cannot be built, and writes no output.
int nv_report(int argc, char** argv) {
    const NvCommand& command = *nv_find_command("report");
    static const option long_options[] = {{"db", required_argument, nullptr, 'd'},
                                          {nullptr, 0, nullptr, 0}};
    std::string output = "-";
    std::string database;
    optind = 1;
    opterr = 0;
    for (int opt; (opt = getopt_long(argc, argv, "+o:", long_options, nullptr)) != -1;) {
        if (opt == 'o') output = optarg;
        else if (opt == 'd') database = optarg;
        else if (optopt == 'o') return nv_usage(command, "option -o needs a file name");
        else if (optopt == 'd') return nv_usage(command, "option --db needs a database");
        else return nv_usage(command, "unknown option %s", argv[optind - 1]);
    }
    if (optind >= argc) return nv_usage(command, "no score file given");
    ReportInput in;
    for (int i = optind; i < argc; ++i) in.files.push_back(argv[i]);
    if (!database.empty() && !read_database(database, in)) return NV_FAILED;

    ReportFault fault;
    if (!build_class_report(in.files, in.report, &fault)) {
        nv_error("%s: %s", fault.file.c_str(), fault.reason.c_str());
        return NV_FAILED;
    }
    // Records that were cut off are only warned about: the report is still written and the exit
    // status stays 0.
    for (const CutRecord& c : in.report.cut) {
        std::string student = utf8(c.student);
        if (shows_on_terminal(STDERR_FILENO)) student = visible_escapes(student, true, false);
        nv_error("%s: warning: record %llu (\"%s\") is cut off and left out of the figures",
                 c.file.c_str(), static_cast<unsigned long long>(c.number), student.c_str());
    }

    // Standard output always gets the text form; HTML and CSV are chosen only by the name given
    // with -o.
    Form form = output == "-" ? Form::text : form_of(output);
    std::string text = form == Form::html ? html_report(in)
                       : form == Form::csv ? csv_report(in)
                                           : text_report(in);
    // The finished report is escaped as a whole, and only for a terminal, where control characters
    // in a title or answer could act on the screen. A pipe or file gets the text unchanged.
    if (output == "-" && shows_on_terminal(STDOUT_FILENO)) text = visible_escapes(text, true, true);
    return nv_write_output(output, text) ? NV_OK : NV_FAILED;
}
