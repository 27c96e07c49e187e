// Questions, accepted answers and help text: blocks, counts, offsets and limits.
#include <string>
#include <vector>

#include "compile_fixture.h"
#include "gtest/gtest.h"

namespace {

using Lines = std::vector<std::string>;
using Messages = std::vector<CollectedMessage>;

std::string repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// Compares the whole message text and ignores warnings and line numbers, so the size-limit tests
// can look for one error among the warnings that their very long questions may cause.
size_t count_errors(const CompileRun& run, const std::string& text) {
    size_t n = 0;
    for (const auto& m : run.messages) n += (m.is_error && m.text == text);
    return n;
}

TEST(Questions, TextAnswersAndHelp) {
    auto run = compile_text("Q=\nWhat is the capital of France?\nA=\nParis\n  paris  \nH=\n"
                            "Paris has been the capital\nsince the tenth century.\n\nignored\n"
                            "Q=\nline one\n\nline three\n\n\nA=\nx\n\ncomment\n");
    ASSERT_TRUE(run.created);
    EXPECT_TRUE(run.messages.empty());
    ASSERT_EQ(run.db.index.size(), 2u);
    EXPECT_EQ(run.text(0), (Lines{"What is the capital of France?"}));
    EXPECT_EQ(run.answers(0), (Lines{"Paris", "paris"}));
    EXPECT_EQ(run.help(0), (Lines{"Paris has been the capital", "since the tenth century."}));
    // A blank line inside the text stays; the two before A= are dropped.
    EXPECT_EQ(run.text(1), (Lines{"line one", "", "line three"}));
    EXPECT_EQ(run.db.index[1].answer_offset, 9u + 1u + 11u);
    EXPECT_EQ(run.answers(1), (Lines{"x"}));
    EXPECT_EQ(run.db.index[0].source_line, 1u);
    EXPECT_EQ(run.db.index[1].source_line, 11u);
    EXPECT_EQ(run.db.index[1].help_line_count, 0);
    // A question without help has zero in both fields. Offset 0 cannot belong to real help, since
    // text and answers come first.
    EXPECT_EQ(run.db.index[1].help_offset, 0);
}

struct QuestionCase {
    const char* name;
    std::string definition;
    Messages messages;
};

TEST(Questions, BlockErrors) {
    const std::vector<QuestionCase> cases = {
        {"Q= followed by A= has no text lines, so no help", "Q=\nA=\nx\nH=\nhelp\n",
         {error_at(4, "No question associated with help")}},
        {"H= before any question", "H=\nhelp\nQ=\nq\nA=\na\n",
         {error_at(1, "No question associated with help")}},
        {"H= before the answers", "Q=\nq\nH=\nhelp\nA=\na\n",
         {error_at(3, "No question associated with help")}},
        {"A= before any question", "A=\nx\nQ=\nq\nA=\na\n", {error_at(1, "Question omitted")}},
        {"a second A=", "Q=\nq\nA=\na\nA=\nb\n", {error_at(5, "Question omitted")}},
        {"Q= after a question without answers", "Q=\nq\nQ=\nr\nA=\na\n",
         {error_at(3, "Answer omitted")}},
        {"A= whose list is empty", "Q=\nq\nA=\n\nQ=\nr\nA=\na\n", {error_at(5, "Answer omitted")}},
        {"the file ends in a question without answers", "Q=\nq\nA=\na\nQ=\nsome text\nmore\n",
         {error_at(7, "Answer omitted")}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        auto run = compile_in(dir, c.definition);
        EXPECT_EQ(run.messages, c.messages) << c.name;
        EXPECT_FALSE(run.created) << c.name;
        // A refused compile must leave nothing behind, neither a database nor a partial file, so
        // the definition is the only entry in the directory.
        EXPECT_EQ(dir.entries(), Lines{"quiz.def"}) << c.name;
    }
}

TEST(Questions, SecondAnswerListIsIgnored) {
    // The error prevents the database; the reported line is that of the second A=.
    auto run = compile_text("Q=\nq\nA=\na\nA=\nb\nc\n");
    EXPECT_EQ(run.messages, (Messages{error_at(5, "Question omitted")}));
}

TEST(Questions, IgnoreCharacter) {
    // The blanks before the character on the I= line are skipped. One leading backslash is then
    // removed from each text or help line: \A= becomes the text "A=" instead of starting the
    // answers, and \\x loses only its first backslash.
    auto run = compile_text("I=\n  \\\nQ=\n\\A=\n\\\\x\n\\\nA=\n\\y\nH=\n\\\\x\n\\H=\n");
    ASSERT_TRUE(run.created);
    EXPECT_TRUE(run.messages.empty());
    // The one blank-looking line "\" is text, so it is not dropped as a trailing blank.
    EXPECT_EQ(run.text(0), (Lines{"A=", "\\x", ""}));
    EXPECT_EQ(run.answers(0), (Lines{"\\y"}));   // answers keep it
    EXPECT_EQ(run.help(0), (Lines{"\\x", "H="}));
    // A blank argument line sets no ignore character.
    auto none = compile_text("I=\n\nQ=\n\\text\nA=\na\n");
    ASSERT_TRUE(none.created);
    EXPECT_EQ(none.text(0), (Lines{"\\text"}));
}

TEST(Questions, RetainPunctuation) {
    // After P=, the first question still keeps the points in its first answer and loses them in
    // the later ones, with bit 8000h clear. The second question keeps them in both answers and has
    // the bit set. The three equal source answers before and after are there to show this
    // difference.
    auto run = compile_text("P=\nQ=\nq1\nA=\nU.S.A.\nU.S.A.\n  a ? b  \nQ=\nq2\nA=\nU.S.A.\nU.S.A.\n");
    ASSERT_TRUE(run.created);
    EXPECT_EQ(run.answers(0), (Lines{"U.S.A.", "USA", "a  b"}));
    EXPECT_EQ(run.answers(1), (Lines{"U.S.A.", "U.S.A."}));
    EXPECT_EQ(run.db.index[0].weight_and_flags & 0x8000, 0);
    EXPECT_EQ(run.db.index[1].weight_and_flags & 0x8000, 0x8000);
}

// W= stands after a question's answers and sets the weight of the questions that follow, until the
// next W=. The first question therefore keeps the default of 1, and the third repeats the 3. 16383
// is the largest value the mask 3FFFh can hold; the total of 16390 is already beyond it.
TEST(Questions, WeightsAndTotal) {
    auto run = compile_text("Q=\nq\nA=\na\nW=\n3\nQ=\nq\nA=\na\nQ=\nq\nA=\na\nW=\n16383\nQ=\nq\nA=\na\n");
    ASSERT_TRUE(run.created);
    ASSERT_EQ(run.db.index.size(), 4u);
    const unsigned weights[] = {1, 3, 3, 16383};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(run.db.index[i].weight_and_flags & 0x3FFF, weights[i]) << i;
    EXPECT_EQ(run.db.header.total_weight, 1u + 3u + 3u + 16383u);
}

TEST(Questions, LongLinesAtTheWindowWidth) {
    struct Case {
        int length;
        Lines text;
    };
    // Two limits act in turn: the reader hands out pieces of at most 77 characters, then the text
    // line is cut to 76. With 90 characters the pieces are 77 and 13, and the 77th character is
    // lost. Only the first piece is too long, hence one warning.
    const std::vector<Case> cases = {
        {76, {std::string(76, 'x')}},
        // 77: read as itself and an empty line; 76 characters fit, the empty line is a
        // trailing blank line and is dropped at A=.
        {77, {std::string(76, 'x')}},
        {78, {std::string(76, 'x'), "x"}},
        {90, {std::string(76, 'x'), std::string(13, 'x')}},
    };
    for (const auto& c : cases) {
        auto run = compile_text("Q=\n" + std::string(c.length, 'x') + "\nA=\na\n");
        ASSERT_TRUE(run.created) << c.length;
        EXPECT_EQ(run.text(0), c.text) << c.length;
        Messages expected;
        if (c.length > 76) expected.push_back(warning_at(2, "Line exceeds 76 characters"));
        EXPECT_EQ(run.messages, expected) << c.length;
    }
}

TEST(Questions, LineCountLimits) {
    // The question may fill the whole window height, while help gets two lines fewer: 16 and 14
    // here.
    CompileOptions window16;
    window16.height = 16;
    auto fits = compile_text("Q=\n" + repeat("line\n", 16) + "A=\na\nH=\n" + repeat("help\n", 14),
                             window16);
    ASSERT_TRUE(fits.created);
    EXPECT_TRUE(fits.messages.empty());
    EXPECT_EQ(fits.db.index[0].line_count, 16);
    EXPECT_EQ(fits.db.index[0].help_line_count, 14);

    auto over = compile_text("\nQ=\n" + repeat("line\n", 18) + "A=\na\nH=\n" + repeat("help\n", 15),
                             window16);
    ASSERT_TRUE(over.created);
    EXPECT_EQ(over.messages, (Messages{warning_at(2, "Question exceeds 16 lines"),
                                       warning_at(2, "Question exceeds 16 lines"),
                                       warning_at(2, "Explanatory help text exceeds 14 lines")}));
    EXPECT_EQ(over.db.index[0].line_count, 16);
    EXPECT_EQ(over.db.index[0].help_line_count, 14);
    EXPECT_EQ(over.text(0).size(), 16u);
    // The extra text lines stay in the file: the answers come after all 18.
    EXPECT_EQ(over.db.index[0].answer_offset, 18u * 5u);
}

TEST(Questions, SecondHelpTextReplacesTheFirst) {
    auto run = compile_text("Q=\nq\nA=\na\nH=\nfirst\nH=\nsecond\nthird\n");
    ASSERT_TRUE(run.created);
    EXPECT_EQ(run.help(0), (Lines{"second", "third"}));
    // The counter covers each H= block read, including the one that was replaced.
    EXPECT_EQ(run.results.help_blocks, 2u);
}

// Limits of the database's 8- and 16-bit fields.
TEST(Questions, MoreThan255AcceptedAnswers) {
    auto ok = compile_text("Q=\nq\nA=\n" + repeat("a\n", 255));
    ASSERT_TRUE(ok.created);
    EXPECT_EQ(ok.db.index[0].answer_count, 255);
    auto over = compile_text("Q=\nq\nA=\n" + repeat("a\n", 300));
    EXPECT_FALSE(over.created);
    EXPECT_EQ(over.messages, (Messages{error_at(259, "More than 255 accepted answers")}));
}

TEST(Questions, AnswersMustStartWithin65535BytesOfTheQuestion) {
    // 851 lines of 77 bytes and one of 8 put the answers exactly 65535 bytes on.
    const std::string text = repeat(std::string(76, 't') + "\n", 851);
    const std::string message = "Accepted answers start more than 65535 bytes after the question text";
    CompileOptions tall;
    tall.height = 255;
    auto at_limit = compile_text("Q=\n" + text + "1234567\nA=\na\n", tall);
    EXPECT_EQ(count_errors(at_limit, message), 0u);
    // The text has 852 lines against a height of 255. This must not count as an error, or the
    // database at the exact offset limit could not be created.
    EXPECT_EQ(count_errors(at_limit, "Question exceeds 255 lines"), 0u);
    ASSERT_TRUE(at_limit.created);
    EXPECT_EQ(at_limit.db.index[0].answer_offset, 65535u);
    EXPECT_EQ(at_limit.answers(0), (Lines{"a"}));

    auto over = compile_text("Q=\n" + text + "12345678\nA=\na\n", tall);
    EXPECT_FALSE(over.created);
    EXPECT_EQ(count_errors(over, message), 1u);
}

TEST(Questions, HelpMustStartWithin65535BytesOfTheQuestion) {
    CompileOptions tall;
    tall.height = 255;
    const std::string text = repeat(std::string(76, 't') + "\n", 800);   // 61600 bytes
    // The answers start at 61600, within the limit, but the help would start at 61600 + 4260 =
    // 65860. Only the help offset can therefore cause the refusal.
    const std::string answers = repeat(std::string(70, 'a') + "\n", 60);  // 4260 bytes
    auto run = compile_text("Q=\n" + text + "A=\n" + answers + "H=\nhelp\n", tall);
    EXPECT_FALSE(run.created);
    EXPECT_EQ(count_errors(run, "Help text starts more than 65535 bytes after the question text"),
              1u);
}

TEST(Questions, MoreThan32767Questions) {
    const std::string question = "Q=\nq\nA=\na\n";
    auto ok = compile_text(repeat(question, 32767));
    ASSERT_TRUE(ok.created);
    EXPECT_EQ(ok.db.header.question_count, 32767);
    auto over = compile_text(repeat(question, 32769));
    EXPECT_FALSE(over.created);
    EXPECT_EQ(over.messages, (Messages{error_at(4 * 32767 + 1, "More than 32767 questions")}));
}

TEST(Questions, TrailingBlankLinesDroppedAcrossABufferFlush) {
    // 3590 questions of 73 bytes fill the 256 KB write buffer up to 74 bytes; the
    // next question's 500 trailing blank lines run past the flush.
    const std::string line70(70, 'l');
    // Each stored question is 71 bytes of text and 2 of answer: 3590 * 73 = 262070, leaving 74 of
    // 262144. The "t" line and 500 blank ones need 502 bytes, so some blanks are already flushed
    // when A= shows they must go.
    std::string definition = repeat("Q=\n" + line70 + "\nA=\na\n", 3590);
    definition += "Q=\nt\n" + repeat("\n", 500) + "A=\nanswer\nQ=\nlast\nA=\nz\n";
    auto run = compile_text(definition);
    ASSERT_TRUE(run.created);
    ASSERT_EQ(run.db.index.size(), 3592u);
    EXPECT_EQ(run.text(3590), (Lines{"t"}));
    EXPECT_EQ(run.answers(3590), (Lines{"answer"}));
    EXPECT_EQ(run.text(3591), (Lines{"last"}));
    EXPECT_EQ(run.answers(3591), (Lines{"z"}));
    // The next question starts right after "t" (2 bytes) and "answer" (7 bytes), which proves that
    // the blanks were taken back from the file as well.
    EXPECT_EQ(run.db.index[3591].text_offset, run.db.index[3590].text_offset + 2 + 7);
    EXPECT_EQ(run.text(3589), (Lines{line70}));
}

TEST(Questions, LineBlankOnlyAfterItsTabsEndsAnswersAndHelp) {
    // Ten tabs reach column 80 and the line is cut at W = 78: the x never gets in and
    // the logical line holds 78 blanks, a blank line like any other.
    const std::string blank_after_tabs = std::string(10, '\t') + "x\n";
    // If the test for a blank line looked at the raw line, its x would make "comment" a second
    // answer and a second help line.
    auto run = compile_text("Q=\nq\nA=\na\n" + blank_after_tabs + "comment\nH=\nhelp\n" +
                            blank_after_tabs + "comment\n");
    EXPECT_TRUE(run.messages.empty()) << run.messages.size();
    ASSERT_TRUE(run.created);
    EXPECT_EQ(run.answers(0), (Lines{"a"}));
    EXPECT_EQ(run.help(0), (Lines{"help"}));
}

}  // namespace
