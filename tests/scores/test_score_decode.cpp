// Decode Score File: the decoded file byte for byte as the writer writes a plain file,
// the backup, a plain file left alone, and failures that leave the score file as it was.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include "formats/score_record.h"
#include "scores/score_decode.h"
#include "tests/data/quiz_fixture.h"
#include "tests/scores/score_fixture.h"
#include "platform/fileio.h"

using namespace quiztest;
using namespace scoretest;

namespace {

struct DecodeTest : QuizTest {
    TempDir dir;
    std::string scr, bak;
    std::vector<ScoreRecord> records;
    void SetUp() override {
        QuizTest::SetUp();
        setenv("TZ", "UTC", 1);
        tzset();
        scr = dir.file("QUIZ.SCR");
        bak = dir.file("QUIZ.BAK");
        ScoreRecord r = sample_record("Ren\x82", 12, true);
        r.administrator = "Mr Jones";
        records = {sample_record("Ann", 3), r, sample_record("Bob", 25, true)};
    }
    void TearDown() override {
        reset_file_ops();
        QuizTest::TearDown();
    }
};

TEST_F(DecodeTest, ScrambledFileBecomesThePlainRecordsWithTheBackupBeside) {
    const std::string hidden = scrambled(records);
    write_bytes(scr, hidden);
    write_bytes(bak, "an older backup");
    chmod(scr.c_str(), 0640);
    EXPECT_EQ(decode_score_file(scr, true), DecodeOutcome::decoded);
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(read_bytes(scr), plain(records));
    EXPECT_EQ(read_bytes(bak), hidden);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"QUIZ.BAK", "QUIZ.SCR"}));
    struct stat st;
    ASSERT_EQ(stat(scr.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the score file keeps its permissions";
    EXPECT_EQ(decode_score_bytes(hidden), plain(records));

    // Now plain: "Input file is not encoded", nothing changes.
    EXPECT_EQ(decode_score_file(scr, true), DecodeOutcome::not_encoded);
    EXPECT_EQ(messages(), (std::vector<std::vector<std::string>>{{"Input file is not encoded", scr}}));
    EXPECT_EQ(read_bytes(scr), plain(records));
    EXPECT_EQ(read_bytes(bak), hidden);
    messages().clear();
    EXPECT_EQ(decode_score_file(scr, false), DecodeOutcome::not_encoded);
    EXPECT_TRUE(messages().empty()) << "said only when asked to";
}

// The backup is the scrambled file itself under a second name (its bytes are not
// written again); where no hard link can be made, a copy of it.
TEST_F(DecodeTest, TheBackupIsTheOriginalByAHardLinkOrElseACopy) {
    const std::string hidden = scrambled(records);
    for (bool links : {true, false}) {
        SCOPED_TRACE(links ? "hard link" : "no hard links");
        write_bytes(scr, hidden);
        write_bytes(bak, "an older backup");
        struct stat before;
        ASSERT_EQ(stat(scr.c_str(), &before), 0);
        static int writes;
        writes = 0;
        file_ops.write = [](int fd, const void* data, size_t size) -> ssize_t {
            ++writes;
            return ::write(fd, data, size);
        };
        if (!links)
            file_ops.link = [](const char*, const char*) -> int {
                errno = EXDEV;
                return -1;
            };
        EXPECT_EQ(decode_score_file(scr, true), DecodeOutcome::decoded);
        reset_file_ops();
        EXPECT_TRUE(messages().empty());
        EXPECT_EQ(read_bytes(scr), plain(records));
        EXPECT_EQ(read_bytes(bak), hidden);
        struct stat after;
        ASSERT_EQ(stat(bak.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino == before.st_ino, links);
        EXPECT_EQ(writes, links ? 1 : 2) << "the decoded text once, the copy only without links";
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"QUIZ.BAK", "QUIZ.SCR"}));
    }
    // Neither a link nor a copy can be made (the copy's temporary file is refused): the
    // score file and the older backup stay, and nothing else is left.
    write_bytes(scr, hidden);
    write_bytes(bak, "an older backup");
    file_ops.link = [](const char*, const char*) -> int {
        errno = EPERM;
        return -1;
    };
    static int temporaries;
    temporaries = 0;
    file_ops.mkstemp = [](char* path) -> int {
        if (++temporaries == 1) return ::mkstemp(path);   // the decoded text's
        errno = EACCES;
        return -1;
    };
    EXPECT_EQ(decode_score_file(scr, true), DecodeOutcome::failed);
    reset_file_ops();
    EXPECT_EQ(messages(), (std::vector<std::vector<std::string>>{{"Cannot create backup file", bak}}));
    EXPECT_EQ(read_bytes(scr), hidden);
    EXPECT_EQ(read_bytes(bak), "an older backup");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"QUIZ.BAK", "QUIZ.SCR"}));
}

