// Finding, reading, completing and writing the configuration file.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/harness/sandbox.h"
#include "winlib/colors.h"
#include "winlib/config_file.h"
#include "platform/fileio.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t SIZE = 16;
const std::string DEFAULTS = "ABCDEFGHIJKLMNOP";

class ConfigFile : public ::testing::Test {
protected:
    Sandbox box;
    uint8_t record[SIZE];
    ColorSet saved_colors = current_colors;

    void SetUp() override {
        sandbox_open(box);
        std::memcpy(record, DEFAULTS.data(), SIZE);
    }
    void TearDown() override {
        reset_file_ops();
        current_colors = saved_colors;
        sandbox_close(box);
    }
    std::string user_file() const { return box.home + "/.config/norv/NORV.CFG"; }
    bool load() { return load_config_file("NORV", record, SIZE, 1, "~~Help", false) != nullptr; }
    std::string held() const { return std::string(reinterpret_cast<const char*>(record), SIZE); }
};

TEST_F(ConfigFile, NameFromTheProgramName) {
    EXPECT_EQ(config_file_name("NORV"), "NORV.CFG");
    EXPECT_EQ(config_file_name("norv.exe"), "NORV.CFG");
    EXPECT_EQ(config_file_name("No&rv"), "NO&RV.CFG");
}

TEST_F(ConfigFile, NotFoundKeepsDefaultsAndIsCreatedInTheUserDirectory) {
    current_colors = {1, 2, 3, 4, 5};
    EXPECT_FALSE(load());
    EXPECT_EQ(held(), DEFAULTS);
    EXPECT_EQ(config_file_bytes_read(), 0u);
    EXPECT_EQ(config_file_path(), user_file());
    // The colours are applied from the record also when no file was found.
    EXPECT_EQ(current_colors.interior, 'A');
    EXPECT_EQ(current_colors.border, 'E');
    EXPECT_FALSE(exists(box.home + "/.config"));

    record[0] = 'Z';
    EXPECT_EQ(save_config_file(record, false), 1);
    EXPECT_EQ(read_bytes(user_file()), "Z" + DEFAULTS.substr(1));
    EXPECT_FALSE(exists(box.work + "/NORV.CFG"));
}

TEST_F(ConfigFile, UserDirectoryFollowsXdgConfigHome) {
    std::string xdg = box.root + "/xdg";
    fs::create_directories(xdg + "/norv");
    write_bytes(xdg + "/norv/NORV.CFG", "0123456789abcdef");
    setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
    EXPECT_EQ(user_config_directory(), xdg + "/norv");
    EXPECT_TRUE(load());
    EXPECT_EQ(held(), "0123456789abcdef");
    EXPECT_EQ(config_file_path(), xdg + "/norv/NORV.CFG");

    setenv("XDG_CONFIG_HOME", "relative/dir", 1);   // not absolute: not used
    EXPECT_EQ(user_config_directory(), box.home + "/.config/norv");
}

TEST_F(ConfigFile, SearchOrderAndSavingBackWhereFound) {
    fs::create_directories(box.home + "/.config/norv");
    write_bytes(box.work + "/NORV.CFG", "cwd-------------");
    write_bytes(user_file(), "user------------");
    write_bytes(box.pb + "/NORV.CFG", "path------------");

    ASSERT_TRUE(load());
    EXPECT_EQ(held(), "cwd-------------");
    EXPECT_EQ(config_file_path(), box.work + "/NORV.CFG");   // the full name

    fs::remove(box.work + "/NORV.CFG");
    ASSERT_TRUE(load());
    EXPECT_EQ(held(), "user------------");

    fs::remove(user_file());
    ASSERT_TRUE(load());
    EXPECT_EQ(held(), "path------------");
    EXPECT_EQ(config_file_path(), box.pb + "/NORV.CFG");
    record[0] = 'P';
    EXPECT_EQ(save_config_file(record, false), 1);
    EXPECT_EQ(read_bytes(box.pb + "/NORV.CFG"), "Path------------");
    EXPECT_FALSE(exists(user_file()));
    EXPECT_FALSE(exists(box.work + "/NORV.CFG"));
}

