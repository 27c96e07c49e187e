// The compile driver: chooses the file names, runs pass 1 and pass 2, keeps the
// error count and decides whether the database is kept.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "compiler/compiler_state.h"
#include "platform/cp437.h"

namespace {

// A null title is the hook's signal to take the box down; the hook itself is optional.
void close_progress(Compiler& c) {
    if (c.context->progress != nullptr) c.context->progress(nullptr, 0, nullptr, 0);
}

// Boxes are for interactive compiles only. The collect hook is fed separately, so a reporter calls
// both.
void show_lines(Compiler& c, const char* const* lines, int count) {
    if (!c.batch && c.context->message != nullptr) c.context->message(lines, count);
}

// The hook gets the caller's own pointer, often into a local string, so a hook that keeps the text
// must copy it before returning.
void collect(Compiler& c, const char* text, uint32_t line, bool is_error) {
    if (c.context->collect != nullptr)
        c.context->collect(c.context->collect_user, CompileMessage{text, line, is_error});
}

void fill_results(Compiler& c, bool created) {
    CompileResults& r = c.context->results;
    const DatabaseHeader& h = c.header;
    r = CompileResults{};
    r.created = created;
    r.error_count = c.error_count;
    r.warning_count = c.warning_count;
    // Must come before the assignments below: it also sets the weight, grade count and question
    // count from the header, and the compiler's own tallies then replace them.
    describe_database_header(h, r);
    r.input_path = c.input_path;
    r.output_path = c.output_path;
    r.total_weight = static_cast<uint32_t>(c.total_weight);
    r.grade_count = static_cast<unsigned>(c.grades.size());
    r.question_count = static_cast<unsigned>(c.questions.size());
    r.help_blocks = c.help_blocks;
    for (const MacroDefinition& m : c.macros.macros) r.macro_names.push_back(m.name);
}

int clamp(int value, int low, int high) {
    return value < low ? low : value > high ? high : value;
}

}  // namespace

// Text beyond 255 characters is cut off here; the string overload below measures first and keeps
// everything.
std::string format_message(const char* format, long value) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

std::string format_message(const char* format, const char* value) {
    // With no buffer and size 0, snprintf only returns the length needed; a negative result,
    // meaning failure, leaves the string empty.
    int n = std::snprintf(nullptr, 0, format, value);
    std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    std::snprintf(out.data(), out.size() + 1, format, value);
    return out;
}

// The counters rise whether or not a hook is set, and a single counted error is enough to keep
// compile_definition from committing a database.
void report_compile_message_at(Compiler& c, const std::string& text, bool is_error,
                               uint32_t line) {
    std::string line_text = "Line " + std::to_string(line);
    std::string shown_path = name_for_screen(c.input_path);
    const char* lines[4] = {is_error ? "Compilation Error" : "Compilation Warning",
                            shown_path.c_str(), line_text.c_str(), text.c_str()};
    show_lines(c, lines, 4);
    collect(c, text.c_str(), line, is_error);
    if (is_error)
        ++c.error_count;
    else
        ++c.warning_count;
}

// Without author_checks the warning is not even counted, so the totals in the ordinary report stay
// unchanged. No box is shown in either case.
void report_author_warning(Compiler& c, const std::string& text, uint32_t line) {
    if (!c.context->author_checks) return;
    collect(c, text.c_str(), line, false);
    ++c.warning_count;
}

// Uses the line the source reader stands on now; a message about an earlier line needs
// report_compile_message_at.
void report_compile_message(Compiler& c, const std::string& text, bool is_error) {
    report_compile_message_at(c, text, is_error, c.source.line_number);
}

void report_file_error(Compiler& c, const char* text, const std::string& path) {
    std::string shown_path = name_for_screen(path);
    const char* lines[2] = {text, shown_path.c_str()};
    show_lines(c, lines, 2);
    collect(c, text, 0, true);
    ++c.error_count;
}

