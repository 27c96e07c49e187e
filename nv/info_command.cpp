// nv info: what a compiled database holds, as text for people or JSON for scripts.
#include <cstdio>
#include <getopt.h>
#include <string>
#include <unistd.h>

#include "compiler/compile.h"
#include "nv/database_input.h"
#include "nv/nv.h"
#include "platform/visible_text.h"

namespace {

// Reads each database named on the command line, condenses it into an Info and prints that as an
// indented text block or as one line of JSON. info_of does all the conversion from the database's
// own form: its texts become UTF-8 there, and both printers work from the Info alone. The text
// form escapes control characters only for a terminal, while the JSON form escapes them wherever
// the output goes. Grade thresholds stay whole hundredths of a percent until percent_text writes
// them.
struct Info {
    std::string title;
    CompileResults settings;   // the header's options, as the compile's report has them
    bool subset_at_compile_time = false;
    unsigned help_texts = 0;
    std::vector<std::pair<unsigned, std::string>> grades;   // hundredths, grade
};

Info info_of(const QuizDatabase& db) {
    const DatabaseHeader& h = db.header;
    Info i;
    i.title = nv_text(h.title);
    CompileResults& r = i.settings;
    // This call comes before the two assignments below, so the UTF-8 score file name and the count
    // taken from the grade table are the values that stand.
    describe_database_header(h, r);
    r.score_file_name = nv_text(h.score_file_name);
    r.grade_count = unsigned(db.grades.size());
    i.subset_at_compile_time = (h.flags & FLAG_SUBSET_AT_COMPILE_TIME) != 0;
    // Counts the questions that have help, not the lines of help: a question with five help lines
    // adds one.
    for (const QuestionIndexEntry& e : db.index)
        if (e.help_line_count != 0) ++i.help_texts;
    // A negative threshold is taken as 0. Converted to unsigned as it is, -1 would become a huge
    // number and print as a percentage in the millions.
    for (const GradeEntry& g : db.grades)
        i.grades.emplace_back(unsigned(g.threshold < 0 ? 0 : g.threshold), nv_text(g.grade_text));
    return i;
}

// Works on integers, so no rounding can creep in: 8950 gives "89.50" and 905 gives "9.05", the
// %02u keeping the zero. The largest 32-bit value takes 11 characters, which the buffer holds.
std::string percent_text(unsigned hundredths) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%u.%02u", hundredths / 100, hundredths % 100);
    return buffer;
}

// On a terminal a text from the file shows its control characters as escapes.
std::string shown(const std::string& utf8) {
    return shows_on_terminal(STDOUT_FILENO) ? visible_escapes(utf8, true, false) : utf8;
}

void print_text(const std::string& path, const Info& i) {
    const CompileResults& r = i.settings;
    std::printf("%s\n", shown(path).c_str());
    std::printf("  Title:           %s\n", i.title.empty() ? "(none)" : shown(i.title).c_str());
    std::printf("  Score file:      %s\n",
                r.score_file_name.empty() ? "(none)" : shown(r.score_file_name).c_str());
    std::printf("  Score options:   %s\n", compile_score_options_text(r).c_str());
    std::printf("  Time limit:      %s\n", compile_time_limit_text(r.time_limit).c_str());
    std::printf("  Mode lock:       %s\n", compile_mode_lock_text(r.mode_lock));
    // A sample limit of 0 means that there is no limit and all questions are asked.
    if (r.sample_limit != 0)
        std::printf("  Sample limit:    %u of %u, drawn at %s time\n", r.sample_limit,
                    r.question_count, i.subset_at_compile_time ? "compile" : "run");
    else
        std::printf("  Sample limit:    (all questions)\n");
    std::printf("  Questions:       %u\n", r.question_count);
    std::printf("  Help texts:      %u\n", i.help_texts);
    std::printf("  Total weight:    %u\n", unsigned(r.total_weight));
    std::printf("  Clear:           %s\n", r.clear_disabled ? "disabled" : "allowed");
    std::printf("  Correct answer:  %s\n", r.answer_display_disabled ? "never shown" : "shown");
    std::printf("  Grades:         ");
    if (i.grades.empty()) std::printf(" (none)");
    for (const auto& [threshold, grade] : i.grades)
        std::printf(" %s%% %s;", percent_text(threshold).c_str(), shown(grade).c_str());
    std::printf("\n");
}

