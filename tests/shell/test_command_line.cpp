// The command line examined as a function: fields, messages and exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/version.h"
#include "shell/command_line.h"

namespace {

// Feeds argument lists to parse_command_line and checks the CommandLine it fills in: exit status,
// messages, output, database name, batch file, view and order. The parse helper puts a program
// name in front, since examination starts after argv[0], and the argument strings live in its own
// parameter, so the pointers stay valid during the call. Expected texts hold a short tag that
// expand replaces with the real usage text, so rewording the usage does not touch the tables. Each
// call starts from a new CommandLine, so no state passes between cases.
CommandLine parse(std::vector<std::string> args) {
    std::vector<const char*> argv{"norv"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    CommandLine cl;
    parse_command_line(cl, int(argv.size()), argv.data());
    return cl;
}

// One row of the table. A status of -1 means the program goes on; 1 means it ends with an error.
struct Case {
    std::vector<std::string> args;
    int status;
    std::string messages;   // "+USAGE" at the end stands for the usage text
    std::string database;
    bool batch;
    std::string batch_file;
    int view;
    int order;
};

const int U = VIEW_UNANSWERED, A = VIEW_ALL, S = ORDER_SEQUENTIAL, R = ORDER_RANDOM;

// Later settings replace earlier ones, and view and order are set independently: "-Va", "-vr",
// "-VS" gives all, then random, then sequential, so the row expects A and S. A repeated "-}"
// likewise keeps the last file, whereas a second database name is dropped with a notice.
const std::vector<Case> CASES = {
    {{}, -1, "", "", false, "", U, S},
    {{"-v"}, -1, "", "", false, "", U, S},
    {{"-V"}, -1, "", "", false, "", U, S},
    {{"-vRa"}, -1, "", "", false, "", A, R},
    {{"-VaU"}, -1, "", "", false, "", U, S},
    {{"-Va", "-vr", "-VS"}, -1, "", "", false, "", A, S},
    {{"-Vax"}, 1, "Unknown view option(s): -Vax\n", "", false, "", U, S},
    {{"-}"}, 1, "No file specified: -}\n", "", false, "", U, S},
    {{"-}QUIZ"}, -1, "", "", true, "QUIZ", U, S},
    {{"-}a.def", "-}/q/b"}, -1, "", "", true, "/q/b", U, S},
    {{"A", "B"}, -1, "Database file already specified: B ignored\n", "A", false, "", U, S},
    {{"A", "B", "C"}, -1,
     "Database file already specified: B ignored\nDatabase file already specified: C ignored\n",
     "A", false, "", U, S},
    {{"?"}, 1, "+USAGE", "", false, "", U, S},
    {{"?x"}, 1, "+USAGE", "", false, "", U, S},
    {{"-x"}, 1, "Unknown option: -x\n+USAGE", "", false, "", U, S},
    {{"-"}, 1, "Unknown option: -\n+USAGE", "", false, "", U, S},
    // Examination stops at the first error; the notices before it are kept.
    {{"A", "B", "-Vq", "C"}, 1,
     "Database file already specified: B ignored\nUnknown view option(s): -Vq\n", "A", false, "",
     U, S},
    {{"-}x", "-y", "-}"}, 1, "Unknown option: -y\n+USAGE", "", true, "x", U, S},
};

std::string expand(const std::string& messages) {
    std::string tag = "+USAGE";
    // The size test comes first because the subtraction is unsigned and would wrap for a text
    // shorter than the tag, such as the empty one. "Unknown option: -x\n+USAGE" keeps its first 19
    // characters and gains the usage text.
    if (messages.size() >= tag.size() &&
        messages.compare(messages.size() - tag.size(), tag.size(), tag) == 0)
        return messages.substr(0, messages.size() - tag.size()) + usage_text();
    return messages;
}

TEST(CommandLine, Table) {
    for (const Case& c : CASES) {
        std::string label;
        for (const std::string& a : c.args) label += "[" + a + "]";
        CommandLine cl = parse(c.args);
        EXPECT_EQ(cl.exit_status, c.status) << label;
        EXPECT_EQ(cl.messages, expand(c.messages)) << label;
        EXPECT_EQ(cl.output, "") << label;
        EXPECT_EQ(cl.database_name, c.database) << label;
        EXPECT_EQ(cl.batch, c.batch) << label;
        EXPECT_EQ(cl.batch_file, c.batch_file) << label;
        // View and order count only when the program goes on, so the U and S in the rows with
        // status 1 are fillers that are not compared.
        if (c.status < 0) {
            EXPECT_EQ(cl.view, c.view) << label;
            EXPECT_EQ(cl.order, c.order) << label;
        }
    }
}

// --help, -h and --version write to standard output and end at once with status 0;
// the notices before them stay, what follows them is not examined.
TEST(CommandLine, HelpAndVersionGoToStandardOutput) {
    struct Out {
        std::vector<std::string> args;
        std::string output;   // "+USAGE" stands for the usage text
        std::string messages;
    };
    // The version is spelled out here, so these rows must change along with NORV_VERSION. The "-x"
    // and "-Vq" at the end would give status 1 if they were examined.
    const Out cases[] = {
        {{"--help"}, "+USAGE", ""},
        {{"-h"}, "+USAGE", ""},
        {{"--version"}, "Norvane V5.30\n", ""},
        {{"A", "B", "--help", "-x"}, "+USAGE", "Database file already specified: B ignored\n"},
        {{"--version", "-Vq"}, "Norvane V5.30\n", ""},
    };
    for (const Out& c : cases) {
        std::string label;
        for (const std::string& a : c.args) label += "[" + a + "]";
        CommandLine cl = parse(c.args);
        EXPECT_EQ(cl.exit_status, 0) << label;
        EXPECT_EQ(cl.output, expand(c.output)) << label;
        EXPECT_EQ(cl.messages, c.messages) << label;
    }
    // Only the whole word: anything else with a dash is still an unknown option.
    for (const char* arg : {"--helpme", "-hx", "--versions", "--"}) {
        CommandLine cl = parse({arg});
        EXPECT_EQ(cl.exit_status, 1) << arg;
        EXPECT_EQ(cl.output, "") << arg;
        EXPECT_EQ(cl.messages, "Unknown option: " + std::string(arg) + "\n" + usage_text()) << arg;
    }
}

// The two limits differ, 260 for the database and 513 for the batch file, and the "-}" prefix does
// not count towards the second.
TEST(CommandLine, LongNamesAreCut) {
    std::string name(600, 'n');
    CommandLine cl = parse({name, "-}" + std::string(600, 'b')});
    EXPECT_EQ(cl.database_name, std::string(260, 'n'));
    EXPECT_EQ(cl.batch_file, std::string(513, 'b'));
    EXPECT_TRUE(cl.batch);
}

// If the empty argument took the place, "B" would be ignored with a notice, as in the table.
TEST(CommandLine, EmptyArgumentDoesNotTakeTheDatabaseName) {
    CommandLine cl = parse({"", "B"});
    EXPECT_EQ(cl.database_name, "B");
    EXPECT_EQ(cl.messages, "");
}

TEST(CommandLine, UsageTextHeadingAndBody) {
    EXPECT_STREQ(title_line(), "Norvane V" NORV_VERSION);
    std::string usage = usage_text();
    // The options as they are typed: -V with its dash, -} and the help options.
    std::string head = std::string("Norvane V" NORV_VERSION "\n") + heading_line() + "\n\nUsage:\n\n"
                       "     norv [-V[a|u][s|r]] [database name]\n"
                       "     norv '-}definition'\n\nWhere:\n\n";
    // Only the opening is compared in full; the lines below are looked for anywhere, so their
    // order is not checked.
    EXPECT_EQ(usage.compare(0, head.size(), head), 0) << usage;
    for (const char* line : {"     -V         says you want to specify the view option(s)\n",
                             "     database   is the name of a database you wish to load on startup.\n",
                             "     -}         compiles the definition file into its database and ends.\n",
                             "     -h, --help shows this text; --version the version.\n"})
        EXPECT_NE(usage.find(line), std::string::npos) << line;
    EXPECT_EQ(usage.back(), '\n');
    EXPECT_NE(std::string(heading_line()), "");
}

}  // namespace
