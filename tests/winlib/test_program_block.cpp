// NORV.DAT: the checks of every length, where it is looked for, writing
// it whole with its mode kept, and the damaged, unreadable and unwritable cases.
#include "winlib/program_block.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/fileio.h"

namespace fs = std::filesystem;

namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

ProgramDataFile sample_file() {
    ProgramDataFile f{};
    for (size_t i = 0; i < PROGRAM_DATA_BYTES; ++i) f.data[i] = uint8_t(i * 7 + 1);
    f.hashes.password = "$y$j9T$abcdefghijklmnop$0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefg";
    f.hashes.reset = "$y$j9T$qrstuvwxyzabcdef$ZYXWVUTSRQPONMLKJIHGFEDCBA9876543210zyxwvut";
    return f;
}

// A sandbox: own/ stands in for the program's directory, work/ is the current
// directory, pa/ and pb/ make PATH, env/ holds $NORV's program.
class ProgramBlock : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "norv-block-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        for (const char* d : {"own", "work", "pa", "pb", "env"}) fs::create_directory(root + "/" + d);
        old_cwd = fs::current_path().string();
        fs::current_path(root + "/work");
        const char* path = std::getenv("PATH");
        had_path = path != nullptr;
        if (had_path) old_path = path;
        setenv("PATH", (root + "/pa:" + root + "/pb").c_str(), 1);
        unsetenv("NORV");
        program_block_reset(own());
    }
    void TearDown() override {
        reset_file_ops();
        fs::current_path(old_cwd);
        if (had_path) setenv("PATH", old_path.c_str(), 1);
        unsetenv("NORV");
        program_block_reset();
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    std::string own() const { return root + "/own"; }
    std::string dir(const char* name) const { return root + "/" + name; }

    std::string root, old_cwd, old_path;
    bool had_path = false;
};

TEST_F(ProgramBlock, DamagedFilesAreRefused) {
    const ProgramDataFile f = sample_file();
    const std::string good = build_program_data_file(f);
    const size_t p = f.hashes.password.size();
    auto with_byte = [&](size_t at, uint8_t value) {
        std::string b = good;
        b[at] = char(value);
        return b;
    };
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"empty", ""},
        {"marker only", good.substr(0, 15)},
        {"block without extension", good.substr(0, 145)},
        {"cut inside the password hash", good.substr(0, 160)},
        {"cut before the last byte", good.substr(0, good.size() - 1)},
        {"one byte too many", good + "x"},
        {"other marker", with_byte(3, 'X')},
        {"data byte changed", with_byte(15 + 40, f.data[40] ^ 1)},
        {"data check changed", with_byte(143, uint8_t(good[143]) ^ 0x80)},
        {"other tag", with_byte(148, '2')},
        {"password length past the end", with_byte(149, 250)},
        {"password length above the limit", with_byte(150, 0x01)},
        {"reset length one too many", with_byte(151 + p, uint8_t(good[151 + p]) + 1)},
        {"hash byte changed", with_byte(160, 'Q')},
        {"extension check changed", with_byte(good.size() - 1, uint8_t(good.back()) ^ 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramDataFile out{};
        EXPECT_FALSE(parse_program_data_file(c.bytes, &out));
    }
    // A hash that is not a crypt text, with check values made to fit.
    ProgramDataFile odd = f;
    odd.hashes.password = "$y$with a blank";
    EXPECT_FALSE(parse_program_data_file(build_program_data_file(odd), nullptr));
    odd.hashes.password = "plain-text";
    EXPECT_FALSE(parse_program_data_file(build_program_data_file(odd), nullptr));

    // On disk: no block, no hashes, and a write puts a sound file in its place.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(own() + "/NORV.DAT", c.bytes);
        program_block_reset(own());
        uint8_t data[128];
        std::memset(data, 0xEE, sizeof data);
        EXPECT_EQ(load_program_block(data, sizeof data), 0);
        EXPECT_EQ(data[0], 0xEE);   // nothing copied
        EXPECT_EQ(program_block_state(), BLOCK_DAMAGED);
        EXPECT_TRUE(program_block_hashes().password.empty());
    }
    ASSERT_EQ(open_program_file(), 1);
    EXPECT_EQ(program_file_path(), own() + "/NORV.DAT");
    EXPECT_EQ(write_program_block(f.data, 50), 1);
    EXPECT_TRUE(parse_program_data_file(read_file(own() + "/NORV.DAT"), nullptr));
}

