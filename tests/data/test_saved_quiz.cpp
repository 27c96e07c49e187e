// The saved quiz: its bytes, saving, restoring, and the files it refuses.
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstring>

#include "tests/data/quiz_sets.h"
#include "formats/database_format.h"
#include "data/saved_quiz.h"
#include "tests/data/quiz_sets.h"
#include "quiz_fixture.h"
#include "platform/fileio.h"

using namespace quiztest;

namespace {

// Checks how a quiz in progress is written to a .SAV file and taken up again. A head, three rows
// of marks and the typed answers become one run of bytes; the marks come from the caller's bit
// sets and the answers from the question store, so a database must be open first. Restoring checks
// the bytes against the open database before it touches sets or store, and removes the file once
// it has been used. In a group-writable database directory the save goes to the user's state
// directory instead, which the later tests cover.
const char* THREE = R"(Q=
Capital of France?
A=
Paris
Q=
Capital of Italy?
A=
Rome
Q=
Capital of Spain?
A=
Madrid
)";

SavedQuiz sample_head() {
    SavedQuiz h;
    // Four different bytes, so that a wrong byte order shows in the file.
    h.start = 0x11223344;
    std::strcpy(h.student, "Ann Smith");
    std::strcpy(h.administrator, "Mr Jones");
    h.order = 2;
    h.view = 1;
    h.current = 1;
    // Total weight and points are chosen to fit the three questions of the test database:
    // restoring refuses points above the total, and 1 of 3 leaves room to test that limit.
    h.total_weight = 3;
    h.points = 1;
    h.excluded = 0;
    return h;
}

struct SavedQuizTest : QuizTest {
    TempDir dir;
    std::string sav;
    void SetUp() override {
        QuizTest::SetUp();
        // The quiz has to be compiled before it can be opened, and opened before a test can save,
        // since the save takes its answers from the open store.
        ASSERT_FALSE(compile_quiz(dir, THREE, "three.def").empty());
        ASSERT_TRUE(open_database(dir.file("three").c_str(), ".NV", true, nullptr));
        sav = dir.file("three.SAV");
    }
    void TearDown() override {
        reset_file_ops();
        QuizTest::TearDown();
    }
};

TEST_F(SavedQuizTest, FileLayoutByteForByte) {
    OwnedQuizSets s(3);
    bitset_set(s.sets.answered_set, 0, 1);
    bitset_set(s.sets.correct_set, 0, 1);
    store_set_answer(0, "Paris");
    ASSERT_TRUE(save_quiz(sample_head(), s.sets));
    EXPECT_TRUE(messages().empty());

    std::string expected;
    // Numbers are stored low byte first: 530 is 0x0212, written as 12 02. The explicit length is
    // needed because many of these literals contain zero bytes, where a plain C string would end.
    expected += std::string("\x12\x02", 2);               // version 530
    expected += std::string("\x44\x33\x22\x11", 4);       // start
    // Each name takes 41 bytes, filled up with zeros, whatever its length.
    std::string student(41, '\0');
    std::memcpy(student.data(), "Ann Smith", 9);
    std::string admin(41, '\0');
    std::memcpy(admin.data(), "Mr Jones", 8);
    expected += student + admin;
    expected += std::string("\x02\x00", 2);               // order Random
    expected += std::string("\x01\x00", 2);               // view All
    expected += std::string("\x01\x00", 2);               // current
    expected += std::string("\x03\x00\x00\x00", 4);       // total weight
    expected += std::string("\x01\x00\x00\x00", 4);       // points
    expected += std::string("\x03\x00", 2);               // count
    expected += std::string("\x00\x00", 2);               // excluded
    // The sizes add up to 2 + 4 + 41 + 41 + 2 + 2 + 2 + 4 + 4 + 2 + 2 = 106. The offsets used by
    // the tests of damaged files follow from this: order at 88, view at 90, current at 92, points
    // at 98, count at 102, excluded at 104.
    ASSERT_EQ(expected.size(), SAVED_QUIZ_HEAD_SIZE);
    // One character per question in each row, in the order answered, correct, closed. Only
    // question 0 is marked, in the first two rows.
    expected += "100" "100" "000";
    // Each answer ends with a zero byte, and an unanswered question is that byte alone: 5 letters
    // and 3 zeros make 8.
    expected += std::string("Paris\0\0\0", 8);
    EXPECT_EQ(read_bytes(sav), expected);
    // The exact listing also shows that saving leaves no working file beside the result.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"three.NV", "three.SAV", "three.def"}));
}

