// The database loader: what it reads, what it refuses, the subset, the mode lock and
// the score file's scrambling mode.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <random>

#include "hand_database.h"
#include "tests/compiler/database_cases.h"
#include "quiz_fixture.h"
#include "formats/score_record.h"
#include "platform/lists.h"
#include "platform/fileio.h"

using namespace quiztest;

namespace {

// Counts the entries of /proc/self/fd. The figure also takes in "." and ".." and the descriptor
// opendir itself holds, so it is too high by a constant amount. Only the comparison of two calls
// means anything: equal results say that nothing was left open in between.
int open_descriptors() {
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    while (readdir(d) != nullptr) ++n;
    closedir(d);
    return n;
}

// Overwrites two bytes in place and leaves the length alone, so offset + 2 must not exceed the
// size of the string. put_u16 supplies the byte order of the file format.
void put16(std::string& bytes, size_t offset, uint16_t v) {
    put_u16(reinterpret_cast<uint8_t*>(bytes.data()) + offset, v);
}
// The four-byte counterpart of put16: offset + 4 must lie within the string.
void put32(std::string& bytes, size_t offset, uint32_t v) {
    put_u32(reinterpret_cast<uint8_t*>(bytes.data()) + offset, v);
}

// Field positions in the file: the compiler tests' table.
using dbcases::AT_ANSWER_LENGTH;
using dbcases::AT_EXPORT_LENGTH;
using dbcases::AT_GRADE_COUNT;
using dbcases::AT_MODE_LOCK;
using dbcases::AT_QUESTION_COUNT;
using dbcases::AT_SAMPLE_LIMIT;
using dbcases::AT_TIME_LIMIT;
using dbcases::AT_TOTAL_WEIGHT;
using dbcases::AT_VERSION;
// The grade records start right behind the prefix and header. The question index follows the last
// grade, so its position depends on the number of grades in the file.
constexpr size_t AT_GRADES = DATABASE_GRADES_AT;

// Compared as one whole box, line by line, so a changed line break fails the test as surely as a
// changed word.
const char* const VERSION_MESSAGE[] = {
    "This database was created with a previous version of",
    "NORV, and is not compatible with this version. You",
    "must recompile the database to use it (all previous",
    "versions are source-compatible)."};

// Two grades and two questions; RefusesBadFiles computes its record positions from these counts. A
// directive works on the questions after it: W= 3 and P= stand between the two, so the first keeps
// weight 1 and its punctuation, while the second weighs 3 and loses it.
const char* DEMO = R"(N=
Capitals
F=
capitals
G=
90 A
50 B
Q=
What is the capital of France?
Say it in one word.
A=
Paris
Paree
H=
On the Seine.
W=
3
P=
Q=
What is the capital of Italy?
A=
Rome
)";

using DatabaseTest = QuizTest;

