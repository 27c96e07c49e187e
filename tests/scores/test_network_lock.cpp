// The score file on a network drive: recognised by file system type or NORV_SHARED,
// locked whole while a record is appended, retried in series of ten, and the local
// fallback; a local file is never locked.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "quiz/data/score_key.h"
#include "scores/network_lock.h"
#include "scores/score_file.h"
#include "tests/quiz/quiz_fixture.h"
#include "winlib/platform/fileio.h"

using namespace quiztest;

namespace {

// Checks how a score record reaches a file on a network drive, with a temporary directory listed
// in NORV_SHARED playing the drive and the current directory taking the fallback file. The fixture
// puts its own lock call, pause and question into the writer, so no test really waits or asks.
// These replacements are plain functions and keep their counts in the globals here, which SetUp
// sets to zero. A test then holds the lock, or makes locking fail, writes a record, and compares
// the counts, the messages and the contents of both files.
int lock_calls = 0;
int pauses = 0;
int questions = 0;
bool (*on_question)() = nullptr;

// Counts and then makes the real call, so locks still conflict with those of a Holder.
int counting_lock(int fd, int command, struct flock* lock) {
    ++lock_calls;
    return ::fcntl(fd, command, lock);
}

// The extremes start at values that the first pause replaces. SetUp does not reset them, so they
// cover the pauses counted by count_pause in earlier tests of the same run too.
int shortest_pause = 1 << 30, longest_pause = 0;

// Returns at once, so ten pauses of about a second cost no time. True lets the attempts go on;
// false stands for an interrupted wait.
bool count_pause(int ms) {
    ++pauses;
    shortest_pause = std::min(shortest_pause, ms);
    longest_pause = std::max(longest_pause, ms);
    return true;
}

bool count_question(const char* const* lines) {
    ++questions;
    EXPECT_STREQ(lines[0], "Unable to obtain exclusive access to the network score file");
    EXPECT_STREQ(lines[2], "Do you wish to try again?");
    // Without a handler the answer is NO. A handler can also change the situation before
    // answering, such as releasing the lock.
    return on_question != nullptr && on_question();
}

// A lock held by another open file description of the same file: what another student
// writing at this moment holds.
struct Holder {
    int fd = -1;
    explicit Holder(const std::string& path) {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0666);
        // Zeroed fields matter: length 0 locks to the end of the file however far it grows, and
        // this kind of lock requires the process id to be 0.
        struct flock l {};
        l.l_type = F_WRLCK;
        l.l_whence = SEEK_SET;
        // F_OFD_SETLK ties the lock to this open file, not to the process; an ordinary process
        // lock would not conflict with another one taken by the same process. The call does not
        // wait, so constructing a Holder also checks that nobody else has the file locked.
        EXPECT_EQ(::fcntl(fd, F_OFD_SETLK, &l), 0);
    }
    void release() {
        if (fd >= 0) ::close(fd);
        // Closing gives up the lock. The -1 lets a test release early and the destructor run
        // afterwards without closing a number that may by then belong to another file.
        fd = -1;
    }
    ~Holder() { release(); }
};
// Lets the captureless question handler reach a Holder that is local to a test; it may be used
// only while that Holder exists.
Holder* holder = nullptr;

// The smallest finished record: one question, answered correctly. The student's name is what the
// tests search for to see which file received it.
ScoreRecord record_for(const std::string& file, const char* student) {
    ScoreRecord r;
    r.student = student;
    r.title = "Shared";
    r.final_score = "100.00%";
    r.termination = "Completed";
    r.database_path = "/srv/quiz/shared.NV";
    r.question_count = 1;
    r.possible_points = 1;
    r.points = 1;
    r.cells = {"1.00"};
    r.score_file = file;
    return r;
}

