// Killed at any moment: a batch compile of a large definition over an older database
// (the built norv with "-}"), and Save Database of a large quiz over an older saved quiz
// (a child process that runs the save as the quiz does), each killed with SIGKILL after
// a random delay, twenty times. Afterwards the old file or the new one stands whole.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/compiler/database_contents.h"
#include "tests/data/quiz_sets.h"
#include "compiler/compile.h"
#include "compiler/database_reader.h"
#include "data/database.h"
#include "data/question_store.h"
#include "data/quiz_notify.h"
#include "data/saved_quiz.h"
#include "platform/lists.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int RUNS = 20;
const std::string NORV = std::string(NORV_DIST_DIR) + "/norv";

struct Scratch {
    std::string root, work, home;
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "norv-crash-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        root = pattern;
        work = root + "/work";
        home = root + "/home";
        fs::create_directories(work);
        // A configuration of its own (the package's default settings): the compile
        // never uses the package's NORV.CFG.
        fs::create_directories(home + "/.config/norv");
        fs::copy_file(std::string(NORV_DIST_DIR) + "/NORV.CFG", home + "/.config/norv/NORV.CFG");
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    std::string path(const std::string& name) const { return work + "/" + name; }
};

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Removes what a killed run left beside the files kept (its temporary files).
void clear_leftovers(const std::string& dir, const std::vector<std::string>& keep) {
    for (const auto& e : fs::directory_iterator(dir)) {
        std::string name = e.path().filename().string();
        bool kept = false;
        for (const std::string& k : keep) kept = kept || k == name;
        if (!kept) fs::remove_all(e.path());
    }
}

std::string definition(const std::string& word, int count) {
    std::string text = "N=\n" + word + " quiz\n";
    text.reserve(size_t(count) * 90);
    for (int k = 1; k <= count; ++k) {
        std::string n = std::to_string(k);
        text += "Q=\nWhich " + word + " number " + n + " is meant by this question?\nA=\n" + word +
                " " + n + "\nalso " + n + "\n";
        if (k % 3 == 0) text += "H=\nHelp for " + n + "\n";
    }
    return text;
}

// Waits for the child, killing it first when a delay is given; true when it exited 0.
bool finish_child(pid_t pid, const Clock::time_point& kill_at, bool kill) {
    if (kill) {
        std::this_thread::sleep_until(kill_at);
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Starts "norv -}quiz.def" in the work directory, without a terminal.
pid_t start_batch_compile(const Scratch& s) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    if (chdir(s.work.c_str()) != 0) _exit(120);
    int null = open("/dev/null", O_RDWR);
    if (null < 0) _exit(121);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    setenv("HOME", s.home.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    setenv("TMPDIR", s.work.c_str(), 1);
    execl(NORV.c_str(), NORV.c_str(), "-}quiz.def", static_cast<char*>(nullptr));
    _exit(122);
}

std::mt19937& generator() {
    static std::mt19937 g(std::random_device{}());
    return g;
}

long long micros(Clock::duration d) {
    return std::chrono::duration_cast<std::chrono::microseconds>(d).count();
}

Clock::duration random_delay(Clock::duration longest) {
    std::uniform_int_distribution<long long> d(0, std::chrono::duration_cast<std::chrono::nanoseconds>(longest).count());
    return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(d(generator())));
}

TEST(Crash, BatchCompileKilledLeavesTheOldDatabaseOrTheNewOne) {
    Scratch s;
    write_file(s.path("quiz.def"), definition("old", 2000));
    ASSERT_TRUE(finish_child(start_batch_compile(s), Clock::now(), false));
    const std::string old_bytes = read_file(s.path("quiz.NV"));
    ASSERT_FALSE(database_contents(s.path("quiz.NV")).empty());

    write_file(s.path("quiz.def"), definition("new", 30000));
    // The new database as an unbroken compile makes it, and how long that takes.
    Clock::time_point start = Clock::now();
    ASSERT_TRUE(finish_child(start_batch_compile(s), start, false));
    const Clock::duration full = Clock::now() - start;
    const std::string expected = database_contents(s.path("quiz.NV"));
    ASSERT_FALSE(expected.empty());

    int old_seen = 0, new_seen = 0;
    for (int run = 0; run < RUNS; ++run) {
        clear_leftovers(s.work, {"quiz.def", "quiz.NV"});
        write_file(s.path("quiz.NV"), old_bytes);
        Clock::duration delay = random_delay(full + full / 4);
        SCOPED_TRACE("killed after " + std::to_string(micros(delay)) +
                     " us of " + std::to_string(micros(full)));
        Clock::time_point started = Clock::now();
        finish_child(start_batch_compile(s), started + delay, true);
        const std::string now = read_file(s.path("quiz.NV"));
        if (now == old_bytes) {
            ++old_seen;
        } else {
            EXPECT_EQ(database_contents(s.path("quiz.NV")), expected)
                << "quiz.NV (" << now.size() << " bytes) is neither the old database nor the new";
            ++new_seen;
        }
    }
    std::printf("batch compile killed %d times: old database %d, new %d\n", RUNS, old_seen,
                new_seen);
}

// ---------------------------------------------------------------- Save Database

constexpr int SAVED_QUESTIONS = 30000;

SavedQuiz head_with(uint32_t points) { return saved_head(SAVED_QUESTIONS, points); }

// The state of the quiz when it is saved: every question answered, the first `answered`
// of them with a long answer.
void answer_questions(OwnedQuizSets& s, int answered) {
    for (int q = 0; q < answered; ++q) {
        bitset_set(s.sets.answered_set, q, 1);
        if (q % 2 == 0) bitset_set(s.sets.correct_set, q, 1);
        store_set_answer(q, ("an answer of forty characters, number " + std::to_string(q)).c_str());
    }
}

void silent_box(const char* const*) {}
void silent_status(const char*) {}

bool open_quiz(const Scratch& s) {
    set_quiz_message_handler(silent_box);
    set_quiz_status_handler(silent_status);
    store_set_memory_budget(size_t(256) << 20);
    return open_database(s.path("quiz").c_str(), ".NV", false, nullptr);
}

// A child that opens the database, says so on the pipe, and saves the quiz.
pid_t start_save(const Scratch& s, int ready_fd) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    setenv("TMPDIR", s.work.c_str(), 1);   // the question store's file is cleared with the rest
    if (!open_quiz(s)) _exit(110);
    OwnedQuizSets sets(question_count());
    answer_questions(sets, SAVED_QUESTIONS);
    char byte = 'r';
    if (write(ready_fd, &byte, 1) != 1) _exit(111);
    _exit(save_quiz(head_with(2), sets.sets) ? 0 : 112);
}

