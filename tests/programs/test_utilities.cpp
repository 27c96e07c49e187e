// The administrator's utilities as a user drives them under tmux: the password asked
// once, then Export Score Summary, Export Score File, Decode Score File and List
// Compiled Quiz chosen from the Utilities menu, each through the file selector, with
// the files they leave in the working directory.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/version.h"
#include "tests/harness/tmux.h"
#include "tests/scores/score_fixture.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as given, and the stream closes on return, so norv can open the
// complete file straight afterwards.
void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A file that cannot be opened reads as an empty string, so a missing export shows up as a failed
// comparison.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Stops at the first key that fails. A one-byte string such as "P" is typed as text; a longer one
// such as "Enter" or "Alt+U" is sent as a key name.
TmuxResult press(TmuxRun& run, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        TmuxResult r = std::strlen(key) == 1 ? tmux_type(run, key) : tmux_send(run, {key});
        if (!r) return r;
    }
    return TmuxResult{};
}

// The text alone may appear while the screen is still being drawn, so the keys go out only once it
// has settled.
TmuxResult wait_then(TmuxRun& run, const char* text, std::initializer_list<const char*> keys) {
    if (TmuxResult r = tmux_wait_for_text(run, text); !r) return r;
    if (TmuxResult r = tmux_wait_settled(run); !r) return r;
    return press(run, keys);
}

// The password is typed as one string rather than through press(), which would take it for a key
// name.
TmuxResult type_secret(TmuxRun& run, const char* prompt, const char* text) {
    if (TmuxResult r = tmux_wait_for_text(run, prompt); !r) return r;
    if (TmuxResult r = tmux_type(run, text); !r) return r;
    return press(run, {"Enter"});
}

// The directory prompt (the working directory is offered), then the only file listed.
TmuxResult choose_the_file(TmuxRun& run, const char* name) {
    if (TmuxResult r = wait_then(run, "Enter Directory Path", {"Enter"}); !r) return r;
    // The name is only waited for, not typed: Enter takes the entry the selector has highlighted.
    return wait_then(run, name, {"Enter"});
}