TEST_F(SavedQuizTest, RestoreGivesBackTheQuizAndRemovesTheFile) {
    OwnedQuizSets s(3);
    bitset_set(s.sets.answered_set, 0, 1);
    bitset_set(s.sets.correct_set, 0, 1);
    bitset_set(s.sets.answered_set, 2, 1);
    bitset_set(s.sets.closed_set, 2, 1);
    store_set_answer(0, "Paris");
    store_set_answer(2, "Barcelona");
    SavedQuiz first = sample_head();
    // The first save differs from the second in its points and in its empty sets, so the values
    // checked below can only come from the second.
    first.points = 99;
    ASSERT_TRUE(save_quiz(first, OwnedQuizSets(3).sets));
    ASSERT_TRUE(save_quiz(sample_head(), s.sets)) << "a second save replaces the first";

    // A fresh open: nothing answered, sets empty.
    ASSERT_TRUE(open_database(dir.file("three").c_str(), ".SAV", true, nullptr));
    OwnedQuizSets r(3);
    // Question 1 is not in the saved correct row, so this bit must be cleared by the restore and
    // not merged with it.
    bitset_set(r.sets.correct_set, 1, 1);   // whatever the sets held is replaced
    SavedQuiz head;
    ASSERT_TRUE(restore_quiz(head, r.sets));
    EXPECT_TRUE(messages().empty());
    EXPECT_FALSE(exists(sav)) << "a saved quiz is used once";
    EXPECT_EQ(head.start, 0x11223344u) << "the clock goes on from the first start";
    EXPECT_STREQ(head.student, "Ann Smith");
    EXPECT_STREQ(head.administrator, "Mr Jones");
    EXPECT_EQ(head.order, 2);
    EXPECT_EQ(head.view, 1);
    EXPECT_EQ(head.current, 1);
    EXPECT_EQ(head.total_weight, 3u);
    EXPECT_EQ(head.points, 1u);
    // Question 2 is answered and closed but not correct, which keeps the three rows distinct and
    // would expose two rows being swapped.
    for (int q = 0; q < 3; ++q) {
        EXPECT_EQ(bitset_test(r.sets.answered_set, q), bitset_test(s.sets.answered_set, q));
        EXPECT_EQ(bitset_test(r.sets.correct_set, q), bitset_test(s.sets.correct_set, q));
        EXPECT_EQ(bitset_test(r.sets.closed_set, q), bitset_test(s.sets.closed_set, q));
    }
    EXPECT_STREQ(store_get_answer(0), "Paris");
    // Question 1 was never answered and has to come back as an empty text between two filled ones.
    EXPECT_STREQ(store_get_answer(1), "");
    EXPECT_STREQ(store_get_answer(2), "Barcelona");

    // Nothing to restore from now.
    EXPECT_FALSE(restore_quiz(head, r.sets));
    // A missing saved quiz is an ordinary outcome: the restore returns false without a message,
    // unlike the case of a damaged file.
    EXPECT_TRUE(messages().empty());
}

TEST_F(SavedQuizTest, SavingIsRefusedWithoutDatabaseOrWithATimeLimit) {
    // The T= section in front gives the same three questions a time limit, which is the one thing
    // that makes this save fail.
    ASSERT_FALSE(compile_quiz(dir, "T=\n10:00\n" + std::string(THREE), "timed.def").empty());
    ASSERT_TRUE(open_database(dir.file("timed").c_str(), ".NV", true, nullptr));
    OwnedQuizSets s(3);
    EXPECT_FALSE(save_quiz(sample_head(), s.sets));
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0],
              (std::vector<std::string>{"You cannot save a database that has a time limit."}));
    EXPECT_FALSE(exists(dir.file("timed.SAV")));

    // With the database closed the refusal has another reason and so another message, although
    // head and sets are the same.
    close_database();
    messages().clear();
    EXPECT_FALSE(save_quiz(sample_head(), s.sets));
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0], (std::vector<std::string>{"There is no open database to save."}));
}

