// The built norv as a whole: command-line messages and exit statuses, start-up without
// a terminal, the batch compile, and the interactive start and end under tmux.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/version.h"
#include "shell/command_line.h"
#include "tests/harness/run_program.h"
#include "tests/harness/tmux.h"

namespace fs = std::filesystem;

// Runs the built norv as a separate process and judges it by what can be seen from outside: exit
// status, messages, files written and the screen left behind. Without a terminal, a Sandbox
// supplies the directories and environment and returns the outcome of one finished run. With a
// terminal, a TmuxRun is started, waited for and then asked for its exit status, mostly under a
// shell so that the return to the shell's screen can be checked too. Every test makes its own
// directories, so a configuration file written in one does not reach another.
extern char** environ;

namespace {

const std::string NORV = std::string(NORV_DIST_DIR) + "/norv";
const char* NO_INPUT_TERMINAL = "norv needs a terminal: standard input is not one\n";

using Outcome = ProgramOutcome;

// How standard input is given: /dev/null (at end at once) or a pipe that stays open
// and silent (a program that waits for input would wait for ever).
enum class Input { Null, SilentPipe };

// A directory tree for runs without a terminal: work is the current directory and home stands for
// HOME. The config path is named but not created, so its existence after a run shows that norv
// wrote there.
class Sandbox {
public:
    std::string root, work, config;
    Sandbox() {
        std::string pattern = (fs::temp_directory_path() / "norv-cmdline-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        root = pattern;
        work = root + "/work";
        config = root + "/config";
        fs::create_directories(work);
        fs::create_directories(root + "/home");
    }
    ~Sandbox() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    std::string path(const std::string& name) const { return work + "/" + name; }

    // HOME and XDG_CONFIG_HOME point into the sandbox, which keeps the user's own configuration
    // out of the result. The time limit turns a program that hangs into an outcome with timed_out
    // set.
    Outcome run(const std::vector<std::string>& args, Input input = Input::Null,
                int timeout_ms = 20000) const {
        ProgramRun run;
        run.program = NORV;
        run.args = args;
        run.directory = work;
        run.env = {"HOME=" + root + "/home", "XDG_CONFIG_HOME=" + config};
        run.input = input == Input::Null ? ProgramInput::Null : ProgramInput::SilentPipe;
        run.timeout_ms = timeout_ms;
        return run_program(run);
    }
};

void write_file(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
}

// A file that cannot be opened reads as an empty string, so a missing configuration file shows up
// as a failed size check.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(CommandLineProgram, MessagesAndExitStatuses) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {{"-}"}, 1, "No file specified: -}\n"},
        {{"-Vax"}, 1, "Unknown view option(s): -Vax\n"},
        {{"?"}, 1, usage_text()},
        {{"?x"}, 1, usage_text()},
        {{"-x"}, 1, "Unknown option: -x\n" + usage_text()},
        {{"A", "B", "-q"}, 1, "Database file already specified: B ignored\nUnknown option: -q\n" + usage_text()},
        // Standard input from /dev/null: one line, before the banner and anything else.
        {{}, 1, NO_INPUT_TERMINAL},
        {{"-vRa"}, 1, NO_INPUT_TERMINAL},
        {{"DEMO1"}, 1, NO_INPUT_TERMINAL},
        {{"A", "B"}, 1, "Database file already specified: B ignored\n" + std::string(NO_INPUT_TERMINAL)},
    };
    Sandbox box;
    for (const Case& c : cases) {
        std::string label;
        for (const std::string& a : c.args) label += "[" + a + "]";
        Outcome o = box.run(c.args);
        EXPECT_FALSE(o.timed_out) << label;
        EXPECT_EQ(o.status, c.status) << label;
        EXPECT_EQ(o.err, c.err) << label;
        EXPECT_EQ(o.out, "") << label;
        // Errors end the program before anything else: no configuration file was
        // written.
        EXPECT_FALSE(fs::exists(box.config)) << label;
    }
}