// NORV.DAT belongs to the installation: beside the program, or in the package's state
// directory for a packaged program. One left in the current directory, along PATH or
// beside $NORV is never read (it would set the password of whoever starts norv there).
TEST_F(ProgramBlock, ReadOnlyFromTheInstallationsOwnPlace) {
    struct Case {
        std::vector<std::string> places;   // where a NORV.DAT lies
        bool found;                        // own/'s is read
    };
    const std::vector<Case> cases = {
        {{"own", "work", "pa"}, true},
        {{"work", "pa", "pb", "env"}, false},
        {{"env"}, false},
    };
    setenv("NORV", (dir("env") + "/norv").c_str(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.places.front());
        for (const char* d : {"own", "work", "pa", "pb", "env"}) fs::remove(dir(d) + "/NORV.DAT");
        for (const std::string& place : c.places) {
            ProgramDataFile f = sample_file();
            f.data[0] = uint8_t(place[0]);
            write_file(dir(place.c_str()) + "/NORV.DAT", build_program_data_file(f));
        }
        program_block_reset(own());
        uint8_t data[1] = {0};
        EXPECT_EQ(load_program_block(data, sizeof data), c.found ? 1 : 0);
        EXPECT_EQ(program_block_state(), c.found ? BLOCK_LOADED : BLOCK_MISSING);
        EXPECT_EQ(data[0], c.found ? uint8_t('o') : 0);
        EXPECT_EQ(program_block_hashes().password, c.found ? sample_file().hashes.password : "");
        ASSERT_EQ(open_program_file(), 1);
        EXPECT_EQ(program_file_path(), own() + "/NORV.DAT");   // a new one is made there
    }
    // The name is found without regard to its case.
    for (const char* d : {"own", "work", "pa", "pb", "env"}) fs::remove(dir(d) + "/NORV.DAT");
    write_file(own() + "/norv.dat", build_program_data_file(sample_file()));
    program_block_reset(own());
    EXPECT_EQ(load_program_block(nullptr, 0), 1);
    EXPECT_EQ(program_file_path(), own() + "/norv.dat");
}

// A packaged program (<root>/usr/bin with <root>/usr/share/norv) keeps NORV.DAT in
// <root>/var/lib/norv, made on the first write; one beside the program is not read.
TEST_F(ProgramBlock, PackagedProgramKeepsItInTheStateDirectory) {
    const std::string bin = dir("tree") + "/usr/bin";
    fs::create_directories(bin);
    fs::create_directories(dir("tree") + "/usr/share/norv");
    write_file(bin + "/NORV.DAT", build_program_data_file(sample_file()));
    program_block_reset(bin);
    EXPECT_EQ(load_program_block(nullptr, 0), 0);
    EXPECT_EQ(program_block_state(), BLOCK_MISSING);
    ASSERT_EQ(open_program_file(), 1);
    const std::string state = dir("tree") + "/var/lib/norv/NORV.DAT";
    EXPECT_EQ(program_file_path(), state);
    set_program_block_hashes(ProgramHashes{"$y$one", ""});
    uint8_t data[47] = {};
    ASSERT_EQ(write_program_block(data, sizeof data), 1);
    EXPECT_TRUE(parse_program_data_file(read_file(state), nullptr));

    program_block_reset(bin);
    EXPECT_EQ(load_program_block(nullptr, 0), 1);
    EXPECT_EQ(program_block_hashes().password, "$y$one");

    // Without share/norv the same bin/ is a plain program directory.
    fs::remove_all(dir("tree") + "/usr/share");
    program_block_reset(bin);
    EXPECT_EQ(load_program_block(nullptr, 0), 1);
    EXPECT_EQ(program_file_path(), bin + "/NORV.DAT");
}

