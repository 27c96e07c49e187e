// The help builder: the file it writes and the sources it refuses.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs the helpbuild program as a child process on small source texts and checks its exit status,
// its messages and the bytes it writes. Most tests go through build(), which stores the source in
// a temporary directory, runs the program there and returns its status with its standard error.
// For a good source, read_index() decodes the header and the index of the output, and
// topic_lines() uses an entry's offset and line count to fetch the text. A refused source must
// give status 1 and leave no new output.
const std::string BUILDER = std::string(NORV_BUILD_DIR) + "/tools/helpbuild";

// status is the exit code, or -1 when the child did not exit normally; errors is all it wrote to
// standard error.
struct BuildResult {
    int status;
    std::string errors;
};

std::string temp_dir() {
    std::string pattern = "/tmp/helpbuild-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable buffer with its own
    // terminating NUL.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    return mkdtemp(name.data()) ? name.data() : "";
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Runs the builder on the source text; the output goes to dir/NORV.HLP.
BuildResult build(const std::string& dir, const std::string& source) {
    std::string source_path = dir + "/help.txt";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the child is started to read it.
    std::ofstream(source_path, std::ios::binary) << source;
    std::string errors_path = dir + "/errors";
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(errors_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        std::string out = dir + "/NORV.HLP";
        execl(BUILDER.c_str(), "helpbuild", source_path.c_str(), out.c_str(), (char*)nullptr);
        // Reached only if execl fails. _exit skips the exit handlers and stream buffers copied
        // from the test process, and 127 cannot be mistaken for the 0 or 1 that the tests expect.
        _exit(127);
    }
    int status = 0;
    // The error log is complete only once the child has ended, so the wait must come before
    // read_file.
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(errors_path)};
}

// Low byte first. Without the uint8_t casts a byte such as 8Eh would be sign-extended where char
// is signed and spoil the result.
int u16(const std::string& b, size_t at) { return uint8_t(b[at]) | uint8_t(b[at + 1]) << 8; }
// The cast comes before the shift because u16 returns int, and a high half of 8000h or more would
// not fit in one after shifting.
uint32_t u32(const std::string& b, size_t at) { return uint32_t(u16(b, at)) | uint32_t(u16(b, at + 2)) << 16; }

// One index record: 4 bytes of offset from the start of the file, 2 of line count, 2 of width,
// then the name and its NUL. "Apple" therefore takes 8 + 6 = 14 bytes.
struct Entry {
    uint32_t offset;
    int lines;
    int width;
    std::string name;
};

// The header holds the size of the index in bytes, then the number of topics. Records vary in
// length with their names, so they can only be walked in order from byte 4.
std::vector<Entry> read_index(const std::string& b) {
    std::vector<Entry> entries;
    size_t at = 4;
    for (int i = 0; i < u16(b, 2); ++i) {
        Entry e{u32(b, at), int16_t(u16(b, at + 4)), int16_t(u16(b, at + 6)), ""};
        at += 8;
        while (b[at] != 0) e.name.push_back(b[at++]);
        ++at;
        entries.push_back(e);
    }
    // The walk must end exactly where the header says the index does. The check is an EXPECT
    // because an ASSERT returns without a value and so cannot be used in a function that returns
    // one.
    EXPECT_EQ(at, size_t(4 + u16(b, 0)));
    return entries;
}

