/*
 * Turns the arguments into a CommandLine and builds the usage text. parse_command_line makes one
 * pass, giving view letters to take_view_options and errors to fail. exit_status steers that pass:
 * while it is negative the next argument is read, and setting it to 0 or 1 ends the loop. Parsing
 * prints nothing; text gathers in messages and output for the caller, and only print_usage writes
 * to a stream.
 */
#include "shell/command_line.h"

#include "data/fixed_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* USAGE =
    "\nUsage:\n\n     norv [-V[a|u][s|r]] [database name]\n     norv '-}definition'\n\nWhere:\n\n"
    "     [a]  means 'a' is optional\n"
    "     a|b  means you can use 'a' OR 'b', but not both.\n\n"
    "     -V         says you want to specify the view option(s)\n"
    "     a | u      means view All or view Unanswered; e.g. 'Va' or 'Vu'.\n"
    "     s | r      means view Sequentially or Randomly; e.g., 'Vs' or 'Vr'.\n"
    "                View modes can be mixed as in 'Var' or 'Vus'.\n"
    "     database   is the name of a database you wish to load on startup.\n"
    "     -}         compiles the definition file into its database and ends.\n"
    "     -h, --help shows this text; --version the version.\n";

// The format must hold exactly one %s. The first snprintf only measures: "Unknown option: %s\n"
// with "-x" gives 19. The second writes those characters and puts its terminator on the string's
// own; a failed measurement gives an empty string.
std::string format_line(const char* format, const char* argument) {
    int n = std::snprintf(nullptr, 0, format, argument);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    std::snprintf(out.data(), out.size() + 1, format, argument);
    return out;
}

void fail(CommandLine& cl, std::string message, bool with_usage) {
    cl.messages += message;
    if (with_usage) cl.messages += usage_text();
    cl.exit_status = 1;
}

// The letters after "-V"; false on a letter that is no view option.
bool take_view_options(CommandLine& cl, const char* letters) {
    // Works on copies, so a bad letter leaves both options as they were: "-Vax" does not set the
    // view. Of two letters for the same option the later wins, and a bare "-V" changes nothing.
    int view = cl.view;
    int order = cl.order;
    for (const char* p = letters; *p; ++p) {
        char c = *p;
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        switch (c) {
        case 'A': view = VIEW_ALL; break;
        case 'U': view = VIEW_UNANSWERED; break;
        case 'S': order = ORDER_SEQUENTIAL; break;
        case 'R': order = ORDER_RANDOM; break;
        default: return false;
        }
    }
    cl.view = view;
    cl.order = order;
    return true;
}

}  // namespace

const char* title_line() { return program_title_line(); }

const char* heading_line() { return program_heading_line(); }

std::string usage_text() {
    std::string text = title_line();
    text += '\n';
    text += heading_line();
    text += '\n';
    text += USAGE;
    return text;
}

void print_usage() { std::fputs(usage_text().c_str(), stderr); }

void parse_command_line(CommandLine& cl, int argc, const char* const* argv) {
    for (int i = 1; i < argc && cl.exit_status < 0; ++i) {
        // A null entry counts as an empty argument. That reaches the database name branch, where
        // it leaves an empty name empty, so a later argument can still supply it.
        const char* arg = argv[i] ? argv[i] : "";
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            cl.output = usage_text();
            cl.exit_status = 0;
        } else if (std::strcmp(arg, "--version") == 0) {
            cl.output = std::string(title_line()) + "\n";
            cl.exit_status = 0;
        } else if (arg[0] == '-') {
            // A lone "-" has the terminator here and ends in the default case.
            switch (arg[1]) {
            case '}':
                if (arg[2] == '\0') {
                    fail(cl, format_line("No file specified: %s\n", arg), false);
                } else {
                    cl.batch_file.assign(arg + 2, std::min(std::strlen(arg + 2), BATCH_NAME_LIMIT));
                    cl.batch = true;
                }
                break;
            case 'V':
            case 'v':
                if (!take_view_options(cl, arg + 2))
                    fail(cl, format_line("Unknown view option(s): %s\n", arg), false);
                break;
            default:
                fail(cl, format_line("Unknown option: %s\n", arg), true);
                break;
            }
        } else if (arg[0] == '?') {
            // Shows the usage as an error, with status 1 and the text in messages, unlike
            // "--help".
            fail(cl, "", true);
        } else if (cl.database_name.empty()) {
            cl.database_name.assign(arg, std::min(std::strlen(arg), DATABASE_NAME_LIMIT));
        } else {
            cl.messages += format_line("Database file already specified: %s ignored\n", arg);
        }
    }
}
