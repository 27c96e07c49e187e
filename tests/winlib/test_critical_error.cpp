// The critical-error dialog and the file layer's hook: the lines shown for each fault,
// Enter retrying and Esc failing (with critical_error_cancelled), the hook asked only
// for the faults a person can put right and never without a terminal, and a failed
// call repeated until it succeeds.
#include "winlib/critical_error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "tests/winlib/ui_probe.h"
#include "platform/fileio.h"

namespace fs = std::filesystem;

namespace {

using namespace probe;

TEST(CriticalErrorLines, EachFaultNamesDirectoryOperationAreaAndError) {
    struct Case {
        int error;
        FaultOperation operation;
        const char* second;
        const char* third;
    };
    const Case cases[] = {
        {ENOSPC, FaultOperation::write, "Write error in Data Area", "Disk full"},
        {EDQUOT, FaultOperation::write, "Write error in Data Area", "Disk quota exceeded"},
        {EROFS, FaultOperation::open_write, "Write error in Directory", "Disk is write-protected"},
        {EIO, FaultOperation::write, "Write error in Data Area", "Write fault"},
        {EIO, FaultOperation::read, "Read error in Data Area", "Read fault"},
        {ENOMEDIUM, FaultOperation::open_read, "Read error in Directory", "Drive not ready"},
        {EBADMSG, FaultOperation::write, "Write error in Data Area", "Unknown Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.third);
        CriticalErrorLines lines = critical_error_lines({"/srv/quiz/geo.NV", c.error, c.operation});
        ASSERT_EQ(lines.count, 3);
        EXPECT_EQ(lines.lines[0], "Disk Error on Drive /srv/quiz");
        EXPECT_EQ(lines.lines[1], c.second);
        EXPECT_EQ(lines.lines[2], c.third);
    }
    // A relative name is placed in the current directory; a long directory keeps its end.
    std::string cwd = fs::current_path().string();
    EXPECT_EQ(critical_error_lines({"NORV.CFG", ENOSPC, FaultOperation::write}).lines[0],
              "Disk Error on Drive " + (cwd.size() > 54 ? "..." + cwd.substr(cwd.size() - 51) : cwd));
    std::string deep = "/" + std::string(70, 'd') + "/tail/x";
    EXPECT_EQ(critical_error_lines({deep, ENOSPC, FaultOperation::write}).lines[0],
              "Disk Error on Drive ..." + std::string(46, 'd') + "/tail");
    // A character device: its name, no area line.
    CriticalErrorLines device = critical_error_lines({"/dev/null", EIO, FaultOperation::write});
    ASSERT_EQ(device.count, 2);
    EXPECT_EQ(device.lines[0], "Error on Device null");
    EXPECT_EQ(device.lines[1], "Write fault");
}

// A console whose keys come only when the program waits for one: the screen at each
// wait is kept and the next scripted key given (the box throws away keys typed before
// it appeared, so they cannot be queued beforehand).
std::vector<int> script;
std::vector<Screen> at_key_wait;
int scripted_key(int timeout_ms) {
    if (timeout_ms == 0 || script.empty()) return timeout_ms == 0 ? -1 : KC_ESC;
    at_key_wait.push_back(snapshot());
    int key = script.front();
    script.erase(script.begin());
    return key;
}
const ConsoleBackend scripted_console = {
    "scripted", [] { return true; }, [] {}, [](const ConsoleImage&) {}, scripted_key, [] {},
};

class CriticalDialog : public ScreenTest {
protected:
    void SetUp() override {
        console_use(&scripted_console);
        ASSERT_TRUE(init_screen(25, 1));
        set_frame_style(&FRAME_MIXED);
        dialog_flags = 0;
        script.clear();
        at_key_wait.clear();
    }
    void TearDown() override {
        shutdown_screen();
        console_use(&memory_console);
    }
};

TEST_F(CriticalDialog, EnterRetriesEscFailsAndOnlyThoseKeysCount) {
    Screen before = snapshot();
    script = {'x', ' ', KC_F1, KC_ENTER};
    critical_error_cancelled = 0;
    FileFault fault{"/media/usb/score.SCR", ENOSPC, FaultOperation::write};
    EXPECT_EQ(critical_error_handler(fault), 'R');
    EXPECT_EQ(critical_error_cancelled, 0);
    ASSERT_EQ(at_key_wait.size(), 4u);
    // The box in the message-box style: title, the three lines, the retry prompt.
    const Screen& box = at_key_wait[3];
    std::string all;
    for (int r = 0; r < 25; ++r) all += text_of(box, r, 0, 80) + "\n";
    for (const char* text : {" Problem ", "Disk Error on Drive /media/usb", "Write error in Data Area",
                             "Disk full", " Press RET to Retry, ESC to Cancel "})
        EXPECT_NE(all.find(text), std::string::npos) << text << "\n" << all;
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(dialog_flags & DLG_CRITICAL, 0);

    script = {KC_ESC};
    EXPECT_EQ(critical_error_handler(fault), 'F');
    EXPECT_EQ(critical_error_cancelled, 1);   // and it stays set: callers clear it
    EXPECT_EQ(snapshot(), before);
    critical_error_cancelled = 0;
}

TEST_F(ScreenTest, CriticalDialogNotRegisteredWithoutATerminal) {
    // init_screen on the in-memory console: the faults go to the caller at once.
    EXPECT_EQ(critical_error_hook.ask, nullptr);
    register_critical_error_handler();
    EXPECT_NE(critical_error_hook.ask, nullptr);
    allow_critical_error_dialog(false);   // a batch compile
    EXPECT_EQ(critical_error_hook.ask, nullptr);
    register_critical_error_handler();
    EXPECT_EQ(critical_error_hook.ask, nullptr);
    allow_critical_error_dialog(true);
    unregister_critical_error_handler();
}

// The hook as a test answers it.
std::vector<FileFault> asked;
std::string answers;   // one answer per question; 'F' once they run out
char scripted_answer(const FileFault& fault) {
    asked.push_back(fault);
    if (asked.size() > answers.size()) return 'F';
    return answers[asked.size() - 1];
}

int raw_calls = 0;
int raw_failures = 0;   // the first calls that fail
int raw_errno = 0;
ssize_t flaky_write(int fd, const void* buffer, size_t size) {
    if (++raw_calls <= raw_failures) {
        errno = raw_errno;
        return -1;
    }
    return ::write(fd, buffer, size);
}
ssize_t flaky_read(int fd, void* buffer, size_t size) {
    if (++raw_calls <= raw_failures) {
        errno = raw_errno;
        return -1;
    }
    return ::read(fd, buffer, size);
}
int flaky_open(const char* path, int flags, mode_t mode) {
    if (++raw_calls <= raw_failures) {
        errno = raw_errno;
        return -1;
    }
    return ::open(path, flags, mode);
}
std::vector<std::string> templates_seen;
int flaky_mkstemp(char* path_template) {
    templates_seen.push_back(path_template);
    if (++raw_calls <= raw_failures) {
        std::memcpy(path_template + std::strlen(path_template) - 6, "abcdef", 6);  // as mkstemp may
        errno = raw_errno;
        return -1;
    }
    return ::mkstemp(path_template);
}

class CriticalHook : public ::testing::Test {
protected:
    void SetUp() override {
        asked.clear();
        answers.clear();
        templates_seen.clear();
        raw_calls = raw_failures = raw_errno = 0;
        critical_error_hook.ask = scripted_answer;
        std::string pattern = (fs::temp_directory_path() / "norv-critical-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        critical_error_hook.ask = nullptr;
        fs::remove_all(dir);
    }
    void fail_first(int count, int error) {
        raw_failures = count;
        raw_errno = error;
    }
    std::string dir;
};

TEST_F(CriticalHook, RetryRepeatsTheWriteUntilItSucceeds) {
    int fd = ::open((dir + "/out").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    fail_first(2, ENOSPC);
    answers = "RR";
    EXPECT_EQ(critical_write(flaky_write, fd, "abc", 3), 3);
    EXPECT_EQ(raw_calls, 3);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].path, dir + "/out");   // the descriptor's file
    EXPECT_EQ(asked[0].error, ENOSPC);
    EXPECT_EQ(asked[0].operation, FaultOperation::write);
    ::close(fd);
    std::string data;
    ASSERT_TRUE(read_whole_file(dir + "/out", data, nullptr));
    EXPECT_EQ(data, "abc");
}

TEST_F(CriticalHook, CancelReturnsTheFailureWithItsErrno) {
    int fd = ::open((dir + "/out").c_str(), O_WRONLY | O_CREAT, 0600);
    fail_first(5, EDQUOT);
    answers = "RF";
    errno = 0;
    EXPECT_EQ(critical_write(flaky_write, fd, "abc", 3), -1);
    EXPECT_EQ(errno, EDQUOT);
    EXPECT_EQ(raw_calls, 2);
    ::close(fd);
}

TEST_F(CriticalHook, OnlyFaultsAPersonCanPutRightAreAsked) {
    int fd = ::open((dir + "/out").c_str(), O_RDWR | O_CREAT, 0600);
    // Not asked: a write error of another kind, a full disk met by a read.
    for (int error : {EBADF, EFBIG, EINTR}) {
        raw_calls = 0;
        fail_first(1, error);
        EXPECT_EQ(critical_write(flaky_write, fd, "a", 1), -1);
        EXPECT_EQ(errno, error);
    }
    raw_calls = 0;
    fail_first(1, EIO);
    char c;
    EXPECT_EQ(critical_read(flaky_read, fd, &c, 1), -1);
    EXPECT_TRUE(asked.empty());
    // A missing medium is asked about on reads and on opens for reading.
    raw_calls = 0;
    fail_first(1, ENOMEDIUM);
    answers = "R";
    EXPECT_EQ(critical_read(flaky_read, fd, &c, 1), 0);
    raw_calls = 0;
    fail_first(1, ENOMEDIUM);
    answers = "RR";
    int again = critical_open(flaky_open, (dir + "/out").c_str(), O_RDONLY, 0);
    EXPECT_GE(again, 0);
    ::close(again);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].operation, FaultOperation::open_read);
    EXPECT_EQ(asked[1].path, dir + "/out");
    // A read-only file system is asked about on an open for writing, not for reading.
    asked.clear();
    answers.clear();
    raw_calls = 0;
    fail_first(1, EROFS);
    EXPECT_EQ(critical_open(flaky_open, (dir + "/x").c_str(), O_RDONLY, 0), -1);
    EXPECT_TRUE(asked.empty());
    raw_calls = 0;
    fail_first(1, EROFS);
    EXPECT_EQ(critical_open(flaky_open, (dir + "/x").c_str(), O_WRONLY | O_CREAT, 0600), -1);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].operation, FaultOperation::open_write);
    // Without a hook nothing is asked and nothing repeated.
    critical_error_hook.ask = nullptr;
    asked.clear();
    raw_calls = 0;
    fail_first(1, ENOSPC);
    EXPECT_EQ(critical_write(flaky_write, fd, "a", 1), -1);
    EXPECT_EQ(raw_calls, 1);
    EXPECT_TRUE(asked.empty());
    ::close(fd);
}

