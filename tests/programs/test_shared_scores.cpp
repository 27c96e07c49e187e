// A score file that a lab shares on a network drive (NORV_SHARED names a directory of
// the test): the lock waits, the question, the local fallback, and many students
// finishing at the same moment. NORV_LOAD_REPEATS repeats the load runs (default 1).
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <thread>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/harness/harness_util.h"
#include "tests/programs/shared_lab.h"

using namespace quizprog;
namespace fs = std::filesystem;

namespace {

// A lock on the whole file, held by this test process as another student's norv holds
// it while it writes.
struct LockHolder {
    int fd = -1;
    explicit LockHolder(const std::string& path) {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);   // not inherited by tmux
        struct flock l {};
        l.l_type = F_WRLCK;
        l.l_whence = SEEK_SET;
        if (fd < 0 || ::fcntl(fd, F_OFD_SETLK, &l) != 0) ADD_FAILURE() << "cannot lock " << path;
    }
    void release() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    ~LockHolder() { release(); }
};

TmuxResult start_student(TmuxRun& run, const Lab& lab, const std::string& name, bool shared) {
    return start_student(run, lab, name, shared, "4");
}

// The records of a score file; each must be whole and end with the record's end.
std::vector<std::string> whole_records(const std::string& text, std::string* fault) {
    std::vector<std::string> records;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(RECORD_END, start);
        if (end == std::string::npos) {
            *fault = "a record without its end at byte " + std::to_string(start);
            break;
        }
        std::string record = text.substr(start, end + RECORD_END.size() - start);
        if (record.rfind("Student Name:", 0) != 0 ||
            record.find("Points Awarded:") == std::string::npos ||
            record.find("Student Name:", 1) != std::string::npos)
            *fault = "a mixed or broken record at byte " + std::to_string(start);
        records.push_back(record);
        start = end + RECORD_END.size();
    }
    return records;
}

int load_repeats() {
    const char* text = std::getenv("NORV_LOAD_REPEATS");
    int n = text != nullptr ? std::atoi(text) : 1;
    return n > 0 ? n : 1;
}

using Starter = std::function<TmuxResult(TmuxRun&, const Lab&, int)>;

// count students (started by start, the i-th named "Student <100 + i>") finish at the
// same moment; with holder_ms > 0 another program holds the file's lock until that long
// after they pressed Enter. Every record must be there exactly once, whole.
void finish_together(const Lab& lab, int count, const Starter& start, int holder_ms) {
    std::vector<std::unique_ptr<TmuxRun>> runs;
    for (int i = 0; i < count; ++i) {
        runs.push_back(std::make_unique<TmuxRun>());
        ASSERT_TRUE(start(*runs.back(), lab, i));
    }
    std::unique_ptr<LockHolder> holder;
    if (holder_ms > 0) holder = std::make_unique<LockHolder>(lab.scores);
    for (auto& run : runs) ASSERT_TRUE(tmux_send(*run, {"Enter"}));
    if (holder) {
        std::this_thread::sleep_for(std::chrono::milliseconds(holder_ms));
        holder->release();
    }
    for (auto& run : runs)
        ASSERT_TRUE(tmux_wait_for_text(*run, "Reason for termination: Completed", 30000));
    for (auto& run : runs) {
        ASSERT_TRUE(tmux_wait_for_text(*run, "Press any key to continue"));
        EXPECT_FALSE(shows(tmux_capture(*run), "Unable to update score file"));
    }

    std::string fault;
    std::vector<std::string> records = whole_records(read_file(lab.scores), &fault);
    EXPECT_EQ(fault, "");
    EXPECT_EQ(int(records.size()), count);
    std::set<std::string> names;
    for (const std::string& r : records) names.insert(r.substr(22, r.find('\r') - 22));
    EXPECT_EQ(int(names.size()), count) << "every student's record exactly once";
    for (const auto& entry : fs::directory_iterator(lab.dir))
        EXPECT_NE(entry.path().filename().string().rfind('.', 0), 0u) << entry.path();
}

std::string student_name(int i) { return "Student " + std::to_string(100 + i); }

