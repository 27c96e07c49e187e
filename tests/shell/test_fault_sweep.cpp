// The fault sweeps: each operation that replaces or extends a file is run with every
// call of the file layer failing in turn (call 1, then call 2, ...). After every run the
// file is the old one whole or the new one whole, never anything between, and a failure
// was reported (to the user where the program tells the user, else to the caller).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/compiler/database_contents.h"
#include "tests/data/quiz_sets.h"
#include "compiler/compile.h"
#include "compiler/database_reader.h"
#include "data/database.h"
#include "data/question_store.h"
#include "data/quiz_notify.h"
#include "data/saved_quiz.h"
#include "tests/harness/sandbox.h"
#include "scores/score_file.h"
#include "tests/harness/fault_sweep.h"
#include "winlib/colors.h"
#include "winlib/config_file.h"
#include "winlib/console.h"
#include "platform/lists.h"
#include "platform/fileio.h"
#include "winlib/program_block.h"
#include "winlib/screen.h"

namespace fs = std::filesystem;

namespace {

// The names in a directory other than those expected: temporary files left behind.
std::vector<std::string> strays(const std::string& dir, const std::set<std::string>& expected) {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir)) {
        // Only the top level is listed, and a subdirectory counts as a stray just as a file does.
        std::string name = e.path().filename().string();
        if (!expected.count(name)) found.push_back(name);
    }
    return found;
}

// The list is complete before the first removal, so the directory does not change while it is
// being iterated. An empty expected set empties the whole directory.
void remove_strays(const std::string& dir, const std::set<std::string>& expected) {
    for (const std::string& name : strays(dir, expected)) fs::remove_all(dir + "/" + name);
}

// Compares file contents without printing them: the sweeps' files are long.
::testing::AssertionResult holds(const std::string& now, const std::string& expected,
                                 const char* what) {
    if (now == expected) return ::testing::AssertionSuccess();
    // The index stops at the first difference, or at the shorter length when one string begins the
    // other: "abc" against "abcd" gives 3.
    size_t at = 0;
    while (at < now.size() && at < expected.size() && now[at] == expected[at]) ++at;
    return ::testing::AssertionFailure() << "the file (" << now.size() << " bytes) is not the "
                                         << what << " (" << expected.size()
                                         << " bytes); they differ from byte " << at;
}

// A failed removal may leave a temporary file: the only fault that may.
void expect_no_strays(const FaultRun& run, const std::string& dir,
                      const std::set<std::string>& expected) {
    // The disk-full sweep leaves FAULT_UNLINK out of its kinds, so this exemption matters for the
    // sweep in which one call fails alone.
    if (run.faulted && run.kind == FAULT_UNLINK) return;
    EXPECT_EQ(strays(dir, expected), std::vector<std::string>{}) << run.describe();
}

// Kept at file level because the message handler is a plain function that receives no user
// pointer. A sweep that looks at the boxes must also empty them in prepare, or a box from an
// earlier run would pass for one of the current run.
std::vector<std::vector<std::string>> boxes;
// The array ends with a null pointer instead of carrying a count. Its first string is the one
// box_shown compares.
void collect_box(const char* const* lines) {
    std::vector<std::string> box;
    for (; *lines != nullptr; ++lines) box.push_back(*lines);
    boxes.push_back(box);
}
void no_status(const char*) {}

bool box_shown(const std::string& first_line) {
    return std::any_of(boxes.begin(), boxes.end(), [&](const std::vector<std::string>& b) {
        return !b.empty() && b[0] == first_line;
    });
}

class FaultSweepTest : public ::testing::Test {
protected:
    Sandbox box;
    void SetUp() override {
        sandbox_open(box);
        boxes.clear();
        set_quiz_message_handler(collect_box);
        set_quiz_status_handler(no_status);
    }
    void TearDown() override {
        // gtest calls TearDown after a failed ASSERT too, so this must work from whatever state
        // the test stopped in. Faults end and the file operations are reset before the database is
        // closed and the sandbox goes.
        fault_end();
        reset_file_ops();
        close_database();
        set_quiz_message_handler(nullptr);
        set_quiz_status_handler(nullptr);
        sandbox_close(box);
    }
    std::string work(const std::string& name) const { return box.work + "/" + name; }

