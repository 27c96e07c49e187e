// nv import and nv export-gift as a teacher uses them: a GIFT file of every kind of
// question imported, compiled by norv and taken in a terminal; the demonstration
// quizzes through GIFT and back; the messages, the exit status and the outputs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "compiler/database_reader.h"
#include "tests/nv/nv_test_support.h"
#include "tests/programs/quiz_session.h"

namespace {

namespace fs = std::filesystem;
using namespace quizprog;

// Written from the format's description: a quiz title comment, a category, titles,
// each kind of answer block, feedback, escapes, and two questions norv cannot ask.
const char* CLASS_GIFT =
    "// Quiz: Classroom GIFT\n"
    "// Every kind of question the import knows.\n"
    "$CATEGORY: $course$/Science\n"
    "\n"
    "::Capital::What is the capital of France? {=Paris =%50%Lyon#Lyon is the third city."
    "####Paris lies on the Seine.}\n"
    "\n"
    "::Hieroglyphs::In which year were the hieroglyphs first read? {#1822:1}\n"
    "\n"
    "::Pi::Pi to three decimals? {#3.141..3.142}\n"
    "\n"
    "// true or false, with feedback for a wrong and a right answer\n"
    "::Star::The sun is a star. {T#It is one.#Right.}\n"
    "\n"
    "::England::Which city is in England? {\n"
    "  ~Paris#No, it is in France.\n"
    "  =London\n"
    "  ~Rome\n"
    "}\n"
    "\n"
    "::Cost::Moodle costs {~lots of money =nothing ~a small amount} to download.\n"
    "\n"
    "::Escapes::Type a\\=b\\: the braces \\{ and \\} and \\# are escaped. {=a\\=b}\n"
    "\n"
    "::Pairs::Match the animals. {=cat -> meow =dog -> woof =cow -> moo}\n"
    "\n"
    "::Story::Write about your summer. {}\n"
    "\n"
    "::Directive::This question has a line that reads\\nA=\\nand stays text. {=yes}\n";

// The child starts with dir as its working directory, so bare names in args are looked up there
// and the messages show them without a path.
ProgramOutcome run_nv(const std::string& dir, const std::vector<std::string>& args) {
    ProgramRun run;
    run.program = dist_path("nv");
    run.args = args;
    run.directory = dir;
    return run_program(run);
}

TEST(NvGift, ImportedQuestionsAreTakenInNorvWithTheirAcceptedAnswers) {
    TMUX_REQUIRE();
    TmuxRun run;
    ASSERT_TRUE(tmux_prepare(run));
    write_file(tmux_path(run, "class.gift"), CLASS_GIFT);
    // The definition goes to a named file because the rest of the test feeds that file to norv.
    ProgramOutcome imported = run_nv(run.work_dir, {"import", "class.gift", "-o", "class.def"});
    EXPECT_EQ(imported.status, 1) << imported.err;   // two questions left out
    EXPECT_EQ(imported.err,
              "class.gift:5: warning: question 1 \"Capital\": answer \"Lyon\" with 50% credit left "
              "out: only answers of full credit are accepted\n"
              "class.gift:24: error: question 8 \"Pairs\" left out: a matching question cannot be "
              "asked by norv\n"
              "class.gift:26: error: question 9 \"Story\" left out: an essay question cannot be asked "
              "by norv (no answer to check)\n");
    // The source holds ten questions, and ten less Pairs and Story is eight. Capital still counts
    // as converted although one of its answers was dropped.
    EXPECT_EQ(imported.out, "class.gift: 8 questions converted, 2 left out, written to class.def\n");
    const std::string definition = read_file(tmux_path(run, "class.def"));
    // The imported text goes on unedited, so the session below tests the conversion itself and not
    // a corrected copy.
    ASSERT_TRUE(prepare_quizzes(run, {{"class", definition}}));

    ASSERT_TRUE(start_norv(run, {"class"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "Please Enter Your Name"));
    ASSERT_TRUE(enter(run, "Gift Student"));

    // The answer left out is wrong; the feedback is the help text.
    ASSERT_TRUE(tmux_wait_for_text(run, "What is the capital of France?"));
    // This is the one question missed on purpose. The source gives Lyon half credit, but norv has
    // to count it as wrong.
    ASSERT_TRUE(enter(run, "Lyon"));
    ASSERT_TRUE(tmux_wait_for_text(run, "Incorrect. The correct answer is"));
    // F1 is sent only after the verdict is on the screen. The help must hold the general feedback
    // written after the four # signs and the feedback of a single answer, which is prefixed with
    // that answer.
    ASSERT_TRUE(tmux_send(run, {"F1"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "Paris lies on the Seine."));
    ASSERT_TRUE(tmux_wait_for_text(run, "Lyon: Lyon is the third city."));
    ASSERT_TRUE(tmux_send(run, {"Space"}));

    ASSERT_TRUE(tmux_wait_for_text(run, "In which year were the hieroglyphs first read?"));
    // The block 1822:1 accepts 1821 to 1823, so this is the lower edge. From here on no verdict is
    // awaited, and a wrongly refused answer would show as a final score below 87.50%.
    ASSERT_TRUE(enter(run, "1821"));   // within the tolerance, not the value written
    ASSERT_TRUE(tmux_wait_for_text(run, "Pi to three decimals?"));
    // The upper end of the range 3.141..3.142, which has to be accepted as part of it.
    ASSERT_TRUE(enter(run, "3.142"));
    ASSERT_TRUE(tmux_wait_for_text(run, "The sun is a star."));
    ASSERT_TRUE(enter(run, "T"));

    ASSERT_TRUE(tmux_wait_for_text(run, "Which city is in England?"));
    // The question text can be on the screen before the choices below it are drawn, so the capture
    // waits until the screen stops changing.
    ASSERT_TRUE(tmux_wait_settled(run));
    TmuxScreen s = tmux_capture(run);
    // The choices keep the order of the GIFT block, right and wrong mixed, and get their letters
    // from that order.
    EXPECT_EQ(trimmed(tmux_text_at(s, 7, 1, 78)), "a) Paris") << tmux_dump(s);
    EXPECT_EQ(trimmed(tmux_text_at(s, 8, 1, 78)), "b) London");
    EXPECT_EQ(trimmed(tmux_text_at(s, 9, 1, 78)), "c) Rome");
    // London stands second in the block, hence b. The next question of this kind is answered with
    // the text, so both ways of answering are covered.
    ASSERT_TRUE(enter(run, "b"));   // the letter

    // The answer block stands in the middle of the sentence, and the import leaves a blank in its
    // place so that the words after it are kept.
    ASSERT_TRUE(tmux_wait_for_text(run, "Moodle costs _____ to download."));
    // The source has the answer in small letters, so the capital N also checks that case does not
    // matter.
    ASSERT_TRUE(enter(run, "Nothing"));   // the text
    // The backslashes of the source must be gone from the question and from the accepted answer,
    // which is written a\=b there.
    ASSERT_TRUE(tmux_wait_for_text(run, "Type a=b: the braces { and } and # are escaped."));
    ASSERT_TRUE(enter(run, "a=b"));

    ASSERT_TRUE(tmux_wait_for_text(run, "This question has a line that reads"));
    ASSERT_TRUE(tmux_wait_settled(run));
    // The middle line of this question looks like the A= line that opens the answers in a
    // definition file. Had the import passed it on unprotected, the question would end there and
    // the text after it would be read as answers. Rows 6 and 7 show that both lines stayed in the
    // question.
    s = tmux_capture(run);
    EXPECT_EQ(trimmed(tmux_text_at(s, 6, 1, 78)), "A=") << tmux_dump(s);
    EXPECT_EQ(trimmed(tmux_text_at(s, 7, 1, 78)), "and stays text.");
    ASSERT_TRUE(enter(run, "yes"));

    ASSERT_TRUE(tmux_wait_for_text(run, "Reason for termination: Completed"));
    // Eight questions were asked and seven answered rightly: 7 / 8 = 87.50%. This one figure
    // confirms all the answers whose verdicts were not looked at.
    ASSERT_TRUE(tmux_wait_for_text(run, "Your final score is 87.50%"));
    ASSERT_TRUE(tmux_send(run, {"Space"}));
    // Waiting for this screen shows that norv has left the finished quiz before the score file is
    // read.
    ASSERT_TRUE(tmux_wait_for_text(run, "No Database"));
    const std::string scores = tmux_path(run, "class.SCR");
    // The title comes from the "// Quiz:" comment at the top of the GIFT file and has to survive
    // the import, the compiler and the session to reach the score record.
    EXPECT_EQ(record_value(scores, "Database Name:"), "Classroom GIFT");
    EXPECT_EQ(record_value(scores, "Final Score:"), "87.50%");
    // norv is still running at this point, and Ctrl-C has to end it with status 0.
    ASSERT_TRUE(tmux_send(run, {"C-c"}));
    ASSERT_TRUE(tmux_wait_exit(run));
    EXPECT_EQ(run.exit_status, 0);
}

// What is compared of a database. The outer vectors have one entry for each question, in database
// order, and the inner ones hold the strings read for it, so the same index means the same
// question in all three.
struct Texts {
    std::string title;
    std::vector<std::vector<std::string>> text, answers, help;
};

// Reads a compiled database with the program's own reader. The checks are EXPECT because the
// ASSERT macros cannot be used in a function that returns a value; a failed load is reported and
// the function still returns what it has.
Texts texts_of(const std::string& path) {
    Texts t;
    QuizDatabase db;
    DatabaseReason why;
    EXPECT_EQ(load_database(path, db, &why), DatabaseFault::none) << path << ": " << why.text;
    t.title = db.header.title;
    for (size_t q = 0; q < db.index.size(); ++q) {
        // The entries are added before the reads, so a read that fails leaves an entry behind and
        // the later questions keep their index.
        t.text.emplace_back();
        t.answers.emplace_back();
        t.help.emplace_back();
        EXPECT_TRUE(read_question_text(db, q, t.text.back()));
        EXPECT_TRUE(read_question_answers(db, q, t.answers.back()));
        EXPECT_TRUE(read_question_help(db, q, t.help.back()));
    }
    return t;
}

// The demonstration quizzes out to GIFT and back in: the same questions, answers and
// help, and the same GIFT when exported again.
TEST(NvGift, TheDemonstrationQuizzesGoThroughGiftAndBack) {
    std::vector<std::string> demos = {"DEMO1"};
    // DEMO2 is taken only if the source tree has it. DEMO1 is required: copy_file throws when it
    // is missing.
    if (fs::exists(std::string(NORV_SOURCE_DIR) + "/package/DEMO2.DEF")) demos.push_back("DEMO2");
    for (const std::string& demo : demos) {
        SCOPED_TRACE(demo);
        // A sandbox for each quiz, since every pass uses the names back.def, back.NV and
        // again.gift.
        NvSandbox box;
        fs::copy_file(std::string(NORV_SOURCE_DIR) + "/package/" + demo + ".DEF",
                      box.path(demo + ".DEF"));
        ASSERT_EQ(box.nv({"compile", "-q", demo + ".DEF"}).status, 0);
        ProgramOutcome out = box.nv({"export-gift", demo + ".NV"});
        ASSERT_EQ(out.status, 0) << out.err;
        // Nothing may be reported as left out or changed, or the comparison below would start from
        // an incomplete export.
        EXPECT_EQ(out.err, "");
        const std::string gift = read_text(box.path(demo + ".gift"));
        // A search backwards from position 0 can match only at the start, so this asks whether the
        // text begins with the comment.
        EXPECT_EQ(gift.rfind("// Quiz: ", 0), 0u) << gift;

        ProgramOutcome in = box.nv({"import", demo + ".gift", "-o", "back.def"});
        ASSERT_EQ(in.status, 0) << in.err;
        EXPECT_EQ(in.err, "");
        // Compiled without -q, so the imported definition must not draw a message on the error
        // stream either.
        ProgramOutcome compiled = box.nv({"compile", "back.def"});
        ASSERT_EQ(compiled.status, 0) << compiled.err;
        EXPECT_EQ(compiled.err, "") << read_text(box.path("back.def"));

        Texts a = texts_of(box.path(demo + ".NV"));
        Texts b = texts_of(box.path("back.NV"));
        EXPECT_EQ(a.title, b.title);
        // The loop indexes b with the size of a, so the sizes must agree first. The check for more
        // than zero keeps two empty databases from passing as equal.
        ASSERT_EQ(a.text.size(), b.text.size());
        ASSERT_GT(a.text.size(), 0u);
        for (size_t q = 0; q < a.text.size(); ++q) {
            SCOPED_TRACE("question " + std::to_string(q + 1));
            EXPECT_EQ(a.text[q], b.text[q]);
            EXPECT_EQ(a.answers[q], b.answers[q]);
            EXPECT_EQ(a.help[q], b.help[q]);
        }
        ASSERT_EQ(box.nv({"export-gift", "-o", "again.gift", "back.NV"}).status, 0);
        std::string again = read_text(box.path("again.gift"));
        // All but the comment naming the exported file.
        auto body = [](const std::string& g) { return g.substr(g.find("\n\n")); };
        // The comparison starts at the first blank line, so the opening comments are left out; the
        // title was compared above. Without a blank line substr would throw and fail the test.
        EXPECT_EQ(body(gift), body(again));
    }
}

TEST(NvGift, UsageOutputsAndRefusals) {
    NvSandbox box;
    // One question converts and one does not, so every import of this file ends with status 1,
    // even when it writes its output. The steps below share the sandbox and build on each other.
    write_text(box.path("bank.gift"), "Capital? {=Paris}\n\nMatch {=a -> b =c -> d}\n");
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"import"},
                                               {"import", "bank.gift", "other.gift"},
                                               {"import", "-x", "bank.gift"},
                                               {"import", "bank.gift", "-o"},
                                               {"export-gift"},
                                               {"export-gift", "a.NV", "b.NV"}}) {
        ProgramOutcome r = box.nv(args);
        // Status 2 means a wrong command line, 1 a failure in the work. a.NV and b.NV do not
        // exist, yet the answer is 2: the arguments are judged before a file is opened.
        EXPECT_EQ(r.status, 2) << args.size() << " " << r.err;
        EXPECT_NE(r.err.find("Try 'nv "), std::string::npos) << r.err;
    }