// The lines of a topic as stored, each checked for its CR LF.
std::vector<std::string> topic_lines(const std::string& b, const Entry& e) {
    std::vector<std::string> lines;
    size_t at = e.offset;
    for (int i = 0; i < e.lines; ++i) {
        size_t end = b.find("\r\n", at);
        EXPECT_NE(end, std::string::npos);
        // Stops at the first missing line end; going on would compute the next start from npos.
        if (end == std::string::npos) break;
        lines.push_back(b.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

TEST(HelpBuild, WritesTheHelpFileFormat) {
    std::string dir = temp_dir();
    BuildResult run = build(dir,
                    "@# topics in any order\n"
                    "@topic Zebra\n"
                    "@title Café \xe2\x94\x80 résumé\n"   // é and the box line in UTF-8
                    "plain\ttab\n"
                    "\n"
                    "@@at sign\n"
                    "\n\n"                                // trailing blank lines are dropped
                    "@topic Apple\r\n"
                    "@width 50\r\n"
                    "@centre centred\r\n"
                    "@bold bold\r\n"
                    "@reverse reverse  \r\n"
                    "@topic apple\n"
                    "lower case sorts after upper case\n"
                    "@topic \xc3\x84rger\n"               // Ä is 8E: after the ASCII names
                    "x\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    std::string b = read_file(dir + "/NORV.HLP");
    std::vector<Entry> index = read_index(b);
    ASSERT_EQ(index.size(), 4u);
    // The order is by byte value and case counts: A is 41h, Z 5Ah, a 61h and Ä 8Eh. "Apple" and
    // "apple" are therefore two topics, not a repeated one.
    EXPECT_EQ(index[0].name, "Apple");
    EXPECT_EQ(index[1].name, "Zebra");
    EXPECT_EQ(index[2].name, "apple");
    EXPECT_EQ(index[3].name, "\x8Erger");

    EXPECT_EQ(index[0].lines, 3);
    EXPECT_EQ(index[0].width, 50);   // given, wider than the text
    // Each directive becomes a tilde and a letter before the text. The CR of the source line and
    // the blanks after "reverse" are gone.
    EXPECT_EQ(topic_lines(b, index[0]), (std::vector<std::string>{"~Ccentred", "~Bbold", "~Rreverse"}));

    EXPECT_EQ(index[1].lines, 4);
    // é becomes 82h and the box line C4h, one byte each. "plain" ends at column 5, so its tab
    // gives three spaces; the blank line between texts stays, and @@ gives a single @.
    EXPECT_EQ(topic_lines(b, index[1]),
              (std::vector<std::string>{"~TCaf\x82 \xC4 r\x82sum\x82", "plain   tab", "", "@at sign"}));
    // The title is stored in 15 bytes, 2 of them the mark, which leaves 13; "plain   tab" has only
    // 11.
    EXPECT_EQ(index[1].width, 13);   // the longest line, without the kind mark
    EXPECT_EQ(index[2].width, int(std::string("lower case sorts after upper case").size()));
    // The texts follow the index; the last line ends the file.
    EXPECT_EQ(index[0].offset, uint32_t(4 + u16(b, 0)));
    EXPECT_EQ(b.substr(b.size() - 3), "x\r\n");
    // The first LF of the whole file must belong to the first CR LF. The search covers the index
    // too, so a topic with ten lines or a width of 10 would put a 0Ah byte there and fail this
    // check.
    EXPECT_EQ(b.find('\n'), b.find("\r\n") + 1);
}

// A tab reaches the next multiple of 8 columns on the screen, whatever the bytes of the
// UTF-8 source before it.
TEST(HelpBuild, TabsCountScreenColumns) {
    std::string dir = temp_dir();
    BuildResult run = build(dir, "@topic Tabs\n\xc3\xa9\tone\n\xe2\x94\x80\xe2\x94\x80\tx\t\xc3\xa9\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    std::string b = read_file(dir + "/NORV.HLP");
    std::vector<Entry> index = read_index(b);
    ASSERT_EQ(index.size(), 1u);
    // é fills one column, so the tab adds 7 spaces to reach 8. Two box characters leave 6; x then
    // ends at column 9, the next tab adds 7 to reach 16, and the last é makes the width 17.
    EXPECT_EQ(topic_lines(b, index[0]),
              (std::vector<std::string>{"\x82" + std::string(7, ' ') + "one",
                                        "\xC4\xC4" + std::string(6, ' ') + "x" + std::string(7, ' ') + "\x82"}));
    EXPECT_EQ(index[0].width, 17);
}

TEST(HelpBuild, LongestLinesThatFit) {
    std::string dir = temp_dir();
    std::string text76(76, 'w');
    // Everything here sits on its limit: 76 columns of plain text, a title of 75 that is stored as
    // 77 with its mark, and a given width of 76.
    BuildResult run = build(dir, "@topic Wide\n" + text76 + "\n@title " + std::string(75, 't') + "\n@width 76\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    std::vector<Entry> index = read_index(read_file(dir + "/NORV.HLP"));
    ASSERT_EQ(index.size(), 1u);
    EXPECT_EQ(index[0].width, 76);
}

// Two limits are at work: a stored line may have 77 characters, mark included, and the window 76
// columns. A plain line of 77 passes the first and fails the second, while a title of 76 is stored
// as 78 and fails the first. The line number after "help.txt:" counts from the top of the source,
// "text line" from the topic's start.
TEST(HelpBuild, RefusesWhatTheHelpWindowCannotShow) {
    struct Case {
        const char* what;
        std::string source;
        std::vector<std::string> message;   // parts the message must hold
    } cases[] = {
        {"78-character line", "@topic Long Line\nshort\n" + std::string(78, 'x') + "\n",
         {"help.txt:3:", "topic \"Long Line\"", "text line 2", "78 characters", "77"}},
        {"title of 76 characters (78 in the file)", "@topic Title\n@title " + std::string(76, 't') + "\n",
         {"help.txt:2:", "topic \"Title\"", "78 characters"}},
        {"width of 77", "@topic Wide\n@width 77\ntext\n", {"help.txt:2:", "topic \"Wide\"", "77", "76"}},
        {"77-character plain line needs width 77", "@topic Wide Text\n" + std::string(77, 'x') + "\n",
         {"help.txt:2:", "topic \"Wide Text\"", "77 columns", "76"}},
        {"width that is no number", "@topic W\n@width wide\ntext\n", {"help.txt:2:", "@width"}},
        {"topic without text", "@topic Empty\n\n\n@topic Full\ntext\n", {"help.txt:1:", "\"Empty\" has no text"}},
        {"topic defined twice", "@topic Twice\na\n@topic Other\nb\n@topic Twice\nc\n",
         {"help.txt:5:", "\"Twice\"", "already defined at line 1"}},
        {"line beginning with a tilde", "@topic T\n~Xhidden\n", {"help.txt:2:", "'~'"}},
        {"unknown directive", "@topic T\n@colour red\n", {"help.txt:2:", "@colour"}},
        {"text before the first topic", "stray text\n@topic T\ntext\n", {"help.txt:1:", "before the first @topic"}},
        {"character the PC set lacks", "@topic T\nprice \xe2\x82\xac 5\n", {"help.txt:2:", "U+20AC"}},
        {"not UTF-8", "@topic T\nbad \xff byte\n", {"not UTF-8"}},
        {"no topics", "@# nothing\n", {"no @topic"}},
        {"topic name too long", "@topic " + std::string(77, 'n') + "\ntext\n", {"help.txt:1:", "77 characters"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh directory for each case, so that neither an output nor a leftover of an earlier
        // case can affect the checks below.
        std::string dir = temp_dir();
        BuildResult run = build(dir, c.source);
        EXPECT_EQ(run.status, 1);
        for (const std::string& part : c.message) EXPECT_NE(run.errors.find(part), std::string::npos) << run.errors;
        EXPECT_FALSE(exists(dir + "/NORV.HLP"));
        // Nothing else is left behind either (a temporary file).
        EXPECT_EQ(system(("test $(ls -A " + dir + " | wc -l) -eq 2").c_str()), 0);
    }
}

// The second build uses the same directory and output path, so a builder that emptied or replaced
// the output before checking the source would be caught here.
TEST(HelpBuild, RefusalKeepsAnExistingFile) {
    std::string dir = temp_dir();
    ASSERT_EQ(build(dir, "@topic Good\ntext\n").status, 0);
    std::string before = read_file(dir + "/NORV.HLP");
    EXPECT_EQ(build(dir, "@topic Bad\n" + std::string(80, 'x') + "\n").status, 1);
    EXPECT_EQ(read_file(dir + "/NORV.HLP"), before);
}

TEST(HelpBuild, FilesThatCannotBeReadOrWritten) {
    // Runs the builder on the given paths, standard error to dir/errors.
    auto run = [](const std::string& dir, const std::string& source, const std::string& out) {
        std::string errors_path = dir + "/errors";
        pid_t pid = fork();
        if (pid == 0) {
            int fd = open(errors_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 2);
            execl(BUILDER.c_str(), "helpbuild", source.c_str(), out.c_str(), (char*)nullptr);
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return BuildResult{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(errors_path)};
    };
    std::string dir = temp_dir();
    std::ofstream(dir + "/help.txt", std::ios::binary) << "@topic Good\ntext\n";
    // This directory serves both as a source that cannot be read and as an output that cannot be
    // replaced.
    mkdir((dir + "/sub").c_str(), 0700);
    struct Case {
        std::string source, out, message;
    };
    const Case cases[] = {
        {dir + "/missing.txt", dir + "/NORV.HLP", "cannot read " + dir + "/missing.txt: No such file"},
        {dir + "/sub", dir + "/NORV.HLP", "cannot read " + dir + "/sub: Is a directory"},
        {dir + "/help.txt", dir + "/none/NORV.HLP", "cannot write " + dir + "/none/NORV.HLP: No such file"},
        {dir + "/help.txt", dir + "/sub", "cannot write " + dir + "/sub: Is a directory"},
    };
    for (const Case& c : cases) {
        // The error log is truncated at each run, so the message found below comes from this case
        // alone.
        BuildResult r = run(dir, c.source, c.out);
        EXPECT_EQ(r.status, 1) << c.source << " -> " << c.out;
        EXPECT_NE(r.errors.find("helpbuild: " + c.message), std::string::npos) << r.errors;
    }
    // Nothing was left behind: the source, the directory and the error log only.
    EXPECT_EQ(system(("test $(ls -A " + dir + " | wc -l) -eq 3").c_str()), 0);
    EXPECT_FALSE(exists(dir + "/NORV.HLP"));
}

}  // namespace