// Follows a quiz from its definition through the compiler into the loader, then checks each
// accessor against DEMO: first the header fields, then the per-question values, then the text,
// help and answers read from the file.
TEST_F(DatabaseTest, OpensACompiledQuizAndReadsEveryField) {
    TempDir dir;
    ASSERT_FALSE(compile_quiz(dir, DEMO, "capitals.def").empty());
    // The name without extension gets ".NV"; a name with two dots loses everything
    // from its first dot; the file is found without regard to case.
    for (std::string name : {"capitals", "capitals.old.def", "CAPITALS"}) {
        SCOPED_TRACE(name);
        // The extension is passed in lower case here, yet the path reported afterwards has the
        // spelling of the file on disk, "capitals.NV".
        ASSERT_TRUE(open_database(dir.file(name).c_str(), ".nv", true, nullptr));
        EXPECT_EQ(database_path(), dir.file("capitals.NV"));
        close_database();
    }
    ASSERT_TRUE(open_database(dir.file("capitals").c_str(), ".NV", true, nullptr));
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(database_is_open());
    EXPECT_STREQ(database_title(), "Capitals");
    EXPECT_EQ(question_count(), 2);
    EXPECT_EQ(sample_limit(), 0);
    // The sum of the question weights, 1 + 3.
    EXPECT_EQ(total_weight(), 4u);
    EXPECT_EQ(grade_count(), 2);
    // Thresholds are held in hundredths of a percent: "90 A" becomes 90 * 100 = 9000.
    EXPECT_EQ(grade_table()[0].threshold, 9000);
    EXPECT_STREQ(grade_table()[1].grade_text, "B");
    EXPECT_STREQ(score_file_name(), "capitals.SCR");
    // DEMO sets neither length, so 40 and, below, 5 are what the compiler writes when the
    // definition is silent.
    EXPECT_EQ(answer_length(), 40);
    EXPECT_EQ(export_answer_length(), 5);
    EXPECT_FALSE(has_time_limit());
    EXPECT_TRUE(show_grade());
    EXPECT_FALSE(score_scrambled());

    EXPECT_EQ(question_weight(0), 1u);
    EXPECT_EQ(question_weight(1), 3u);
    EXPECT_EQ(question_weight(2), 0u);
    EXPECT_TRUE(retains_punctuation(0));
    EXPECT_FALSE(retains_punctuation(1));
    EXPECT_TRUE(retains_punctuation(7));
    EXPECT_TRUE(in_compiled_subset(1));
    EXPECT_FALSE(in_compiled_subset(2));
    EXPECT_EQ(question_source_line(5), 0u);
    EXPECT_GT(question_source_line(1), question_source_line(0));
    EXPECT_TRUE(messages().empty()) << "out of range needs no message";

    // One byte more than the limit passed to read_text_line, for the terminating null.
    char line[TEXT_LINE_MAX + 1];
    // A seek places the read position at the block and returns its number of lines; the reads then
    // go on from there one line at a time. The caller has to count, since read_text_line does not
    // know where a block ends.
    ASSERT_EQ(seek_question_text(0), 2);
    ASSERT_TRUE(read_text_line(line, TEXT_LINE_MAX));
    EXPECT_STREQ(line, "What is the capital of France?");
    ASSERT_TRUE(read_text_line(line, TEXT_LINE_MAX));
    EXPECT_STREQ(line, "Say it in one word.");
    ASSERT_EQ(seek_help_text(0), 1);
    ASSERT_TRUE(read_text_line(line, TEXT_LINE_MAX));
    EXPECT_STREQ(line, "On the Seine.");
    // The second question has no H= block, which shows as a count of 0.
    EXPECT_EQ(seek_help_text(1), 0);

    // The list pointer starts out null and stays with the caller between calls: a second load
    // replaces the list it points to, and free_answer_list sets it back to null.
    ItemList* answers = nullptr;
    ASSERT_TRUE(load_answer_list(0, &answers));
    ASSERT_EQ(list_count(answers), 2);
    EXPECT_STREQ(static_cast<char*>(list_at(answers, 0)), "Paris");
    EXPECT_STREQ(static_cast<char*>(list_at(answers, 1)), "Paree");
    ASSERT_TRUE(load_answer_list(1, &answers));   // replaces the previous list
    ASSERT_EQ(list_count(answers), 1);
    EXPECT_STREQ(static_cast<char*>(list_at(answers, 0)), "Rome");
    free_answer_list(&answers);
    EXPECT_EQ(answers, nullptr);

    close_database();
    EXPECT_FALSE(database_is_open());
    close_database();   // twice is fine
}

TEST_F(DatabaseTest, LongStoredLinesAreCutAndTheNextLineFollows) {
    TempDir dir;
    HandDatabase hand;
    // Only the low byte, 0x5A, is XORed into the text. With a key other than zero the comparisons
    // below hold only if the reader undoes it, line feeds included.
    hand.header.text_key = 0x3C5A;
    hand.add({std::string(300, 'x'), "second"}, {"a"});
    hand.add({""}, {"b"});   // an empty line is a line
    write_bytes(dir.file("long.NV"), hand.bytes());
    ASSERT_TRUE(open_database(dir.file("long.NV").c_str(), ".NV", true, nullptr));
    char line[TEXT_LINE_MAX + 1];
    ASSERT_EQ(seek_question_text(0), 2);
    ASSERT_TRUE(read_text_line(line, TEXT_LINE_MAX));
    // Of the 300 characters 192 are delivered. The other 108 must be skipped up to the line feed,
    // or the next read would return more "x" instead of "second".
    EXPECT_EQ(std::string(line), std::string(192, 'x'));
    ASSERT_TRUE(read_text_line(line, TEXT_LINE_MAX));
    EXPECT_STREQ(line, "second");
    ASSERT_EQ(seek_question_text(1), 1);
    ASSERT_TRUE(read_text_line(line, TEXT_LINE_MAX));
    EXPECT_STREQ(line, "");
    ASSERT_TRUE(read_text_line(line, TEXT_LINE_MAX));   // "b" follows
    EXPECT_STREQ(line, "b");
    // "b" was the last line of the text area. Here false means the plain end of the file; the next
    // test covers false after a failed read.
    EXPECT_FALSE(read_text_line(line, TEXT_LINE_MAX)) << "end of file before any byte";
}

