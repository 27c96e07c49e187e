// The application's process-wide state and its one way out.
//
// leave_program ends the program from any depth: it runs the shut-down steps (end the
// quiz as ABORTED, remove the idle handler, destroy the menu bar, close the notes, the
// status window and the main window, shut the screen down) and then ends the process
// with std::exit. Nothing of the operation that called it runs afterwards; objects on
// the stack are not destroyed, so a module that leaves files behind registers their
// removal with std::atexit (the process ends through exit, which runs those handlers).
#pragma once

#include "winlib/menu.h"
#include "winlib/window.h"

// The two fixed windows; null when not open.
extern Window* main_window;
extern Window* status_window;
// The menu bar of the interactive program; null in batch mode and before it is built.
extern MenuBar* menu_bar;
// Set by the "-}" option: a batch compile, no menu bar, no status window.
extern bool batch_mode;

[[noreturn]] void leave_program(int status);

// Shows "Insufficient memory!" and leaves with status 1.
[[noreturn]] void fail_out_of_memory();

// Runs the program's body and leaves with status 0 should it return. An allocation
// failure that no module handled itself (std::bad_alloc) ends in fail_out_of_memory.
[[noreturn]] void run_guarded(void (*body)(int, char**), int argc, char** argv);

// The operating-system version as major * 100 + minor; 710, so that every
// version-dependent feature is on.
int query_dos_version();

// A message box of the shell (lines ended by a null pointer). Without a terminal the
// lines go to standard error as well, since nobody sees the screen.
void show_shell_message(const char* const* lines);
