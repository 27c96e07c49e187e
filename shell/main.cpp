/*
 * Starts the program through run_guarded; should that return, main yields 0.
 */
#include "shell/program.h"
#include "shell/startup.h"

int main(int argc, char** argv) { run_guarded(run_program, argc, argv); }
