/*
 * Holds the table of subcommands and the helpers they share for errors, usage, option parsing and
 * message text. A command finds its own NvCommand by name, and usage errors and help are printed
 * from that entry. Option parsing rests on getopt's globals: optind, opterr and optopt are the
 * state that passes between nv_output_option, nv_unknown_option and their callers. Errors go to
 * stderr behind "nv: ", and nv_install_message_handlers sends the quiz code's message boxes the
 * same way.
 */
#include <cstdarg>
#include <cstring>
#include <getopt.h>

#include "nv/nv.h"
#include "data/quiz_notify.h"
#include "platform/cp437.h"

// The columns are the name matched by nv_find_command, the synopsis that follows "usage: nv ", the
// summary, the help and the handler. The row of nulls ends the table: nv_find_command stops at a
// null name, so new commands go above it. A help text ends with its own line feed, since
// nv_print_command_help adds none after it.
const NvCommand NV_COMMANDS[] = {
    {"compile", "compile [-q] [-o OUT.NV] FILE.DEF...",
     "compile definitions into databases",
     "Compiles each definition like norv's batch compile and prints every message as\n"
     "FILE:LINE: error: TEXT or FILE:LINE: warning: TEXT, then a summary per file.\n"
     "  -o OUT.NV  write the database there (one definition only)\n"
     "  -q         no summary lines\n"
     "Exit status 0 when every database was created, 1 otherwise.\n",
     nv_compile},
    {"check", "check FILE.DEF...", "check definitions without writing anything",
     "Reports every message a compile would, writes no database and leaves no\n"
     "temporary file. Exit status 0 when no definition has an error.\n",
     nv_check},
    {"info", "info [--json] FILE.NV...", "describe compiled databases",
     "Prints each database's title, score file and options, time limit, mode lock,\n"
     "sample limit, question and help counts, total weight and grade table.\n"
     "  --json  one JSON object per database, one per line\n"
     "Exit status 1 when a file is not a usable compiled database.\n",
     nv_info},
    {"list", "list [-o OUT] FILE.NV", "list a compiled database as text",
     "Writes the listing of List Compiled Quiz (the parameters, the grade table and\n"
     "every question with its answers and help) to the standard output.\n"
     "  -o OUT  write it to OUT instead (whole, or not at all); - is the standard output\n",
     nv_list},
    {"decode", "decode FILE.SCR...", "decode scrambled score files",
     "Decodes each scrambled score file in place, as Decode Score File does: FILE.SCR\n"
     "becomes the plain records and FILE.BAK keeps the scrambled file. A plain file\n"
     "is left as it is (\"Input file is not encoded\", exit status 1).\n",
     nv_decode},
    {"export", "export summary|full [-o OUT.PRN] FILE.SCR", "export a score file for spreadsheets",
     "Writes the comma-separated export of Export Score Summary (summary: one line per\n"
     "record) or Export Score File (full: one column per record), plain or scrambled\n"
     "input alike, to FILE.PRN beside the score file.\n"
     "  -o OUT  write it to OUT instead (whole, or not at all); - is the standard output\n",
     nv_export},
    {"import", "import [-o OUT.DEF] FILE.gift",
     "turn GIFT questions into a definition",
     "Converts questions in GIFT form (short answer, numerical, true/false, multiple\n"
     "choice, missing word) into a definition that norv compiles. Matching and essay\n"
     "questions cannot be asked and are left out. Every message is FILE:LINE:\n"
     "warning: TEXT or FILE:LINE: error: TEXT (an error: a question was left out).\n"
     "  -o OUT.DEF  write the definition there (\"-\" for standard output); without\n"
     "              -o it goes beside FILE with the extension .DEF, unless a file of\n"
     "              that name exists\n"
     "Exit status 0 when every question was converted, 1 when some were left out.\n",
     nv_import},
    {"export-gift", "export-gift [-o OUT.gift] FILE.NV",
     "write a database's questions in GIFT form",
     "Writes each question of the database as a short-answer GIFT question with its\n"
     "accepted answers, and its help text as general feedback; the quiz title is the\n"
     "comment \"// Quiz: TITLE\", which nv import reads back as the title.\n"
     "  -o OUT.gift  write there (\"-\" for standard output); without -o it goes\n"
     "               beside FILE with the extension .gift, unless a file of that\n"
     "               name exists\n"
     "Exit status 1 when the file is not a usable compiled database.\n",
     nv_export_gift},
    {"watch", "watch [--interval S] FILE.SCR", "watch a score file fill during a lab",
     "Shows the records of a plain, scrambled or shared score file as a table, one\n"
     "row per record, newest first, under a line counting records, completions and\n"
     "the average score. It redraws when the file grows, at the latest every S\n"
     "seconds (default 2), shows a record only once it is whole, never locks and\n"
     "never writes the file. q or Ctrl-C ends it. Without a terminal it prints the\n"
     "table once.\n"
     "  --interval S  look at the file at least every S seconds (0.1 to 3600)\n",
     nv_watch},
    {"report", "report [-o OUT] [--db FILE.NV] FILE.SCR...",
     "the class's figures and each question's after a test",
     "Reads the records of one quiz's score files (plain or scrambled; several are\n"
     "taken together) and reports the class: records, mean, median, standard\n"
     "deviation, lowest and highest score, grade counts, median time, the test's\n"
     "reliability (KR-20, from 5 records); and per question: presented, facility\n"
     "(the share answered right), the share unanswered, the discrimination index (the\n"
     "facility in the upper 27 % of the class by score less that in the lower 27 %)\n"
     "and, when the records keep the typed answers, the three commonest wrong ones.\n"
     "  -o OUT       write there: OUT.html a page with charts, OUT.csv the question\n"
     "               table as CSV, any other name the text table (default: standard\n"
     "               output)\n"
     "  --db FILE.NV name the questions by their first line and order the grades as\n"
     "               the database does\n"
     "A record cut off is named and left out of the figures. Exit status 1 when a\n"
     "file is not a score file, holds no record or cannot be read; nothing is\n"
     "written then.\n",
     nv_report},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

namespace {

// Takes a va_list so that both variadic functions can pass their arguments on; the caller keeps
// the va_start and va_end pair. The line feed is added here, so formats carry none.
void print_error(const char* format, va_list args) {
    std::fputs("nv: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
}

}  // namespace

void nv_error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    print_error(format, args);
    va_end(args);
}

// Returns NV_USAGE so that a caller can print the message and leave with the exit status in one
// return statement.
int nv_usage(const NvCommand& command, const char* format, ...) {
    va_list args;
    va_start(args, format);
    print_error(format, args);
    va_end(args);
    std::fprintf(stderr, "Try 'nv %s --help'.\n", command.name);
    return NV_USAGE;
}

void nv_print_command_help(const NvCommand& command, FILE* out) {
    std::fprintf(out, "usage: nv %s\n%s\n%s", command.synopsis, command.summary, command.help);
}

// Returns the index in argv of the first operand, or -1 with *status set to the exit status.
// *output is left alone without -o, so a caller that passes an empty string can tell whether the
// option was given; when -o is repeated the last one wins.
int nv_output_option(const NvCommand& command, int argc, char** argv, std::string* output,
                     int* status) {
    // getopt keeps its place in a global, so the scan is set back to the word after the command's
    // name.
    optind = 1;
    // Silences getopt's own message; the nv_usage text takes its place.
    opterr = 0;
    for (int opt; (opt = getopt(argc, argv, "o:")) != -1;) {
        if (opt == 'o') {
            *output = optarg;
            continue;
        }
        *status = optopt == 'o' ? nv_usage(command, "option -o needs a file name")
                                : nv_unknown_option(command, argc, argv);
        return -1;
    }
    return optind;
}

// Call it straight after getopt has refused an option, while optopt and optind still describe that
// option. For the words "list --bogus a.NV" optopt is '-' and optind is 1, so argv[1] is quoted
// whole as "--bogus"; for "-x" the last line prints the single letter.
int nv_unknown_option(const NvCommand& command, int argc, char** argv) {
    // getopt reads "--bogus" as the option letters '-', 'b', ...: it stops at the first,
    // with optind still at that word (or past it when the word ended there).
    if (optopt == '-') {
        // The word at optind is tried before the one behind it. The bounds keep the command's name
        // and the null after the last argument out of strncmp.
        for (int at : {optind, optind - 1})
            if (at > 0 && at < argc && std::strncmp(argv[at], "--", 2) == 0)
                return nv_usage(command, "unknown option %s", argv[at]);
    }
    return nv_usage(command, "unknown option -%c", optopt);
}

// Only 1 is singular: 0 gives "0 errors", 1 gives "1 error". The plural is a bare "s", so the noun
// must be one that takes it.
std::string nv_count(unsigned long n, const char* noun) {
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

// Null for a name not in the table. Commands that look themselves up dereference the result at
// once, so the name they pass must stay the same as the one in their row.
const NvCommand* nv_find_command(const char* name) {
    for (const NvCommand* c = NV_COMMANDS; c->name != nullptr; ++c)
        if (std::strcmp(c->name, name) == 0) return c;
    return nullptr;
}

std::string nv_text(const std::string& cp437) { return text_for_file(cp437); }

namespace {

// A file name or path standing alone on a line of a message: no blank, and a '/' or a dot
// with something after it ("plain.SCR", "/srv/quiz/geo.NV"; not "database.").
bool names_a_file(const std::string& line) {
    // A blank rules the line out first, so a sentence that mentions a path does not count as a
    // file name.
    if (line.find(' ') != std::string::npos) return false;
    size_t dot = line.find('.');
    return line.find('/') != std::string::npos || (dot != std::string::npos && dot + 1 < line.size());
}

// A message box's lines as one line: a sentence running over two lines is joined with a
// blank, a file name is set off with ": ".
void print_message_lines(const char* const* lines) {
    // The lines "Cannot open" and "geo.NV" become "Cannot open: geo.NV", while "The file is" and
    // "not found." become "The file is not found.". After a full stop, '!' or '?' the separator is
    // a plain blank, even before a file name.
    std::string text;
    std::string last;
    for (const char* const* p = lines; *p != nullptr; ++p) {
        // Skipping empty lines also keeps last from being empty once text has something in it,
        // which last.back() below needs.
        if (**p == '\0') continue;
        std::string line = *p;
        if (!text.empty()) {
            char end = last.back();
            bool sentence_ended = end == '.' || end == '!' || end == '?';
            text += !sentence_ended && (names_a_file(line) || names_a_file(last)) ? ": " : " ";
        }
        // Only the printed text is converted; last keeps the line as it came, so the checks for
        // punctuation and file names work on the unconverted characters.
        text += nv_text(line);
        last = line;
    }
    std::fprintf(stderr, "nv: %s\n", text.c_str());
}

// Takes the place of a status display: the text is dropped, so it mixes with neither the output
// nor the errors.
void no_status(const char*) {}

}  // namespace

// Call this before any quiz code that may report something; a message raised earlier does not
// reach print_message_lines.
void nv_install_message_handlers() {
    set_quiz_message_handler(print_message_lines);
    set_quiz_status_handler(no_status);
}
