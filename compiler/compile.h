// The quiz compiler: turns a definition file (.DEF) into a compiled database (.NV).
//
// The shell fills a CompileContext and calls compile_definition. A batch compile
// (the "-}" option) passes the definition's name, batch = true and the main
// window's interior size 78 x 19; nothing is shown but the progress hook. The
// interactive Compile Quiz command passes no name and fills select_file, message
// and show_results.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "formats/database_format.h"

// What a compile built, for the results report (filled after every compile).
struct CompileResults {
    bool created = false;          // the database was written under output_path
    uint32_t error_count = 0;
    uint32_t warning_count = 0;
    std::string title;             // empty: "(none)"
    std::string input_path;
    std::string output_path;
    std::string score_file_name;   // empty: no score file
    bool score_scrambled = false;
    bool keep_answers = false;
    bool record_administrator = false;
    unsigned answer_length = 40;
    unsigned export_answer_length = 5;
    unsigned time_limit = 0;       // seconds; 0 = none
    uint32_t total_weight = 0;
    bool clear_disabled = false;
    unsigned mode_lock = 0;        // 0 none, 1 Sequential, 2 Random
    unsigned grade_count = 0;
    bool answer_display_disabled = false;
    uint32_t source_line_count = 0;
    unsigned question_count = 0;
    unsigned sample_limit = 0;     // 0 = all
    unsigned help_blocks = 0;
    std::vector<std::string> macro_names;   // in definition order
};

struct CompileMessage {
    const char* text;
    uint32_t line;      // 0 for a file failure that belongs to no line
    bool is_error;
};

struct CompileContext {
    int width = 78;     // the main window's interior width (W)
    int height = 19;    // the main window's interior height (H)
    bool batch = true;  // shows no message box at all

    // The shell's show_progress; called with a null title to close the box. Between
    // the first call of each pass and the close it is called at line numbers that
    // are multiples of 25, at most once per progress_interval_ms.
    void (*progress)(const char* title, int pass, const char* label, long number) = nullptr;
    int progress_interval_ms = 30;
    // A message box of count lines (interactive only).
    void (*message)(const char* const* lines, int count) = nullptr;
    // Interactive file choice when no name is given: fills path and returns true, or
    // returns false when the user cancels.
    bool (*select_file)(std::string& path) = nullptr;
    // Interactive results report, called at the end of every compile that got as far
    // as choosing a file (not in batch mode).
    void (*show_results)(const CompileResults& results) = nullptr;
    // Every error and warning as it is reported, in batch mode too (for tests and tools).
    void (*collect)(void* user, const CompileMessage& message) = nullptr;
    void* collect_user = nullptr;
    // The random generator for the text key and the compile-time subset (values
    // 0-32767); null uses the standard generator the shell seeds at start-up.
    int (*random)() = nullptr;

    // Where the database goes instead of the definition's name with ".NV" ("" keeps it).
    std::string output_path;
    // Checks only: every message of a real compile, but no database is written or
    // removed (pass 2 writes into a temporary file that is discarded).
    bool check_only = false;
    // The author's checks (nv check and nv compile): warnings of what the compiler
    // otherwise takes in silence although it gives a wrong quiz (an unknown directive, a
    // weight that is no number, an answer nobody can type, ...). They reach collect only,
    // are counted as warnings, and change nothing in the database; norv never asks for
    // them, so its compile report stays as it is.
    bool author_checks = false;
    // The menu selector of the quiz's norv: an accepted answer that begins with it cannot
    // be typed as the first key of the answer field.
    char menu_selector = '/';

    CompileResults results;   // filled by compile_definition
};

// Compiles the definition named by path (its extension becomes ".DEF"; the file is
// found without regard to the case of its name), or the one select_file picks when
// path is null. Returns true when the database was created.
bool compile_definition(const char* path_or_null, CompileContext& context);

// The options a database header records, as the results report shows them (title,
// score file and options, lengths, time limit, weight, flags, counts); the fields that
// only a compile knows (paths, error and line counts, macros) are left as they are.
void describe_database_header(const DatabaseHeader& header, CompileResults& results);

// Texts of the results report.
// "One fatal compilation error" or "%d fatal compilation errors".
std::string compile_error_count_line(uint32_t error_count);
// The score options value: "(n/a)", or "Encrypted"/"Plain Text" with the options.
std::string compile_score_options_text(const CompileResults& results);
// "%02u:%02u:%02u" or "(none)".
std::string compile_time_limit_text(unsigned seconds);
// "Sequential", "Random" or "(none)".
const char* compile_mode_lock_text(unsigned mode_lock);

