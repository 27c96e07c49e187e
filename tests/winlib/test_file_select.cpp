// The file selector on the in-memory screen over real directories: the directory
// prompt, the list (plain files only, sorted without regard to case), "[ empty ]", the
// missing directory and file, cancelling, and the directory kept between selections.
#include "winlib/file_select.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/winlib/ui_probe.h"

namespace fs = std::filesystem;

namespace {

using namespace probe;

std::string screen_text(const Screen& s) {
    std::string out;
    for (int r = 0; r < screen_rows; ++r) out += text_of(s, r, 0, screen_columns) + "\n";
    return out;
}

bool any_wait_shows(const std::string& text) {
    for (const Screen& s : waits.screens)
        if (screen_text(s).find(text) != std::string::npos) return true;
    return false;
}

std::vector<int> clear_and_type(const std::string& text) {
    std::vector<int> keys = {KC_CTRL_END, KC_CTRL_END};
    keys.insert(keys.end(), text.begin(), text.end());
    keys.push_back(KC_ENTER);
    return keys;
}

void touch(const std::string& path) { std::ofstream(path) << "x"; }

class FileSelect : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        std::string pattern = (fs::temp_directory_path() / "norv-select-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        old_cwd = fs::current_path().string();
        fs::current_path(root);
        set_file_selector_directory("");
        waits = Waits{};
        set_idle_handler(at_wait);
    }
    void TearDown() override {
        fs::current_path(old_cwd);
        std::error_code ec;
        fs::remove_all(root, ec);
        set_file_selector_directory("");
        ScreenTest::TearDown();
    }
    void script(std::vector<std::vector<int>> steps) {
        waits = Waits{};
        waits.steps = std::move(steps);
        help_seen() = HelpSeen{};
    }
    std::string root, old_cwd;
};

TEST(Wildcard, MatchesWithoutRegardToCase) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"*.SCR", "a.scr", true},     {"*.SCR", "A.SCR", true},   {"*.SCR", "a.scrx", false},
        {"*.SCR", "scr", false},      {"*.NV", "geo.quiz.nv", true}, {"?.DEF", "a.def", true},
        {"?.DEF", "ab.def", false},   {"*.*", "README", true},    {"*.*", "a.b", true},
        {"DEMO1.*", "demo1", true},   {"DEMO1.*", "demo12", false}, {"DEMO1.DEF", "Demo1.Def", true},
        {"*", "anything.at.all", true}, {"a*b*c", "aXbYc", true}, {"a*b*c", "aXbY", false},
        {"\xC3\x9C*", "\xC3\x9C" "bung", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " / " + c.name);
        EXPECT_EQ(wildcard_match(c.pattern, c.name), c.match);
    }
}

TEST_F(FileSelect, PlainFilesSortedWithoutCaseAndTheDirectoryKept) {
    for (const char* name : {"C.SCR", "A.scr", "b.SCR", ".hidden.SCR", "other.txt"}) touch(root + "/" + name);
    fs::create_directory(root + "/d.SCR");
    fs::create_symlink(root + "/C.SCR", root + "/l.SCR");
    fs::create_symlink(root + "/gone", root + "/x.SCR");

    // Accept the working directory; in the list move down once and choose.
    script({{KC_F1, KC_ENTER}, {KC_F1, KC_DOWN, KC_ENTER}});
    std::string result;
    ASSERT_TRUE(select_file(result, "*.SCR", "Select File", 13, "~~Selecting a Score File"));
    EXPECT_EQ(result, root + "/b.SCR");
    ASSERT_EQ(help_seen().topics,
              (std::vector<std::string>{"~~Entering a Path Name", "~~Selecting a Score File"}));

    // The prompt: interior 64 x 1, frame at row 11, column 8, the directory in the field.
    const Screen& prompt = help_seen().screens[0];
    EXPECT_EQ(cell_char(cell_of(prompt, 11, 8)), 0xD5);
    EXPECT_EQ(cell_char(cell_of(prompt, 11, 73)), 0xB8);
    EXPECT_EQ(cell_char(cell_of(prompt, 13, 8)), 0xD4);
    EXPECT_NE(text_of(prompt, 11, 9, 64).find("Enter Directory Path"), std::string::npos);
    EXPECT_EQ(text_of(prompt, 12, 9, int(root.size())), root);

    // The list: names up to 5 long and the title "Select File" make an interior of
    // 2 + max(5, 13) = 15; 4 rows from row (25 - 13) / 2 = 6, column (80 - 17) / 2 = 31.
    const Screen& list = help_seen().screens[1];
    EXPECT_EQ(cell_char(cell_of(list, 6, 31)), 0xD5);
    EXPECT_EQ(cell_char(cell_of(list, 6, 47)), 0xB8);
    EXPECT_EQ(cell_char(cell_of(list, 11, 31)), 0xD4);
    const char* expected[] = {" A.scr         ", " b.SCR         ", " C.SCR         ",
                              " l.SCR         "};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(text_of(list, 7 + i, 32, 15), expected[i]) << i;
    EXPECT_TRUE(run_has_attr(list, 7, 32, 15, current_colors.menu_bar));

    // A new directory typed with a trailing '/' and in another case: the path has one
    // '/' and the directory's own name, and the next selection starts with it.
    fs::create_directory(root + "/Quiz");
    touch(root + "/Quiz/DEMO1.DEF");
    script({clear_and_type(root + "/quiz/"), {KC_ENTER}});
    ASSERT_TRUE(select_file(result, "*.def", "Select File", 13, nullptr));
    EXPECT_EQ(result, root + "/Quiz/DEMO1.DEF");
    EXPECT_EQ(file_selector_directory(), root + "/Quiz/");
    script({{KC_F1, KC_ESC}});
    EXPECT_FALSE(select_file(result, "*.DEF", "Select File", 13, nullptr));
    ASSERT_EQ(help_seen().screens.size(), 1u);
    EXPECT_EQ(text_of(help_seen().screens[0], 12, 9, int(root.size()) + 6), root + "/Quiz/");
    EXPECT_EQ(file_selector_directory(), root + "/Quiz/");   // Esc changes nothing
}