TEST_F(SavedQuizTest, AFileThatCannotBeWrittenWholeLeavesNoHalfFile) {
    OwnedQuizSets s(3);
    ASSERT_TRUE(save_quiz(sample_head(), s.sets));
    // Kept for comparison, because the failing save must not touch the earlier file until its own
    // data is complete.
    const std::string earlier = read_bytes(sav);
    // The disk fills up after a few bytes.
    file_ops.write = [](int fd, const void* data, size_t size) -> ssize_t {
        // The first call accepts at most 50 bytes, as a nearly full disk may, and later calls
        // fail. The save is 106 + 9 + 3 = 118 bytes long, so it cannot be finished with one such
        // call. The counter is static and therefore keeps its value between calls.
        if (size > 50) size = 50;
        static int calls = 0;
        if (++calls > 1) {
            errno = ENOSPC;
            return -1;
        }
        return ::write(fd, data, size);
    };
    SavedQuiz changed = sample_head();
    changed.points = 2;
    EXPECT_FALSE(save_quiz(changed, s.sets));
    reset_file_ops();
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0], (std::vector<std::string>{"Unable to save database information"}));
    EXPECT_EQ(read_bytes(sav), earlier) << "the earlier saved quiz is intact";
    // No partly written file may remain under another name either.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"three.NV", "three.SAV", "three.def"}));
}

TEST_F(SavedQuizTest, RefusesForeignAndDamagedFiles) {
    OwnedQuizSets s(3);
    store_set_answer(0, "Paris");
    const std::string good = build_saved_quiz(sample_head(), s.sets);
    // Overwrites bytes in place and keeps the length, so each altered file differs from the good
    // one in a single field and is refused for that field alone.
    auto with = [&](size_t at, std::string bytes) {
        std::string b = good;
        b.replace(at, bytes.size(), bytes);
        return b;
    };
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Most cases sit just beyond a limit. 105 bytes is one less than the head. Points of 4 exceed
    // the total of 3. 106 + 7 bytes end inside the third row, after one of its three characters.
    // Dropping the last byte takes away the zero that ends the last answer.
    const Case cases[] = {
        {"empty", ""},
        {"short head", good.substr(0, 105)},
        {"version 529", with(0, std::string("\x11\x02", 2))},
        {"version 531", with(0, std::string("\x13\x02", 2))},
        {"two questions", with(102, std::string("\x02\x00", 2))},
        {"four questions", with(102, std::string("\x04\x00", 2))},
        {"order 3", with(88, std::string("\x03\x00", 2))},
        {"view 2", with(90, std::string("\x02\x00", 2))},
        {"current past the end", with(92, std::string("\x04\x00", 2))},
        {"current negative", with(92, std::string("\xff\xff", 2))},
        {"excluded past the count", with(104, std::string("\x04\x00", 2))},
        // This database presents every question: a saved quiz that left one out was
        // drawn from another compile of it.
        {"excluded without a subset", with(104, std::string("\x01\x00", 2))},
        {"points over the total", with(98, std::string("\x04\x00\x00\x00", 4))},
        {"cut in the rows", good.substr(0, 106 + 7)},
        {"cut in the answers", good.substr(0, good.size() - 1)},
        {"a database file", read_bytes(dir.file("three.NV"))},
    };
    const std::vector<std::string> message = {
        "This database was saved with a previous version of",
        "NORV, and is not compatible with this version."};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_bytes(sav, c.bytes);
        messages().clear();
        OwnedQuizSets r(3);
        // The rows of the good file are empty, so a restore that filled the sets before it had
        // finished checking would clear this mark.
        bitset_set(r.sets.answered_set, 1, 1);
        SavedQuiz head;
        EXPECT_FALSE(restore_quiz(head, r.sets));
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_EQ(messages()[0], message);
        EXPECT_TRUE(bitset_test(r.sets.answered_set, 1)) << "the sets are left alone";
        EXPECT_STREQ(store_get_answer(0), "Paris") << "the answers are left alone";
    }
    // The good file itself is accepted.
    write_bytes(sav, good);
    SavedQuiz head;
    // Accepting the unaltered bytes shows that the refusals above come from the alterations and
    // not from the setup.
    EXPECT_TRUE(restore_quiz(head, s.sets));
}

