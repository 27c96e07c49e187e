// The file layer: lookup, whole reads and writes, replace-in-one-step, appends and
// temporary files, with faults injected through file_ops.
#include "platform/fileio.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// State of the injected faults; reset by the fixture.
int write_calls = 0;
int write_fail_at = 0;     // the call that fails (1 = first)
int write_fail_errno = 0;  // 0: the call returns 0 (no progress)
int trickle_calls = 0;

ssize_t failing_write(int fd, const void* buffer, size_t size) {
    // Calls are counted from 1, so a write_fail_at of 0 never matches and every call goes through.
    // Only the one matching call fails; a call after it would reach the real write again.
    if (++write_calls == write_fail_at) {
        if (write_fail_errno == 0) return 0;
        errno = write_fail_errno;
        return -1;
    }
    return ::write(fd, buffer, size);
}

// Short transfers and interruptions, as a slow device or a signal would give them.
ssize_t trickle_write(int fd, const void* buffer, size_t size) {
    // The counter is shared with trickle_read. Every third call is interrupted before any byte
    // moves, and the others take at most 7 bytes, so a caller must both retry on EINTR and go on
    // from where a short write ended.
    if (++trickle_calls % 3 == 0) {
        errno = EINTR;
        return -1;
    }
    return ::write(fd, buffer, size < 7 ? size : 7);
}

ssize_t trickle_read(int fd, void* buffer, size_t size) {
    if (++trickle_calls % 3 == 0) {
        errno = EINTR;
        return -1;
    }
    // With this limit the 196731 bytes of big.NV need at least 197 successful reads.
    return ::read(fd, buffer, size < 1000 ? size : 1000);
}

ssize_t failing_read(int, void*, size_t) {
    errno = EIO;
    return -1;
}

// A full disk in the middle of a record: half of it is written.
ssize_t half_write(int fd, const void* buffer, size_t size) {
    // The short count comes back as a success and errno is not set, so the caller has to notice
    // the missing bytes itself. Of the 25-byte record in the append test, 12 are written.
    return ::write(fd, buffer, size / 2);
}

// The injected functions have the plain signatures of the system calls, so the path reaches
// half_write_then_other through this global. The fixture does not reset it; the test that needs it
// sets it first.
std::string other_writer_path;

// Half a record, then another program appends its own record before we notice.
ssize_t half_write_then_other(int fd, const void* buffer, size_t size) {
    ssize_t n = ::write(fd, buffer, size / 2);
    // A second descriptor with O_APPEND puts OTHER right behind the half record. The caller is
    // told only of its own short write.
    int other = ::open(other_writer_path.c_str(), O_WRONLY | O_APPEND);
    if (::write(other, "OTHER\n", 6) != 6) return -1;
    ::close(other);
    return n;
}

// Fails on every call, unlike failing_write, so a retry does not help the caller.
ssize_t full_disk_write(int, const void*, size_t) {
    errno = ENOSPC;
    return -1;
}

int failing_fsync(int) {
    errno = EIO;
    return -1;
}

int failing_rename(const char*, const char*) {
    errno = EXDEV;
    return -1;
}

// The descriptor is really closed before the error is reported, so the test leaks none. The caller
// must treat it as closed although the call failed.
int failing_close(int fd) {
    ::close(fd);
    errno = EIO;
    return -1;
}

int failing_fchmod(int, mode_t) {
    errno = EPERM;
    return -1;
}

int failing_mkstemp(char*) {
    errno = EMFILE;
    return -1;
}

// Gives each test an empty directory, the real file operations and a fixed umask. file_ops, the
// counters and the umask belong to the whole process, so they are reset here for a test not to see
// what the one before it left.
class FileIo : public ::testing::Test {
protected:
    std::string dir;
    mode_t saved_umask = 0;

