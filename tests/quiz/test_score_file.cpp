// The score record, byte for byte against the files in data/, its scrambled form, and
// the failures that must not lose a record silently.
#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "data/saved_quiz.h"
#include "quiz/score_entry.h"
#include "formats/score_record.h"
#include "tests/data/quiz_fixture.h"
#include "platform/fileio.h"
#include "tests/data/quiz_fixture.h"

using namespace quiztest;

namespace {

// Runs quiz definitions through the compiler and the database, hands made-up results to the score
// writer, and compares the resulting file with reference texts. The fixture compiles and opens a
// quiz in a temporary directory that is also the working directory; each test then fills bit sets
// for closed, answered and correct questions, wraps them in an outcome with fixed times, and
// writes it. The database has to be open before a record is written, because the record depends on
// it for grades, names and the score file path. Other tests replace single file operations to make
// the write fail, or call the target check and the text formatters directly.
constexpr time_t STARTED = 778950309;   // Wednesday 7 September 1994, 15:05:09 UTC

// The weights are 1 for France (the default), 2 for Italy and 1 for Spain, 4 in all. With only
// France right, 1 of 4 points is 25%, which misses 90 and 50 and falls to the line "0 F".
const char* CAPITALS = R"(N=
Capitals
F=
capitals
G=
90 A
50 B
0 F
Q=
Capital of France?
A=
Paris
W=
2
Q=
Capital of Italy?
A=
Rome
W=
1
Q=
Capital of Spain?
A=
Madrid
)";

// The reference texts hold @DIR@ where a record names the test's temporary directory, which
// differs from run to run. Only the first occurrence is replaced; the 5 is the length of the
// marker. An empty reference is reported under its own name, so it is not mistaken for a wrong
// record.
std::string expected_file(const std::string& name, const std::string& dir) {
    std::string text = read_bytes(std::string(NORV_TESTDATA) + "/" + name);
    EXPECT_FALSE(text.empty()) << name;
    size_t at = text.find("@DIR@");
    if (at != std::string::npos) text.replace(at, 5, dir);
    return text;
}

// Owns three bit sets of n questions and destroys them with itself. Pass it by reference: a copy
// would hold the same pointers and destroy the sets a second time.
struct QuizSetsOf {
    BitSet* closed;
    BitSet* answered;
    BitSet* correct;
    explicit QuizSetsOf(int n)
        : closed(bitset_create(n)), answered(bitset_create(n)), correct(bitset_create(n)) {}
    ~QuizSetsOf() {
        bitset_destroy(closed);
        bitset_destroy(answered);
        bitset_destroy(correct);
    }
    // Question numbers count from 0. Bits are only added, so repeated calls accumulate.
    void mark(BitSet* set, std::initializer_list<int> questions) {
        for (int q : questions) bitset_set(set, q, 1);
    }
};

struct ScoreFileTest : QuizTest {
    TempDir dir;
    char saved_cwd[4096];
    void SetUp() override {
        QuizTest::SetUp();
        // Records print local times, so the zone is fixed to match the reference texts on every
        // machine; tzset makes the C library take up the changed variable.
        setenv("TZ", "UTC", 1);
        tzset();
        ASSERT_NE(getcwd(saved_cwd, sizeof saved_cwd), nullptr);
        ASSERT_EQ(chdir(dir.path.c_str()), 0);   // score file names are relative
    }
    void TearDown() override {
        // Real file operations come back first, so a fault left by a test that stopped early
        // cannot reach the base class's clean-up or the next test. The working directory is
        // restored while the temporary one still exists, as members are destroyed only after
        // TearDown.
        reset_file_ops();
        QuizTest::TearDown();
        ASSERT_EQ(chdir(saved_cwd), 0);
    }
    // The name is given without extension: "capitals" is compiled from capitals.def and opened as
    // capitals.NV. Any message shown on the way counts as a failure, so tests start with an empty
    // message list.
    void open_quiz(const std::string& definition, const std::string& name) {
        ASSERT_FALSE(compile_quiz(dir, definition, name + ".def").empty());
        ASSERT_TRUE(open_database(dir.file(name).c_str(), ".NV", true, nullptr));
        ASSERT_TRUE(messages().empty());
    }
    // The outcome borrows the bit sets, so they must outlive the write. 754 seconds are 12:34,
    // which puts completion at 15:17:43. Tests change single members of the result for their own
    // case.
    QuizOutcome record(const QuizSetsOf& sets, uint32_t points) {
        QuizOutcome r;
        r.student = "Ann Smith";
        r.termination = "Completed";
        r.points = points;
        r.started = STARTED;
        r.completed = STARTED + 754;
        r.elapsed = 754;
        r.closed_set = sets.closed;
        r.answered_set = sets.answered;
        r.correct_set = sets.correct;
        return r;
    }
};

