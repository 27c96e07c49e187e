// The command line of norv: the batch-compile option, the view options, the usage
// text and one database name.
#pragma once
#include <string>

#include "data/fixed_text.h"   // PROGRAM_VERSION
#include "quiz/quiz_host.h"   // ORDER_SEQUENTIAL, ORDER_RANDOM, VIEW_ALL, VIEW_UNANSWERED

constexpr size_t DATABASE_NAME_LIMIT = 260;
constexpr size_t BATCH_NAME_LIMIT = 513;


struct CommandLine {
    std::string database_name;     // first non-option argument; "" when none
    std::string batch_file;        // from "-}"
    bool batch = false;
    int view = VIEW_UNANSWERED;
    int order = ORDER_SEQUENTIAL;
    int exit_status = -1;          // 0 or 1 when the program is to end at once, else -1
    std::string messages;          // what goes to standard error, in order
    std::string output;            // what goes to standard output (--help, --version)
};

// Examines argv[1..argc-1] left to right into cl. An error stops the examination with
// exit_status 1 and its message (and the usage text where it belongs) in messages;
// "Database file already specified" notices are collected and processing goes on.
// "--help" or "-h" (the usage) and "--version" (the title line) end it with
// exit_status 0 and the text in output.
void parse_command_line(CommandLine& cl, int argc, const char* const* argv);

// "Norvane V" and the version, and the second heading line.
const char* title_line();
const char* heading_line();
// The two heading lines and the usage text, as print_usage writes them.
std::string usage_text();
void print_usage();