    void SetUp() override {
        reset_file_ops();
        write_calls = write_fail_at = write_fail_errno = trickle_calls = 0;
        std::string pattern = (fs::temp_directory_path() / "norv-fileio-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // mkdtemp writes the name it chose over the X's in pattern, so dir can be set only after
        // the call.
        dir = pattern;
        // With 022 a file created with 0666 comes out as 0644, whatever umask the tests were
        // started with.
        saved_umask = umask(022);
    }

    void TearDown() override {
        reset_file_ops();
        umask(saved_umask);
        std::error_code ec;
        // A test may leave a directory without write permission, and then its entries could not be
        // removed. Links are left out because chmod would follow them. The error code keeps a
        // failure here from throwing.
        for (const auto& entry : fs::recursive_directory_iterator(dir, ec))
            if (entry.is_directory(ec) && !entry.is_symlink(ec)) chmod(entry.path().c_str(), 0755);
        fs::remove_all(dir, ec);
    }

    std::string path(const std::string& name) const { return dir + "/" + name; }

    // Creates a file under exactly this name, without the layer under test.
    void put(const std::string& name, const std::string& data, mode_t mode = 0644) {
        int fd = ::open(path(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0) << name;
        ASSERT_EQ(::write(fd, data.data(), data.size()), ssize_t(data.size())) << name;
        ::close(fd);
        // The mode is set separately because open applies the umask to it, and ignores it when the
        // file exists already.
        ASSERT_EQ(chmod(path(name).c_str(), mode), 0) << name;
    }

    // Reads with the real operations even while a fault is injected, then puts the injected ones
    // back. A failure comes back as text with the error number, so a comparison fails and shows
    // the reason.
    std::string contents(const std::string& name) const {
        std::string data;
        int error = 0;
        FileOps ops = file_ops;
        reset_file_ops();
        bool ok = read_whole_file(path(name), data, &error);
        file_ops = ops;
        return ok ? data : "<error " + std::to_string(error) + ">";
    }

    // Lists one directory level by name, hidden names included, so that a temporary file left
    // behind shows up in a comparison.
    std::set<std::string> entries(const std::string& sub = "") const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(sub.empty() ? dir : path(sub)))
            names.insert(entry.path().filename().string());
        return names;
    }

    mode_t mode_of(const std::string& name) const {
        struct stat st;
        // The result for a failed stat can't equal a real mode, since those are masked to 07777.
        return stat(path(name).c_str(), &st) == 0 ? (st.st_mode & 07777) : mode_t(-1);
    }
};