// The caller passes errno as the failed call left it; 0 is reported as a general I/O error instead
// of as success.
void report_create_error(Compiler& c, const char* text, const std::string& path, int error) {
    std::string shown_path = name_for_screen(path);
    std::string reason = std::strerror(error != 0 ? error : EIO);
    const char* lines[3] = {text, shown_path.c_str(), reason.c_str()};
    show_lines(c, lines, 3);
    std::string collected = std::string(text) + " " + shown_path + ": " + reason;
    collect(c, collected.c_str(), 0, true);
    ++c.error_count;
}

// Calls that come too early are dropped, not queued. With an interval of 30 ms, a box drawn at 5
// ms lets nothing through until 35 ms, unless first is set, as at the start of each pass.
void report_progress(Compiler& c, int pass, uint32_t number, bool first) {
    if (c.context->progress == nullptr) return;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    int64_t now_ns = int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
    if (!first && now_ns < c.progress_due_ns) return;
    // Widened before multiplying, because an interval above 2147 ms would overflow a 32-bit int in
    // nanoseconds.
    c.progress_due_ns = now_ns + int64_t(c.context->progress_interval_ms) * 1000000;
    c.context->progress("Compiling", pass, "Line", long(number));
}

// The result is true only after a successful commit, so a check_only run returns false even for a
// faultless definition; its caller must look at results.error_count.
bool compile_definition(const char* path_or_null, CompileContext& context) {
    auto record = std::make_unique<Compiler>();
    Compiler& c = *record;
    c.context = &context;
    c.width = clamp(context.width, 8, 1024);
    c.height = clamp(context.height, 3, 255);
    c.batch = context.batch;
    // Cleared this early so that a cancelled file choice, which returns before fill_results, does
    // not leave the previous compile's results behind.
    context.results = CompileResults{};
    c.header.flags = FLAG_SHOW_GRADE;
    c.header.answer_length = 40;
    c.header.export_answer_length = 5;

    std::string input;
    if (path_or_null != nullptr) {
        input = replace_extension(path_or_null, ".DEF");
    } else if (context.select_file == nullptr || !context.select_file(input)) {
        return false;
    }
    // When nothing is found the name stays as given, so the open error can show it.
    std::string found = find_existing_file(input);
    c.input_path = found.empty() ? input : found;
    c.output_path = name_for_writing(context.output_path.empty()
                                         ? replace_extension(c.input_path, ".NV")
                                         : context.output_path);
    // The work file goes beside the output: its directory is the one the compile must
    // be able to write (a definition may lie where the user may only read).
    c.temp_path = name_for_writing(replace_extension(c.output_path, ".$$$"));

    bool ok = false;
    bool opened = false;
    int read_error = 0;
    if (!load_definition_source(c.source, c.input_path, c.width, &read_error)) {
        // The comma sets opened only once the source has loaded, and before the work file is
        // tried. A failure to create the work file therefore counts as an error of an opened
        // definition in the removal test below.
        report_file_error(c, "Cannot open database definition file", c.input_path);
    } else if (opened = true; !text_file_create(c.text, c.temp_path)) {
        report_create_error(c, "Cannot create temporary file", c.temp_path, errno);
    } else {
        report_progress(c, 1, 1, true);
        ok = compile_pass_one(c);
        close_definition_source(c.source);
        // A read error may have cut the definition short, so pass 2 is barred even if pass 1 was
        // content with what it got.
        if (c.source.read_error != 0) {
            report_file_error(c, "Cannot read database definition file", c.input_path);
            ok = false;
        }
        // Flushed even after a failed pass 1, so a full disk is reported as well; pass 2 runs only
        // when the text is completely written.
        if (!text_file_flush(c.text)) {
            report_file_error(c, "Cannot write to temporary file (disk full?)", c.temp_path);
            ok = false;
        }
        report_progress(c, 2, 1, true);
        if (ok) ok = compile_pass_two(c);
        text_file_discard(c.text);
        close_progress(c);
    }
    // Covers the path where the work file could not be created. On the other paths the source is
    // already closed or never loaded, so closing must tolerate both.
    close_definition_source(c.source);

    // Reported only when nothing else went wrong. Counting it as an error sends the output to the
    // last abort branch below instead of to the commit.
    if (ok && c.error_count == 0 && c.questions.empty()) {
        const char* line = "No questions defined";
        show_lines(c, &line, 1);
        collect(c, line, 0, true);
        ++c.error_count;
    }
    bool created = false;
    if (ok && c.error_count == 0 && context.check_only) {
        replace_abort(c.output);
    } else if (ok && c.error_count == 0) {
        // A failed commit raises error_count, so the removal test below applies to it too.
        created = replace_commit(c.output);
        if (!created)
            report_file_error(c, "Cannot write to database output file (disk full?)",
                              c.output_path);
    } else if (ok) {
        replace_abort(c.output);
    }
    // A definition with errors leaves no database under the output name. What is not a
    // plain file there (a device such as /dev/null, a directory) is not the compiler's to
    // remove, and as on DOS a file that may not be written (read-only) is not deleted.
    // A definition that could not be opened says nothing against the database: a
    // mistyped name or a definition kept elsewhere must not cost the working quiz.
    if (c.error_count != 0 && opened && !context.check_only && file_exists(c.output_path))
        remove_user_file(c.output_path);

    // Filled last, so that the counts include an error from the commit itself.
    fill_results(c, created);
    if (!c.batch && context.show_results != nullptr) context.show_results(context.results);
    return created;
}