// A file in the current directory counts only when it is the user's (or root's) and
// nobody else may write it; any other is passed over for the next place, and saving
// never copies it there.
TEST_F(ConfigFile, CurrentDirectoryFileOfAnotherOrWritableByOthersIsPassedOver) {
    struct Case {
        const char* what;
        uid_t owner;
        mode_t mode;
        bool used;
    };
    const Case cases[] = {
        {"root's, 0644", 0, 0644, true},
        {"root's, 0444", 0, 0444, true},
        {"group-writable", 0, 0664, false},
        {"writable by others", 0, 0646, false},
        {"another user's, 0644", 65534, 0644, false},
        {"another user's, 0444", 65534, 0444, false},
    };
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
    fs::create_directories(box.home + "/.config/norv");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string planted = box.work + "/NORV.CFG";
        write_bytes(planted, "planted---------");
        ASSERT_EQ(chown(planted.c_str(), c.owner, 0), 0);
        ASSERT_EQ(chmod(planted.c_str(), c.mode), 0);
        write_bytes(user_file(), "user------------");
        std::memcpy(record, DEFAULTS.data(), SIZE);
        ASSERT_TRUE(load());
        EXPECT_EQ(held(), c.used ? "planted---------" : "user------------");
        EXPECT_EQ(current_colors.interior, c.used ? 'p' : 'u');
        EXPECT_EQ(config_file_path(), c.used ? planted : user_file());

        // With no file of the user's, the next place is the program's or PATH's.
        fs::remove(user_file());
        write_bytes(box.pb + "/NORV.CFG", "path------------");
        std::memcpy(record, DEFAULTS.data(), SIZE);
        ASSERT_TRUE(load());
        EXPECT_EQ(held(), c.used ? "planted---------" : "path------------");
        record[1] = 'S';
        save_config_file(record, false);
        if (!c.used) {
            EXPECT_EQ(read_bytes(box.pb + "/NORV.CFG"), "pSth------------");
            EXPECT_FALSE(exists(user_file()));
        }
        if (!c.used) {
            EXPECT_EQ(read_bytes(planted), "planted---------");
        }
        fs::remove(box.pb + "/NORV.CFG");
        fs::remove(planted);
    }
}

TEST_F(ConfigFile, NameCaseDoesNotMatterAndTheFoundNameIsWritten) {
    write_bytes(box.work + "/norv.cfg", "lower-----------");
    ASSERT_TRUE(load());
    EXPECT_EQ(held(), "lower-----------");
    EXPECT_EQ(save_config_file(record, false), 1);
    EXPECT_FALSE(exists(box.work + "/NORV.CFG"));
    EXPECT_EQ(read_bytes(box.work + "/norv.cfg"), "lower-----------");
}

TEST_F(ConfigFile, ShortAndEmptyFilesAreCompletedAtOnce) {
    write_bytes(box.work + "/NORV.CFG", "\x1f\x2e\x3d\x4c\x5b");
    ASSERT_TRUE(load());
    EXPECT_EQ(config_file_bytes_read(), 5u);
    EXPECT_EQ(held(), "\x1f\x2e\x3d\x4c\x5b" + DEFAULTS.substr(5));
    EXPECT_EQ(current_colors.interior, 0x1f);
    EXPECT_EQ(current_colors.menu_bar, 0x2e);
    EXPECT_EQ(current_colors.menu_char, 0x3d);
    EXPECT_EQ(current_colors.special, 0x4c);
    EXPECT_EQ(current_colors.border, 0x5b);
    EXPECT_EQ(read_bytes(box.work + "/NORV.CFG"), held());

    std::memcpy(record, DEFAULTS.data(), SIZE);
    write_bytes(box.work + "/NORV.CFG", "");
    ASSERT_TRUE(load());
    EXPECT_EQ(held(), DEFAULTS);
    EXPECT_EQ(read_bytes(box.work + "/NORV.CFG"), DEFAULTS);
}

TEST_F(ConfigFile, LongerFileGivesOnlyTheRecordSize) {
    std::string data(40, 'x');
    write_bytes(box.work + "/NORV.CFG", data);
    ASSERT_TRUE(load());
    EXPECT_EQ(config_file_bytes_read(), SIZE);
    EXPECT_EQ(held(), std::string(SIZE, 'x'));
    EXPECT_EQ(read_bytes(box.work + "/NORV.CFG"), data);   // not rewritten at load
}

TEST_F(ConfigFile, DirectoriesOfThatNameAreSkipped) {
    fs::create_directory(box.work + "/NORV.CFG");
    fs::create_directory(box.pa + "/norv.cfg");
    write_bytes(box.pb + "/NORV.CFG", "from-pb---------");
    ASSERT_TRUE(load());
    EXPECT_EQ(held(), "from-pb---------");
}

ssize_t failing_write(int, const void*, size_t) {
    errno = ENOSPC;
    return -1;
}

