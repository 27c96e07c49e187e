// A child program on the user's terminal (the command shell, the user's editor): the
// application's screen is put aside, the terminal handed over as it was before the
// program started, and everything brought back unchanged when the child ends.
#pragma once
#include <string>
#include <vector>

enum class ChildResult {
    ran,         // the child was started (whatever its own exit status)
    no_memory,   // the screen could not be saved, or the system lacked memory to start it
    not_found,   // no such program along PATH (or it may not be run)
    failed,      // any other failure to start it
};

// Runs args[0], looked up along PATH (execvp, no shell in between), with args as its
// argument list, and waits for it. Before it: the whole screen is saved (when that
// fails nothing is run: no_memory), the working directory remembered and the screen
// layer shut down (normal screen, cooked mode, cursor shown); then hint, when not
// empty, is printed on standard output. While the child runs, breaks typed in it are
// its own. When the child is stopped (Ctrl-Z) the program stops with it, so that the
// shell that started it takes the terminal, and continues it when continued itself.
// After it: the terminal modes as they were before the child (also when it was killed
// in the middle of its own screen), the working directory, the screen layer and the
// whole screen put back.
ChildResult run_child_program(const std::vector<std::string>& args, const std::string& hint);