// The capitals quiz: France right, Italy wrong, Spain not answered.
struct Capitals : QuizSetsOf {
    // The closed set stays empty: no question was left out or had its answer shown.
    Capitals() : QuizSetsOf(3) {
        mark(answered, {0, 1});
        mark(correct, {0});
    }
};

TEST_F(ScoreFileTest, PlainRecord) {
    open_quiz(CAPITALS, "capitals");
    write_bytes(dir.file("capitals.SAV"), "saved");
    Capitals sets;
    EXPECT_TRUE(write_quiz_score(record(sets, 1)));
    EXPECT_TRUE(messages().empty());
    const std::string expected = expected_file("plain.scr", dir.path);
    EXPECT_EQ(read_bytes(dir.file("capitals.SCR")), expected);
    EXPECT_FALSE(exists(dir.file("capitals.SAV"))) << "a finished quiz removes its saved quiz";

    // A second record is appended after the first.
    EXPECT_TRUE(write_quiz_score(record(sets, 1)));
    // The second record follows directly, with nothing between the two and no file heading.
    EXPECT_EQ(read_bytes(dir.file("capitals.SCR")), expected + expected);
}

TEST_F(ScoreFileTest, ScrambledRecordDecodesToThePlainOne) {
    open_quiz("E=\n" + std::string(CAPITALS), "capitals");
    ASSERT_TRUE(score_scrambled());
    Capitals sets;
    EXPECT_TRUE(write_quiz_score(record(sets, 1)));
    const std::string scrambled = read_bytes(dir.file("capitals.SCR"));
    ASSERT_FALSE(scrambled.empty());
    EXPECT_EQ(uint8_t(scrambled[0]), SCRAMBLED_S);
    // If the key left the letter unchanged, the check above would also pass on a plain file.
    EXPECT_NE(SCRAMBLED_S, uint8_t('S'));
    // The decode utility: XOR every byte with the key, write each line feed as CR LF.
    std::string decoded;
    for (char c : scrambled) {
        char plain = char(uint8_t(c) ^ SCORE_KEY_BYTE);
        // The decoder adds a CR before each line feed, so one already in the record would come out
        // doubled and differ from the plain text.
        EXPECT_NE(plain, '\r') << "scrambled records carry bare line feeds";
        if (plain == '\n') decoded += '\r';
        decoded += plain;
    }
    EXPECT_EQ(decoded, expected_file("plain.scr", dir.path));
}

TEST_F(ScoreFileTest, AdministratorAndConvertedName) {
    open_quiz("K=\n" + std::string(CAPITALS), "capitals");
    Capitals sets;
    QuizOutcome r = record(sets, 1);
    // The blank after \x82 also ends the hex escape; a hex digit there would be read as part of
    // it.
    r.student = "Ren\x82 Dupont";   // e acute in the PC character set
    r.administrator = "Mr Jones";
    r.termination = "ABORTED";
    EXPECT_TRUE(write_quiz_score(r));
    EXPECT_EQ(read_bytes(dir.file("capitals.SCR")), expected_file("admin.scr", dir.path));
}

