// The score exports: the record parser, the summary and the full export over records
// made by the writer itself, the mended faults, bad input, the files and a check of the
// CSV with Python's csv module.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "scores/score_export.h"
#include "scores/score_reader.h"
#include "formats/score_record.h"
#include "tests/data/quiz_fixture.h"
#include "tests/data/quiz_fixture.h"
#include "tests/scores/score_fixture.h"
#include "platform/fileio.h"

using namespace quiztest;
using namespace scoretest;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// A CSV text (UTF-8, CR LF) as rows of values, quotes undone.
Rows parse_csv(const std::string& text) {
    // A row is stored when its CR LF is met, so text after the last CR LF is dropped and a missing
    // final line end shows as a missing row. A CR or LF on its own stays in the value.
    Rows rows;
    std::vector<std::string> row;
    std::string value;
    bool in_quotes = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (in_quotes) {
            // The doubled quote has to be tried before the closing one: "5"" a" in the text gives
            // 5" a, and the extra step skips the second quote of the pair.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                value += '"';
                ++i;
            } else if (c == '"') {
                in_quotes = false;
            } else {
                value += c;
            }
        } else if (c == '"') {
            // A quote opens a quoted part even after other characters, so the summary header's
            // second name, written with a space before its quote, comes back with that space in
            // front.
            in_quotes = true;
        } else if (c == ',') {
            row.push_back(value);
            value.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            // A comma stores the value before it, so the last value of a line is stored here. An
            // empty line therefore becomes a row with one empty value, not an empty row.
            row.push_back(value);
            rows.push_back(row);
            row.clear();
            value.clear();
            ++i;
        } else {
            value += c;
        }
    }
    return rows;
}

// Runs the summary export from memory to memory. What the export says is added to messages(),
// which is not cleared here, so a test that compares messages clears them first. EXPECT is used
// because ASSERT cannot stand in a function that returns a value.
std::string summary_of(const std::string& bytes) {
    ScoreReader reader;
    score_reader_memory(reader, bytes);
    TextWriter out;
    EXPECT_TRUE(write_score_summary(reader, out, nullptr));
    return out.text;
}

// Runs the full export from memory, with a fresh work file for each call. Callers here leave
// expect_ok at true even for cut-off input: such a file is exported as far as it goes and the
// trouble shows in messages().
std::string matrix_of(const std::string& bytes, bool expect_ok = true) {
    ScoreReader reader;
    score_reader_memory(reader, bytes);
    TextWriter out;
    int work = make_temp_file(nullptr);
    EXPECT_GE(work, 0);
    bool ok = write_score_matrix(reader, out, work, nullptr);
    EXPECT_EQ(ok, expect_ok);
    // The work file belongs to this helper, which closes it whether or not the export succeeded.
    file_close(work);
    return out.text;
}

// The row of codes of question q in a full export (ten field rows come first).
std::vector<std::string> code_row(const Rows& rows, int q, bool answers) {
    // With answers a question takes two rows, codes and then answers: q = 4 is row 10 + 4 * 2 =
    // 18, without answers row 14. A row past the end comes back empty, so comparing it with an
    // expected row fails instead of reading out of bounds.
    size_t at = 10 + size_t(q) * (answers ? 2 : 1);
    return at < rows.size() ? rows[at] : std::vector<std::string>();
}

// The row after the question's codes, so q = 0 is row 11. It has meaning just for an export with
// answers; without them the same index would land on some other question's codes.
std::vector<std::string> answer_row(const Rows& rows, int q) {
    size_t at = 10 + size_t(q) * 2 + 1;
    return at < rows.size() ? rows[at] : std::vector<std::string>();
}

