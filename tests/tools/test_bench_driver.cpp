// The bench driver (bench/bench_driver.cpp) reports what it measured: a failing
// program fails the timing, the marker words of the generated quiz reach the screen,
// the byte counts of a typed character and of a redraw are those of real output, and
// the students' records are counted in the score file. No figure is judged here.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/run_program.h"

namespace fs = std::filesystem;

namespace {

const std::string DRIVER = std::string(NORV_BUILD_DIR) + "/bench/bench_driver";

struct Dir {
    std::string path;
    Dir() {
        std::string pattern = (fs::temp_directory_path() / "norv-benchtest-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        path = pattern;
        // A configuration of its own (the package's default settings), as bench/run
        // gives norv: the package's NORV.CFG is never used.
        fs::create_directories(path + "/.config/norv");
        fs::copy_file(dist_path("NORV.CFG"), path + "/.config/norv/NORV.CFG");
    }
    ~Dir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

std::vector<double> numbers(const std::string& text) {
    std::istringstream in(text);
    std::vector<double> v;
    for (double d; in >> d;) v.push_back(d);
    return v;
}

ProgramOutcome driver(const Dir& dir, std::vector<std::string> args, std::vector<std::string> env = {}) {
    ProgramRun run;
    run.program = DRIVER;
    run.args = std::move(args);
    run.directory = dir.path;
    run.env = {"HOME=" + dir.path, "XDG_CONFIG_HOME=" + dir.path + "/.config"};
    for (auto& e : env) run.env.push_back(e);
    run.unset_env = {"NORV_SHARED"};
    run.timeout_ms = 120000;
    return run_program(run);
}

// A quiz of the bench's generator compiled in the directory; its database path.
std::string compiled_quiz(const Dir& dir, int questions, const std::string& scorefile) {
    std::string command = "cd '" + dir.path + "' && export HOME='" + dir.path + "' XDG_CONFIG_HOME='" + dir.path + "/.config' && '" NORV_SOURCE_DIR
                          "/bench/generate_def.sh' " + std::to_string(questions) + " 0 '" +
                          scorefile + "' >quiz.def && '" + dist_path("norv") +
                          "' '-}quiz.def' </dev/null >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_TRUE(fs::exists(dir.path + "/quiz.NV"));
    return dir.path + "/quiz.NV";
}

TEST(BenchDriver, TimingFailsWhenTheProgramFails) {
    Dir dir;
    ProgramOutcome r = driver(dir, {"time", "3", "/bin/false"});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("failed"), std::string::npos) << r.err;
}

TEST(BenchDriver, TimingIsTheMedianOfTheRuns) {
    Dir dir;
    ProgramOutcome r = driver(dir, {"time", "3", "/bin/sleep", "0.2"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<double> v = numbers(r.out);
    ASSERT_EQ(v.size(), 2u) << r.out;
    EXPECT_GE(v[0], 200.0);
    EXPECT_GT(v[1], 0.0);   // peak memory in KiB
}

// The program and its reference each run RUNS times, in turn.
TEST(BenchDriver, PairTimesBothInTurn) {
    Dir dir;
    ProgramOutcome r = driver(dir, {"pair", "2", "/bin/sleep", "0.2", "--", "/bin/true"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<double> v = numbers(r.out);
    ASSERT_EQ(v.size(), 4u) << r.out;
    EXPECT_GE(v[0], 200.0);
    EXPECT_LT(v[1], 200.0);
    EXPECT_GT(v[2], 0.0);
    EXPECT_GT(v[3], 0.0);
    // A failing reference fails the pair; "--" with nothing after it is a usage error.
    EXPECT_NE(driver(dir, {"pair", "1", "/bin/true", "--", "/bin/false"}).status, 0);
    EXPECT_NE(driver(dir, {"pair", "1", "/bin/true", "--"}).status, 0);
}

TEST(BenchDriver, OpenWaitsForTheFirstQuestion) {
    Dir dir;
    std::string quiz = compiled_quiz(dir, 50, "");
    ProgramOutcome r = driver(dir, {"open", "1", dist_path("norv"), quiz, "Firstquestion"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<double> v = numbers(r.out);
    ASSERT_EQ(v.size(), 3u) << r.out;
    EXPECT_GT(v[0], 0.0);
    EXPECT_GT(v[1], 0.0);
    // What opening read of the database: more than nothing, at most all of it.
    EXPECT_GT(v[2], 0.0);
    EXPECT_LE(v[2], double(fs::file_size(quiz)));
    // The reference reads as many bytes ("%bytes%") and is timed beside it.
    r = driver(dir, {"open", "2", dist_path("norv"), quiz, "Firstquestion", "30000", "--", "/bin/sh", "-c",
                     "[ \"$0\" -gt 0 ] && head -c \"$0\" \"$1\" >/dev/null", "%bytes%", quiz});
    ASSERT_EQ(r.status, 0) << r.err;
    v = numbers(r.out);
    ASSERT_EQ(v.size(), 4u) << r.out;
    EXPECT_GT(v[3], 0.0);
    // A text that never appears is an error, not a figure, once the limit has passed.
    auto start = std::chrono::steady_clock::now();
    r = driver(dir, {"open", "1", dist_path("norv"), quiz, "Nosuchtextanywhere", "1500"});
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("\"Nosuchtextanywhere\" did not appear on the screen within 1500 ms"),
              std::string::npos)
        << r.err;
    EXPECT_GE(seconds, 1.5);
    EXPECT_LT(seconds, 15.0);
}

// The CPU of a waiting norv in nanoseconds, beside the wall time it waited.
TEST(BenchDriver, IdleMeasuresTheCpuOfTheWait) {
    Dir dir;
    std::string quiz = compiled_quiz(dir, 50, "");
    ProgramOutcome r = driver(dir, {"idle", "1", dist_path("norv"), quiz, "Firstquestion"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<double> v = numbers(r.out);
    ASSERT_EQ(v.size(), 2u) << r.out;
    EXPECT_GE(v[0], 0.0);
    EXPECT_LT(v[0], v[1]);
    EXPECT_GE(v[1], 1000.0);
}

TEST(BenchDriver, ScreenCountsTheBytesOfEachStep) {
    Dir dir;
    std::string quiz = compiled_quiz(dir, 50, "");
    ProgramOutcome r = driver(dir, {"screen", dist_path("norv"), quiz, "Firstquestion", "Secondquestion"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<double> v = numbers(r.out);
    ASSERT_EQ(v.size(), 3u) << r.out;
    EXPECT_GE(v[0], 1.0);          // the typed character is echoed
    EXPECT_GE(v[1], 14.0);         // "Secondquestion" itself went out
    EXPECT_GT(v[2], 25.0 * 10);    // a full redraw writes every row
    EXPECT_GT(v[2], v[0]);
}

TEST(BenchDriver, StudentsRecordsAreCounted) {
    Dir dir;
    fs::create_directory(dir.path + "/lab");
    std::string def = dir.path + "/lab/lab.def";
    std::string text = "N=\nLab\nF=\n" + dir.path + "/lab/lab\nQ=\nTwo and two?\nA=\n4\n";
    FILE* f = std::fopen(def.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
    std::string command = "cd '" + dir.path + "/lab' && HOME='" + dir.path + "' XDG_CONFIG_HOME='" + dir.path + "/.config' '" + dist_path("norv") +
                          "' '-}lab.def' </dev/null >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ProgramOutcome r = driver(dir, {"students", "2", dist_path("norv"), dir.path + "/lab/lab.NV",
                                    dir.path + "/lab/lab.SCR", "Two and two?", "4"},
                              {"NORV_SHARED=" + dir.path + "/lab"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<double> v = numbers(r.out);
    ASSERT_EQ(v.size(), 3u) << r.out;
    EXPECT_EQ(v[1], 2.0);   // both records written
    EXPECT_EQ(v[2], 0.0);   // nobody asked to try again
}

}  // namespace
