// The question store: records in memory and in the temporary file, answers, failures.
#include <cerrno>
#include <dirent.h>
#include <unistd.h>

#include "hand_database.h"
#include "quiz_fixture.h"
#include "platform/fileio.h"

using namespace quiztest;

namespace {

// Exercises the store that holds a database's question records, as many in memory as a byte budget
// allows and the rest in a temporary file. The tests write a generated database to a scratch
// directory, set the budget, open the database and then look at records on both sides of that
// boundary. The budget has to be set before the open, because the records are divided while the
// database loads. Failures are provoked by swapping entries of the shared file_ops table and are
// checked through the collected messages.
int open_descriptors() {
    int n = 0;
    // The listing also holds ".", ".." and the descriptor that opendir itself uses, so the result
    // is too high by a constant. Only the comparison of two results means anything.
    DIR* d = opendir("/proc/self/fd");
    while (readdir(d) != nullptr) ++n;
    closedir(d);
    return n;
}

// A database of n questions with distinct weights and one help line every third.
std::string many_questions(int n, int answer_length = 40) {
    HandDatabase hand;
    // The answer length decides the record size that the budgets below are computed from: 18 bytes
    // plus the length, so 58 for the default of 40 and 23 for a length of 5.
    hand.header.answer_length = uint16_t(answer_length);
    hand.header.text_key = 0x77;
    for (int q = 0; q < n; ++q)
        hand.add({"question " + std::to_string(q)}, {"answer " + std::to_string(q)},
                 q % 3 == 0 ? std::vector<std::string>{"help"} : std::vector<std::string>{},
                 unsigned(q + 1));
    return hand.bytes();
}

struct StoreTest : QuizTest {
    TempDir dir;
    TempDir temp;   // the store's temporary directory
    std::string saved_tmpdir;
    void SetUp() override {
        QuizTest::SetUp();
        const char* t = std::getenv("TMPDIR");
        saved_tmpdir = t ? t : "";
        // Pointing TMPDIR at a directory of the test's own lets a test list whatever the store
        // leaves there by name.
        setenv("TMPDIR", temp.path.c_str(), 1);
    }
    void TearDown() override {
        QuizTest::TearDown();
        reset_file_ops();
        // An empty string stands for a variable that was not set, so it is removed again and not
        // set to nothing.
        if (saved_tmpdir.empty()) unsetenv("TMPDIR");
        else setenv("TMPDIR", saved_tmpdir.c_str(), 1);
    }
    bool open_with_budget(int questions, size_t budget) {
        write_bytes(dir.file("many.NV"), many_questions(questions));
        store_set_memory_budget(budget);
        return open_database(dir.file("many.NV").c_str(), ".NV", true, nullptr);
    }
};

TEST_F(StoreTest, SpillsToANamelessTemporaryFileAndKeepsEveryRecord) {
    const int descriptors = open_descriptors();
    // 64 MiB holds all 50 records. 10 * 58 + 57 is one byte short of an eleventh record, so
    // exactly 10 stay in memory. Zero sends every record to the file.
    for (size_t budget : {size_t(64) << 20, size_t(10 * 58 + 57), size_t(0)}) {
        SCOPED_TRACE(budget);
        ASSERT_TRUE(open_with_budget(50, budget));
        const int in_memory = budget == 0 ? 0 : budget < 1000 ? 10 : 50;
        EXPECT_EQ(store_memory_records(), in_memory);
        EXPECT_EQ(store_file_records(), 50 - in_memory);
        EXPECT_TRUE(temp.entries().empty()) << "the temporary file has no name";

        char line[TEXT_LINE_MAX + 1];
        // The order jumps across the boundary at 10 and ends by going backwards, so reading that
        // relied on sequential access would fail here.
        for (int q : {0, 9, 10, 11, 49, 30, 3}) {
            EXPECT_EQ(question_weight(q), unsigned(q + 1));
            ASSERT_EQ(seek_answer_list(q), 1);
            ASSERT_TRUE(read_text_line(line, TEXT_LINE_MAX));
            EXPECT_EQ(std::string(line), "answer " + std::to_string(q));
            EXPECT_EQ(seek_help_text(q), q % 3 == 0 ? 1 : 0);
        }
        // Answers on both sides of the boundary survive reading other records.
        for (int q : {9, 10, 49}) store_set_answer(q, ("typed " + std::to_string(q)).c_str());
        for (int q = 0; q < 50; ++q) {
            const char* expected = "";
            std::string typed = "typed " + std::to_string(q);
            if (q == 9 || q == 10 || q == 49) expected = typed.c_str();
            EXPECT_STREQ(store_get_answer(q), expected) << q;
        }
        EXPECT_EQ(question_weight(49), 50u) << "an answer leaves the entry as it was";
        EXPECT_TRUE(messages().empty());
        close_database();
        EXPECT_EQ(open_descriptors(), descriptors) << "the temporary file is closed";
        EXPECT_FALSE(store_is_open());
    }
}

TEST_F(StoreTest, AnswersAreTrimmedAndCut) {
    ASSERT_TRUE(open_with_budget(3, 58));   // question 0 in memory, 1 and 2 in the file
    struct Case {
        std::string typed, stored;
    };
    // Sixty characters, 20 more than the answer length. With white space in front, the stored text
    // is still the first 40 letters, so the trimming comes before the cut. The last case needs
    // trimming after it too: 39 x's and two blanks cut to 40 would end in a blank.
    const std::string sixty = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ01234567";
    const Case cases[] = {
        {"  \t" + sixty, sixty.substr(0, 40)},
        {"   ", ""},
        {"", ""},
        {" New   York \r\n", "New   York"},
        {std::string(39, 'x') + "  y", std::string(39, 'x')},
    };
    for (int q : {0, 2}) {
        for (const Case& c : cases) {
            store_set_answer(q, c.typed.c_str());
            // Question 1 lies in the file, so fetching it shows that the answer was really stored
            // and not just left in a buffer for the latest record.
            store_get(1);   // another record in between
            EXPECT_EQ(std::string(store_get_answer(q)), c.stored) << q << " '" << c.typed << "'";
        }
    }
    EXPECT_TRUE(messages().empty());
}

TEST_F(StoreTest, ShortAnswerLengthKeepsRecordsApart) {
    write_bytes(dir.file("short.NV"), many_questions(4, 5));
    store_set_memory_budget(23 * 2);   // records of 23 bytes: two in memory
    ASSERT_TRUE(open_database(dir.file("short.NV").c_str(), ".NV", true, nullptr));
    EXPECT_EQ(store_memory_records(), 2);
    // All four answers are written before one is read. Each has 7 characters for a field of 5, so
    // a write past its field would damage a neighbour's answer or weight.
    for (int q = 0; q < 4; ++q) store_set_answer(q, ("answer" + std::to_string(q)).c_str());
    for (int q = 0; q < 4; ++q) EXPECT_EQ(std::string(store_get_answer(q)), "answe");
    for (int q = 0; q < 4; ++q) EXPECT_EQ(question_weight(q), unsigned(q + 1));
}

TEST_F(StoreTest, RecordsOutOfRangeAreReported) {
    ASSERT_TRUE(open_with_budget(5, 0));
    // Valid numbers run from 0 to 4, which makes 5 the first one past the end.
    EXPECT_EQ(store_get(5), nullptr);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0],
              (std::vector<std::string>{"Unable to load index entry for question", "5"}));
    messages().clear();
    EXPECT_STREQ(store_get_answer(7), "");
    // The failed load of the record reports first, and the answer lookup adds its own message, so
    // the caller gets an empty string and two messages.
    ASSERT_EQ(messages().size(), 2u);
    EXPECT_EQ(messages()[1],
              (std::vector<std::string>{"Unable to retrieve answer text for question", "7"}));
    messages().clear();
    QuestionRecord record{};
    EXPECT_FALSE(store_put(5, record));
    EXPECT_EQ(messages()[0],
              (std::vector<std::string>{"Unable to write index entry for question", "5"}));
    messages().clear();
    EXPECT_EQ(seek_question_text(5), -1);
    EXPECT_EQ(messages().size(), 1u);
}

