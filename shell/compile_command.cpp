/*
 * Runs a compile chosen from the screen and reports its outcome in a window. run_compile_command
 * gives compile_definition a set of callbacks: choose_definition picks the file and opens the
 * results window, progress_box and compile_message show what happens meanwhile, and
 * compile_results fills the window, waits for a key and closes it. The callbacks share the window
 * through results_window, so the file choice has to come before the report.
 */
#include "shell/compile_command.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "shell/notes.h"
#include "shell/program.h"
#include "winlib/colors.h"
#include "winlib/message.h"
#include "platform/cp437.h"
#include "winlib/screen.h"

#include "compiler/compile.h"
#include "winlib/file_select.h"

namespace {

// Writes text at an interior position, cut at the window's right edge.
void print_clipped(Window* w, int row, int column, const std::string& text, uint8_t attr) {
    // With column below width the length in the next line is at least 1; otherwise the difference
    // could turn negative and become a huge size_t. Callers give a column of 0 or more. In a
    // window 78 wide, column 62 leaves 16 characters.
    if (row < 0 || row >= w->height || column >= w->width) return;
    std::string shown = text.substr(0, size_t(w->width - column));
    window_print_at_attr(w, row, column, shown.c_str(), attr);
}

void print_centered_clipped(Window* w, int row, const std::string& text, uint8_t attr) {
    int length = int(text.size());
    // Text wider than the window starts at column 0 and loses its right end. "was not created" (15
    // characters) in a width of 80 starts at column 32.
    int column = length > w->width ? 0 : (w->width - length) / 2;
    print_clipped(w, row, column, text, attr);
}

void label(Window* w, int row, int column, const char* text) {
    print_clipped(w, row, column, text, uint8_t(w->border_attr));
}

void value(Window* w, int row, int column, const std::string& text) {
    print_clipped(w, row, column, text, uint8_t(w->interior_attr));
}

std::string number(unsigned long n) { return std::to_string(n); }

}  // namespace

void show_compile_results(Window* w, const CompileResults& r) {
    if (w == nullptr) return;
    label(w, 0, 1, "Database Name:");
    value(w, 0, 17, r.title.empty() ? "(none)" : r.title);
    label(w, 1, 1, "Input File:");
    value(w, 1, 17, name_for_screen(r.input_path));
    label(w, 2, 1, "Output File:");
    value(w, 2, 17, name_for_screen(r.output_path));
    label(w, 3, 1, "Score Filename:");
    value(w, 3, 17, r.score_file_name.empty() ? "(none)" : r.score_file_name);
    label(w, 4, 1, "Score Options:");
    value(w, 4, 17, compile_score_options_text(r));
    label(w, 5, 1, "Time Limit:");
    value(w, 5, 17, compile_time_limit_text(r.time_limit));
    label(w, 5, 45, "Total Weight:");
    value(w, 5, 62, number(r.total_weight));
    label(w, 6, 1, "Clear Command:");
    value(w, 6, 17, r.clear_disabled ? "Disabled" : "Enabled");
    label(w, 6, 45, "Mode Lock:");
    value(w, 6, 62, compile_mode_lock_text(r.mode_lock));
    label(w, 7, 1, "Letter Grades:");
    value(w, 7, 17, number(r.grade_count));
    label(w, 7, 45, "Answer Display:");
    value(w, 7, 62, r.answer_display_disabled ? "Disabled" : "Enabled");
    label(w, 8, 1, "Source Lines:");
    value(w, 8, 17, number(r.source_line_count));
    // Total Questions: the number presented, "of", the number of questions. A number
    // too long for its place pushes what follows on, so one blank at least stays.
    label(w, 8, 45, "Total Questions:");
    // A sample limit of 0 means there is no limit, so the full question count is shown as
    // presented.
    std::string presented = number(r.sample_limit != 0 ? r.sample_limit : r.question_count);
    value(w, 8, 62, presented);
    // Up to four digits leave "of" at column 67; five digits give 62 + 5 + 1 = 68, and the total
    // moves along to 71.
    int of_column = std::max(67, 62 + int(presented.size()) + 1);
    label(w, 8, of_column, "of");
    value(w, 8, of_column + 3, number(r.question_count));
    label(w, 9, 45, "With Help Text:");
    value(w, 9, 62, number(r.help_blocks));
    label(w, 9, 1, "Macro List:");

    // The macro names in columns from row 10 down to the row above the last.
    size_t longest = 0;
    for (const std::string& name : r.macro_names) longest = std::max(longest, name.size());
    // The added 1 is the gap between columns, and it also keeps the division below from dividing
    // by zero when there are no macros. A name as long as the window is wide gives max_columns 0,
    // and then no name is listed.
    int column_width = int(longest) + 1;
    int max_columns = w->width / column_width;
    int row = 10;
    int column = 1;
    int column_index = 0;
    for (const std::string& name : r.macro_names) {
        // In a window 25 high the names take rows 10 to 23, 14 to a column. The last row stays
        // free for the key prompt of compile_results.
        if (row >= w->height - 1) {
            row = 10;
            column += column_width;
            ++column_index;
        }
        // The row is tested again because in a window of 11 rows or fewer even row 10 is not
        // available after the wrap. Names that find no place are left out.
        if (column_index >= max_columns || row >= w->height - 1) break;
        value(w, row, column, name);
        ++row;
    }
}