// Start times are made with utc() and compared as clock times, so the zone is fixed to UTC;
// otherwise hours and dates would depend on the machine the tests run on.
struct ExportTest : QuizTest {
    void SetUp() override {
        QuizTest::SetUp();
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override {
        // Also needed when an ASSERT leaves a test early: a replaced write would otherwise stay in
        // place for the tests that follow.
        reset_file_ops();
        QuizTest::TearDown();
    }
};

TEST_F(ExportTest, SummaryLinesAsTheSpreadsheetReadsThem) {
    ScoreRecord a = sample_record("Ann Smith", 3);
    a.administrator = "Mr Jones";
    ScoreRecord b = sample_record("Bob", 12);
    b.termination = "TIME LIMIT";
    b.grade = "";
    b.final_score = "100.00%";
    // Five past midnight has to come out as hour 0, although the long date writes it as 12 am.
    b.started = utc(1994, 9, 7, 0, 5, 9);
    // 10800 + 1500 + 7 = 12307 seconds, the figure in the Time column.
    b.elapsed = 3 * 3600 + 25 * 60 + 7;
    // The month up to the time are bare numbers while the score is quoted here; the full export
    // writes a numeric score without quotes. The percent sign is dropped in both.
    EXPECT_EQ(summary_of(plain({a, b})),
              "\"Student\", \"Database\", \"Score\", \"Grade\", \"Termination\", \"Month\", "
              "\"Day\", \"Year\", \"Hour\", \"Minute\", \"Time\", \"Administrator\"\r\n"
              "\"Ann Smith\",\"Capitals\",\"87.50\",\"B\",\"Completed\",3,4,2026,15,5,754,"
              "\"Mr Jones\"\r\n"
              "\"Bob\",\"Capitals\",\"100.00\",\"(none)\",\"TIME LIMIT\",9,7,1994,0,5,12307,\"\"\r\n");
    // Lines outside records count for nothing; no record, no header.
    EXPECT_EQ(summary_of("some notes\r\n\r\n"), "");
}

TEST_F(ExportTest, FullExportRowsOfTwoRecordsWithAnswers) {
    // Records become columns: each line of the expected text holds one field, or one question's
    // codes or answers, for Ann and then Bob. The sample's first three codes are 3, 2 and 1.
    ScoreRecord a = sample_record("Ann", 3, true);
    ScoreRecord b = sample_record("Bob", 3, true);
    b.started = utc(2026, 11, 30, 12, 5, 9);
    b.administrator = "Mr Jones";
    EXPECT_EQ(matrix_of(plain({a, b})),
              "\"Ann\",\"Bob\"\r\n"
              "\"Capitals\",\"Capitals\"\r\n"
              "87.50,87.50\r\n"
              "\"B\",\"B\"\r\n"
              "\"03/04/26\",\"11/30/26\"\r\n"
              "\"15:05\",\"12:05\"\r\n"
              "\"Completed\",\"Completed\"\r\n"
              "3,3\r\n"
              "754,754\r\n"
              "\"\",\"Mr Jones\"\r\n"
              "3,3\r\n\"a0\",\"a0\"\r\n"
              "2,2\r\n\"a1\",\"a1\"\r\n"
              "1,1\r\n\"\",\"\"\r\n");
    EXPECT_TRUE(messages().empty());
}

TEST_F(ExportTest, ScrambledFileExportsTheSameLinesAsItsDecodedCopy) {
    std::vector<ScoreRecord> records = {sample_record("Ann", 3, true), sample_record("Ren\x82", 25, true),
                                        sample_record("Bob", 12, true)};
    std::string clear = plain(records), hidden = scrambled(records);
    // Makes sure the two inputs really differ; if the scrambling did nothing, the comparisons
    // below would hold without testing anything.
    ASSERT_NE(clear.substr(0, 1), hidden.substr(0, 1));
    EXPECT_EQ(summary_of(hidden), summary_of(clear));
    EXPECT_EQ(matrix_of(hidden), matrix_of(clear));
    // The row count follows the largest record, 25 questions with two rows each, so 60 rows. It
    // also rules out two exports that agree because both are empty.
    EXPECT_EQ(parse_csv(matrix_of(hidden)).size(), 10u + 25u * 2);
}

TEST_F(ExportTest, DifferentQuestionCountsGiveCodeZeroBeyondARecordsQuestions) {
    Rows rows = parse_csv(matrix_of(plain({sample_record("Ann", 3, true), sample_record("Bob", 12, true)})));
    // Bob's 12 questions set the height for both columns, 34 rows, and Ann's column is filled up
    // from question 4 on.
    ASSERT_EQ(rows.size(), 10u + 12u * 2);
    for (int q = 0; q < 12; ++q) {
        EXPECT_EQ(code_row(rows, q, true),
                  (std::vector<std::string>{q < 3 ? std::to_string(sample_code(q)) : "0",
                                            std::to_string(sample_code(q))}))
            << "question " << q + 1;
        if (q >= 3) {
            EXPECT_EQ(answer_row(rows, q)[0], "");
        }
    }
}

TEST_F(ExportTest, StartTimesAndQuestionCounts) {
    // The 12-hour clock is the delicate part: 12 am is hour 0, 12 pm stays 12 and 3 pm is 15. The
    // month is found whatever its case, and an unknown weekday such as "Someday" does no harm.
    struct Case {
        const char* value;
        unsigned month, day, year, hour, minute;
    } cases[] = {
        {"Wednesday, March 4, 2026, 12:05:09 am", 3, 4, 2026, 0, 5},
        {"Wednesday, March 4, 2026, 12:05:09 pm", 3, 4, 2026, 12, 5},
        {"Wednesday, September 7, 1994, 3:05:09 pm", 9, 7, 1994, 15, 5},
        {"Monday, december 31, 1999, 11:59:00 AM", 12, 31, 1999, 11, 59},
        {"Someday, Brumaire 2, 1799, 1:02:03 am", 1, 2, 1799, 1, 2},   // no month: January
        {"", 1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // A new record for each case, so that a field the parser fails to set cannot pass with the
        // value of the case before.
        ExportRecord r;
        parse_start_date(c.value, r);
        EXPECT_EQ((std::vector<unsigned>{r.month, r.day, r.year, r.hour, r.minute}),
                  (std::vector<unsigned>{c.month, c.day, c.year, c.hour, c.minute}))
            << c.value;
    }
    // The writer's own long dates, end to end through the summary.
    for (int hour : {0, 12, 15}) {
        // Midnight, noon and afternoon go through the writer's date text and back; column 8 of the
        // summary is the hour.
        ScoreRecord a = sample_record("Ann", 3);
        a.started = utc(2026, 3, 4, hour, 5, 9);
        Rows rows = parse_csv(summary_of(plain({a})));
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[1][8], std::to_string(hour));
    }

    ExportRecord r;
    // The first number is how many questions were presented and the one after "of" is the total; a
    // number standing alone serves as both.
    parse_total_questions("20 of 50 (randomly selected at run time)", r);
    EXPECT_EQ(r.presented, 20);
    EXPECT_EQ(r.total_questions, 50);
    parse_total_questions("12", r);
    EXPECT_EQ(r.presented, 12);
    EXPECT_EQ(r.total_questions, 12);
    // A record of 20 questions out of 50: presented 20, and 50 question rows.
    ScoreRecord s = sample_record("Ann", 50);
    // The two counts go to different places: row 7 shows the 20 presented, while the number of
    // question rows follows the total of 50.
    s.sample_limit = 20;
    Rows rows = parse_csv(matrix_of(plain({s})));
    EXPECT_EQ(rows[7], std::vector<std::string>{"20"});
    EXPECT_EQ(rows.size(), 10u + 50u);
}

// The faults mended in the exports: each a record the old rules exported wrongly.
struct FaultCase {
    // One table entry: the fault's name labels a failure, input builds the score file when its
    // turn comes, and check gets both exports parsed. The raw text is there for what parsing
    // hides, such as doubled quotes.
    const char* fault;
    std::function<std::string()> input;
    std::function<void(const Rows& summary, const Rows& matrix, const std::string& raw)> check;
};

TEST_F(ExportTest, MendedFaults) {
    const FaultCase cases[] = {
        {"answer length 40: cells past 192 characters and the heading's width",
         [] {
             ScoreRecord r = sample_record("Ann", 10, true, 40);
             // Ten answers of 30 to 39 characters, 345 in all, each with its own letter. Question
             // 3 is 32 times c, so a cell that is cut or read from the wrong column cannot match.
             for (int k = 0; k < 10; ++k) r.entered[size_t(k)] = std::string(30 + k, char('a' + k));
             return plain({r});
         },
         [](const Rows&, const Rows& m, const std::string&) {
             for (int q = 0; q < 10; ++q) {
                 EXPECT_EQ(code_row(m, q, true), std::vector<std::string>{std::to_string(sample_code(q))});
                 EXPECT_EQ(answer_row(m, q), std::vector<std::string>{std::string(30 + q, char('a' + q))});
             }
         }},
        {"questions from 10,000 on: five-digit row labels",
         [] { return plain({sample_record("Ann", 10025)}); },
         [](const Rows&, const Rows& m, const std::string&) {
             ASSERT_EQ(m.size(), 10u + 10025u);
             // The table has ten questions to a row, so these are picked around row ends: q = 9989
             // ends the row 9981-9990, q = 9999 is question 10000, and q = 10000 starts the first
             // row whose label begins with five digits.
             for (int q : {0, 9989, 9990, 9999, 10000, 10001, 10009, 10010, 10024})
                 EXPECT_EQ(code_row(m, q, false), std::vector<std::string>{std::to_string(sample_code(q))})
                     << "question " << q + 1;
         }},
        {"a row's cells past the largest count M stay out of the next record's cells",
         [] {
             // Ann's table holds ten right answers although her record says 5 questions;
             // Bob's record has no table at all.
             ScoreRecord a = sample_record("Ann", 10);
             // Every cell counts as right, code 3, so a cell of Ann's that ran over into another
             // record would be easy to see.
             for (auto& c : a.cells) c = "10.00";
             std::string text = plain({a});
             size_t at = text.find("Total Questions:");
             // Replaces the line up to its CR, so the line end stays and the rest of the record is
             // untouched: the record now says 5 while its table still holds ten cells.
             text.replace(at, text.find('\r', at) - at, "Total Questions:      5");
             std::string b = plain({sample_record("Bob", 5)});
             // Bob's text stops before his table and Cy's record follows directly, so the search
             // for Bob's table has to stop at Cy's name and not take Cy's table for his.
             return text + b.substr(0, b.find("\r\nAnswers:")) + plain({sample_record("Cy", 5)});
         },
         [](const Rows&, const Rows& m, const std::string&) {
             ASSERT_EQ(m.size(), 15u);
             // Expected per question: 3 for Ann, 0 for Bob, who has no table, and Cy's own codes.
             // Ann's cells six to ten must not turn up as 3 in Bob's column.
             for (int q = 0; q < 5; ++q)
                 EXPECT_EQ(code_row(m, q, false),
                           (std::vector<std::string>{"3", "0", std::to_string(sample_code(q))}));
             // Bob's table is looked for in the first pass (no answers seen yet) and
             // again in the second: each search tells.
             EXPECT_EQ(messages(), (std::vector<std::vector<std::string>>{
                                       {"Answer matrix was not found"}, {"Answer matrix was not found"}}));
         }},
        {"a file cut short after a record's first table row",
         [] {
             std::string text = plain({sample_record("Ann", 3), sample_record("Bob", 12)});
             // The last such label is Bob's. The + 2 keeps the row's CR LF, so his first ten cells
             // are complete and the file ends before the row for questions 11 and 12.
             return text.substr(0, text.find("\r\n", text.rfind("0001-0010")) + 2);
         },
         [](const Rows& s, const Rows& m, const std::string&) {
             EXPECT_EQ(s.size(), 3u);
             ASSERT_EQ(m.size(), 22u);
             EXPECT_EQ(m[0], (std::vector<std::string>{"Ann", "Bob"}));
             // Question 5 is beyond Ann's three but inside Bob's row that was kept; question 11
             // below lies in his lost row and so is 0 for both.
             EXPECT_EQ(code_row(m, 4, false), (std::vector<std::string>{"0", "3"}));
             EXPECT_EQ(code_row(m, 10, false), (std::vector<std::string>{"0", "0"}));
             EXPECT_EQ(messages(), (std::vector<std::vector<std::string>>{{"Premature end-of-file on score file"}}));
         }},
        {"the start year as its last two digits",
         [] { return plain({sample_record("Ann", 3)}); },
         [](const Rows& s, const Rows& m, const std::string&) {
             EXPECT_EQ(m[4], std::vector<std::string>{"03/04/26"});
             EXPECT_EQ(s[1][7], "2026");
         }},
        {"\">100 hrs\" as 360000 seconds",
         [] {
             ScoreRecord r = sample_record("Ann", 3);
             // 400000 seconds is over 111 hours. The score file then says just ">100 hrs", so the
             // real time is lost and the export gives 100 * 3600 = 360000.
             r.elapsed = 400000;
             return plain({r});
         },
         [](const Rows& s, const Rows& m, const std::string&) {
             EXPECT_EQ(m[8], std::vector<std::string>{"360000"});
             EXPECT_EQ(s[1][10], "360000");
         }},
        {"the grade \"(none)\" whole",
         [] {
             ScoreRecord r = sample_record("Ann", 3);
             r.grade = "";
             return plain({r});
         },
         [](const Rows& s, const Rows& m, const std::string&) {
             EXPECT_EQ(m[3], std::vector<std::string>{"(none)"});
             EXPECT_EQ(s[1][3], "(none)");
         }},
        {"a double quote inside a name or an answer",
         [] {
             ScoreRecord r = sample_record("Ann \"Nan\" Lee", 3, true);
             r.administrator = "\"Boss\"";
             r.entered[0] = "5\" a";
             return plain({r});
         },
         [](const Rows& s, const Rows& m, const std::string& raw) {
             // Checked in the raw text because parse_csv undoes the doubling; the parsed values
             // below show that the name survives the round trip.
             EXPECT_NE(raw.find("\"Ann \"\"Nan\"\" Lee\""), std::string::npos);
             ASSERT_EQ(s[1].size(), 12u);
             EXPECT_EQ(s[1][0], "Ann \"Nan\" Lee");
             EXPECT_EQ(s[1][11], "\"Boss\"");
             EXPECT_EQ(m[0], std::vector<std::string>{"Ann \"Nan\" Lee"});
             EXPECT_EQ(answer_row(m, 0), std::vector<std::string>{"5\" a"});
         }},
        {"letters outside ASCII as UTF-8",
         [] {
             // In the DOS code pages byte 0x82 is an e with acute accent and 0x81 a u with umlaut.
             // The export has to write them as the UTF-8 pairs C3 A9 and C3 BC.
             ScoreRecord r = sample_record("Ren\x82 M\x81ller", 3, true);
             r.entered[0] = "caf\x82";
             return plain({r});
         },
         [](const Rows& s, const Rows& m, const std::string&) {
             EXPECT_EQ(s[1][0], "Ren\xc3\xa9 M\xc3\xbcller");
             EXPECT_EQ(m[0], std::vector<std::string>{"Ren\xc3\xa9 M\xc3\xbcller"});
             EXPECT_EQ(answer_row(m, 0), std::vector<std::string>{"caf\xc3\xa9"});
         }},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.fault);
        std::string input = c.input();
        messages().clear();
        Rows summary = parse_csv(summary_of(input));
        std::string raw = matrix_of(input);
        Rows matrix = parse_csv(raw);
        // The checks index the ten field rows directly, so the rows have to be there first.
        ASSERT_GE(matrix.size(), 10u);
        // The summary is exported a second time to build the raw text, before check runs. The
        // messages a check compares thus come from two summaries and one full export.
        c.check(summary, matrix, raw + summary_of(input));
    }
}

