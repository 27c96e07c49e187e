// The compile driver: file names, file failures (injected through the file layer),
// what is left on disk, and the hooks of the interactive compile.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <thread>
#include <atomic>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "compile_fixture.h"
#include "gtest/gtest.h"
#include "platform/fileio.h"

namespace {

using Names = std::vector<std::string>;
using Messages = std::vector<CollectedMessage>;
const std::string GOOD = "N=\nGood\nQ=\nq\nA=\na\n";
// Not a real database, only a text that is easy to recognise. The tests compare against it to see
// whether the earlier file was left alone, replaced or deleted.
const std::string OLD_DATABASE = "an earlier database";

// A file failure belongs to no line of the definition, so its line number is 0.
CollectedMessage file_error(const std::string& text) {
    return {text, 0, true};
}

// Write and fsync receive only a descriptor, so the name is recovered from the link the system
// keeps under /proc/self/fd. readlink adds no terminator, hence the explicit length. A failure
// gives an empty string, which matches no non-empty fragment, and the real call is then made.
std::string fd_path(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    ssize_t n = readlink(link, target, sizeof target - 1);
    return n > 0 ? std::string(target, size_t(n)) : std::string();
}

// Puts the real system calls back whatever a test replaced.
struct FaultScope {
    FaultScope() { reset_file_ops(); }
    // The destructor also runs when an ASSERT leaves the test early. It restores the calls only;
    // the fault variables below keep their values until the next inject.
    ~FaultScope() { reset_file_ops(); }
};

// The path fragment whose operations fail, and how.
std::string fault_path;
int fault_errno = 0;
size_t fault_after = 0;   // bytes that still succeed before writes fail
// Counts over all writes to matching files since the last inject, not for each file or each call.
size_t fault_written = 0;
std::string watched_output;     // the database name, read when a write fails
std::string output_at_failure;

// Matches a part of the path, because mkstemp picks the end of the name itself. ".quiz.NV." hits
// that temporary name but not the finished "quiz.NV". An empty fragment would match every path, so
// inject has to come before a replacement is used.
bool faulty(const char* path) {
    return std::strstr(path, fault_path.c_str()) != nullptr;
}
int failing_open(const char* path, int flags, mode_t mode) {
    if (faulty(path)) {
        errno = fault_errno;
        return -1;
    }
    return ::open(path, flags, mode);
}
// Decides on the template, before the real call, so a refused creation leaves no file behind.
int failing_mkstemp(char* path_template) {
    if (faulty(path_template)) {
        errno = fault_errno;
        return -1;
    }
    return ::mkstemp(path_template);
}
// With fault_after at 100, a first write of 150 bytes stores 100 and returns 100, and the next one
// fails with fault_errno. With 0 the very first write fails. The bytes before the failure really
// reach the file, so there is a partial file to clean up.
ssize_t failing_write(int fd, const void* data, size_t size) {
    if (!faulty(fd_path(fd).c_str())) return ::write(fd, data, size);
    if (fault_written >= fault_after) {
        // The database is read before errno is set, because the reading makes system calls of its
        // own that could change errno.
        if (!watched_output.empty()) output_at_failure = read_bytes(watched_output);
        errno = fault_errno;
        return -1;
    }
    size_t n = std::min(size, fault_after - fault_written);
    ssize_t done = ::write(fd, data, n);   // a short write, then the disk is full
    if (done > 0) fault_written += size_t(done);
    return done;
}
// All writes have succeeded by the time this fails, so the error is seen only by code that checks
// the result of fsync. The byte allowance plays no part here.
int failing_fsync(int fd) {
    if (faulty(fd_path(fd).c_str())) {
        errno = fault_errno;
        return -1;
    }
    return ::fsync(fd);
}

// Describes the fault but does not switch it on: the test must also put one of the failing
// functions into file_ops. Each call starts the byte count again.
void inject(const std::string& path_fragment, int error, size_t after = 0) {
    fault_path = path_fragment;
    fault_errno = error;
    fault_after = after;
    fault_written = 0;
}

TEST(Driver, FindsTheDefinitionWithoutRegardToCase) {
    TempDir dir;
    CompileOptions options;
    // The argument has neither the case nor the extension of the file. Both paths in the results
    // carry the spelling found on disk.
    options.argument = "QUIZ";   // as in -}QUIZ
    auto run = compile_in(dir, GOOD, options);
    EXPECT_TRUE(run.created);
    EXPECT_EQ(run.results.input_path, dir.file("quiz.def"));
    EXPECT_EQ(run.results.output_path, dir.file("quiz.NV"));
    EXPECT_EQ(run.entries_after, (Names{"quiz.NV", "quiz.def"}));

    // Any extension is replaced; an existing case variant of the output is rewritten.
    TempDir other;
    // The earlier file has a lower-case extension. The entries checked below show that no second
    // "Geo.NV" appears next to it, and the title shows that its content is new.
    write_bytes(other.file("Geo.nv"), OLD_DATABASE);
    options.name = "Geo.Def";
    options.argument = "geo.txt";
    auto variant = compile_in(other, GOOD, options);
    EXPECT_TRUE(variant.created);
    EXPECT_EQ(variant.entries_after, (Names{"Geo.Def", "Geo.nv"}));
    EXPECT_STREQ(variant.db.header.title, "Good");
}

TEST(Driver, MissingOrUnusableInput) {
    // The cases are plain function pointers, so their lambdas can capture nothing. They work
    // through the directory they are given and the fault variables of this file.
    struct Case {
        const char* name;
        void (*prepare)(const TempDir&);
    };
    const std::vector<Case> cases = {
        {"missing", [](const TempDir&) {}},
        {"a directory", [](const TempDir& d) { mkdir(d.file("quiz.def").c_str(), 0755); }},
        {"unreadable", [](const TempDir& d) {
             write_bytes(d.file("quiz.def"), GOOD);
             chmod(d.file("quiz.def").c_str(), 0);
             inject("quiz.def", EACCES);   // also when running as root
             file_ops.open = failing_open;
         }},
    };
    for (const auto& c : cases) {
        // Made anew for each case, so a replaced open does not carry over into the next one.
        FaultScope scope;
        TempDir dir;
        write_bytes(dir.file("quiz.NV"), OLD_DATABASE);
        c.prepare(dir);
        std::vector<CollectedMessage> messages;
        CompileContext context;
        context.collect = collect_into;
        context.collect_user = &messages;
        // The path is given without an extension. All three cases must end in the same message,
        // whether the name is absent, is a directory or cannot be opened.
        EXPECT_FALSE(compile_definition(dir.file("quiz").c_str(), context)) << c.name;
        EXPECT_EQ(messages, (Messages{file_error("Cannot open database definition file")})) << c.name;
        // A definition that cannot be opened says nothing against the database of the
        // same name: it stays as it was; nothing else is left behind.
        Names left = dir.entries();
        EXPECT_EQ(read_bytes(dir.file("quiz.NV")), OLD_DATABASE) << c.name;
        EXPECT_EQ(std::count(left.begin(), left.end(), "quiz.$$$"), 0) << c.name;
        EXPECT_EQ(context.results.error_count, 1u) << c.name;
    }
}

// One failure and the message it must produce. The member file is set only for creation failures,
// whose message also names a path and the system's reason; it is empty for failed writes and
// flushes.
struct FaultCase {
    const char* name;
    std::string fragment;   // the file whose operations fail
    int error;
    void (*install)();
    std::string message;    // with " <file in the directory>: <reason>" for a create
    std::string file = "";
};

TEST(Driver, FileFailuresLeaveNoPartialFiles) {
    const std::vector<FaultCase> cases = {
        {"temporary file cannot be created", "quiz.$$$", EACCES, [] { file_ops.open = failing_open; },
         "Cannot create temporary file", "quiz.$$$"},
        {"temporary file cannot be written", "quiz.$$$", ENOSPC, [] { file_ops.write = failing_write; },
         "Cannot write to temporary file (disk full?)"},
        {"output cannot be created (read-only directory)", ".quiz.NV.", EACCES,
         [] { file_ops.mkstemp = failing_mkstemp; }, "Cannot create database output file", "quiz.NV"},
        {"disk full while writing the database", ".quiz.NV.", ENOSPC, [] { file_ops.write = failing_write; },
         "Cannot write to database output file (disk full?)"},
        {"disk full at the end of the database", ".quiz.NV.", EIO, [] { file_ops.fsync = failing_fsync; },
         "Cannot write to database output file (disk full?)"},
    };
    for (const auto& c : cases) {
        // 0 makes the first write fail, 100 lets a part through first. The cases that replace
        // open, mkstemp or fsync ignore the number and simply run twice.
        for (size_t after : {size_t(0), size_t(100)}) {
            FaultScope scope;
            TempDir dir;
            write_bytes(dir.file("quiz.NV"), OLD_DATABASE);
            // Three such lines with their newlines are 213 bytes of question text, more than twice
            // the larger allowance, so a write can fail partway through the data.
            const std::string line(70, 'x');
            write_bytes(dir.file("quiz.def"), GOOD + "Q=\n" + line + "\n" + line + "\n" + line +
                                                  "\nA=\nb\n");
            inject(c.fragment, c.error, after);
            watched_output = dir.file("quiz.NV");
            // A marker that differs from OLD_DATABASE. If no write fails, the comparison at the
            // end fails too, instead of passing on a value from an earlier round.
            output_at_failure = "(no write failed)";
            c.install();
            std::vector<CollectedMessage> messages;
            CompileContext context;
            context.collect = collect_into;
            context.collect_user = &messages;
            EXPECT_FALSE(compile_definition(dir.file("quiz.def").c_str(), context)) << c.name;
            // The real calls come back before the directory is examined and the next round writes
            // its files.
            reset_file_ops();
            // A file that cannot be created is named, with the reason.
            std::string expected = c.message;
            // When the output cannot be created, the message names "quiz.NV", the file the user
            // asked for, and not the temporary name that was refused.
            if (!c.file.empty())
                expected += " " + dir.file(c.file) + ": " + std::strerror(c.error);
            EXPECT_EQ(messages, Messages{file_error(expected)}) << c.name << " after " << after;
            // An error deletes the output; a partial database is never left under its name.
            EXPECT_EQ(dir.entries(), Names{"quiz.def"}) << c.name << " after " << after;
            // While the new database was being written the old one stayed whole.
            if (std::string(c.name) == "disk full while writing the database") {
                EXPECT_EQ(output_at_failure, OLD_DATABASE) << c.name << " after " << after;
            }
        }
    }
}

// Creating files fails in the directory named by fault_path, as it does for a user who
// may only read it (root is not held back by the mode, so the refusal is injected).
int create_refused_open(const char* path, int flags, mode_t mode) {
    // Only openings that may create a file are refused. The definition lies in the same directory
    // and must still open for reading.
    if ((flags & O_CREAT) != 0 && faulty(path)) {
        errno = EACCES;
        return -1;
    }
    return ::open(path, flags, mode);
}

TEST(Driver, AnOutputElsewhereTakesTheWorkFilesBesideIt) {
    FaultScope scope;
    TempDir definitions, output;
    write_bytes(definitions.file("quiz.def"), GOOD);
    // The fragment is the directory itself, so it covers any file in it. Open and mkstemp are both
    // replaced, and the compile can succeed only if it creates nothing beside the definition.
    inject(definitions.file(""), EACCES);
    file_ops.open = create_refused_open;
    file_ops.mkstemp = failing_mkstemp;
    std::vector<CollectedMessage> messages;
    CompileContext context;
    context.collect = collect_into;
    context.collect_user = &messages;
    context.output_path = output.file("OUT.NV");
    EXPECT_TRUE(compile_definition(definitions.file("quiz.def").c_str(), context));
    reset_file_ops();
    EXPECT_EQ(messages, Messages{});
    EXPECT_EQ(definitions.entries(), Names{"quiz.def"});
    EXPECT_EQ(output.entries(), Names{"OUT.NV"});
}

TEST(Driver, TemporaryFileIsNotFollowedThroughALink) {
    TempDir dir;
    write_bytes(dir.file("victim"), "keep me");
    // The link has the name of the temporary file. An ordinary creating open would follow it and
    // overwrite the victim; an exclusive one fails with "File exists", even for a link.
    ASSERT_EQ(symlink(dir.file("victim").c_str(), dir.file("quiz.$$$").c_str()), 0);
    CompileOptions options;
    auto run = compile_in(dir, GOOD, options);
    EXPECT_FALSE(run.created);
    EXPECT_EQ(run.messages, (Messages{file_error("Cannot create temporary file " +
                                                 dir.file("quiz.$$$") + ": File exists")}));
    EXPECT_EQ(read_bytes(dir.file("victim")), "keep me");
}

TEST(Driver, DefinitionFromANamedPipe) {
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("quiz.def").c_str(), 0600), 0);
    // Written by the test's thread and read by the writer's, so it has to be atomic.
    std::atomic<bool> done{false};
    std::thread writer([&] {
        // The definition goes in once the compile has the pipe open for reading. A
        // compile that opened the pipe a second time would wait there for ever: the
        // later openings let it go on (to an empty text), so the test fails instead
        // of hanging.
        bool written = false;
        while (!done) {
            // Opening a pipe for writing without blocking fails as long as nobody has it open for
            // reading. A valid descriptor therefore means that the compile is waiting for its
            // text.
            int fd = ::open(dir.file("quiz.def").c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                // The text is sent once. Closing the descriptor afterwards gives the reader its
                // end of file.
                if (!written) {
                    EXPECT_EQ(::write(fd, GOOD.data(), GOOD.size()), ssize_t(GOOD.size()));
                    written = true;
                }
                ::close(fd);
            }
            usleep(20000);
        }
    });
    std::vector<CollectedMessage> messages;
    CompileContext context;
    context.collect = collect_into;
    context.collect_user = &messages;
    bool created = compile_definition(dir.file("quiz.def").c_str(), context);
    // Must come before the join, since the writer's loop ends only when it sees this flag.
    done = true;
    writer.join();
    EXPECT_TRUE(created);
    EXPECT_TRUE(messages.empty()) << messages.size();
    EXPECT_EQ(context.results.title, "Good");
    EXPECT_EQ(dir.entries(), (Names{"quiz.NV", "quiz.def"}));
}