    // Every sweep must end with a clean run that succeeds.
    static void expect_swept(const SweepResult& r, long at_least) {
        // A sweep that was cut off, or whose operation fails even without a fault, would prove
        // nothing. The minimum rules out a sweep that met hardly any calls to fail.
        EXPECT_TRUE(r.completed) << "the sweep did not reach a run without faults";
        EXPECT_TRUE(r.last_succeeded) << "the unfaulted run failed";
        EXPECT_GE(r.faulted_runs, at_least);
    }
    // The two sweeps of an operation: each call of any kind failing alone (at least
    // at_least of them, some making the operation fail), then a disk that fills up at
    // each call of the writing kinds and stays full.
    static void sweep_both_ways(FaultSweep sweep, long at_least) {
        {
            SCOPED_TRACE("one call fails");
            SweepResult r = run_fault_sweep(sweep);
            expect_swept(r, at_least);
            // An operation may survive some faults, so not every faulted run has to fail. At least
            // one must, or the failure branch of check would never have run.
            EXPECT_GT(r.failed_runs, 0);
        }
        SCOPED_TRACE("the disk fills up");
        // The sweep was passed by value, so these settings stay out of the caller's copy. Both
        // passes use the same callbacks, which is why prepare has to restore the full starting
        // state before each run.
        sweep.sticky = true;
        // Removal is not among the kinds: a full disk does not normally stop a file from being
        // unlinked.
        sweep.kinds = FAULT_WRITE | FAULT_FSYNC | FAULT_CLOSE | FAULT_RENAME | FAULT_MKSTEMP |
                      FAULT_MKDIR;
        SweepResult r = run_fault_sweep(sweep);
        expect_swept(r, 2);
        EXPECT_GT(r.failed_runs, 0);
    }
};

// ---------------------------------------------------------------- batch compile

int fixed_random() {
    // The state runs on from one compile to the next, so two compiles of the same text can draw
    // different numbers; the batch test therefore compares database_contents results for the new
    // database, not raw bytes. Values lie in 0 to 32767, and the first call gives 28592. Unsigned
    // arithmetic makes the overflow wrap in a defined way.
    static unsigned state = 99;
    state = state * 1103515245u + 12345u;
    return int((state >> 16) & 0x7FFF);
}

std::string definition(const std::string& word, int count) {
    // The macro CAP is defined once and used in each question, so macro text is part of what gets
    // compiled. Question 2 of "new" reads "Which new number 2 is the CAP?" and accepts "new 2" or
    // "also 2".
    std::string text = "N=\n" + word + " quiz\nM=\nCAP\ncapital city\n";
    for (int k = 1; k <= count; ++k) {
        text += "Q=\nWhich " + word + " number " + std::to_string(k) + " is the CAP?\n";
        text += "A=\n" + word + " " + std::to_string(k) + "\nalso " + std::to_string(k) + "\n";
        // Help goes with every third question: 8 questions give 2 help blocks, 400 give 133.
        if (k % 3 == 0) text += "H=\nHelp for " + std::to_string(k) + "\n";
    }
    return text;
}

struct CompileSeen {
    int errors = 0;
};
void count_errors(void* user, const CompileMessage& m) {
    // Messages that are not errors pass uncounted, so a warning cannot stand in for the report of
    // a failure.
    if (m.is_error) ++static_cast<CompileSeen*>(user)->errors;
}

bool batch_compile(const std::string& def, CompileSeen* seen, CompileResults* results) {
    CompileContext context;
    context.batch = true;
    context.random = fixed_random;
    context.collect = count_errors;
    context.collect_user = seen;
    bool created = compile_definition(def.c_str(), context);
    // The results are copied after a failed compile as well, because the sweep's check reads
    // error_count for both outcomes.
    if (results) *results = context.results;
    return created;
}