// A text a spreadsheet would take as a formula is written inert, in every text cell
// of both exports; numbers stay numbers.
TEST_F(ExportTest, FormulaTextsGetALeadingApostrophe) {
    struct Case {
        const char* text;
        const char* cell;   // as the CSV holds it, quotes undone
    } cases[] = {
        {"=1+1", "'=1+1"},
        {"=HYPERLINK(\"http://x\",\"y\")", "'=HYPERLINK(\"http://x\",\"y\")"},
        {"+SUM(A1:A9)", "'+SUM(A1:A9)"},
        {"-2+3", "'-2+3"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tx", "'\tx"},
        {"-5", "-5"},
        {"-2.50", "-2.50"},
        {"+7", "+7"},
        {"Ann = Bob", "Ann = Bob"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The text goes into three kinds of cell: name, administrator and first answer. An answer
        // length of 40 leaves room for the longest text, 26 characters.
        ScoreRecord r = sample_record(c.text, 3, true, 40);
        r.administrator = c.text;
        r.entered[0] = c.text;
        const std::string input = plain({r});
        Rows summary = parse_csv(summary_of(input));
        ASSERT_EQ(summary.size(), 2u);
        // A leading sign alone does not decide: -5 and +7 are numbers and stay as they are, -2+3
        // is not a number and gets the apostrophe. An equals sign further in, as in "Ann = Bob",
        // changes nothing.
        EXPECT_EQ(summary[1][0], c.cell);
        EXPECT_EQ(summary[1][11], c.cell);
        Rows matrix = parse_csv(matrix_of(input));
        ASSERT_EQ(matrix.size(), 10u + 3u * 2);
        EXPECT_EQ(matrix[0][0], c.cell);
        EXPECT_EQ(matrix[9][0], c.cell);
        EXPECT_EQ(answer_row(matrix, 0)[0], c.cell);
    }
    // The score row of the full export is unquoted only for a number.
    ScoreRecord r = sample_record("Ann", 3);
    // Without its percent sign this is -1-2, which is not a number, so the cell is quoted and made
    // inert; -5.00 below is a number and stays bare. The line ends in the searched text make it
    // match the whole row.
    r.final_score = "-1-2%";
    std::string raw = matrix_of(plain({r}));
    EXPECT_NE(raw.find("\r\n\"'-1-2\"\r\n"), std::string::npos) << raw;
    r.final_score = "-5.00%";
    raw = matrix_of(plain({r}));
    EXPECT_NE(raw.find("\r\n-5.00\r\n"), std::string::npos) << raw;
}

// Byte for byte: a score file without records, and one whose last record ends before
// its table (told by the first pass's look-ahead and again by the second pass).
TEST_F(ExportTest, NoRecordsAndALastRecordWithoutATable) {
    // With no records the ten field rows are still written, each empty, and no question rows
    // follow. The summary of such a file is empty altogether.
    EXPECT_EQ(matrix_of("some notes\r\nnothing else\r\n"), "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
    EXPECT_TRUE(messages().empty());

    std::string bob = plain({sample_record("Bob", 2)});
    // Bob's fields are complete but the file ends before his table. The search runs into the end
    // of the file and says so; "Answer matrix was not found" is for a search that meets another
    // record.
    const std::string input = plain({sample_record("Ann", 2)}) + bob.substr(0, bob.find("\r\nAnswers:"));
    EXPECT_EQ(matrix_of(input),
              "\"Ann\",\"Bob\"\r\n"
              "\"Capitals\",\"Capitals\"\r\n"
              "87.50,87.50\r\n"
              "\"B\",\"B\"\r\n"
              "\"03/04/26\",\"03/04/26\"\r\n"
              "\"15:05\",\"15:05\"\r\n"
              "\"Completed\",\"Completed\"\r\n"
              "2,2\r\n"
              "754,754\r\n"
              "\"\",\"\"\r\n"
              "3,0\r\n"
              "2,0\r\n");
    EXPECT_EQ(messages(), (std::vector<std::vector<std::string>>{{"Premature end-of-file on score file"},
                                                                  {"Premature end-of-file on score file"}}));
}

// A writer stopped half-way leaves a record without its end; the next record's
// "Student Name:" then follows on the same line. That record is its own, in both
// exports and in either form, and the cut-off one is said; a student's answer that
// holds the label is no record.
TEST_F(ExportTest, ARecordAfterACutOffOneIsItsOwn) {
    ScoreRecord bob = sample_record("Bob", 3, true);
    // Score, grade and cells differ from Ann's 87.50, B and codes 3, 2, 1, so values mixed up
    // between the two records would show. These cells give the codes 2, 2 and 3.
    bob.final_score = "33.33%";
    bob.grade = "F";
    bob.cells = {"---", "---", "10.00"};
    const std::string ann = plain({sample_record("Ann", 3, true)});
    // The three places a record can break off here: in a field line, in a table row and in an
    // answer.
    for (const char* cut_in : {"Final Score:          87", "0001-0010  10.00   -", " Entered:     a0"}) {
        for (bool scramble : {false, true}) {
            SCOPED_TRACE(std::string(cut_in) + (scramble ? ", scrambled" : ""));
            // The cut keeps the searched text and nothing after it, not even a line end, so Bob's
            // name label lands on the same line.
            std::string cut = ann.substr(0, ann.find(cut_in) + std::strlen(cut_in));
            std::string input = cut + plain({bob});
            // The cut is measured in the plain text and applied to the scrambled one, which works
            // because scrambling keeps a byte for each byte.
            if (scramble) input = scrambled({sample_record("Ann", 3, true)}).substr(0, cut.size()) + scrambled({bob});
            messages().clear();
            Rows summary = parse_csv(summary_of(input));
            ASSERT_EQ(summary.size(), 3u);
            EXPECT_EQ(summary[1][0], "Ann");
            EXPECT_EQ(summary[2][0], "Bob");
            EXPECT_EQ(summary[2][2], "33.33");
            EXPECT_EQ(summary[2][3], "F");
            EXPECT_EQ(messages(), (std::vector<std::vector<std::string>>{{"Record cut short in score file", "Ann"}}));
            messages().clear();
            Rows matrix = parse_csv(matrix_of(input));
            ASSERT_EQ(matrix.size(), 10u + 3u * 2);
            EXPECT_EQ(matrix[0], (std::vector<std::string>{"Ann", "Bob"}));
            EXPECT_EQ(matrix[2][1], "33.33");
            EXPECT_EQ(code_row(matrix, 0, true)[1], "2");
            EXPECT_EQ(code_row(matrix, 2, true)[1], "3");
            // Besides what the table searches meet (Ann's table may be gone), said once.
            const std::vector<std::string> said{"Record cut short in score file", "Ann"};
            EXPECT_EQ(std::count(messages().begin(), messages().end(), said), 1);
        }
    }
    // An answer that reads "xStudent Name: Eve" is an answer, not Eve's record.
    ScoreRecord r = sample_record("Ann", 3, true, 40);
    // The label stands in the middle of a line here too, just as after a cut record, so its place
    // on the line is not enough to start a new record.
    r.entered[0] = "xStudent Name: Eve";
    messages().clear();
    Rows summary = parse_csv(summary_of(plain({r, bob})));
    EXPECT_EQ(summary.size(), 3u);
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(answer_row(parse_csv(matrix_of(plain({r}))), 0)[0], "xStudent Name: Eve");
}

TEST_F(ExportTest, BadInputIsExportedAsFarAsItGoes) {
    // Both records have the same text layout, so below find() hits Ann's part and rfind() Bob's.
    std::string whole = plain({sample_record("Ann", 12, true), sample_record("Bob", 12, true)});
    struct Case {
        const char* what;
        std::string input;
        std::vector<std::vector<std::string>> messages;
        size_t records;
        size_t whole_record;   // the one whose table is all there
    } cases[] = {
        {"truncated in the middle of a record's fields", whole.substr(0, whole.rfind("Grade:")),
         {{"Premature end-of-file on score file"}}, 2, 0},
        {"a record without its table",
         whole.substr(0, whole.find("\r\nAnswers:")) + whole.substr(whole.rfind("Student Name:")),
         {{"Answer matrix was not found"}, {"Answer matrix was not found"}}, 2, 1},
        {"ending inside the table search", whole.substr(0, whole.rfind("Answers:")),
         {{"Premature end-of-file on score file"}}, 2, 0},
        {"ending where an Entered row is due", whole.substr(0, whole.rfind(" Entered:")),
         {{"Premature end-of-file on score file"}}, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages().clear();
        Rows summary = parse_csv(summary_of(c.input));
        Rows matrix = parse_csv(matrix_of(c.input));
        EXPECT_EQ(messages(), c.messages);
        EXPECT_EQ(summary.size(), c.records + 1);
        ASSERT_EQ(matrix.size(), 10u + 12u * 2);
        EXPECT_EQ(matrix[0], (std::vector<std::string>{"Ann", "Bob"}));
        // The other record may have lost its table or part of it, so codes and answers are checked
        // in the column of the complete one: question 1 has code 3 and question 5 the answer a4.
        EXPECT_EQ(code_row(matrix, 0, true)[c.whole_record], "3");
        EXPECT_EQ(answer_row(matrix, 4)[c.whole_record], "a4");
    }

    // Binary junk, plain and looking scrambled: no crash, whatever it holds.
    std::string junk;
    // A fixed seed gives the same junk on every run, so a failure can be repeated. The unsigned
    // arithmetic wraps around by definition, and the shift takes the higher bits because the low
    // ones of such a generator repeat quickly.
    unsigned state = 12345;
    for (int i = 0; i < 200000; ++i) {
        state = state * 1103515245u + 12345u;
        junk.push_back(char(state >> 16));
        // Planted 201 times, so the junk gets past the search for a record and reaches the parsing
        // of fields and table rows.
        if (i % 997 == 0) junk += "\nStudent Name: x\n0001-0010 ";
    }
    // The second input starts with the byte that marks a scrambled file, so the same junk also
    // goes through unscrambling.
    for (const std::string& input : std::vector<std::string>{junk, std::string(1, char(SCRAMBLED_S)) + junk}) {
        messages().clear();
        // The text returned is ignored, but both helpers still expect the export to report
        // success.
        summary_of(input);
        matrix_of(input);
    }
}

TEST_F(ExportTest, FilesAndTheirFailures) {
    TempDir dir;
    const std::string scr = dir.file("quiz.scr"), prn = dir.file("quiz.PRN");
    std::string path;
    EXPECT_FALSE(export_score_summary(scr, &path, nullptr));
    // The output path is filled in even when the export fails: the score file's name with PRN as
    // its extension.
    EXPECT_EQ(path, prn);
    EXPECT_EQ(messages().back(), (std::vector<std::string>{"Input file not found", scr}));
    write_bytes(scr, "");
    EXPECT_FALSE(export_score_file(scr, &path, nullptr));
    EXPECT_EQ(messages().back(), (std::vector<std::string>{"Input file is empty", scr}));
    EXPECT_FALSE(exists(prn));

    // Written next to the score file, replacing an older export; the case of the name
    // is kept and the work file is gone afterwards.
    write_bytes(scr, scrambled({sample_record("Ann", 3), sample_record("Bob", 3)}));
    write_bytes(prn, "old export");
    messages().clear();
    ASSERT_TRUE(export_score_file(scr, &path, nullptr));
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(parse_csv(read_bytes(prn))[0], (std::vector<std::string>{"Ann", "Bob"}));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"quiz.PRN", "quiz.scr"}));
    ASSERT_TRUE(export_score_summary(scr, &path, nullptr));
    // Both exports write to the same .PRN, so the summary has replaced the full export: a header
    // and two records.
    EXPECT_EQ(parse_csv(read_bytes(prn)).size(), 3u);

    // A failing write of the work file ends the export; the older .PRN stays.
    static int fail_after;
    // Static, so the lambda below can use both counters without capturing anything.
    static int writes;
    writes = 0;
    file_ops.write = [](int fd, const void* b, size_t n) -> ssize_t {
        // With fail_after 0 the first write fails; with 1 the first goes through and the second
        // fails.
        if (++writes > fail_after) {
            errno = ENOSPC;
            return -1;
        }
        return ::write(fd, b, n);
    };
    std::string before = read_bytes(prn);
    for (int after : {0, 1}) {
        fail_after = after;
        // The count has to start again each turn; left at 1 from the turn before, it would make
        // the first write fail once more and the second would go untested.
        writes = 0;
        messages().clear();
        EXPECT_FALSE(export_score_file(scr, &path, nullptr));
        ASSERT_FALSE(messages().empty());
        // The first write is pass 1's records, the second pass 2's cells.
        EXPECT_EQ(messages().back(), std::vector<std::string>{"Write error on temporary file"});
        EXPECT_EQ(read_bytes(prn), before);
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"quiz.PRN", "quiz.scr"}));
    }
    reset_file_ops();
}