TEST_F(ProgramBlock, MissingFileIsMadeBesideTheProgramAndReadBack) {
    uint8_t data[128];
    EXPECT_EQ(load_program_block(data, sizeof data), 0);
    EXPECT_EQ(program_block_state(), BLOCK_MISSING);
    EXPECT_TRUE(program_block_hashes().password.empty());
    EXPECT_EQ(write_program_block(data, 10), 0);   // not opened: nothing written
    EXPECT_FALSE(fs::exists(own() + "/NORV.DAT"));

    ASSERT_EQ(open_program_file(), 1);
    EXPECT_EQ(program_file_path(), own() + "/NORV.DAT");
    uint8_t mine[128] = {};
    std::memcpy(mine, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 46);
    mine[46] = 0;
    set_program_block_hashes(ProgramHashes{"$y$one", "$y$two"});
    ASSERT_EQ(write_program_block(mine, 47), 1);

    program_block_reset(own());   // the next start
    uint8_t loaded[128];
    ASSERT_EQ(load_program_block(loaded, sizeof loaded), 1);
    EXPECT_EQ(std::memcmp(loaded, mine, 47), 0);
    EXPECT_EQ(program_block_hashes().password, "$y$one");
    EXPECT_EQ(program_block_hashes().reset, "$y$two");

    // The bytes after those passed are new at every write.
    std::string first = read_file(own() + "/NORV.DAT");
    ASSERT_EQ(open_program_file(), 1);
    ASSERT_EQ(write_program_block(mine, 47), 1);
    std::string second = read_file(own() + "/NORV.DAT");
    EXPECT_EQ(first.substr(0, 15 + 47), second.substr(0, 15 + 47));
    EXPECT_NE(first.substr(15 + 47, 128 - 47), second.substr(15 + 47, 128 - 47));
}

// NORV.DAT is readable by all (every user's norv checks the password against it) and
// writable only by its owner, whatever mode it had and whatever the umask.
TEST_F(ProgramBlock, WriteGivesReadableByAllAndNeverLeavesAHalfFile) {
    const std::string path = own() + "/NORV.DAT";
    ProgramDataFile f = sample_file();
    write_file(path, build_program_data_file(f));
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    ASSERT_EQ(load_program_block(nullptr, 0), 1);
    ASSERT_EQ(open_program_file(), 1);
    mode_t old_mask = umask(077);
    ASSERT_EQ(write_program_block(f.data, 20), 1);
    umask(old_mask);
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);

    // A file that may not be written (here: no temporary file can be made beside it)
    // keeps what it held; the new data are in force in memory all the same.
    const std::string before = read_file(path);
    file_ops.mkstemp = [](char*) -> int {
        errno = EACCES;
        return -1;
    };
    set_program_block_hashes(ProgramHashes{"", "$y$kept"});
    EXPECT_EQ(write_program_block(f.data, 20), 0);
    reset_file_ops();
    EXPECT_EQ(read_file(path), before);
    EXPECT_EQ(program_block_hashes().password, "");
    EXPECT_EQ(program_block_hashes().reset, "$y$kept");

    // A write that fails half-way leaves the old file whole and no temporary behind.
    file_ops.write = [](int, const void*, size_t size) -> ssize_t {
        errno = ENOSPC;
        return size > 8 ? -1 : ssize_t(size);
    };
    EXPECT_EQ(write_program_block(f.data, 20), 0);
    reset_file_ops();
    EXPECT_EQ(read_file(path), before);
    std::vector<std::string> entries;
    for (const auto& e : fs::directory_iterator(own())) entries.push_back(e.path().filename());
    EXPECT_EQ(entries, std::vector<std::string>{"NORV.DAT"});
}

TEST_F(ProgramBlock, UnreadableFileIsToldApartFromAMissingOne) {
    fs::create_directory(own() + "/NORV.DAT");   // there, but no file to read
    write_file(dir("work") + "/NORV.DAT", build_program_data_file(sample_file()));
    EXPECT_EQ(load_program_block(nullptr, 0), 0);
    EXPECT_EQ(program_block_state(), BLOCK_UNREADABLE);
    EXPECT_EQ(program_file_path(), own() + "/NORV.DAT");   // the search ends there
    EXPECT_TRUE(program_block_hashes().password.empty());
}

// A pipe under the name (planted where the search looks) is no file to read: the load
// does not wait for a writer that never comes.
TEST_F(ProgramBlock, PipeUnderTheNameIsNotWaitedFor) {
    const std::string fifo = own() + "/NORV.DAT";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    auto load = std::async(std::launch::async, [] { return load_program_block(nullptr, 0); });
    bool finished = load.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!finished) close(open(fifo.c_str(), O_RDWR));   // lets a waiting open go on
    EXPECT_TRUE(finished);
    EXPECT_EQ(load.get(), 0);
    EXPECT_EQ(program_block_state(), BLOCK_UNREADABLE);
}

}  // namespace