TEST(Utilities, PasswordThenEveryUtilityThroughTheMenu) {
    TMUX_REQUIRE();
    TmuxRun run;
    ASSERT_TRUE(tmux_prepare(run));
    // A copy of the program of the run's own, so that NORV.DAT (the password) is too.
    const std::string bin = run.dir + "/bin";
    fs::create_directories(bin);
    fs::path dist = fs::path(tmux_norv_path()).parent_path();
    fs::copy_file(tmux_norv_path(), bin + "/norv");
    fs::copy_file(dist / "NORV.HLP", bin + "/NORV.HLP");
    fs::create_directories(tmux_home_path(run, ".config/norv"));
    write_file(tmux_home_path(run, ".config/norv/NORV.CFG"), std::string("\x07\x70\x0f\x8f\x07", 5));
    fs::copy_file(dist / "DEMO1.NV", tmux_path(run, "DEMO1.NV"));
    setenv("TZ", "UTC", 1);
    tzset();
    std::vector<ScoreRecord> records = {scoretest::sample_record("Ann Smith", 12, true),
                                        scoretest::sample_record("Ren\x82", 3, true)};
    const std::string scr = tmux_path(run, "QUIZ.SCR");
    write_file(scr, scoretest::scrambled(records));

    TmuxOptions options;
    options.program = bin + "/norv";
    options.shell_first = true;
    options.env = {{"TZ", "UTC"}};
    ASSERT_TRUE(tmux_start(run, options));
    ASSERT_TRUE(tmux_wait_for_text(run, "No Database"));
    ASSERT_TRUE(tmux_wait_settled(run));
    ASSERT_TRUE(press(run, {"Alt+C", "P"}));
    ASSERT_TRUE(type_secret(run, "Enter New Password or <DELETE>", "Secret"));
    ASSERT_TRUE(type_secret(run, "Confirm New Password or <DELETE>", "Secret"));
    ASSERT_TRUE(wait_then(run, "Password saved", {"Enter"}));
    ASSERT_TRUE(wait_then(run, "Password reset code", {"Enter"}));
    ASSERT_TRUE(wait_then(run, "No Database", {"Alt+F", "x"}));
    ASSERT_TRUE(tmux_wait_exit(run));

    // A new run: the first utility asks for the password.
    ASSERT_TRUE(tmux_shell_launch(run));
    ASSERT_TRUE(wait_then(run, "No Database", {"Alt+U", "S"}));
    ASSERT_TRUE(type_secret(run, "Enter Password", "Secret"));
    ASSERT_TRUE(choose_the_file(run, "QUIZ.SCR"));
    const std::string prn = tmux_path(run, "QUIZ.PRN");
    ASSERT_TRUE(tmux_wait_for_text(run, "Exported Scores Written to File \"" + prn + "\""));
    EXPECT_EQ(read_file(prn),
              "\"Student\", \"Database\", \"Score\", \"Grade\", \"Termination\", \"Month\", "
              "\"Day\", \"Year\", \"Hour\", \"Minute\", \"Time\", \"Administrator\"\r\n"
              "\"Ann Smith\",\"Capitals\",\"87.50\",\"B\",\"Completed\",3,4,2026,15,5,754,\"\"\r\n"
              "\"Ren\xc3\xa9\",\"Capitals\",\"87.50\",\"B\",\"Completed\",3,4,2026,15,5,754,\"\"\r\n");
    ASSERT_TRUE(press(run, {"Enter"}));

    // The full export: not asked again.
    ASSERT_TRUE(wait_then(run, "No Database", {"Alt+U", "x"}));
    ASSERT_TRUE(choose_the_file(run, "QUIZ.SCR"));
    ASSERT_TRUE(tmux_wait_for_text(run, "Exported Scores Written to File"));
    std::string full = read_file(prn);
    EXPECT_EQ(full.substr(0, full.find("\r\n")), "\"Ann Smith\",\"Ren\xc3\xa9\"");
    ASSERT_TRUE(press(run, {"Enter"}));

    // Decode: QUIZ.SCR plain, QUIZ.BAK the scrambled file.
    const std::string hidden = read_file(scr);
    ASSERT_TRUE(wait_then(run, "No Database", {"Alt+U", "D"}));
    ASSERT_TRUE(choose_the_file(run, "QUIZ.SCR"));
    // The status panel shows "No Database" all the while, and the backup is written
    // before the decoded file: only the decoded QUIZ.SCR itself says decode is done.
    const std::string decoded = scoretest::plain(records);
    ASSERT_TRUE(tmux_wait_for(
        run, [&](const TmuxScreen&) { return read_file(scr) == decoded; }, "the decoded QUIZ.SCR"));
    ASSERT_TRUE(tmux_wait_settled(run));
    EXPECT_EQ(read_file(tmux_path(run, "QUIZ.BAK")), hidden);
    // Once more: the file is plain now.
    ASSERT_TRUE(wait_then(run, "No Database", {"Alt+U", "D"}));
    ASSERT_TRUE(choose_the_file(run, "QUIZ.SCR"));
    ASSERT_TRUE(wait_then(run, "Input file is not encoded", {"Enter"}));

    // The listing of the demonstration quiz.
    ASSERT_TRUE(wait_then(run, "No Database", {"Alt+U", "L"}));
    ASSERT_TRUE(choose_the_file(run, "DEMO1.NV"));
    const std::string lst = tmux_path(run, "DEMO1.LST");
    ASSERT_TRUE(tmux_wait_for_text(run, "Database Listing Written to File \"" + lst + "\""));
    std::string listing = read_file(lst);
    EXPECT_EQ(listing.substr(0, 32), "Norvane V" NORV_VERSION " Database Listing\r\n");
    EXPECT_NE(listing.find(std::string(36, '*') + " End " + std::string(37, '*') + "\r\n"),
              std::string::npos);
    ASSERT_TRUE(press(run, {"Enter"}));
    ASSERT_TRUE(wait_then(run, "No Database", {"Alt+F", "x"}));
    ASSERT_TRUE(tmux_wait_exit(run));
    EXPECT_EQ(run.exit_status, 0);
}

}  // namespace
