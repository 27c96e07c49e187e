// nv watch during a lab: under tmux while three students finish one quiz into a shared
// score file (NORV_SHARED names the test's directory), each record on the screen
// within the interval, a record written in two parts only once it is whole; q and
// Ctrl-C end it; without a terminal the table is printed once.
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/nv/nv_test_support.h"
#include "tests/programs/shared_lab.h"

namespace {

namespace fs = std::filesystem;
using namespace quizprog;
using Clock = std::chrono::steady_clock;

TmuxResult start_student(TmuxRun& run, const Lab& lab, const std::string& name) {
    return start_student(run, lab, name, true, "");
}

TmuxResult start_watch(TmuxRun& run, const Lab& lab, int interval) {
    TmuxOptions options;
    options.program = dist_path("nv");
    options.args = {"watch", "--interval", std::to_string(interval), lab.scores};
    options.env = {{"NORV_SHARED", lab.dir}};
    return tmux_start(run, options);
}

void append(const std::string& path, const std::string& bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    ::close(fd);
}

TEST(NvWatch, AShareLabFinishingOneByOne) {
    TMUX_REQUIRE();
    Lab lab;
    const int interval = 2;
    TmuxRun watch;
    ASSERT_TRUE(start_watch(watch, lab, interval));
    ASSERT_TRUE(tmux_wait_for_text(watch, "lab.SCR: No such file or directory; waiting for it"));

    const std::vector<std::string> names = {"Ann Archer", "Ben Baker", "Cleo Cooper"};
    std::vector<std::unique_ptr<TmuxRun>> students;
    for (const std::string& name : names) {
        students.push_back(std::make_unique<TmuxRun>());
        ASSERT_TRUE(start_student(*students.back(), lab, name));
    }
    const char* counts[] = {"1 record, 1 completed, average score 100.00%",
                            "2 records, 2 completed, average score 100.00%",
                            "3 records, 3 completed, average score 100.00%"};
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        ASSERT_TRUE(enter(*students[i], "4"));
        ASSERT_TRUE(tmux_wait_for_text(*students[i], "Reason for termination: Completed"));
        // From the moment the record is whole in the file, it is on the watch's screen
        // within the interval (with a second to spare for a loaded machine).
        Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
        while (lab.records() < i + 1 && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(lab.records(), i + 1);
        Clock::time_point whole = Clock::now();
        ASSERT_TRUE(tmux_wait_for_text(watch, counts[i]));
        long ms = long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - whole).count());
        EXPECT_LE(ms, interval * 1000 + 1000);
        ASSERT_TRUE(tmux_wait_settled(watch));
        TmuxScreen s = tmux_capture(watch);
        // Newest first, under the header and the column names.
        EXPECT_EQ(s.lines[2].substr(0, names[i].size()), names[i]) << tmux_dump(s);
        EXPECT_NE(s.lines[2].find("100.00%"), std::string::npos);
        EXPECT_NE(s.lines[2].find("Completed"), std::string::npos);
        EXPECT_EQ(trimmed(s.lines[24]), "q: quit");
    }

    // A fourth record written in two parts, a pause between them: shown only when whole.
    const std::string text = read_file(lab.scores);
    const size_t last = text.rfind("Student Name:");
    ASSERT_NE(last, std::string::npos);
    std::string fourth = text.substr(last);
    fourth.replace(fourth.find("Cleo Cooper"), 11, "Dora Dunn  ");
    const size_t half = fourth.size() / 2;
    append(lab.scores, fourth.substr(0, half));
    // The watch looks at the file at least once an interval: after two of them it must
    // still show three records.
    Clock::time_point until = Clock::now() + std::chrono::milliseconds(interval * 2000 + 200);
    while (Clock::now() < until) {
        TmuxScreen s = tmux_capture(watch);
        ASSERT_FALSE(shows(s, "4 records")) << tmux_dump(s);
        ASSERT_FALSE(shows(s, "Dora Dunn")) << tmux_dump(s);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(shows(tmux_capture(watch), counts[2]));
    append(lab.scores, fourth.substr(half));
    ASSERT_TRUE(tmux_wait_for_text(watch, "4 records, 4 completed"));
    ASSERT_TRUE(tmux_wait_for_text(watch, "Dora Dunn"));

    // The watch never wrote the file: it is exactly what the students and the test wrote.
    EXPECT_EQ(read_file(lab.scores), text + fourth);
    ASSERT_TRUE(tmux_type(watch, "q"));
    ASSERT_TRUE(tmux_wait_exit(watch));
    EXPECT_EQ(watch.exit_status, 0);
    for (auto& student : students) {
        ASSERT_TRUE(tmux_send(*student, {"Space"}));
        ASSERT_TRUE(tmux_send(*student, {"C-c"}));
        ASSERT_TRUE(tmux_wait_exit(*student));
    }
}

TEST(NvWatch, CtrlCEndsItAndWithoutATerminalItPrintsOnce) {
    TMUX_REQUIRE();
    Lab lab;
    TmuxRun watch;
    ASSERT_TRUE(start_watch(watch, lab, 1));
    ASSERT_TRUE(tmux_wait_for_text(watch, "waiting for it"));
    // An idle watch sleeps: a second of waiting costs no measurable time.
    long before = tmux_cpu_ms(watch);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    long after = tmux_cpu_ms(watch);
    if (before >= 0 && after >= 0) { EXPECT_LE(after - before, 50); }
    ASSERT_TRUE(tmux_send(watch, {"C-c"}));
    ASSERT_TRUE(tmux_wait_exit(watch));
    EXPECT_EQ(watch.exit_status, 0);

    NvSandbox box;
    write_text(box.path("lab.SCR"), read_file(std::string(NORV_SOURCE_DIR) + "/tests/quiz/data/admin.scr"));
    ProgramOutcome once = box.nv({"watch", "lab.SCR"});
    EXPECT_EQ(once.status, 0) << once.err;
    EXPECT_EQ(once.out,
              "lab.SCR: 1 record, 0 completed, average score 25.00%\n"
              "Student              Administrator    Score   Grade  Termination Elapsed   Started\n"
              "René Dupont          Mr Jones         25.00%  F      ABORTED     00:12:34  1994-09-07 15:05\n"
              "Class: mean 25.00%, median 25.00%, deviation 0.00, lowest 25.00%, highest 25.00%\n"
              "Grades: F 1; median time 00:12:34\n");
    ProgramOutcome missing = box.nv({"watch", "none.SCR"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "nv: none.SCR: cannot read: No such file or directory\n");
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"watch"}, {"watch", "--interval", "0", "lab.SCR"}, {"watch", "--interval", "x", "lab.SCR"},
             {"watch", "a.SCR", "b.SCR"}, {"watch", "--bogus", "lab.SCR"}})
        EXPECT_EQ(box.nv(args).status, 2) << args.back();
}

}  // namespace