TEST_F(ScoreFileTest, KeepAnswersAddsTheEnteredRowCutToTheExportLength) {
    open_quiz("V=\n" + std::string(CAPITALS), "capitals");
    Capitals sets;
    store_set_answer(0, "Paris");
    // A wrong entry for Rome, in keeping with the correct set. Spain gets no stored answer.
    store_set_answer(1, "Barcelona");
    EXPECT_TRUE(write_quiz_score(record(sets, 1)));
    EXPECT_EQ(read_bytes(dir.file("capitals.SCR")), expected_file("keep_answers.scr", dir.path));
}

TEST_F(ScoreFileTest, TwelveQuestionsGiveTwoRowsWithBlankClosedCells) {
    open_quiz("N=\nTwelve\nF=\ntwelve\nG=\n50 PASS\n0 FAIL\nL=\n10\n" + numbered_quiz(12),
              "twelve");
    QuizSetsOf sets(12);
    // All three are in the answered set as well, so the sets mark a left-out question and a shown
    // answer in the same way.
    sets.mark(sets.closed, {3, 11, 6});   // 3 and 11 left out, 6 had its answer shown
    sets.mark(sets.answered, {0, 1, 2, 3, 4, 6, 11});
    sets.mark(sets.correct, {0, 1, 2});
    // No quiz is started here to leave questions out, so the total is set by hand: 12 questions
    // less 2 make 10. The 3 points are then 30%, under the 50 needed for PASS.
    set_total_weight(10);
    EXPECT_TRUE(write_quiz_score(record(sets, 3)));
    EXPECT_EQ(read_bytes(dir.file("twelve.SCR")), expected_file("twelve.scr", dir.path));
}

TEST_F(ScoreFileTest, NoGradeTableAndNoNames) {
    open_quiz("F=\nnogrades\n" + numbered_quiz(4), "nogrades");
    QuizSetsOf sets(4);
    sets.mark(sets.answered, {0, 1, 2, 3});
    sets.mark(sets.correct, {0, 1, 2});
    QuizOutcome r = record(sets, 3);
    r.student = "";
    r.termination = "TIME LIMIT";
    EXPECT_TRUE(write_quiz_score(r));
    EXPECT_EQ(read_bytes(dir.file("nogrades.SCR")), expected_file("no_grades.scr", dir.path));
}

TEST_F(ScoreFileTest, ScoreBelowEveryThresholdGetsTheLastGrade) {
    // The weights 21 and 29 total 50, so 21 points are 42%. That is under the lowest threshold,
    // 50, and with no "0" line in the table the last grade, B, applies.
    open_quiz("N=\nCapitals\nF=\nbelow\nG=\n90 A\n50 B\nW=\n21\nQ=\nq\nA=\na\nW=\n29\nQ=\nq\nA=\na\n",
              "below");
    QuizSetsOf sets(2);
    sets.mark(sets.answered, {0, 1});
    sets.mark(sets.correct, {0});
    EXPECT_TRUE(write_quiz_score(record(sets, 21)));
    EXPECT_EQ(read_bytes(dir.file("below.SCR")), expected_file("below.scr", dir.path));
}

TEST_F(ScoreFileTest, WithoutScoreFileNothingIsWrittenButTheSavedQuizGoes) {
    open_quiz(numbered_quiz(2), "plain");
    write_bytes(dir.file("plain.SAV"), "saved");
    QuizSetsOf sets(2);
    // Having no score file is not a failure: the call still returns true.
    EXPECT_TRUE(write_quiz_score(record(sets, 0)));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"plain.NV", "plain.def"}));
    EXPECT_TRUE(messages().empty());
}