TEST_F(FaultSweepTest, BatchCompileOverAnOlderDatabase) {
    // The database of an earlier definition, and the contents the new one must have.
    write_bytes(work("quiz.def"), definition("old", 8));
    ASSERT_TRUE(batch_compile(work("quiz.def"), nullptr, nullptr));
    // The old bytes must be taken before the sweep starts, since prepare writes them back ahead of
    // each run and a failed run is measured against them.
    const std::string old_bytes = read_bytes(work("quiz.NV"));
    ASSERT_FALSE(database_contents(work("quiz.NV")).empty());
    write_bytes(work("quiz.def"), definition("new", 400));
    // A second copy of the new definition, compiled with no faults under another name, supplies
    // the expected contents while quiz.NV still holds the old database.
    write_bytes(work("ref.def"), definition("new", 400));
    ASSERT_TRUE(batch_compile(work("ref.def"), nullptr, nullptr));
    const std::string expected = database_contents(work("ref.NV"));
    // If old and new contents were equal, the sweep could not tell a replaced database from an
    // untouched one.
    ASSERT_NE(expected, database_contents(work("quiz.NV")));
    const std::set<std::string> names = {"quiz.def", "quiz.NV", "ref.def", "ref.NV"};

    CompileSeen seen;
    CompileResults results;
    FaultSweep sweep;
    sweep.prepare = [&] {
        remove_strays(box.work, names);
        write_bytes(work("quiz.NV"), old_bytes);
        // The error count starts again at zero for each run; results needs no reset because
        // batch_compile overwrites it.
        seen = CompileSeen{};
    };
    sweep.operation = [&] { return batch_compile(work("quiz.def"), &seen, &results); };
    sweep.check = [&](const FaultRun& run) {
        SCOPED_TRACE(run.describe());
        if (run.succeeded) {
            EXPECT_TRUE(holds(database_contents(work("quiz.NV")), expected, "new database"));
            EXPECT_EQ(results.error_count, 0u);
        } else {
            // A failed compile removes the database of that name, as the compiler does
            // after any error; when that removal is the call that failed, the old one
            // stays. Nothing else may stand there.
            if (exists(work("quiz.NV"))) { EXPECT_TRUE(holds(read_bytes(work("quiz.NV")), old_bytes, "old database")); }
            // The failure must show up twice, in the compiler's own count and through the collect
            // callback.
            EXPECT_GT(results.error_count, 0u);
            EXPECT_GT(seen.errors, 0) << "the failure was not reported";
        }
        expect_no_strays(run, box.work, names);
    };
    sweep_both_ways(sweep, 30);
}

// ---------------------------------------------------------------- Save Database

SavedQuiz head_with(uint32_t points) { return saved_head(12, points); }

TEST_F(FaultSweepTest, SaveDatabaseOverAnOlderSavedQuiz) {
    write_bytes(work("quiz.def"), definition("saved", 12));
    ASSERT_TRUE(batch_compile(work("quiz.def"), nullptr, nullptr));
    // save_quiz is given no path. It works on the database opened here, and its output is then
    // read from quiz.SAV beside quiz.NV.
    ASSERT_TRUE(open_database(work("quiz").c_str(), ".NV", true, nullptr));
    OwnedQuizSets s(12);
    ASSERT_TRUE(save_quiz(head_with(1), s.sets));
    const std::string old_bytes = read_bytes(work("quiz.SAV"));

    // Indexes count from zero: index 2 is the third question, whose right answer is "saved 3".
    bitset_set(s.sets.answered_set, 2, 1);
    bitset_set(s.sets.correct_set, 2, 1);
    store_set_answer(2, "saved 3");
    store_set_answer(5, "a wrong answer");
    // The expected bytes are built in memory, after the sets and answers have changed and with the
    // same head the operation saves. A later change to either would make a good save look wrong.
    const std::string new_bytes = build_saved_quiz(head_with(2), s.sets);
    ASSERT_NE(new_bytes, old_bytes);
    const std::set<std::string> names = {"quiz.def", "quiz.NV", "quiz.SAV"};

    FaultSweep sweep;
    sweep.prepare = [&] {
        remove_strays(box.work, names);
        write_bytes(work("quiz.SAV"), old_bytes);
        boxes.clear();
    };
    sweep.operation = [&] { return save_quiz(head_with(2), s.sets); };
    sweep.check = [&](const FaultRun& run) {
        SCOPED_TRACE(run.describe());
        if (run.succeeded) {
            EXPECT_TRUE(holds(read_bytes(work("quiz.SAV")), new_bytes, "new saved quiz"));
        } else {
            EXPECT_TRUE(holds(read_bytes(work("quiz.SAV")), old_bytes, "old saved quiz"));
            EXPECT_TRUE(box_shown("Unable to save database information"));
        }
        expect_no_strays(run, box.work, names);
    };
    sweep_both_ways(sweep, 8);
}