void finish_together(int count, bool shared, int holder_ms) {
    Lab lab;
    finish_together(lab, count,
                    [shared](TmuxRun& run, const Lab& l, int i) { return start_student(run, l, student_name(i), shared); },
                    holder_ms);
}

// Whether a process waits for a lock on the file now (/proc/locks shows a blocked
// request as "N: -> OFDLCK ADVISORY WRITE pid maj:min:inode start end").
bool someone_waits_for_a_lock(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && harness::someone_waits_for_a_lock(st.st_ino);
}

TEST(SharedScores, ABusyFileIsTriedTenTimesThenTheStudentChooses) {
    TMUX_REQUIRE();
    Lab lab;
    LockHolder holder(lab.scores);

    // YES after the other writer let go: the record reaches the shared file.
    {
        TmuxRun run;
        ASSERT_TRUE(start_student(run, lab, "Ann Shared", true));
        auto pressed = std::chrono::steady_clock::now();
        ASSERT_TRUE(tmux_send(run, {"Enter"}));
        ASSERT_TRUE(tmux_wait_for_text(run, "Do you wish to try again?", 30000));
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count();
        // Ten attempts, each a wait of a second for the lock.
        EXPECT_GE(seconds, 9.5);
        EXPECT_LE(seconds, 12.5);
        TmuxScreen s = tmux_capture(run);
        EXPECT_TRUE(shows(s, "Network Problem")) << tmux_dump(s);
        EXPECT_TRUE(shows(s, "Unable to obtain exclusive access to the network score file"));
        EXPECT_TRUE(shows(s, lab.scores));
        holder.release();
        ASSERT_TRUE(tmux_send(run, {"Enter"}));
        ASSERT_TRUE(tmux_wait_for_text(run, "Reason for termination: Completed"));
        ASSERT_TRUE(tmux_wait_for_text(run, "Press any key to continue"));
        EXPECT_EQ(record_value(lab.scores, "Student Name:"), "Ann Shared");
    }

    // NO: the local file of the same name, and the four lines; the next quiz tries the
    // shared file again.
    LockHolder again(lab.scores);
    TmuxRun run;
    ASSERT_TRUE(start_student(run, lab, "Bob Local", true));
    ASSERT_TRUE(tmux_send(run, {"Enter"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "Do you wish to try again?", 30000));
    ASSERT_TRUE(tmux_type(run, "n"));
    ASSERT_TRUE(tmux_wait_for_text(run, "The score will be written to the local file"));
    TmuxScreen s = tmux_capture(run);
    EXPECT_TRUE(shows(s, tmux_path(run, "lab.SCR"))) << tmux_dump(s);
    EXPECT_TRUE(shows(s, "Please write this down and give it to your administrator."));
    EXPECT_TRUE(shows(s, "All subsequent attempts will retry the network."));
    ASSERT_TRUE(tmux_send(run, {"Enter"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "Press any key to continue"));
    EXPECT_EQ(record_value(tmux_path(run, "lab.SCR"), "Student Name:"), "Bob Local");
    EXPECT_EQ(record_value(lab.scores, "Student Name:"), "Ann Shared");

    again.release();
    ASSERT_TRUE(tmux_send(run, {"Space"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "No Database"));
    ASSERT_TRUE(tmux_send(run, {"C-c"}));
    ASSERT_TRUE(tmux_wait_exit(run));

    TmuxRun next;
    ASSERT_TRUE(start_student(next, lab, "Cid Shared", true));
    ASSERT_TRUE(tmux_send(next, {"Enter"}));
    ASSERT_TRUE(tmux_wait_for_text(next, "Press any key to continue"));
    EXPECT_EQ(record_value(lab.scores, "Student Name:"), "Cid Shared");
}

TEST(SharedScores, ThirtyStudentsFinishingAtOnceLeaveThirtyWholeRecords) {
    TMUX_REQUIRE();
    for (int i = 0; i < load_repeats(); ++i) {
        SCOPED_TRACE("run " + std::to_string(i + 1));
        finish_together(30, true, 0);
        if (HasFatalFailure()) return;
    }
}

TEST(SharedScores, ThirtyStudentsWaitingForAnotherWritersLock) {
    TMUX_REQUIRE();
    for (int i = 0; i < load_repeats(); ++i) {
        SCOPED_TRACE("run " + std::to_string(i + 1));
        finish_together(30, true, 3000);
        if (HasFatalFailure()) return;
    }
}

TEST(SharedScores, TwentyStudentsOnALocalFile) {
    TMUX_REQUIRE();
    for (int i = 0; i < load_repeats(); ++i) {
        SCOPED_TRACE("run " + std::to_string(i + 1));
        finish_together(20, false, 0);
        if (HasFatalFailure()) return;
    }
}

}  // namespace

namespace {

// A writer killed (SIGKILL) while it holds the lock, half its record written: the next
// student's record goes where the last whole record ended, and the half one is gone.
TEST(SharedScores, AWriterKilledUnderTheLockLeavesNoHalfRecordBehind) {
    TMUX_REQUIRE();
    Lab lab;
    {
        TmuxRun first;
        ASSERT_TRUE(start_student(first, lab, "Ann Whole", true));
        ASSERT_TRUE(tmux_send(first, {"Enter"}));
        ASSERT_TRUE(tmux_wait_for_text(first, "Press any key to continue"));
    }
    const std::string whole = read_file(lab.scores);
    ASSERT_EQ(whole.rfind("Student Name:         Ann Whole", 0), 0u);

    pid_t writer = fork();
    if (writer == 0) {
        int fd = ::open(lab.scores.c_str(), O_RDWR | O_CLOEXEC);
        struct flock l {};
        l.l_type = F_WRLCK;
        l.l_whence = SEEK_SET;
        if (fd < 0 || ::fcntl(fd, F_OFD_SETLK, &l) != 0) _exit(2);
        std::string half = whole.substr(0, whole.size() / 2);
        ::lseek(fd, 0, SEEK_END);
        if (::write(fd, half.data(), half.size()) != ssize_t(half.size())) _exit(3);
        ::kill(getpid(), SIGKILL);
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    ASSERT_GT(read_file(lab.scores).size(), whole.size());

    TmuxRun next;
    ASSERT_TRUE(start_student(next, lab, "Bob Next", true));
    ASSERT_TRUE(tmux_send(next, {"Enter"}));
    ASSERT_TRUE(tmux_wait_for_text(next, "Press any key to continue"));
    std::string fault;
    std::vector<std::string> records = whole_records(read_file(lab.scores), &fault);
    EXPECT_EQ(fault, "");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], whole);
    EXPECT_EQ(records[1].rfind("Student Name:         Bob Next", 0), 0u);
}

}  // namespace

namespace {

// The moment one writer lets go, the next one, already waiting, has the lock: its
// record is there at once, not after the rest of a one-second pause.
TEST(SharedScores, TheLockPassesToTheWaitingWriterTheMomentItIsReleased) {
    TMUX_REQUIRE();
    Lab lab;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        LockHolder holder(lab.scores);
        TmuxRun run;
        const std::string name = "Waiting " + std::to_string(round);
        ASSERT_TRUE(start_student(run, lab, name, true));
        ASSERT_TRUE(tmux_send(run, {"Enter"}));
        auto start = std::chrono::steady_clock::now();
        while (!someone_waits_for_a_lock(lab.scores)) {
            ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10))
                << "norv never waited for the lock";
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Let go at a different moment of the writer's second each round.
        std::this_thread::sleep_for(std::chrono::milliseconds(150 + 300 * round));
        holder.release();
        auto released = std::chrono::steady_clock::now();
        while (record_value(lab.scores, "Student Name:") != name) {
            ASSERT_LT(std::chrono::steady_clock::now() - released, std::chrono::seconds(5));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        auto after = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - released);
        EXPECT_LT(after.count(), 100) << "the record came " << after.count() << " ms after the unlock";
        ASSERT_TRUE(tmux_wait_for_text(run, "Press any key to continue"));
        EXPECT_FALSE(shows(tmux_capture(run), "Network Problem"));
    }
}