    // Beside the input by default, and never over a file that is there.
    ProgramOutcome first = box.nv({"import", "bank.gift"});
    EXPECT_EQ(first.status, 1);
    EXPECT_EQ(first.err, "bank.gift:3: error: question 2 left out: a matching question cannot "
                         "be asked by norv\n");
    const std::string written = read_text(box.path("bank.DEF"));
    // Searched as one piece, so the order of the lines and the absence of others between them are
    // checked too.
    EXPECT_NE(written.find("Q=\nCapital?\nA=\nParis\n"), std::string::npos) << written;
    // The input's name without its extension goes into the F= entry.
    EXPECT_NE(written.find("F=\nbank\n"), std::string::npos);
    write_text(box.path("bank.DEF"), "my own work\n");
    ProgramOutcome again = box.nv({"import", "bank.gift"});
    // The status is 1 whether the file is refused or partly converted, so the message and the
    // untouched contents are what prove the refusal.
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err, "nv: bank.DEF exists; name the output with -o to replace it\n");
    EXPECT_EQ(read_text(box.path("bank.DEF")), "my own work\n");
    // Named with -o it is replaced; "-" is the standard output.
    EXPECT_EQ(box.nv({"import", "-o", "bank.DEF", "bank.gift"}).status, 1);
    EXPECT_EQ(read_text(box.path("bank.DEF")), written);
    ProgramOutcome to_stdout = box.nv({"import", "-o", "-", "bank.gift"});
    // An exact match: the line counting the converted questions, printed on standard output when a
    // file is named, must not be mixed into the definition here.
    EXPECT_EQ(to_stdout.out, written);

    // A pipe under the output name is written into, never replaced: with no reader
    // the write fails and the pipe stays.
    ASSERT_EQ(mkfifo(box.path("pipe.def").c_str(), 0600), 0);
    // Opening a pipe for writing in the ordinary blocking way waits for a reader, so an import
    // that did so would hang here instead of failing.
    ProgramOutcome piped = box.nv({"import", "-o", "pipe.def", "bank.gift"});
    EXPECT_EQ(piped.status, 1);
    EXPECT_NE(piped.err.find("nv: pipe.def: cannot write:"), std::string::npos) << piped.err;
    EXPECT_TRUE(fs::is_fifo(box.path("pipe.def")));

    // Nothing to convert: nothing written.
    write_text(box.path("essay.gift"), "Write. {}\n");
    ProgramOutcome none = box.nv({"import", "essay.gift"});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("essay.gift: error: no question could be converted; nothing written"),
              std::string::npos)
        << none.err;
    // essay.DEF is the name the import would have chosen by default.
    EXPECT_FALSE(fs::exists(box.path("essay.DEF")));

    ProgramOutcome missing = box.nv({"import", "absent.gift"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "nv: absent.gift: cannot read: No such file or directory\n");

    write_text(box.path("junk.NV"), "not a database");
    ProgramOutcome junk = box.nv({"export-gift", "junk.NV"});
    EXPECT_EQ(junk.status, 1);
    EXPECT_NE(junk.err.find("nv: junk.NV: not a usable compiled database: "), std::string::npos)
        << junk.err;
    // The default output name again: a refused database must not leave an empty GIFT file.
    EXPECT_FALSE(fs::exists(box.path("junk.gift")));
}

}  // namespace