// ---------------------------------------------------------------- the score record

ScoreRecord sample_record(const std::string& student) {
    ScoreRecord r;
    r.student = student;
    r.title = "Capitals";
    r.final_score = "50.00%";
    r.grade = "C";
    r.termination = "Completed";
    // The values agree with one another: completed minus started is the elapsed 100, one point of
    // two is 50.00%, and the two cells match question_count.
    r.started = 1000000000;
    r.completed = 1000000100;
    r.elapsed = 100;
    r.database_path = "/quizzes/capitals.NV";
    r.question_count = 2;
    r.possible_points = 2;
    r.points = 1;
    r.cells = {"1.00", "---"};
    return r;
}

TEST_F(FaultSweepTest, ScoreRecordAppendedWholeOrNotAtAll) {
    for (bool scrambled : {false, true}) {
        SCOPED_TRACE(scrambled ? "scrambled" : "plain");
        const std::string path = work(scrambled ? "s.SCR" : "p.SCR");
        ScoreRecord earlier = sample_record("Earlier Student");
        earlier.scrambled = scrambled;
        const std::string old_bytes = score_record_bytes(earlier, scrambled);
        ScoreRecord record = sample_record("Ann Smith");
        record.score_file = path;
        record.scrambled = scrambled;
        // Plain concatenation is the expectation, so the bytes of a record, scrambled or not, may
        // not depend on its position in the file.
        const std::string new_bytes = old_bytes + score_record_bytes(record, scrambled);

        FaultSweep sweep;
        sweep.prepare = [&] {
            write_bytes(path, old_bytes);
            boxes.clear();
        };
        sweep.operation = [&] { return write_score_record(record); };
        sweep.check = [&](const FaultRun& run) {
            SCOPED_TRACE(run.describe());
            const std::string now = read_bytes(path);
            if (run.succeeded) {
                EXPECT_TRUE(holds(now, new_bytes, "old records and the new one"));
                // Success must also be silent: a warning here would have the student report a
                // score that is already on file.
                EXPECT_TRUE(boxes.empty());
            } else {
                // The student is told to report the score by hand: the record must not
                // be in the file as well.
                EXPECT_TRUE(holds(now, old_bytes, "old records alone"));
                EXPECT_TRUE(box_shown("Unable to update score file"));
            }
        };
        sweep_both_ways(sweep, 4);
    }
}

// ---------------------------------------------------------------- NORV.CFG

// The message boxes of the library, seen while each waits for its key.
std::vector<std::string> screens_seen;
int watch_screen() {
    std::string text;
    // Rows are joined without a separator, so a search finds a message only if it stands on one
    // row; a wrapped message would have padding or frame characters in the middle.
    for (int r = 0; r < screen_rows; ++r)
        for (int c = 0; c < screen_columns; ++c) text += char(cell_char(screen_cell(r, c)));
    screens_seen.push_back(text);
    return 0;
}

