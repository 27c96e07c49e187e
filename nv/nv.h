// nv, the command-line companion of norv: the same modules, no screen, no terminal,
// never waiting for input. Each command is a function over its own arguments; the
// table in commands.cpp names them.
//
// Conventions: getopt-style options, "-" for standard input or output where it makes
// sense, messages on standard error prefixed "nv: ", exit status 0 success, 1 a
// failure of the work, 2 bad usage.
#pragma once
#include <cstdio>
#include <string>

enum : int { NV_OK = 0, NV_FAILED = 1, NV_USAGE = 2 };

struct NvCommand {
    const char* name;
    const char* synopsis;      // "compile [-q] [-o OUT.NV] FILE.DEF..."
    const char* summary;       // one line for nv --help
    const char* help;          // the rest of nv COMMAND --help
    int (*run)(int argc, char** argv);   // argv[0] is the command's name
};

// The commands, ended by a record whose name is null.
extern const NvCommand NV_COMMANDS[];

// "nv: " and the formatted text and a line feed on standard error.
void nv_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The usage error: "nv: TEXT" and "Try 'nv COMMAND --help'."; returns NV_USAGE.
int nv_usage(const NvCommand& command, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// Prints "usage: nv SYNOPSIS" and the command's help on out.
void nv_print_command_help(const NvCommand& command, FILE* out);
// The options of a command whose only option is -o FILE: the output in *output (left as
// it was without -o). Returns the index of the first operand, or -1 after the usage
// message, with the status in *status.
int nv_output_option(const NvCommand& command, int argc, char** argv, std::string* output,
                     int* status);
// The usage error for the option getopt just refused (optopt): "unknown option -x", or
// the whole word of a long one ("unknown option --bogus"). Returns NV_USAGE.
int nv_unknown_option(const NvCommand& command, int argc, char** argv);
// "1 question", "2 questions": a count and its noun, singular for one.
std::string nv_count(unsigned long n, const char* noun);
// The command of that name, or null.
const NvCommand* nv_find_command(const char* name);

// A text of the program (code page 437) as UTF-8 for the terminal or a file.
std::string nv_text(const std::string& cp437);

// Command entry points.
int nv_compile(int argc, char** argv);
int nv_check(int argc, char** argv);
int nv_info(int argc, char** argv);
int nv_list(int argc, char** argv);
int nv_decode(int argc, char** argv);
int nv_export(int argc, char** argv);
int nv_import(int argc, char** argv);
int nv_export_gift(int argc, char** argv);
int nv_watch(int argc, char** argv);
int nv_report(int argc, char** argv);

// Messages of the shared modules (their message boxes) as "nv: LINE: LINE" on standard
// error.
void nv_install_message_handlers();