TEST(Driver, NoQuestionsDefined) {
    TempDir dir;
    // An earlier database is put in place to show that a definition which opens but holds no
    // questions deletes it, unlike one that cannot be opened.
    write_bytes(dir.file("quiz.NV"), OLD_DATABASE);
    auto run = compile_in(dir, "just a comment\nN=\nTitle\n");
    EXPECT_FALSE(run.created);
    EXPECT_EQ(run.messages, (Messages{file_error("No questions defined")}));
    EXPECT_EQ(run.entries_after, Names{"quiz.def"});
}

TEST(Driver, ErrorsDeleteAnEarlierDatabase) {
    TempDir dir;
    write_bytes(dir.file("quiz.NV"), OLD_DATABASE);
    // The bad limit comes first and the bad weight last, with a sound question between them. A
    // count of 2 shows that the compile goes on after the first error and reports both.
    auto run = compile_in(dir, "L=\n-1\n" + GOOD + "W=\n-2\n");
    EXPECT_FALSE(run.created);
    EXPECT_EQ(run.results.error_count, 2u);
    EXPECT_EQ(compile_error_count_line(run.results.error_count), "2 fatal compilation errors");
    EXPECT_EQ(run.entries_after, Names{"quiz.def"});
}

TEST(Driver, JunkInputNeverCrashesOrLeavesFiles) {
    // A fixed seed gives the same junk in each run, so a failing trial can be repeated from its
    // number.
    std::mt19937 generator(7);
    for (int trial = 0; trial < 20; ++trial) {
        std::string junk(4096 + trial * 997, '\0');
        for (char& ch : junk) ch = char(generator() & 0xFF);
        if (trial % 2 == 0)   // lines that look like directives among the junk
            for (size_t i = 0; i + 3 < junk.size(); i += 61) junk.replace(i, 7, "\nQ=\nA=\n");
        TempDir dir;
        auto run = compile_in(dir, junk);
        // Junk may compile or not. What is checked is that the files agree with the result: a
        // database exists exactly when the compile says it created one, and then it must be
        // readable.
        Names expected = run.created ? Names{"quiz.NV", "quiz.def"} : Names{"quiz.def"};
        EXPECT_EQ(run.entries_after, expected) << trial;
        if (run.created) {
            EXPECT_EQ(run.fault, DatabaseFault::none);
        }
    }
    // One line of 10 MB is read as many comment lines.
    TempDir dir;
    auto run = compile_in(dir, std::string(10 * 1024 * 1024, 'x'));
    EXPECT_FALSE(run.created);
    EXPECT_EQ(run.messages, (Messages{file_error("No questions defined")}));
    // The long line is counted in pieces of 77 characters. Adding 76 rounds the division up:
    // 10485760 / 77 gives 136178 full pieces and a rest of 54, so 136179 lines.
    EXPECT_EQ(run.results.source_line_count, (10u * 1024 * 1024 + 76) / 77);
}

