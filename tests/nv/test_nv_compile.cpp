// nv compile and nv check as an administrator's script runs them: messages in the
// FILE:LINE form, exit statuses, the database byte for byte the batch compile's.
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/version.h"
#include "tests/nv/nv_test_support.h"

namespace {

// Three errors and two warnings, each on a line of its own.
const char* FAULTY = "R=\n"
                     "S=\n"             // line 2: warning, the mode lock is already set
                     "Q=\n"
                     "First?\n"
                     "A=\n"
                     "one\n"
                     "W=\n"
                     "99999\n"          // line 8: error, an invalid weight
                     "Q=\n"
                     "Second?\n"
                     "A=\n"
                     "\n"               // an empty answer list
                     "Q=\n"
                     "Third?\n"
                     "A=\n"
                     "three\n"
                     "T=\n"
                     "99:99:99\n"       // an invalid time limit
                     "W=\n"
                     "20000\n"          // a weight above 16383: corrected
                     "Q=\n"
                     "Fourth?\n"
                     "A=\n"
                     "four\n";

// Splits at each line end and drops it. Blank lines inside the text stay as empty strings, a final
// line end adds no extra entry, and empty text gives no lines: "a\n\nb\n" becomes "a", "" and "b".
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a line end still counts; start then moves past the size and the loop
        // stops.
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

TEST(NvCompile, TheDatabaseIsTheBatchCompilesButForTheTextKey) {
    NvSandbox box;
    const std::string demo = read_text(dist_path("DEMO1.DEF"));
    // An empty read would leave nothing real to compare, so the test stops here.
    ASSERT_FALSE(demo.empty());
    write_text(box.path("DEMO1.DEF"), demo);
    ProgramOutcome batch = box.norv({"-}DEMO1.DEF"});
    ASSERT_EQ(batch.status, 0) << batch.err;
    // Kept in memory because DEMO1.NV is removed below and then written again by nv under the same
    // name.
    const std::string by_norv = read_text(box.path("DEMO1.NV"));

    ProgramOutcome o = box.nv({"compile", "-o", "by_nv.NV", "DEMO1.DEF"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.out, "DEMO1.DEF: 15 questions, 0 errors, 0 warnings\n");
    EXPECT_EQ(same_database_but_key(by_norv, read_text(box.path("by_nv.NV"))), "");

    // Without -o the database goes beside the definition, as the batch compile's does.
    ASSERT_EQ(::remove(box.path("DEMO1.NV").c_str()), 0);
    // With norv's DEMO1.NV gone, the file read back below can only come from this run. The -q also
    // silences the summary line that the first run printed.
    o = box.nv({"compile", "-q", "DEMO1.DEF"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(same_database_but_key(by_norv, read_text(box.path("DEMO1.NV"))), "");
}

// Messages go to standard error and the summary to standard output, so each is checked on its own
// stream. The directory listing at the end shows that the old database is gone and that no work
// file stays behind.
TEST(NvCompile, EveryMessageIsOneFileLineLineAndNoDatabaseIsLeft) {
    NvSandbox box;
    write_text(box.path("faulty.def"), FAULTY);
    // Planted so that the compile has something to remove: its absence at the end shows that a
    // failed compile also clears an earlier result.
    write_text(box.path("faulty.NV"), "an older database");
    ProgramOutcome o = box.nv({"compile", "faulty.def"});
    EXPECT_EQ(o.status, 1);
    const std::vector<std::string> messages = lines_of(o.err);
    ASSERT_EQ(messages.size(), 5u) << o.err;
    int errors = 0, warnings = 0;
    for (const std::string& m : messages) {
        // Searching backwards from position 0 can match only at the start, so this tests the
        // prefix.
        EXPECT_EQ(m.rfind("faulty.def:", 0), 0u) << m;
        // The comparison binds tighter than +=, so each message adds 0 or 1.
        errors += m.find(": error: ") != std::string::npos;
        warnings += m.find(": warning: ") != std::string::npos;
    }
    EXPECT_EQ(errors, 3) << o.err;
    EXPECT_EQ(warnings, 2) << o.err;
    EXPECT_NE(o.err.find("faulty.def:2: warning: Mode lock already set"), std::string::npos)
        << o.err;
    EXPECT_NE(o.err.find("faulty.def:8: error: Invalid weight"), std::string::npos) << o.err;
    EXPECT_NE(o.out.find("faulty.def: 4 questions, 3 errors, 2 warnings"), std::string::npos)
        << o.out;
    // The batch compile's rule: a definition with errors leaves no database.
    EXPECT_EQ(box.entries(), (std::vector<std::string>{"faulty.def"}));
}

TEST(NvCheck, SameMessagesNothingWritten) {
    NvSandbox box;
    write_text(box.path("faulty.def"), FAULTY);
    write_text(box.path("good.def"), "Q=\nOne?\nA=\none\n");
    write_text(box.path("good.NV"), "an older database");
    ProgramOutcome compiled = box.nv({"compile", "-q", "-o", "elsewhere.NV", "faulty.def"});
    // The clean good.def comes after the faulty one: it still gets its summary, yet one definition
    // with errors is enough to make the status 1.
    ProgramOutcome checked = box.nv({"check", "faulty.def", "good.def"});
    EXPECT_EQ(checked.status, 1);
    // Equality holds only if good.def adds nothing to standard error and the output name given to
    // compile does not show in the messages.
    EXPECT_EQ(checked.err, compiled.err);
    EXPECT_NE(checked.out.find("good.def: 1 question, 0 errors, 0 warnings"), std::string::npos);
    EXPECT_EQ(read_text(box.path("good.NV")), "an older database");
    // The names come in byte order, where the capital N of good.NV sorts before the d of good.def.
    // The failed compile left no elsewhere.NV either.
    EXPECT_EQ(box.entries(), (std::vector<std::string>{"faulty.def", "good.NV", "good.def"}));

    // A check that succeeds must leave the old database alone too, not just one that fails.
    EXPECT_EQ(box.nv({"check", "good.def"}).status, 0);
    EXPECT_EQ(read_text(box.path("good.NV")), "an older database");
}

TEST(NvUsage, BadUsageIsOneClearLineAndStatusTwo) {
    NvSandbox box;
    write_text(box.path("a.def"), "Q=\nOne?\nA=\none\n");
    write_text(box.path("b.def"), "Q=\nTwo?\nA=\ntwo\n");
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    // Messages are matched as part of standard error; the line end after --bogus pins the option's
    // full name. The last case has status 1, because a definition that cannot be opened is a
    // failed compile and not bad usage.
    const Case cases[] = {
        {{}, 2, "usage: nv COMMAND"},
        {{"frobnicate"}, 2, "nv: unknown command 'frobnicate'"},
        {{"compile"}, 2, "nv: no definition file given"},
        {{"compile", "-x", "a.def"}, 2, "nv: unknown option -x"},
        {{"compile", "--bogus", "a.def"}, 2, "nv: unknown option --bogus\n"},
        {{"check", "-q", "--bogus=1", "a.def"}, 2, "nv: unknown option --bogus=1\n"},
        {{"list", "--bogus", "a.NV"}, 2, "nv: unknown option --bogus\n"},
        {{"decode", "--bogus", "a.SCR"}, 2, "nv: unknown option --bogus\n"},
        {{"compile", "-o"}, 2, "nv: option -o needs a file name"},
        {{"compile", "-o", "x.NV", "a.def", "b.def"}, 2, "nv: -o takes one definition only"},
        {{"compile", "missing.def"}, 1, "missing.def: error: Cannot open database definition file"},
    };
    for (const Case& c : cases) {
        ProgramOutcome o = box.nv(c.args);
        EXPECT_EQ(o.status, c.status) << c.message;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    }
    // Help that was asked for goes to standard output with status 0, while nv without arguments
    // puts its usage on standard error with status 2.
    ProgramOutcome help = box.nv({"compile", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: nv compile [-q] [-o OUT.NV] FILE.DEF...", 0), 0u);
    // NORV_VERSION must be a string literal, since it is joined to its neighbours at compile time.
    EXPECT_EQ(box.nv({"--version"}).out, "nv (Norvane) " NORV_VERSION "\n");
}

}  // namespace

namespace {

// A failed compile removes the database it would have written, but only a plain file:
// an output that is a device stays what it is.
TEST(NvCompile, AMissingDefinitionKeepsItsDatabase) {
    // Unlike a definition with errors, one that cannot be opened must leave the earlier database
    // untouched. The message carries no line number, as no line was read.
    NvSandbox box;
    write_text(box.path("keep.def"), "Q=\nOne?\nA=\n1\n");
    ASSERT_EQ(box.nv({"compile", "-q", "keep.def"}).status, 0);
    const std::string database = read_text(box.path("keep.NV"));
    ASSERT_FALSE(database.empty());
    std::remove(box.path("keep.def").c_str());
    ProgramOutcome o = box.nv({"compile", "-q", "keep.def"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "keep.def: error: Cannot open database definition file\n");
    EXPECT_EQ(read_text(box.path("keep.NV")), database);
}

// A definition where the user may only read (a teacher's, a package's) compiles to an
// output elsewhere: the work files go beside the output; a directory that refuses them
// is named, with the reason.
TEST(NvCompile, AnOutputElsewhereNeedsNoWriteAccessBesideTheDefinition) {
    NvSandbox box;
    // The run may happen under another user id, which needs to pass through both directories to
    // reach the files.
    ASSERT_EQ(chmod(box.root.c_str(), 0755), 0);
    ASSERT_EQ(chmod(box.work.c_str(), 0755), 0);
    const std::string ro = box.path("ro"), out = box.path("out");
    ASSERT_EQ(mkdir(ro.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
    write_text(ro + "/quiz.def", "Q=\nOne?\nA=\n1\n");
    // Write permission goes away after quiz.def is in place, since creating the file needs it.
    ASSERT_EQ(chmod(ro.c_str(), 0555), 0);
    // Root is not held back by permission bits, so under root the program must run as an ordinary
    // user, here id 41001. Any other user keeps their own id, and the chown below changes nothing.
    const uid_t user = geteuid() == 0 ? 41001 : geteuid();
    ASSERT_EQ(chown(out.c_str(), user, user == 41001 ? 41001 : getegid()), 0);
    // Runs nv with the rights of the chosen user. Under root, setpriv comes first with its own
    // options, then the path of nv; the caller's arguments are appended last in both branches, so
    // they reach nv and not setpriv.
    auto nv_as_user = [&](const std::vector<std::string>& args) {
        ProgramRun run;
        run.directory = box.work;
        run.env = {"HOME=" + box.root, "TMPDIR=" + out};
        if (geteuid() == 0) {
            run.program = "/usr/bin/setpriv";
            run.args = {"--reuid=41001", "--regid=41001", "--clear-groups", dist_path("nv")};
        } else {
            run.program = dist_path("nv");
        }
        run.args.insert(run.args.end(), args.begin(), args.end());
        return run_program(run);
    };
    ProgramOutcome o = nv_as_user({"compile", "-q", "-o", "out/OUT.NV", "ro/quiz.def"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(read_text(out + "/OUT.NV").size() > 0);
    // Without -o the output belongs in ro, so the work file is refused there, and the message must
    // name that file and the system's reason.
    o = nv_as_user({"compile", "-q", "ro/quiz.def"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "ro/quiz.def: error: Cannot create temporary file ro/quiz.$$$: "
                     "Permission denied\n");
    // Deleting quiz.def takes write permission on its directory, so the mode is restored before
    // the sandbox goes. The checks just above are EXPECT and do not return early, so a failure
    // there still reaches this line.
    chmod(ro.c_str(), 0755);
}

TEST(NvCompile, AFailedCompileRemovesOnlyAPlainFile) {
    NvSandbox box;
    write_text(box.path("faulty.def"), "Q=\nOne?\nA=\n\n");
    // A named pipe serves as the output that is not a plain file, because creating one needs no
    // root rights.
    ASSERT_EQ(mkfifo(box.path("device.NV").c_str(), 0600), 0);
    ProgramOutcome o = box.nv({"compile", "-q", "-o", "device.NV", "faulty.def"});
    EXPECT_EQ(o.status, 1);
    struct stat st;
    // lstat inspects the entry without opening it; opening a pipe to read could block with no
    // writer. ASSERT stops the test before st is used unfilled.
    ASSERT_EQ(lstat(box.path("device.NV").c_str(), &st), 0) << "the named pipe was removed";
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace

namespace {

// The manual page renders without a warning and, with the completion, names every
// command nv --help lists.
TEST(NvManual, ThePageAndTheCompletionNameEveryCommand) {
    // The command list is taken from the help text itself, so a command added there must also
    // appear in the page and the completion for this test to pass.
    NvSandbox box;
    ProgramOutcome help = box.nv({"--help"});
    ASSERT_EQ(help.status, 0);
    std::vector<std::string> commands;
    size_t at = help.out.find("Commands:\n");
    ASSERT_NE(at, std::string::npos);
    // The 10 skips "Commands:\n", nine characters and the line end.
    for (const std::string& line : lines_of(help.out.substr(at + 10))) {
        // Commands are indented by two spaces; the first line that is not ends the list.
        if (line.rfind("  ", 0) != 0) break;
        // Takes the word after the indent: in "  check FILE" the next space is at 7, so 5
        // characters give "check". With no space after the word, the length is huge and substr
        // stops at the end of the line.
        commands.push_back(line.substr(2, line.find(' ', 2) - 2));
    }
    // Guards against an empty or cut list, with which the loop below would pass without checking
    // much.
    ASSERT_GE(commands.size(), 6u) << help.out;

    const std::string page = read_text(std::string(NORV_BUILD_DIR) + "/man/nv.1");
    const std::string completion = read_text(std::string(NORV_SOURCE_DIR) + "/nv/nv.bash-completion");
    for (const std::string& c : commands) {
        EXPECT_NE(page.find(".B " + c), std::string::npos) << c << " is not in nv.1";
        EXPECT_NE(completion.find(" " + c), std::string::npos) << c << " is not completed";
    }
    // The skip returns from the test, so it comes after the name checks, which need no groff.
    if (access("/usr/bin/groff", X_OK) != 0) GTEST_SKIP() << "groff is not installed";
    ProgramRun groff;
    groff.program = "/usr/bin/groff";
    // -ww turns on all of groff's warnings, which go to standard error; that is why it must be
    // empty below.
    groff.args = {"-man", "-ww", "-Tutf8", std::string(NORV_BUILD_DIR) + "/man/nv.1"};
    ProgramOutcome rendered = run_program(groff);
    EXPECT_EQ(rendered.status, 0);
    EXPECT_EQ(rendered.err, "") << "groff warns";
    EXPECT_NE(rendered.out.find("Bad usage"), std::string::npos);
}

}  // namespace
