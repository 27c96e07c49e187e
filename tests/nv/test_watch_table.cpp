// What nv watch takes from a score file as it grows: only whole records, plain or
// scrambled, read again when the file is replaced or removed; and the table it draws.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "nv/watch_table.h"
#include "formats/score_record.h"

namespace {

namespace fs = std::filesystem;

// A record as the writer lays it out (CR LF line ends on disk).
std::string record(const std::string& student, const std::string& score,
                   const std::string& termination, const std::string& admin = "") {
    // Pads the label to 22 columns before the value: "Final Score:" has 12 characters, so 10
    // blanks follow. A label longer than 22 would be cut by resize; the ones used here are all
    // shorter.
    auto line = [](const std::string& label, const std::string& value) {
        std::string l = label;
        l.resize(22, ' ');
        return l + value + "\r\n";
    };
    std::string r = line("Student Name:", student) + line("Database Name:", "Lab") +
                    line("Final Score:", score + "%") + line("Grade:", "A") +
                    line("Termination:", termination) + "\r\n" +
                    line("Started:", "Wednesday, September 7, 1994, 3:05:09 pm") +
                    line("Completed:", "Wednesday, September 7, 1994, 3:17:43 pm") +
                    line("Elapsed Time:", "00:12:34") + "\r\n";
    // An empty name leaves the whole line out instead of writing an empty value, so the table test
    // can bring in its first administrator with Eve.
    if (!admin.empty()) r += line("Administrator:", admin);
    r += line("Database File:", "/lab/lab.NV") + line("Total Questions:", "1") +
         line("Possible Points:", "1") + line("Points Awarded:", "1") +
         "\r\nAnswers:       1     2     3     4     5     6     7     8     9    10\r\n"
         "---------  ----- ----- ----- ----- ----- ----- ----- ----- ----- -----\r\n"
         "0001-0010 100.00\r\n\r\n" +
         std::string(70, '*') + "\r\n\r\n";
    return r;
}

// XOR with one byte undoes itself and treats each byte alone. The length stays the same and line
// ends are changed too, so a scrambled record can be cut at the same offset as a plain one.
std::string scrambled(const std::string& plain) {
    std::string out = plain;
    for (char& c : out) c = char(uint8_t(c) ^ SCORE_KEY_BYTE);
    return out;
}

// Owns a fresh directory and only names the score file in it. The file does not exist until the
// first append, which the missing-file check relies on.
struct ScratchFile {
    std::string dir, path;
    ScratchFile() {
        std::string pattern = (fs::temp_directory_path() / "norv-watch-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        dir = pattern;
        path = dir + "/lab.SCR";
    }
    ~ScratchFile() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the next watch_refresh. Appending an empty text still creates the file.
    void append(const std::string& bytes) const {
        std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
    }
};

std::vector<std::string> students(const WatchState& s) {
    std::vector<std::string> names;
    for (const ExportRecord& r : s.records) names.push_back(r.student);
    return names;
}

TEST(WatchTable, OnlyWholeRecordsPlainOrScrambled) {
    for (bool scramble : {false, true}) {
        SCOPED_TRACE(scramble ? "scrambled" : "plain");
        ScratchFile f;
        auto form = [&](const std::string& text) { return scramble ? scrambled(text) : text; };
        WatchState s;
        s.path = f.path;
        // The return value says whether there is something new to show, and a new problem counts:
        // the first look at a missing file gives true, the same look again false.
        EXPECT_TRUE(watch_refresh(s));   // missing: said once
        EXPECT_EQ(s.problem, "No such file or directory");
        EXPECT_FALSE(watch_refresh(s));

        f.append(form(record("Ann", "100.00", "Completed")));
        EXPECT_TRUE(watch_refresh(s));
        EXPECT_EQ(students(s), std::vector<std::string>{"Ann"});
        EXPECT_FALSE(watch_refresh(s));   // nothing new

        // A record written in two parts counts only once its closing line is there.
        const std::string bob = form(record("Bob", "50.00", "TIME LIMIT", "Mr Jones"));
        // The last 10 bytes are 6 asterisks and two CR LF pairs, so the first part ends after 64
        // of the 70 asterisks.
        const size_t cut = bob.size() - 10;   // inside the line of asterisks
        f.append(bob.substr(0, cut));
        EXPECT_FALSE(watch_refresh(s));
        EXPECT_EQ(s.records.size(), 1u);
        f.append(bob.substr(cut));
        EXPECT_TRUE(watch_refresh(s));
        EXPECT_EQ(students(s), (std::vector<std::string>{"Ann", "Bob"}));
        EXPECT_EQ(s.records[1].administrator, "Mr Jones");
        EXPECT_EQ(s.records[1].termination, "TIME LIMIT");
        // The state was never told which form to expect; it has to be recognised from the file's
        // bytes.
        EXPECT_EQ(s.scrambled, scramble);
    }
}

TEST(WatchTable, AReplacedOrRemovedFileIsReadAgain) {
    ScratchFile f;
    f.append(record("Ann", "100.00", "Completed") + record("Bob", "0.00", "ABORTED"));
    WatchState s;
    s.path = f.path;
    EXPECT_TRUE(watch_refresh(s));
    EXPECT_EQ(s.records.size(), 2u);
    // Decoding replaces the file by a new one: read from its start.
    const std::string fresh = f.dir + "/new.SCR";
    std::ofstream(fresh, std::ios::binary) << record("Cleo", "75.00", "Completed");
    // The rename swaps the file in one step, so the path is never missing in between. Ann and Bob
    // must go, not stay with Cleo added after them.
    fs::rename(fresh, f.path);
    EXPECT_TRUE(watch_refresh(s));
    EXPECT_EQ(students(s), std::vector<std::string>{"Cleo"});
    fs::remove(f.path);
    EXPECT_TRUE(watch_refresh(s));
    EXPECT_TRUE(s.records.empty());
    EXPECT_FALSE(s.problem.empty());
    fs::create_directory(f.path);
    // A directory under the score file's name is a different problem from a missing file, so the
    // refresh reports a change again.
    EXPECT_TRUE(watch_refresh(s));
    EXPECT_EQ(s.problem, "is a directory");
    // The file's name in another case is found as norv would find it.
    fs::remove(f.path);
    std::ofstream(f.dir + "/LAB.scr", std::ios::binary) << record("Dan", "10.00", "Completed");
    EXPECT_TRUE(watch_refresh(s));
    EXPECT_EQ(students(s), std::vector<std::string>{"Dan"});
    EXPECT_EQ(s.found, f.dir + "/LAB.scr");
}

TEST(WatchTable, NewestFirstWithCountsAndAverage) {
    ScratchFile f;
    WatchState s;
    s.path = f.path;
    // Creates an empty file: that is no problem to report, just a table with a title, the headings
    // and no rows.
    f.append("");
    ASSERT_TRUE(watch_refresh(s));
    EXPECT_EQ(watch_table(s, 200, 0),
              (std::vector<std::string>{
                  "lab.SCR: no records yet",
                  "Student              Score   Grade  Termination Elapsed   Started"}));

    f.append(record("Ann", "100.00", "Completed") + record("Ren\xC3\xA9 Dupont", "50.00", "ABORTED") +
             record("", "33.33", "Completed"));
    // The average takes in the aborted quiz as well: (100.00 + 50.00 + 33.33) / 3 = 61.11, while
    // only two records count as completed. A row limit of 0 shows all three.
    ASSERT_TRUE(watch_refresh(s));
    std::vector<std::string> table = watch_table(s, 200, 0);
    ASSERT_EQ(table.size(), 5u);
    EXPECT_EQ(table[0], "lab.SCR: 3 records, 2 completed, average score 61.11%");
    EXPECT_EQ(table[2], "(no name)            33.33%  A      Completed   00:12:34  1994-09-07 15:05");
    // The é is two bytes but one column: the name fills 11 columns and gets 10 blanks, so the
    // score still starts in column 21.
    EXPECT_EQ(table[3], "René Dupont          50.00%  A      ABORTED     00:12:34  1994-09-07 15:05");
    EXPECT_EQ(table[4], "Ann                  100.00% A      Completed   00:12:34  1994-09-07 15:05");

    // The administrator column comes with the first record that has one; rows and width
    // are cut to what the screen holds.
    f.append(record("Eve", "0.00", "CLEARED", "Mr Jones"));
    ASSERT_TRUE(watch_refresh(s));
    // Two of the four records fit, after the title and the headings. Student takes 21 columns and
    // Administrator 17, which leaves 2 of the 40 for the score.
    table = watch_table(s, 40, 2);
    ASSERT_EQ(table.size(), 4u);
    EXPECT_EQ(table[1], "Student              Administrator    Sc");
    EXPECT_EQ(table[2], "Eve                  Mr Jones         0.");
    EXPECT_EQ(table[3].rfind("(no name)", 0), 0u);
    // Bytes can stand for columns here because the row with the é is not among the two shown.
    for (const std::string& line : table) EXPECT_LE(line.size(), 40u) << line;
}

// Long kept in memory: only the counts and the newest records. The whole table, as
// printed without a terminal, reads the older records again from the file, a stretch
// at a time, and lists every record newest first.
TEST(WatchTable, ManyRecordsKeepOnlyWhatTheTableShows) {
    for (bool scramble : {false, true}) {
        SCOPED_TRACE(scramble ? "scrambled" : "plain");
        ScratchFile f;
        const size_t n = 2 * WATCH_KEPT_RECORDS + 345;
        std::string bytes;
        for (size_t i = 0; i < n; ++i)
            bytes += record("S" + std::to_string(i), i % 2 ? "50.00" : "100.00", i % 3 ? "Completed" : "ABORTED");
        f.append(scramble ? scrambled(bytes) : bytes);
        WatchState s;
        s.path = f.path;
        ASSERT_TRUE(watch_refresh(s));
        EXPECT_EQ(s.counts.records, n);
        EXPECT_EQ(s.counts.completed, n - (n + 2) / 3);
        ASSERT_EQ(s.records.size(), WATCH_KEPT_RECORDS);
        EXPECT_EQ(s.records.back().student, "S" + std::to_string(n - 1));
        EXPECT_EQ(watch_table(s, 200, 2)[0], "lab.SCR: 2345 records, 1563 completed, average score 75.01%");

        char* text = nullptr;
        size_t size = 0;
        FILE* out = open_memstream(&text, &size);
        ASSERT_TRUE(print_watch_table(s, out, false));
        std::fclose(out);
        std::string printed(text, size);
        std::free(text);
        std::vector<std::string> lines;
        for (size_t at = 0, lf; (lf = printed.find('\n', at)) != std::string::npos; at = lf + 1)
            lines.push_back(printed.substr(at, lf - at));
        ASSERT_EQ(lines.size(), n + 4);   // the header, the columns, the rows, the foot
        EXPECT_EQ(lines[0], watch_table(s, 200, 2)[0]);
        EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()), watch_foot(s, 1000));
        for (size_t i = 0; i < n; ++i)
            ASSERT_EQ(lines[2 + i].substr(0, lines[2 + i].find(' ')), "S" + std::to_string(n - 1 - i))
                << "row " << i;
    }
}