// A read that fails in the text area is no end of the text: it is reported once, and
// the next database starts clean.
TEST_F(DatabaseTest, AFailedTextReadIsReportedNotTakenForTheEnd) {
    // A failed ASSERT returns from the test at once, so a destructor puts the real file functions
    // back. Otherwise the failing pread would stay in place for the tests that follow.
    struct Restore {
        ~Restore() { reset_file_ops(); }
    } restore;
    TempDir dir;
    HandDatabase hand;
    hand.add({"first", "second"}, {"a"});
    write_bytes(dir.file("q.NV"), hand.bytes());
    ASSERT_TRUE(open_database(dir.file("q.NV").c_str(), ".NV", true, nullptr));
    ASSERT_EQ(seek_question_text(0), 2);
    messages().clear();
    // Put in place only after the open and the seek have succeeded, so that the error strikes the
    // reading of text and not the loading of the header and index.
    file_ops.pread = [](int, void*, size_t, off_t) -> ssize_t {
        errno = EIO;
        return -1;
    };
    char line[TEXT_LINE_MAX + 1];
    // Both reads return false, just as at the end of the file. database_read_failed is what tells
    // the two apart.
    EXPECT_FALSE(read_text_line(line, TEXT_LINE_MAX));
    EXPECT_FALSE(read_text_line(line, TEXT_LINE_MAX));
    EXPECT_TRUE(database_read_failed());
    ASSERT_EQ(messages().size(), 1u) << "one message, however many reads fail";
    EXPECT_EQ(messages()[0][0], "Read error in database file");
    // The third line of the box carries the system's text for the errno that pread left behind.
    EXPECT_EQ(messages()[0][2], std::strerror(EIO));

    reset_file_ops();
    // Opened over the database that is still open, without a close in between: the new open itself
    // has to clear the failure mark.
    ASSERT_TRUE(open_database(dir.file("q.NV").c_str(), ".NV", true, nullptr));
    EXPECT_FALSE(database_read_failed());
    ASSERT_EQ(seek_question_text(0), 2);
    ASSERT_TRUE(read_text_line(line, TEXT_LINE_MAX));
    EXPECT_STREQ(line, "first");
}

