// Directive lines, their argument lines, defaults, errors and warnings.
#include <functional>
#include <string>
#include <vector>

#include "compile_fixture.h"
#include "compiler/compiler_state.h"
#include "gtest/gtest.h"

namespace {

using Messages = std::vector<CollectedMessage>;
const std::string QUESTION = "Q=\nq\nA=\na\n";   // four lines that make one question

// A line is a directive only when one known letter is followed directly by "=" with nothing but
// blanks around the pair. Case is ignored, and 0 means "not a directive", so "Q =", "Q=text" and
// "QQ=" stay ordinary text.
TEST(Directives, DirectiveCode) {
    const std::vector<std::pair<std::string, int>> cases = {
        {"A=", 1}, {"a=", 1}, {"Q=", 15}, {"q=", 15}, {"  Q=  ", 15}, {"\tx=\t", 21},
        {"C=", 2}, {"W=", 20}, {"Q =", 0}, {"Q=text", 0}, {"B=", 0}, {"QQ=", 0}, {"=", 0},
        {"", 0}, {"1=", 0}, {"\x82=", 0},
    };
    for (const auto& [line, code] : cases) EXPECT_EQ(directive_code(line), code) << line;
}

// Fields are read from the right as seconds, minutes and hours, and an empty field counts as 0:
// "1::5" is 3600 + 0 + 5 = 3605. "9:06:07" is 32400 + 360 + 7 = 32767, the largest limit accepted;
// one second more is refused. Seconds of 60 or above are refused too.
TEST(Directives, TimeLimitParsing) {
    const std::vector<std::pair<std::string, int>> cases = {   // -1: invalid
        {"1:30:00", 5400}, {"45:00", 2700}, {"45", 45}, {":45", 45}, {"", 0}, {"1::5", 3605},
        {"9:06:07", 32767}, {"9:06:08", -1}, {"2:00:00:00", -1}, {"10:00:00", -1},
        {"1:75", -1}, {"-1", -1}, {"0:60", -1}, {" 1:00", 60},
    };
    for (const auto& [text, seconds] : cases) {
        // No case expects 999, so a parser that reports success without storing a value fails the
        // comparison below.
        uint16_t value = 999;
        bool valid = parse_time_limit(text, &value);
        // Only the sign of the expected number matters here. What the parser leaves in value after
        // a refusal is not part of the contract.
        EXPECT_EQ(valid, seconds >= 0) << text;
        if (valid) {
            EXPECT_EQ(value, seconds) << text;
        }
    }
}

// One definition with the exact messages it must give, in order. An empty message list means a
// silent compile, and a case that expects an error leads to no database, so it needs no check.
struct DirectiveCase {
    const char* name;
    std::string definition;
    Messages messages;
    // May be empty. It is called only when a database was created, because the header has no
    // meaning otherwise.
    std::function<void(const DatabaseHeader&, const CompileResults&)> check;
};

// Each case is compiled in a directory of its own and judged by its messages, by whether a
// database was created, by the files left and last by the stored values. Warnings alone must not
// stop the database; one error must.
TEST(Directives, ArgumentsDefaultsAndMessages) {
    // Ten characters over the title limit of 60.
    const std::string title70(70, 't');
    const std::vector<DirectiveCase> cases = {
        {"defaults", QUESTION, {}, [](const DatabaseHeader& h, const CompileResults& r) {
             EXPECT_STREQ(h.title, "");
             EXPECT_STREQ(h.score_file_name, "");
             // Grades are shown unless a G= block says OFF, so this one flag is set without any
             // directive.
             EXPECT_EQ(h.flags, FLAG_SHOW_GRADE);
             EXPECT_EQ(h.answer_length, 40);
             EXPECT_EQ(h.export_answer_length, 5);
             EXPECT_EQ(h.sample_limit, 0);
             EXPECT_EQ(h.time_limit, 0);
             EXPECT_EQ(h.mode_lock, 0);
             // A question with no W= before it has weight 1.
             EXPECT_EQ(h.total_weight, 1u);
             EXPECT_EQ(r.title, "");
         }},
        {"text before the first directive is ignored", "notes\nmore notes\n" + QUESTION, {},
         [](const DatabaseHeader& h, const CompileResults&) { EXPECT_EQ(h.question_count, 1); }},
        {"F= names the score file", "F=\n  scores/geo.txt\n" + QUESTION, {},
         [](const DatabaseHeader& h, const CompileResults&) {
             // The blanks before the name go, the directory part stays, and ".txt" is replaced by
             // ".SCR" instead of being kept in front of it.
             EXPECT_STREQ(h.score_file_name, "scores/geo.SCR");
         }},
        {"F= takes a directive line as its name", "F=\nQ=\n" + QUESTION, {},
         [](const DatabaseHeader& h, const CompileResults&) {
             EXPECT_STREQ(h.score_file_name, "Q=.SCR");   // the extension rule appends
             // The first Q= was used up as the file name. Had it also been read as a directive,
             // the text after it would not come out as exactly one plain question.
             EXPECT_EQ(h.question_count, 1);
         }},
        {"F= at the end of the file", QUESTION + "F=\n", {error_at(5, "Filename missing")}, {}},
        {"F= with a blank line", "F=\n   \n" + QUESTION, {error_at(2, "Filename missing")}, {}},
        {"I= at the end of the file", QUESTION + "I=\n", {error_at(5, "Ignore character missing")}, {}},
        {"L= sets the sample limit", "L=\n1\n" + QUESTION, {},
         [](const DatabaseHeader& h, const CompileResults&) { EXPECT_EQ(h.sample_limit, 1); }},
        {"L= without digits reads 0", "L=\nabc\n" + QUESTION, {},
         [](const DatabaseHeader& h, const CompileResults&) { EXPECT_EQ(h.sample_limit, 0); }},
        {"L= at the end of the file", QUESTION + "L=\n", {error_at(5, "Sample limit missing")}, {}},
        {"L= negative", "L=\n-1\n" + QUESTION, {error_at(2, "Invalid sample limit")}, {}},
        {"L= above 32767 wraps to negative", "L=\n40000\n" + QUESTION,
         {error_at(2, "Invalid sample limit")}, {}},
        {"N= sets the title", "N=\n   Geography  \n" + QUESTION, {},
         [](const DatabaseHeader& h, const CompileResults&) { EXPECT_STREQ(h.title, "Geography"); }},
        {"N= at the end of the file", QUESTION + "N=\n", {error_at(5, "Title missing")}, {}},
        {"N= with a blank line", "N=\n\n" + QUESTION, {error_at(2, "Title missing")}, {}},
        {"N= longer than 60", "N=\n" + title70 + "\n" + QUESTION,
         {warning_at(2, "Title too long - truncated")},
         [](const DatabaseHeader& h, const CompileResults&) {
             // Too long a title is only a warning: the first 60 characters are kept and the
             // database is still created.
             EXPECT_EQ(std::string(h.title), std::string(60, 't'));
         }},
        {"R= then S= keeps Random", "R=\nS=\nR=\n" + QUESTION,
         {warning_at(2, "Mode lock already set"), warning_at(3, "Mode lock already set")},
         [](const DatabaseHeader& h, const CompileResults&) { EXPECT_EQ(h.mode_lock, 2); }},
        {"S= sets Sequential", "s=\n" + QUESTION, {},
         [](const DatabaseHeader& h, const CompileResults&) { EXPECT_EQ(h.mode_lock, 1); }},
        {"T= hours, minutes, seconds", "T=\n1:30:00\n" + QUESTION, {},
         [](const DatabaseHeader& h, const CompileResults&) { EXPECT_EQ(h.time_limit, 5400); }},
        {"T= with a blank line sets no limit", "T=\n\n" + QUESTION, {},
         [](const DatabaseHeader& h, const CompileResults&) { EXPECT_EQ(h.time_limit, 0); }},
        {"T= at the end of the file", QUESTION + "T=\n",
         {error_at(5, "Time limit definition missing")}, {}},
        {"T= invalid", "T=\n1:75\n" + QUESTION, {error_at(2, "Invalid time limit")}, {}},
        {"W= without digits is weight 0", "W=\nabc\n" + QUESTION, {},
         [](const DatabaseHeader& h, const CompileResults&) { EXPECT_EQ(h.total_weight, 0u); }},
        {"W= at the end of the file", QUESTION + "W=\n", {error_at(5, "Weight definition missing")}, {}},
        {"W= negative", "W=\n-1\n" + QUESTION, {error_at(2, "Invalid weight")}, {}},
        {"W= above 16383 is corrected", "W=\n20000\n" + QUESTION + QUESTION,
         {warning_at(2, "Weight greater than 16383 - corrected")},
         [](const DatabaseHeader& h, const CompileResults&) {
             // The corrected weight stays in force for both questions that follow, hence 2 * 16383
             // = 32766. A weight that applied to one question only would give 16384.
             EXPECT_EQ(h.total_weight, 2u * 16383u);
         }},
        {"X= 3,50", "X=\n3,50\n" + QUESTION,
         {warning_at(2, "Answer length less than 5"),
          warning_at(2, "Export answer length greater than internal length")},
         [](const DatabaseHeader& h, const CompileResults&) {
             // The internal length is corrected first, 3 to 5, and the export length is then
             // compared with the corrected value, so 50 comes down to 5. The two warnings follow
             // that order.
             EXPECT_EQ(h.answer_length, 5);
             EXPECT_EQ(h.export_answer_length, 5);
         }},
        {"X= 30,10", "X=\n30,10\n" + QUESTION, {},
         [](const DatabaseHeader& h, const CompileResults&) {
             EXPECT_EQ(h.answer_length, 30);
             EXPECT_EQ(h.export_answer_length, 10);
         }},
        {"X= 30 ,10 takes no export length", "X=\n30 ,10\n" + QUESTION, {},
         [](const DatabaseHeader& h, const CompileResults&) {
             // The blank after 30 hides the ",10". An X= without an export length makes it equal
             // to the internal length, here 30, and does not bring back the default of 5.
             EXPECT_EQ(h.answer_length, 30);
             EXPECT_EQ(h.export_answer_length, 30);
         }},
        {"X= 80", "X=\n80\n" + QUESTION, {warning_at(2, "Answer length greater than 40")},
         [](const DatabaseHeader& h, const CompileResults&) {
             // With no export length given, it follows the corrected internal length of 40, not
             // the 80 that was typed.
             EXPECT_EQ(h.answer_length, 40);
             EXPECT_EQ(h.export_answer_length, 40);
         }},
        {"X= 40,3", "X=\n40, x3\n" + QUESTION, {warning_at(2, "Export answer length less than 5")},
         [](const DatabaseHeader& h, const CompileResults&) {
             // The text after the comma counts as an export length, so it is raised to the minimum
             // of 5 with a warning instead of following the internal 40.
             EXPECT_EQ(h.answer_length, 40);
             EXPECT_EQ(h.export_answer_length, 5);
         }},
        {"X= at the end of the file", QUESTION + "X=\n",
         {error_at(5, "Export answer length missing")}, {}},
        {"X= with a blank line", "X=\n \n" + QUESTION, {error_at(2, "Export answer length missing")},
         {}},
        {"flags with a score file", "F=\nscores\nC=\nD=\nE=\nK=\nO=\nV=\nC=\n" + QUESTION, {},
         [](const DatabaseHeader& h, const CompileResults& r) {
             // All seven low bits: one for each of C=, D=, E=, K=, O= and V=, plus the grade
             // display that is on by default. C= comes twice in the definition, so a directive
             // that toggled its bit would fail here.
             EXPECT_EQ(h.flags, 0x7F);
             EXPECT_EQ(compile_score_options_text(r),
                       "Encrypted, Keep Answers (Length 40,5), Record Administrator");
         }},
        {"E=, V=, K= cleared without a score file", "C=\nD=\nE=\nK=\nO=\nV=\n" + QUESTION, {},
         [](const DatabaseHeader& h, const CompileResults& r) {
             // E=, K= and V= have no effect without F=, so their bits are dropped without a
             // message while those of C=, D= and O= stay.
             EXPECT_EQ(h.flags, FLAG_CLEAR_DISABLED | FLAG_ANSWER_DISPLAY_DISABLED |
                                    FLAG_SHOW_GRADE | FLAG_SUBSET_AT_COMPILE_TIME);
             EXPECT_EQ(compile_score_options_text(r), "(n/a)");
         }},
        {"a failed directive leaves the value", "N=\nFirst\nN=\n\nL=\n1\nL=\n-5\n" + QUESTION,
         {error_at(4, "Title missing"), error_at(8, "Invalid sample limit")}, {}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        auto run = compile_in(dir, c.definition);
        EXPECT_EQ(run.messages, c.messages) << c.name;
        // The expected messages decide the outcome, so a case cannot list an error and still
        // expect a database.
        bool has_error = false;
        for (const auto& m : c.messages) has_error |= m.is_error;
        EXPECT_EQ(run.created, !has_error) << c.name;
        // The upper-case "NV" puts quiz.NV before quiz.def in byte order. The comparison covers
        // the whole directory, so a temporary file left behind fails it as well.
        const std::vector<std::string> expected_files =
            has_error ? std::vector<std::string>{"quiz.def"}
                      : std::vector<std::string>{"quiz.NV", "quiz.def"};
        EXPECT_EQ(dir.entries(), expected_files) << c.name;
        if (c.check && run.created) c.check(run.db.header, run.results);
    }
}

// The limit applies to the name with its extension: 256 characters plus ".SCR" make 260 and pass,
// 257 make 261 and fail.
TEST(Directives, ScoreFileNameLongerThan260) {
    CompileOptions wide;
    wide.width = 400;   // lines long enough to hold such a name
    auto at_limit = compile_text("F=\n" + std::string(256, 'n') + "\n" + QUESTION, wide);
    EXPECT_TRUE(at_limit.created);
    EXPECT_EQ(std::string(at_limit.db.header.score_file_name), std::string(256, 'n') + ".SCR");
    auto over = compile_text("F=\n" + std::string(257, 'n') + ".txt\n" + QUESTION, wide);
    EXPECT_EQ(over.messages, (Messages{error_at(2, "Filename too long")}));
}

// One definition sets nearly everything the results report, so a value stored in the wrong field
// shows up.
TEST(Directives, ResultsReportValues) {
    auto run = compile_text("N=\nGeo\nF=\ngeo\nV=\nX=\n20,8\nT=\n1:02:03\nR=\nL=\n1\nM=\nMac\nx\n\n" +
                            QUESTION + "H=\nhelp\n" + QUESTION);
    ASSERT_TRUE(run.created);
    const CompileResults& r = run.results;
    EXPECT_EQ(r.title, "Geo");
    EXPECT_EQ(r.score_file_name, "geo.SCR");
    // V= brings the "Keep Answers" part with both lengths from X=. The other two choices of the
    // earlier full example are absent, so the text starts with "Plain Text" and ends after the
    // lengths.
    EXPECT_EQ(compile_score_options_text(r), "Plain Text, Keep Answers (Length 20,8)");
    // 1:02:03 is stored as 3723 seconds and formatted back with two-digit hours. Zero stands for
    // no limit and gets its own text.
    EXPECT_EQ(compile_time_limit_text(r.time_limit), "01:02:03");
    EXPECT_EQ(compile_time_limit_text(0), "(none)");
    EXPECT_STREQ(compile_mode_lock_text(r.mode_lock), "Random");
    EXPECT_EQ(r.question_count, 2u);
    EXPECT_EQ(r.sample_limit, 1u);
    EXPECT_EQ(r.help_blocks, 1u);
    // 16 lines up to the blank that ends the macro, 4 for the first question, 2 for the help and 4
    // for the second question. Argument and blank lines count too.
    EXPECT_EQ(r.source_line_count, 26u);
    // The total covers both questions at weight 1 each; the sample limit of 1 does not reduce it.
    EXPECT_EQ(r.total_weight, 2u);
    EXPECT_EQ(r.macro_names, std::vector<std::string>{"Mac"});
    // A single error is spelled out as a word, larger counts are written in digits.
    EXPECT_EQ(compile_error_count_line(1), "One fatal compilation error");
    EXPECT_EQ(compile_error_count_line(2), "2 fatal compilation errors");
}

}  // namespace
