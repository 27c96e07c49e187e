// Menu commands during a quiz in norv: Save and the restore at the next start, Clear,
// the commands refused while a quiz is in progress, and a termination signal.
#include <csignal>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/programs/quiz_session.h"

namespace {

using namespace quizprog;

// Three questions let a quiz be saved on the second one with an answered question before it and an
// unanswered one after it. The F= line brings the name prompt and the score file.
const char* CAPITALS =
    "N=\nCapitals\nF=\ncapitals\n"
    "Q=\nCapital of France?\nA=\nParis\n"
    "Q=\nCapital of Italy?\nA=\nRome\n"
    "Q=\nCapital of Spain?\nA=\nMadrid\n";

// Chooses a menu item: Alt and the menu's letter, then the item's letter.
TmuxResult choose(TmuxRun& run, const char* menu, const char* item, const char* item_label) {
    // The item's letter may be typed only once its label is visible; sent earlier, it could land
    // in the answer field. The first step that fails is returned. Success means only that the keys
    // were sent, so callers wait for the command's effect themselves.
    if (TmuxResult r = tmux_send(run, {menu}); !r) return r;
    if (TmuxResult r = tmux_wait_for_text(run, item_label); !r) return r;
    return tmux_type(run, item);
}

TEST(QuizCommands, SaveThenRestoreAtTheNextStartThenClear) {
    TMUX_REQUIRE();
    TmuxRun run;
    // Without an F= line there is no name prompt, so the test waits for the question straight
    // away. The T= line is what makes Save refuse.
    ASSERT_TRUE(prepare_quizzes(run, {{"timed", "T=\n10:00\nQ=\nAny?\nA=\nyes\n"}}));

    // A database with a time limit cannot be saved; its quiz goes on.
    ASSERT_TRUE(start_norv(run, {"timed"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "Any?"));
    ASSERT_TRUE(choose(run, "Alt+F", "s", "Save Database"));
    ASSERT_TRUE(tmux_wait_for_text(run, "You cannot save a database that has a time limit."));
    ASSERT_TRUE(tmux_send(run, {"Space"}));
    ASSERT_TRUE(tmux_wait_settled(run));
    // This quiz has a single question, so the same one is on screen again after the command.
    EXPECT_TRUE(shows(tmux_capture(run), "Any?"));
    EXPECT_FALSE(std::filesystem::exists(tmux_path(run, "timed.SAV")));
    ASSERT_TRUE(choose(run, "Alt+F", "c", "Close Database"));
    ASSERT_TRUE(tmux_wait_for_text(run, "Reason for termination: ABORTED"));
    ASSERT_TRUE(tmux_send(run, {"Space"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "No Database"));
    ASSERT_TRUE(tmux_send(run, {"C-c"}));
    ASSERT_TRUE(tmux_wait_exit(run));

    // Saved after one answer: no final screen, no score record.
    TmuxRun second;
    ASSERT_TRUE(prepare_quizzes(second, {{"capitals", CAPITALS}}));
    std::string saved = tmux_path(second, "capitals.SAV");
    std::string scores = tmux_path(second, "capitals.SCR");
    // The third argument is set where a test goes on to use the shell around the program: here for
    // the second launch, in the signal test for the check that the terminal was restored.
    ASSERT_TRUE(start_norv(second, {"capitals"}, true));
    ASSERT_TRUE(tmux_wait_for_text(second, "Please Enter Your Name"));
    ASSERT_TRUE(enter(second, "Ann"));
    ASSERT_TRUE(tmux_wait_for_text(second, "Capital of France?"));
    ASSERT_TRUE(enter(second, "Paris"));
    ASSERT_TRUE(tmux_wait_for_text(second, "Capital of Italy?"));
    // At this moment one question is answered and "Capital of Italy?" is on screen; the checks
    // after the restart depend on both.
    ASSERT_TRUE(choose(second, "Alt+F", "s", "Save Database"));
    ASSERT_TRUE(tmux_wait_for_text(second, "No Database"));
    ASSERT_TRUE(tmux_wait_settled(second));
    EXPECT_FALSE(shows(tmux_capture(second), "Reason for termination"));
    EXPECT_TRUE(std::filesystem::exists(saved));
    EXPECT_FALSE(std::filesystem::exists(scores));
    ASSERT_TRUE(tmux_send(second, {"C-c"}));
    ASSERT_TRUE(tmux_wait_exit(second));

    // The next start with the same name goes on with the saved quiz: no name prompt, the
    // saved file gone, and, as after any menu command, the next question in order after
    // the one on screen when the quiz was saved.
    ASSERT_TRUE(tmux_shell_launch(second));
    // Only the common beginning is awaited, because which question comes up is what the check
    // below decides.
    ASSERT_TRUE(tmux_wait_for_text(second, "Capital of "));
    ASSERT_TRUE(tmux_wait_settled(second));
    TmuxScreen s = tmux_capture(second);
    SCOPED_TRACE(tmux_dump(s));
    EXPECT_FALSE(shows(s, "Please Enter Your Name"));
    EXPECT_EQ(question_on_screen(s), "Capital of Spain?");
    // The Answered field: the answer "Paris" from before the save is still counted.
    EXPECT_EQ(trimmed(tmux_text_at(s, 23, 30, 8)), "1");
    EXPECT_FALSE(std::filesystem::exists(saved));
    // Skipping from Spain, the last question, wraps round to Italy. France is passed over because
    // it has already been answered correctly.
    ASSERT_TRUE(tmux_send(second, {"Esc"}));
    ASSERT_TRUE(tmux_wait_for_text(second, "Capital of Italy?"));

    // Clear: the quiz ends as CLEARED and starts afresh without asking the name.
    ASSERT_TRUE(choose(second, "Alt+V", "c", "Clear"));
    ASSERT_TRUE(tmux_wait_for_text(second, "Reason for termination: CLEARED"));
    ASSERT_TRUE(tmux_send(second, {"Space"}));
    ASSERT_TRUE(tmux_wait_for_text(second, "Capital of France?"));
    ASSERT_TRUE(tmux_wait_settled(second));
    s = tmux_capture(second);
    EXPECT_FALSE(shows(s, "Please Enter Your Name"));
    // Answered is back to 0 in the fresh quiz, while the score record checked next still holds the
    // point earned before the save.
    EXPECT_EQ(trimmed(tmux_text_at(s, 23, 30, 8)), "0");
    EXPECT_EQ(record_value(scores, "Termination:"), "CLEARED");
    EXPECT_EQ(record_value(scores, "Student Name:"), "Ann");
    EXPECT_EQ(record_value(scores, "Points Awarded:"), "1");
    ASSERT_TRUE(tmux_send(second, {"C-c"}));
    ASSERT_TRUE(tmux_wait_for_text(second, "Reason for termination: ABORTED"));
    ASSERT_TRUE(tmux_send(second, {"Space"}));
    ASSERT_TRUE(tmux_wait_exit(second));
    EXPECT_EQ(record_value(scores, "Student Name:"), "Ann");
}

TEST(QuizCommands, CommandsRefusedDuringAQuiz) {
    TMUX_REQUIRE();
    TmuxRun run;
    ASSERT_TRUE(prepare_quizzes(run, {{"capitals", CAPITALS}}));
    ASSERT_TRUE(start_norv(run, {"capitals"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "Please Enter Your Name"));
    ASSERT_TRUE(enter(run, "Ann"));
    ASSERT_TRUE(tmux_wait_for_text(run, "Capital of France?"));
    // The label has two uses: choose() waits for it before typing the key, and the trace names the
    // failing command with it.
    struct Item {
        const char* menu;
        const char* key;
        const char* label;
    } items[] = {
        {"Alt+F", "d", "Shell To DOS"},         {"Alt+U", "e", "Edit Quiz"},
        {"Alt+U", "c", "Compile Quiz"},         {"Alt+U", "l", "List Compiled Quiz"},
        {"Alt+U", "d", "Decode Score File"},    {"Alt+U", "s", "Export Score Summary"},
        {"Alt+U", "x", "Export Score File"},
    };
    for (const Item& item : items) {
        SCOPED_TRACE(item.label);
        ASSERT_TRUE(choose(run, item.menu, item.key, item.label));
        ASSERT_TRUE(tmux_wait_for_text(run, "This command is not permitted while a quiz is in progress."));
        ASSERT_TRUE(tmux_send(run, {"Space"}));
        ASSERT_TRUE(tmux_wait_settled(run));
        // The message must be gone before the next round, or the wait there could match the old
        // text and pass without a new refusal.
        EXPECT_FALSE(shows(tmux_capture(run), "not permitted"));
    }
    // The database has a score file: the name stays as it is.
    ASSERT_TRUE(tmux_send(run, {"Alt+N"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "You may not change your name while a quiz is in progress."));
    ASSERT_TRUE(tmux_send(run, {"Space"}));
    ASSERT_TRUE(tmux_wait_settled(run));
    TmuxScreen s = tmux_capture(run);
    EXPECT_FALSE(shows(s, "Please Enter Your Name"));
    // Menu commands move the quiz on to another question, so only the beginning that all three
    // questions share is checked.
    EXPECT_TRUE(shows(s, "Capital of ")) << tmux_dump(s);
    ASSERT_TRUE(tmux_send(run, {"C-c"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "Reason for termination: ABORTED"));
    ASSERT_TRUE(tmux_send(run, {"Space"}));
    ASSERT_TRUE(tmux_wait_exit(run));
}

TEST(QuizCommands, ATerminationSignalEndsTheQuizAsExitDoes) {
    TMUX_REQUIRE();
    // Each signal ends the program, so each gets a run of its own. A failed ASSERT leaves the
    // whole test, so a failure with SIGTERM means SIGHUP is not tried.
    for (int signal_number : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal_number == SIGTERM ? "SIGTERM" : "SIGHUP");
        TmuxRun run;
        ASSERT_TRUE(prepare_quizzes(run, {{"capitals", CAPITALS}}));
        ASSERT_TRUE(start_norv(run, {"capitals"}, true));
        ASSERT_TRUE(tmux_wait_for_text(run, "Please Enter Your Name"));
        ASSERT_TRUE(enter(run, "Ann"));
        ASSERT_TRUE(tmux_wait_for_text(run, "Capital of France?"));
        ASSERT_TRUE(enter(run, "Paris"));
        ASSERT_TRUE(tmux_wait_for_text(run, "Capital of Italy?"));
        // Half an answer without Enter: the signal arrives while the field is being edited, and
        // the unfinished text must not be judged.
        ASSERT_TRUE(tmux_type(run, "Ro"));
        ASSERT_TRUE(tmux_wait_settled(run));
        ASSERT_TRUE(tmux_signal(run, signal_number));
        // No key is sent after the signal. Ctrl+C during a quiz stops at the final screen until a
        // key is pressed, but here the program has to finish unaided.
        ASSERT_TRUE(tmux_wait_exit(run, 5000));
        // Status 0 shows that the program handled the signal and exited by itself; the default
        // action would have killed it.
        EXPECT_EQ(run.exit_status, 0);
        std::string scores = tmux_path(run, "capitals.SCR");
        EXPECT_EQ(record_value(scores, "Termination:"), "ABORTED");
        // The point for "Paris" is kept and "Ro" adds nothing, so the record was still written on
        // the way out.
        EXPECT_EQ(record_value(scores, "Points Awarded:"), "1");
        EXPECT_TRUE(tmux_shell_restored(run));
    }
}

}  // namespace
