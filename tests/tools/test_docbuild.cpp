// The manual builder against the help builder: from one help source, the headings and
// lines of NORV.HLP and NORV.DOC agree.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The trailing slash lets a tool's bare name be appended. The result is a full path, which run()
// needs because execv does not search PATH.
const std::string TOOLS = std::string(NORV_BUILD_DIR) + "/tools/";

// Binary mode keeps each CR LF as it stands. A file that cannot be opened reads as an empty
// string.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct TempDir {
    std::string path;
    TempDir() {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array, not a
        // pointer to a literal.
        char name[] = "/tmp/docbuild-XXXXXX";
        path = mkdtemp(name) ? name : "";
    }
    ~TempDir() {
        // With an error code remove_all reports failure without throwing, which a destructor must
        // not do.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// Returns the exit status, 127 when the program could not be executed, or -1 when a signal ended
// it.
int run(const std::vector<std::string>& args) {
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // _exit skips the exit handlers and stream buffers the child inherited from the test
        // process.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Low byte first: 34h 12h gives 1234h. The casts keep bytes from 80h up from being sign-extended.
int u16(const std::string& b, size_t at) { return uint8_t(b[at]) | uint8_t(b[at + 1]) << 8; }

// The lines of the named topic in a help file (ASCII names and text only).
std::vector<std::string> help_file_topic(const std::string& b, const std::string& name) {
    // The count is at byte 2 and the entries start at byte 4: offset (4 bytes), line count (2),
    // two bytes skipped here, then the zero-terminated name. "Twice" takes 8 + 5 + 1 = 14 bytes.
    size_t at = 4;
    for (int i = 0; i < u16(b, 2); ++i) {
        uint32_t offset = uint32_t(u16(b, at)) | uint32_t(u16(b, at + 2)) << 16;
        int count = u16(b, at + 4);
        std::string entry = b.c_str() + at + 8;
        // Step on before comparing, so that continue already stands at the next entry.
        at += 8 + entry.size() + 1;
        if (entry != name) continue;
        std::vector<std::string> lines;
        size_t p = offset;
        // The count ends the topic, not a blank line, since empty lines belong to the text.
        for (int k = 0; k < count; ++k) {
            size_t end = b.find("\r\n", p);
            lines.push_back(b.substr(p, end - p));
            p = end + 2;
        }
        return lines;
    }
    return {};
}

std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream s(text);
    std::string line;
    while (std::getline(s, line)) lines.push_back(line);
    return lines;
}

// For an empty or all-blank string the search gives npos; min cuts that to the size, so substr
// returns "" and does not throw.
std::string trim_left(const std::string& s) { return s.substr(std::min(s.find_first_not_of(' '), s.size())); }

TEST(DocBuild, HeadingsAndLinesAgreeWithTheHelpFile) {
    TempDir temp;
    const std::string& dir = temp.path;
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // tools run.
    std::ofstream(dir + "/help.txt", std::ios::binary)
        << "@topic Twice\n"
           "@title First Heading\n"
           "name\tvalue\n"
           "\n"
           "@title Second Heading\n"
           "x\ty\tz\n"
           "@centre in the middle\n"
           "@topic Untitled\n"
           "text with no title\n";
    std::ofstream(dir + "/outline", std::ios::binary) << "@chapter Both\n@topic Twice\n@topic Untitled\n";
    ASSERT_EQ(run({TOOLS + "helpbuild", dir + "/help.txt", dir + "/NORV.HLP"}), 0);
    ASSERT_EQ(run({TOOLS + "docbuild", dir + "/outline", dir + "/help.txt", dir + "/NORV.DOC"}), 0);
    std::string manual = read_file(dir + "/NORV.DOC");
    EXPECT_EQ(manual.find('\t'), std::string::npos) << manual;

    std::vector<std::string> help = help_file_topic(read_file(dir + "/NORV.HLP"), "Twice");
    // Tabs are expanded to stops of 8: "value" starts at column 8, y at 8 and z at 16.
    ASSERT_EQ(help, (std::vector<std::string>{"~TFirst Heading", "name    value", "", "~TSecond Heading",
                                              "x       y       z", "~Cin the middle"}));
    // The manual's section: the first title as its heading, then every other line of the
    // help window in order, centred ones centred.
    std::vector<std::string> doc = split(manual);
    auto heading = std::find(doc.begin(), doc.end(), "First Heading");
    ASSERT_NE(heading, doc.end()) << manual;
    // The loop below reads as far as heading[2 + 5], so this keeps its indexes in range.
    ASSERT_GE(doc.end() - heading, 9);
    EXPECT_EQ(heading[1], std::string(13, '-'));
    EXPECT_EQ(heading[2], "");
    // help[0] is the title already matched as the heading; help[1] falls on heading[3], after the
    // underline and the blank line.
    for (size_t i = 1; i < help.size(); ++i) {
        std::string shown = help[i].rfind('~', 0) == 0 ? help[i].substr(2) : help[i];
        const std::string& line = heading[2 + i];
        EXPECT_EQ(trim_left(line), shown) << "help line " << i;
        if (help[i].rfind("~T", 0) == 0 || help[i].rfind("~C", 0) == 0) {
            // Centred in 76 columns: the 14 letters of "Second Heading" get (76 - 14) / 2 = 31
            // spaces, and so do the 13 of "in the middle", rounded down.
            EXPECT_EQ(line, std::string((76 - shown.size()) / 2, ' ') + shown);
        }
    }
    // A topic without a title is headed by its name.
    EXPECT_NE(manual.find("Untitled\n--------\n\ntext with no title\n"), std::string::npos) << manual;
}

TEST(DocBuild, RefusesTheHelpSourceTheHelpBuilderRefuses) {
    TempDir temp;
    const std::string& dir = temp.path;
    std::ofstream(dir + "/help.txt", std::ios::binary) << "@topic T\n@colour red\n";
    std::ofstream(dir + "/outline", std::ios::binary) << "@topic T\n";
    // Exactly 1 is expected, so a tool that cannot be started (127) or crashes (-1) does not pass
    // as a refusal.
    EXPECT_EQ(run({TOOLS + "helpbuild", dir + "/help.txt", dir + "/NORV.HLP"}), 1);
    EXPECT_EQ(run({TOOLS + "docbuild", dir + "/outline", dir + "/help.txt", dir + "/NORV.DOC"}), 1);
    EXPECT_NE(access((dir + "/NORV.DOC").c_str(), F_OK), 0);
}

}  // namespace
