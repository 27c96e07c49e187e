// Shell To DOS: the user's command interpreter as a child program, with the
// application's screen put aside and brought back unchanged afterwards.
#pragma once

// Runs $SHELL (else /bin/sh) with no arguments and waits for it. Before it the screen
// layer is shut down (the terminal as the user had it) and "\nType EXIT to return to
// <program_name>\n" is printed; after it the working directory, the screen layer and
// the whole application screen are put back. Failures are shown in a message box:
// "Insufficient Memory for DOS Shell" (no memory to save the screen or to start the
// child), "Unable to locate <interpreter>" (it does not exist or cannot be run).
void shell_to_dos(const char* program_name);

// The interpreter shell_to_dos runs: $SHELL when set and not empty, else /bin/sh.
const char* dos_shell_interpreter();