// The usage and the version go to standard output with status 0, also without a
// terminal; nothing else is written.
TEST(CommandLineProgram, HelpAndVersionOnStandardOutput) {
    Sandbox box;
    for (const char* arg : {"--help", "-h"}) {
        Outcome o = box.run({arg}, Input::SilentPipe);
        EXPECT_EQ(o.status, 0) << arg;
        EXPECT_EQ(o.out, usage_text()) << arg;
        EXPECT_EQ(o.err, "") << arg;
    }
    Outcome o = box.run({"--version"}, Input::SilentPipe);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "Norvane V5.30\n");
    EXPECT_EQ(o.err, "");
    EXPECT_FALSE(fs::exists(box.config));
    EXPECT_TRUE(fs::is_empty(box.work));
    // A usage that cannot be written is no success.
    if (fs::exists("/dev/full")) {
        ProgramRun full;
        full.program = "/bin/sh";
        full.args = {"-c", "exec \"$0\" --help >/dev/full", NORV};
        full.directory = box.work;
        EXPECT_EQ(run_program(full).status, 1);
    }
}

// Standard input a pipe that nobody writes to: refused at once, not waited on.
TEST(CommandLineProgram, StartWithoutTerminalIsRefusedAtOnce) {
    Sandbox box;
    Outcome o = box.run({}, Input::SilentPipe, 10000);
    EXPECT_FALSE(o.timed_out) << "waited for a key that cannot come";
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, NO_INPUT_TERMINAL);
    EXPECT_EQ(o.out, "");
    EXPECT_FALSE(fs::exists(box.config));
}

const char* QUIZ =
    "N=\nCommand line quiz\n\n"
    "Q=\nWhat is two and two?\n"
    "A=\n4\nfour\n";

TEST(CommandLineProgram, BatchCompileFindsTheDefinitionWithoutRegardToCase) {
    Sandbox box;
    write_file(box.path("quiz.def"), QUIZ);
    // A short configuration file in the current directory: read (batch too), completed.
    write_file(box.path("NORV.CFG"), std::string("\x1E\x70\x0F\x8F\x07", 5));
    Outcome o = box.run({"-}QUIZ"}, Input::SilentPipe, 20000);
    EXPECT_FALSE(o.timed_out) << "a batch compile waited";
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");    // no start-up line in batch mode
    EXPECT_EQ(o.out, "");
    bool built = false;
    // The name given was QUIZ and the definition is quiz.def, so the case of the result is left
    // open: the directory is searched without regard to case, and an empty file does not count as
    // built.
    for (const auto& e : fs::directory_iterator(box.work)) {
        std::string name = e.path().filename().string();
        if (strcasecmp(name.c_str(), "quiz.nv") == 0) built = fs::file_size(e.path()) > 0;
        EXPECT_EQ(name.find(".$$$"), std::string::npos) << "temporary file left: " << name;
    }
    EXPECT_TRUE(built);
    std::string cfg = read_file(box.path("NORV.CFG"));
    ASSERT_EQ(cfg.size(), 384u);
    // The first byte, 1E, differs from the 07 of a newly written configuration. Finding it again
    // in a file grown from 5 to 384 bytes shows that the short file was completed, not replaced by
    // defaults.
    EXPECT_EQ(cfg.substr(0, 6), "\x1E\x70\x0F\x8F\x07/");
}

TEST(CommandLineProgram, FailedBatchCompilesEndWithStatusOne) {
    Sandbox box;
    // Has a name but no Q= part, so the definition is found and read and still cannot be compiled.
    write_file(box.path("empty.def"), "N=\nNo questions here\n");
    struct Case {
        const char* arg;
        const char* what;
    };
    for (const Case& c : {Case{"-}missing", "no such file"}, Case{"-}empty", "no questions"},
                          Case{"-}/nonexistent-dir/quiz.def", "no such directory"}}) {
        Outcome o = box.run({c.arg}, Input::SilentPipe, 20000);
        EXPECT_FALSE(o.timed_out) << c.what;
        EXPECT_EQ(o.status, 1) << c.what;
        // A failed batch compile prints nothing here; a calling script has only the exit status to
        // go by.
        EXPECT_EQ(o.err, "") << c.what;
    }
    EXPECT_FALSE(fs::exists(box.path("empty.NV")));
    EXPECT_FALSE(fs::exists(box.path("missing.NV")));
}

