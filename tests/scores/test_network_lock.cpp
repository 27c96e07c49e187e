// The score file's one protocol: every writer locks the whole file while it appends a
// record; on a network drive (file system type or NORV_SHARED) the lock is had in series
// of ten bounded waits, then the question and the local fallback; a local one is waited
// for. New files take the write bits of their directory; the end of the file is looked
// at in a bounded tail.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "formats/score_record.h"
#include "scores/network_lock.h"
#include "scores/score_file.h"
#include "tests/data/quiz_fixture.h"
#include "tests/harness/harness_util.h"
#include "platform/fileio.h"

using namespace quiztest;

namespace {

int lock_calls = 0;
int pauses = 0;
int waits = 0;        // attempts that waited their whole time for the lock
int questions = 0;
bool (*on_question)() = nullptr;
bool (*on_wait)() = nullptr;

bool count_wait() {
    ++waits;
    return on_wait == nullptr || on_wait();
}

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

// Attempts of 20 ms instead of a second: the counts are what the tests look at.
const ScoreFileHost& test_host() {
    static ScoreFileHost host;
    host.pause = count_pause;
    host.ask_try_again = count_question;
    host.after_wait = count_wait;
    host.attempt_ms = 20;
    return host;
}

struct NetworkScoreFile : QuizTest {
    TempDir shared;     // stands for the network drive
    TempDir local;      // the student's current directory
    char saved_cwd[4096];
    void SetUp() override {
        QuizTest::SetUp();
        lock_calls = pauses = questions = waits = 0;
        on_question = nullptr;
        on_wait = nullptr;
        file_ops.lock = counting_lock;
        set_score_file_host(&test_host());
        ASSERT_NE(getcwd(saved_cwd, sizeof saved_cwd), nullptr);
        ASSERT_EQ(chdir(local.path.c_str()), 0);
        setenv("NORV_SHARED", shared.path.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("NORV_SHARED");
        set_score_file_host(nullptr);
        reset_file_ops();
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

TEST_F(NetworkScoreFile, ALocalFileIsLockedTooAndItsLockWaitedForWithoutAQuestion) {
    unsetenv("NORV_SHARED");
    const std::string path = local.file("QUIZ.SCR");
    EXPECT_TRUE(write_score_record(record_for(path, "Ann")));
    EXPECT_EQ(lock_calls, 2);   // lock, unlock
    EXPECT_EQ(pauses + waits + questions, 0);

    // Another writer holds it for a while (longer than ten attempts would last): the
    // record waits, is never asked about nor sent elsewhere, and follows Ann's.
    Holder other(path);
    holder = &other;
    on_wait = [] {
        if (waits == 25) holder->release();
        return true;
    };
    EXPECT_TRUE(write_score_record(record_for(path, "Bob")));
    EXPECT_EQ(waits, 25);
    EXPECT_EQ(pauses + questions, 0);
    EXPECT_TRUE(messages().empty());
    const std::string text = read_bytes(path);
    EXPECT_LT(text.find("Ann"), text.find("Bob"));

    // A break while it waits: the record is not written without the lock, and the
    // student is told to report it.
    Holder again(path);
    on_wait = [] { return false; };
    waits = 0;
    EXPECT_FALSE(write_score_record(record_for(path, "Cid")));
    EXPECT_EQ(waits, 1);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0][0], "Unable to update score file");
    EXPECT_EQ(read_bytes(path), text);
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
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(write_score_record(record_for(path, "Ann")));
    // Ten attempts that each waited their time (no pause after them: the wait was it).
    EXPECT_EQ(waits, 10);
    EXPECT_EQ(pauses, 0);
    EXPECT_EQ(questions, 1);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(10 * 20));
    EXPECT_NE(read_bytes(path).find("Ann"), std::string::npos);
    EXPECT_TRUE(messages().empty());