// A relative score file name belongs to the database's directory, wherever the
// program was started.
TEST_F(ScoreFileTest, ARelativeScoreFileLiesBesideTheDatabase) {
    open_quiz(CAPITALS, "capitals");
    // While the working directory is the database's own, both ways of resolving the name agree.
    // Reopening from another directory tells them apart.
    close_database();
    TempDir elsewhere;
    ASSERT_EQ(chdir(elsewhere.path.c_str()), 0);
    ASSERT_TRUE(open_database(dir.file("capitals").c_str(), ".NV", true, nullptr));
    EXPECT_EQ(score_file_path(), dir.file("capitals.SCR"));
    Capitals sets;
    EXPECT_TRUE(write_quiz_score(record(sets, 1)));
    EXPECT_NE(read_bytes(dir.file("capitals.SCR")).find("Student Name:"), std::string::npos);
    EXPECT_EQ(elsewhere.entries(), std::vector<std::string>{});
}

// Records go only into a score file: a .SCR name, and a file that is new, empty or
// begins with a record. Anything else stays byte for byte and the student is told.
TEST(ScoreFileTarget, OnlyAScoreFileTakesRecords) {
    TempDir dir;
    std::string scrambled_start = "Student Name:";
    for (char& c : scrambled_start) c = char(uint8_t(c) ^ SCORE_KEY_BYTE);
    struct Case {
        const char* name;
        const char* contents;   // null: no such file
        bool takes;
    };
    // The cases keep bare pointers, so this string needs a name and must live as long as the
    // table.
    const std::string scrambled = scrambled_start + "\x87\x87";
    // Name and contents must both fit: .bashrc begins like a record and is refused for its name,
    // while bashrc.SCR is refused for its text. A beginning cut off inside "Student Name:" is not
    // enough, and .SCR must come last, in either case.
    const std::vector<Case> cases = {
        {"new.SCR", nullptr, true},
        {"empty.SCR", "", true},
        {"plain.SCR", "Student Name:         Ann\r\n", true},
        {"scrambled.SCR", scrambled.c_str(), true},
        {"lower.scr", "Student Name:         Ann\r\n", true},
        {"bashrc.SCR", "alias ls='rm -rf ~'\n", false},
        {"short.SCR", "Stud", false},
        {"student.SCR", "Student Nam", false},
        {".bashrc", "Student Name: but no score file name\n", false},
        {"notes.SCR.txt", "", false},
        {"noext", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.contents != nullptr) write_bytes(dir.file(c.name), c.contents);
        EXPECT_EQ(score_file_takes_records(dir.file(c.name)), c.takes);
    }
    mkdir(dir.file("dir.SCR").c_str(), 0755);
    EXPECT_FALSE(score_file_takes_records(dir.file("dir.SCR")));
    // Through a link of the user's: the file it names decides.
    ASSERT_EQ(symlink(dir.file("bashrc.SCR").c_str(), dir.file("link.SCR").c_str()), 0);
    EXPECT_FALSE(score_file_takes_records(dir.file("link.SCR")));
}

TEST_F(ScoreFileTest, AFileThatHoldsNoRecordsIsLeftByteForByte) {
    open_quiz(CAPITALS, "capitals");
    const std::string profile = "PATH=$PATH:~/bin\n";
    write_bytes(dir.file("capitals.SCR"), profile);
    Capitals sets;
    EXPECT_FALSE(write_quiz_score(record(sets, 1)));
    EXPECT_EQ(read_bytes(dir.file("capitals.SCR")), profile);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0], (std::vector<std::string>{"Unable to update score file",
                                                       dir.file("capitals.SCR"),
                                                       "Please report score manually"}));
}

