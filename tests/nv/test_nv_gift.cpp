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

// A language teacher's bank as platforms export it: choices whose texts are letters,
// numbers written with trailing zeros, a range, and true/false feedback in HTML.
const char* TEACHER_GIFT =
    "// Quiz: English and numbers\n"
    "$CATEGORY: $course$/top/Unit 1\n"
    "\n"
    "::Article::[html]<p>Choose the article: ___ university</p>{\n"
    "\t~an\n"
    "\t=a\n"
    "\t~the\n"
    "}\n"
    "\n"
    "::Letters::Which letter comes first in the alphabet?{~b =a}\n"
    "\n"
    "::Price::How many euros is one euro fifty? {#1.50}\n"
    "\n"
    "::Range::Name a number between 100 and 200. {#100..200}\n"
    "\n"
    "::Sun::[html]<p>The sun is a planet.</p>{FALSE#[html]<p>No: the sun is a star.</p>"
    "#Right: it is a star.}\n";

// The answers a student types are judged as the GIFT file means them: "a" names the
// right choice's text (the choices are numbered, as letters are among their texts), "b"
// of {~b =a} is wrong, 1.5 is 1.50, 150 lies in 100..200, and after a wrong true/false
// answer the help is the feedback for a wrong answer only.
TEST(NvGift, ATeachersBankIsMarkedAsItsGiftMeans) {
    TMUX_REQUIRE();
    TmuxRun run;
    ASSERT_TRUE(tmux_prepare(run));
    write_file(tmux_path(run, "english.gift"), TEACHER_GIFT);
    ProgramOutcome imported = run_nv(run.work_dir, {"import", "english.gift", "-o", "english.def"});
    EXPECT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(imported.err, "");
    const std::string definition = read_file(tmux_path(run, "english.def"));
    ASSERT_TRUE(prepare_quizzes(run, {{"english", definition}}));

    ASSERT_TRUE(start_norv(run, {"english"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "Please Enter Your Name"));
    ASSERT_TRUE(enter(run, "Ana Student"));

    ASSERT_TRUE(tmux_wait_for_text(run, "Choose the article: ___ university"));
    ASSERT_TRUE(tmux_wait_settled(run));
    TmuxScreen s = tmux_capture(run);
    EXPECT_EQ(trimmed(tmux_text_at(s, 7, 1, 78)), "1) an") << tmux_dump(s);
    EXPECT_EQ(trimmed(tmux_text_at(s, 8, 1, 78)), "2) a");
    EXPECT_EQ(trimmed(tmux_text_at(s, 9, 1, 78)), "3) the");
    ASSERT_TRUE(enter(run, "a"));   // the right choice's text

    ASSERT_TRUE(tmux_wait_for_text(run, "Which letter comes first in the alphabet?"));
    ASSERT_TRUE(enter(run, "b"));   // the wrong choice's text
    ASSERT_TRUE(tmux_wait_for_text(run, "Incorrect. The correct answer is"));
    ASSERT_TRUE(tmux_send(run, {"Space"}));

    ASSERT_TRUE(tmux_wait_for_text(run, "How many euros is one euro fifty?"));
    ASSERT_TRUE(enter(run, "1.5"));
    ASSERT_TRUE(tmux_wait_for_text(run, "Name a number between 100 and 200."));
    ASSERT_TRUE(enter(run, "150"));

    ASSERT_TRUE(tmux_wait_for_text(run, "The sun is a planet."));
    ASSERT_TRUE(enter(run, "true"));
    ASSERT_TRUE(tmux_wait_for_text(run, "Incorrect. The correct answer is"));
    ASSERT_TRUE(tmux_send(run, {"F1"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "No: the sun is a star."));
    s = tmux_capture(run);
    EXPECT_FALSE(shows(s, "Right: it is a star.")) << tmux_dump(s);
    EXPECT_FALSE(shows(s, "<p>")) << tmux_dump(s);
    ASSERT_TRUE(tmux_send(run, {"Space"}));

    ASSERT_TRUE(tmux_wait_for_text(run, "Reason for termination: Completed"));
    ASSERT_TRUE(tmux_wait_for_text(run, "Your final score is 60.00%"));
    ASSERT_TRUE(tmux_send(run, {"Space"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "No Database"));
    EXPECT_EQ(record_value(tmux_path(run, "english.SCR"), "Final Score:"), "60.00%");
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

// A database's listing from its first question on, without what GIFT cannot carry:
// the source lines, point weights, presentation (the sample) and punctuation choice.
std::string question_listing(const NvSandbox& box, const std::string& database) {
    ProgramOutcome listed = box.nv({"list", "-o", "-", database});
    EXPECT_EQ(listed.status, 0) << listed.err;
    std::string out;
    size_t start = listed.out.find("****** Question 1 ");
    if (start == std::string::npos) return "no questions in the listing";
    start = listed.out.rfind('\n', start) + 1;
    for (size_t pos = start; pos < listed.out.size();) {
        size_t end = listed.out.find('\n', pos);
        if (end == std::string::npos) end = listed.out.size();
        const std::string line = listed.out.substr(pos, end - pos);
        bool carried = true;
        for (const char* label : {"Source Line:", "Point Weight:", "Presentation:", "Punctuation:"})
            if (line.rfind(label, 0) == 0) carried = false;
        if (carried) out += line + "\n";
        pos = end + 1;
    }
    return out;
}

// The demonstration quizzes and the GIFT files of the tests out to GIFT and back in:
// the same listing but for what GIFT cannot carry, and the same GIFT when exported
// again.
TEST(NvGift, QuizzesGoThroughGiftAndBack) {
    struct Source {
        std::string file;          // a definition of the package or a GIFT file of the tests
        std::string lost;          // export-gift's warning of the settings GIFT has no place for
    };
    std::vector<Source> sources = {
        {"package/DEMO1.DEF", "grade table"},
        {"tests/nv/gift/platform_export.gift", ""},
        {"tests/nv/gift/teacher_bank.gift", ""},
        {"tests/nv/gift/latin1_editor.gift", ""},
    };
    if (fs::exists(std::string(NORV_SOURCE_DIR) + "/package/DEMO2.DEF"))
        sources.push_back({"package/DEMO2.DEF",
                           "grade table, scrambled score file, sample limit and time limit"});
    for (const Source& source : sources) {
        SCOPED_TRACE(source.file);
        NvSandbox box;
        const std::string name = fs::path(source.file).filename().string();
        fs::copy_file(std::string(NORV_SOURCE_DIR) + "/" + source.file, box.path(name));
        std::string definition = name;
        if (name.ends_with(".gift")) {
            definition = "first.def";
            ProgramOutcome imported = box.nv({"import", "-o", definition, name});
            ASSERT_EQ(imported.status, 0) << imported.err;
        }
        ASSERT_EQ(box.nv({"compile", "-q", definition}).status, 0);
        const std::string database = fs::path(definition).stem().string() + ".NV";
        ProgramOutcome out = box.nv({"export-gift", "-o", "out.gift", database});
        ASSERT_EQ(out.status, 0) << out.err;
        EXPECT_EQ(out.err, source.lost.empty() ? ""
                                               : "nv: " + database + ": warning: GIFT has no place "
                                                 "for the quiz's " + source.lost + ": not exported\n");
        const std::string gift = read_text(box.path("out.gift"));
        EXPECT_EQ(gift.rfind("// Quiz: ", 0), 0u) << gift;

        ProgramOutcome in = box.nv({"import", "out.gift", "-o", "back.def"});
        ASSERT_EQ(in.status, 0) << in.err;
        EXPECT_EQ(in.err, "");
        ProgramOutcome compiled = box.nv({"compile", "back.def"});
        ASSERT_EQ(compiled.status, 0) << compiled.err;
        EXPECT_EQ(compiled.err, "") << read_text(box.path("back.def"));

        EXPECT_EQ(texts_of(box.path(database)).title, texts_of(box.path("back.NV")).title);
        const std::string before = question_listing(box, database);
        EXPECT_NE(before.find("Answer List"), std::string::npos) << before;
        EXPECT_EQ(before, question_listing(box, "back.NV"));

        ASSERT_EQ(box.nv({"export-gift", "-o", "again.gift", "back.NV"}).status, 0);
        std::string again = read_text(box.path("again.gift"));
        // All but the comment naming the exported file.
        auto body = [](const std::string& g) { return g.substr(g.find("\n\n")); };
        EXPECT_EQ(body(gift), body(again));
    }
}

// What a GIFT reader would take for a weight or a format marker is protected, and an
// answer holding "->" is named.
TEST(NvGift, ExportProtectsWeightsAndMarkers) {
    NvSandbox box;
    write_text(box.path("odd.def"),
               "Q=\n[html]<b> is bold in HTML.\nA=\n%50% off\n[plain] text\nH=\n[moodle] is a format.\n"
               "   indented help line\n\nQ=\nAn arrow?\nA=\na->b\n");
    ASSERT_EQ(box.nv({"compile", "-q", "odd.def"}).status, 0);
    ProgramOutcome out = box.nv({"export-gift", "odd.NV"});
    ASSERT_EQ(out.status, 0) << out.err;
    EXPECT_EQ(out.err, "nv: odd.NV: warning: an answer of question 2 holds \"->\", which GIFT "
                       "cannot escape: it may read back as a matching question\n");
    ASSERT_EQ(box.nv({"import", "-o", "back.def", "odd.gift"}).status, 0);
    ASSERT_EQ(box.nv({"compile", "-q", "back.def"}).status, 0);
    Texts back = texts_of(box.path("back.NV"));
    ASSERT_EQ(back.text.size(), 2u) << read_text(box.path("odd.gift"));
    using L = std::vector<std::string>;
    EXPECT_EQ(back.text[0], L{"[html]<b> is bold in HTML."});
    EXPECT_EQ(back.answers[0], (L{"%50% off", "[plain] text"}));
    EXPECT_EQ(back.help[0], (L{"[moodle] is a format.", "   indented help line"}));
    EXPECT_EQ(back.answers[1], L{"a->b"});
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