// A 1 GiB sparse tail of zeros (one line without an end) costs no memory, and a record
// written after it on a line of its own is taken.
TEST(WatchTable, AHugeTailTakesNoMemory) {
    ScratchFile f;
    f.append(record("Ann", "100.00", "Completed"));
    ASSERT_EQ(truncate(f.path.c_str(), off_t(1) << 30), 0);
    WatchState s;
    s.path = f.path;
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    ASSERT_TRUE(watch_refresh(s));
    getrusage(RUSAGE_SELF, &after);
    EXPECT_EQ(s.counts.records, 1u);
    EXPECT_EQ(s.size, uint64_t(1) << 30);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 16 * 1024) << "KiB of peak memory grown";
    f.append("\r\n" + record("Bob", "50.00", "Completed"));
    ASSERT_TRUE(watch_refresh(s));
    EXPECT_EQ(students(s), (std::vector<std::string>{"Ann", "Bob"}));
}

// A writer stopped half-way leaves a record without its end; the record written after
// it is its own row, not taken as the cut-off one's.
TEST(WatchTable, ARecordAfterACutOffOneIsItsOwn) {
    ScratchFile f;
    const std::string ann = record("Ann", "100.00", "Completed");
    f.append(ann.substr(0, ann.find("Grade:") + 3));
    WatchState s;
    s.path = f.path;
    watch_refresh(s);
    EXPECT_EQ(s.counts.records, 0u);
    f.append(record("Bob", "50.00", "TIME LIMIT"));
    ASSERT_TRUE(watch_refresh(s));
    EXPECT_EQ(students(s), (std::vector<std::string>{"Ann", "Bob"}));
    EXPECT_EQ(s.records[1].score, "50.00");
    EXPECT_EQ(s.records[1].termination, "TIME LIMIT");
    EXPECT_EQ(s.records[0].score, "100.00");
    EXPECT_EQ(s.records[0].termination, "");
}

}  // namespace
