// The start-up of norv, the batch compile and the main loop.
#pragma once

// Runs the program; every way out passes through leave_program.
[[noreturn]] void run_program(int argc, char** argv);
