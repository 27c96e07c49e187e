// The Compile Quiz command: the user picks a definition file, the compile runs with
// every error and warning shown, and the "Compilation Results" window reports what
// was built or why nothing was.
#pragma once
#include <cstdint>
#include <string>

#include "winlib/window.h"

struct CompileResults;

// Runs the command (the password check is the dispatcher's). True when the database
// was created; false also when the file selection was cancelled.
bool run_compile_command();

// The report of a clean compile, written into the results window (interior positions).
void show_compile_results(Window* window, const CompileResults& results);

// The three lines of a failed compile on rows 6-8: the error count, the output path,
// "was not created".
void show_compile_failure(Window* window, uint32_t error_count, const std::string& output_path);