TEST_F(StoreTest, FailedWriteBackLosesOnlyThatAnswer) {
    // The budget fits one record, so question 3 is in the file and its answer has to go through
    // the write that fails below.
    ASSERT_TRUE(open_with_budget(4, 58));
    store_set_answer(3, "first");
    file_ops.write = [](int, const void*, size_t) -> ssize_t {
        errno = EIO;
        return -1;
    };
    store_set_answer(3, "second");
    // The real write is put back before the checks, so that only the second answer meets the
    // failure.
    reset_file_ops();
    ASSERT_EQ(messages().size(), 2u);
    EXPECT_EQ(messages()[0],
              (std::vector<std::string>{"Unable to write index entry for question", "3"}));
    EXPECT_EQ(messages()[1],
              (std::vector<std::string>{"Unable to save answer text for question", "3"}));
    EXPECT_STREQ(store_get_answer(3), "first") << "the store still holds what was written";
}

TEST_F(StoreTest, NoTemporaryFileMeansNoDatabase) {
    write_bytes(dir.file("many.NV"), many_questions(5));
    store_set_memory_budget(58);
    file_ops.mkstemp = [](char*) {
        errno = EACCES;
        return -1;
    };
    // Counted before the open, so that the comparison at the end shows whether the failed load
    // left a descriptor behind.
    const int descriptors = open_descriptors();
    EXPECT_FALSE(open_database(dir.file("many.NV").c_str(), ".NV", true, nullptr));
    EXPECT_EQ(last_open_result(), DatabaseOpenResult::store_failed);
    ASSERT_EQ(messages().size(), 2u);
    EXPECT_EQ(messages()[0], (std::vector<std::string>{"Unable to create temporary file."}));
    EXPECT_EQ(messages()[1][0], "Unable to load database file");
    EXPECT_FALSE(database_is_open());
    EXPECT_EQ(open_descriptors(), descriptors);
}

}  // namespace
