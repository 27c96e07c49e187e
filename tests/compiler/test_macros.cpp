// Macros: definition, case-insensitive lookup, the expansion guard and the shared
// output line.
#include <algorithm>
#include <string>
#include <vector>

#include "compile_fixture.h"
#include "gtest/gtest.h"

namespace {

using Lines = std::vector<std::string>;
using Messages = std::vector<CollectedMessage>;

struct MacroCase {
    const char* name;
    std::string definition;   // macros, then one question whose text is checked
    Lines text;
    Messages messages;
};

TEST(Macros, ExpandInQuestionText) {
    const std::string one = "M=\nOne\nthe body\n\n";
    const std::string two = "M=\nTwo\nfirst\nsecond\n\n";
    const std::vector<MacroCase> cases = {
        {"a one-line macro", one + "Q=\nOne\nA=\nx\n", {"the body"}, {}},
        {"names ignore letter case", one + "Q=\nONE\none\nA=\nx\n", {"the body", "the body"}, {}},
        {"the same name twice on a line", two + "Q=\nTwo Two\nA=\nx\n",
         {"first", "second", "first", "second"}, {}},
        {"the first of two same-named macros", "M=\nDup\nfirst one\n\nM=\ndup\nsecond one\n\n"
                                               "Q=\nDUP\nA=\nx\n",
         {"first one"}, {}},
        {"text before the name shares the first line", one + "Q=\nword One\nA=\nx\n",
         {"word the body"}, {}},
        {"text after the name is a line of its own", two + "Q=\nTwo  and more\nA=\nx\n",
         {"first", "second", "and more"}, {}},
        {"a macro inside a macro", "M=\nInner\ninside\n\nM=\nOuter\nbefore Inner\nafter\n\n"
                                   "Q=\nOuter\nA=\nx\n",
         {"before inside", "after"}, {}},
        {"a word that merely contains the name", one + "Q=\nOnes One.\nA=\nx\n", {"Ones One."}, {}},
        {"a line written before the definition", "Q=\nLater\nA=\nx\nM=\nLater\nbody\n\n",
         {"Later"}, {}},
        {"the body ends at a directive", "M=\nShort\nonly line\nQ=\nShort\nA=\nx\n",
         {"only line"}, {}},
        {"the shared column keeps the line limit", one + "Q=\n" + std::string(70, 'p') + " One\nA=\nx\n",
         {std::string(70, 'p') + " the b"}, {warning_at(6, "Line exceeds 76 characters")}},
    };
    for (const auto& c : cases) {
        auto run = compile_text(c.definition);
        EXPECT_EQ(run.messages, c.messages) << c.name;
        ASSERT_TRUE(run.created) << c.name;
        EXPECT_EQ(run.text(0), c.text) << c.name;
    }
}

TEST(Macros, SelfReferenceIsAnErrorAtEachUse) {
    const std::vector<std::pair<std::string, Messages>> cases = {
        {"M=\nX\nfoo X bar\n\nQ=\nX\nX\nA=\ny\nH=\nhelp X\n",
         {error_at(6, "Macro X is self-referential"), error_at(7, "Macro X is self-referential"),
          error_at(11, "Macro X is self-referential")}},
        // Through two macros the error names the outermost one being expanded.
        {"M=\nAlpha\none Beta\n\nM=\nBeta\ntwo Alpha\n\nQ=\nAlpha\nBeta\nA=\ny\n",
         {error_at(10, "Macro Alpha is self-referential"),
          error_at(11, "Macro Beta is self-referential")}},
    };
    for (const auto& [definition, messages] : cases) {
        auto run = compile_text(definition);
        EXPECT_EQ(run.messages, messages) << definition;
        EXPECT_FALSE(run.created);
    }
}

TEST(Macros, AnswerLinesFromAMacroAreNotNormalised) {
    auto run = compile_text("M=\nAns\nU.S.A.\n\nP=\nQ=\nWhich country?\nA=\n  first   one \n"
                            "U.S.A.\nAns\n");
    ASSERT_TRUE(run.created);
    EXPECT_EQ(run.answers(0), (Lines{"first one", "USA", "U.S.A."}));
    EXPECT_EQ(run.db.index[0].answer_count, 3);
}

TEST(Macros, LinesOfAMacroCountInEveryBlock) {
    auto run = compile_text("M=\nThree\na\nb\nc\n\nQ=\nThree\nA=\nThree\nH=\nThree\n");
    ASSERT_TRUE(run.created);
    EXPECT_EQ(run.db.index[0].line_count, 3);
    EXPECT_EQ(run.db.index[0].answer_count, 3);
    EXPECT_EQ(run.db.index[0].help_line_count, 3);
    EXPECT_EQ(run.help(0), (Lines{"a", "b", "c"}));
}

TEST(Macros, NamesAreTextOnDirectiveAndGradeLines) {
    auto run = compile_text("M=\nName\nexpanded\n\nN=\nName\nG=\n50 Name\n\nQ=\nq\nA=\na\n");
    ASSERT_TRUE(run.created);
    EXPECT_STREQ(run.db.header.title, "Name");
    ASSERT_EQ(run.db.grades.size(), 1u);
    EXPECT_STREQ(run.db.grades[0].grade_text, "Name");
    EXPECT_EQ(run.results.macro_names, (Lines{"Name"}));
}

TEST(Macros, NameMissing) {
    EXPECT_EQ(compile_text("Q=\nq\nA=\na\nM=\n").messages, (Messages{error_at(5, "Macro name missing")}));
    auto blank = compile_text("M=\n   \nQ=\nq\nA=\na\n");
    EXPECT_EQ(blank.messages, (Messages{error_at(2, "Macro name missing")}));
    EXPECT_FALSE(blank.created);
}

TEST(Macros, RunawayExpansionIsRefused) {
    // Each level doubles: 2^30 lines if nothing stopped it.
    std::string definition;
    for (int i = 0; i < 30; ++i)
        definition += "M=\nm" + std::to_string(i) + "\nm" + std::to_string(i + 1) + " m" +
                      std::to_string(i + 1) + "\n\n";
    definition += "M=\nm30\nleaf\n\nM=\nother\nm3\n\nQ=\nm0\nA=\nx\nH=\nm0\nother\n";
    auto run = compile_text(definition);
    EXPECT_FALSE(run.created);
    // A macro that ran away is refused at once at its next use, and so is one that
    // uses it. The question keeps the 65535 bytes written before the bound (13107
    // lines "leaf"), so its help text starts too far on.
    EXPECT_EQ(run.messages, (Messages{error_at(130, "Macro expansion exceeds 65535 characters"),
                                  warning_at(129, "Question exceeds 19 lines"),
                                  error_at(133, "Help text starts more than 65535 bytes after the question text"),
                                  error_at(134, "Macro expansion exceeds 65535 characters"),
                                  error_at(135, "Macro expansion exceeds 65535 characters")}));

    // Only the macros whose own expansion ran past the bound are refused later: the
    // small ones that were being expanded inside the runaway one when it stopped are
    // still written wherever they are used alone.
    std::string tree;
    for (int i = 0; i < 30; ++i)
        tree += "M=\nm" + std::to_string(i) + "\nm" + std::to_string(i + 1) + " m" +
                std::to_string(i + 1) + "\n\n";
    tree += "M=\nm30\nleaf\n\n";   // 124 lines
    auto small = compile_text(tree + "Q=\nm0\nA=\nx\nQ=\nm29\nA=\ny\nQ=\nm20\nA=\nz\nQ=\nm16\nA=\nw\n");
    Messages errors;
    for (const auto& m : small.messages)
        if (m.is_error) errors.push_back(m);
    EXPECT_EQ(errors, (Messages{error_at(126, "Macro expansion exceeds 65535 characters"),
                                error_at(138, "Macro expansion exceeds 65535 characters")}));

    // Empty macros write nothing, but their expansions still count.
    std::string empty = "M=\ne30\n\n";
    for (int i = 29; i >= 0; --i) {
        std::string next = "e" + std::to_string(i + 1);
        empty += "M=\ne" + std::to_string(i) + "\n" + next + " " + next + " " + next + "\n\n";
    }
    empty += "Q=\ne0\nA=\nx\n";
    auto quiet = compile_text(empty);
    EXPECT_FALSE(quiet.created);
    ASSERT_EQ(quiet.messages.size(), 1u);
    EXPECT_EQ(quiet.messages[0].text, "Macro expansion exceeds 65535 characters");
}

// A macro whose lines (each with its line feed) come to the given number of bytes:
// lines of 76 characters, the last one shorter.
std::string macro_of_bytes(const std::string& name, size_t bytes, size_t first_line = 76) {
    std::string body;
    size_t line = first_line;
    while (bytes > 0) {
        size_t take = std::min(bytes, line + 1);
        body += std::string(take - 1, 'x') + "\n";
        bytes -= take;
        line = 76;
    }
    return "M=\n" + name + "\n" + body + "\n";
}

// The bound counts the bytes one source line writes, line feeds and the text in front
// of the first macro included: 65,535 are written, 65,536 refused.
TEST(Macros, TheBoundIsTheBytesOneSourceLineWrites) {
    struct Case {
        const char* what;
        std::string macros;
        std::string help_line;
        bool created;
    };
    std::string hundred = "M=\nHUNDRED\n";
    for (int i = 0; i < 100; ++i) hundred += std::string(70, 'y') + "\n";
    hundred += "\n";
    const Case cases[] = {
        {"65,535 bytes", macro_of_bytes("BIG", 65535), "BIG", true},
        {"65,536 bytes", macro_of_bytes("BIG", 65536), "BIG", false},
        // "ab " goes in front of the first line of 73 characters: 76 + 1 + the rest.
        {"65,535 with the text in front", macro_of_bytes("BIG", 65532, 73), "ab BIG", true},
        {"65,536 with the text in front", macro_of_bytes("BIG", 65533, 73), "ab BIG", false},
        {"nine uses of 100 lines of 70 characters: 63,900 bytes", hundred,
         "HUNDRED HUNDRED HUNDRED HUNDRED HUNDRED HUNDRED HUNDRED HUNDRED HUNDRED", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto run = compile_text(c.macros + "Q=\nq\nA=\na\nH=\n" + c.help_line + "\n");
        EXPECT_EQ(run.created, c.created);
        Messages errors;
        for (const auto& m : run.messages)
            if (m.is_error) errors.push_back(m);
        if (c.created) {
            EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
        } else {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].text, "Macro expansion exceeds 65535 characters");
        }
    }
}

TEST(Macros, DeepNestingIsRefused) {
    std::string definition;
    for (int i = 0; i < 300; ++i)
        definition += "M=\nn" + std::to_string(i) + "\nn" + std::to_string(i + 1) + "\n\n";
    definition += "Q=\nn0\nA=\nx\n";
    auto run = compile_text(definition);
    EXPECT_FALSE(run.created);
    EXPECT_EQ(run.messages, (Messages{error_at(1202, "Macro nesting exceeds 255 levels")}));
}

}  // namespace
