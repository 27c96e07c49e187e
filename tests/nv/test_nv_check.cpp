// nv check names an author's typos: what the compiler takes in silence although the
// quiz it gives is wrong. One small definition per case, the warning's line and words;
// the database stays byte for byte what the batch compile writes, and norv's batch
// compile says nothing of them.
#include <gtest/gtest.h>

#include "tests/nv/nv_test_support.h"

namespace {

// Each copy must bring its own line end, since none is added between copies; a count of zero gives
// an empty string. The cases ask for 14 lines, one more than the 13 their warnings name.
std::string repeated(const std::string& line, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += line;
    return text;
}

// Each case sends one definition through three runs: nv check must give the warning, nv compile
// must repeat check's standard error exactly, and norv must compile it without that warning. The
// databases of the two compiles are then compared.
TEST(NvCheck, NamesTheTyposThatGiveAWrongQuiz) {
    // A complete question for the cases whose own lines define none, such as the time limits and
    // the macros.
    const std::string tail = "Q=\nLast?\nA=\nlast\n";
    struct Case {
        const char* what;
        std::string definition;
        const char* warning;   // the whole line on standard error, without "FILE:"
    } cases[] = {
        {"an unknown directive", "Z=\nQ=\nOne?\nA=\none\n",
         "1: warning: Unknown directive Z= read as a comment"},
        {"an unknown directive in a question", "Q=\nOne?\nB=\nA=\none\n",
         "3: warning: Unknown directive B= read as text"},
        {"a weight that is a word", "W=\nheavy\nQ=\nOne?\nA=\none\n",
         "2: warning: Weight \"heavy\" is not a number: read as 0, so the questions that follow "
         "count nothing"},
        {"a weight with letters after it", "W=\n3x\nQ=\nOne?\nA=\none\n",
         "2: warning: Weight \"3x\" is not a number: read as 3"},
        {"a time limit that is a word", "T=\nabc\n" + tail,
         "2: warning: Time limit \"abc\" is not a time (H:MM:SS, MM:SS or seconds): the quiz has "
         "no time limit"},
        {"a time limit with a unit", "T=\n45min\n" + tail,
         "2: warning: Time limit \"45min\" is not a time (H:MM:SS, MM:SS or seconds): read as 45 "
         "seconds"},
        {"a macro defined twice", "M=\nCITY\nParis\n\nM=\ncity\nRome\n\n" + tail,
         "6: warning: Macro city is defined again: its first definition holds"},
        {"an answer longer than the field", "Q=\nOne?\nA=\n" + std::string(51, 'x') + "\n",
         "4: warning: Accepted answer longer than the 50 characters of the answer field: nobody "
         "can type it"},
        {"an answer beginning with the selector", "Q=\nSpeed?\nA=\n/kmh\nkm/h\n",
         "4: warning: Accepted answer begins with the menu selector '/', which opens the menus as "
         "the first key of the answer field"},
        {"a question longer than the quiz shows", "Q=\n" + repeated("A line.\n", 14) + "A=\none\n",
         "1: warning: Question longer than the 13 lines the quiz shows: the student does not see "
         "the rest"},
        {"help longer than its window shows",
         "Q=\nOne?\nA=\none\nH=\n" + repeated("Help.\n", 14) + "\n" + tail,
         "1: warning: Help text longer than the 13 lines its window shows: the student does not "
         "see the rest"},
        {"a Latin-1 file", "Q=\nCaf\xE9?\nA=\ncaf\xE9\n",
         "2: warning: The file is not UTF-8 and was read as code page 437, but its byte E9h looks "
         "like a Latin-1 letter: save the file as UTF-8"},
        {"answers after an over-long line",
         "Q=\nOne?\nA=\n" + std::string(77, 'y') + "\nsecond\n\n" + tail,
         "6: warning: \"second\" is read as a comment: the line end of the over-long line before "
         "it ended the list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file names are the same in every case, so a new sandbox keeps one case's databases
        // from standing in for the next one's.
        NvSandbox box;
        write_text(box.path("typo.def"), c.definition);
        ProgramOutcome checked = box.nv({"check", "typo.def"});
        EXPECT_EQ(checked.status, 0) << checked.err;
        // The line end closes the match, so the warning must stop at its last word; other messages
        // may stand beside it.
        EXPECT_NE(checked.err.find("typo.def:" + std::string(c.warning) + "\n"), std::string::npos)
            << checked.err;
        // The leading space keeps a count such as 10 from matching.
        EXPECT_EQ(checked.out.find(" 0 warnings"), std::string::npos) << checked.out;

        // The database is the batch compile's, which says nothing of it.
        ProgramOutcome compiled = box.nv({"compile", "-q", "-o", "by_nv.NV", "typo.def"});
        EXPECT_EQ(compiled.status, 0) << compiled.err;
        EXPECT_EQ(compiled.err, checked.err);
        ProgramOutcome batch = box.norv({"-}typo.def"});
        EXPECT_EQ(batch.status, 0) << batch.err;
        // Skipping three characters drops the line number, as in "1: ", and searches for the words
        // from "warning:" on. This fits one-digit line numbers, which all the cases have.
        EXPECT_EQ(batch.err.find(c.warning + 3), std::string::npos) << batch.err;
        // norv writes typo.NV beside the definition and nv was sent to by_nv.NV, so neither
        // overwrites the other. An empty result means no difference was found.
        EXPECT_EQ(same_database_but_key(read_text(box.path("typo.NV")),
                                        read_text(box.path("by_nv.NV"))),
                  "");
    }
}

// The shipped definitions pass every check.
TEST(NvCheck, TheDemonstrationQuizzesAreClean) {
    NvSandbox box;
    for (const char* name : {"DEMO1.DEF", "DEMO2.DEF"}) {
        SCOPED_TRACE(name);
        write_text(box.path(name), read_text(dist_path(name)));
        ProgramOutcome o = box.nv({"check", name});
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.err, "");
        // The comma and space before the first zero keep 10 errors from passing as 0.
        EXPECT_NE(o.out.find(", 0 errors, 0 warnings\n"), std::string::npos) << o.out;
    }
}

}  // namespace