struct NetworkScoreFile : QuizTest {
    TempDir shared;     // stands for the network drive
    TempDir local;      // the student's current directory
    char saved_cwd[4096];
    void SetUp() override {
        QuizTest::SetUp();
        lock_calls = pauses = questions = 0;
        on_question = nullptr;
        file_ops.lock = counting_lock;
        ScoreFileHost host;
        host.pause = count_pause;
        host.ask_try_again = count_question;
        set_score_file_host(&host);
        ASSERT_NE(getcwd(saved_cwd, sizeof saved_cwd), nullptr);
        // The fallback file is written to the current directory, so the test has to stand in a
        // directory of its own.
        ASSERT_EQ(chdir(local.path.c_str()), 0);
        setenv("NORV_SHARED", shared.path.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("NORV_SHARED");
        set_score_file_host(nullptr);
        reset_file_ops();
        // Goes back before the fixture's temporary directories are destroyed, so that later tests
        // do not start in a vanished directory.
        ASSERT_EQ(chdir(saved_cwd), 0);
        QuizTest::TearDown();
    }
};

TEST_F(NetworkScoreFile, TheFileSystemTypeOrNorvSharedTellsANetworkDrive) {
    struct Case {
        long type;
        const char* name;
    };
    // The type is a long, and a 32-bit value with its top bit set may arrive sign-extended; both
    // forms of 0xFF534D42 must therefore give CIFS. A null name means the type does not count as a
    // network drive.
    const Case cases[] = {
        {0x6969, "NFS"},      {0xFF534D42L, "CIFS"}, {long(int32_t(0xFF534D42)), "CIFS"},
        {0xFE534D42L, "SMB2"}, {0x65735546, "FUSE"}, {0xEF53, nullptr}, {0x01021994, nullptr},
    };
    for (const Case& c : cases) {
        const char* name = network_file_system_name(c.type);
        if (c.name == nullptr) EXPECT_EQ(name, nullptr) << std::hex << c.type;
        else EXPECT_STREQ(name, c.name) << std::hex << c.type;
    }

    std::filesystem::create_directory(shared.file("class"));
    std::filesystem::create_directory(local.file("shared-not"));
    // The score file need not exist yet: its directory decides, and a directory below a listed one
    // counts too.
    EXPECT_TRUE(score_file_is_remote(shared.file("QUIZ.SCR")));
    EXPECT_TRUE(score_file_is_remote(shared.file("class/QUIZ.SCR")));
    EXPECT_FALSE(score_file_is_remote(local.file("QUIZ.SCR")));
    // A directory whose name only begins like a listed one is not under it.
    EXPECT_FALSE(directory_listed_in(shared.path + "-other", shared.path.c_str()));
    // The list is separated by colons; empty entries, a directory that does not exist and a
    // closing slash do not prevent the match.
    EXPECT_TRUE(directory_listed_in(shared.path, ("::/nonexistent:" + shared.path + "/").c_str()));

    // Without NORV_SHARED, the type statfs reports decides.
    unsetenv("NORV_SHARED");
    // This uses the real statfs, so the temporary directory has to lie on a local file system for
    // the test to pass.
    EXPECT_FALSE(score_file_is_remote(shared.file("QUIZ.SCR")));
    file_ops.statfs = [](const char*, struct statfs* info) {
        *info = {};
        info->f_type = 0x6969;
        return 0;
    };
    EXPECT_TRUE(score_file_is_remote(shared.file("QUIZ.SCR")));
}

TEST_F(NetworkScoreFile, ALocalFileIsNeverLockedNorRetried) {
    unsetenv("NORV_SHARED");
    EXPECT_TRUE(write_score_record(record_for(local.file("QUIZ.SCR"), "Ann")));
    EXPECT_EQ(lock_calls, 0);
    EXPECT_EQ(pauses, 0);
    EXPECT_NE(read_bytes(local.file("QUIZ.SCR")).find("Ann"), std::string::npos);
}

TEST_F(NetworkScoreFile, ANetworkFileIsLockedForTheRecordAndUnlockedAfter) {
    const std::string path = shared.file("QUIZ.SCR");
    EXPECT_TRUE(write_score_record(record_for(path, "Ann")));
    EXPECT_EQ(lock_calls, 2);   // lock, unlock
    EXPECT_EQ(pauses, 0);
    EXPECT_TRUE(messages().empty());
    // Nobody holds it afterwards.
    Holder after(path);
    EXPECT_NE(read_bytes(path).find("Ann"), std::string::npos);
}

TEST_F(NetworkScoreFile, ABusyFileIsTriedTenTimesThenTheStudentIsAsked) {
    const std::string path = shared.file("QUIZ.SCR");
    Holder other(path);
    holder = &other;

    // YES, and the other student has finished meanwhile: the record goes to the network.
    on_question = [] {
        holder->release();
        return true;
    };
    EXPECT_TRUE(write_score_record(record_for(path, "Ann")));
    // Still ten after YES: the lock is free by then, and the new series succeeds without a pause.
    EXPECT_EQ(pauses, 10);
    EXPECT_EQ(questions, 1);
    EXPECT_NE(read_bytes(path).find("Ann"), std::string::npos);
    EXPECT_TRUE(messages().empty());
    // About a second each, not all alike.
    EXPECT_GE(shortest_pause, 900);
    EXPECT_LE(longest_pause, 1500);
    EXPECT_LT(shortest_pause, longest_pause);

    // NO: the local file of the same name, with the four lines; the network file is
    // tried again by the next record.
    Holder again(path);
    pauses = questions = 0;
    on_question = nullptr;
    // True although the network file was not reached: the record was kept, only in another place.
    EXPECT_TRUE(write_score_record(record_for(path, "Bob")));
    EXPECT_EQ(pauses, 10);
    EXPECT_EQ(questions, 1);
    ASSERT_EQ(messages().size(), 1u);
    const std::vector<std::string> expected = {
        "The score will be written to the local file", local.file("QUIZ.SCR"),
        "Please write this down and give it to your administrator.",
        "All subsequent attempts will retry the network."};
    EXPECT_EQ(messages()[0], expected);
    EXPECT_NE(read_bytes(local.file("QUIZ.SCR")).find("Bob"), std::string::npos);
    EXPECT_EQ(read_bytes(path).find("Bob"), std::string::npos);

    again.release();
    messages().clear();
    pauses = 0;
    EXPECT_TRUE(write_score_record(record_for(path, "Cid")));
    // No pause shows that the earlier fallback is not remembered; the network file is tried first
    // again.
    EXPECT_EQ(pauses, 0);
    EXPECT_NE(read_bytes(path).find("Cid"), std::string::npos);
}

TEST_F(NetworkScoreFile, LocksThatCannotWorkThereGoToTheFallbackAtOnce) {
    // ENOLCK says that locks are not available there, so waiting cannot help. One call, no pause
    // and no question set this apart from a file that is merely busy.
    file_ops.lock = [](int, int, struct flock*) {
        ++lock_calls;
        errno = ENOLCK;
        return -1;
    };
    EXPECT_TRUE(write_score_record(record_for(shared.file("QUIZ.SCR"), "Ann")));
    EXPECT_EQ(lock_calls, 1);
    EXPECT_EQ(pauses, 0);
    EXPECT_EQ(questions, 0);
    // Two messages, in order: why the network file cannot be used, then where the score goes
    // instead.
    ASSERT_EQ(messages().size(), 2u);
    const std::vector<std::string> share = {"Unable to obtain exclusive access to the network score file",
                                            shared.file("QUIZ.SCR"), "SHARE.EXE is not loaded!"};
    EXPECT_EQ(messages()[0], share);
    EXPECT_EQ(messages()[1][0], "The score will be written to the local file");
    EXPECT_NE(read_bytes(local.file("QUIZ.SCR")).find("Ann"), std::string::npos);
}

TEST_F(NetworkScoreFile, AnInterruptedWaitEndsTheAttemptsAndKeepsTheRecord) {
    const std::string path = shared.file("QUIZ.SCR");
    Holder other(path);
    ScoreFileHost host;
    // Pauses 1 and 2 return true and pause 3 returns false. The series ends there, and the record
    // goes to the local file without the student being asked.
    host.pause = [](int) { return ++pauses < 3; };   // a Ctrl-C in the third pause
    host.ask_try_again = count_question;
    set_score_file_host(&host);
    EXPECT_TRUE(write_score_record(record_for(path, "Ann")));
    EXPECT_EQ(pauses, 3);
    EXPECT_EQ(questions, 0);
    EXPECT_NE(read_bytes(local.file("QUIZ.SCR")).find("Ann"), std::string::npos);
}

TEST_F(NetworkScoreFile, AHalfRecordLeftByAKilledWriterIsCutOffUnderTheLock) {
    const std::string path = shared.file("QUIZ.SCR");
    // Both forms are tried, because the unfinished tail has to be recognised in scrambled bytes as
    // well as in plain text.
    for (bool scrambled : {false, true}) {
        SCOPED_TRACE(scrambled ? "scrambled" : "plain");
        ScoreRecord first = record_for(path, "Ann");
        first.scrambled = scrambled;
        ScoreRecord second = record_for(path, "Bob");
        second.scrambled = scrambled;
        const std::string whole = score_record_bytes(first, scrambled);
        const std::string next = score_record_bytes(second, scrambled);
        struct Case {
            const char* what;
            std::string before;
            std::string after;
        };
        const std::string half = whole.substr(0, whole.size() / 2);
        const std::string foreign = "notes by hand";
        // Text that is not the start of a record is kept and closed with a line end, so that the
        // new record starts on its own line. In a scrambled file that is a single newline combined
        // with the key byte, in a plain one CR and LF.
        const std::string line_end = scrambled ? std::string(1, char('\n' ^ SCORE_KEY_BYTE)) : "\r\n";
        // Only the tail after the last whole record is cut: whole + half becomes whole + next, and
        // a file with nothing but a half record ends up holding next alone.
        const Case cases[] = {
            {"whole records only", whole, whole + next},
            {"a half record after a whole one", whole + half, whole + next},
            {"only a half record", half, next},
            {"a record cut inside its first label", whole + whole.substr(0, 5), whole + next},
            {"something else at the end", whole + foreign, whole + foreign + line_end + next},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            write_bytes(path, c.before);
            EXPECT_TRUE(write_score_record(second));
            EXPECT_EQ(read_bytes(path), c.after);
        }
    }
}

TEST_F(NetworkScoreFile, AnUnlockThatKeepsFailingIsReportedAndTheFileStaysOpen) {
    ScoreFile file;
    ASSERT_TRUE(open_score_file(shared.file("QUIZ.SCR"), file));
    // The number is noted before closing, for the check and the cleanup at the end. The lock is
    // taken normally; only the calls after this point fail.
    const int fd = file.fd;
    file_ops.lock = [](int, int, struct flock*) {
        errno = EIO;
        return -1;
    };
    EXPECT_FALSE(close_score_file(file));
    // Unlocking is retried as well, with nine pauses where a busy lock takes ten.
    EXPECT_EQ(pauses, 9);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0][0], "Unable to release access lock on the network score file");
    EXPECT_EQ(messages()[0][2], "Please have your administrator correct the problem.");
    // F_GETFD fails on a closed descriptor, so any other result proves that this one is still
    // open.
    EXPECT_NE(fcntl(fd, F_GETFD), -1) << "the descriptor stays open, and locked";
    ::close(fd);
}

}  // namespace