// A hook may drop names and add others (the saved quizzes a user keeps elsewhere);
// the name chosen is the one the hook gave.
TEST_F(FileSelect, AListHookDropsAndAddsNames) {
    for (const char* name : {"mine.SAV", "theirs.SAV"}) touch(root + "/" + name);
    set_file_list_hook([](const std::string&, std::vector<std::string>& names) {
        names.erase(std::remove(names.begin(), names.end(), "theirs.SAV"), names.end());
        names.push_back("Kept.SAV");
    });
    int longest = 0;
    bool found = false, failed = false;
    ItemList* list = list_matching_files(root + "/*.SAV", &longest, &found, &failed);
    set_file_list_hook(nullptr);
    ASSERT_NE(list, nullptr);
    std::vector<std::string> names;
    for (ListNode* node = list->head; node != nullptr; node = node->next)
        names.push_back(file_list_name(node->item));
    free_file_list(list);
    EXPECT_TRUE(found);
    EXPECT_EQ(names, (std::vector<std::string>{"Kept.SAV", "mine.SAV"}));
}

TEST_F(FileSelect, NothingToChoose) {
    fs::create_directory(root + "/dirs.DEF");
    touch(root + "/notes.txt");
    struct Case {
        const char* name;
        std::string entry;
        const char* pattern;
        std::vector<int> list_keys;
        const char* shown;   // text on screen at the last wait
    };
    const Case cases[] = {
        {"no match: [ empty ], Enter chooses nothing", root, "*.NV", {KC_ENTER}, "[ empty ]"},
        {"no match: [ empty ], Esc", root, "*.NV", {KC_ESC}, "[ empty ]"},
        {"only directories match", root, "*.DEF", {KC_ENTER}, "[ empty ]"},
        {"missing directory", root + "/nowhere", "*.DEF", {' '}, "No such device or directory"},
        {"a file for a directory", root + "/notes.txt", "*.DEF", {' '},
         "No such device or directory"},
        {"a name without wildcards that is not there", root, "GEO.NV", {' '}, "No such file"},
        {"a directory named without wildcards", root, "dirs.DEF", {' '}, "No such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_file_selector_directory("");
        script({clear_and_type(c.entry), c.list_keys});
        std::string result = "untouched";
        EXPECT_FALSE(select_file(result, c.pattern, "Select Database", 13, nullptr));
        EXPECT_TRUE(any_wait_shows(c.shown));
        EXPECT_EQ(file_selector_directory(), c.entry);   // kept although nothing was chosen
        EXPECT_EQ(mem_console_pending(), 0);
    }
}

TEST_F(FileSelect, ThirtyFilesScrollInThirteenRows) {
    for (int i = 0; i < 30; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Q%02d.NV", i);
        touch(root + "/" + name);
    }
    script({{KC_ENTER}, {KC_END, KC_F1, KC_ENTER}});
    std::string result;
    ASSERT_TRUE(select_file(result, "*.NV", "Select Database", 13, "~~Selecting a File"));
    EXPECT_EQ(result, root + "/Q29.NV");
    const Screen& s = help_seen().screens.at(0);
    // "Select Database": w = 21; interior 2 + max(6, 17) = 19; rows 7 to 19.
    EXPECT_EQ(cell_char(cell_of(s, 6, 29)), 0xD5);
    EXPECT_EQ(cell_char(cell_of(s, 20, 29)), 0xD4);
    EXPECT_EQ(text_of(s, 7, 31, 6), "Q17.NV");
    EXPECT_EQ(text_of(s, 19, 31, 6), "Q29.NV");
}

TEST_F(FileSelect, LinuxNamesShownAsTheyAreMeant) {
    // A UTF-8 name is shown in the PC character set and chosen by its own name; a name
    // too long for the planned list widens it, centred.
    const std::string umlaut = "\xC3\x9C" "bung.DEF";   // U+00DC, PC byte 9Ah
    const std::string longer(40, 'n');
    touch(root + "/" + umlaut);
    touch(root + "/" + longer + ".DEF");
    script({{KC_ENTER}, {KC_F1, KC_ENTER}});
    std::string result;
    ASSERT_TRUE(select_file(result, "*.def", "Select File", 13, "~~Selecting a File to Edit"));
    EXPECT_EQ(result, root + "/" + longer + ".DEF");
    const Screen& s = help_seen().screens.at(0);
    // Interior 2 + 44 = 46, frame from column (80 - 48) / 2 = 16.
    EXPECT_EQ(cell_char(cell_of(s, 6, 16)), 0xD5);
    EXPECT_EQ(cell_char(cell_of(s, 6, 63)), 0xB8);
    EXPECT_EQ(text_of(s, 7, 18, 44), longer + ".DEF");
    EXPECT_EQ(text_of(s, 8, 18, 9), "\x9A" "bung.DEF");

    script({{KC_ENTER}, {KC_DOWN, KC_ENTER}});
    ASSERT_TRUE(select_file(result, "*.def", "Select File", 13, nullptr));
    EXPECT_EQ(result, root + "/" + umlaut);

    // A directory longer than the field: accepted as offered it stays whole.
    std::string deep = root;
    while (deep.size() <= 70) deep += "/deeper";
    fs::create_directories(deep);
    touch(deep + "/x.DEF");
    set_file_selector_directory(deep);
    script({{KC_ENTER}, {KC_ENTER}});
    ASSERT_TRUE(select_file(result, "*.DEF", "Select File", 13, nullptr));
    EXPECT_EQ(result, deep + "/x.DEF");
}

// A directory typed longer than the 64 cells of the field: the field scrolls, takes
// it whole (up to 4095 bytes), and offers it whole the next time.
TEST_F(FileSelect, LongDirectoriesAreTypedWhole) {
    std::string deep = root;
    while (deep.size() < 300) deep += "/a-rather-long-directory-name";
    fs::create_directories(deep);
    touch(deep + "/deep.DEF");
    script({clear_and_type(deep), {KC_ENTER}});
    std::string result;
    ASSERT_TRUE(select_file(result, "*.DEF", "Select File", 13, nullptr));
    EXPECT_EQ(result, deep + "/deep.DEF");
    EXPECT_EQ(file_selector_directory(), deep);

    // Offered again: the field shows its end, Home its start; F1 shows each.
    script({{KC_F1, KC_HOME, KC_F1, KC_END, KC_F1, KC_ESC}});
    EXPECT_FALSE(select_file(result, "*.DEF", "Select File", 13, "~~x"));
    ASSERT_EQ(help_seen().screens.size(), 3u);
    EXPECT_EQ(text_of(help_seen().screens[0], 12, 9, 64), deep.substr(deep.size() - 63) + " ");
    EXPECT_EQ(text_of(help_seen().screens[1], 12, 9, 64), deep.substr(0, 64));
    EXPECT_EQ(text_of(help_seen().screens[2], 12, 9, 64), deep.substr(deep.size() - 63) + " ");

    // 4095 bytes at most: a longer entry keeps its first 4095.
    std::string typed(5000, 'z');
    script({clear_and_type("/" + typed)});
    EXPECT_FALSE(select_file(result, "*.DEF", "Select File", 13, nullptr));
    EXPECT_EQ(file_selector_directory(), "/" + typed.substr(0, 4094));
}

}  // namespace