// The interactive compile's hooks.
std::vector<std::vector<std::string>> boxes;
std::vector<CompileResults> reports;
std::vector<std::string> progress_calls;
// Copies the lines into strings, so the record does not depend on the caller's pointers after the
// call returns.
void record_box(const char* const* lines, int count) {
    boxes.emplace_back(lines, lines + count);
}
void record_results(const CompileResults& results) {
    reports.push_back(results);
}
void record_progress(const char* title, int pass, const char* label, long number) {
    progress_calls.push_back(title == nullptr ? "close"
                                              : std::string(title) + " " + std::to_string(pass) +
                                                    " " + label + " " + std::to_string(number));
}
bool cancel_selection(std::string&) {
    return false;
}
std::string selected_path;
bool select_path(std::string& path) {
    path = selected_path;
    return true;
}

// The records are global and outlive a test, so each test that uses them starts by clearing them.
// A test with several compiles must clear them again in between.
struct HookScope {
    HookScope() {
        boxes.clear();
        reports.clear();
        progress_calls.clear();
    }
};

TEST(Driver, InteractiveMessagesAndResults) {
    HookScope hooks;
    TempDir dir;
    write_bytes(dir.file("quiz.def"), "N=\n" + std::string(65, 'n') + "\nQ=\nA=\na\nH=\n");
    selected_path = dir.file("quiz.def");
    CompileContext context;
    context.batch = false;
    context.width = 78;
    context.height = 16;
    context.message = record_box;
    context.show_results = record_results;
    context.select_file = select_path;
    // Without a path the compile asks select_file for one, which here returns selected_path.
    EXPECT_FALSE(compile_definition(nullptr, context));
    const std::vector<std::vector<std::string>> expected = {
        {"Compilation Warning", dir.file("quiz.def"), "Line 2", "Title too long - truncated"},
        {"Compilation Error", dir.file("quiz.def"), "Line 6", "No question associated with help"},
    };
    EXPECT_EQ(boxes, expected);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FALSE(reports[0].created);
    EXPECT_EQ(reports[0].error_count, 1u);
    EXPECT_EQ(reports[0].warning_count, 1u);

    boxes.clear();
    reports.clear();
    write_bytes(dir.file("quiz.def"), "just text\n");
    EXPECT_FALSE(compile_definition(nullptr, context));
    EXPECT_EQ(boxes, (std::vector<std::vector<std::string>>{{"No questions defined"}}));

    boxes.clear();
    reports.clear();
    selected_path = dir.file("absent.def");
    EXPECT_FALSE(compile_definition(nullptr, context));
    // A file failure has no line number. Its box holds the message, followed by the path when the
    // definition could not be opened.
    EXPECT_EQ(boxes, (std::vector<std::vector<std::string>>{
                         {"Cannot open database definition file", dir.file("absent.def")}}));

    boxes.clear();
    reports.clear();
    write_bytes(dir.file("quiz.def"), GOOD);
    selected_path = dir.file("quiz.def");
    EXPECT_TRUE(compile_definition(nullptr, context));
    EXPECT_TRUE(boxes.empty());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].created);
    EXPECT_EQ(reports[0].title, "Good");
}