// Every damaged file is refused, with the message the case calls for, and leaves
// nothing open.
TEST_F(DatabaseTest, RefusesBadFiles) {
    TempDir dir;
    const std::string good_path = compile_quiz(dir, DEMO, "capitals.def");
    ASSERT_FALSE(good_path.empty());
    const std::string good = read_bytes(good_path);
    // Where the question index ends and the text begins, for the two grades and two questions of
    // DEMO. Cutting the file 5 bytes earlier leaves the last index record incomplete.
    const size_t index_end = AT_GRADES + 2 * GRADE_ENTRY_SIZE + 2 * QUESTION_INDEX_ENTRY_SIZE;

    struct Case {
        const char* what;
        std::string bytes;
        DatabaseOpenResult result;
    };
    // Each of these helpers copies the good file and changes a single field, so a refusal can be
    // traced to that field.
    auto with16 = [&](size_t at, uint16_t v) {
        std::string b = good;
        put16(b, at, v);
        return b;
    };
    auto with32 = [&](size_t at, uint32_t v) {
        std::string b = good;
        put32(b, at, v);
        return b;
    };
    auto with8 = [&](size_t at, uint8_t v) {
        std::string b = good;
        b[at] = char(v);
        return b;
    };
    // The record of question 0. The cases address its fields by position: the text offset at +1,
    // the answer count at +5, the answer offset at +6 and the help offset at +9.
    const size_t first_entry = AT_GRADES + 2 * GRADE_ENTRY_SIZE;
    // Several values lie just past a limit that DEMO sets: export length 41 against answer length
    // 40, sample limit 3 against 2 questions, total weight 5 against a sum of 4. A wrong version
    // has a result of its own; the rest count as damaged.
    std::vector<Case> cases = {
        {"version 529", with16(AT_VERSION, 529), DatabaseOpenResult::bad_version},
        {"version 531", with16(AT_VERSION, 531), DatabaseOpenResult::bad_version},
        {"empty file", "", DatabaseOpenResult::damaged},
        {"short header", good.substr(0, 200), DatabaseOpenResult::damaged},
        {"prefix and header only", good.substr(0, AT_GRADES), DatabaseOpenResult::damaged},
        {"huge grade_count", with16(AT_GRADE_COUNT, 65535), DatabaseOpenResult::damaged},
        {"records past the end", good.substr(0, index_end - 5), DatabaseOpenResult::damaged},
        {"more questions than records", with16(AT_QUESTION_COUNT, 900),
         DatabaseOpenResult::damaged},
        {"text offset past the end", with32(first_entry + 1, uint32_t(good.size()) + 1),
         DatabaseOpenResult::damaged},
        {"text offset inside the index", with32(first_entry + 1, 360),
         DatabaseOpenResult::damaged},
        {"answer offset past the end", with16(first_entry + 6, 60000),
         DatabaseOpenResult::damaged},
        {"help offset past the end", with16(first_entry + 9, 60000),
         DatabaseOpenResult::damaged},
        {"answer length 60", with16(AT_ANSWER_LENGTH, 60), DatabaseOpenResult::damaged},
        {"answer length 4", with16(AT_ANSWER_LENGTH, 4), DatabaseOpenResult::damaged},
        {"export length over answer length", with16(AT_EXPORT_LENGTH, 41),
         DatabaseOpenResult::damaged},
        {"sample limit over question count", with16(AT_SAMPLE_LIMIT, 3),
         DatabaseOpenResult::damaged},
        {"time limit 40000", with16(AT_TIME_LIMIT, 40000), DatabaseOpenResult::damaged},
        {"mode lock 3", with16(AT_MODE_LOCK, 3), DatabaseOpenResult::damaged},
        {"total weight not the sum", with32(AT_TOTAL_WEIGHT, 5), DatabaseOpenResult::damaged},
        // A question without accepted answers could never be answered: the run would skip
        // it for ever.
        {"no accepted answers", with8(first_entry + 5, 0), DatabaseOpenResult::damaged},
    };
    // Taken while no database is open. A refusal that forgot to close its file would raise the
    // count in the loop below.
    const int descriptors = open_descriptors();
    for (const Case& c : cases) {
        // Each file is tried with and without reporting. The result must be the same both times;
        // only the message may differ.
        for (bool report : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (report ? " (report)" : " (silent)"));
            const std::string path = dir.file("bad.NV");
            write_bytes(path, c.bytes);
            messages().clear();
            EXPECT_FALSE(open_database(path.c_str(), ".NV", report, nullptr));
            EXPECT_EQ(last_open_result(), c.result);
            EXPECT_FALSE(database_is_open());
            EXPECT_FALSE(store_is_open());
            EXPECT_EQ(open_descriptors(), descriptors);
            // The version message appears even when the caller asked for silence, so this branch
            // comes before the test of report.
            if (c.result == DatabaseOpenResult::bad_version) {
                ASSERT_EQ(messages().size(), 1u);
                EXPECT_EQ(messages()[0], std::vector<std::string>(std::begin(VERSION_MESSAGE),
                                                                  std::end(VERSION_MESSAGE)));
            } else if (report) {
                ASSERT_EQ(messages().size(), 1u);
                EXPECT_EQ(messages()[0],
                          (std::vector<std::string>{"Unable to load database file", path}));
            } else {
                EXPECT_TRUE(messages().empty());
            }
        }
    }
    // The good file still opens after all that.
    EXPECT_TRUE(open_database(good_path.c_str(), ".NV", true, nullptr));
}

TEST_F(DatabaseTest, MissingFilesAndTheCountCallback) {
    TempDir dir;
    ASSERT_FALSE(compile_quiz(dir, DEMO, "capitals.def").empty());

    EXPECT_FALSE(open_database(dir.file("nothing").c_str(), ".NV", true, nullptr));
    EXPECT_EQ(last_open_result(), DatabaseOpenResult::cannot_open);
    ASSERT_EQ(messages().size(), 1u);
    // The second line of the box is the name with the extension already added, that is, the file
    // that was looked for.
    EXPECT_EQ(messages()[0][1], dir.file("nothing.NV"));

    // A restore without a saved quiz names the database.
    messages().clear();
    // capitals.NV exists but capitals.SAV does not. That has a result of its own, so a caller can
    // tell it from a database that cannot be opened.
    EXPECT_FALSE(open_database(dir.file("capitals").c_str(), ".SAV", true, nullptr));
    EXPECT_EQ(last_open_result(), DatabaseOpenResult::saved_quiz_missing);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0], (std::vector<std::string>{"Unable to load database file",
                                                       dir.file("capitals.NV")}));

    // No name and no chooser: cancelled, silently.
    messages().clear();
    // A null name asks the file chooser for one. With none installed the open ends as if the user
    // had cancelled.
    EXPECT_FALSE(open_database(nullptr, ".NV", true, nullptr));
    EXPECT_EQ(last_open_result(), DatabaseOpenResult::cancelled);

    // The chooser gets the pattern, title and help topic of the kind of open.
    static std::vector<std::string> asked;
    // Static, like asked, because the chooser is a lambda without captures and can reach only
    // variables of static storage.
    static std::string answer;
    asked.clear();
    answer = dir.file("capitals.NV");
    set_database_file_selector([](const char* pattern, const char* title, const char* help,
                                  std::string& path) {
        asked = {pattern, title, help};
        path = answer;
        return true;
    });
    EXPECT_TRUE(open_database(nullptr, ".NV", true, nullptr));
    EXPECT_EQ(asked, (std::vector<std::string>{"*.NV", "Select Database", "~~Selecting a File"}));
    // One byte is enough: the open does not look into the saved quiz. It takes the database of the
    // same name beside it, which is why database_path ends in .NV below.
    write_bytes(dir.file("capitals.SAV"), "x");
    answer = dir.file("capitals.SAV");
    EXPECT_TRUE(open_database(nullptr, ".SAV", true, nullptr));
    EXPECT_EQ(asked, (std::vector<std::string>{"*.SAV", "Select Saved Database",
                                               "~~Selecting a Saved Database"}));
    EXPECT_EQ(database_path(), dir.file("capitals.NV"));
    // The chooser outlives the test, and the fixture's TearDown does not remove it.
    set_database_file_selector(nullptr);

    static int counted;
    counted = -1;
    // The callback receives the number of questions and may turn the database down by returning
    // false. The open then fails without a message, and the database open until now is gone as
    // well.
    EXPECT_FALSE(open_database(dir.file("capitals").c_str(), ".NV", true, [](int n) {
        counted = n;
        return false;
    }));
    EXPECT_EQ(counted, 2);
    EXPECT_EQ(last_open_result(), DatabaseOpenResult::refused);
    EXPECT_FALSE(database_is_open());
    EXPECT_TRUE(messages().empty());
}

