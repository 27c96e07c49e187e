// The Compile Quiz command on the in-memory console: the definition chosen in the
// file selector, the results window over the main window while the compile runs, and
// what is left on disk and on screen afterwards.
#include <filesystem>
#include <string>
#include <vector>

#include "winlib/file_select.h"
#include "shell/quiz_hosting.h"
#include "shell/compile_command.h"
#include "shell/program.h"
#include "tests/harness/sandbox.h"
#include "tests/winlib/ui_probe.h"

namespace {

using namespace probe;
namespace fs = std::filesystem;

// Screens seen while the program waited for a key with the queue empty.
std::vector<Screen>& waits() {
    // A static inside the function, so it outlives each test; SetUp has to empty it or an earlier
    // test's screens would be taken for this one's.
    static std::vector<Screen> seen;
    return seen;
}
// Copied during the wait because the command has cleared DLG_PROMPT again by the time it returns.
uint8_t flags_at_last_wait = 0;
// The results window exists only while the command runs, so its contents must be captured from
// this idle handler; a snapshot after the return would show the restored main window.
int record_wait() {
    waits().push_back(snapshot());
    flags_at_last_wait = dialog_flags;
    return 1;
}

// With an odd remainder the extra blank goes to the right: the 15 characters of "was not created"
// get 31 blanks before and 32 after. The text may have at most 78 characters; for a longer one the
// subtraction wraps and replace throws.
std::string line_centred(const std::string& text) {
    std::string line(78, ' ');
    line.replace(size_t(78 - int(text.size())) / 2, text.size(), text);
    return line;
}

class CompileCommand : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        sandbox_open(box);
        // The file selector then offers the sandbox directory, which lets a single Enter stand for
        // the whole path.
        set_file_selector_directory(box.work);
        // The interior is screen rows 4 to 19 and columns 1 to 78; the row and column numbers in
        // the tests below rest on this.
        main_window = open_window(0, 3, 0, 78, 16, current_colors.interior, current_colors.border);
        install_quiz_host();
        ASSERT_NE(main_window, nullptr);
        set_window_title(main_window, "No Database");
        waits().clear();
    }
    void TearDown() override {
        close_window(main_window);
        main_window = nullptr;
        set_file_selector_directory("");
        sandbox_close(box);
        ScreenTest::TearDown();
    }
    std::string work(const std::string& name) { return box.work + "/" + name; }
    Sandbox box;
};

TEST_F(CompileCommand, CleanDefinitionShowsTheReportThenCloses) {
    write_bytes(work("geo.def"), "N=\nCapitals\nQ=\nCapital of France?\nA=\nParis\n");
    // Taken with the main window and its title already drawn, so the comparison at the end also
    // proves that the results window put back what it covered.
    Screen before = snapshot();
    // Enter keeps the directory, Enter takes the only name; the key prompt then waits.
    push({KC_ENTER, KC_ENTER});
    set_idle_handler(record_wait);
    mem_console_set_idle_rounds(1);
    EXPECT_TRUE(run_compile_command());
    set_idle_handler(nullptr);

    ASSERT_FALSE(waits().empty());
    const Screen& report = waits().back();
    EXPECT_NE(text_of(report, 3, 0, 80).find(" Compilation Results "), std::string::npos);
    // Screen column 2 is interior column 1 and the value starts at screen column 18, the column
    // from which the two paths below are read.
    EXPECT_EQ(text_of(report, 4, 2, 30), "Database Name:  Capitals      ");
    EXPECT_EQ(text_of(report, 5, 18, int(work("geo.def").size())), work("geo.def"));
    EXPECT_EQ(text_of(report, 6, 18, int(work("geo.NV").size())), work("geo.NV"));
    // The last interior row: 25 blanks, 27 cells of prompt and 26 blanks make 78. The prompt
    // therefore starts at screen column 26, where its colour is checked.
    EXPECT_EQ(text_of(report, 19, 1, 78), std::string(25, ' ') + " Press Any Key To Continue " +
                                              std::string(26, ' '));
    EXPECT_TRUE(run_has_attr(report, 19, 26, 27, current_colors.menu_bar));
    EXPECT_TRUE(flags_at_last_wait & DLG_PROMPT);

    EXPECT_TRUE(fs::exists(work("geo.NV")));
    EXPECT_FALSE(fs::exists(work("geo.$$$")));
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(dialog_flags & DLG_PROMPT, 0);
}

TEST_F(CompileCommand, FailedCompileRemovesTheOldDatabase) {
    write_bytes(work("quiz.def"), "N=\nNothing to ask\n");
    // The contents don't matter here; the file only has to exist, so that its absence afterwards
    // shows the failed compile deleted it.
    write_bytes(work("quiz.NV"), "an earlier database");
    push({KC_ENTER, KC_ENTER});
    set_idle_handler(record_wait);
    mem_console_set_idle_rounds(1);
    EXPECT_FALSE(run_compile_command());
    set_idle_handler(nullptr);

    ASSERT_FALSE(waits().empty());
    const Screen& result = waits().back();
    // "No questions defined" was one error: rows 6-8 of the interior, in the border colour.
    EXPECT_EQ(text_of(result, 10, 1, 78), line_centred("One fatal compilation error"));
    EXPECT_EQ(text_of(result, 11, 1, 78), line_centred(work("quiz.NV")));
    EXPECT_EQ(text_of(result, 12, 1, 78), line_centred("was not created"));
    EXPECT_FALSE(fs::exists(work("quiz.NV")));
    EXPECT_FALSE(fs::exists(work("quiz.$$$")));
}

TEST_F(CompileCommand, CancelledSelectionChangesNothing) {
    write_bytes(work("geo.def"), "Q=\nOne?\nA=\n1\n");
    Screen before = snapshot();
    // The first round gives up at the directory, the second accepts the directory and gives up at
    // the list of names.
    for (const std::vector<int>& keys : {std::vector<int>{KC_ESC}, std::vector<int>{KC_ENTER, KC_ESC}}) {
        mem_console_reset();
        push(keys);
        EXPECT_FALSE(run_compile_command());
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(dialog_flags & DLG_PROMPT, 0);
    }
    EXPECT_FALSE(fs::exists(work("geo.NV")));
    int entries = 0;
    // Any entry besides geo.def adds 100, so a total of 1 means that the definition is there and
    // alone; one stray file would give 101.
    for (auto& e : fs::directory_iterator(box.work)) entries += e.path().filename() == "geo.def" ? 1 : 100;
    EXPECT_EQ(entries, 1);
}

}  // namespace
