// norv walked through as a teacher and a student meet it, under tmux: leaving with
// Ctrl-C from wherever the user happens to be, and the demonstration quiz of the
// package answered with every answer its definition accepts.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/programs/quiz_session.h"

namespace {

using namespace quizprog;

const char* MINI = "N=\nMini\nF=\nmini\nQ=\nCapital of France?\nA=\nParis\n";

struct BreakCase {
    const char* place;
    std::vector<std::string> args;
    std::vector<std::string> keys;   // keys that lead there; one character goes out as text
    const char* shown;               // what is on screen once there
};

// One Ctrl-C ends norv wherever it waits for the user: a text field does not take it
// as a character, a list or a menu does not ignore it.
TEST(Acceptance, CtrlCEndsTheProgramFromEveryPrompt) {
    TMUX_REQUIRE();
    const BreakCase cases[] = {
        {"the name prompt of a quiz named on the command line", {"mini"}, {},
         "Please Enter Your Name"},
        {"the directory prompt of Open Database", {}, {"Alt+F", "O"}, "Enter Directory Path"},
        {"the file list of Open Database", {}, {"Alt+F", "O", "Enter"}, "mini.NV"},
        {"a pull-down menu", {}, {"Alt+F"}, "Restore Database"},
        {"the menu bar in browse mode", {}, {"/"}, " MENU "},
        {"the Name prompt", {}, {"Alt+N"}, "Please Enter Your Name"},
    };
    for (const BreakCase& c : cases) {
        SCOPED_TRACE(c.place);
        TmuxRun run;
        ASSERT_TRUE(prepare_quizzes(run, {{"mini", MINI}}));
        ASSERT_TRUE(start_norv(run, c.args, true));
        ASSERT_TRUE(tmux_wait_for_text(run, c.args.empty() ? "No Database" : " Mini "));
        ASSERT_TRUE(tmux_wait_settled(run));
        for (const std::string& key : c.keys) {
            ASSERT_TRUE(key.size() == 1 ? tmux_type(run, key) : tmux_send(run, {key}));
            ASSERT_TRUE(tmux_wait_settled(run));
        }
        ASSERT_TRUE(tmux_wait_for_text(run, c.shown));
        ASSERT_TRUE(tmux_send(run, {"C-c"}));
        if (TmuxResult ended = tmux_wait_exit(run, 5000); !ended) {
            ADD_FAILURE() << ended.message << tmux_dump(tmux_capture(run));
            continue;
        }
        EXPECT_EQ(run.exit_status, 0);
        EXPECT_TRUE(tmux_shell_restored(run));
        // The quiz never started: no score record.
        EXPECT_FALSE(std::filesystem::exists(tmux_path(run, "mini.SCR")));
    }
}

// Ctrl-C typed before the main loop runs (here at the configuration directory prompt of
// a first start) is not forgotten: the quiz named on the command line is not started and
// norv ends at once, instead of asking for a name first.
TEST(Acceptance, CtrlCAtTheConfigurationPromptEndsBeforeTheQuizStarts) {
    TMUX_REQUIRE();
    TmuxRun run;
    ASSERT_TRUE(prepare_quizzes(run, {{"mini", MINI}}));
    // A copy of the program with its help file but no NORV.CFG beside it, and none in
    // the configuration directory: the first start asks where the file is.
    std::filesystem::remove(tmux_home_path(run, ".config/norv/NORV.CFG"));
    const std::string bin = tmux_home_path(run, "bin");
    std::filesystem::create_directories(bin);
    std::filesystem::copy_file(tmux_norv_path(), bin + "/norv");
    std::filesystem::copy_file(std::string(NORV_DIST_DIR) + "/NORV.HLP", bin + "/NORV.HLP");
    TmuxOptions options;
    options.program = bin + "/norv";
    options.args = {"mini"};
    options.shell_first = true;
    ASSERT_TRUE(tmux_start(run, options));
    ASSERT_TRUE(tmux_wait_for_text(run, "Enter directory containing configuration file"));
    ASSERT_TRUE(tmux_wait_settled(run));
    ASSERT_TRUE(tmux_send(run, {"C-c"}));
    TmuxResult ended = tmux_wait_exit(run, 5000);
    ASSERT_TRUE(ended) << tmux_dump(tmux_capture(run));
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_TRUE(tmux_shell_restored(run, {"Please Enter Your Name"}));
    EXPECT_FALSE(std::filesystem::exists(tmux_path(run, "mini.SCR")));
}

}  // namespace