// ------------------------------------------------------------ students of their own

#define REQUIRE_ROOT()                                                                  \
    do {                                                                                \
        if (geteuid() != 0) GTEST_SKIP() << "runs as many users: needs root (skipped)"; \
    } while (0)

constexpr uid_t FIRST_STUDENT = 42100;
constexpr gid_t CLASS_GROUP = 42500;

// The lab's directory as a school sets it up: root's, of the class's group, mode given.
void open_lab(const Lab& lab, gid_t group, mode_t mode) {
    ASSERT_EQ(chown(lab.dir.c_str(), 0, group), 0);
    ASSERT_EQ(chmod(lab.dir.c_str(), mode), 0);
}

TEST(SharedScores, ThirtyStudentsOfAClassWithUmask022LeaveThirtyRecords) {
    TMUX_REQUIRE();
    REQUIRE_ROOT();
    Lab lab;
    open_lab(lab, CLASS_GROUP, 02775);
    finish_together(lab, 30,
                    [](TmuxRun& run, const Lab& l, int i) {
                        return start_student_as(run, l, student_name(i), true,
                                                {FIRST_STUDENT + uid_t(i), CLASS_GROUP}, "022");
                    },
                    0);
    struct stat st;
    ASSERT_EQ(stat(lab.scores.c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, CLASS_GROUP);
    EXPECT_EQ(st.st_mode & 0777, 0664u);   // umask 022, and the group's write
}

TEST(SharedScores, SixtyStudentsHalfInTheSharedModeLeaveSixtyWholeRecords) {
    TMUX_REQUIRE();
    REQUIRE_ROOT();
    for (int i = 0; i < 3 * load_repeats(); ++i) {
        SCOPED_TRACE("run " + std::to_string(i + 1));
        Lab lab;
        open_lab(lab, CLASS_GROUP, 02775);
        finish_together(lab, 60,
                        [](TmuxRun& run, const Lab& l, int n) {
                            return start_student_as(run, l, student_name(n), n % 2 == 0,
                                                    {FIRST_STUDENT + uid_t(n), CLASS_GROUP}, "022");
                        },
                        0);
        if (HasFatalFailure()) return;
    }
}

// A sticky world-writable directory: the file takes its first writer's own group, so
// only the others' write bit lets the next students in.
TEST(SharedScores, FiveStudentsOfFiveGroupsInAStickyWorldWritableDirectory) {
    TMUX_REQUIRE();
    REQUIRE_ROOT();
    Lab lab;
    open_lab(lab, 0, 01777);
    finish_together(lab, 5,
                    [](TmuxRun& run, const Lab& l, int i) {
                        return start_student_as(run, l, student_name(i), true,
                                                {FIRST_STUDENT + uid_t(i), CLASS_GROUP + gid_t(i)}, "022");
                    },
                    0);
    struct stat st;
    ASSERT_EQ(stat(lab.scores.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u);
}

// The README's recipe for keeping records from the class: the teacher's score file of
// mode 620 in the group's directory. Students append (in either mode) without reading it.
TEST(SharedScores, StudentsAppendToAScoreFileTheyMayNotRead) {
    TMUX_REQUIRE();
    REQUIRE_ROOT();
    constexpr uid_t TEACHER = 42099;
    Lab lab;
    open_lab(lab, CLASS_GROUP, 03775);
    write_file(lab.scores, "");
    ASSERT_EQ(chown(lab.scores.c_str(), TEACHER, CLASS_GROUP), 0);
    ASSERT_EQ(chmod(lab.scores.c_str(), 0620), 0);
    finish_together(lab, 6,
                    [](TmuxRun& run, const Lab& l, int i) {
                        return start_student_as(run, l, student_name(i), i % 2 == 0,
                                                {FIRST_STUDENT + uid_t(i), CLASS_GROUP}, "022");
                    },
                    0);
    struct stat st;
    ASSERT_EQ(stat(lab.scores.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, TEACHER);
    EXPECT_EQ(st.st_mode & 07777, 0620u);
}

}  // namespace
