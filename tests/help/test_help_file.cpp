// Finding and loading the help file: its name, the search, the directory prompt, and
// damaged files.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "help/help.h"
#include "tests/help/help_test_support.h"
#include "platform/file_search.h"
#include "winlib/help_key.h"
#include "winlib/console.h"
#include "winlib/screen.h"

namespace {

std::string good_file() {
    return make_help_file({{"Alpha", {"~TAlpha", "first", "second"}, 40},
                           {"Beta", {"beta text"}, 40}});
}

void put16(std::string& bytes, size_t at, int value) {
    bytes[at] = char(value & 0xFF);
    bytes[at + 1] = char((value >> 8) & 0xFF);
}

void put32(std::string& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = char((value >> (8 * i)) & 0xFF);
}

class HelpFile : public ::testing::Test {
protected:
    void SetUp() override {
        start_test_screen();
        const char* path = getenv("PATH");
        saved_path = path ? path : "";
    }
    void TearDown() override {
        close_help();
        stop_test_screen();
        setenv("PATH", saved_path.c_str(), 1);
    }
    std::string saved_path;
};

TEST_F(HelpFile, FileNameFromTheProgramName) {
    EXPECT_EQ(help_file_name("NORV"), "NORV.HLP");
    EXPECT_EQ(help_file_name("NORV.EXE"), "NORV.HLP");
    EXPECT_EQ(help_file_name("norv"), "NORV.HLP");
    EXPECT_EQ(help_file_name("quiz.tool.exe"), "QUIZ.HLP");
    EXPECT_EQ(help_file_name("/opt/Norv/norv"), "/opt/Norv/NORV.HLP");
}

// Damaged files never crash: either help is unavailable or the topic shows what can be
// read, and the screen comes back as it was.
TEST_F(HelpFile, DamagedFilesAreRefusedOrShownAsFarAsTheyGo) {
    std::string good = good_file();
    // Entry 0 ("Alpha") starts at offset 4, its name at 12; entry 1 at 18.
    struct Case {
        const char* what;
        std::string bytes;
        bool loads;
    };
    std::vector<Case> cases;
    cases.push_back({"empty file", "", false});
    cases.push_back({"header cut short", good.substr(0, 3), false});
    cases.push_back({"index cut short", good.substr(0, 20), false});
    std::string b = good;
    put16(b, 0, 60000);
    cases.push_back({"index size past the end", b, false});
    b = good;
    put16(b, 2, 0xFFFF);
    cases.push_back({"negative topic count", b, false});
    b = good;
    put16(b, 2, 30);
    cases.push_back({"more topics than the index holds", b, false});
    b = good;
    b[4 + 8 + 5] = 'X';   // the zero byte after "Alpha"
    b[18 + 8 + 4] = 'X';  // the zero byte after "Beta"
    cases.push_back({"names without their zero byte", b, false});
    b = good;
    put32(b, 4, 0xFFFFFFF0u);
    cases.push_back({"text offset past the end", b, true});
    b = good;
    put16(b, 4 + 4, 0);
    cases.push_back({"zero line count", b, true});
    b = good;
    put16(b, 4 + 4, 30000);
    cases.push_back({"more lines than the file holds", b, true});
    b = good;
    put16(b, 4 + 6, 0x8000);
    cases.push_back({"most negative width", b, true});
    cases.push_back({"unsorted index",
                     make_help_file({{"Zulu", {"z"}, 40}, {"Alpha", {"a"}, 40}, {"Mike", {"m"}, 40}}, false),
                     true});
    b = make_help_file({{"Alpha", {}, 40, 3}, {"Beta", {"b"}, 40}});
    b += std::string(300, 'L') + std::string("\x01\x02\0\x1A", 4) + "\rtail";   // no line end at the end
    cases.push_back({"long lines, control bytes and no line end", b, true});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        snapshots().clear();
        std::string path = write_temp_file("NORV.HLP", c.bytes);
        EXPECT_EQ(open_help_file(path, 17, true), c.loads ? 1 : 0);
        EXPECT_EQ(help_available(), c.loads);
        if (!c.loads) {
            // A damaged file is reported once, naming it.
            ASSERT_EQ(snapshots().size(), 1u);
            EXPECT_TRUE(snapshots()[0].contains("The help file is damaged"));
            EXPECT_TRUE(snapshots()[0].contains("Help will not be available"));
            snapshots().clear();
            EXPECT_EQ(show_help("~~Alpha"), 0);
            ASSERT_EQ(snapshots().size(), 1u);
            EXPECT_TRUE(snapshots()[0].contains("Sorry... No help available"));
            continue;
        }
        Snapshot before = current_screen();
        for (const char* topic : {"~~Alpha", "~~Beta", "~~Mike", "~~Zulu"}) {
            mem_console_push_keys({KC_END, KC_UP, KC_HOME, KC_PGDN, KC_PGDN, KC_END, KC_F1, KC_DOWN, KC_ENTER,
                                   KC_END, KC_ESC, 'a', KC_END, KC_ESC, KC_ESC});
            show_help(topic);
            EXPECT_EQ(current_screen().cells, before.cells) << topic;
            EXPECT_EQ(help_depth(), 0);
        }
    }
}