// A directory is no database: the message names it as given ("quiz/", not
// "quiz/.NV.NV"), in the PC character set; a database beside a directory of the same
// name still opens.
TEST_F(DatabaseTest, ADirectoryIsNamedAsGiven) {
    TempDir dir;
    ASSERT_FALSE(compile_quiz(dir, DEMO, "capitals.def").empty());
    // Now the directory "capitals" stands beside the file capitals.NV, so a name without extension
    // could mean either.
    std::filesystem::create_directory(dir.file("capitals"));
    std::filesystem::create_directory(dir.file("caf\xC3\xA9"));
    struct Case {
        std::string name;
        const char* extension;
        std::string shown;
        DatabaseOpenResult result;
    };
    // The bytes C3 A9 are UTF-8 for an accented e, which is the single byte 82 in the PC character
    // set. The trailing slash decides for "capitals/": it means the directory, even though
    // capitals.NV exists.
    const Case cases[] = {
        {dir.file("caf\xC3\xA9") + "/", ".NV", dir.file("caf\x82") + "/", DatabaseOpenResult::cannot_open},
        {dir.file("caf\xC3\xA9"), ".NV", dir.file("caf\x82"), DatabaseOpenResult::cannot_open},
        {dir.file("capitals") + "/", ".SAV", dir.file("capitals") + "/",
         DatabaseOpenResult::saved_quiz_missing},
        {dir.file("capitals") + "/", ".NV", dir.file("capitals") + "/", DatabaseOpenResult::cannot_open},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + c.extension);
        messages().clear();
        EXPECT_FALSE(open_database(c.name.c_str(), c.extension, true, nullptr));
        EXPECT_EQ(last_open_result(), c.result);
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_EQ(messages()[0], (std::vector<std::string>{"Unable to load database file", c.shown}));
    }
    messages().clear();
    // Without the slash the extension is added and the file wins over the directory.
    EXPECT_TRUE(open_database(dir.file("capitals").c_str(), ".NV", true, nullptr));
    EXPECT_EQ(database_path(), dir.file("capitals.NV"));
    EXPECT_TRUE(messages().empty());
}

// The database is only read: a read-only file opens, and it is never opened for writing.
TEST_F(DatabaseTest, ReadOnlyDatabaseOpens) {
    TempDir dir;
    std::string path = compile_quiz(dir, DEMO, "capitals.def");
    // Mode 0444 does not hold back a process running as root, which could still open the file for
    // writing. The count of write opens below covers that case.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    static int write_opens;
    write_opens = 0;
    // Passes each call on to the real open and only counts. O_ACCMODE masks out the other flags,
    // so a read-only open with extra flags is not taken for a write.
    file_ops.open = [](const char* name, int flags, mode_t mode) {
        if ((flags & O_ACCMODE) != O_RDONLY) ++write_opens;
        return ::open(name, flags, mode);
    };
    EXPECT_TRUE(open_database(path.c_str(), ".NV", true, nullptr));
    reset_file_ops();
    EXPECT_EQ(write_opens, 0);
}