TEST_F(SavedQuizTest, LongAnswerTextsAreCutToTheAnswerLength) {
    OwnedQuizSets s(3);
    std::string bytes = build_saved_quiz(sample_head(), s.sets);
    // Keeps the head and the three rows, 115 bytes, and drops the answer texts so that others can
    // be appended.
    bytes.resize(106 + 9);
    // The first text has 100 blanks before 300 letters. The blanks go first and the rest is cut to
    // 40 letters; cutting first would leave nothing but blanks. The reading must still go on after
    // the text's own zero byte, or the later answers would be shifted.
    bytes += std::string(100, ' ') + std::string(300, 'z') + '\0' + '\0' + "Rome" + '\0';
    SavedQuiz head;
    // The bytes are handed over directly and not through the file. At 522 bytes they exceed the
    // 238 that a file for three questions may have, so restore_quiz would refuse them.
    ASSERT_TRUE(restore_quiz_bytes(bytes, head, s.sets));
    EXPECT_EQ(std::string(store_get_answer(0)), std::string(40, 'z'));
    EXPECT_STREQ(store_get_answer(1), "");
    EXPECT_STREQ(store_get_answer(2), "Rome");
    // Rows hold '1' for members; any character but '0' counts.
    bytes.replace(106, 3, "1x0");
    ASSERT_TRUE(restore_quiz_bytes(bytes, head, s.sets));
    EXPECT_TRUE(bitset_test(s.sets.answered_set, 0));
    EXPECT_TRUE(bitset_test(s.sets.answered_set, 1));
    EXPECT_FALSE(bitset_test(s.sets.answered_set, 2));
}

}  // namespace

