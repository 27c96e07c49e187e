// A quiz as a student takes it in norv: definitions compiled with the batch compile,
// then opened from the command line, answered in a terminal under tmux.
#include <filesystem>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "tests/harness/harness_util.h"
#include "tests/programs/quiz_session.h"

namespace {

using namespace quizprog;

// Four questions: three of weight 1, the second with help text, and one of weight 0.
const char* GEO =
    "N=\nGeography\nF=\ngeo\nG=\n90 A\n60 B\n0 C\n"
    "Q=\nWhat is the capital of France?\nA=\nParis\n"
    "Q=\nWhich river flows through Vienna?\nA=\nDanube\n"
    "H=\nThe Danube rises in the Black Forest\nand flows into the Black Sea.\n\n"
    "Q=\nOn which continent is Chile?\nA=\nSouth America\n"
    "W=\n0\nQ=\nAnything you like?\nA=\nyes\n";

// Plays GEO with a right answer, a wrong one followed by its help text, another right one and the
// question of weight 0. It checks the screen after each stage and the score file at the end. The
// steps build on each other, so each is an ASSERT, which leaves the test at the first failure.
TEST(Quiz, AWholeQuizFromTheNamePromptToTheFinalScore) {
    TMUX_REQUIRE();
    TmuxRun run;
    ASSERT_TRUE(prepare_quizzes(run, {{"geo", GEO}}));
    ASSERT_TRUE(start_norv(run, {"geo"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "Please Enter Your Name"));
    ASSERT_TRUE(enter(run, "Ann Example"));

    ASSERT_TRUE(tmux_wait_for_text(run, "What is the capital of France?"));
    // The awaited text can appear before the rest of the screen is drawn. Cell, colour and cursor
    // checks need the finished screen, so the capture waits until output has stopped.
    ASSERT_TRUE(tmux_wait_settled(run));
    TmuxScreen s = tmux_capture(run);
    // The dump is taken here and stays attached to every later failure in this test, even after s
    // is captured again. Later checks therefore stream a fresh dump of their own.
    SCOPED_TRACE(tmux_dump(s));
    EXPECT_NE(s.lines[3].find(" Geography "), std::string::npos);
    EXPECT_EQ(tmux_text_at(s, 5, 2, 30), "What is the capital of France?");
    EXPECT_EQ(tmux_text_at(s, 18, 1, 14), " Your answer? ");
    // Points are a question's share of the total weight: 1 of 1 + 1 + 1 + 0 = 3, so 100 / 3 =
    // 33.33.
    EXPECT_EQ(tmux_text_at(s, 18, 65, 13), " 33.33 points");
    EXPECT_NE(s.lines[21].find(" Scoring "), std::string::npos);
    EXPECT_EQ(tmux_text_at(s, 22, 3, 4), "Mode");
    EXPECT_EQ(tmux_text_at(s, 23, 3, 10), "Sequential");
    // GEO has no T= entry, so it runs without a time limit and the panel leaves that field out.
    EXPECT_FALSE(shows(s, "Time Left"));
    EXPECT_EQ(tmux_pc_attr(s.cells[23][3].attr), 0x0F);
    EXPECT_TRUE(s.cursor_visible);
    EXPECT_EQ(s.cursor_row, 18);
    // The caption " Your answer? " fills columns 1 to 14, so the answer field, with the cursor at
    // its start, begins at column 15.
    EXPECT_EQ(s.cursor_column, 15);

    // Lower case on purpose: the stored answer is "Paris", and the final score counts this one as
    // right.
    ASSERT_TRUE(enter(run, "paris"));
    ASSERT_TRUE(tmux_wait_for_text(run, "Which river flows through Vienna?"));
    ASSERT_TRUE(enter(run, "Rhine"));
    ASSERT_TRUE(tmux_wait_for_text(run, "Incorrect. The correct answer is"));
    ASSERT_TRUE(tmux_wait_settled(run));
    s = tmux_capture(run);
    EXPECT_EQ(trimmed(tmux_text_at(s, 15, 15, 50)), "Danube") << tmux_dump(s);
    // The width of 48 counts screen cells, not bytes: the bar character takes three bytes in UTF-8
    // but one cell.
    EXPECT_EQ(tmux_text_at(s, 17, 16, 48), " Press F1 for information │ Any key to Continue ");
    EXPECT_EQ(tmux_pc_attr(s.cells[17][20].attr), 0x8F);
    // This question has an H= text, so F1 leads to it here. The Space further down then leaves the
    // help and brings the next question.
    ASSERT_TRUE(tmux_send(run, {"F1"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "The Danube rises in the Black Forest"));
    ASSERT_TRUE(tmux_wait_settled(run));
    s = tmux_capture(run);
    EXPECT_EQ(tmux_text_at(s, 6, 1, 36), "The Danube rises in the Black Forest") << tmux_dump(s);
    EXPECT_EQ(tmux_text_at(s, 7, 1, 29), "and flows into the Black Sea.");
    EXPECT_EQ(trimmed(tmux_text_at(s, 5, 1, 78)), "Danube");
    EXPECT_EQ(trimmed(tmux_text_at(s, 19, 1, 78)), "Press any key to continue");
    ASSERT_TRUE(tmux_send(run, {"Space"}));

    ASSERT_TRUE(tmux_wait_for_text(run, "On which continent is Chile?"));
    // Both the case and the run of three spaces differ from "South America", yet the answer must
    // count as right.
    ASSERT_TRUE(enter(run, "south   america"));
    ASSERT_TRUE(tmux_wait_for_text(run, "Anything you like?"));
    ASSERT_TRUE(tmux_wait_settled(run));
    s = tmux_capture(run);
    // The trailing blanks are part of the check: they show that nothing of the longer " 33.33
    // points" remains on the line.
    EXPECT_EQ(tmux_text_at(s, 18, 65, 14), " No points    ") << tmux_dump(s);
    // A wrong answer counts as answered too: paris, Rhine and south america make 3, of which 2 are
    // correct. The question now on screen is not counted yet.
    EXPECT_EQ(trimmed(tmux_text_at(s, 23, 30, 8)), "3");   // Answered
    EXPECT_EQ(trimmed(tmux_text_at(s, 23, 40, 7)), "2");   // Correct
    EXPECT_EQ(trimmed(tmux_text_at(s, 23, 49, 7)), "66.67%");
    // The grade list starts A at 90 and B at 60, so 66.67 gives B.
    EXPECT_EQ(trimmed(tmux_text_at(s, 23, 58, 5)), "B");
    ASSERT_TRUE(enter(run, "yes"));

    ASSERT_TRUE(tmux_wait_for_text(run, "Reason for termination: Completed"));
    ASSERT_TRUE(tmux_wait_settled(run));
    s = tmux_capture(run);
    SCOPED_TRACE(tmux_dump(s));
    EXPECT_EQ(trimmed(s.lines[9].substr(3, 76 * 1)), "Ann Example");
    // The last answer was right but has weight 0, so the score stays at 2 / 3 = 66.67%.
    EXPECT_NE(s.lines[10].find("Your final score is 66.67% and your grade is B"), std::string::npos);
    // The real time varies from run to run, so any number of seconds below one minute is accepted.
    EXPECT_TRUE(std::regex_search(s.lines[11], std::regex("Elapsed time 00:00:[0-5][0-9]")));
    EXPECT_NE(s.lines[18].find(" Press any key to continue "), std::string::npos);
    EXPECT_FALSE(shows(s, "Saving Score File"));

    ASSERT_TRUE(tmux_send(run, {"Space"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "No Database"));
    ASSERT_TRUE(tmux_wait_settled(run));
    s = tmux_capture(run);
    EXPECT_FALSE(shows(s, "Scoring"));
    std::string scores = tmux_path(run, "geo.SCR");
    EXPECT_EQ(record_value(scores, "Student Name:"), "Ann Example");
    EXPECT_EQ(record_value(scores, "Final Score:"), "66.67%");
    EXPECT_EQ(record_value(scores, "Grade:"), "B");
    EXPECT_EQ(record_value(scores, "Termination:"), "Completed");

    ASSERT_TRUE(tmux_send(run, {"C-c"}));
    ASSERT_TRUE(tmux_wait_exit(run));
    EXPECT_EQ(run.exit_status, 0);
}

// `norv /dir/geo` from another directory: the record goes to /dir/geo.SCR, where the
// teacher looks, not into the directory the student started from.
TEST(Quiz, ARelativeScoreFileLiesBesideTheDatabase) {
    TMUX_REQUIRE();
    TmuxRun run;
    ASSERT_TRUE(prepare_quizzes(run, {{"geo", "N=\nGeography\nF=\ngeo\nQ=\nCapital of France?\nA=\nParis\n"}}));
    const std::string srv = run.dir + "/srv";
    std::filesystem::create_directories(srv);
    // Moving the database, rather than copying it, leaves no geo.NV in the starting directory, so
    // the quiz can only come from srv.
    std::filesystem::rename(tmux_path(run, "geo.NV"), srv + "/geo.NV");
    ASSERT_TRUE(start_norv(run, {srv + "/geo"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "Please Enter Your Name"));
    ASSERT_TRUE(enter(run, "Ann"));
    ASSERT_TRUE(tmux_wait_for_text(run, "Capital of France?"));
    ASSERT_TRUE(enter(run, "Paris"));
    ASSERT_TRUE(tmux_wait_for_text(run, "Press any key to continue"));
    EXPECT_FALSE(shows(tmux_capture(run), "Unable to update score file"));
    ASSERT_TRUE(tmux_send(run, {"Space"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "No Database"));
    ASSERT_TRUE(tmux_send(run, {"C-c"}));
    ASSERT_TRUE(tmux_wait_exit(run));
    EXPECT_EQ(record_value(srv + "/geo.SCR", "Student Name:"), "Ann");
    // The counterpart of the check above: a record in the starting directory would mean that the
    // relative name "geo" from F= was resolved against the wrong place.
    EXPECT_FALSE(std::filesystem::exists(tmux_path(run, "geo.SCR")));
}

// A paste into the answer field is typed as text: its line ends answer nothing, and a
// '/' at its start opens no menu. Once the field is cleared a typed answer counts.
TEST(Quiz, APasteIsTypedIntoTheFieldAndAnswersNothing) {
    TMUX_REQUIRE();
    TmuxRun run;
    ASSERT_TRUE(prepare_quizzes(run, {{"geo", GEO}}));
    ASSERT_TRUE(start_norv(run, {"geo"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "Please Enter Your Name"));
    ASSERT_TRUE(tmux_paste(run, "Ann\nExample\n"));
    // The inner line end has become a space and the last one has not submitted the name, so a
    // separate Enter follows.
    ASSERT_TRUE(tmux_wait_for_text(run, "Ann Example"));
    ASSERT_TRUE(enter(run, ""));
    ASSERT_TRUE(tmux_wait_for_text(run, "What is the capital of France?"));
    // Typed as the first key of an empty field, '/' would open the menus; pasted, it must land in
    // the field as a character.
    ASSERT_TRUE(tmux_paste(run, "/Paris\nRome\n"));
    ASSERT_TRUE(tmux_wait_for_text(run, "/Paris Rome"));
    ASSERT_TRUE(tmux_wait_settled(run));
    TmuxScreen s = tmux_capture(run);
    SCOPED_TRACE(tmux_dump(s));
    EXPECT_EQ(question_on_screen(s), "What is the capital of France?") << "no answer given";
    EXPECT_EQ(trimmed(tmux_text_at(s, 18, 15, 40)), "/Paris Rome");
    EXPECT_EQ(s.cursor_row, 18) << "still in the field, no menu open";

    // Home moves to the start of the field and Ctrl+End clears from there to its end. Without
    // this, "paris" would be added to the pasted text and judged wrong.
    ASSERT_TRUE(tmux_send(run, {"Home", "Ctrl+End"}));
    ASSERT_TRUE(enter(run, "paris"));
    ASSERT_TRUE(tmux_wait_for_text(run, "Which river flows through Vienna?"));
    ASSERT_TRUE(tmux_send(run, {"C-c"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "Reason for termination: ABORTED"));
    std::string scores = tmux_path(run, "geo.SCR");
    EXPECT_EQ(record_value(scores, "Student Name:"), "Ann Example") << "the pasted name";
    // One right answer of three with weight 1 gives 33.33%. Had the paste's line ends submitted
    // anything, "/Paris" would have used up the first question as a wrong answer.
    EXPECT_EQ(record_value(scores, "Final Score:"), "33.33%") << "one answer, the typed one";
}

// In a Latin-1 locale the terminal sends Latin-1 bytes: the name Zoë lands in the
// record (a UTF-8 file) as Zoë, and Müller typed answers a question whose answer is
// Müller.
TEST(Quiz, ALatin1TerminalTypesAccentedLetters) {
    TMUX_REQUIRE();
    std::string why;
    std::string locales = harness::latin1_locale_path(&why);
    // The test depends on a Latin-1 locale being available; without one it is skipped with the
    // reason rather than failed.
    if (locales.empty()) GTEST_SKIP() << why;
    TmuxRun run;
    // The definition holds ü as UTF-8, the bytes C3 BC, while the terminal will send the single
    // byte FC for it.
    ASSERT_TRUE(prepare_quizzes(run, {{"names", "N=\nNames\nF=\nnames\nQ=\nWho wrote it?\nA=\nM\xc3\xbcller\n"}}));
    TmuxOptions options;
    options.program = tmux_norv_path();
    options.args = {"names"};
    // LOCPATH tells the C library where to look for the locale, and LC_ALL overrides the other
    // locale variables.
    options.env = {{"LOCPATH", locales}, {"LC_ALL", harness::LATIN1_LOCALE}};
    ASSERT_TRUE(tmux_start(run, options));
    ASSERT_TRUE(tmux_wait_for_text(run, "Please Enter Your Name"));
    // Raw bytes, with \r as the Enter key. EB is ë in Latin-1 and has to reach the record as C3
    // AB, its UTF-8 form.
    ASSERT_TRUE(tmux_type_bytes(run, "Zo\xeb\r"));
    ASSERT_TRUE(tmux_wait_for_text(run, "Who wrote it?"));
    ASSERT_TRUE(tmux_type_bytes(run, "M\xfcller\r"));
    ASSERT_TRUE(tmux_wait_for_text(run, "Reason for termination: Completed"));
    std::string scores = tmux_path(run, "names.SCR");
    EXPECT_EQ(record_value(scores, "Student Name:"), "Zo\xc3\xab");
    EXPECT_EQ(record_value(scores, "Final Score:"), "100.00%");
}

// Runs the demonstration database that the build produces instead of one compiled by the test, so
// its title, question texts and help are checked as shipped.
TEST(Quiz, TheBuiltDemonstrationQuiz) {
    TMUX_REQUIRE();
    std::string demo = std::string(NORV_DIST_DIR) + "/DEMO1.NV";
    ASSERT_TRUE(std::filesystem::exists(demo)) << "the build writes " << demo;
    TmuxRun run;
    ASSERT_TRUE(prepare_quizzes(run, {}));
    // The quiz runs on a copy, so its score file is written in the run's own directory and not in
    // the build output.
    std::filesystem::copy_file(demo, tmux_path(run, "DEMO1.NV"));
    ASSERT_TRUE(start_norv(run, {"DEMO1"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "Please Enter Your Name"));
    ASSERT_TRUE(enter(run, "Demo Student"));
    ASSERT_TRUE(tmux_wait_for_text(run, "Which planet of our solar system is the largest?"));
    EXPECT_TRUE(shows(tmux_capture(run), " A Tour of Curious Facts "));
    // Wrong on purpose, because the help text is reached from the message that follows a wrong
    // answer.
    ASSERT_TRUE(enter(run, "Saturn"));
    ASSERT_TRUE(tmux_wait_for_text(run, "Incorrect. The correct answer is"));
    ASSERT_TRUE(tmux_send(run, {"F1"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "Jupiter is more than twice as massive as all the other"));
    ASSERT_TRUE(tmux_send(run, {"Space"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "What is the chemical symbol of gold?"));
    ASSERT_TRUE(tmux_wait_for_text(run, "(Spelling counts, but capital letters do not.)"));
    ASSERT_TRUE(enter(run, "au"));
    ASSERT_TRUE(tmux_wait_for_text(run, "How many legs does a spider have?"));
    ASSERT_TRUE(tmux_send(run, {"C-c"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "Reason for termination: ABORTED"));
    ASSERT_TRUE(tmux_send(run, {"Space"}));
    // After an abort by C-c, one key on the final screen ends the program. A completed quiz goes
    // back to "No Database" instead and needs a further C-c.
    ASSERT_TRUE(tmux_wait_exit(run));
    // Saturn was wrong, au was right for one point, and the spider question was left unanswered by
    // the abort.
    EXPECT_EQ(record_value(tmux_path(run, "DEMO1.SCR"), "Points Awarded:"), "1");
}

}  // namespace