TEST(Driver, CancelledSelectionChangesNothing) {
    HookScope hooks;
    TempDir dir;
    CompileContext context;
    context.batch = false;
    context.message = record_box;
    context.show_results = record_results;
    context.select_file = cancel_selection;
    // A cancelled choice returns false like a failure, but shows no message and no results.
    EXPECT_FALSE(compile_definition(nullptr, context));
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(dir.entries().empty());
}

TEST(Driver, BatchShowsNoBoxButProgress) {
    HookScope hooks;
    TempDir dir;
    std::string definition = "N=\n" + std::string(65, 'n') + "\n";
    for (int i = 0; i < 24; ++i) definition += "Q=\nq\nA=\na\n";   // 98 lines
    // These two lines bring the definition to 100 and make the compile fail, so the test also
    // covers progress in a failing compile: pass 2 is still shown and "close" still comes last.
    write_bytes(dir.file("quiz.def"), definition + "W=\n-1\n");
    CompileContext context;
    context.message = record_box;
    context.show_results = record_results;
    context.progress = record_progress;
    context.progress_interval_ms = 0;   // every multiple of 25
    EXPECT_FALSE(compile_definition(dir.file("quiz.def").c_str(), context));
    // Both hooks are set, yet neither is called: context.batch keeps its default here, while the
    // interactive tests set it to false.
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(progress_calls,
              (std::vector<std::string>{"Compiling 1 Line 1", "Compiling 1 Line 25",
                                        "Compiling 1 Line 50", "Compiling 1 Line 75",
                                        "Compiling 2 Line 1", "Compiling 2 Line 25", "close"}));
    EXPECT_EQ(dir.entries(), Names{"quiz.def"});

    // With the default interval a quick compile shows the start of each pass.
    progress_calls.clear();
    context.progress_interval_ms = 60000;
    EXPECT_FALSE(compile_definition(dir.file("quiz.def").c_str(), context));
    EXPECT_EQ(progress_calls,
              (std::vector<std::string>{"Compiling 1 Line 1", "Compiling 2 Line 1", "close"}));
}

}  // namespace
