// The command line examined as a function: fields, messages and exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/version.h"
#include "shell/command_line.h"

namespace {

CommandLine parse(std::vector<std::string> args) {
    std::vector<const char*> argv{"norv"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    CommandLine cl;
    parse_command_line(cl, int(argv.size()), argv.data());
    return cl;
}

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
        EXPECT_EQ(cl.database_name, c.database) << label;
        EXPECT_EQ(cl.batch, c.batch) << label;
        EXPECT_EQ(cl.batch_file, c.batch_file) << label;
        if (c.status < 0) {
            EXPECT_EQ(cl.view, c.view) << label;
            EXPECT_EQ(cl.order, c.order) << label;
        }
    }
}

TEST(CommandLine, LongNamesAreCut) {
    std::string name(600, 'n');
    CommandLine cl = parse({name, "-}" + std::string(600, 'b')});
    EXPECT_EQ(cl.database_name, std::string(260, 'n'));
    EXPECT_EQ(cl.batch_file, std::string(513, 'b'));
    EXPECT_TRUE(cl.batch);
}

TEST(CommandLine, EmptyArgumentDoesNotTakeTheDatabaseName) {
    CommandLine cl = parse({"", "B"});
    EXPECT_EQ(cl.database_name, "B");
    EXPECT_EQ(cl.messages, "");
}

TEST(CommandLine, UsageTextHeadingAndBody) {
    EXPECT_STREQ(title_line(), "Norvane V" NORV_VERSION);
    std::string usage = usage_text();
    std::string head = std::string("Norvane V" NORV_VERSION "\n") + heading_line() + "\n\nUsage:\n\n"
                       "     NORV [V[a|u][s|r]] [database name]\n\nWhere:\n\n";
    EXPECT_EQ(usage.compare(0, head.size(), head), 0) << usage;
    std::string tail = "     database   is the name of a database you wish to load on startup.\n";
    ASSERT_GE(usage.size(), tail.size());
    EXPECT_EQ(usage.substr(usage.size() - tail.size()), tail);
    EXPECT_NE(std::string(heading_line()), "");
}

}  // namespace
