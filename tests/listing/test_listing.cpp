// The database listing of compiled quizzes: the whole text of a small quiz, the grade
// table's columns, the weight shares of each kind of subset, banners and help.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/version.h"
#include "platform/fileio.h"

#include "listing/listing.h"
#include "tests/data/quiz_fixture.h"

using namespace quiztest;

namespace {

// These two strings head the listing. The version is joined on at compile time, and the expected
// text of the whole listing joins the same macro, so a new version number does not break that
// test.
const ListingHeading HEADING{"Norvane V" NORV_VERSION, "A quiz system for text terminals"};

// Cuts the text at CR LF and drops the pairs: "a\r\n\r\n" gives "a" and "". Empty text gives no
// lines. A last piece without CR LF fails the expectation and is not returned, so later
// comparisons miss that line as well.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        EXPECT_NE(end, std::string::npos) << "every line ends with CR LF";
        if (end == std::string::npos) break;
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

bool has_line(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines)
        if (l == line) return true;
    return false;
}

struct ListingTest : QuizTest {
    TempDir dir;
    // Compiles the definition in the test's own directory, lists the database and returns the raw
    // text, CR LF included. The check after the call requires write_listing to leave no database
    // open, whatever it returned. EXPECT is used because gtest's ASSERT macros return without a
    // value and do not compile in a function that returns a string.
    std::string listing(const std::string& definition, bool expect_open = true) {
        std::string db = compile_quiz(dir, definition);
        EXPECT_FALSE(db.empty());
        TextWriter out;
        EXPECT_EQ(write_listing(db.c_str(), HEADING, out, nullptr), expect_open);
        EXPECT_FALSE(database_is_open());
        return out.text;
    }
};

// Works out the expected banner on its own arithmetic. The left fill is half of what 78 leaves,
// rounded down, and resize pads the rest, so an odd character goes to the right: " End " has 5
// characters, 73 / 2 puts 36 on the left and 37 on the right. The text must not exceed 78
// characters, because the subtraction is unsigned.
std::string stars(const std::string& text, char fill = '*') {
    std::string line(size_t((78 - text.size()) / 2), fill);
    line += text;
    line.resize(78, fill);
    return line;
}

TEST_F(ListingTest, WholeListingOfASmallQuiz) {
    // The expected numbers follow from this text: the first Q= is its 18th line, the second its
    // 28th and Roma its 32nd, so an added directive shifts them. W= and P= stand after question 1
    // and change question 2 alone: the weights are 1 and 3, the total 4, the shares 25% and 75%.
    std::string text = listing(
        "N=\nCapitals of Europe\nF=\ncaps\nE=\nV=\nX=\n8\nK=\nT=\n1:30:00\nR=\nC=\nG=\n90 A\n50 B\n0 F\n"
        "Q=\nCapital of France?\nIt is on the Seine.\nA=\nParis\nH=\nThe city of light.\n"
        "W=\n3\nP=\nQ=\nCapital of Italy?\nA=\nRome\nRoma\n");
    std::vector<std::string> expected = {
        "Norvane V" NORV_VERSION " Database Listing",
        "A quiz system for text terminals",
        "",
        stars(" Database Parameters "),
        "",
        "Database Name:      Capitals of Europe",
        "Database File:      " + dir.file("quiz.NV"),
        "Score Filename:     caps.SCR",
        "Score File Options: Encrypted, Keep Answers (Export 8), Record Administrator",
        "Answer Length:      8",
        "Total Questions:    2",
        "Total Weight:       4",
        "Time Limit:         01:30:00 (HH:MM:SS)",
        "Mode Lock:          Random",
        "Clear Command:      Disabled",
        "Answer Display:     Enabled",
        "Source Lines:       32",
        "Letter Grades:      3",
        "    90.00 = \"A\"       50.00 = \"B\"        0.00 = \"F\"   ",
        stars(" Question 1 "),
        "Source Line:        18",
        "Presentation:       Enabled",
        "Punctuation:        Retain",
        "Point Weight:       1 (25.00%)",
        stars(" Question Text ", '-'),
        "Capital of France?",
        "It is on the Seine.",
        stars(" Answer List ", '-'),
        "Paris",
        stars(" Help Text ", '-'),
        "The city of light.",
        stars(" Question 2 "),
        "Source Line:        28",
        "Presentation:       Enabled",
        "Punctuation:        Remove",
        "Point Weight:       3 (75.00%)",
        stars(" Question Text ", '-'),
        "Capital of Italy?",
        stars(" Answer List ", '-'),
        "Rome",
        "Roma",
        stars(" End "),
    };
    std::vector<std::string> lines = lines_of(text);
    // Runs to the longer of the two lists, with "(none)" for a line that one side lacks, so a
    // missing or extra line is reported by its number instead of being read past the end.
    for (size_t i = 0; i < std::max(lines.size(), expected.size()); ++i)
        EXPECT_EQ(i < lines.size() ? lines[i] : "(none)", i < expected.size() ? expected[i] : "(none)")
            << "line " << i + 1;
}