void show_compile_failure(Window* w, uint32_t error_count, const std::string& output_path) {
    if (w == nullptr) return;
    uint8_t attr = uint8_t(w->border_attr);
    print_centered_clipped(w, 6, compile_error_count_line(error_count), attr);
    print_centered_clipped(w, 7, name_for_screen(output_path), attr);
    print_centered_clipped(w, 8, "was not created", attr);
}

namespace {

// The open results window, or null when there is none. open_results_window sets it and
// close_results_window clears it.
Window* results_window = nullptr;

void open_results_window() {
    dialog_flags |= DLG_PROMPT;
    results_window = open_window(0, main_window->row, main_window->column, main_window->width,
                                 main_window->height, current_colors.interior,
                                 current_colors.border);
    if (results_window == nullptr) {
        // The complement is computed as an int, so it is cut back to the flags' eight bits. The
        // flag set above is taken back here because no window came of it.
        dialog_flags &= uint8_t(~DLG_PROMPT);
        fail_out_of_memory();
    }
    set_window_title(results_window, "Compilation Results");
}

// May be called with no window open: compile_results closes after its report and
// run_compile_command calls this again, which then just clears the flag.
void close_results_window() {
    if (results_window != nullptr) close_window(results_window);
    results_window = nullptr;
    dialog_flags &= uint8_t(~DLG_PROMPT);
}

// Returns false when no file was selected, and in that case opens no window.
bool choose_definition(std::string& path) {
    if (!select_file(path, "*.DEF", "Select File", main_window->height,
                     "~~Selecting a File to Compile"))
        return false;
    // The results window is there before the compile shows its first message.
    open_results_window();
    return true;
}

void compile_message(const char* const* lines, int count) {
    // The compile passes a count, while show_message gets a list ended by a null pointer, so two
    // lines become three entries. Only the pointers are copied; the texts must last until the call
    // returns.
    std::vector<const char*> block(lines, lines + count);
    block.push_back(nullptr);
    show_message(block.data());
}

void progress_box(const char* title, int pass, const char* label_text, long n) {
    show_progress(title, pass, label_text, int32_t(n));
}

void compile_results(const CompileResults& r) {
    Window* w = results_window;
    if (w == nullptr) return;
    // With no errors and no database created neither report applies, and the window shows just the
    // key prompt.
    if (r.error_count == 0 && r.created)
        show_compile_results(w, r);
    else if (r.error_count != 0)
        show_compile_failure(w, r.error_count, r.output_path);
    print_centered_clipped(w, w->height - 1, " Press Any Key To Continue ",
                           current_colors.menu_bar);
    // Holds the report on screen until a key arrives; the key itself is dropped. The window must
    // not be closed before this.
    get_key();
    close_results_window();
}

}  // namespace

bool run_compile_command() {
    // The main window supplies the size for the context and the place of the results window, so
    // without it nothing can start.
    if (main_window == nullptr) return false;
    CompileContext context;
    context.width = main_window->width;
    context.height = main_window->height;
    context.batch = false;
    context.progress = progress_box;
    context.message = compile_message;
    context.select_file = choose_definition;
    context.show_results = compile_results;
    // No definition is named here; the choice is left to the select_file callback.
    bool created = compile_definition(nullptr, context);
    show_progress(nullptr, 0, nullptr, 0);
    // Closes the window when the compile ended after the file choice without calling
    // compile_results.
    close_results_window();
    return created;
}