// Owns the two sets that draw_question_subset fills, and frees them at the end of the scope, also
// when an ASSERT leaves the test early.
struct SubsetSets {
    BitSet* closed;
    BitSet* answered;
    explicit SubsetSets(int n) : closed(bitset_create(n)), answered(bitset_create(n)) {}
    ~SubsetSets() {
        bitset_destroy(closed);
        bitset_destroy(answered);
    }
};

TEST_F(DatabaseTest, RunTimeSubsetLeavesOutTheRestAndRecomputesTheTotal) {
    TempDir dir;
    // Weights 1, 2, 4, 8, 16, 32: the total tells which questions stayed in.
    std::string def = "L=\n2\n";
    // Question k weighs 2 to the power k, 63 in all. Each pair has its own sum: 18 can only be
    // questions 1 and 4 (2 + 16).
    for (int k = 0; k < 6; ++k)
        def += "W=\n" + std::to_string(1 << k) + "\nQ=\nq\nA=\na\n";
    ASSERT_FALSE(compile_quiz(dir, def).empty());
    // test_random carries its state on from round to round, so the draws can differ. Opening anew
    // brings back the stored total of 63, which the draw before had replaced in memory.
    for (int round = 0; round < 5; ++round) {
        ASSERT_TRUE(open_database(dir.file("quiz").c_str(), ".NV", true, nullptr));
        EXPECT_EQ(total_weight(), 63u);
        SubsetSets sets(6);
        // The return value is the number of questions left out: 6 less the limit of 2.
        EXPECT_EQ(draw_question_subset(sets.closed, sets.answered, test_random, nullptr), 4);
        EXPECT_EQ(bitset_count(sets.closed), 4);
        uint32_t kept = 0;
        for (int q = 0; q < 6; ++q) {
            // A question left out is marked in both sets, as closed and as answered.
            EXPECT_EQ(bitset_test(sets.answered, q), bitset_test(sets.closed, q));
            if (!bitset_test(sets.closed, q)) kept += 1u << q;
        }
        EXPECT_EQ(total_weight(), kept);
        close_database();
    }
}

TEST_F(DatabaseTest, CompiledSubsetAndTheEdgesOfTheLimit) {
    TempDir dir;
    // O= moves the choice of the two questions into the compiler, which records it in the index;
    // five less two leaves three out.
    ASSERT_FALSE(compile_quiz(dir, numbered_quiz(5, "O=\nL=\n2\n"), "compiled.def").empty());
    ASSERT_TRUE(open_database(dir.file("compiled").c_str(), ".NV", true, nullptr));
    ASSERT_TRUE(subset_at_compile_time());
    {
        SubsetSets sets(5);
        static int calls;
        calls = 0;
        // The comma expression counts the call and then returns 0, so any use of the random source
        // would show in calls.
        EXPECT_EQ(draw_question_subset(sets.closed, sets.answered, [] { return ++calls, 0; },
                                       nullptr),
                  3);
        EXPECT_EQ(calls, 0) << "nothing is drawn at run time";
        for (int q = 0; q < 5; ++q) EXPECT_EQ(bitset_test(sets.closed, q) != 0, !in_compiled_subset(q));
        EXPECT_EQ(bitset_count(sets.closed), 3);
        EXPECT_EQ(total_weight(), 2u);
    }

    // A sample limit equal to Q leaves nothing out but still recomputes the total.
    HandDatabase hand;
    hand.add({"q"}, {"a"}, {}, 2);
    hand.add({"q"}, {"a"}, {}, 3);
    // The limit equals the number of questions, the highest value the loader accepts.
    hand.header.sample_limit = 2;
    std::string bytes = hand.bytes();
    put32(bytes, AT_TOTAL_WEIGHT, 5);
    write_bytes(dir.file("all.NV"), bytes);
    ASSERT_TRUE(open_database(dir.file("all.NV").c_str(), ".NV", true, nullptr));
    // A deliberately false total. If 5 (2 + 3) comes back, it was summed from the weights and not
    // just left standing.
    set_total_weight(99);
    {
        SubsetSets sets(2);
        EXPECT_EQ(draw_question_subset(sets.closed, sets.answered, test_random, nullptr), 0);
        EXPECT_EQ(bitset_count(sets.closed), 0);
        EXPECT_EQ(total_weight(), 5u);
    }

    // Sample limit 0 keeps the stored total.
    ASSERT_TRUE(open_database(dir.file("compiled").c_str(), ".NV", true, nullptr));
    // By now another database is open, so the file is not rewritten underneath the loader.
    put16(bytes, AT_SAMPLE_LIMIT, 0);
    write_bytes(dir.file("all.NV"), bytes);
    ASSERT_TRUE(open_database(dir.file("all.NV").c_str(), ".NV", true, nullptr));
    // The false total again, this time expected to survive: with limit 0 the draw does not touch
    // it.
    set_total_weight(99);
    SubsetSets sets(2);
    EXPECT_EQ(draw_question_subset(sets.closed, sets.answered, test_random, nullptr), 0);
    EXPECT_EQ(total_weight(), 99u);
}