// The grade table, byte for byte: entries run down the columns (the first count % 4
// columns one longer), each "    TT.TT = \"" and the grade, its quote and blanks up to 5
// positions (6 for a grade of five characters); a full line of four loses its trailing
// blanks; the parameters' line feed ends the last line, so no empty line follows a table
// (one follows "(none)").
TEST_F(ListingTest, GradeTablesByteForByte) {
    // Seven grades show the layout: 7 % 4 is 3, so the first three columns hold two entries and
    // the fourth one. Down the columns that is A B, C D, E F, FAIL, which reads across as A C E
    // FAIL and then B D F.
    struct Case {
        const char* grades;
        const char* expected;   // from "Letter Grades:" to the first question's banner
    } cases[] = {
        {"G=\nOFF\n", "Letter Grades:      (none)\r\n\r\n"},
        {"G=\n0 F\n", "Letter Grades:      1\r\n     0.00 = \"F\"   \r\n"},
        {"G=\n90 A\n50 B+\n0 F\n",
         "Letter Grades:      3\r\n"
         "    90.00 = \"A\"       50.00 = \"B+\"       0.00 = \"F\"   \r\n"},
        {"G=\n90 A\n80 BBB\n70 CCCC\n0 DDDDD\n",
         "Letter Grades:      4\r\n"
         "    90.00 = \"A\"       80.00 = \"BBB\"     70.00 = \"CCCC\"     0.00 = \"DDDDD\"\r\n"},
        {"G=\n90 AAAAA\n80 B\n70 C\n60 D\n0 E\n",
         "Letter Grades:      5\r\n"
         "    90.00 = \"AAAAA\"    70.00 = \"C\"       60.00 = \"D\"        0.00 = \"E\"\r\n"
         "    80.00 = \"B\"   \r\n"},
        {"G=\n90 A\n80 B\n70 C\n60 D\n50 E\n40 F\n0 FAIL\n",
         "Letter Grades:      7\r\n"
         "    90.00 = \"A\"       70.00 = \"C\"       50.00 = \"E\"        0.00 = \"FAIL\"\r\n"
         "    80.00 = \"B\"       60.00 = \"D\"       40.00 = \"F\"   \r\n"},
        {"G=\n90 A\n80 B\n70 C\n60 D\n50 E\n40 F\n30 G\n0 H\n",
         "Letter Grades:      8\r\n"
         "    90.00 = \"A\"       70.00 = \"C\"       50.00 = \"E\"       30.00 = \"G\"\r\n"
         "    80.00 = \"B\"       60.00 = \"D\"       40.00 = \"F\"        0.00 = \"H\"\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grades);
        std::string text = listing(std::string(c.grades) + numbered_quiz(1));
        // The piece compared runs up to the first question's banner, so it includes the line ends
        // after the table. That is how the empty line after "(none)", and its absence after a
        // table, are checked.
        size_t from = text.find("Letter Grades:");
        size_t to = text.find(stars(" Question 1 "));
        ASSERT_NE(from, std::string::npos);
        ASSERT_NE(to, std::string::npos);
        EXPECT_EQ(text.substr(from, to - from), c.expected);
    }
}

TEST_F(ListingTest, WeightSharesOfEachKindOfSubset) {
    // One question of weight 0 and three of weight 2 make a total of 6, so a weighted question has
    // 2 / 6, or 33.33%. W= stays in force until the next W=, which is why one directive serves
    // three questions.
    const std::string questions = "W=\n0\n" + numbered_quiz(1) + "W=\n2\n" + numbered_quiz(3);
    struct Case {
        const char* what;
        std::string directives;
        std::string total;
        std::vector<std::string> weights;   // the Point Weight lines that must be there
    } cases[] = {
        {"every question", "", "Total Questions:    4",
         {"Point Weight:       0 (0.00%)", "Point Weight:       2 (33.33%)"}},
        {"a run-time subset", "L=\n2\n", "Total Questions:    2 out of 4 (randomly selected at run time)",
         {"Point Weight:       0 (percentage determined dynamically)",
          "Point Weight:       2 (percentage determined dynamically)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> lines = lines_of(listing(c.directives + questions));
        EXPECT_TRUE(has_line(lines, c.total));
        EXPECT_TRUE(has_line(lines, "Total Weight:       6")) << "the stored total";
        for (const std::string& w : c.weights) EXPECT_TRUE(has_line(lines, w)) << w;
    }

    // A compile-time subset: the shares of the subset's total; those left out show 0.
    std::vector<std::string> lines = lines_of(listing("L=\n2\nO=\n" + questions));
    EXPECT_TRUE(has_line(lines, "Total Questions:    2 out of 4 (randomly selected at compile time)"));
    int inhibited = 0, enabled = 0;
    // The weight is read two lines below the Presentation line because the Punctuation line stands
    // between them. Which two questions are drawn varies from one compile to the next, so an
    // enabled question may show any share of the subset, while a question left out must show 0%.
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == "Presentation:       Inhibited") {
            ++inhibited;
            EXPECT_NE(lines[i + 2].find(" (0% of subset)"), std::string::npos) << lines[i + 2];
        }
        if (lines[i] == "Presentation:       Enabled") {
            ++enabled;
            EXPECT_NE(lines[i + 2].find("% of subset)"), std::string::npos) << lines[i + 2];
        }
    }
    EXPECT_EQ(inhibited, 2);
    EXPECT_EQ(enabled, 2);
}

TEST_F(ListingTest, BannersStaySeventyEightWideAndHelpBannersOnlyWithHelp) {
    std::string title(60, 'T');   // the longest a title can be
    std::vector<std::string> lines =
        lines_of(listing("N=\n" + title + "\nQ=\nWith help\nA=\nyes\nH=\nSome help.\n" + numbered_quiz(2)));
    EXPECT_TRUE(has_line(lines, "Database Name:      " + title)) << "a long value makes a long line";
    int help_banners = 0, banners = 0;
    for (const std::string& l : lines) {
        if (l.find(" Help Text ") != std::string::npos) ++help_banners;
        if (l.find("**") == 0 || l.find("--") == 0) {
            ++banners;
            EXPECT_EQ(l.size(), 78u) << l;
        }
    }
    EXPECT_EQ(help_banners, 1) << "only the question with help has one";
    // One banner for the parameters, three for each of the three questions (number, text,
    // answers), one for the single help text and one for the end make 12.
    EXPECT_EQ(banners, 1 + 3 * 3 + 1 + 1);

    EXPECT_EQ(make_banner_line(" End ", '*'), stars(" End ") + "\n");
    // A text wider than 78 characters comes back whole and without fill. The function ends its
    // line with a bare line feed, unlike the CR LF in the written listing.
    EXPECT_EQ(make_banner_line(std::string(80, 'x'), '*'), std::string(80, 'x') + "\n");
}

TEST_F(ListingTest, TextsOutsideAsciiAreWrittenAsUtf8) {
    std::string text = listing("N=\nCaf\xc3\xa9 quiz\nQ=\nO\xc3\xb9 est la gare?\nA=\n\xc3\xa0 gauche\n");
    EXPECT_NE(text.find("Database Name:      Caf\xc3\xa9 quiz\r\n"), std::string::npos);
    EXPECT_NE(text.find("O\xc3\xb9 est la gare?\r\n"), std::string::npos);
    EXPECT_NE(text.find("\xc3\xa0 gauche\r\n"), std::string::npos);
}

TEST_F(ListingTest, ADatabaseThatCannotBeOpenedListsNothing) {
    write_bytes(dir.file("bad.NV"), "not a database");
    TextWriter out;
    EXPECT_FALSE(write_listing(dir.file("bad.NV").c_str(), HEADING, out, nullptr));
    // Nothing may reach the writer before the database has been opened, not even the heading.
    EXPECT_EQ(out.text, "");
    ASSERT_FALSE(messages().empty());
    EXPECT_EQ(messages().back()[0], "Unable to load database file");
}

// The listing reads the database in windows of 4 KiB: a seek to the next question's
// blocks that lands inside the window reads nothing, so the reads are about one per
// 4 KiB of the file whatever the number of questions.
int preads = 0;
// Stands in for file_ops.pread: it counts the call and passes it on unchanged, so the listing
// still reads the real file.
ssize_t counting_pread(int fd, void* buffer, size_t size, off_t offset) {
    ++preads;
    return ::pread(fd, buffer, size, offset);
}

TEST_F(ListingTest, ReadsTheDatabaseOncePerWindow) {
    std::string help_quiz;
    for (int q = 1; q <= 3000; ++q)
        help_quiz += "Q=\nQuestion " + std::to_string(q) + "?\nA=\nanswer " + std::to_string(q) +
                     "\nH=\nSome help for " + std::to_string(q) + ".\n";
    std::string db = compile_quiz(dir, help_quiz);
    ASSERT_FALSE(db.empty());
    struct stat st;
    ASSERT_EQ(::stat(db.c_str(), &st), 0);
    // The count starts after the compile, so that reads made while building the database are not
    // charged to the listing.
    preads = 0;
    file_ops.pread = counting_pread;
    TextWriter out;
    bool listed = write_listing(db.c_str(), HEADING, out, nullptr);
    // The hook is taken out before the first assertion that can leave the test; otherwise later
    // tests would go on reading through the counter.
    reset_file_ops();
    ASSERT_TRUE(listed);
    EXPECT_NE(out.text.find("Some help for 3000."), std::string::npos);
    // The limit grows with the file's size, not with its questions: 409600 bytes would allow 100 +
    // 8 reads, whereas a read for each question would take at least 3000. The search for the last
    // help text shows that a low count does not come from stopping early.
    EXPECT_LE(preads, int(st.st_size / 4096) + 8) << st.st_size << " bytes";
}

}  // namespace