TEST_F(HelpFile, LongLinesAreCutToTheWindow) {
    std::string b = make_help_file({{"Alpha", {}, 40, 2}});
    b += std::string(90, 'L') + "\r\nnext\r\n";
    open_help_file(write_temp_file("NORV.HLP", b), 17, true);
    EXPECT_EQ(show_help("Alpha"), 1);
    ASSERT_EQ(snapshots().size(), 1u);
    const Snapshot& s = snapshots()[0];
    // The first 79 bytes are one line, cut inside the 42-column interior; the rest of
    // the line is the second line.
    int top = (25 - 2 - 5) / 2;
    int left = (80 - 44) / 2;
    EXPECT_EQ(s.text(top + 2, left + 1, 42), " " + std::string(41, 'L'));
    EXPECT_EQ(s.ch(top + 2, left + 43), 0xBA);
    EXPECT_EQ(s.text(top + 3, left + 1, 13), " " + std::string(11, 'L') + " ");
}

TEST_F(HelpFile, FoundAlongPathAndBesideTheProgram) {
    std::string in_path = write_temp_file("NORVTEST.HLP", good_file());
    std::string dir = in_path.substr(0, in_path.rfind('/'));
    setenv("PATH", ("/nonexistent:" + dir).c_str(), 1);
    EXPECT_EQ(open_help_search("norvtest", 17, false), 1);
    EXPECT_EQ(help_file_path(), in_path);
    EXPECT_EQ(show_help("Beta"), 1);

    // One beside the program comes before the one along PATH.
    std::string own = program_directory();
    ASSERT_FALSE(own.empty());
    std::string beside = join_path(own, "NORVTEST.HLP");
    std::ofstream(beside, std::ios::binary) << make_help_file({{"Beside", {"b"}, 40}});
    EXPECT_EQ(open_help_search("NORVTEST.EXE", 17, false), 1);
    EXPECT_EQ(help_file_path(), beside);
    unlink(beside.c_str());
    close_help();

    // Nowhere to be found and no prompt: unavailable without a message, and F1 says so.
    snapshots().clear();
    EXPECT_EQ(open_help_search("NOSUCHPROGRAM", 17, false), 0);
    EXPECT_TRUE(snapshots().empty());
    EXPECT_NE(help_viewer, nullptr);
    mem_console_push_keys({KC_F1});
    EXPECT_EQ(get_key_with_help("~~Open Database"), KC_ESC);
    ASSERT_EQ(snapshots().size(), 3u);   // F1, the message box, the next key
    EXPECT_TRUE(snapshots()[1].contains("Sorry... No help available"));
}

TEST_F(HelpFile, DirectoryPromptRetriesUntilFound) {
    std::string path = write_temp_file("NOSUCHPROGRAM.HLP", good_file());
    std::string dir = path.substr(0, path.rfind('/'));
    setenv("PATH", "/nonexistent", 1);
    const char* title = "Cannot find help file. Enter directory containing help file.";
    struct Case {
        const char* what;
        std::string typed;   // the directory as typed
    } cases[] = {{"without a slash", dir}, {"with a slash", dir + "/"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        snapshots().clear();
        mem_console_reset();
        // A wrong directory first, then (the field still holding it) the right one.
        mem_console_push_text("/nowhere");
        mem_console_push_keys({KC_ENTER, KC_CTRL_END, KC_CTRL_END});
        mem_console_push_text(c.typed);
        mem_console_push_keys({KC_ENTER});
        EXPECT_EQ(open_help_search("NOSUCHPROGRAM", 17, true), 1);
        EXPECT_EQ(help_file_path(), dir + "/NOSUCHPROGRAM.HLP");
        ASSERT_GE(snapshots().size(), 10u);
        // The prompt: a 64-column field in a centred window, row (25 - 3) / 2 = 11.
        const Snapshot& s = snapshots()[0];
        EXPECT_NE(s.row_text(11).find(title), std::string::npos);
        EXPECT_EQ(s.ch(11, 7), 0xD5);   // column (80 - 66) / 2
        EXPECT_EQ(s.ch(11, 72), 0xB8);
        // The second prompt starts with the first entry and its slash.
        const Snapshot& again = snapshots()[9];
        EXPECT_EQ(again.text(12, 8, 9), "/nowhere/");
        EXPECT_EQ(show_help("Beta"), 1);
    }
}

TEST_F(HelpFile, DirectoryPromptLeftEmptyOrWithEsc) {
    setenv("PATH", "/nonexistent", 1);
    struct Case {
        const char* what;
        std::vector<int> keys;
    } cases[] = {{"Esc", {'/', 't', 'm', 'p', KC_ESC}}, {"empty entry", {KC_ENTER}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        snapshots().clear();
        mem_console_reset();
        for (int key : c.keys) mem_console_push_keys({key});
        EXPECT_EQ(open_help_search("NOSUCHPROGRAM", 17, true), 0);
        EXPECT_FALSE(help_available());
        EXPECT_EQ(snapshots().size(), c.keys.size());   // the prompt only, no message after it
        EXPECT_EQ(mem_console_pending(), 0);
        for (const Snapshot& s : snapshots()) EXPECT_FALSE(s.contains("Problem"));
    }
}

}  // namespace