namespace {

// ------------------------------------------------------------ a class directory

// The database lies in a directory others may write (group-writable, as the class
// directory is); the user's state directory is a temporary one.
struct ClassSavedQuizTest : SavedQuizTest {
    TempDir state;
    void SetUp() override {
        SavedQuizTest::SetUp();
        // The database is already open when its directory becomes group-writable, so the place for
        // the save has to be worked out after the open.
        ASSERT_EQ(chmod(dir.path.c_str(), 02775), 0);
        setenv("XDG_STATE_HOME", state.path.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("XDG_STATE_HOME");
        SavedQuizTest::TearDown();
    }
    // The one file in the state directory, or "".
    std::string kept() const {
        std::vector<std::string> names;
        std::error_code ignored;
        // The overload with an error code yields an empty range when the directory does not exist
        // yet, where the other one would throw. An empty result can therefore mean no directory,
        // no file, or more than one file.
        for (const auto& e : std::filesystem::directory_iterator(state.path + "/norv", ignored))
            names.push_back(e.path().string());
        return names.size() == 1 ? names[0] : std::string();
    }
};

TEST_F(ClassSavedQuizTest, TheSaveIsKeptUnderTheUsersAccountAndRestoredFromThere) {
    OwnedQuizSets s(3);
    store_set_answer(0, "Paris");
    ASSERT_TRUE(save_quiz(sample_head(), s.sets));
    EXPECT_FALSE(exists(sav)) << "nothing beside the database";
    const std::string own = kept();
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(own, saved_quiz_path());
    // The name starts with the database's name and goes on after the hyphen, which lets databases
    // of the same name have separate saves in one directory.
    EXPECT_EQ(path_last_component(own).rfind("three-", 0), 0u) << own;
    struct stat st;
    ASSERT_EQ(stat(own.c_str(), &st), 0);
    // Only the owner may read or write the save, and only the owner may enter its directory.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat((state.path + "/norv").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Restore Database lists it under the database's name; the command line finds it.
    std::vector<std::string> names;
    // The list starts empty, so the name comes from the state directory, and it is given as
    // "three.SAV" and not as the longer name on disk.
    adjust_saved_quiz_names(dir.path, names);
    EXPECT_EQ(names, std::vector<std::string>{"three.SAV"});
    // No three.SAV lies beside the database, so opening with this extension must look in the state
    // directory as well.
    ASSERT_TRUE(open_database(dir.file("three").c_str(), ".SAV", true, nullptr));
    OwnedQuizSets r(3);
    SavedQuiz head;
    ASSERT_TRUE(restore_quiz(head, r.sets));
    EXPECT_STREQ(head.student, "Ann Smith");
    EXPECT_STREQ(store_get_answer(0), "Paris");
    EXPECT_EQ(kept(), "") << "used once";
}

TEST_F(ClassSavedQuizTest, DatabasesOfOneNameInTwoDirectoriesKeepTwoSaves) {
    TempDir other;
    ASSERT_EQ(chmod(other.path.c_str(), 02775), 0);
    ASSERT_FALSE(compile_quiz(other, THREE, "three.def").empty());
    const std::string here = saved_quiz_path_for(dir.file("three.NV"));
    const std::string there = saved_quiz_path_for(other.file("three.NV"));
    EXPECT_NE(here, there);
    // Both saves would lie in the same directory, so the file name alone has to tell the two
    // databases apart.
    EXPECT_EQ(path_directory(here), path_directory(there));
    // The same database by another way of writing its path is the same save.
    EXPECT_EQ(saved_quiz_path_for(dir.path + "/./three.NV"), here);
}

// The students of a class are separate accounts; root plays them.
TEST_F(ClassSavedQuizTest, AnotherUsersSaveIsNeitherRestoredListedNorRemoved) {
    // Giving a file to another account needs root, so the test is skipped for other users.
    if (geteuid() != 0) GTEST_SKIP() << "needs a file of another user: runs as root (skipped)";
    OwnedQuizSets s(3);
    std::string theirs = build_saved_quiz(sample_head(), s.sets);
    write_bytes(sav, theirs);
    // The content is a valid save for this database, so ownership is the only ground for passing
    // it over.
    ASSERT_EQ(chown(sav.c_str(), 41001, 41001), 0);
    // Their file beside the database: not the user's saved quiz.
    EXPECT_FALSE(open_database(dir.file("three").c_str(), ".SAV", false, nullptr));
    EXPECT_EQ(last_open_result(), DatabaseOpenResult::saved_quiz_missing);
    // Here the list already holds the name, as a plain directory listing would give it, and the
    // call has to take it out.
    std::vector<std::string> names = {"three.SAV"};
    adjust_saved_quiz_names(dir.path, names);
    EXPECT_EQ(names, std::vector<std::string>{});
    // A quiz of the user's that ends with a record leaves their file alone.
    ASSERT_TRUE(open_database(dir.file("three").c_str(), ".NV", true, nullptr));
    // The user has no save of their own at this point, so the call has nothing to remove and must
    // not fall back on the file beside the database.
    remove_saved_quiz();
    EXPECT_EQ(read_bytes(sav), theirs);
    // The user's own save, under the account, is the one removed.
    ASSERT_TRUE(save_quiz(sample_head(), s.sets));
    remove_saved_quiz();
    EXPECT_EQ(kept(), "");
    EXPECT_EQ(read_bytes(sav), theirs);
}

// ------------------------------------------------------------ a planted huge file

TEST_F(SavedQuizTest, AHugeSparseFileIsRefusedWithoutReadingIt) {
    int fd = ::open(sav.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    OwnedQuizSets s(3);
    const std::string good = build_saved_quiz(sample_head(), s.sets);
    // The file starts with a complete valid save, so its size is what the refusal has to rest on.
    ASSERT_EQ(::write(fd, good.data(), good.size()), ssize_t(good.size()));
    // The cast comes before the shift because 4 << 30 does not fit an int.
    ASSERT_EQ(ftruncate(fd, off_t(4) << 30), 0);   // 4 GiB, the rest a hole
    ::close(fd);
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    auto start = std::chrono::steady_clock::now();
    SavedQuiz head;
    EXPECT_FALSE(restore_quiz(head, s.sets));
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - start).count();
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(ms, 1000);
    // ru_maxrss is the peak so far, counted in KiB on Linux, so the limit is 64 MiB of growth.
    // Reading the 4 GiB into memory would go far past it.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "KiB grown";
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0], (std::vector<std::string>{
                                 "This database was saved with a previous version of",
                                 "NORV, and is not compatible with this version."}));
    EXPECT_TRUE(exists(sav)) << "a refused file is not the program's to remove";
    // The largest file the database implies is still read.
    EXPECT_EQ(saved_quiz_size_limit(3), 106u + 3 * 44);
    std::string longest = good.substr(0, 106 + 9);
    for (int q = 0; q < 3; ++q) longest += std::string(40, 'a' + q) + '\0';
    ASSERT_EQ(longest.size(), saved_quiz_size_limit(3));
    write_bytes(sav, longest);
    messages().clear();
    EXPECT_TRUE(restore_quiz(head, s.sets));
    // The successful restore has removed the file, so it is written again, now one byte over the
    // limit, to show that the limit is exact.
    write_bytes(sav, longest + "x");
    EXPECT_FALSE(restore_quiz(head, s.sets));
}

}  // namespace