TEST_F(CriticalHook, TemporaryFileRetryStartsFromTheTemplate) {
    std::string pattern = dir + "/.NORV.CFG.XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    fail_first(1, ENOSPC);
    answers = "R";
    int fd = critical_mkstemp(flaky_mkstemp, buffer.data());
    ASSERT_GE(fd, 0);
    ::close(fd);
    ASSERT_EQ(templates_seen.size(), 2u);
    EXPECT_EQ(templates_seen[1], pattern);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].operation, FaultOperation::open_write);
    EXPECT_TRUE(fs::exists(buffer.data()));
}

// The file layer's own writers go through the hook: a replace that meets a full disk
// once is retried and completes.
TEST_F(CriticalHook, TheFileLayerAsksThroughItsTable) {
    EXPECT_EQ(file_ops.write(-1, "a", 1), -1);   // EBADF: not asked
    EXPECT_TRUE(asked.empty());
    // A descriptor of a full device: /dev/full reports ENOSPC on every write.
    int fd = ::open("/dev/full", O_WRONLY);
    if (fd < 0) GTEST_SKIP() << "no /dev/full";
    answers = "RF";
    EXPECT_FALSE(file_write_all(fd, "abc", 3));
    EXPECT_EQ(errno, ENOSPC);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].path, "/dev/full");
    ::close(fd);
}

}  // namespace
