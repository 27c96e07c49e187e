// Runs a built program without a terminal, as scripts and cron run it: its standard
// output and error collected, a chosen standard input, a time limit, and the exit
// status. For whole-program tests that need no screen.
#pragma once
#include <string>
#include <vector>

struct ProgramOutcome {
    int status = -1;          // exit status; -1 when killed or not exited
    bool timed_out = false;
    std::string out;
    std::string err;
};

// How standard input is given: /dev/null (at end at once), a pipe that stays open and
// silent (a program that waits for input would wait for ever), or the given bytes.
enum class ProgramInput { Null, SilentPipe, Text };

struct ProgramRun {
    std::string program;                  // the path of the binary
    std::vector<std::string> args;
    std::string directory;                // the working directory
    std::vector<std::string> env;         // "NAME=value" set (or replaced)
    std::vector<std::string> unset_env;   // names removed
    ProgramInput input = ProgramInput::Null;
    std::string input_text;               // with ProgramInput::Text
    int timeout_ms = 20000;
};

ProgramOutcome run_program(const ProgramRun& run);

// The directory of the built package (norv, nv, NORV.HLP, the demo).
std::string dist_path(const std::string& name);
