// GIFT questions read and turned into a definition: the reader's kinds, escapes and
// line numbers; the numbers a numerical range is written out as; and definitions that
// the compiler builds without a message, holding the questions, answers and help the
// GIFT file asked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compiler/compile.h"
#include "compiler/database_reader.h"
#include "nv/gift_import.h"
#include "nv/gift_reader.h"
#include "nv/gift_writer.h"

namespace {

std::string u8(const std::u32string& s) { return gift_utf8(s); }

// Reads a text that must hold exactly one item. A wrong count is recorded as a failure, and when
// there is no item a default one is returned, so the caller's checks go on without indexing an
// empty list.
GiftItem only_item(const std::string& gift) {
    GiftFile f = read_gift(gift);
    EXPECT_EQ(f.items.size(), 1u) << gift;
    return f.items.empty() ? GiftItem{} : f.items[0];
}

TEST(GiftReader, KindsOfAnswerBlocks) {
    struct Case {
        const char* gift;
        GiftKind kind;
        std::vector<std::string> answers;   // text of each answer, '=' or '~' first
    };
    // The close pairs mark the borders between kinds. Two answers that both have an arrow make a
    // matching question, but a single pair, or an arrow in just one of two answers, stays a short
    // answer with the arrow as text. An empty "~" directly before "=" adds no choice, so {~x~=y}
    // has two. Text before the first marker is an answer only when no marker follows it: {Paris}
    // is accepted, {Paris =Rome} is broken.
    const Case cases[] = {
        {"Capital? {=Paris =paris city}", GiftKind::short_answer, {"=Paris", "=paris city"}},
        {"Capital? {=%100%Paris =%50%Lyon}", GiftKind::short_answer, {"=Paris", "=Lyon"}},
        {"Year? {#1822:1}", GiftKind::numerical, {"=1822:1"}},
        {"Year? {#=1822:0 =%50%1822:2}", GiftKind::numerical, {"=1822:0", "=1822:2"}},
        {"Sun a star? {T}", GiftKind::true_false, {}},
        {"Sun a planet? {FALSE}", GiftKind::true_false, {}},
        {"City? {=London ~Paris ~Rome}", GiftKind::multiple_choice, {"=London", "~Paris", "~Rome"}},
        {"Pairs {=cat -> meow =dog -> woof}", GiftKind::matching, {"=cat -> meow", "=dog -> woof"}},
        {"Arrow {=a -> b =c}", GiftKind::short_answer, {"=a -> b", "=c"}},
        {"One pair {=a -> b}", GiftKind::short_answer, {"=a -> b"}},
        {"Write. {}", GiftKind::essay, {}},
        {"Write. {####Think first.}", GiftKind::essay, {}},
        {"Only some text.", GiftKind::description, {}},
        {"Open {=a", GiftKind::broken, {}},
        {"Two {=a} and {=b}", GiftKind::broken, {}},
        {"Nested {=a {=b}}", GiftKind::broken, {}},
        {"::Title Question {=a}", GiftKind::broken, {}},
        {"No marker {Paris}", GiftKind::short_answer, {"=Paris"}},
        {"Empty choice idiom {~x~=y}", GiftKind::multiple_choice, {"~x", "=y"}},
        {"Right after wrong {~=y ~x}", GiftKind::multiple_choice, {"=y", "~x"}},
        {"Text first {Paris =Rome}", GiftKind::broken, {}},
    };
    for (const Case& c : cases) {
        GiftItem item = only_item(c.gift);
        // The kinds are compared as integers so that a failure prints two numbers that can be
        // read.
        EXPECT_EQ(int(item.kind), int(c.kind)) << c.gift;
        std::vector<std::string> answers;
        for (const GiftAnswer& a : item.answers) answers.push_back((a.right ? "=" : "~") + u8(a.text));
        EXPECT_EQ(answers, c.answers) << c.gift;
        // A broken item must carry its reason, because the importer's message to the user is built
        // on it.
        if (c.kind == GiftKind::broken) {
            EXPECT_FALSE(item.problem.empty()) << c.gift;
        }
    }
    EXPECT_TRUE(only_item("Sun a star? {TRUE}").truth);
    EXPECT_FALSE(only_item("Sun? {f}").truth);
}

TEST(GiftReader, TitlesFeedbackWeightsAndMissingWords) {
    GiftItem q = only_item("::Cap\\:ital::[html]What is the capital of France? "
                           "{=Paris#Yes! =%50%Lyon#Close. ####On the Seine.}");
    EXPECT_EQ(u8(q.title), "Cap:ital");
    EXPECT_EQ(u8(q.text), "What is the capital of France? ");
    EXPECT_EQ(u8(q.general_feedback), "On the Seine.");
    ASSERT_EQ(q.answers.size(), 2u);
    EXPECT_EQ(u8(q.answers[0].feedback), "Yes!");
    // An answer without a percentage is told apart by has_weight, not by a weight value, so code
    // that reads weight has to look at the flag first.
    EXPECT_FALSE(q.answers[0].has_weight);
    EXPECT_TRUE(q.answers[1].has_weight);
    EXPECT_EQ(q.answers[1].weight, 50);
    EXPECT_EQ(u8(q.answers[1].feedback), "Close.");

    // In a true/false block the order of the pieces decides their meaning: the first # is the
    // feedback for a wrong reply, the second for a right one, and #### starts the general
    // feedback.
    GiftItem tf = only_item("The sun is a star. {T#No, it is one.#Right.####A G-type star.}");
    EXPECT_EQ(u8(tf.wrong_feedback), "No, it is one.");
    EXPECT_EQ(u8(tf.right_feedback), "Right.");
    EXPECT_EQ(u8(tf.general_feedback), "A G-type star.");

    // Text after the block makes a missing-word question, and the two halves are kept apart with
    // their blanks, so that a gap can be put between them. Blanks alone after the block do not
    // count, as the last check shows.
    GiftItem mw = only_item("Moodle costs {~lots of money =nothing} to download.");
    EXPECT_TRUE(mw.missing_word);
    EXPECT_EQ(u8(mw.text), "Moodle costs ");
    EXPECT_EQ(u8(mw.text_after), " to download.");
    EXPECT_FALSE(only_item("At the end {=a}   ").missing_word);
}

TEST(GiftReader, EscapesCommentsCategoriesAndLines) {
    const std::string gift =
        "\xEF\xBB\xBF// Quiz: My Quiz\r\n"
        "// another comment\r\n"
        "$CATEGORY: $course$/Maths\r\n"
        "\r\n"
        "::Esc:: a \\{b\\} \\= \\~ \\# \\: \\\\ c\\nd\r\n"
        "// a comment inside the question\r\n"
        "second line {=x\\=y\\~z}\r\n"
        "\r\n"
        "   \t\r\n"
        "$CATEGORY: Other\n"
        "Caf\xC3\xA9 \xE2\x80\x9Cquoted\xE2\x80\x9D {=a}\n";
    GiftFile f = read_gift(gift);
    EXPECT_EQ(u8(f.quiz_title), "My Quiz");
    ASSERT_EQ(f.items.size(), 4u);
    EXPECT_EQ(int(f.items[0].kind), int(GiftKind::category));
    EXPECT_EQ(u8(f.items[0].title), "$course$/Maths");
    EXPECT_EQ(f.items[0].line, 3u);
    const GiftItem& esc = f.items[1];
    EXPECT_EQ(esc.line, 5u);
    EXPECT_EQ(int(esc.kind), int(GiftKind::short_answer));
    // An escaped \n and a real line end both become a line feed in the text, while the other
    // escapes leave just the character they protect.
    EXPECT_EQ(u8(esc.text), "a {b} = ~ # : \\ c\nd\nsecond line ");
    ASSERT_EQ(esc.answers.size(), 1u);
    EXPECT_EQ(u8(esc.answers[0].text), "x=y~z");
    EXPECT_EQ(esc.answers[0].line, 7u);
    EXPECT_EQ(int(f.items[2].kind), int(GiftKind::category));
    EXPECT_EQ(f.items[3].line, 11u);
    EXPECT_EQ(f.non_utf8_line, 0u);

    // A file that is not UTF-8 is read as Windows-1252, its first such line named; old
    // Mac line ends (CR alone) end lines too.
    GiftFile latin = read_gift("// Quiz: Men\xFA\r\rCaf\xE9 \x93menu\x94? {=caf\xE9}\r\rTwo {=b}\r");
    EXPECT_EQ(latin.non_utf8_line, 1u);
    EXPECT_EQ(u8(latin.quiz_title), "Menú");
    ASSERT_EQ(latin.items.size(), 2u);
    EXPECT_EQ(u8(latin.items[0].text), "Café \u201Cmenu\u201D? ");
    EXPECT_EQ(u8(latin.items[0].answers[0].text), "café");
    EXPECT_EQ(latin.items[1].line, 5u);
    EXPECT_EQ(read_gift("ok {=a}\n\nCaf\xE9 {=a}\n").non_utf8_line, 3u);
}

TEST(GiftNumbers, RangesWrittenOut) {
    struct Case {
        const char* written;   // the answer as the GIFT file writes it
        bool ok;
        bool too_many;
        std::vector<std::string> values;
    };
    // The step is one unit of the last decimal place written on either side: 5:0.5 counts in
    // tenths from 4.5 to 5.5. With a tolerance, the centre comes first as written and then the
    // rest in rising order without repeating it, so 1822:1 gives 1822, 1821, 1823. A range with
    // its ends swapped is put in order. Each number is followed at once by its shorter forms,
    // unless they are already listed.
    const Case cases[] = {
        {"1822", true, false, {"1822"}},
        {"1822:1", true, false, {"1822", "1821", "1823"}},
        {"3.141..3.142", true, false, {"3.141", "3.142"}},
        {"3.142..3.141", true, false, {"3.141", "3.142"}},
        {"3.1415:0.0005", true, false,
         {"3.1415", "3.1410", "3.141", "3.1411", "3.1412", "3.1413", "3.1414", "3.1416",
          "3.1417", "3.1418", "3.1419", "3.1420", "3.142"}},
        {"5:0.5", true, false,
         {"5", "4.5", "4.6", "4.7", "4.8", "4.9", "5.0", "5.1", "5.2", "5.3", "5.4", "5.5"}},
        {"-5:1", true, false, {"-5", "-6", "-4"}},
        {"-0.5:0.5", true, false,
         {"-0.5", "-.5", "-1.0", "-1", "-0.9", "-.9", "-0.8", "-.8", "-0.7", "-.7", "-0.6",
          "-.6", "-0.4", "-.4", "-0.3", "-.3", "-0.2", "-.2", "-0.1", "-.1", "0.0", "0"}},
        // the usual forms of one number: trailing zeros up to the precision written, a
        // leading zero or none
        {" +007.50 ", true, false, {"7.50", "7.5"}},
        {"1.50", true, false, {"1.50", "1.5"}},
        {"10.0", true, false, {"10.0", "10"}},
        {"10", true, false, {"10"}},
        {".5", true, false, {"0.5", ".5"}},
        {"-0.25", true, false, {"-0.25", "-.25"}},
        {"100.00", true, false, {"100.00", "100.0", "100"}},
        {"1.0..2.0", true, false,
         {"1.0", "1", "1.1", "1.2", "1.3", "1.4", "1.5", "1.6", "1.7", "1.8", "1.9", "2.0", "2"}},
        {"1..255", true, false, {}},    // exactly the limit: checked by size below
        {"1..256", true, true, {"1", "256"}},
        {"100..200", true, false, {}},   // 101 numbers: checked by size below
        {"1000:500", true, true, {"1000"}},
        {"123456789012345678901:1", true, true, {"123456789012345678901"}},
        {"abc", false, false, {}},
        {"1:2:3", false, false, {}},
        {"1..", false, false, {}},
        {"", false, false, {}},
        {".", false, false, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> values;
        bool too_many = false;
        // Widens each char to one code point, which holds because the table is plain ASCII.
        std::u32string text(c.written, c.written + std::char_traits<char>::length(c.written));
        EXPECT_EQ(gift_numbers(text, values, &too_many), c.ok) << c.written;
        // After a refusal the values are not looked at, so the table promises nothing about them.
        if (!c.ok) continue;
        // A range too large to list still counts as readable: the function returns true and sets
        // the flag, leaving only the ends of a span or the centre of a tolerance. The 21-digit
        // number takes the same way out, although its range would hold just three values.
        EXPECT_EQ(too_many, c.too_many) << c.written;
        if (std::string(c.written) == "1..255") EXPECT_EQ(values.size(), 255u);
        else if (std::string(c.written) == "100..200") {
            ASSERT_EQ(values.size(), 101u);
            EXPECT_EQ(values[50], "150");
        } else {
            EXPECT_EQ(values, c.values) << c.written;
        }
    }
}

// ------------------------------------------------------------------ definitions

struct Compiled {
    std::vector<std::string> messages;   // of the compiler
    unsigned questions = 0;
    // The outer index is the question and the inner one the line. compile_text adds an entry to
    // all three lists for each question, so one index fits them all, and a question without help
    // has an empty list.
    std::vector<std::vector<std::string>> text, answers, help;
    std::string title;
};

// The compiler's callback; user is the Compiled that compile_text registers in collect_user. A
// message is stored as "line: text".
void collect(void* user, const CompileMessage& m) {
    static_cast<Compiled*>(user)->messages.push_back(std::to_string(m.line) + ": " + m.text);
}

// Compiles a definition text in a directory of its own and reads the database back;
// *gift receives the database written as GIFT when given.
Compiled compile_text(const std::string& definition, std::string* gift = nullptr) {
    namespace fs = std::filesystem;
    // A directory for each call keeps the fixed names quiz.def and quiz.NV from clashing between
    // tests that run at the same time.
    std::string dir = (fs::temp_directory_path() / "norv-gift-XXXXXX").string();
    if (!mkdtemp(dir.data())) std::abort();
    std::ofstream(dir + "/quiz.def", std::ios::binary) << definition;
    Compiled c;
    CompileContext context;
    context.height = 16;   // the interactive window's height: a question shows 16 lines
    context.collect = collect;
    context.collect_user = &c;
    const std::string path = dir + "/quiz.def";
    bool created = compile_definition(path.c_str(), context);
    QuizDatabase db;
    // The database is loaded only when the compile reported success, so a file that was not
    // finished is never read.
    if (created && load_database(dir + "/quiz.NV", db) == DatabaseFault::none) {
        c.questions = unsigned(db.index.size());
        c.title = db.header.title;
        for (size_t q = 0; q < db.index.size(); ++q) {
            c.text.emplace_back();
            c.answers.emplace_back();
            c.help.emplace_back();
            read_question_text(db, q, c.text.back());
            read_question_answers(db, q, c.answers.back());
            read_question_help(db, q, c.help.back());
        }
        size_t bad = 0;
        // Failures of this helper go into the same list as the compiler's messages. A test that
        // expects the list to be empty therefore also notices a database that could not be loaded
        // or written as GIFT.
        if (gift != nullptr && !database_to_gift(db, "quiz.NV", *gift, &bad))
            c.messages.push_back("no GIFT");
    } else {
        c.messages.push_back("no database");
    }
    // Everything the caller needs has been copied into the result by now, so the directory can go.
    fs::remove_all(dir);
    return c;
}

// Reads and converts in one step, with fixed file names. The title given here is a fallback: a "//
// Quiz:" comment in the GIFT text takes its place, as the "Classroom" test shows.
ImportResult import_text(const std::string& gift, const std::string& title = "class") {
    ImportOptions options;
    options.source_name = "class.gift";
    options.title = title;
    options.score_file = "class";
    return gift_to_definition(read_gift(gift), options);
}

std::vector<std::string> message_lines(const ImportResult& r) {
    std::vector<std::string> out;
    for (const ImportMessage& m : r.messages)
        out.push_back(std::to_string(m.line) + (m.is_error ? " error: " : " warning: ") + m.text);
    return out;
}

bool has_message(const ImportResult& r, unsigned line, bool error, const std::string& part) {
    for (const ImportMessage& m : r.messages)
        if (m.line == line && m.is_error == error && m.text.find(part) != std::string::npos)
            return true;
    return false;
}

TEST(GiftImport, EveryKindCompilesToItsAcceptedAnswers) {
    const std::string gift =
        "// Quiz: Classroom\n"
        "::Capital::What is the capital of France? {=Paris =paris city =%50%Lyon}\n"
        "\n"
        "Year? {#1822:1}\n"
        "\n"
        "Pi? {#=3.141..3.142 =%50%3}\n"
        "\n"
        "The sun is a star. {TRUE#It is one.####A G-type star.}\n"
        "\n"
        "Which city is in England? {~Paris#No, France. =London ~%50%Leeds}\n"
        "\n"
        "Moodle costs {~lots of money =nothing} to download.\n"
        "\n"
        "Match {=a -> b =c -> d}\n";
    ImportResult r = import_text(gift);
    EXPECT_EQ(r.converted, 6u);
    EXPECT_EQ(r.left_out, 1u);
    // Answers with partial credit are not accepted, because the quiz knows only right and wrong. A
    // short answer like "Lyon" is dropped, while a choice like "Leeds" stays on the screen as c)
    // and is merely not accepted.
    EXPECT_TRUE(has_message(r, 2, false, "\"Lyon\" with 50% credit left out")) << r.definition;
    EXPECT_TRUE(has_message(r, 6, false, "\"3\" with 50% credit left out"));
    EXPECT_TRUE(has_message(r, 10, false, "choice c) with 50% credit is not accepted"));
    EXPECT_TRUE(has_message(r, 14, true, "question 7 left out: a matching question"));

    Compiled c = compile_text(r.definition);
    EXPECT_TRUE(c.messages.empty()) << ::testing::PrintToString(c.messages) << r.definition;
    ASSERT_EQ(c.questions, 6u);
    EXPECT_EQ(c.title, "Classroom");
    using L = std::vector<std::string>;
    EXPECT_EQ(c.text[0], L{"What is the capital of France?"});
    EXPECT_EQ(c.answers[0], (L{"Paris", "paris city"}));
    EXPECT_EQ(c.answers[1], (L{"1822", "1821", "1823"}));
    EXPECT_EQ(c.answers[2], (L{"3.141", "3.142"}));
    EXPECT_EQ(c.answers[3], (L{"true", "t", "yes"}));
    // General feedback comes first in the help, then the feedback for a wrong reply.
    EXPECT_EQ(c.help[3], (L{"A G-type star.", "It is one."}));
    EXPECT_EQ(c.text[4], (L{"Which city is in England?", "", "a) Paris", "b) London", "c) Leeds"}));
    // A right choice is accepted by its text and by its label. The text comes first, since the
    // first answer is the one shown as correct.
    EXPECT_EQ(c.answers[4], (L{"London", "b"}));
    EXPECT_EQ(c.help[4], L{"a) No, France."});
    EXPECT_EQ(c.text[5], (L{"Moodle costs _____ to download.", "", "a) lots of money", "b) nothing"}));
    EXPECT_EQ(c.answers[5], (L{"nothing", "b"}));
}

TEST(GiftImport, DirectiveLinesAreProtectedAndEmptyHelpLinesKept) {
    // Once the escapes are read, the question has four lines, two of which, "A=" and "  q=  ",
    // look like directives. The help ends in a third, "H=". Written out unprotected, they would
    // start new sections of the definition.
    ImportResult r = import_text("Lines:\\nA=\\n  q=  \\n\\\\back {=yes ####First.\\n\\nH=}\n");
    EXPECT_TRUE(r.messages.empty()) << ::testing::PrintToString(message_lines(r));
    // I= names the backslash as the ignore character, which lets the writer put one before a line
    // that must be taken as text. A line that starts with a backslash of its own has to survive
    // this too, as "\back" does.
    EXPECT_NE(r.definition.find("I=\n\\\n"), std::string::npos) << r.definition;
    Compiled c = compile_text(r.definition);
    EXPECT_TRUE(c.messages.empty()) << ::testing::PrintToString(c.messages) << r.definition;
    ASSERT_EQ(c.questions, 1u);
    using L = std::vector<std::string>;
    // Leading blanks are kept and trailing ones are lost: "  q=  " comes back as "  q=".
    EXPECT_EQ(c.text[0], (L{"Lines:", "A=", "  q=", "\\back"}));
    EXPECT_EQ(c.help[0], (L{"First.", "", "H="}));

    // Nothing that reads as a directive: no ignore character, and a backslash at the
    // start of a line stays as it is.
    ImportResult plain = import_text("\\\\back B = {=yes}\n");
    EXPECT_EQ(plain.definition.find("I="), std::string::npos) << plain.definition;
    Compiled p = compile_text(plain.definition);
    ASSERT_EQ(p.questions, 1u);
    EXPECT_EQ(p.text[0], std::vector<std::string>{"\\back B ="});
}

TEST(GiftImport, LongTextIsWrappedAndWhatCannotBeKeptIsSaid) {
    // Each length here goes past one limit: a word of 90 against lines of 75, an answer of 51
    // against 50, 20 help lines against 14 and, below, a title of 70 against 60.
    std::string word(90, 'x');
    std::string long_text;
    for (int i = 0; i < 30; ++i) long_text += "word" + std::to_string(i) + " and some more text ";
    std::string help;
    for (int i = 0; i < 20; ++i) help += "help line " + std::to_string(i) + "\\n";
    const std::string long_answer(51, 'a');
    const std::string gift = "::Wide::" + long_text + "\n" + word + " {=ok =" + long_answer +
                             " =C\\= ####" + help + "}\n"
                             "\n"
                             "Only long {=" + long_answer + "}\n";
    ImportResult r = import_text(gift, std::string(70, 'T'));
    EXPECT_TRUE(has_message(r, 0, false, "quiz title cut to 60 characters"));
    EXPECT_TRUE(has_message(r, 1, false, "question 1 \"Wide\": lines longer than 75 characters wrapped"));
    EXPECT_TRUE(has_message(r, 2, false, "is longer than the 50 characters a student can type: left out"));
    // The escaped "C\=" becomes the answer "C=", which the definition would take for a directive.
    // It is dropped with a warning, and the question survives on "ok".
    EXPECT_TRUE(has_message(r, 2, false, "accepted answer \"C=\" would read as a directive"));
    EXPECT_TRUE(has_message(r, 1, false, "feedback cut to the 14 lines of a help text (20 lines)"));
    // A dropped answer is a warning, but losing the last one turns into an error, since nobody
    // could answer the question.
    EXPECT_TRUE(has_message(r, 4, true, "question 2 left out: no accepted answer remains"));
    EXPECT_EQ(r.converted, 1u);

    Compiled c = compile_text(r.definition);
    EXPECT_TRUE(c.messages.empty()) << ::testing::PrintToString(c.messages) << r.definition;
    ASSERT_EQ(c.questions, 1u);
    EXPECT_EQ(c.title, std::string(60, 'T'));
    std::string joined;
    for (const std::string& line : c.text[0]) {
        EXPECT_LE(line.size(), 75u) << line;
        joined += line + " ";
    }
    // Every word is still there, the one too long for a line split over two.
    EXPECT_NE(joined.find("word29 and some more text"), std::string::npos) << joined;
    // The lines were joined with one blank each, so the word of 90 shows up as 75 characters, a
    // blank and the remaining 15.
    EXPECT_NE(joined.find(std::string(75, 'x') + " " + std::string(15, 'x')), std::string::npos);
    EXPECT_EQ(c.answers[0], std::vector<std::string>{"ok"});
    EXPECT_EQ(c.help[0].size(), 14u);

    // A question of more lines than the window shows is cut to 16.
    std::string tall = "Tall";
    // "Tall" and the 20 lines added make the 21 that the message names.
    for (int i = 0; i < 20; ++i) tall += "\\nline " + std::to_string(i);
    ImportResult t = import_text(tall + " {=a}\n");
    EXPECT_TRUE(has_message(t, 1, false, "text cut to the 16 lines a question shows (21 lines)"));
    Compiled tc = compile_text(t.definition);
    EXPECT_TRUE(tc.messages.empty()) << ::testing::PrintToString(tc.messages);
    ASSERT_EQ(tc.questions, 1u);
    EXPECT_EQ(tc.text[0].size(), 16u);
}

TEST(GiftImport, QuestionsThatCannotBeAskedAreNamedWithTheirLines) {
    const std::string gift =
        "// intro\n"
        "::Pairs:: Match {=cat -> meow =dog -> woof}\n"
        "\n"
        "::Story:: Write a story. {}\n"
        "\n"
        "Just a description.\n"
        "\n"
        "Broken {=a\n"
        "\n"
        "Fine {=a}\n"
        "\n"
        "No right one {~a ~b}\n"
        "\n"
        "Smart \xE2\x80\x9Cquotes\xE2\x80\x9D {=ok}\n";
    ImportResult r = import_text(gift);
    // Six questions are numbered, including those left out, while the description gets no number
    // and enters neither count. It was due to stand before question 3, but that one is broken, so
    // it moves on to question 4, "Fine".
    EXPECT_EQ(r.converted, 2u);
    EXPECT_EQ(r.left_out, 4u);
    EXPECT_EQ(message_lines(r),
              (std::vector<std::string>{
                  "2 error: question 1 \"Pairs\" left out: a matching question cannot be asked by norv",
                  "4 error: question 2 \"Story\" left out: an essay question cannot be asked by norv (no answer to check)",
                  "6 warning: the text before question 4 (no answer block) is shown as its first lines",
                  "8 error: question 3 left out: the answer block is not closed with '}'",
                  "12 error: question 5 left out: no choice is right with full credit",
              }));
    // Typographic quotation marks are folded to the ASCII a student types: no message.
    Compiled c = compile_text(r.definition);
    EXPECT_TRUE(c.messages.empty()) << ::testing::PrintToString(c.messages);
    ASSERT_EQ(c.questions, 2u);
    EXPECT_EQ(c.text[0], (std::vector<std::string>{"Just a description.", "", "Fine"}));
    EXPECT_EQ(c.text[1], std::vector<std::string>{"Smart \"quotes\""});
}

TEST(GiftImport, NoMoreQuestionsThanADatabaseHolds) {
    std::string gift;
    for (int i = 0; i < 32768; ++i) gift += "Q" + std::to_string(i) + "? {=a}\n\n";
    ImportResult r = import_text(gift);
    EXPECT_EQ(r.converted, 32767u);
    EXPECT_EQ(r.left_out, 1u);
    EXPECT_EQ(message_lines(r), std::vector<std::string>{
                                    "65535 error: this question left out: a quiz holds at most "
                                    "32767 questions"});
    Compiled c = compile_text(r.definition);
    EXPECT_TRUE(c.messages.empty()) << ::testing::PrintToString(c.messages);
    EXPECT_EQ(c.questions, 32767u);
}

TEST(GiftWriter, TextLinesNeverMakeAnEmptyLineOrAComment) {
    using L = std::vector<std::string>;
    EXPECT_EQ(gift_text_lines(L{"a", "b"}), "a\nb");
    // An empty line would end the question in a GIFT file, so it is written as an escaped \n at
    // the end of the line before it. The real line end that follows supplies the second break.
    EXPECT_EQ(gift_text_lines(L{"a", "", "b"}), "a\\n\nb");
    EXPECT_EQ(gift_text_lines(L{"", "b"}), "\\nb");
    EXPECT_EQ(gift_text_lines(L{"a", "", "", "b"}), "a\\n\\n\nb");
    // The two lines are joined by an escape alone, because a real line end would put "//" at the
    // start of a line and turn the text into a comment.
    EXPECT_EQ(gift_text_lines(L{"a", "// not a comment"}), "a\\n// not a comment");
    EXPECT_EQ(gift_text_lines(L{"x=1 {y} #2 ~3: \\"}), "x\\=1 \\{y\\} \\#2 \\~3\\: \\\\");
    // Whatever the lines, reading them back as a question's text gives them again.
    const L lines = {"", "  indented: {a}", "", "", "// slashes", "end = #"};
    GiftItem item = only_item("::T::" + gift_text_lines(lines) + " {=a}");
    // The title before the text keeps its first line off the start of a file line. The blank at
    // the end is the one written before the brace.
    EXPECT_EQ(u8(item.text), "\n  indented: {a}\n\n\n// slashes\nend = # ");
}

// A question whose first line is blanks and "//" (a control character became a blank)
// was written on a line of its own, where it reads as a comment and the answers after
// it are lost.
TEST(GiftWriter, AFirstLineOfSlashesStaysText) {
    for (const char* source : {"\x01// not a comment {=a}\n", "::T::\\n\x01//x {=b}\n"}) {
        SCOPED_TRACE(source);
        ImportResult r = import_text(source);
        ASSERT_EQ(r.converted, 1u);
        std::string gift;
        Compiled c = compile_text(r.definition, &gift);
        ASSERT_EQ(c.questions, 1u) << ::testing::PrintToString(c.messages);
        // Skips what the writer puts before the first empty line, so that only_item finds just the
        // question.
        GiftItem back = only_item(gift.substr(gift.find("\n\n")));
        ASSERT_EQ(int(back.kind), int(GiftKind::short_answer)) << gift;
        ASSERT_EQ(back.answers.size(), 1u);
        EXPECT_EQ(u8(back.answers[0].text), c.answers[0][0]);
        // The text is there again, the first line's indentation aside.
        std::string text = u8(back.text);
        EXPECT_NE(text.find("//"), std::string::npos) << gift;
    }
}

// ------------------------------------------- the rules a teacher's bank relies on

using L = std::vector<std::string>;

// One question imported and compiled: its lines, answers and help, and the import's
// messages.
struct One {
    ImportResult import;
    Compiled db;
};

// Import messages are left to the caller, since some cases expect warnings; what the importer
// wrote must compile without one. The caller still has to check the number of questions before it
// indexes the lists.
One import_one(const std::string& gift) {
    One o;
    o.import = import_text(gift);
    o.db = compile_text(o.import.definition);
    EXPECT_TRUE(o.db.messages.empty()) << ::testing::PrintToString(o.db.messages) << gift;
    return o;
}

// Compares without regard to case. The cast matters because toupper is undefined for negative
// values, and accented letters in the database are bytes above 127 that a plain char may hold as
// negative.
bool same_letters(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A choice whose text is a letter: the labels never make a wrong choice right.
TEST(GiftRules, NoAcceptedAnswerNamesAWrongChoice) {
    struct Case {
        const char* gift;
        L choices;    // the lines after the question's text
        L answers;
        bool dropped; // a right choice's text was another's label (warned)
    };
    // Labels are letters unless a choice's text is itself a label letter. In {~an =a ~the} the
    // label a) would belong to the wrong choice "an" while "a" is the right text, so numbers are
    // used. When the texts take up letters and numbers alike, letters return and a clashing text
    // is given up: in {=b ~a ~1 ~2} the reply "b" would name the wrong choice b), so "a" alone is
    // accepted.
    const Case cases[] = {
        {"Article: ___ hour {~an =a ~the}", {"1) an", "2) a", "3) the"}, {"a", "2"}, false},
        {"Pick {~b =a}", {"1) b", "2) a"}, {"a", "2"}, false},
        {"Pick {~B =c ~x}", {"1) B", "2) c", "3) x"}, {"c", "2"}, false},
        {"City? {~Paris =London}", {"a) Paris", "b) London"}, {"London", "b"}, false},
        // letters and numbers are both taken: letters, and the text naming another
        // choice is not accepted
        {"Odd {=b ~a ~1 ~2}", {"a) b", "b) a", "c) 1", "d) 2"}, {"a"}, true},
        {"Own label {~a =b ~1 ~2}", {"a) a", "b) b", "c) 1", "d) 2"}, {"b"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gift);
        One o = import_one(c.gift);
        ASSERT_EQ(o.db.questions, 1u);
        // The first two lines are the question's text and the empty line below it. The remaining
        // lines match the choices one to one and in order, which the index k further down relies
        // on.
        L choices(o.db.text[0].begin() + 2, o.db.text[0].end());
        EXPECT_EQ(choices, c.choices);
        EXPECT_EQ(o.db.answers[0], c.answers);
        EXPECT_EQ(has_message(o.import, 1, false, "is accepted by its label only"), c.dropped)
            << ::testing::PrintToString(message_lines(o.import));
        // Whatever the case, no accepted answer is the label of a wrong choice, nor its
        // text unless that is the right choice's own label.
        GiftItem item = only_item(c.gift);
        std::vector<std::string> right_labels;
        for (size_t k = 0; k < item.answers.size(); ++k)
            if (item.answers[k].right) right_labels.push_back(choices[k].substr(0, choices[k].find(')')));
        for (size_t k = 0; k < item.answers.size(); ++k) {
            if (item.answers[k].right) continue;
            const std::string label = choices[k].substr(0, choices[k].find(')'));
            for (const std::string& a : o.db.answers[0]) {
                EXPECT_FALSE(same_letters(a, label)) << a;
                // An answer that is also the right choice's label is exempt. In the "Odd" case "a"
                // is the text of a wrong choice, but it must be accepted because it labels the
                // right one.
                if (std::find(right_labels.begin(), right_labels.end(), a) == right_labels.end()) {
                    EXPECT_FALSE(same_letters(a, u8(item.answers[k].text))) << a;
                }
            }
        }
    }
}

TEST(GiftRules, NumbersInTheirWrittenFormsAndRangesWrittenOut) {
    const struct {
        const char* gift;
        L accepted;   // among the answers
    } cases[] = {
        {"Price? {#1.50}", {"1.50", "1.5"}},
        {"Ten? {#10.0}", {"10.0", "10"}},
        {"Half? {#.5}", {"0.5", ".5"}},
        {"Between? {#100..200}", {"100", "150", "199", "200"}},
        {"Pi? {#3.14:0.01}", {"3.14", "3.13", "3.15"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gift);
        One o = import_one(c.gift);
        EXPECT_TRUE(o.import.messages.empty()) << ::testing::PrintToString(message_lines(o.import));
        ASSERT_EQ(o.db.questions, 1u);
        // Looks for each form anywhere in the list, as the ranges yield more values than the table
        // names.
        for (const std::string& a : c.accepted)
            EXPECT_NE(std::find(o.db.answers[0].begin(), o.db.answers[0].end(), a),
                      o.db.answers[0].end())
                << a;
        EXPECT_EQ(o.db.answers[0][0], c.accepted[0]);   // shown as the correct answer
    }
    // Too many numbers to list: the question is left out, never asked with some right
    // answers counted wrong.
    ImportResult wide = import_text("Ok {=a}\n\n::Wide::Around 1000? {#1000:500}\n");
    // 1000:500 runs from 500 to 1500, which is 1001 numbers against the limit of 255.
    EXPECT_EQ(wide.converted, 1u);
    EXPECT_EQ(wide.left_out, 1u);
    EXPECT_TRUE(has_message(wide, 3, true, "question 2 \"Wide\" left out: the range 1000:500 holds "
                                           "more numbers than the 255 accepted answers"))
        << ::testing::PrintToString(message_lines(wide));
}

// Twenty choices: every one on the screen, the right one accepted where it is seen.
TEST(GiftRules, EveryChoiceIsVisible) {
    std::string many = "Which letter comes after s? {";
    // Builds the choices a to t with t as the right one. The text of each ends in the letter that
    // will be its label, so the search below can pair label and text.
    for (char ch = 'a'; ch < 'a' + 20; ++ch) many += std::string(ch == 't' ? "=" : "~") + "letter " + ch + " ";
    One o = import_one(many + "}");
    ASSERT_EQ(o.db.questions, 1u);
    const L& text = o.db.text[0];
    // The question, an empty line and 20 choices on lines of their own would need 22 lines, so the
    // test passes only if choices share lines.
    EXPECT_LE(text.size(), 16u);
    std::string all;
    for (const std::string& line : text) {
        EXPECT_LE(line.size(), 75u);
        all += line + "\n";
    }
    for (char ch = 'a'; ch < 'a' + 20; ++ch)
        EXPECT_NE(all.find(std::string(1, ch) + ") letter " + ch), std::string::npos) << all;
    EXPECT_EQ(o.db.answers[0], (L{"letter t", "t"}));

    // Choices too long to stand side by side, too many for a line each: left out.
    std::string wide = "Long? {";
    // A choice of 40 characters and its label "a) " take 43 columns, so two side by side would
    // need 86 where a line has 75. One line each would be 20 lines where 16 are shown.
    for (int k = 0; k < 20; ++k) wide += (k == 0 ? "=" : "~") + std::string(40, char('a' + k)) + " ";
    ImportResult r = import_text(wide + "}");
    EXPECT_EQ(r.converted, 0u);
    EXPECT_TRUE(has_message(r, 1, true, "its 20 choices do not fit on the 16 lines a question shows"))
        << ::testing::PrintToString(message_lines(r));
}

// Format markers stand before any piece; [html] pieces become plain text.
TEST(GiftRules, FormatMarkersAndHtmlInEveryPiece) {
    One m = import_one("¿Vas a volver? {=[moodle]Nunca.#[moodle]¡Claro! ~[plain]Siempre "
                       "####[markdown]Adverbios.}");
    ASSERT_EQ(m.db.questions, 1u);
    // (the database holds code page 437: '\xA8' is the inverted question mark)
    EXPECT_EQ(m.db.text[0], (L{"\xA8Vas a volver?", "", "a) Nunca.", "b) Siempre"}));
    EXPECT_EQ(m.db.answers[0], (L{"Nunca.", "a"}));
    // Feedback on a choice stands after the general feedback, under the choice's label. The
    // literal is split because the C of "Claro" is a hexadecimal digit and would otherwise become
    // part of the escape.
    EXPECT_EQ(m.db.help[0], (L{"Adverbios.", "a) \xAD" "Claro!"}));

    One h = import_one(
        "::Ent::[html]<p>Type the word for <b>&lt;coffee&gt;</b>:</p><p>It&#39;s a&nbsp;caf&eacute;"
        "<br>or a bar.</p> {=caf&eacute;#<i>Right</i> =%50%<span>bar</span> "
        "####<ul><li>One</li><li>Two</li></ul>}\n");
    EXPECT_TRUE(h.import.messages.size() == 1 &&
                has_message(h.import, 1, false, "\"bar\" with 50% credit left out"))
        << ::testing::PrintToString(message_lines(h.import));
    ASSERT_EQ(h.db.questions, 1u);
    // Ends of paragraphs and <br> become line ends, entities are decoded and the no-break space
    // turns into a plain blank. The decoded "<coffee>" must not be taken for a tag afterwards. In
    // code page 437 \x82 is the e with acute accent.
    EXPECT_EQ(h.db.text[0], (L{"Type the word for <coffee>:", "It's a caf\x82", "or a bar."}));
    EXPECT_EQ(h.db.answers[0], L{"caf\x82"});
    // List items become lines of their own. A short answer has no label, so its feedback is
    // introduced by the answer itself.
    EXPECT_EQ(h.db.help[0], (L{"One", "Two", "caf\x82: Right"}));

    // Broken markup is read as a browser would; a piece without the marker is plain.
    One b = import_one("[html]a < b <p>unclosed <b>bold {=x}\n\n[plain]<p>kept</p> {=y}");
    ASSERT_EQ(b.db.questions, 2u);
    // A "<" that starts no tag stays as text, an unclosed <b> simply disappears, and <p> starts a
    // new line although the one before it was never closed.
    EXPECT_EQ(b.db.text[0], (L{"a < b", "unclosed bold"}));
    EXPECT_EQ(b.db.text[1], L{"<p>kept</p>"});
}

TEST(GiftRules, TrueFalseHelpIsTheWrongAnswersFeedback) {
    One o = import_one("The sun is a planet. {FALSE#No: it is a star.#Right, a star."
                       "####The sun is a G-type star.}");
    ASSERT_EQ(o.db.questions, 1u);
    EXPECT_EQ(o.db.answers[0], (L{"false", "f", "no"}));
    // The feedback for a right reply, "Right, a star.", is left out of the help, where only the
    // general feedback and that for a wrong reply appear.
    EXPECT_EQ(o.db.help[0], (L{"The sun is a G-type star.", "No: it is a star."}));
}

TEST(GiftRules, SingleAnswersDescriptionsAndTypography) {
    ImportResult r = import_text(
        "// a teacher's bank\n"
        "Complete the sentences using the correct form.\n"
        "\n"
        "$CATEGORY: Unit 3\n"
        "\n"
        "She {=wouldn\xE2\x80\x99t} go \xE2\x80\x93 she said \xE2\x80\x9Cno\xE2\x80\x9D\xE2\x80\xA6\n"
        "\n"
        "Capital of Italy? {Rome}\n"
        "\n"
        "Pick one {~x~=y}\n"
        "\n"
        "That is all for today.\n");
    // Neither description counts as left out, although the one at the end is dropped with a
    // warning, because left_out counts questions. The category line between the first description
    // and its question does not separate them.
    EXPECT_EQ(r.converted, 3u);
    EXPECT_EQ(r.left_out, 0u);
    EXPECT_EQ(message_lines(r),
              (L{"2 warning: the text before question 1 (no answer block) is shown as its first lines",
                 "12 warning: the text at the end (no answer block) is not a question: left out"}));
    Compiled c = compile_text(r.definition);
    EXPECT_TRUE(c.messages.empty()) << ::testing::PrintToString(c.messages);
    ASSERT_EQ(c.questions, 3u);
    // Typographic characters are folded to what a keyboard has: the dash to "-", the curly quotes
    // to straight ones and the ellipsis to three periods. The same is done to the answer, so a
    // student can type "wouldn't" with a plain apostrophe.
    EXPECT_EQ(c.text[0], (L{"Complete the sentences using the correct form.", "",
                            "She _____ go - she said \"no\"..."}));
    EXPECT_EQ(c.answers[0], L{"wouldn't"});
    EXPECT_EQ(c.answers[1], L{"Rome"});
    EXPECT_EQ(c.text[2], (L{"Pick one", "", "a) x", "b) y"}));
    EXPECT_EQ(c.answers[2], (L{"y", "b"}));

    // A description too long to stand beside the question is cut to what is left.
    std::string tall;
    // The question has two lines and an empty line goes before it, so 16 - 3 leaves 13 for the
    // description. The question itself is not cut: its last line is still the 16th on the screen.
    for (int i = 0; i < 20; ++i) tall += "Read line " + std::to_string(i) + ".\\n";
    ImportResult t = import_text(tall + "\n\nFirst\\nSecond {=a}\n");
    EXPECT_TRUE(has_message(t, 1, false, "cut to the 13 lines the question leaves"))
        << ::testing::PrintToString(message_lines(t));
    Compiled tc = compile_text(t.definition);
    ASSERT_EQ(tc.questions, 1u);
    ASSERT_EQ(tc.text[0].size(), 16u);
    EXPECT_EQ(tc.text[0][15], "Second");
}

TEST(GiftRules, TextsOutsideCodePage437) {
    // Latin-1 from a Windows editor: read as Windows-1252, one warning.
    ImportResult latin = import_text("Drink? {=caf\xE9}\n\nAgain caf\xE9? {=caf\xE9}\n");
    EXPECT_EQ(message_lines(latin), L{"1 warning: the file is not UTF-8 (this is its first line "
                                      "that is not): read as Windows-1252"});
    Compiled lc = compile_text(latin.definition);
    ASSERT_EQ(lc.questions, 2u);
    EXPECT_EQ(lc.answers[0], L{"caf\x82"});

    // A question mostly in Cyrillic is left out; a few foreign letters give one summary.
    ImportResult r = import_text(
        "\xD0\xA1\xD1\x82\xD0\xBE\xD0\xBB\xD0\xB8\xD1\x86\xD0\xB0? {=\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0}\n"
        "\n"
        "What does \xD0\xB4\xD0\xB0 mean? {=yes}\n"
        "\n"
        "Moscow in Russian? {=\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0}\n"
        "\n"
        "Is \xD0\xBD\xD0\xB5\xD1\x82 no? {T}\n");
    // Text and answers are judged apart. Question 3 has 15 Latin letters in its text and 6
    // Cyrillic ones in its answer, which is under half of the whole, yet it is left out because
    // its answer is entirely Cyrillic. Questions 2 and 4 have a few such letters in a mostly Latin
    // text and stay.
    EXPECT_EQ(r.converted, 2u);
    EXPECT_EQ(message_lines(r),
              (L{"1 error: question 1 left out: more than half the letters of its text or answers "
                 "are outside code page 437 (they would show as '?')",
                 "3 warning: characters outside code page 437 become '?' in the quiz: "
                 "\xD0\xB4\xD0\xB0\xD0\xBD\xD0\xB5\xD1\x82 (U+0434, U+0430, U+043D, U+0435, U+0442), "
                 "in 2 questions, the first here",
                 "5 error: question 3 left out: more than half the letters of its text or answers "
                 "are outside code page 437 (they would show as '?')"}));
}

TEST(GiftRules, FeedbackLosesItsSourceIndentation) {
    One o = import_one("Capital? {\n"
                       "    =Paris # Right: Paris has been\n"
                       "             the capital since 987.\\n   (indented on purpose)\n"
                       "    #### Paris lies\n"
                       "         on the Seine.\n"
                       "}\n");
    ASSERT_EQ(o.db.questions, 1u);
    // Blanks that merely indent the GIFT source are removed from each line, but those after an
    // escaped \n belong to the text and stay. Real line ends inside the feedback still separate
    // its lines.
    EXPECT_EQ(o.db.help[0], (L{"Paris lies", "on the Seine.", "Paris: Right: Paris has been",
                               "the capital since 987.", "   (indented on purpose)"}));
}

}  // namespace