TEST_F(DecodeTest, MissingAndEmptyFiles) {
    EXPECT_EQ(decode_score_file(scr, true), DecodeOutcome::failed);
    write_bytes(dir.file("empty.scr"), "");
    EXPECT_EQ(decode_score_file(dir.file("empty.scr"), true), DecodeOutcome::failed);
    EXPECT_EQ(messages(), (std::vector<std::vector<std::string>>{
                              {"Input file not found", scr}, {"Input file is empty", dir.file("empty.scr")}}));
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"empty.scr"});
}

// A write that fails half-way, at each of the decoded file's writes: the score file is
// the scrambled one as it was, the older backup too, no half file is left anywhere.
int writes_left;
ssize_t failing_write(int fd, const void* data, size_t size) {
    if (writes_left-- <= 0) {
        errno = ENOSPC;
        return -1;
    }
    return ::write(fd, data, size);
}

TEST_F(DecodeTest, AFailureHalfWayLeavesTheScoreFileAsItWas) {
    // Large enough for several blocks.
    std::vector<ScoreRecord> many;
    for (int i = 0; i < 800; ++i) many.push_back(sample_record("Student " + std::to_string(i), 50, true));
    const std::string hidden = scrambled(many);
    ASSERT_GT(hidden.size(), size_t(3) << 18);   // decode reads 256 KiB at a time
    write_bytes(scr, hidden);
    write_bytes(bak, "an older backup");
    for (int at : {0, 1, 2, 3}) {
        SCOPED_TRACE(at);
        messages().clear();
        writes_left = at;
        file_ops.write = failing_write;
        EXPECT_EQ(decode_score_file(scr, true), DecodeOutcome::failed);
        reset_file_ops();
        EXPECT_EQ(read_bytes(scr), hidden);
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_TRUE(messages()[0][0] == "Cannot create backup file" ||
                    messages()[0][0] == "Cannot create output file")
            << messages()[0][0];
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"QUIZ.BAK", "QUIZ.SCR"}));
        EXPECT_EQ(read_bytes(bak), "an older backup");
    }
    // The rename of the decoded file fails: the backup is written, the score file stays.
    file_ops.rename = [](const char* from, const char* to) -> int {
        if (std::string(to).find("QUIZ.SCR") != std::string::npos) {
            errno = EXDEV;
            return -1;
        }
        return ::rename(from, to);
    };
    messages().clear();
    EXPECT_EQ(decode_score_file(scr, true), DecodeOutcome::failed);
    reset_file_ops();
    EXPECT_EQ(messages(), (std::vector<std::vector<std::string>>{{"Cannot create output file", scr}}));
    EXPECT_EQ(read_bytes(scr), hidden);
    EXPECT_EQ(read_bytes(bak), hidden);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"QUIZ.BAK", "QUIZ.SCR"}));
    // And with nothing in the way it works.
    EXPECT_EQ(decode_score_file(scr, true), DecodeOutcome::decoded);
    EXPECT_EQ(read_bytes(scr), plain(many));
}

// A student who finishes while the teacher decodes: decode holds the score file's
// whole-file lock, as every writer does, so the record the writer appends under that lock
// ends up in the decoded file (the writer finds the file replaced and appends there);
// before, it was appended to the scrambled original, left only in the backup.
TEST_F(DecodeTest, ARecordWrittenWhileDecodingLandsInTheDecodedFile) {
    write_bytes(scr, scrambled({records[0], records[1]}));
    // The writer holds the lock when decode starts.
    int writer = open(scr.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(writer, 0);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(writer, F_OFD_SETLK, &whole), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(writer);   // the child's copy would hold the writer's lock too
        _exit(decode_score_file(scr, true) == DecodeOutcome::decoded ? 0 : 1);
    }
    // Decode waits for the lock: still running after a while, the file as it was.
    usleep(300 * 1000);
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << "decode did not wait for the writer";
    const std::string last = scrambled({records[2]});
    ASSERT_EQ(write(writer, last.data(), last.size()), ssize_t(last.size()));
    ASSERT_EQ(fsync(writer), 0);
    close(writer);   // the lock goes with it
    auto unlocked = std::chrono::steady_clock::now();
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_LT(std::chrono::steady_clock::now() - unlocked, std::chrono::seconds(2))
        << "the lock passes to decode at once";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_bytes(scr), plain(records));
    EXPECT_EQ(read_bytes(bak), scrambled(records));
}

}  // namespace
