// nv info: a compiled database described for people and for scripts, and the reader's
// reason when a file is not a usable database.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "formats/database_format.h"
#include "tests/nv/nv_test_support.h"

namespace {

// nv with its standard output on a pseudo-terminal (input from /dev/null): all it
// wrote there, once it has ended.
std::string nv_on_terminal(const NvSandbox& box, const std::vector<std::string>& args) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return "(no pty)";
    const std::string slave_name = ptsname(master);
    const std::string nv = dist_path("nv");
    pid_t pid = fork();
    if (pid == 0) {
        int slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
        int null = open("/dev/null", O_RDONLY);
        if (slave < 0 || null < 0 || chdir(box.work.c_str()) != 0) _exit(127);
        dup2(null, 0);
        dup2(slave, 1);
        close(slave);
        close(master);
        setenv("HOME", (box.root + "/home").c_str(), 1);
        setenv("TERM", "xterm", 1);
        std::vector<char*> argv{const_cast<char*>(nv.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(nv.c_str(), argv.data());
        _exit(127);
    }
    // The slave side closes when nv ends: the master then reads EIO after the rest.
    std::string out;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n > 0) out.append(buffer, size_t(n));
        else if (n < 0 && errno == EINTR) continue;
        else break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    return out;
}

// \x82 is the accented e of the DOS code page, and the l after it ends the escape because it is no
// hexadecimal digit. W= gives Italy a weight of 3 and the other two count 1 each, which makes the
// total of 5 expected below.
const char* QUIZ = "N=\nCapit\x82ls\nF=\ncapitals\nE=\nT=\n10:00\nL=\n2\nR=\nG=\n90 A\n50 B\n0 F\n"
                   "Q=\nFrance?\nA=\nParis\nH=\nOn the Seine.\n"
                   "Q=\nItaly?\nA=\nRome\nW=\n3\nQ=\nSpain?\nA=\nMadrid\n";

TEST(NvInfo, TextAndJsonDescribeTheDatabase) {
    NvSandbox box;
    write_text(box.path("capitals.def"), QUIZ);
    ASSERT_EQ(box.nv({"compile", "-q", "capitals.def"}).status, 0);

    ProgramOutcome text = box.nv({"info", "capitals.NV"});
    EXPECT_EQ(text.status, 0) << text.err;
    // Each line is searched for by itself, so their order is not checked. The line break at the
    // end of each one makes a longer value fail. The limit 10:00 is read as minutes and seconds.
    for (const char* line : {"  Title:           Capitéls\n", "  Score file:      capitals.SCR\n",
                             "  Score options:   Encrypted\n", "  Time limit:      00:10:00\n",
                             "  Mode lock:       Random\n",
                             "  Sample limit:    2 of 3, drawn at run time\n",
                             "  Questions:       3\n", "  Help texts:      1\n",
                             "  Total weight:    5\n",
                             "  Grades:          90.00% A; 50.00% B; 0.00% F;\n"})
        EXPECT_NE(text.out.find(line), std::string::npos) << line << text.out;

    // The same file is named twice to get two rows of output from one database.
    ProgramOutcome json = box.nv({"info", "--json", "capitals.NV", "capitals.NV"});
    EXPECT_EQ(json.status, 0);
    // One object per line, each valid JSON with the values above.
    ProgramRun check;
    // Python's json module serves as a parser independent of nv. The test fails where
    // /usr/bin/python3 is not installed.
    check.program = "/usr/bin/python3";
    check.args = {"-c",
                  "import json,sys\n"
                  "rows=[json.loads(l) for l in sys.stdin]\n"
                  "assert len(rows)==2, rows\n"
                  "r=rows[0]\n"
                  "assert r['title']=='Capit\\u00e9ls', r\n"
                  "assert r['score_file']=='capitals.SCR' and r['scrambled'] is True\n"
                  "assert r['time_limit']==600 and r['mode_lock']=='random'\n"
                  "assert r['sample_limit']==2 and r['questions']==3 and r['total_weight']==5\n"
                  "assert [g['grade'] for g in r['grades']]==['A','B','F']\n"
                  "assert r['grades'][1]['from_percent']==50.0\n"};
    // The output of nv becomes the script's standard input. A failed assert ends Python with a
    // nonzero status and its message lands in the error text shown below.
    check.input = ProgramInput::Text;
    check.input_text = json.out;
    ProgramOutcome parsed = run_program(check);
    EXPECT_EQ(parsed.status, 0) << parsed.err << json.out;
}

TEST(NvInfo, WhatIsNotAUsableDatabaseIsNamedWithTheReason) {
    NvSandbox box;
    write_text(box.path("capitals.def"), QUIZ);
    ASSERT_EQ(box.nv({"compile", "-q", "capitals.def"}).status, 0);
    // The answer length of the header set to 200.
    std::string bytes = read_text(box.path("capitals.NV"));
    bytes[DATABASE_PREFIX_SIZE + HEADER_AT_ANSWER_LENGTH] = char(200);
    bytes[DATABASE_PREFIX_SIZE + HEADER_AT_ANSWER_LENGTH + 1] = 0;
    write_text(box.path("long.NV"), bytes);
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {{"info", "long.NV"}, 1, "nv: long.NV: not a usable compiled database: answer_length 200 outside 5-40"},
        {{"info", "capitals.def"}, 1, "nv: capitals.def: not a usable compiled database: "},
        {{"info", "."}, 1, "nv: .: is a directory"},
        {{"info", "missing.NV"}, 1, "nv: missing.NV: cannot read: No such file or directory"},
        {{"info"}, 2, "nv: no database file given"},
        {{"info", "--xml", "capitals.NV"}, 2, "nv: unknown option --xml"},
    };
    const std::vector<std::string> before = box.entries();
    for (const Case& c : cases) {
        ProgramOutcome o = box.nv(c.args);
        EXPECT_EQ(o.status, c.status) << c.message;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    }
    EXPECT_EQ(box.entries(), before) << "nothing written";
    // A good file among bad ones is still described, and the status says one failed.
    ProgramOutcome mixed = box.nv({"info", "missing.NV", "capitals.NV"});
    EXPECT_EQ(mixed.status, 1);
    EXPECT_NE(mixed.out.find("capitals.NV\n  Title:"), std::string::npos);
}