// A record that cannot be written whole is reported, never lost silently, and leaves
// no part of itself in the file.
TEST_F(ScoreFileTest, FailuresAreReportedAndLeaveNoHalfRecord) {
    open_quiz(CAPITALS, "capitals");
    Capitals sets;
    const std::vector<std::string> message = {"Unable to update score file",
                                              dir.file("capitals.SCR"),
                                              "Please report score manually"};
    ASSERT_TRUE(write_quiz_score(record(sets, 1)));
    // The file already holds one good record, so each fault must leave exactly these bytes.
    const std::string one = read_bytes(dir.file("capitals.SCR"));

    struct Fault {
        const char* what;
        std::function<void()> arrange;
    };
    const std::vector<Fault> faults = {
        {"disk full after part of the record",
         [] {
             // Half the bytes really reach the file, so they have to be taken out again. Retrying
             // the rest cannot finish the record either: for a last single byte, 1 / 2 asks for 0
             // bytes.
             file_ops.write = [](int fd, const void* data, size_t size) -> ssize_t {
                 return ::write(fd, data, size / 2);
             };
         }},
        {"write error",
         [] {
             file_ops.write = [](int, const void*, size_t) -> ssize_t {
                 errno = EIO;
                 return -1;
             };
         }},
        {"fsync error",
         [] {
             // By now the whole record may be in the file, yet it still counts as failed and must
             // be removed.
             file_ops.fsync = [](int) {
                 errno = EIO;
                 return -1;
             };
         }},
        {"cannot be opened",
         [] {
             file_ops.open = [](const char*, int, mode_t) {
                 errno = EROFS;
                 return -1;
             };
         }},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.what);
        // The saved quiz is removed even when the record fails, so every round needs a new one.
        write_bytes(dir.file("capitals.SAV"), "saved");
        messages().clear();
        f.arrange();
        EXPECT_FALSE(write_quiz_score(record(sets, 1)));
        // Restored before the checks, so that they read the real file and the next fault acts
        // alone.
        reset_file_ops();
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_EQ(messages()[0], message);
        EXPECT_EQ(read_bytes(dir.file("capitals.SCR")), one);
        EXPECT_FALSE(exists(dir.file("capitals.SAV")));
    }

    // A score file the student may not write.
    ASSERT_EQ(chmod(dir.file("capitals.SCR").c_str(), 0444), 0);
    messages().clear();
    // Root may write despite mode 0444, so the refusal can be tested only as another user.
    if (geteuid() != 0) {
        EXPECT_FALSE(write_quiz_score(record(sets, 1)));
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_EQ(messages()[0], message);
    }
}

TEST(ScoreTexts, LongDatesAndElapsedTimes) {
    setenv("TZ", "UTC", 1);
    tzset();
    struct Case {
        time_t time;
        const char* text;
    };
    // Midnight and noon both show hour 12, told apart by am and pm. Day and hour have no leading
    // zero, minutes and seconds do. For example, 946771205 is 86405 seconds after the start of
    // 2000: one day and 5 seconds, January 2, 12:00:05 am.
    const Case cases[] = {
        {STARTED, "Wednesday, September 7, 1994, 3:05:09 pm"},
        {946771205, "Sunday, January 2, 2000, 12:00:05 am"},
        {946815000, "Sunday, January 2, 2000, 12:10:00 pm"},
        {946857599, "Sunday, January 2, 2000, 11:59:59 pm"},
        {946944000, "Tuesday, January 4, 2000, 12:00:00 am"},
        {947116800, "Thursday, January 6, 2000, 12:00:00 am"},
        {946684800, "Saturday, January 1, 2000, 12:00:00 am"},
        {951825600, "Tuesday, February 29, 2000, 12:00:00 pm"},
    };
    for (const Case& c : cases) EXPECT_STREQ(format_long_date(c.time), c.text);
    EXPECT_EQ(score_elapsed_text(0), "00:00:00");
    EXPECT_EQ(score_elapsed_text(754), "00:12:34");
    // 359999 is 100 * 3600 - 1, the last value whose hours fit two digits. From 360000 on a fixed
    // text of the same 8 characters takes its place.
    EXPECT_EQ(score_elapsed_text(359999), "99:59:59");
    EXPECT_EQ(score_elapsed_text(360000), ">100 hrs");
}

}  // namespace
