// Opening a file by plain name: as given, then the program's directory and PATH.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "tests/harness/sandbox.h"
#include "platform/file_search.h"

namespace fs = std::filesystem;

namespace {

// Each test runs between sandbox_open and sandbox_close. The tests count on box.work being the
// current directory and on PATH listing box.pa before box.pb.
class FileSearch : public ::testing::Test {
protected:
    Sandbox box;
    void SetUp() override { sandbox_open(box); }
    void TearDown() override { sandbox_close(box); }

    // Opens and reads the whole file; "" when it could not be opened.
    std::string open_and_read(const char* name, const char* mode = "rb") {
        int fd = open_file_on_path(name, mode, SHARE_DENY_NONE);
        if (fd < 0) return "";
        char buffer[256];
        // One read of up to 256 bytes is enough for the short markers the tests write. An empty
        // file and a failed read also give "", so a test can't tell them from a failed open.
        ssize_t n = read(fd, buffer, sizeof buffer);
        close(fd);
        return n > 0 ? std::string(buffer, size_t(n)) : std::string();
    }
};

TEST_F(FileSearch, CurrentDirectoryFirstThenPathInOrder) {
    write_bytes(box.pa + "/NORV.HLP", "pa");
    write_bytes(box.pb + "/NORV.HLP", "pb");
    write_bytes(box.pb + "/ONLY.B", "only-b");
    EXPECT_EQ(open_and_read("NORV.HLP"), "pa");
    EXPECT_EQ(file_search_last_path(), box.pa + "/NORV.HLP");
    EXPECT_EQ(open_and_read("ONLY.B"), "only-b");
    EXPECT_EQ(file_search_last_path(), box.pb + "/ONLY.B");

    // The file in the current directory now hides both others. It is reported as the bare name
    // because it was opened just as given, with no directory put in front.
    write_bytes(box.work + "/NORV.HLP", "cwd");
    EXPECT_EQ(open_and_read("NORV.HLP"), "cwd");
    EXPECT_EQ(file_search_last_path(), "NORV.HLP");
}

TEST_F(FileSearch, NamesMatchWithoutRegardToCase) {
    write_bytes(box.pb + "/norv.hlp", "lower");
    EXPECT_EQ(open_and_read("NORV.HLP"), "lower");
    EXPECT_EQ(file_search_last_path(), box.pb + "/norv.hlp");
}

TEST_F(FileSearch, NameWithSlashIsTriedAsGivenOnly) {
    write_bytes(box.pa + "/X.CFG", "pa");
    fs::create_directory(box.pa + "/sub");
    write_bytes(box.pa + "/sub/Y.CFG", "pa-sub");
    // X.CFG does exist in box.pa, so a search along PATH would have found it; the slash in the
    // name is what keeps the search from starting.
    EXPECT_LT(open_file_on_path("./X.CFG", "rb", 0), 0);
    EXPECT_EQ(file_search_last_path(), "./X.CFG");
    EXPECT_LT(open_file_on_path("sub/Y.CFG", "rb", 0), 0);
    EXPECT_EQ(open_and_read((box.pa + "/X.CFG").c_str()), "pa");   // absolute: as given
}

TEST_F(FileSearch, MissingEverywhereAndNonFilesAreSkipped) {
    EXPECT_LT(open_file_on_path("NOPE.HLP", "rb", 0), 0);
    EXPECT_EQ(file_search_last_path(), box.pb + "/NOPE.HLP");   // the last name tried

    // A directory can be opened for reading on Linux, so the search has to pass over these two by
    // kind and go on to the plain file in box.pb.
    fs::create_directory(box.work + "/DATA.X");
    fs::create_directory(box.pa + "/DATA.X");
    write_bytes(box.pb + "/DATA.X", "file");
    EXPECT_EQ(open_and_read("DATA.X"), "file");
}

TEST_F(FileSearch, PathWithEmptyEntriesOrUnset) {
    write_bytes(box.pb + "/F.TXT", "pb");
    // This PATH splits into four entries, three of them empty; only box.pb may remain in the list.
    setenv("PATH", (":" + box.pb + "::").c_str(), 1);
    EXPECT_EQ(path_directories(), std::vector<std::string>{box.pb});
    EXPECT_EQ(open_and_read("F.TXT"), "pb");
    unsetenv("PATH");
    EXPECT_TRUE(path_directories().empty());
    EXPECT_LT(open_file_on_path("F.TXT", "rb", 0), 0);
}

TEST_F(FileSearch, ProgramDirectoryComesBeforePath) {
    std::string own = program_directory();
    ASSERT_FALSE(own.empty());
    EXPECT_TRUE(fs::exists(own + "/" + fs::read_symlink("/proc/self/exe").filename().string()));
    // The program's directory is shared by all runs of this binary, so the process id keeps runs
    // at the same time from using one name.
    std::string name = "NORV-SEARCH-" + std::to_string(getpid()) + ".TMP";
    write_bytes(own + "/" + name, "own");
    write_bytes(box.pa + "/" + name, "pa");
    std::string got = open_and_read(name.c_str());
    std::string last = file_search_last_path();
    // Removed before the checks, since this file lies in the program's directory and not in one
    // made for the test.
    fs::remove(own + "/" + name);
    EXPECT_EQ(got, "own");
    EXPECT_EQ(last, own + "/" + name);
}

TEST_F(FileSearch, ModesDecideWhatTheDescriptorMayDo) {
    write_bytes(box.pa + "/RW.DAT", "abc");
    // Mode r+b must neither truncate nor create: the one byte written turns abc into Xbc in the
    // file found through PATH.
    int fd = open_file_on_path("RW.DAT", "r+b", 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write(fd, "X", 1), 1);
    close(fd);
    EXPECT_EQ(read_bytes(box.pa + "/RW.DAT"), "Xbc");

    fd = open_file_on_path("RW.DAT", "rb", 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write(fd, "Y", 1), -1);
    close(fd);

    fd = open_file_on_path("NEW.DAT", "wb", 0);   // creating: the first name tried
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_TRUE(exists(box.work + "/NEW.DAT"));

    // RW.DAT can be found in box.pa, so in the first two calls it is the mode, unknown or null,
    // that is refused; in the third it is the empty name.
    EXPECT_LT(open_file_on_path("RW.DAT", "x", 0), 0);
    EXPECT_LT(open_file_on_path("RW.DAT", nullptr, 0), 0);
    EXPECT_LT(open_file_on_path("", "rb", 0), 0);
}

}  // namespace
