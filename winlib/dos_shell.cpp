/*
 * Picks the user's shell, runs it through run_child_program with a hint on how to return, and
 * turns two failure results into one-line message boxes; any other result ends silently.
 */
#include "winlib/dos_shell.h"

#include <cstdlib>
#include <string>

#include "winlib/child_program.h"
#include "winlib/message.h"
#include "platform/cp437.h"

namespace {

void show_line(const char* text) {
    const char* lines[] = {text, nullptr};
    show_message(lines);
}

}  // namespace

const char* dos_shell_interpreter() {
    const char* shell = std::getenv("SHELL");
    return (shell != nullptr && *shell != '\0') ? shell : "/bin/sh";
}

void shell_to_dos(const char* program_name) {
    // Copied into a string, because the pointer getenv gives may not survive a later change to the
    // environment.
    std::string interpreter = dos_shell_interpreter();
    std::string hint = "\nType EXIT to return to ";
    hint += program_name != nullptr ? program_name : "";
    hint += "\n";
    ChildResult result = run_child_program({interpreter}, hint);
    if (result == ChildResult::no_memory) {
        show_line("Insufficient Memory for DOS Shell");
    } else if (result == ChildResult::not_found) {
        std::string text = "Unable to locate " + name_for_screen(interpreter);
        show_line(text.c_str());
    }
}