void describe_database_header(const DatabaseHeader& h, CompileResults& r) {
    r.title = h.title;
    r.score_file_name = h.score_file_name;
    r.score_scrambled = (h.flags & FLAG_SCORE_SCRAMBLED) != 0;
    r.keep_answers = (h.flags & FLAG_KEEP_ANSWERS) != 0;
    r.record_administrator = (h.flags & FLAG_RECORD_ADMINISTRATOR) != 0;
    r.answer_length = h.answer_length;
    r.export_answer_length = h.export_answer_length;
    r.time_limit = h.time_limit;
    r.total_weight = h.total_weight;
    r.clear_disabled = (h.flags & FLAG_CLEAR_DISABLED) != 0;
    r.mode_lock = h.mode_lock;
    r.grade_count = h.grade_count;
    r.answer_display_disabled = (h.flags & FLAG_ANSWER_DISPLAY_DISABLED) != 0;
    r.source_line_count = h.source_line_count;
    r.question_count = h.question_count;
    r.sample_limit = h.sample_limit;
}

std::string compile_error_count_line(uint32_t error_count) {
    if (error_count == 1) return "One fatal compilation error";
    return std::to_string(error_count) + " fatal compilation errors";
}

// Without a score file the other options are not shown. A full example is "Encrypted, Keep Answers
// (Length 40,5), Record Administrator".
std::string compile_score_options_text(const CompileResults& r) {
    if (r.score_file_name.empty()) return "(n/a)";
    std::string text = r.score_scrambled ? "Encrypted" : "Plain Text";
    if (r.keep_answers)
        text += ", Keep Answers (Length " + std::to_string(r.answer_length) + "," +
                std::to_string(r.export_answer_length) + ")";
    if (r.record_administrator) text += ", Record Administrator";
    return text;
}

std::string compile_time_limit_text(unsigned seconds) {
    if (seconds == 0) return "(none)";
    char buffer[32];
    // 3725 seconds give 3725 / 3600 = 1, 62 % 60 = 2 and 5, so "01:02:05". Hours do not wrap at 24
    // and may take more than two digits.
    std::snprintf(buffer, sizeof buffer, "%02u:%02u:%02u", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    return buffer;
}

const char* compile_mode_lock_text(unsigned mode_lock) {
    switch (mode_lock) {
    case MODE_LOCK_SEQUENTIAL: return "Sequential";
    case MODE_LOCK_RANDOM: return "Random";
    // An unknown value from a header also reads as no lock.
    default: return "(none)";
    }
}