// A title and a student's name holding escape sequences (one sets the
// window's title, one clears the screen): on a terminal nv info, nv list and nv watch
// show them as visible escapes; to a pipe the bytes are as they are.
TEST(NvInfo, ControlCharactersShowAsEscapesOnATerminal) {
    NvSandbox box;
    const std::string evil = "Evil\x1b]0;pwned\x07\x1b[2J";
    write_text(box.path("evil.def"), "N=\n" + evil + "\nF=\nevil\nQ=\nA?\nA=\na\n");
    ASSERT_EQ(box.nv({"compile", "-q", "evil.def"}).status, 0);
    std::string record = "Student Name:         Eve\x1b]0;owned\x07\r\nDatabase Name:        Lab\r\n"
                         "Final Score:          50.00%\r\nGrade:                B\r\n"
                         "Termination:          Completed\r\n\r\n"
                         "Elapsed Time:         00:01:00\r\n\r\nTotal Questions:      1\r\n\r\n" +
                         std::string(70, '*') + "\r\n\r\n";
    write_text(box.path("evil.SCR"), record);

    struct Case {
        std::vector<std::string> args;
        const char* shown;   // what the terminal shows of the text
    } cases[] = {
        {{"info", "evil.NV"}, "Evil\\033]0;pwned\\a\\033[2J"},
        {{"list", "evil.NV"}, "Evil\\033]0;pwned\\a\\033[2J"},
        {{"watch", "evil.SCR"}, "Eve\\033]0;owned\\a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const std::string shown = nv_on_terminal(box, c.args);
        EXPECT_EQ(shown.find('\x1b'), std::string::npos) << shown;
        EXPECT_EQ(shown.find('\x07'), std::string::npos) << shown;
        EXPECT_NE(shown.find(c.shown), std::string::npos) << shown;
        ProgramOutcome piped = box.nv(c.args);
        EXPECT_EQ(piped.status, 0) << piped.err;
        EXPECT_NE(piped.out.find('\x1b'), std::string::npos) << "unchanged in a pipe";
        EXPECT_EQ(piped.out.find("\\033"), std::string::npos);
    }
}

}  // namespace