std::string json_string(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                out += buffer;
            } else {
                out += char(c);
            }
        }
    }
    return out + "\"";
}

// Builds the whole object before printing it, on one line, so that several files give one JSON
// object per line rather than an array. The path and texts go in without the terminal escapes of
// print_text, since json_string already turns control characters into escapes.
void print_json(const std::string& path, const Info& i) {
    const CompileResults& r = i.settings;
    const char* lock = r.mode_lock == MODE_LOCK_SEQUENTIAL ? "sequential"
                       : r.mode_lock == MODE_LOCK_RANDOM  ? "random"
                                                          : "none";
    std::string out = "{\"file\":" + json_string(path) + ",\"title\":" + json_string(i.title);
    out += ",\"score_file\":" + (r.score_file_name.empty() ? std::string("null")
                                                           : json_string(r.score_file_name));
    // Returns a std::string rather than a literal, so that the long chain of + below joins
    // strings.
    auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
    out += ",\"scrambled\":" + flag(r.score_scrambled) + ",\"keep_answers\":" + flag(r.keep_answers) +
           ",\"record_administrator\":" + flag(r.record_administrator) +
           ",\"answer_length\":" + std::to_string(r.answer_length) +
           ",\"export_answer_length\":" + std::to_string(r.export_answer_length) +
           ",\"time_limit\":" + std::to_string(r.time_limit) + ",\"mode_lock\":\"" + lock + "\"" +
           ",\"sample_limit\":" + std::to_string(r.sample_limit) +
           ",\"subset_at_compile_time\":" + flag(i.subset_at_compile_time) +
           ",\"questions\":" + std::to_string(r.question_count) +
           ",\"help_texts\":" + std::to_string(i.help_texts) +
           ",\"total_weight\":" + std::to_string(r.total_weight) +
           ",\"clear_disabled\":" + flag(r.clear_disabled) +
           ",\"answer_display_disabled\":" + flag(r.answer_display_disabled) + ",\"grades\":[";
    for (size_t g = 0; g < i.grades.size(); ++g) {
        if (g != 0) out += ",";
        // The threshold goes in unquoted as a JSON number. percent_text suits this, as it writes a
        // digit before the point and no needless leading zero: 5 gives 0.05.
        out += "{\"from_percent\":" + percent_text(i.grades[g].first) +
               ",\"grade\":" + json_string(i.grades[g].second) + "}";
    }
    out += "]}";
    std::printf("%s\n", out.c_str());
}

}  // namespace

int nv_info(int argc, char** argv) {
    const NvCommand& command = *nv_find_command("info");
    static const option long_options[] = {{"json", no_argument, nullptr, 'j'},
                                          {nullptr, 0, nullptr, 0}};
    bool json = false;
    optind = 1;
    opterr = 0;
    // The "+" stops the option scan at the first operand, so --json has to come before the files;
    // after one it would be taken as a file name.
    for (int opt; (opt = getopt_long(argc, argv, "+j", long_options, nullptr)) != -1;) {
        if (opt == 'j') json = true;
        else return nv_usage(command, "unknown option %s", argv[optind - 1]);
    }
    if (optind >= argc) return nv_usage(command, "no database file given");
    int status = NV_OK;
    for (int i = optind; i < argc; ++i) {
        QuizDatabase db;
        if (!nv_read_database_front(argv[i], db)) {
            // An unreadable file does not stop the run: the files after it are still described,
            // and the exit status is 1 at the end.
            status = NV_FAILED;
            continue;
        }
        Info info = info_of(db);
        if (json) print_json(argv[i], info);
        else print_text(argv[i], info);
    }
    return status;
}