TEST_F(FaultSweepTest, ConfigurationFileSavedWholeOrLeftAsItWas) {
    console_use(&memory_console);
    mem_console_reset();
    // The colours are global, so they are saved before the screen starts and put back at the end
    // for later tests.
    ColorSet colors = current_colors;
    ASSERT_TRUE(init_screen(25, 1));
    set_idle_handler(watch_screen);

    constexpr size_t SIZE = 384;
    const std::string new_bytes(SIZE, 'n');
    // Saved over the file found in the current directory, and made new in the user's
    // configuration directory, which does not exist yet ("" stands for no file).
    const std::string user_dir = box.home + "/.config/norv";
    struct Case {
        std::string path;
        std::string old_bytes;
    };
    for (const Case& c : {Case{work("NORV.CFG"), std::string(SIZE, 'o')},
                          Case{user_dir + "/NORV.CFG", ""}}) {
        SCOPED_TRACE(c.path);
        const std::string dir = path_directory(c.path);
        auto put_old = [&] {
            // Removing the whole .config tree makes creating the directories part of each run of
            // the second case. The work directory is emptied too, so no NORV.CFG there can be
            // found in place of the user's one.
            fs::remove_all(box.home + "/.config");
            remove_strays(box.work, {});
            if (!c.old_bytes.empty()) write_bytes(c.path, c.old_bytes);
        };
        put_old();
        uint8_t record[SIZE];
        std::memset(record, 'd', SIZE);
        // save_config_file takes no path, so this load settles where the sweep will write. It also
        // may fill the record from the file, which is why the new 'n' bytes are set only
        // afterwards.
        load_config_file("NORV", record, SIZE, 0, nullptr, false);
        ASSERT_EQ(config_file_path(), c.path);
        std::memset(record, 'n', SIZE);

        FaultSweep sweep;
        sweep.prepare = [&] {
            put_old();
            screens_seen.clear();
        };
        sweep.operation = [&] { return save_config_file(record, true) == 1; };
        sweep.check = [&](const FaultRun& run) {
            SCOPED_TRACE(run.describe());
            bool told = std::any_of(screens_seen.begin(), screens_seen.end(),
                                    [](const std::string& s) {
                                        return s.find("Unable to write configuration file") !=
                                               std::string::npos;
                                    });
            if (run.succeeded) {
                EXPECT_TRUE(holds(read_bytes(c.path), new_bytes, "new record"));
                EXPECT_FALSE(told);
            } else {
                // Comparing contents is not enough in the second case: an empty file left behind
                // would match the empty old_bytes, so existence is checked separately.
                EXPECT_EQ(exists(c.path), !c.old_bytes.empty());
                EXPECT_TRUE(holds(read_bytes(c.path), c.old_bytes, "old record"));
                EXPECT_TRUE(told) << "the failure was not shown";
            }
            // A failed run of the second case may leave no directory at all, and
            // directory_iterator throws on a missing one.
            if (exists(dir)) expect_no_strays(run, dir, {"NORV.CFG"});
        };
        sweep_both_ways(sweep, 6);
    }
    set_idle_handler(nullptr);
    shutdown_screen();
    current_colors = colors;
}

// ---------------------------------------------------------------- NORV.DAT

TEST_F(FaultSweepTest, ProgramDataSavedWholeOrLeftAsItWas) {
    const std::string program = box.root + "/prog";
    fs::create_directory(program);
    const std::string path = program + "/NORV.DAT";
    ProgramDataFile old_file{};
    program_block_defaults(old_file.data);
    old_file.hashes = {"$y$old-password", "$y$old-reset"};
    const std::string old_bytes = build_program_data_file(old_file);
    const ProgramHashes new_hashes = {"$y$new-password", "$y$new-reset"};
    uint8_t data[PROGRAM_DATA_BYTES];
    std::memcpy(data, old_file.data, sizeof data);
    data[3] = 0x5A;   // a reserved byte that the new file carries
    const std::set<std::string> names = {"NORV.DAT"};

    FaultSweep sweep;
    sweep.prepare = [&] {
        remove_strays(program, names);
        write_bytes(path, old_bytes);
        // The block also lives in memory. Without this reset and reload, hashes set by the
        // previous run would still be there when the next one starts.
        program_block_reset(program);
        ASSERT_EQ(load_program_block(nullptr, 0), 1);
    };
    // What the Set Password command does to store the block.
    sweep.operation = [&] {
        // The order is open, set the hashes, write. A failure to open counts as a failed run, and
        // the old file must then be intact.
        if (!open_program_file()) return false;
        set_program_block_hashes(new_hashes);
        return write_program_block(data, PROGRAM_TEXT_OFFSET + 1) == 1;
    };
    sweep.check = [&](const FaultRun& run) {
        SCOPED_TRACE(run.describe());
        const std::string now = read_bytes(path);
        if (run.succeeded) {
            ProgramDataFile file{};
            // ASSERT leaves only this lambda, so an unreadable file skips the field checks below
            // while the sweep goes on.
            ASSERT_TRUE(parse_program_data_file(now, &file));
            EXPECT_EQ(file.hashes.password, new_hashes.password);
            EXPECT_EQ(file.hashes.reset, new_hashes.reset);
            // The hashes come from set_program_block_hashes and this byte from the data argument;
            // checking both shows that the two sources reached the same file.
            EXPECT_EQ(file.data[3], 0x5A);
        } else {
            EXPECT_TRUE(holds(now, old_bytes, "old NORV.DAT"));
        }
        expect_no_strays(run, program, names);
    };
    sweep_both_ways(sweep, 6);
    // The block was tied to this test's program directory, so it is reset before the sandbox goes.
    program_block_reset();
}

}  // namespace