TEST_F(DatabaseTest, ModeLockReplacesTheOrder) {
    TempDir dir;
    ASSERT_FALSE(compile_quiz(dir, numbered_quiz(2, "R=\n"), "random.def").empty());
    ASSERT_FALSE(compile_quiz(dir, numbered_quiz(2, "S=\n"), "sequential.def").empty());
    ASSERT_FALSE(compile_quiz(dir, numbered_quiz(2), "free.def").empty());
    // Order 1 is sequential and 2 is random. Without a database there is no lock, so the order
    // comes back as it went in.
    EXPECT_EQ(apply_mode_lock(1), 1) << "nothing open";
    ASSERT_TRUE(open_database(dir.file("random").c_str(), ".NV", true, nullptr));
    // R= forces 2 and S= forces 1, so each is asked with the opposite order. The free quiz is
    // asked with both, and neither may change.
    EXPECT_EQ(apply_mode_lock(1), 2);
    ASSERT_TRUE(open_database(dir.file("sequential").c_str(), ".NV", true, nullptr));
    EXPECT_EQ(apply_mode_lock(2), 1);
    ASSERT_TRUE(open_database(dir.file("free").c_str(), ".NV", true, nullptr));
    EXPECT_EQ(apply_mode_lock(2), 2);
    EXPECT_EQ(apply_mode_lock(1), 1);
}

// The database adapts its scrambling to an existing score file, in memory only.
TEST_F(DatabaseTest, ScoreFileModeFollowsTheExistingFile) {
    TempDir dir;
    ASSERT_FALSE(compile_quiz(dir, "F=\nplain\n" + numbered_quiz(1), "plain.def").empty());
    ASSERT_FALSE(compile_quiz(dir, "F=\nscram\nE=\n" + numbered_quiz(1), "scram.def").empty());
    // A single byte is a sufficient score file here: the mode is recognised from the first
    // character, the "S" of "Student Name:", plain or scrambled.
    const std::string scrambled_s(1, char(SCRAMBLED_S));
    const std::vector<std::string> to_plain = {
        "Existing score file encryption mode is incompatible with this",
        "database. The database encryption mode has been overridden.",
        "Score file encryption is now disabled."};
    // The two messages differ only in their last line, which names the mode now in force.
    std::vector<std::string> to_scrambled = to_plain;
    to_scrambled[2] = "Score file encryption is now enabled.";

    struct Case {
        const char* database;
        const char* file_content;   // null: no score file
        bool scrambled_after;
        std::vector<std::string> message;
    };
    // A missing file leaves the database's own mode alone, but an empty one counts as plain: it
    // switches "scram" over with a message and leaves "plain" as it is.
    const std::vector<Case> cases = {
        {"plain", nullptr, false, {}},
        {"plain", "", false, {}},
        {"plain", "Student Name:", false, {}},
        {"plain", scrambled_s.c_str(), true, to_scrambled},
        {"scram", nullptr, true, {}},
        {"scram", scrambled_s.c_str(), true, {}},
        {"scram", "", false, to_plain},
        {"scram", "Student Name:", false, to_plain},
    };
    ::chdir(dir.path.c_str());   // the score file names are relative
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.database) + " with " +
                     (c.file_content ? "\"" + std::string(c.file_content) + "\"" : "no file"));
        std::string score = dir.file(std::string(c.database) + ".SCR");
        // The same database comes up in several cases, so the score file of the case before has to
        // go first.
        std::remove(score.c_str());
        if (c.file_content != nullptr) write_bytes(score, c.file_content);
        // Kept to compare after the open: even when the mode is overridden, the bytes on disk must
        // stay the same.
        const std::string before = read_bytes(dir.file(std::string(c.database) + ".NV"));
        messages().clear();
        ASSERT_TRUE(open_database(dir.file(c.database).c_str(), ".NV", true, nullptr));
        EXPECT_EQ(score_scrambled(), c.scrambled_after);
        if (c.message.empty()) {
            EXPECT_TRUE(messages().empty());
        } else {
            ASSERT_EQ(messages().size(), 1u);
            EXPECT_EQ(messages()[0], c.message);
        }
        EXPECT_EQ(read_bytes(dir.file(std::string(c.database) + ".NV")), before)
            << "the database file is never written";
        close_database();
    }
    ::chdir("/");
}