TEST(FilePaths, DirectoryAndLastComponent) {
    // Repeated slashes at the split belong to neither part, the root keeps its single slash, and a
    // trailing slash leaves the last component empty.
    struct { const char* path; const char* directory; const char* last; } cases[] = {
        {"quiz.def", ".", "quiz.def"},
        {"/home/ann/Quiz/geo.def", "/home/ann/Quiz", "geo.def"},
        {"/geo.def", "/", "geo.def"},
        {"a//b", "a", "b"},
        {"sub/", "sub", ""},
        {"./x", ".", "x"},
        {"", ".", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(path_directory(c.path), c.directory) << c.path;
        EXPECT_EQ(path_last_component(c.path), c.last) << c.path;
    }
}

// What a user types at a directory prompt: screen text (code page 437) and "~".
TEST(FilePaths, PathFromPromptEntry) {
    const char* saved = std::getenv("HOME");
    // Copied because the setenv below may invalidate the string that getenv returned; afterwards
    // saved serves only to tell whether HOME was set.
    std::string old = saved ? saved : "";
    // The slash at the end is deliberate: "~/quiz/" must still give /home/ann/quiz/ with single
    // slashes, and "~" must give the directory without it.
    setenv("HOME", "/home/ann/", 1);
    struct Case {
        const char* entry;
        const char* path;
    } cases[] = {
        {"/srv/quiz", "/srv/quiz"},
        {"~", "/home/ann"},
        {"~/quiz/", "/home/ann/quiz/"},
        {"~ann/quiz", "~ann/quiz"},              // another user's home is not looked up
        {"quiz~", "quiz~"},
        {"Hilfe f\x81r norv", "Hilfe f\xC3\xBCr norv"},  // u-umlaut: 81h on screen, UTF-8 on disk
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(path_from_entry(c.entry), c.path) << c.entry;
    // With the root as home, dropping its slash and joining must give /x, neither //x nor x.
    setenv("HOME", "/", 1);
    EXPECT_EQ(path_from_entry("~/x"), "/x");
    if (saved) setenv("HOME", old.c_str(), 1);
    else unsetenv("HOME");
}

TEST_F(FileIo, FindsExactNameThenCaseVariant) {
    put("QUIZ.def", "q");
    // Four names that differ only in case, so the file system must tell case apart. Capitals sort
    // before small letters in byte order, which puts GEO.DEF first, then Geo.def, geo.DEF and
    // geo.def; a request matching none of them exactly gets GEO.DEF.
    put("geo.def", "1");
    put("GEO.DEF", "2");
    put("Geo.def", "3");
    put("geo.DEF", "4");
    fs::create_directory(path("Sub"));
    put("Sub/Hist.Def", "h");
    struct { std::string asked; std::string found; } cases[] = {
        {path("quiz.def"), path("QUIZ.def")},
        {path("QUIZ.def"), path("QUIZ.def")},
        {path("geo.def"), path("geo.def")},          // exact name preferred
        {path("GEO.DEF"), path("GEO.DEF")},
        {path("Geo.Def"), path("GEO.DEF")},          // first variant in byte order
        {path("gEO.dEF"), path("GEO.DEF")},
        {path("nothing.def"), ""},
        {path("quiz"), ""},                          // the name is matched whole
        {path("Sub/hist.def"), path("Sub/Hist.Def")},
        {path("sub/hist.def"), ""},                  // only the last component is matched
        {path("sub"), path("Sub")},                  // any kind of entry
        {dir + "//Sub/HIST.DEF", dir + "//Sub/Hist.Def"},  // the directory part as written
    };
    for (const auto& c : cases) EXPECT_EQ(find_existing_file(c.asked), c.found) << c.asked;

    // An existing variant is taken over so that writing doesn't create a second file differing
    // only in case; with no variant the name stays as asked.
    EXPECT_EQ(name_for_writing(path("quiz.DEF")), path("QUIZ.def"));
    EXPECT_EQ(name_for_writing(path("new.def")), path("new.def"));

    // A name without a directory is looked up in the current directory.
    std::string cwd = fs::current_path().string();
    ASSERT_EQ(chdir(dir.c_str()), 0);
    std::string found = find_existing_file("Quiz.DEF");
    // The current directory belongs to the whole process, so it is put back before the result is
    // checked.
    ASSERT_EQ(chdir(cwd.c_str()), 0);
    EXPECT_EQ(found, "QUIZ.def");
}

TEST_F(FileIo, KindsOfEntries) {
    put("plain", "x");
    fs::create_directory(path("dir"));
    fs::create_symlink(path("plain"), path("to_plain"));
    fs::create_symlink(path("dir"), path("to_dir"));
    // The link itself is a directory entry, so find_existing_file reports it, while file_exists
    // and is_directory look at the target and find nothing.
    fs::create_symlink(path("missing"), path("dangling"));
    struct { const char* name; bool exists; bool directory; bool found; } cases[] = {
        {"plain", true, false, true},    {"to_plain", true, false, true},
        {"dir", false, true, true},      {"to_dir", false, true, true},
        {"dangling", false, false, true}, {"missing", false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(file_exists(path(c.name)), c.exists) << c.name;
        EXPECT_EQ(is_directory(path(c.name)), c.directory) << c.name;
        EXPECT_EQ(find_existing_file(path(c.name)).empty(), !c.found) << c.name;
    }
}

TEST_F(FileIo, ReplaceWritesNewContentsAndKeepsTheMode) {
    put("geo.NV", "old contents", 0640);
    std::string data(1000, 'x');
    // The letters repeat every 26 bytes while trickle_write passes at most 7, so a piece lost,
    // repeated or written from the wrong offset changes the contents.
    for (size_t i = 0; i < data.size(); ++i) data[i] = char('a' + i % 26);
    file_ops.write = trickle_write;   // short writes and EINTR are looped over
    int error = -1;
    ASSERT_TRUE(write_file_replace(path("geo.NV"), data, &error));
    EXPECT_EQ(contents("geo.NV"), data);
    // Under the umask of 022 a newly made file would have 0644, so 0640 shows that the mode was
    // taken from the file replaced.
    EXPECT_EQ(mode_of("geo.NV"), 0640u);
    EXPECT_EQ(entries(), std::set<std::string>{"geo.NV"});

    // A new file gets 0666 minus the umask; a case variant is written in place.
    umask(027);
    ASSERT_TRUE(write_file_replace(path("new.SAV"), "n", &error));
    // 0666 without the bits of 027 is 0640.
    EXPECT_EQ(mode_of("new.SAV"), 0640u);
    ASSERT_TRUE(write_file_replace(path("GEO.nv"), "again", &error));
    EXPECT_EQ(contents("geo.NV"), "again");
    EXPECT_EQ(entries(), (std::set<std::string>{"geo.NV", "new.SAV"}));

    // An empty file is a valid result too.
    ASSERT_TRUE(write_file_replace(path("geo.NV"), "", &error));
    EXPECT_EQ(contents("geo.NV"), "");
}

TEST_F(FileIo, FailedReplaceLeavesTheOldFileAndNoTemporary) {
    struct Case {
        const char* what;
        void (*inject)();
        int error;
    } cases[] = {
        {"second write fails", [] { file_ops.write = failing_write; write_fail_at = 2;
                                    write_fail_errno = EIO; }, EIO},
        {"write makes no progress", [] { file_ops.write = failing_write; write_fail_at = 1; },
         ENOSPC},
        {"disk full at third write", [] { file_ops.write = failing_write; write_fail_at = 3;
                                          write_fail_errno = ENOSPC; }, ENOSPC},
        {"fsync fails", [] { file_ops.fsync = failing_fsync; }, EIO},
        {"close fails", [] { file_ops.close = failing_close; }, EIO},
        {"rename fails", [] { file_ops.rename = failing_rename; }, EXDEV},
        {"mode cannot be set", [] { file_ops.fchmod = failing_fchmod; }, EPERM},
        {"no temporary file", [] { file_ops.mkstemp = failing_mkstemp; }, EMFILE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put("QUIZ.NV", "old contents");
        reset_file_ops();
        write_calls = write_fail_at = write_fail_errno = 0;
        // The fault goes in after put and the reset, so that it hits only the calls made by the
        // replacement below.
        c.inject();
        ReplaceFile file;
        // The results of the begin and of the writes are ignored on purpose: whichever step fails,
        // the commit must return false and file.error must hold the first error. With no temporary
        // file, for instance, the writes and the commit still have to cope with a begin that
        // failed.
        replace_begin(file, path("QUIZ.NV"));
        // Three separate writes, because the faults are set by call number: the case that fails at
        // the third write needs each of these to reach file_ops.write.
        replace_write(file, "new ", 4);
        replace_write(file, "contents ", 9);
        replace_write(file, "here", 4);
        EXPECT_FALSE(replace_commit(file));
        EXPECT_EQ(file.error, c.error);
        // The descriptor must be marked closed even when close itself reported the error; closing
        // the number again could hit a file opened since.
        EXPECT_EQ(file.fd, -1);
        reset_file_ops();
        EXPECT_EQ(contents("QUIZ.NV"), "old contents");
        EXPECT_EQ(entries(), std::set<std::string>{"QUIZ.NV"});
    }
}

TEST_F(FileIo, FirstErrorStopsLaterWrites) {
    file_ops.write = failing_write;
    write_fail_at = 1;
    write_fail_errno = EIO;
    ReplaceFile file;
    ASSERT_TRUE(replace_begin(file, path("out.LST")));
    EXPECT_FALSE(replace_write(file, "a", 1));
    EXPECT_FALSE(replace_write(file, "b", 1));
    write_fail_errno = ENOSPC;
    EXPECT_FALSE(replace_write(file, "c", 1));
    // A second call would be number 2, which failing_write lets through to the real write. The
    // count of 1 shows that after the first error no write is attempted, and the changed errno
    // must not replace the stored EIO.
    EXPECT_EQ(write_calls, 1);
    EXPECT_EQ(file.error, EIO);
    replace_abort(file);
    EXPECT_TRUE(entries().empty());

    // Abort without an error removes the temporary file too.
    reset_file_ops();
    ASSERT_TRUE(replace_begin(file, path("out.LST")));
    ASSERT_TRUE(replace_write(file, "abc", 3));
    // The temporary file has to be in the directory of its target, since a rename replaces a file
    // in one step only within one file system.
    EXPECT_EQ(path_directory(file.temp), dir);
    EXPECT_EQ(path_last_component(file.temp).rfind(".out.LST.", 0), 0u) << file.temp;
    replace_abort(file);
    EXPECT_TRUE(entries().empty());
}

TEST_F(FileIo, ReplaceOfDirectoryOrThroughLink) {
    fs::create_directory(path("QUIZ.NV"));
    int error = 0;
    EXPECT_FALSE(write_file_replace(path("QUIZ.NV"), "x", &error));
    EXPECT_EQ(error, EISDIR);
    EXPECT_FALSE(write_file_replace(path("missing/QUIZ.NV"), "x", &error));
    EXPECT_EQ(error, ENOENT);

    // Through a link the file it points to is replaced; the link stays a link.
    fs::create_directory(path("real"));
    put("real/NORV.CFG", "old", 0600);
    fs::create_symlink(path("real/NORV.CFG"), path("NORV.CFG"));
    // Renaming over NORV.CFG itself would replace the link by a plain file, so the link must be
    // resolved first. The temporary file then belongs in the directory real, and the listings
    // below show that neither directory keeps one.
    ASSERT_TRUE(write_file_replace(path("NORV.CFG"), "new", &error));
    EXPECT_TRUE(fs::is_symlink(path("NORV.CFG")));
    EXPECT_EQ(contents("real/NORV.CFG"), "new");
    EXPECT_EQ(mode_of("real/NORV.CFG"), 0600u);
    EXPECT_EQ(entries("real"), std::set<std::string>{"NORV.CFG"});
    EXPECT_EQ(entries(), (std::set<std::string>{"NORV.CFG", "QUIZ.NV", "real"}));
}

TEST_F(FileIo, ReadOnlyFilesAndDirectoriesAreNotReplaced) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write anything";
    fs::create_directory(path("ro"));
    put("ro/QUIZ.NV", "old");
    // Write permission is taken away only after put has created the file inside; TearDown gives it
    // back.
    ASSERT_EQ(chmod(path("ro").c_str(), 0555), 0);
    // This file lies in a writable directory, where a rename over it would succeed in spite of its
    // mode 0444. The EACCES expected for it therefore depends on the permission of the file itself
    // being checked.
    put("locked.CFG", "kept", 0444);
    struct { const char* name; } cases[] = {{"ro/QUIZ.NV"}, {"ro/NEW.NV"}, {"locked.CFG"}};
    for (const auto& c : cases) {
        int error = 0;
        EXPECT_FALSE(write_file_replace(path(c.name), "new", &error)) << c.name;
        EXPECT_EQ(error, EACCES) << c.name;
    }
    EXPECT_EQ(contents("ro/QUIZ.NV"), "old");
    EXPECT_EQ(entries("ro"), std::set<std::string>{"QUIZ.NV"});
    EXPECT_EQ(contents("locked.CFG"), "kept");
    EXPECT_EQ(entries(), (std::set<std::string>{"locked.CFG", "ro"}));
}

TEST_F(FileIo, AppendAddsWholeRecords) {
    int error = 0;
    ASSERT_TRUE(append_whole(path("GEO.SCR"), "first record\r\n", &error));
    ASSERT_TRUE(append_whole(path("geo.scr"), "second record\r\n", &error));  // case variant
    // An empty record succeeds and leaves the file unchanged.
    ASSERT_TRUE(append_whole(path("GEO.SCR"), "", &error));
    EXPECT_EQ(contents("GEO.SCR"), "first record\r\nsecond record\r\n");
    EXPECT_EQ(entries(), std::set<std::string>{"GEO.SCR"});
    EXPECT_EQ(mode_of("GEO.SCR"), 0644u);
}

TEST_F(FileIo, FailedAppendLeavesTheFileAsItWas) {
    struct Case {
        const char* what;
        void (*inject)();
        int error;
    } cases[] = {
        {"short write", [] { file_ops.write = half_write; }, ENOSPC},
        {"no progress", [] { file_ops.write = failing_write; write_fail_at = 1; }, ENOSPC},
        {"disk full", [] { file_ops.write = full_disk_write; }, ENOSPC},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put("GEO.SCR", "old record\r\n");
        reset_file_ops();
        write_calls = write_fail_at = write_fail_errno = 0;
        c.inject();
        int error = 0;
        EXPECT_FALSE(append_whole(path("GEO.SCR"), "a record of some length\r\n", &error));
        EXPECT_EQ(error, c.error);
        // In the short write case 12 bytes of the new record were already behind the 12 old ones,
        // so the contents match only if that piece was cut off again.
        EXPECT_EQ(contents("GEO.SCR"), "old record\r\n");
    }

    put("GEO.SCR", "old\n");
    reset_file_ops();
    file_ops.fsync = failing_fsync;
    int error = 0;
    // After a failed fsync only the result and the error are checked, not what the file holds.
    EXPECT_FALSE(append_whole(path("GEO.SCR"), "rec\n", &error));
    EXPECT_EQ(error, EIO);
}

TEST_F(FileIo, FailedAppendNeverCutsAnotherWritersRecord) {
    put("GEO.SCR", "old\n");
    other_writer_path = path("GEO.SCR");
    file_ops.write = half_write_then_other;
    int error = 0;
    EXPECT_FALSE(append_whole(path("GEO.SCR"), "12345678", &error));
    EXPECT_EQ(error, ENOSPC);
    // The file had 4 bytes, got 4 of the 8 asked for, and then 6 from the other writer. Cutting it
    // back to 4 would destroy OTHER, so the half record stays and only the error tells of it.
    EXPECT_EQ(contents("GEO.SCR"), "old\n1234OTHER\n");
}

TEST_F(FileIo, ReadWholeFile) {
    std::string big(3 * 64 * 1024 + 123, '\0');
    // i * 7 alone would repeat every 256 bytes; adding i / 251 breaks that period, so that a block
    // read twice or put in the wrong place is noticed.
    for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 7 + i / 251);
    put("big.NV", big);
    put("empty.NV", "");
    fs::create_directory(path("dir.NV"));

    std::string out = "untouched";
    int error = 0;
    EXPECT_FALSE(read_whole_file(path("dir.NV"), out, &error));
    EXPECT_EQ(error, EISDIR);
    EXPECT_FALSE(read_whole_file(path("missing.NV"), out, &error));
    EXPECT_EQ(error, ENOENT);
    file_ops.read = failing_read;
    EXPECT_FALSE(read_whole_file(path("big.NV"), out, &error));
    EXPECT_EQ(error, EIO);
    // None of the three failures may touch the caller's string, not even a read error after the
    // file was opened.
    EXPECT_EQ(out, "untouched");

    file_ops.read = trickle_read;
    ASSERT_TRUE(read_whole_file(path("big.NV"), out, &error));
    EXPECT_EQ(out, big);
    // The error pointer may be null, and an empty file succeeds and clears what out held before.
    ASSERT_TRUE(read_whole_file(path("empty.NV"), out, nullptr));
    EXPECT_EQ(out, "");
}

TEST_F(FileIo, ExactReadsReportAShortFile) {
    put("short.NV", "12345");
    int fd = file_open_read(path("short.NV"));
    ASSERT_GE(fd, 0);
    file_ops.read = trickle_read;
    char buffer[8] = {};
    ASSERT_TRUE(file_read_exact(fd, buffer, 3));
    EXPECT_EQ(std::string(buffer, 3), "123");
    // Only "45" is left of the three bytes asked for, so the read fails with ENODATA rather than
    // passing off a short result as whole. Those two bytes are used up, which is why the next read
    // returns 0.
    EXPECT_FALSE(file_read_exact(fd, buffer, 3));
    EXPECT_EQ(errno, ENODATA);
    EXPECT_EQ(file_read_some(fd, buffer, 3), 0);   // at the end
    EXPECT_TRUE(file_close(fd));
    EXPECT_EQ(file_open_read(path("nope")), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(FileIo, RemoveAndRename) {
    put("a", "A");
    put("b", "B");
    // The target exists already and is replaced without an error.
    EXPECT_TRUE(rename_file(path("a"), path("b")));
    EXPECT_EQ(contents("b"), "A");
    EXPECT_TRUE(remove_file(path("b")));
    EXPECT_FALSE(remove_file(path("b")));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_TRUE(entries().empty());
}

// Adds to the fixture what decides the place of a temporary file: TMPDIR, TMP and the current
// directory. All three belong to the process and are put back after each test.
class TempFiles : public FileIo {
protected:
    std::string saved_tmpdir, saved_tmp, saved_cwd;
    // These flags tell a variable that was unset from one that was set but empty, so that each is
    // restored to the right state.
    bool had_tmpdir = false, had_tmp = false;

    void SetUp() override {
        // This must come first, since path() needs the directory made there.
        FileIo::SetUp();
        if (const char* v = getenv("TMPDIR")) { had_tmpdir = true; saved_tmpdir = v; }
        if (const char* v = getenv("TMP")) { had_tmp = true; saved_tmp = v; }
        saved_cwd = fs::current_path().string();
        fs::create_directory(path("a"));
        fs::create_directory(path("b"));
        fs::create_directory(path("cwd"));
    }
    void TearDown() override {
        if (had_tmpdir) setenv("TMPDIR", saved_tmpdir.c_str(), 1); else unsetenv("TMPDIR");
        if (had_tmp) setenv("TMP", saved_tmp.c_str(), 1); else unsetenv("TMP");
        // The test directory must be left before the base class deletes it, or later tests would
        // start in a directory that no longer exists.
        if (chdir(saved_cwd.c_str()) != 0) ADD_FAILURE() << "cannot return to " << saved_cwd;
        FileIo::TearDown();
    }
};

TEST_F(TempFiles, PlaceNameAndMode) {
    // Without a umask, the 0600 checked below can come only from make_temp_file itself.
    umask(0);
    struct Case {
        const char* tmpdir;   // nullptr: unset
        const char* tmp;
        const char* where;    // subdirectory of the test directory
    } cases[] = {
        {"a", "b", "a"},
        {"a/", nullptr, "a"},
        {nullptr, "b", "b"},
        {"", "b", "b"},
        {"missing", "b", "b"},   // a directory that does not exist is passed over
        {nullptr, nullptr, "cwd"},
        {"missing", "missing", "cwd"},
    };
    ASSERT_EQ(chdir(path("cwd").c_str()), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tmpdir ? c.tmpdir : "-") + " " + (c.tmp ? c.tmp : "-"));
        // Null unsets the variable, "" sets it to an empty value, and anything else becomes a path
        // inside the test directory. Unset and empty are separate cases, though both must be
        // passed over.
        auto set = [this](const char* name, const char* value) {
            if (!value) unsetenv(name);
            else setenv(name, *value ? path(value).c_str() : "", 1);
        };
        set("TMPDIR", c.tmpdir);
        set("TMP", c.tmp);
        std::string name;
        int fd = make_temp_file(&name);
        ASSERT_GE(fd, 0);
        // Compared in canonical form because the same directory can be spelled in several ways, as
        // with the slash after "a/" or a name relative to the current directory.
        EXPECT_EQ(fs::canonical(path_directory(name)), fs::canonical(path(c.where))) << name;
        std::string last = path_last_component(name);
        // Ten characters: NORV and the six that mkstemp fills in.
        EXPECT_EQ(last.size(), 10u) << last;
        EXPECT_EQ(last.rfind("NORV", 0), 0u) << last;
        struct stat st;
        ASSERT_EQ(fstat(fd, &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        // Close-on-exec keeps a program started meanwhile from inheriting the descriptor.
        EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
        EXPECT_TRUE(file_exists(name));
        close(fd);
        EXPECT_TRUE(remove_file(name));
    }

    // Two in a row never share a name; without a name wanted the file is nameless.
    unsetenv("TMPDIR");
    setenv("TMP", path("a").c_str(), 1);
    std::string first, second;
    int fd1 = make_temp_file(&first);
    int fd2 = make_temp_file(&second);
    EXPECT_NE(first, second);
    int fd3 = make_temp_file(nullptr);
    EXPECT_GE(fd3, 0);
    // All three files are still open here, yet only two names are in the directory: the third was
    // asked for without a name and has no entry.
    EXPECT_EQ(entries("a").size(), 2u);
    close(fd1);
    close(fd2);
    close(fd3);

    file_ops.mkstemp = failing_mkstemp;
    EXPECT_EQ(make_temp_file(&first), -1);
    EXPECT_EQ(errno, EMFILE);
}

}  // namespace
