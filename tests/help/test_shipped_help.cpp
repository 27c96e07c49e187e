// The help file the build puts beside norv: every topic the program asks for is in it,
// and every topic fits the help window.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "help/help.h"
#include "tests/help/help_test_support.h"
#include "winlib/console.h"
#include "winlib/screen.h"

namespace fs = std::filesystem;

namespace {

// Read in two ways below: byte by byte through read_index(), and through the help system with
// open_help_file().
const std::string HELP_FILE = std::string(NORV_DIST_DIR) + "/NORV.HLP";

// Binary mode keeps "\r\n" and the byte offsets as stored. A missing file gives an empty string,
// which callers must check for.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The string literals of a C++ source, comments left out.
std::vector<std::string> string_literals(const std::string& source) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < source.size()) {
        char c = source[i];
        if (c == '/' && i + 1 < source.size() && source[i + 1] == '/') {
            while (i < source.size() && source[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < source.size() && source[i + 1] == '*') {
            size_t end = source.find("*/", i + 2);
            i = end == std::string::npos ? source.size() : end + 2;
        } else if (c == '\'') {
            // Character constants are skipped because '"' would otherwise open a string. A
            // backslash moves two characters on, so an escaped quote does not end the constant.
            ++i;
            while (i < source.size() && source[i] != '\'') i += source[i] == '\\' ? 2 : 1;
            ++i;
        } else if (c == '"') {
            std::string literal;
            ++i;
            while (i < source.size() && source[i] != '"') {
                // An escape is kept as written, backslash included, and its second character is
                // taken unseen, so \" does not end the literal.
                if (source[i] == '\\' && i + 1 < source.size()) literal.push_back(source[i++]);
                literal.push_back(source[i++]);
            }
            ++i;
            out.push_back(literal);
        } else {
            ++i;
        }
    }
    return out;
}

// Every "~~Topic" literal in the program's sources (the tests left out).
std::set<std::string> topics_in_sources() {
    std::set<std::string> topics;
    fs::path root(NORV_SOURCE_DIR);
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        std::string name = it->path().filename().string();
        // Continuing alone would still descend into the directory, so recursion is turned off
        // before the iterator moves on.
        if (it->is_directory() && (name == "tests" || name.rfind("build", 0) == 0 || name[0] == '.')) {
            it.disable_recursion_pending();
            continue;
        }
        std::string ext = it->path().extension().string();
        if (!it->is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        for (const std::string& literal : string_literals(read_file(it->path().string())))
            if (literal.size() > 2 && literal.rfind("~~", 0) == 0) topics.insert(literal.substr(2));
    }
    return topics;
}

std::set<std::string> topics_of_the_design() {
    std::set<std::string> topics;
    std::ifstream in(std::string(NORV_TESTDATA) + "/topics.txt");
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#') topics.insert(line);
    return topics;
}

// Low byte first: 0x34 0x12 gives 0x1234. The uint8_t casts stop bytes from 0x80 up being
// sign-extended. The caller must make sure that both bytes exist.
int u16(const std::string& b, size_t at) { return uint8_t(b[at]) | uint8_t(b[at + 1]) << 8; }

struct Topic {
    std::string name;
    uint32_t offset;
    int lines;
    int width;
};

// The index, read independently of the help system.
std::vector<Topic> read_index(const std::string& b) {
    std::vector<Topic> topics;
    if (b.size() < 4) return topics;
    size_t at = 4;
    // The file starts with the index size and the topic count, two bytes each; the size does not
    // include these four bytes.
    size_t end = 4 + size_t(u16(b, 0));
    EXPECT_LE(end, b.size());
    // The 9 is the smallest entry, eight fixed bytes and the zero byte of an empty name. The count
    // is read as signed, so 0xFFFF gives no topics.
    for (int i = 0; i < int16_t(u16(b, 2)) && at + 9 <= end; ++i) {
        Topic t{"", uint32_t(u16(b, at)) | uint32_t(u16(b, at + 2)) << 16, int16_t(u16(b, at + 4)),
                int16_t(u16(b, at + 6))};
        // An entry is as long as its name needs: "Macros" takes 8 + 6 + 1 = 15 bytes.
        at += 8;
        while (at < end && b[at] != 0) t.name.push_back(b[at++]);
        ++at;
        topics.push_back(t);
    }
    // The entries must fill the index exactly; a wrong count or size shows up here.
    EXPECT_EQ(at, end);
    return topics;
}

TEST(ShippedHelp, HasEveryTopicTheProgramAsksFor) {
    std::string b = read_file(HELP_FILE);
    ASSERT_FALSE(b.empty()) << HELP_FILE;
    std::set<std::string> names;
    for (const Topic& t : read_index(b)) names.insert(t.name);

    std::set<std::string> wanted = topics_of_the_design();
    EXPECT_EQ(wanted.size(), 48u);
    std::set<std::string> in_sources = topics_in_sources();
    // An empty set would add nothing to wanted, and a scan that found no literals would go
    // unnoticed.
    EXPECT_FALSE(in_sources.empty());
    wanted.insert(in_sources.begin(), in_sources.end());
    for (const std::string& topic : wanted) EXPECT_TRUE(names.count(topic)) << "no help on \"" << topic << "\"";
}

TEST(ShippedHelp, EveryTopicFitsTheHelpWindow) {
    std::string b = read_file(HELP_FILE);
    std::vector<Topic> topics = read_index(b);
    ASSERT_FALSE(topics.empty());
    // The strict comparison rules out duplicate names as well as wrong order.
    for (size_t i = 1; i < topics.size(); ++i) EXPECT_LT(topics[i - 1].name, topics[i].name) << "index order";
    for (const Topic& t : topics) {
        SCOPED_TRACE(t.name);
        EXPECT_GE(t.lines, 1);
        // The window is four columns wider than the topic's width, so 76 is the widest that fits
        // 80 columns.
        EXPECT_LE(t.width + 4, 80);
        EXPECT_LE(int(t.name.size()) + 1, 77);
        size_t at = t.offset;
        for (int i = 0; i < t.lines; ++i) {
            // Lines are followed from the topic's offset, each starting just after the "\r\n" of
            // the one before. A missing line end stops the test, as there is no next line to find.
            size_t end = b.find("\r\n", at);
            ASSERT_NE(end, std::string::npos) << "line " << i + 1;
            std::string line = b.substr(at, end - at);
            EXPECT_EQ(line.find('\n'), std::string::npos) << "line " << i + 1;
            EXPECT_LE(line.size(), 77u) << "line " << i + 1;
            // A leading "~" and the character after it are not counted as shown: "~TAlpha" is 7
            // bytes but takes 5 columns.
            int shown = int(line.size()) - (line.rfind("~", 0) == 0 ? 2 : 0);
            // Lines up to 32 columns pass even when the topic's own width is smaller.
            EXPECT_LE(shown, std::max(t.width, 32)) << "line " << i + 1;
            at = end + 2;
        }
    }
}

// Each topic opens in its window through the help system itself, and the index lists them.
TEST(ShippedHelp, EveryTopicOpens) {
    start_test_screen();
    ASSERT_EQ(open_help_file(HELP_FILE, 25 - 8, true), 1);
    for (const Topic& t : read_index(read_file(HELP_FILE))) {
        snapshots().clear();
        // One snapshot is expected per key read: the first shows the window as opened, the second
        // comes after End, and Esc closes it.
        mem_console_push_keys({KC_END, KC_ESC});
        EXPECT_EQ(show_help(("~~" + t.name).c_str()), 1) << t.name;
        ASSERT_EQ(snapshots().size(), 2u);
        EXPECT_TRUE(snapshots()[0].contains(" Help "));
        EXPECT_FALSE(snapshots()[0].contains("Sorry"));
    }
    close_help();
    stop_test_screen();
}

}  // namespace