// The loader and the database reader agree on every file: the loader opens exactly what
// the reader accepts, refuses a version with its own message and everything else as a
// damaged file, and gives the reader's reason.
void expect_loader_agrees(const std::string& path, const std::string& bytes) {
    // The reader decodes the bytes in memory while the loader opens the same bytes from a file.
    // The reader's verdict is the expected value, so the helper needs no knowledge of what is
    // wrong with them.
    QuizDatabase db;
    DatabaseReason why;
    const DatabaseFault fault = decode_database(bytes, db, &why);
    write_bytes(path, bytes);
    const bool opened = open_database(path.c_str(), ".NV", false, nullptr);
    EXPECT_EQ(opened, fault == DatabaseFault::none);
    // Many faults of the reader fall into three results of the loader. The finer distinction
    // survives in last_open_reason, compared next.
    EXPECT_EQ(last_open_result(), fault == DatabaseFault::none          ? DatabaseOpenResult::opened
                                  : fault == DatabaseFault::bad_version ? DatabaseOpenResult::bad_version
                                                                        : DatabaseOpenResult::damaged);
    EXPECT_EQ(last_open_reason().fault, fault);
    EXPECT_EQ(last_open_reason().text, why.text);
    EXPECT_EQ(database_is_open(), opened);
    if (opened) {
        EXPECT_EQ(question_count(), int(db.index.size()));
        EXPECT_EQ(grade_count(), int(db.grades.size()));
        for (int q = 0; q < question_count(); ++q) {
            // Flags share the 16-bit field with the weight, hence the mask on the reader's side.
            EXPECT_EQ(question_weight(q), db.index[size_t(q)].weight_and_flags & WEIGHT_MASK);
            EXPECT_EQ(seek_answer_list(q), db.index[size_t(q)].answer_count);
        }
    }
    // Closing leaves last_open_reason as it was; the callers below read it after this helper has
    // returned.
    close_database();
}

TEST_F(DatabaseTest, LoaderAgreesWithTheReaderOnEveryCase) {
    TempDir dir;
    const std::string good_path = compile_quiz(dir, dbcases::EXAMPLE, "example.def");
    ASSERT_FALSE(good_path.empty());
    const std::string good = read_bytes(good_path);
    const std::string path = dir.file("case.NV");
    for (const dbcases::Case& c : dbcases::cases(good)) {
        SCOPED_TRACE(c.what);
        expect_loader_agrees(path, c.bytes);
        // Agreement alone would also hold if both sides gave the same wrong reason, so the text is
        // checked against the table too.
        EXPECT_EQ(last_open_reason().text, c.reason);
    }

    // The demonstration quiz with answer length 200.
    const std::string demo_path = compile_quiz(
        dir, read_bytes(std::string(NORV_SOURCE_DIR) + "/package/DEMO1.DEF"), "DEMO1.DEF");
    ASSERT_FALSE(demo_path.empty());
    const std::string demo = read_bytes(demo_path);
    {
        SCOPED_TRACE("DEMO1 answer length 200");
        expect_loader_agrees(path, dbcases::with16(demo, dbcases::AT_ANSWER_LENGTH, 200));
        EXPECT_EQ(last_open_reason().text, "answer_length 200 outside 5-40");
    }

    // Random damage to the header, grade table and index, and random cuts.
    std::mt19937 generator(9);
    for (int trial = 0; trial < 1500; ++trial) {
        // Trials 0, 3, 6 and so on damage the demonstration quiz, the others the small example.
        const std::string& base = trial % 3 == 0 ? demo : good;
        std::string bytes = base;
        // Damage is confined to the part in front of the text.
        const size_t front = size_t(database_front_size(
            reinterpret_cast<const uint8_t*>(base.data()), base.size()));
        // n starts at 0, 1 or 2 and runs down to 0, so one to three bytes are overwritten. A byte
        // may happen to receive its old value; a file that stays good is fine here, since only
        // agreement is checked.
        for (int n = int(generator() % 3); n >= 0; --n)
            bytes[generator() % front] = char(generator());
        // The new length lies between 0 and one less than the full size, so each seventh trial
        // loses at least one byte, and the cut may fall in the text as well as in the records.
        if (trial % 7 == 0) bytes.resize(generator() % bytes.size());
        SCOPED_TRACE(trial);
        expect_loader_agrees(path, bytes);
        // HasFailure covers the whole test, so the loop ends after the first failed trial instead
        // of filling the log with up to 1500.
        if (HasFailure()) break;
    }
}

}  // namespace