TEST_F(ConfigFile, FailedSaveLeavesTheOldFileWhole) {
    write_bytes(box.work + "/NORV.CFG", "old-------------");
    ASSERT_TRUE(load());
    file_ops.write = failing_write;
    record[0] = 'N';
    EXPECT_EQ(save_config_file(record, false), 0);
    reset_file_ops();
    EXPECT_EQ(read_bytes(box.work + "/NORV.CFG"), "old-------------");
    int entries = 0;
    for (const auto& e : fs::directory_iterator(box.work)) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1) << "a temporary file was left behind";
}

// In a child without privileges: a file where the user may not write is read there and
// saved in the user's configuration directory.
int read_only_locations(Sandbox& box) {
    uint8_t record[SIZE];
    // A read-only directory on PATH (an installation directory).
    write_bytes(box.pa + "/NORV.CFG", "installed-------");
    if (chmod((box.pa + "/NORV.CFG").c_str(), 0444) != 0) return 10;
    if (chmod(box.pa.c_str(), 0555) != 0) return 11;
    std::memcpy(record, DEFAULTS.data(), SIZE);
    if (!load_config_file("NORV", record, SIZE, 0, nullptr, false)) return 12;
    if (std::memcmp(record, "installed-------", SIZE) != 0) return 13;
    std::string user = box.home + "/.config/norv/NORV.CFG";
    if (config_file_path() != user) return 14;
    record[0] = 'I';
    if (save_config_file(record, false) != 1) return 15;
    if (read_bytes(user) != "Installed-------") return 16;
    if (read_bytes(box.pa + "/NORV.CFG") != "installed-------") return 17;
    struct stat st;
    if (stat((box.home + "/.config/norv").c_str(), &st) != 0 || (st.st_mode & 077) != 0) return 18;

    // A read-only file in the (writable) current directory, shorter than the record:
    // read there and completed in memory; the user's directory gets it only when a
    // setting is saved.
    fs::remove(user);
    write_bytes(box.work + "/NORV.CFG", "ro");
    if (chmod((box.work + "/NORV.CFG").c_str(), 0444) != 0) return 20;
    std::memcpy(record, DEFAULTS.data(), SIZE);
    if (!load_config_file("NORV", record, SIZE, 0, nullptr, false)) return 21;
    if (config_file_path() != user) return 22;
    if (read_bytes(box.work + "/NORV.CFG") != "ro") return 23;
    if (exists(user)) return 24;
    if (std::memcmp(record, ("ro" + DEFAULTS.substr(2)).data(), SIZE) != 0) return 25;
    if (save_config_file(record, false) != 1 || read_bytes(user) != "ro" + DEFAULTS.substr(2)) return 26;

    // A configuration directory where nothing may be written: the save fails and says
    // so by its result.
    fs::remove(user);
    if (chmod((box.home + "/.config/norv").c_str(), 0555) != 0) return 30;
    if (save_config_file(record, false) != 0) return 31;
    return 0;
}

TEST_F(ConfigFile, ReadOnlyLocationsAreReadThereAndSavedInTheUserDirectory) {
    EXPECT_EQ(run_unprivileged(box, read_only_locations), 0);
}

// In a child without privileges: once the user has a file of his own, a read-only file
// met before it (the current directory is an installation directory) does not
// overwrite it at every start; the user's own file is read and saved.
int read_only_before_own_file(Sandbox& box) {
    uint8_t record[SIZE];
    std::string user = box.home + "/.config/norv/NORV.CFG";
    fs::create_directories(box.home + "/.config/norv");
    write_bytes(user, "mine------------");
    write_bytes(box.work + "/NORV.CFG", "installed-------");
    if (chmod((box.work + "/NORV.CFG").c_str(), 0444) != 0) return 10;
    std::memcpy(record, DEFAULTS.data(), SIZE);
    if (!load_config_file("NORV", record, SIZE, 0, nullptr, false)) return 11;
    if (std::memcmp(record, "mine------------", SIZE) != 0) return 12;
    if (config_file_path() != user) return 13;
    if (save_config_file(record, false) != 1) return 14;
    if (read_bytes(user) != "mine------------") return 15;
    if (read_bytes(box.work + "/NORV.CFG") != "installed-------") return 16;

    // Without a file of the user's own the read-only one is still read.
    fs::remove(user);
    std::memcpy(record, DEFAULTS.data(), SIZE);
    if (!load_config_file("NORV", record, SIZE, 0, nullptr, false)) return 20;
    if (std::memcmp(record, "installed-------", SIZE) != 0) return 21;
    if (config_file_path() != user) return 22;
    return 0;
}

TEST_F(ConfigFile, ReadOnlyFileMetFirstLeavesTheUsersOwnFileAlone) {
    EXPECT_EQ(run_unprivileged(box, read_only_before_own_file), 0);
}

}  // namespace
