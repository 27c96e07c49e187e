// The grade table: parsing grade lines, their order, OFF and repeated blocks.
#include <string>
#include <vector>

#include "compile_fixture.h"
#include "gtest/gtest.h"

namespace {

using Messages = std::vector<CollectedMessage>;
const std::string QUESTION = "Q=\nq\nA=\na\n";

// The threshold is in hundredths of a percent, so 70.5 is stored as 7050 and no fraction is lost.
struct Grade {
    int threshold;
    std::string text;
    bool operator==(const Grade& o) const { return threshold == o.threshold && text == o.text; }
};
// Lets a failed comparison print readable grades instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Grade& g) {
    return out << g.threshold << " \"" << g.text << "\"";
}

// Keeps the stored order, which the tests below rely on.
std::vector<Grade> grades_of(const CompileRun& run) {
    std::vector<Grade> out;
    for (const auto& g : run.db.grades) out.push_back({g.threshold, g.grade_text});
    return out;
}

struct GradeLineCase {
    std::string line;
    std::vector<Grade> grades;   // when the line is accepted
    Messages messages;           // on line 2
};

// A missing decimal counts as zero, and "=" may separate score and grade. The highest score is
// 99.99, since 100 is refused. Grades keep 5 characters, so "Failed" becomes "Faile" with a
// warning. Two bad bytes in one grade give one error, and the length warning can follow it.
TEST(Grades, GradeLines) {
    const std::vector<GradeLineCase> cases = {
        {"90 A", {{9000, "A"}}, {}},
        {"70.5 C", {{7050, "C"}}, {}},
        {"85.55 B+", {{8555, "B+"}}, {}},
        {"70.25=C", {{7025, "C"}}, {}},
        {"60 Poor!", {{6000, "Poor!"}}, {}},
        {"  99.99 Top", {{9999, "Top"}}, {}},
        {"5. E", {{500, "E"}}, {}},
        {"50 Failed", {{5000, "Faile"}}, {warning_at(2, "Letter grade too long - truncated")}},
        {"100 A+", {}, {error_at(2, "Score equivalent is greater than 100%")}},
        {"A 90", {}, {error_at(2, "No score equivalent found")}},
        {"90", {}, {error_at(2, "Equivalent letter grade missing")}},
        {"90 = 5", {}, {error_at(2, "Equivalent letter grade missing")}},
        {"90 A\x82", {}, {error_at(2, "Invalid character(s) in letter grade")}},
        {"90 A\x82\x82xyz", {},
         {error_at(2, "Invalid character(s) in letter grade"),
          warning_at(2, "Letter grade too long - truncated")}},
    };
    for (const auto& c : cases) {
        auto run = compile_text("G=\n" + c.line + "\n\n" + QUESTION);
        EXPECT_EQ(run.messages, c.messages) << c.line;
        if (run.created) {
            EXPECT_EQ(grades_of(run), c.grades) << c.line;
        }
        bool has_error = false;
        for (const auto& m : c.messages) has_error |= m.is_error;
        EXPECT_EQ(run.created, !has_error) << c.line;
    }
}

// A new grade goes behind those with an equal or higher threshold: A2 comes last in the input but
// lands after A and before B. The block ends here at Q=, without a blank line.
TEST(Grades, KeptHighestFirstInDefinitionOrderForTies) {
    auto run = compile_text("G=\n70 C\n90 A\n80 B\n80 B2\n0 F\n90 A2\n" + QUESTION);
    ASSERT_TRUE(run.created);
    EXPECT_EQ(grades_of(run), (std::vector<Grade>{{9000, "A"}, {9000, "A2"}, {8000, "B"},
                                                  {8000, "B2"}, {7000, "C"}, {0, "F"}}));
    EXPECT_EQ(run.db.header.grade_count, 6);
    // Grade lines leave the show-grade bit set; only OFF clears it.
    EXPECT_EQ(run.db.header.flags & 0x08, 0x08);
}

// Only the first three letters decide about OFF, so "Office 90" counts. A block after OFF still
// stores its grades but does not turn the display back on. After a block with grade lines, each
// grade line of a second block is an error of its own.
TEST(Grades, Blocks) {
    struct Case {
        const char* name;
        std::string definition;
        std::vector<Grade> grades;
        bool show_grade;
        Messages messages;
    };
    const std::vector<Case> cases = {
        {"G= then a blank line", "G=\n\n" + QUESTION, {}, true,
         {warning_at(2, "No grade equivalencies specified")}},
        {"OFF in any case", "G=\noff\n" + QUESTION, {}, false, {}},
        {"Office counts as OFF", "G=\nOffice 90\n" + QUESTION, {}, false, {}},
        {"OFF then a second block", "G=\nOFF\nG=\n90 A\n0 F\n" + QUESTION,
         {{9000, "A"}, {0, "F"}}, false, {}},
        {"the block ends at a directive", "G=\n90 A\nQ=\nq\nA=\na\n", {{9000, "A"}}, true, {}},
        {"two blocks with grade lines", "G=\n90 A\n\nG=\n80 B\n70 C\n" + QUESTION, {}, true,
         {error_at(5, "Grade equivalencies entered more then once"),
          error_at(6, "Grade equivalencies entered more then once")}},
    };
    for (const auto& c : cases) {
        auto run = compile_text(c.definition);
        EXPECT_EQ(run.messages, c.messages) << c.name;
        // Without a database there is nothing to compare, so the grades and flag of such a case
        // are not used.
        if (!run.created) continue;
        EXPECT_EQ(grades_of(run), c.grades) << c.name;
        EXPECT_EQ((run.db.header.flags & 0x08) != 0, c.show_grade) << c.name;
    }
}

TEST(Grades, MoreThan32767GradeLines) {
    std::string lines;
    for (int i = 0; i < 32768; ++i) lines += "50 C\n";
    auto run = compile_text("G=\n" + lines + "\n" + QUESTION);
    EXPECT_FALSE(run.created);
    EXPECT_EQ(run.messages, (Messages{error_at(32769, "More than 32767 grade equivalencies")}));
}

}  // namespace