// The CSV as a spreadsheet reads it: Python's csv module, one column per field.
TEST_F(ExportTest, PythonCsvModuleReadsOneColumnPerField) {
    if (std::system("python3 -c 'import csv' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    TempDir dir;
    ScoreRecord a = sample_record("Ann \"Nan\", Lee", 12, true);
    a.administrator = "Ren\x82";
    a.entered[0] = "x,\"y\"";
    ScoreRecord b = sample_record("Bob", 3, true);
    write_bytes(dir.file("q.scr"), plain({a, b}));
    ASSERT_TRUE(export_score_summary(dir.file("q.scr"), nullptr, nullptr));
    // Read before the next export, which writes over the same q.PRN.
    const std::string summary = read_bytes(dir.file("q.PRN"));
    write_bytes(dir.file("summary.csv"), summary);
    ASSERT_TRUE(export_score_file(dir.file("q.scr"), nullptr, nullptr));
    write_bytes(dir.file("full.csv"), read_bytes(dir.file("q.PRN")));
    // The script must not contain a closing parenthesis directly followed by a double quote, which
    // would end the raw string. It skips spaces after commas because the header has them. Row 11
    // holds the first answers; row 32 holds the codes of question 12, which is 0 for Ann by the
    // sample and 0 for Bob, who has three questions.
    write_bytes(dir.file("check.py"), R"(import csv, sys
d = sys.argv[1]
with open(d + '/summary.csv', newline='', encoding='utf-8') as f:
    rows = list(csv.reader(f, skipinitialspace=True))
assert rows[0] == ['Student', 'Database', 'Score', 'Grade', 'Termination', 'Month', 'Day',
                   'Year', 'Hour', 'Minute', 'Time', 'Administrator'], rows[0]
assert [len(r) for r in rows] == [12, 12, 12], rows
assert rows[1][0] == 'Ann "Nan", Lee' and rows[1][11] == 'Ren\u00e9', rows[1]
with open(d + '/summary.csv', newline='', encoding='utf-8') as f:
    assert [len(r) for r in csv.reader(f)] == [12, 12, 12]
with open(d + '/full.csv', newline='', encoding='utf-8') as f:
    rows = list(csv.reader(f))
assert len(rows) == 10 + 12 * 2, len(rows)
assert all(len(r) == 2 for r in rows), [len(r) for r in rows]
assert rows[0] == ['Ann "Nan", Lee', 'Bob'], rows[0]
assert rows[11] == ['x,"y"', 'a0'], rows[11]
assert rows[10 + 2 * 11] == ['0', '0'] and rows[10 + 2 * 2] == ['1', '1'], rows
print('ok')
)");
    // Error output is joined to the normal output, so a failed Python assertion appears in the
    // test's message.
    std::string command = "python3 " + dir.file("check.py") + " " + dir.path + " 2>&1";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buffer[4096];
    std::string output;
    while (size_t n = fread(buffer, 1, sizeof buffer, p)) output.append(buffer, n);
    // The exit status is 0 when no assertion in the script failed; the text "ok" then shows that
    // it ran to its last line.
    EXPECT_EQ(pclose(p), 0) << output;
    EXPECT_EQ(output, "ok\n");
}

}  // namespace