    // NO: the local file of the same name, with the four lines; the network file is
    // tried again by the next record.
    Holder again(path);
    waits = questions = 0;
    on_question = nullptr;
    EXPECT_TRUE(write_score_record(record_for(path, "Bob")));
    EXPECT_EQ(waits, 10);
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
    waits = 0;
    EXPECT_TRUE(write_score_record(record_for(path, "Cid")));
    EXPECT_EQ(waits, 0);
    EXPECT_NE(read_bytes(path).find("Cid"), std::string::npos);
}

// Started in the network directory itself, the fallback would be the very file that
// could not be had: the student is told to report the score instead.
TEST_F(NetworkScoreFile, TheFallbackIsNeverTheFileThatFailed) {
    const std::string path = shared.file("QUIZ.SCR");
    write_bytes(path, "");
    ASSERT_EQ(chdir(shared.path.c_str()), 0);
    Holder other(path);
    EXPECT_FALSE(write_score_record(record_for(path, "Ann")));
    EXPECT_EQ(questions, 1);
    const std::vector<std::vector<std::string>> expected = {
        {"Unable to update score file", path, "Please report score manually"}};
    EXPECT_EQ(messages(), expected);
    EXPECT_EQ(read_bytes(path), "");
}

// A file that may not be written is not busy: no attempts, no question, the reason said.
TEST_F(NetworkScoreFile, APermissionFailureSaysSoAndIsNotRetried) {
    static std::string denied;
    file_ops.open = [](const char* name, int flags, mode_t mode) {
        if (name == denied) {
            errno = EACCES;
            return -1;
        }
        return ::open(name, flags, mode);
    };
    struct Case {
        const char* what;
        bool shared_mode;
        bool from_shared_dir;   // started in the score file's directory: no fallback
    };
    const Case cases[] = {{"local", false, false},
                          {"network, fallback", true, false},
                          {"network, no fallback", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages().clear();
        pauses = waits = questions = 0;
        TempDir dir;
        denied = dir.file("QUIZ.SCR");
        write_bytes(denied, "");
        if (c.shared_mode) setenv("NORV_SHARED", dir.path.c_str(), 1);
        else unsetenv("NORV_SHARED");
        ASSERT_EQ(chdir((c.from_shared_dir ? dir : local).path.c_str()), 0);
        const bool written = write_score_record(record_for(denied, "Ann"));
        EXPECT_EQ(pauses + waits + questions, 0);
        EXPECT_EQ(read_bytes(denied), "");
        ASSERT_FALSE(messages().empty());
        EXPECT_EQ(messages()[0][0], "Unable to update score file");
        EXPECT_EQ(messages()[0][1], denied);
        EXPECT_EQ(messages()[0][2], "permission denied");
        if (c.shared_mode && !c.from_shared_dir) {
            EXPECT_TRUE(written);
            ASSERT_EQ(messages().size(), 2u);
            EXPECT_EQ(messages()[1][0], "The score will be written to the local file");
            EXPECT_NE(read_bytes(local.file("QUIZ.SCR")).find("Ann"), std::string::npos);
        } else {
            EXPECT_FALSE(written);
            const std::vector<std::vector<std::string>> expected = {
                {"Unable to update score file", denied, "permission denied", "Please report score manually"}};
            EXPECT_EQ(messages(), expected);
        }
        ASSERT_EQ(chdir(local.path.c_str()), 0);
        std::filesystem::remove(local.file("QUIZ.SCR"));
    }
}

// A new score file takes the write bits its directory gives, whatever the umask: the
// next student of the class must be able to append.
TEST_F(NetworkScoreFile, ANewScoreFileTakesTheWriteBitsOfItsDirectory) {
    struct Case {
        mode_t dir;
        mode_t umask;
        mode_t file;
    };
    const Case cases[] = {
        {0755, 022, 0644},  {02775, 022, 0664}, {02775, 002, 0664}, {01777, 022, 0666},
        {02775, 077, 0620}, {01777, 077, 0622}, {0700, 077, 0600},
    };
    for (bool shared_mode : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(shared_mode ? "network " : "local ") + std::to_string(c.dir) +
                         " umask " + std::to_string(c.umask));
            TempDir dir;
            ASSERT_EQ(chmod(dir.path.c_str(), c.dir), 0);
            if (shared_mode) setenv("NORV_SHARED", dir.path.c_str(), 1);
            else unsetenv("NORV_SHARED");
            const mode_t saved = umask(c.umask);
            const bool written = write_score_record(record_for(dir.file("QUIZ.SCR"), "Ann"));
            umask(saved);
            EXPECT_TRUE(written);
            struct stat st;
            ASSERT_EQ(stat(dir.file("QUIZ.SCR").c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, c.file);
        }
    }
}

TEST_F(NetworkScoreFile, LocksThatCannotWorkThereGoToTheFallbackAtOnce) {
    file_ops.lock = [](int, int, struct flock*) {
        ++lock_calls;
        errno = ENOLCK;
        return -1;
    };
    EXPECT_TRUE(write_score_record(record_for(shared.file("QUIZ.SCR"), "Ann")));
    EXPECT_EQ(lock_calls, 2);   // the network file, then the local one (written unlocked)
    EXPECT_EQ(pauses + waits, 0);
    EXPECT_EQ(questions, 0);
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
    on_wait = [] { return waits < 3; };   // a Ctrl-C during the third attempt
    EXPECT_TRUE(write_score_record(record_for(path, "Ann")));
    EXPECT_EQ(waits, 3);
    EXPECT_EQ(questions, 0);
    EXPECT_NE(read_bytes(local.file("QUIZ.SCR")).find("Ann"), std::string::npos);
}

TEST_F(NetworkScoreFile, AHalfRecordLeftByAKilledWriterIsCutOffUnderTheLock) {
    for (int form = 0; form < 4; ++form) {
        const bool scrambled = form % 2 == 1;
        const bool shared_mode = form >= 2;
        SCOPED_TRACE(std::string(scrambled ? "scrambled" : "plain") + (shared_mode ? ", network" : ", local"));
        const std::string path = (shared_mode ? shared : local).file("QUIZ.SCR");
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
        const std::string line_end = scrambled ? std::string(1, char('\n' ^ SCORE_KEY_BYTE)) : "\r\n";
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

std::string replaced_path;

// While the writer waits, the file is replaced (as a decode replaces it) and the old
// one's holder lets go: the record must go to the file the name now gives.
TEST_F(NetworkScoreFile, AFileReplacedWhileTheWriterWaitsTakesNoRecord) {
    for (bool shared_mode : {false, true}) {
        SCOPED_TRACE(shared_mode ? "network" : "local");
        if (!shared_mode) unsetenv("NORV_SHARED");
        const std::string path = (shared_mode ? shared : local).file("QUIZ.SCR");
        replaced_path = path;
        write_bytes(path, "");
        Holder other(path);
        holder = &other;
        waits = 0;
        on_wait = [] {
            if (waits == 2) {
                std::filesystem::rename(replaced_path, replaced_path + ".old");
                write_bytes(replaced_path, "");
                holder->release();
            }
            return true;
        };
        EXPECT_TRUE(write_score_record(record_for(path, "Ann")));
        EXPECT_EQ(read_bytes(path + ".old"), "");
        EXPECT_NE(read_bytes(path).find("Ann"), std::string::npos);
        EXPECT_TRUE(messages().empty());
    }
}

size_t bytes_read = 0;
ssize_t counting_read(int fd, void* buffer, size_t size) {
    ssize_t n = ::read(fd, buffer, size);
    if (n > 0) bytes_read += size_t(n);
    return n;
}

// A huge file with no record at its end (a planted sparse tail) costs a writer no more
// than a small one: the end of the last record is looked for only in a bounded tail, and
// what lies before it stays as it is.
TEST_F(NetworkScoreFile, AHugeTailIsLookedAtOnlyNearItsEnd) {
    for (bool shared_mode : {false, true}) {
        SCOPED_TRACE(shared_mode ? "network" : "local");
        const std::string path = (shared_mode ? shared : local).file("QUIZ.SCR");
        const std::string first = score_record_bytes(record_for(path, "Ann"), false);
        write_bytes(path, first);
        constexpr off_t HUGE_SIZE = off_t(4) << 30;
        ASSERT_EQ(truncate(path.c_str(), HUGE_SIZE), 0);
        bytes_read = 0;
        file_ops.read = counting_read;
        auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(write_score_record(record_for(path, "Bob")));
        auto took = std::chrono::steady_clock::now() - start;
        file_ops.read = ::read;
        EXPECT_LT(bytes_read, size_t(2) << 20);
        EXPECT_LT(took, std::chrono::milliseconds(500));
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        const std::string next = score_record_bytes(record_for(path, "Bob"), false);
        EXPECT_EQ(st.st_size, HUGE_SIZE + off_t(2 + next.size()));   // on a line of its own
        std::string head(first.size(), '\0');
        std::ifstream in(path, std::ios::binary);
        in.read(head.data(), std::streamsize(head.size()));
        EXPECT_EQ(head, first);
        std::filesystem::remove(path);
    }
}

// Whether a process waits for a lock on the file of fd now (/proc/locks shows a blocked
// request as "N: -> OFDLCK ADVISORY WRITE pid maj:min:inode start end").
bool someone_waits_for_a_lock(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 && harness::someone_waits_for_a_lock(st.st_ino);
}

pid_t local_writer = -1;

// The shared-mode writer, held up between its look at the end of the file and its
// write, while a student of the same class writes without NORV_SHARED: the second
// record must neither be lost under the first nor overwrite it.
off_t seek_then_let_a_local_writer_in(int fd, off_t offset, int whence) {
    off_t at = ::lseek(fd, offset, whence);
    if (whence == SEEK_END && local_writer < 0) {
        local_writer = fork();
        if (local_writer == 0) {
            reset_file_ops();
            unsetenv("NORV_SHARED");
            const char* target = std::getenv("NORV_TEST_SCORES");
            _exit(target != nullptr && write_score_record(record_for(target, "Local")) ? 0 : 1);
        }
        // Until the local writer waits for the lock, or has written without it.
        auto start = std::chrono::steady_clock::now();
        int status = 0;
        while (!someone_waits_for_a_lock(fd) && waitpid(local_writer, &status, WNOHANG) == 0 &&
               std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return at;
}

TEST_F(NetworkScoreFile, WritersWithAndWithoutTheSharedModeNeverOverwriteEachOther) {
    const std::string path = shared.file("QUIZ.SCR");
    write_bytes(path, score_record_bytes(record_for(path, "Ann"), false));
    setenv("NORV_TEST_SCORES", path.c_str(), 1);
    local_writer = -1;
    file_ops.seek = seek_then_let_a_local_writer_in;
    EXPECT_TRUE(write_score_record(record_for(path, "Shared")));
    reset_file_ops();
    ASSERT_GT(local_writer, 0);
    int status = 0;
    ASSERT_EQ(waitpid(local_writer, &status, 0), local_writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    unsetenv("NORV_TEST_SCORES");
    const std::string expected = score_record_bytes(record_for(path, "Ann"), false) +
                                 score_record_bytes(record_for(path, "Shared"), false) +
                                 score_record_bytes(record_for(path, "Local"), false);
    EXPECT_EQ(read_bytes(path), expected);
}

}  // namespace
