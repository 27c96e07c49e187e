// nv report on a class whose figures are known by construction: eight students, five
// questions answered right by 8, 6, 4, 2 and 0 of them, the fourth only by the best two,
// a wrong answer two students share. The figures, the three forms (text, CSV, HTML
// drawn by a real browser), bad input and records cut off.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sys/wait.h>

#include "nv/watch_table.h"
#include "scores/class_report.h"
#include "scores/score_file.h"
#include "tests/nv/nv_test_support.h"

namespace {

const char* const DEFINITION = "N=\nKnown Class\nF=\nclass\nV=\nG=\n90 A\n50 B\n0 F\n"
                               "Q=\nAlways right?\nA=\nyes\n"
                               "Q=\nThree in four?\nA=\nparis\n"
                               "Q=\nHalf?\nA=\nrome\n"
                               "Q=\nOnly the best?\nA=\noslo\n"
                               "Q=\nNobody?\nA=\nnever\n";

// Student i (0-7) answers right the first 4 - i / 2 questions (at least the first), the
// others wrong; the last student leaves the fifth unanswered and ran out of time.
ScoreRecord student(const std::string& score_file, int i, bool scrambled) {
    const char* right[] = {"yes", "paris", "rome", "oslo", "never"};
    int rights = std::max(1, 4 - i / 2);
    ScoreRecord r;
    r.student = "Student " + std::to_string(i + 1);
    r.title = "Known Class";
    char score[16];
    std::snprintf(score, sizeof score, "%d.00%%", rights * 20);
    r.final_score = score;
    r.grade = rights * 20 >= 50 ? "B" : "F";
    r.termination = i == 7 ? "TIME LIMIT" : "Completed";
    r.started = 946771205;
    r.elapsed = uint32_t(100 * (i + 1));
    r.completed = r.started + r.elapsed;
    r.database_path = "/srv/quiz/class.NV";
    r.question_count = 5;
    r.possible_points = 5;
    r.points = uint32_t(rights);
    r.keep_answers = true;
    for (int q = 0; q < 5; ++q) {
        if (q < rights) {
            r.cells.push_back("0.20");
            r.entered.push_back(right[q]);
        } else if (q == 4 && i == 7) {
            r.cells.push_back("???");
            r.entered.push_back("");
        } else {
            r.cells.push_back("---");
            r.entered.push_back(q == 1 ? "lyon" : q == 4 ? "often" : "wrong " + std::to_string(i));
        }
    }
    r.score_file = score_file;
    r.scrambled = scrambled;
    return r;
}

void write_class(const std::string& path, bool scrambled, int from = 0, int to = 8) {
    for (int i = from; i < to; ++i) ASSERT_TRUE(write_score_record(student(path, i, scrambled)));
}

TEST(ClassReport, FiguresOfAClassKnownByConstruction) {
    NvSandbox box;
    // Two files of one quiz, one of them scrambled: taken together.
    write_class(box.path("a.SCR"), false, 0, 5);
    write_class(box.path("b.SCR"), true, 5, 8);
    ClassReport r;
    ReportFault fault;
    ASSERT_TRUE(build_class_report({box.path("a.SCR"), box.path("b.SCR")}, r, &fault)) << fault.reason;
    EXPECT_EQ(r.tally.records, 8u);
    EXPECT_EQ(report_not_completed(r.tally), 1u);
    EXPECT_DOUBLE_EQ(report_mean(r.tally), 50.0);
    EXPECT_DOUBLE_EQ(report_median(r.tally), 50.0);
    EXPECT_NEAR(report_standard_deviation(r.tally), std::sqrt(500.0), 1e-9);
    EXPECT_DOUBLE_EQ(report_lowest(r.tally), 20.0);
    EXPECT_DOUBLE_EQ(report_highest(r.tally), 80.0);
    EXPECT_EQ(report_median_time(r.tally), 450u);
    // KR-20: k = 5, the sum of p q is 0.625, the variance of the counts right 1.25.
    EXPECT_NEAR(report_reliability(r), 0.625, 1e-9);
    ASSERT_EQ(r.questions.size(), 5u);
    const double facility[] = {100, 75, 50, 25, 0};
    const double discrimination[] = {0, 1, 1, 1, 0};
    for (size_t q = 0; q < 5; ++q) {
        SCOPED_TRACE("question " + std::to_string(q + 1));
        EXPECT_EQ(r.questions[q].presented, 8u);
        EXPECT_DOUBLE_EQ(question_facility(r.questions[q]), facility[q]);
        EXPECT_NEAR(question_discrimination(r.questions[q]), discrimination[q], 1e-9);
    }
    EXPECT_DOUBLE_EQ(question_unanswered(r.questions[4]), 12.5);
    auto common = common_wrong_answers(r.questions[1], 3);
    ASSERT_EQ(common.size(), 1u);
    EXPECT_EQ(common[0], (std::pair<std::string, uint64_t>{"lyon", 2}));
    common = common_wrong_answers(r.questions[4], 3);
    ASSERT_FALSE(common.empty());
    EXPECT_EQ(common[0], (std::pair<std::string, uint64_t>{"often", 7}));
    EXPECT_EQ(score_histogram(r.tally), (std::vector<uint64_t>{0, 0, 2, 0, 2, 0, 2, 0, 2, 0}));

    // Fewer than five records: no reliability.
    write_class(box.path("small.SCR"), false, 0, 4);
    ASSERT_TRUE(build_class_report({box.path("small.SCR")}, r, &fault));
    EXPECT_TRUE(std::isnan(report_reliability(r)));
}

// The upper and lower groups are 27 % of the class: with ties at a bound, the tied
// records count in part, so that the group has its size.
TEST(ClassReport, TiedScoresAtAGroupsBoundCountInPart) {
    NvSandbox box;
    // Ten students: 27 % is 3. Four score 100 % (right on question 1 and 2), six score
    // 50 % (right on question 1 only, wrong on 2 except one who is right on 2 and wrong on 1).
    for (int i = 0; i < 10; ++i) {
        ScoreRecord r = student(box.path("tie.SCR"), 0, false);
        r.question_count = 2;
        bool top = i < 4;
        r.final_score = top ? "100.00%" : "50.00%";
        r.cells = {top || i != 9 ? "0.50" : "---", top || i == 9 ? "0.50" : "---"};
        r.entered = {"a", "b"};
        ASSERT_TRUE(write_score_record(r));
    }
    ClassReport r;
    ASSERT_TRUE(build_class_report({box.path("tie.SCR")}, r, nullptr));
    // Upper: 3 of the four at 100 % (all right on both). Lower: 3 of the six at 50 %,
    // each counting 1/2: of question 2, the six got 1 right, so the lower facility is 1/6.
    EXPECT_NEAR(question_discrimination(r.questions[1]), 1.0 - 1.0 / 6.0, 1e-9);
    EXPECT_NEAR(question_discrimination(r.questions[0]), 1.0 - 5.0 / 6.0, 1e-9);
}

TEST(NvReport, TheTableFitsEightyColumnsAndNamesTheQuestions) {
    NvSandbox box;
    write_text(box.path("class.def"), DEFINITION);
    ASSERT_EQ(box.nv({"compile", "-q", "class.def"}).status, 0);
    write_class(box.path("class.SCR"), true);
    ProgramOutcome o = box.nv({"report", "--db", "class.NV", "class.SCR"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    const std::string& t = o.out;
    for (const char* expected :
         {"Class report: Known Class\n", "Records:      8 (1 ended otherwise: 1 TIME LIMIT)\n",
          "Scores:       mean 50.00 %, median 50.00 %, standard deviation 22.36\n",
          "              lowest 20.00 %, highest 80.00 %\n", "Median time:  00:07:30\n",
          "Grades:       A 0, B 4, F 4\n", "Reliability:  0.62 (KR-20)\n",
          "  1 Always right?                                8  100.0 %      0.0 %     0.00\n",
          "  2 Three in four?                               8   75.0 %      0.0 %     1.00\n",
          "      wrong: \"lyon\" 2\n",
          "  4 Only the best?                               8   25.0 %      0.0 %     1.00\n",
          "  5 Nobody?                                      8    0.0 %     12.5 %     0.00\n"})
        EXPECT_NE(t.find(expected), std::string::npos) << expected << "\n" << t;
    size_t start = 0;
    while (start < t.size()) {
        size_t end = t.find('\n', start);
        EXPECT_LE(end - start, 79u) << t.substr(start, end - start);
        start = end + 1;
    }
    // Without --db: questions by number, grades as found.
    o = box.nv({"report", "class.SCR"});
    EXPECT_NE(o.out.find("  3 Question 3 "), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("Grades:       B 4, F 4\n"), std::string::npos) << o.out;
}

TEST(NvReport, CsvOfTheQuestionTable) {
    NvSandbox box;
    write_text(box.path("class.def"), DEFINITION);
    ASSERT_EQ(box.nv({"compile", "-q", "class.def"}).status, 0);
    write_class(box.path("class.SCR"), false);
    // A wrong answer a spreadsheet would take as a formula.
    ScoreRecord formula = student(box.path("class.SCR"), 7, false);
    formula.entered[1] = "=1+1";
    ASSERT_TRUE(write_score_record(formula));
    ASSERT_EQ(box.nv({"report", "-o", "r.csv", "--db", "class.NV", "class.SCR"}).status, 0);
    std::string csv = read_text(box.path("r.csv"));
    EXPECT_EQ(csv.substr(0, csv.find("\r\n")),
              "\"Question\",\"Text\",\"Presented\",\"Right\",\"Wrong\",\"Unanswered\",\"Facility\","
              "\"Unanswered share\",\"Discrimination\",\"Wrong answer 1\",\"Count 1\",\"Wrong answer "
              "2\",\"Count 2\",\"Wrong answer 3\",\"Count 3\"");
    EXPECT_NE(csv.find("\r\n2,\"Three in four?\",9,6,3,0,66.67,0.00,"), std::string::npos) << csv;
    EXPECT_NE(csv.find(",\"lyon\",2,\"'=1+1\",1,"), std::string::npos) << csv;
}

// Where a real browser is at hand (chromium from Debian), the page is drawn to a
// picture: not blank, and the histogram's bars in their colour are on it.
TEST(NvReport, TheHtmlPageIsSelfContainedAndDrawn) {
    NvSandbox box;
    write_class(box.path("class.SCR"), false);
    ASSERT_EQ(box.nv({"report", "-o", "report.html", "class.SCR"}).status, 0);
    std::string html = read_text(box.path("report.html"));
    EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(html.find("<svg class=\"histogram\""), std::string::npos);
    for (const char* outside : {"<script", "src=", "href=", "url(", "@import"})
        EXPECT_EQ(html.find(outside), std::string::npos) << outside;

    const char* browsers[] = {"/usr/bin/chromium", "/usr/bin/chromium-browser"};
    const char* browser = nullptr;
    for (const char* b : browsers)
        if (access(b, X_OK) == 0) browser = b;
    if (browser == nullptr) GTEST_SKIP() << "no chromium: the page was not drawn";
    std::string png = box.path("report.png");
    std::string command = std::string(browser) + (geteuid() == 0 ? " --no-sandbox" : "") +
                          " --headless --disable-gpu --disable-quic --no-first-run"
                          " --disable-background-networking --disable-component-update"
                          " --disable-sync --user-data-dir=" + box.path("profile") +
                          " --window-size=900,700 --screenshot=" + png + " file://" +
                          box.path("report.html") + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    // The picture's pixels, read by a short script: how many are the bars' blue and how
    // many differ from white.
    std::string script = box.path("pixels.py");
    write_text(script,
               "import sys, zlib, struct\n"
               "d = open(sys.argv[1], 'rb').read()\n"
               "assert d[:8] == b'\\x89PNG\\r\\n\\x1a\\n'\n"
               "i, idat, w, h, bpp = 8, b'', 0, 0, 0\n"
               "while i < len(d):\n"
               "    n, t = struct.unpack('>I4s', d[i:i+8]); c = d[i+8:i+8+n]; i += 12 + n\n"
               "    if t == b'IHDR':\n"
               "        w, h, depth, ctype = struct.unpack('>IIBB', c[:10]); bpp = 4 if ctype == 6 else 3\n"
               "    elif t == b'IDAT': idat += c\n"
               "raw = zlib.decompress(idat); stride = w * bpp; prev = bytearray(stride); rows = []\n"
               "for y in range(h):\n"
               "    f = raw[y*(stride+1)]; line = bytearray(raw[y*(stride+1)+1:(y+1)*(stride+1)])\n"
               "    for x in range(stride):\n"
               "        a = line[x-bpp] if x >= bpp else 0; b = prev[x]; c = prev[x-bpp] if x >= bpp else 0\n"
               "        if f == 1: line[x] = (line[x] + a) & 255\n"
               "        elif f == 2: line[x] = (line[x] + b) & 255\n"
               "        elif f == 3: line[x] = (line[x] + (a + b) // 2) & 255\n"
               "        elif f == 4:\n"
               "            p = a + b - c; pa, pb, pc = abs(p-a), abs(p-b), abs(p-c)\n"
               "            line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255\n"
               "    rows.append(line); prev = line\n"
               "blue = other = 0\n"
               "for line in rows:\n"
               "    for x in range(0, stride, bpp):\n"
               "        r, g, b = line[x], line[x+1], line[x+2]\n"
               "        if (r, g, b) == (0x2e, 0x6f, 0xd8): blue += 1\n"
               "        elif (r, g, b) != (255, 255, 255): other += 1\n"
               "print(blue, other)\n");
    FILE* p = popen(("python3 " + script + " " + png).c_str(), "r");
    ASSERT_NE(p, nullptr);
    long blue = -1, other = -1;
    ASSERT_EQ(std::fscanf(p, "%ld %ld", &blue, &other), 2);
    pclose(p);
    EXPECT_GT(blue, 4 * 50 * 20) << "four bars of the histogram";
    EXPECT_GT(other, 1000) << "text and tables";
}

TEST(NvReport, BadInputIsNamedAndNothingIsWritten) {
    NvSandbox box;
    write_text(box.path("empty.SCR"), "");
    write_text(box.path("notes.SCR"), "Remember the milk.\n");
    write_class(box.path("good.SCR"), false);
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {{"report", "-o", "r.html", "empty.SCR"}, 1,
         "nv: empty.SCR: the file is empty: no record to report\n"},
        {{"report", "-o", "r.html", "notes.SCR"}, 1,
         "nv: notes.SCR: not a score file (it does not begin with \"Student Name:\")\n"},
        {{"report", "-o", "r.html", "good.SCR", "missing.SCR"}, 1,
         "nv: missing.SCR: cannot read: No such file or directory\n"},
        {{"report", "-o", "r.html", "--db", "none.NV", "good.SCR"}, 1, "nv: cannot read none.NV: No such file or directory\n"},
        {{"report"}, 2, "nv: no score file given\n"},
        {{"report", "--bogus", "good.SCR"}, 2, "nv: unknown option --bogus\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ProgramOutcome o = box.nv(c.args);
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.err.rfind(c.message, 0), 0u) << o.err;
        EXPECT_FALSE(std::ifstream(box.path("r.html")).good());
    }
}

// A record cut off in the middle (the end of a copy broken off, a full disk) is named and
// left out; the records after it count.
TEST(NvReport, ARecordCutOffIsNamedAndTheRestReported) {
    NvSandbox box;
    std::string first = score_record_bytes(student("", 0, false), false);
    std::string cut = score_record_bytes(student("", 1, false), false);
    cut.resize(cut.size() / 2);
    std::string rest;
    for (int i = 2; i < 8; ++i) rest += score_record_bytes(student("", i, false), false);
    write_text(box.path("cut.SCR"), first + cut + "\r\n" + rest);
    ProgramOutcome o = box.nv({"report", "cut.SCR"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "nv: cut.SCR: warning: record 2 (\"Student 2\") is cut off and left out of the "
                     "figures\n");
    EXPECT_NE(o.out.find("Records:      7 (1 ended otherwise: 1 TIME LIMIT)\n"), std::string::npos)
        << o.out;
    EXPECT_NE(o.out.find("Cut off:      1 left out of the figures\n"), std::string::npos) << o.out;
}

// nv watch's foot: the same class figures, for the lab while it fills the file.
TEST(NvReport, WatchShowsTheClassFiguresAtItsFoot) {
    NvSandbox box;
    write_class(box.path("class.SCR"), true);
    WatchState state;
    state.path = box.path("class.SCR");
    ASSERT_TRUE(watch_refresh(state));
    EXPECT_EQ(watch_foot(state, 200),
              (std::vector<std::string>{
                  "Class: mean 50.00%, median 50.00%, deviation 22.36, lowest 20.00%, highest 80.00%",
                  "Grades: B 4, F 4; median time 00:07:30"}));
    EXPECT_EQ(watch_foot(state, 40)[0].size(), 40u);
}

}  // namespace
