// The record of one compile and the operations its parts share. One compile runs
// at a time; the driver creates the record and every part takes it first.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "compiler/compile.h"
#include "formats/database_format.h"
#include "compiler/macros.h"
#include "compiler/source_reader.h"
#include "compiler/text_file.h"
#include "platform/fileio.h"

enum class Block { none, question_text, answer_list, help_text, macro_body, grade_table };

// Limits of the database's 8- and 16-bit fields and of the quiz run's sets.
constexpr int MAX_ANSWER_LINES = 255;
constexpr uint32_t MAX_RELATIVE_OFFSET = 65535;
constexpr size_t MAX_QUESTIONS = 32767;
constexpr size_t MAX_GRADES = 32767;
// Bounds of one source line's macro expansion: the bytes it writes to the text file
// (line feeds included), and macros nested inside one another.
constexpr uint32_t MAX_EXPANSION = 65535;
constexpr size_t MAX_MACRO_NESTING = 255;
// The body lines one source line may expand. Every line a macro writes costs at least
// a byte and lies at most MAX_MACRO_NESTING + 1 expansions deep, so a line within
// MAX_EXPANSION never meets this bound; it stops macros that expand to nothing (empty
// bodies) from running without end, with the same message.
constexpr uint32_t MAX_EXPANSION_STEPS = (MAX_EXPANSION + 1) * (MAX_MACRO_NESTING + 1);
// The text area must fit the 32-bit offsets, with room for header, grades and index.
constexpr uint64_t MAX_TEXT_AREA = 0xFFFFFFFFull - (1u << 20);

struct Compiler {
    CompileContext* context = nullptr;
    int width = 78;    // W
    int height = 19;   // H
    bool batch = true;
    std::string input_path;
    std::string output_path;
    std::string temp_path;
    uint32_t error_count = 0;
    uint32_t warning_count = 0;

    DefinitionSource source;
    TextFile text;
    bool text_overflow_reported = false;

    // Macros and their expansion.
    MacroTable macros;
    std::vector<size_t> guard;    // macros being expanded, outermost first
    // expansion_used (with the text already on the output line) and expansion_steps
    // when each of them started.
    std::vector<uint32_t> guard_used;
    std::vector<uint32_t> guard_steps;
    std::string out_line;         // the output line being assembled; its size is the column
    std::string scratch;          // an accepted-answer line being normalised
    uint32_t expansion_used = 0;  // bytes written, of MAX_EXPANSION, for the current source line
    uint32_t expansion_steps = 0; // body lines expanded, of MAX_EXPANSION_STEPS
    bool expansion_failed = false;

    // Pass-1 state.
    DatabaseHeader header{};
    std::deque<QuestionIndexEntry> questions;   // grows without moving what it holds
    std::vector<GradeEntry> grades;   // in definition order until pass 1 ends
    uint64_t total_weight = 0;
    uint16_t current_weight = 1;
    bool retain_next = true;
    int ignore_char = -1;         // none
    int grade_blocks_seen = 0;
    unsigned help_blocks = 0;
    Block block = Block::none;
    size_t current_macro = 0;
    bool blank_mark_set = false;
    uint64_t blank_mark_position = 0;
    uint8_t blank_mark_line_count = 0;
    uint64_t text_start = 0;      // absolute temporary-file position of the question's text
    bool answer_limit_reported = false;
    bool question_limit_reported = false;
    bool grade_limit_reported = false;
    int64_t progress_due_ns = 0;  // monotonic time before which progress is not shown

    // The author's checks (CompileContext::author_checks).
    bool cut_ended_block = false;      // an over-long line's line end ended the list
    bool latin1_reported = false;

    // Pass 2.
    ReplaceFile output;
};

// Lines of question text and of help text the quiz shows on the 25-row screen (the main
// window's 16 interior rows less the answer rows, and the help window's less its title
// and footer), and the width of the answer field.
constexpr int QUIZ_QUESTION_ROWS = 13;
constexpr int QUIZ_HELP_ROWS = 13;
constexpr size_t ANSWER_FIELD_WIDTH = 50;

// One of the author's checks: a warning at the line given, through collect only, when
// the context asks for them.
void report_author_warning(Compiler& c, const std::string& text, uint32_t line);

// Reports an error or warning of the line just read, or of the given line:
// "Line %d" and the text in a four-line box unless in batch mode; errors counted.
void report_compile_message(Compiler& c, const std::string& text, bool is_error);
void report_compile_message_at(Compiler& c, const std::string& text, bool is_error,
                               uint32_t line);
// A file failure: the text and the path in a two-line box unless in batch mode; counted.
void report_file_error(Compiler& c, const char* text, const std::string& path);
// A file that cannot be created: the text, the path and the reason (strerror of error)
// in a three-line box unless in batch mode; the message collected is "TEXT PATH: REASON",
// so that a script's log says which file and why. Counted.
void report_create_error(Compiler& c, const char* text, const std::string& path, int error);
// Shows the pass and line number (the first call of a pass always, later ones at
// most once per progress interval).
void report_progress(Compiler& c, int pass, uint32_t number, bool first = false);
std::string format_message(const char* format, long value);
std::string format_message(const char* format, const char* value);

// Part of the definition reader: writes text to the temporary file, expanding macros.
int expand_and_write(Compiler& c, const char* text, size_t length);
inline int expand_and_write(Compiler& c, const std::string& text) {
    return expand_and_write(c, text.data(), text.size());
}

// Directives and pass 1.
int directive_code(const std::string& line);
bool parse_time_limit(const std::string& text, uint16_t* seconds);
bool compile_pass_one(Compiler& c);

// Questions, answers and help text.
void start_question(Compiler& c);
void question_text_line(Compiler& c);
void start_answers(Compiler& c);
void answer_line(Compiler& c);
void start_help(Compiler& c);
void help_line(Compiler& c);
void end_of_questions(Compiler& c);

// Grade table.
void grade_table_line(Compiler& c);
bool parse_grade_line(Compiler& c, const char* text, GradeEntry& entry);
// Puts the grade list in its order: highest threshold first, ties as defined.
void sort_grades(Compiler& c);

// Pass 2: writes the database into c.output (not yet committed).
bool compile_pass_two(Compiler& c);