// A definition that cannot be opened says nothing against the database of its name;
// one with errors still removes it.
TEST(CommandLineProgram, AMissingDefinitionKeepsItsDatabase) {
    Sandbox box;
    write_file(box.path("keep.def"), "N=\nKept\nQ=\nOne?\nA=\n1\n");
    ASSERT_EQ(box.run({"-}keep.def"}).status, 0);
    const std::string database = read_file(box.path("keep.NV"));
    ASSERT_FALSE(database.empty());
    fs::remove(box.path("keep.def"));
    Outcome o = box.run({"-}keep.def"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(read_file(box.path("keep.NV")), database);

    write_file(box.path("bad.NV"), database);
    write_file(box.path("bad.def"), "N=\nBad\nQ=\nOne?\n");   // "Answer omitted"
    EXPECT_EQ(box.run({"-}bad.def"}).status, 1);
    EXPECT_FALSE(fs::exists(box.path("bad.NV")));
}

// With too few file descriptors norv says so and fails, before the terminal, the help
// file or the database fail one by one with messages that blame them.
TEST(CommandLineProgram, TooFewFileDescriptorsAreNamed) {
    Sandbox box;
    write_file(box.path("quiz.def"), "N=\nQuiz\nQ=\nOne?\nA=\n1\n");
    ASSERT_EQ(box.run({"-}quiz.def"}).status, 0);
    for (const char* limit : {"4", "6"}) {
        for (const char* arg : {"quiz", "-}quiz.def"}) {
            SCOPED_TRACE(std::string("ulimit -n ") + limit + ", " + arg);
            ProgramRun run;
            run.program = "/bin/sh";
            // As a shell leaves it: the standard three open, nothing else inherited.
            run.args = {"-c",
                        std::string("for fd in 3 4 5 6 7 8 9; do eval \"exec $fd<&-\"; done; ulimit -n ") +
                            limit + " && exec \"$0\" \"$1\"",
                        NORV, arg};
            run.directory = box.work;
            run.env = {"HOME=" + box.root + "/home", "XDG_CONFIG_HOME=" + box.config, "TERM=xterm"};
            Outcome o = run_program(run);
            EXPECT_EQ(o.status, 1) << o.err;
            EXPECT_NE(o.err.find("too many open files"), std::string::npos) << o.err;
            EXPECT_EQ(o.err.find("terminal"), std::string::npos) << o.err;
        }
    }
}

// ------------------------------------------------------------------ with a terminal

// Starts norv in tmux and waits for its main window; a help-directory prompt (no
// help file in this build) is left with Esc.
void start_interactive(TmuxRun& run, const std::vector<std::string>& args) {
    // The function returns void because the ASSERT macros leave it with a plain return.
    TmuxOptions options;
    options.program = tmux_norv_path();
    options.args = args;
    options.shell_first = true;
    ASSERT_TRUE(tmux_start(run, options));
    auto has = [](const TmuxScreen& s, const char* text) {
        for (const std::string& line : s.lines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    };
    // Either screen may come first, so both are waited for together; waiting for the main window
    // alone would run out of time behind the help prompt.
    ASSERT_TRUE(tmux_wait_for(
        run, [&](const TmuxScreen& s) { return has(s, "No Database") || has(s, "help file"); },
        "the main window or the help directory prompt"));
    if (has(tmux_capture(run), "help file")) {
        ASSERT_TRUE(tmux_send(run, {"Esc"}));
    }
    ASSERT_TRUE(tmux_wait_for_text(run, "No Database"));
    // Keys and signals sent by the callers should meet a program that has finished drawing and is
    // waiting for input.
    ASSERT_TRUE(tmux_wait_settled(run));
}

TEST(CommandLineProgram, InteractiveStartShowsTheMainWindowAndCtrlCEnds) {
    TMUX_REQUIRE();
    TmuxRun run;
    start_interactive(run, {"-Va"});
    TmuxScreen s = tmux_capture(run);
    ASSERT_TRUE(s.ok);
    // Main window: frame rows 3 and 20, interior 78 x 16, mixed frame.
    EXPECT_EQ(tmux_text_at(s, 3, 0, 1), "╒") << tmux_dump(s);
    EXPECT_EQ(tmux_text_at(s, 3, 79, 1), "╕");
    EXPECT_EQ(tmux_text_at(s, 4, 0, 1), "│");
    EXPECT_EQ(tmux_text_at(s, 20, 0, 1), "╘");
    EXPECT_EQ(tmux_text_at(s, 20, 79, 1), "╛");
    EXPECT_NE(s.lines[3].find(" No Database "), std::string::npos);
    for (int row : {21, 22, 23, 24}) EXPECT_EQ(tmux_text_at(s, row, 0, 80), std::string(80, ' '));
    ASSERT_TRUE(tmux_send(run, {"C-c"}));
    ASSERT_TRUE(tmux_wait_exit(run));
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_TRUE(tmux_shell_restored(run));
}

TEST(CommandLineProgram, TerminationSignalEndsCleanly) {
    TMUX_REQUIRE();
    TmuxRun run;
    start_interactive(run, {});
    ASSERT_TRUE(tmux_signal(run, SIGTERM));
    ASSERT_TRUE(tmux_wait_exit(run));
    // A process killed by the signal's default action would not end with status 0, so norv has to
    // catch SIGTERM and leave by its normal way out.
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_TRUE(tmux_shell_restored(run));
}

// Bracketed paste is off again after every way out: a paste into the shell then
// arrives as plain text, without the marks a terminal puts around it in paste mode
// (which the shell would echo as ^[[200~).
TEST(CommandLineProgram, PasteModeIsOffAfterEveryWayOut) {
    TMUX_REQUIRE();
    for (const char* way : {"Ctrl-C", "SIGTERM", "SIGHUP"}) {
        SCOPED_TRACE(way);
        TmuxRun run;
        start_interactive(run, {});
        if (std::string(way) == "Ctrl-C") ASSERT_TRUE(tmux_send(run, {"C-c"}));
        else ASSERT_TRUE(tmux_signal(run, std::string(way) == "SIGTERM" ? SIGTERM : SIGHUP));
        ASSERT_TRUE(tmux_shell_restored(run));
        ASSERT_TRUE(tmux_paste(run, "pasted"));
        ASSERT_TRUE(tmux_wait_for_text(run, "$ pasted"));
        ASSERT_TRUE(tmux_wait_settled(run));
        TmuxScreen s = tmux_capture(run);
        for (const std::string& line : s.lines) EXPECT_EQ(line.find("200~"), std::string::npos) << tmux_dump(s);
    }
}

// In a terminal with one of standard input or output redirected: one line on standard
// error naming the one that is not a terminal, status 1, nothing on the screen or in
// the file, no configuration written.
TEST(CommandLineProgram, RedirectedInputOrOutputIsRefused) {
    TMUX_REQUIRE();
    struct Case {
        const char* redirect;
        const char* line;
    };
    const Case cases[] = {
        {">out.txt", "norv needs a terminal: standard output is not one\n"},
        {"</dev/null", "norv needs a terminal: standard input is not one\n"},
        {"</dev/null >out.txt", "norv needs a terminal: standard input is not one\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.redirect);
        TmuxRun run;
        ASSERT_TRUE(tmux_prepare(run));
        fs::copy_file(std::string(NORV_DIST_DIR) + "/DEMO1.NV", tmux_path(run, "DEMO1.NV"));
        TmuxOptions options;
        options.program = "/bin/sh";
        options.args = {"-c", std::string("exec \"$0\" DEMO1 2>err.txt ") + c.redirect, tmux_norv_path()};
        // The run's own configuration (every run gets a copy of the defaults) stays as it
        // was: nothing is written.
        const std::string config = tmux_home_path(run, ".config/norv/NORV.CFG");
        const bool had_config = fs::exists(config);
        const std::string config_before = had_config ? read_file(config) : "";
        const auto config_time = had_config ? fs::last_write_time(config) : fs::file_time_type{};
        ASSERT_TRUE(tmux_start(run, options));
        ASSERT_TRUE(tmux_wait_exit(run, 10000));
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_EQ(read_file(tmux_path(run, "err.txt")), c.line);
        if (fs::exists(tmux_path(run, "out.txt"))) {
            EXPECT_EQ(read_file(tmux_path(run, "out.txt")), "");
        }
        EXPECT_EQ(fs::exists(config), had_config);
        if (had_config) {
            EXPECT_EQ(read_file(config), config_before);
            EXPECT_EQ(fs::last_write_time(config), config_time);
        }
        TmuxScreen s = tmux_capture(run);
        for (const std::string& line : s.lines) EXPECT_EQ(line.find("No Database"), std::string::npos);
    }
}

TEST(CommandLineProgram, BatchCompileInATerminalNeverWaits) {
    TMUX_REQUIRE();
    TmuxRun run;
    ASSERT_TRUE(tmux_prepare(run));
    write_file(tmux_path(run, "Quiz.Def"), QUIZ);
    TmuxOptions options;
    options.program = tmux_norv_path();
    // The argument differs from Quiz.Def in case and has no extension, and here it carries a full
    // path. Standard input is a real terminal, so any prompt would keep the program waiting past
    // the 20 seconds.
    options.args = {"-}" + tmux_path(run, "quiz")};
    options.shell_first = true;
    ASSERT_TRUE(tmux_start(run, options));
    ASSERT_TRUE(tmux_wait_exit(run, 20000));
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_TRUE(tmux_shell_restored(run));
}

// A terminal that cannot place the cursor, or one terminfo does not know, is refused
// before the screen is taken: one line naming TERM, status 1, the shell's screen and
// modes as they were. The batch compile needs no terminal and works there.
TEST(CommandLineProgram, ATerminalWithoutCursorAddressingIsRefused) {
    TMUX_REQUIRE();
    struct Case {
        const char* term;
        const char* line;
    };
    const Case cases[] = {
        {"dumb", "norv: the terminal \"dumb\" cannot place the cursor; run norv in a terminal "
                 "such as xterm, tmux or the Linux console"},
        {"no-such-terminal", "norv: the terminal \"no-such-terminal\" is not known here (no "
                             "terminfo entry); run norv in a terminal such as xterm, tmux or the "
                             "Linux console"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        TmuxRun run;
        ASSERT_TRUE(tmux_prepare(run));
        write_file(tmux_path(run, "quiz.def"), QUIZ);
        TmuxOptions options;
        options.program = tmux_norv_path();
        options.term = c.term;
        options.erase_with_colour = true;   // no terminfo copy for these
        options.shell_first = true;
        ASSERT_TRUE(tmux_start(run, options));
        ASSERT_TRUE(tmux_wait_exit(run));
        EXPECT_EQ(run.exit_status, 1);
        ASSERT_TRUE(tmux_shell_restored(run, {"Initializing", "No Database"}));
        // The one line, wrapped by the 80 columns of the pane, right below the command.
        TmuxScreen s = tmux_capture(run);
        // Joins the rows after the command up to the next bare prompt. For "dumb" the first row
        // ends in "such a" and the next begins with "s xterm". Only trailing blanks are trimmed,
        // so a blank that starts a row survives, as before "norv" in the other message; neither
        // message has a blank in column 80, where it would be lost.
        std::string below;
        for (size_t row = size_t(run.launch_row) + 1; row < s.lines.size(); ++row) {
            std::string line = s.lines[row];
            while (!line.empty() && line.back() == ' ') line.pop_back();
            if (line == "$") break;
            below += line;
        }
        EXPECT_EQ(below, c.line) << tmux_dump(s);

        // A second run with the same options, TERM included, so only the batch argument makes the
        // difference between refusal and success. No shell is needed, as the proof is the status
        // and the compiled file.
        TmuxRun batch;
        ASSERT_TRUE(tmux_prepare(batch));
        write_file(tmux_path(batch, "quiz.def"), QUIZ);
        options.args = {"-}" + tmux_path(batch, "quiz")};
        options.shell_first = false;
        ASSERT_TRUE(tmux_start(batch, options));
        ASSERT_TRUE(tmux_wait_exit(batch, 20000));
        EXPECT_EQ(batch.exit_status, 0);
        EXPECT_TRUE(std::filesystem::exists(tmux_path(batch, "quiz.NV")));
    }
}

}  // namespace
