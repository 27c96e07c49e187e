// nv list, nv decode and nv export: the files of the Utilities commands, byte for byte,
// made through the same functions the interactive commands call.
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

#include "listing/listing.h"
#include "data/fixed_text.h"
#include "scores/score_export.h"
#include "scores/score_file.h"
#include "tests/nv/nv_test_support.h"
#include "platform/text_writer.h"

namespace {

// Builds a completed record whose figures agree with each other: one point of two is 50.00%, and
// the end time is the start plus the elapsed seconds. Only the path, the student and the
// scrambling vary, so a plain and a scrambled file made from it hold the same records and can be
// compared after decoding.
ScoreRecord record_of(const std::string& score_file, const char* student, bool scrambled) {
    ScoreRecord r;
    r.student = student;
    r.title = "Capitals \"of\" Europe";
    r.final_score = "50.00%";
    r.grade = "B";
    r.termination = "Completed";
    r.started = 946771205;
    r.completed = 946771205 + 754;
    r.elapsed = 754;
    r.database_path = "/srv/quiz/capitals.NV";
    r.question_count = 2;
    r.possible_points = 2;
    r.points = 1;
    // Cells and entered answers run in parallel by question: "Paris" earned 1.00, "Milan" is the
    // wrong answer marked "---".
    r.cells = {"1.00", "---"};
    r.keep_answers = true;
    r.entered = {"Paris", "Milan"};
    r.score_file = score_file;
    r.scrambled = scrambled;
    return r;
}

// Adds two records to one file, in a fixed order. A failed assertion leaves only this helper, not
// the test that called it; gtest's ASSERT macros also need it to return void.
void write_records(const std::string& path, bool scrambled) {
    // The hex escape ends at the blank; a hex digit directly after it would be taken into the
    // escape. The byte is outside ASCII, so the comparisons also cover a name that is not plain
    // ASCII.
    for (const char* student : {"Ann Smith", "Ren\x82 Dupont"})
        ASSERT_TRUE(write_score_record(record_of(path, student, scrambled)));
}

TEST(NvList, TheListingIsTheInteractiveCommandsOwn) {
    NvSandbox box;
    write_text(box.path("DEMO1.DEF"), read_text(dist_path("DEMO1.DEF")));
    ASSERT_EQ(box.nv({"compile", "-q", "DEMO1.DEF"}).status, 0);
    TextWriter expected;
    // The heading comes from the same two functions as the program's own; any other text here
    // would break the byte comparison.
    ListingHeading heading{program_title_line(), program_heading_line()};
    ASSERT_TRUE(write_listing(box.path("DEMO1.NV").c_str(), heading, expected, nullptr));
    // Without this, an empty listing would match a program that printed nothing.
    ASSERT_FALSE(expected.text.empty());

    ProgramOutcome out = box.nv({"list", box.path("DEMO1.NV")});
    EXPECT_EQ(out.status, 0) << out.err;
    EXPECT_EQ(out.out, expected.text);
    ProgramOutcome file = box.nv({"list", "-o", "demo.LST", box.path("DEMO1.NV")});
    EXPECT_EQ(file.status, 0) << file.err;
    EXPECT_EQ(file.out, "");
    EXPECT_EQ(read_text(box.path("demo.LST")), expected.text);

    // A damaged database: the loader's message, status 1, an older listing kept.
    write_text(box.path("bad.NV"), "not a database");
    write_text(box.path("bad.LST"), "older listing");
    ProgramOutcome bad = box.nv({"list", "-o", "bad.LST", "bad.NV"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("nv: Unable to load database file"), std::string::npos) << bad.err;
    // An output file opened for writing before the database had loaded would be empty by now.
    EXPECT_EQ(read_text(box.path("bad.LST")), "older listing");
    // Status 2 stands for a wrong command line, status 1 for a well-formed one whose work fails,
    // here on a directory.
    EXPECT_EQ(box.nv({"list"}).status, 2);
    EXPECT_EQ(box.nv({"list", "."}).status, 1);
}

// A message box of several lines is one line on standard error: a sentence running over
// two lines joined with a blank, a file name set off with ": ".
TEST(NvList, AMessageOfSeveralLinesReadsAsItsSentences) {
    NvSandbox box;
    write_text(box.path("enc.def"), "F=\nenc\nE=\nQ=\nOne?\nA=\none\n");
    ASSERT_EQ(box.nv({"compile", "-q", "enc.def"}).status, 0);
    write_text(box.path("enc.SCR"), "");   // plain: the database's scrambling is overridden
    ProgramOutcome o = box.nv({"list", "-o", "enc.LST", "enc.NV"});
    // The overridden mode is only a notice: the listing is still made and the status stays 0,
    // though standard error is not empty.
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err,
              "nv: Existing score file encryption mode is incompatible with this database. The "
              "database encryption mode has been overridden. Score file encryption is now "
              "disabled.\n");

    write_text(box.path("bad.NV"), "not a database");
    // The argument is relative, but the message names the database by its full path.
    EXPECT_EQ(box.nv({"list", "-o", "bad.LST", "bad.NV"}).err,
              "nv: Unable to load database file: " + box.path("bad.NV") + "\n");
}

TEST(NvDecode, AScrambledFileBecomesThePlainRecordsWithItsBackup) {
    NvSandbox box;
    write_records(box.path("plain.SCR"), false);
    write_records(box.path("quiz.SCR"), true);
    // Read before decoding, which rewrites quiz.SCR in place; the backup is compared with these
    // bytes.
    const std::string scrambled = read_text(box.path("quiz.SCR"));
    // If scrambling changed nothing, the comparison after decoding would prove nothing.
    ASSERT_NE(scrambled, read_text(box.path("plain.SCR")));

    ProgramOutcome o = box.nv({"decode", "quiz.SCR"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(read_text(box.path("quiz.SCR")), read_text(box.path("plain.SCR")));
    EXPECT_EQ(read_text(box.path("quiz.BAK")), scrambled);

    // A plain file is left as it is.
    ProgramOutcome again = box.nv({"decode", "plain.SCR"});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("nv: Input file is not encoded: plain.SCR"), std::string::npos)
        << again.err;
    // The refusal has to come before the backup step, so no plain.BAK may appear.
    EXPECT_FALSE(std::ifstream(box.path("plain.BAK")).good());
    EXPECT_EQ(box.nv({"decode", "missing.SCR"}).status, 1);
    EXPECT_EQ(box.nv({"decode"}).status, 2);
}

TEST(NvExport, BothExportsAreTheInteractiveCommandsFiles) {
    NvSandbox box;
    write_records(box.path("quiz.SCR"), true);
    // The summary goes first, and the quiz.PRN that nv writes in that round is still there when
    // the full export is made in the second.
    for (bool full : {false, true}) {
        SCOPED_TRACE(full ? "full" : "summary");
        const char* kind = full ? "full" : "summary";
        // The interactive command's file, beside the score file.
        ASSERT_TRUE(full ? export_score_file(box.path("quiz.SCR"), nullptr, nullptr)
                         : export_score_summary(box.path("quiz.SCR"), nullptr, nullptr));
        const std::string expected = read_text(box.path("quiz.PRN"));
        ASSERT_FALSE(expected.empty());
        // The file must go before nv runs; left in place, it would satisfy the next comparison
        // even if nv wrote nothing.
        ASSERT_EQ(::remove(box.path("quiz.PRN").c_str()), 0);

        ProgramOutcome beside = box.nv({"export", kind, "quiz.SCR"});
        EXPECT_EQ(beside.status, 0) << beside.err;
        EXPECT_EQ(read_text(box.path("quiz.PRN")), expected);
        ProgramOutcome named = box.nv({"export", kind, "-o", "other.csv", "quiz.SCR"});
        EXPECT_EQ(named.status, 0) << named.err;
        EXPECT_EQ(read_text(box.path("other.csv")), expected);
        // An output name of "-" sends the export to standard output, which must then carry the
        // export's bytes and nothing else.
        ProgramOutcome piped = box.nv({"export", kind, "-o", "-", "quiz.SCR"});
        EXPECT_EQ(piped.status, 0) << piped.err;
        EXPECT_EQ(piped.out, expected);
    }
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    // The first three fail on the command line, with status 2; "all" is refused although quiz.SCR
    // exists. The last is well formed and fails only when the file is looked for, with status 1.
    const Case cases[] = {
        {{"export"}, 2, "nv: say summary or full"},
        {{"export", "all", "quiz.SCR"}, 2, "nv: unknown export 'all'"},
        {{"export", "full"}, 2, "nv: give one score file"},
        {{"export", "full", "missing.SCR"}, 1, "nv: Input file not found: missing.SCR"},
    };
    for (const Case& c : cases) {
        ProgramOutcome o = box.nv(c.args);
        EXPECT_EQ(o.status, c.status) << c.message;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    }
}

}  // namespace

namespace {

// An output name that is a FIFO or a device is never replaced by a renamed file.
TEST(NvList, AnOutputThatIsNoPlainFileIsRefusedAndLeftAsItIs) {
    NvSandbox box;
    write_text(box.path("DEMO1.DEF"), read_text(dist_path("DEMO1.DEF")));
    ASSERT_EQ(box.nv({"compile", "-q", "DEMO1.DEF"}).status, 0);
    ASSERT_EQ(mkfifo(box.path("pipe.LST").c_str(), 0600), 0);
    // Nobody reads the FIFO, so an ordinary blocking open for writing would wait for a reader; nv
    // has to refuse it without waiting.
    ProgramOutcome o = box.nv({"list", "-o", "pipe.LST", "DEMO1.NV"});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("nv: pipe.LST: cannot write"), std::string::npos) << o.err;
    struct stat st;
    // lstat looks at the name itself and follows no link, so a symbolic link put in the FIFO's
    // place would be noticed too.
    ASSERT_EQ(lstat(box.path("pipe.LST").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO was replaced";
}

}  // namespace