// Runs one save, killed after delay from the moment it starts when kill is set; returns
// how long the save ran (when not killed) and whether it reported success.
bool run_save(const Scratch& s, bool kill, Clock::duration delay, Clock::duration* took) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_t pid = start_save(s, fds[1]);
    close(fds[1]);
    char byte;
    ssize_t n;
    while ((n = read(fds[0], &byte, 1)) < 0 && errno == EINTR) {
    }
    close(fds[0]);
    Clock::time_point start = Clock::now();
    bool ok = finish_child(pid, start + delay, kill && n == 1);
    if (took) *took = Clock::now() - start;
    return ok && n == 1;
}

TEST(Crash, SaveDatabaseKilledLeavesTheOldSavedQuizOrTheNewOne) {
    Scratch s;
    write_file(s.path("quiz.def"), definition("saved", SAVED_QUESTIONS));
    {
        CompileContext context;
        context.batch = true;
        ASSERT_TRUE(compile_definition(s.path("quiz.def").c_str(), context));
    }
    // The older saved quiz and the bytes of the new one, made here as the child makes them.
    ASSERT_TRUE(open_quiz(s));
    std::string old_bytes, new_bytes;
    {
        OwnedQuizSets sets(question_count());
        answer_questions(sets, 10);
        old_bytes = build_saved_quiz(head_with(1), sets.sets);
        answer_questions(sets, SAVED_QUESTIONS);
        new_bytes = build_saved_quiz(head_with(2), sets.sets);
    }
    close_database();
    ASSERT_NE(old_bytes, new_bytes);

    Clock::duration full{};
    write_file(s.path("quiz.SAV"), old_bytes);
    ASSERT_TRUE(run_save(s, false, {}, &full));
    ASSERT_TRUE(read_file(s.path("quiz.SAV")) == new_bytes);

    int old_seen = 0, new_seen = 0;
    for (int run = 0; run < RUNS; ++run) {
        clear_leftovers(s.work, {"quiz.def", "quiz.NV", "quiz.SAV"});
        write_file(s.path("quiz.SAV"), old_bytes);
        Clock::duration delay = random_delay(full + full / 4);
        SCOPED_TRACE("killed after " + std::to_string(micros(delay)) +
                     " us of " + std::to_string(micros(full)));
        run_save(s, true, delay, nullptr);
        const std::string now = read_file(s.path("quiz.SAV"));
        if (now == old_bytes) {
            ++old_seen;
        } else {
            EXPECT_TRUE(now == new_bytes)
                << "quiz.SAV (" << now.size() << " bytes) is neither the old saved quiz ("
                << old_bytes.size() << ") nor the new (" << new_bytes.size() << ")";
            ++new_seen;
        }
    }
    set_quiz_message_handler(nullptr);
    set_quiz_status_handler(nullptr);
    std::printf("Save Database killed %d times: old saved quiz %d, new %d\n", RUNS, old_seen,
                new_seen);
}

}  // namespace
