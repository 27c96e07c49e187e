// The "Compilation Results" window's contents, cell for cell on the in-memory
// console: the report of a clean compile (labels in the border colour, values in the
// interior colour, the macro names in columns) and the lines of a failed one.
#include <string>
#include <utility>
#include <vector>

#include "compiler/compile.h"
#include "shell/compile_command.h"
#include "tests/winlib/ui_probe.h"

namespace {

using namespace probe;

// Two different attributes, so that a label drawn in the value colour, or the reverse, fails the
// colour checks.
constexpr uint8_t INTERIOR = 0x07;
constexpr uint8_t BORDER = 0x1E;

// One interior row of 78 cells: the texts at their columns, blanks between.
using Row = std::vector<std::pair<int, std::string>>;
// Each text overwrites as many blanks as it has characters, so the line stays at 78: "World
// Capitals" at column 17 fills cells 17 to 30. Texts must not overlap, and one running past the
// end would lengthen the line and fail the comparison.
std::string line_of(const Row& parts) {
    std::string line(78, ' ');
    for (const auto& [column, text] : parts) line.replace(size_t(column), text.size(), text);
    return line;
}

class ReportTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // Both the shared colour table and the window get BORDER, so the expected label colour is
        // the same whichever of them the drawing code reads.
        current_colors.border = BORDER;
        window = open_window(0, 3, 0, 78, 16, INTERIOR, BORDER);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        close_window(window);
        ScreenTest::TearDown();
    }
    // Interior row r is screen row 4 + r, interior column c screen column 1 + c.
    std::string row(const Screen& s, int r) { return text_of(s, 4 + r, 1, 78); }
    // Takes interior coordinates like row(), so tests can use one pair of numbers for text and
    // colour: row 8, column 62 is screen row 12, column 63.
    void expect_attr(const Screen& s, int r, int column, size_t length, uint8_t attr) {
        EXPECT_TRUE(run_has_attr(s, 4 + r, 1 + column, int(length), attr))
            << "row " << r << " column " << column;
    }
    Window* window = nullptr;
};

// A result with every optional report entry filled in except the macro names, which each test adds
// if it needs them. Tests change single fields of the returned copy.
CompileResults full_results() {
    CompileResults r;
    r.created = true;
    r.title = "World Capitals";
    r.input_path = "/home/ann/quiz/CAPITALS.DEF";
    r.output_path = "/home/ann/quiz/CAPITALS.NV";
    r.score_file_name = "CAPITALS.SCR";
    r.score_scrambled = true;
    r.keep_answers = true;
    // The two lengths appear together in the score options, as "(Length 30,10)".
    r.answer_length = 30;
    r.export_answer_length = 10;
    r.record_administrator = true;
    // 3725 seconds are 3600 + 2 * 60 + 5, shown as 01:02:05.
    r.time_limit = 3725;
    r.total_weight = 42;
    r.clear_disabled = true;
    r.mode_lock = 2;
    r.grade_count = 5;
    r.answer_display_disabled = true;
    r.source_line_count = 123;
    r.question_count = 20;
    // Smaller than the question count, so the report reads "8 of 20" and the two numbers can't be
    // mistaken for each other.
    r.sample_limit = 8;
    r.help_blocks = 3;
    return r;
}

TEST_F(ReportTest, CleanCompileReport) {
    CompileResults r = full_results();
    r.macro_names = {"ALPHA", "B", "CHARLIE", "D4", "E5", "F6", "G7",
                     "H8", "I9", "J10", "K11", "L12"};
    show_compile_results(window, r);
    Screen s = snapshot();

    // One entry per interior row, starting at row 0: first the texts expected in the border
    // colour, then those in the interior colour. The "of" between the question counts belongs to
    // the labels.
    const std::vector<std::pair<Row, Row>> expected = {
        {{{1, "Database Name:"}}, {{17, "World Capitals"}}},
        {{{1, "Input File:"}}, {{17, "/home/ann/quiz/CAPITALS.DEF"}}},
        {{{1, "Output File:"}}, {{17, "/home/ann/quiz/CAPITALS.NV"}}},
        {{{1, "Score Filename:"}}, {{17, "CAPITALS.SCR"}}},
        {{{1, "Score Options:"}},
         {{17, "Encrypted, Keep Answers (Length 30,10), Record Administrator"}}},
        {{{1, "Time Limit:"}, {45, "Total Weight:"}}, {{17, "01:02:05"}, {62, "42"}}},
        {{{1, "Clear Command:"}, {45, "Mode Lock:"}}, {{17, "Disabled"}, {62, "Random"}}},
        {{{1, "Letter Grades:"}, {45, "Answer Display:"}}, {{17, "5"}, {62, "Disabled"}}},
        {{{1, "Source Lines:"}, {45, "Total Questions:"}, {67, "of"}},
         {{17, "123"}, {62, "8"}, {70, "20"}}},
        {{{1, "Macro List:"}, {45, "With Help Text:"}}, {{62, "3"}}},
    };
    for (size_t r_index = 0; r_index < expected.size(); ++r_index) {
        const auto& [labels, values] = expected[r_index];
        Row all = labels;
        // Labels and values are joined to compare the whole row, which also proves that nothing
        // else is on it; the colours are then checked part by part.
        all.insert(all.end(), values.begin(), values.end());
        int r_row = int(r_index);
        EXPECT_EQ(row(s, r_row), line_of(all)) << "row " << r_row;
        for (const auto& [column, text] : labels) expect_attr(s, r_row, column, text.size(), BORDER);
        for (const auto& [column, text] : values) expect_attr(s, r_row, column, text.size(), INTERIOR);
    }
    // Eight cells per column (the longest name and a blank), rows 10-14: the last
    // interior row is kept for the key prompt.
    EXPECT_EQ(row(s, 10), line_of({{1, "ALPHA"}, {9, "F6"}, {17, "K11"}}));
    EXPECT_EQ(row(s, 11), line_of({{1, "B"}, {9, "G7"}, {17, "L12"}}));
    EXPECT_EQ(row(s, 12), line_of({{1, "CHARLIE"}, {9, "H8"}}));
    EXPECT_EQ(row(s, 13), line_of({{1, "D4"}, {9, "I9"}}));
    EXPECT_EQ(row(s, 14), line_of({{1, "E5"}, {9, "J10"}}));
    EXPECT_EQ(row(s, 15), std::string(78, ' '));
    expect_attr(s, 10, 1, 5, INTERIOR);
}

TEST_F(ReportTest, EmptyValuesAndDefaults) {
    // Fields not set below keep their defaults, and the rows that follow fix the wording the
    // report uses for them.
    CompileResults r;
    r.created = true;
    r.input_path = "Q.DEF";
    r.output_path = "Q.NV";
    r.question_count = 7;
    r.source_line_count = 9;
    show_compile_results(window, r);
    Screen s = snapshot();
    EXPECT_EQ(row(s, 0), line_of({{1, "Database Name:"}, {17, "(none)"}}));
    EXPECT_EQ(row(s, 3), line_of({{1, "Score Filename:"}, {17, "(none)"}}));
    EXPECT_EQ(row(s, 4), line_of({{1, "Score Options:"}, {17, "(n/a)"}}));
    EXPECT_EQ(row(s, 5), line_of({{1, "Time Limit:"}, {17, "(none)"}, {45, "Total Weight:"}, {62, "0"}}));
    EXPECT_EQ(row(s, 6), line_of({{1, "Clear Command:"}, {17, "Enabled"}, {45, "Mode Lock:"}, {62, "(none)"}}));
    EXPECT_EQ(row(s, 7), line_of({{1, "Letter Grades:"}, {17, "0"}, {45, "Answer Display:"}, {62, "Enabled"}}));
    // Without a sample limit every question is presented: 7 of 7.
    EXPECT_EQ(row(s, 8), line_of({{1, "Source Lines:"}, {17, "9"}, {45, "Total Questions:"},
                                  {62, "7"}, {67, "of"}, {70, "7"}}));
    EXPECT_EQ(row(s, 10), std::string(78, ' '));
}

// Names of 25 characters take 26 cells: three columns of five fit in 78, the
// sixteenth name is not shown.
TEST_F(ReportTest, MacroColumnsStopAtTheWindowWidth) {
    CompileResults r = full_results();
    for (int i = 0; i < 16; ++i) {
        // The leading zero keeps every number at two digits, so "MACRO_15" can match only the
        // sixteenth name.
        std::string name = "MACRO_" + std::string(i < 10 ? "0" : "") + std::to_string(i);
        r.macro_names.push_back(name + std::string(25 - name.size(), 'x'));
    }
    show_compile_results(window, r);
    Screen s = snapshot();
    for (int k = 0; k < 5; ++k) {
        // The third column starts at 53 and its 25 characters end at 77, the last interior cell. A
        // fourth would start at 79, outside the window.
        EXPECT_EQ(row(s, 10 + k), line_of({{1, r.macro_names[size_t(k)]},
                                           {27, r.macro_names[size_t(k + 5)]},
                                           {53, r.macro_names[size_t(k + 10)]}}))
            << "row " << 10 + k;
    }
    // Every interior row is searched, so the name left over can't have wrapped to another place
    // either.
    for (int k = 0; k < 16; ++k) EXPECT_EQ(row(s, k).find("MACRO_15"), std::string::npos);
    // The window's frame is untouched.
    EXPECT_EQ(cell_char(screen_cell(14, 79)), 0xB3);
}

// A value longer than the window is cut at its right edge.
TEST_F(ReportTest, LongPathStaysInsideTheWindow) {
    CompileResults r = full_results();
    r.input_path = "/" + std::string(100, 'd') + "/Q.DEF";
    show_compile_results(window, r);
    Screen s = snapshot();
    // The value starts at column 17, which leaves 78 - 17 = 61 characters of the path.
    EXPECT_EQ(row(s, 1), line_of({{1, "Input File:"}, {17, r.input_path.substr(0, 61)}}));
    EXPECT_EQ(cell_char(screen_cell(5, 79)), 0xB3);
    EXPECT_EQ(attr_of(s, 5, 79), BORDER);
}

// Five-digit counts keep a blank either side of "of".
TEST_F(ReportTest, LargeQuestionCountsStaySeparate) {
    struct Case {
        unsigned questions, sample;
        const char* shown;
    };
    // A sample of 0 means no limit, so the full count stands on both sides. In this case the five
    // digits fill columns 62 to 66 and "of" moves from 67 to 68; with 8 or 9999 it stays at 67,
    // which explains the four blanks after the 8.
    for (const Case& c : {Case{20000, 0, "Total Questions: 20000 of 20000"},
                          Case{32767, 9999, "Total Questions: 9999 of 32767"},
                          Case{20, 8, "Total Questions: 8    of 20"}}) {
        SCOPED_TRACE(c.shown);
        // Each case starts from an empty window, so that no digits of the case before can remain
        // in the row.
        clear_window(window);
        CompileResults r = full_results();
        r.question_count = c.questions;
        r.sample_limit = c.sample;
        show_compile_results(window, r);
        std::string text = row(snapshot(), 8).substr(45);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        EXPECT_EQ(text, c.shown);
    }
}

// Paths of the file system are UTF-8; the window shows them in the PC character set.
TEST_F(ReportTest, Utf8PathsShowAsTheirCharacters) {
    // The two-byte sequences C3 A9 and C3 BC must each become one cell, 82 and 81 in the PC
    // character set.
    CompileResults r = full_results();
    r.input_path = "/home/ann/caf\xC3\xA9 \xC3\xA9 \xC3\xBC.def";
    r.output_path = "/home/ann/caf\xC3\xA9 \xC3\xA9 \xC3\xBC.NV";
    show_compile_results(window, r);
    Screen s = snapshot();
    EXPECT_EQ(row(s, 1), line_of({{1, "Input File:"}, {17, "/home/ann/caf\x82 \x82 \x81.def"}}));
    EXPECT_EQ(row(s, 2), line_of({{1, "Output File:"}, {17, "/home/ann/caf\x82 \x82 \x81.NV"}}));
    clear_window(window);
    show_compile_failure(window, 1, r.output_path);
    std::string shown = "/home/ann/caf\x82 \x82 \x81.NV";
    // Centring must count characters after the conversion: 21 cells start at column 28, while the
    // 24 bytes of the UTF-8 path would start at 27.
    EXPECT_EQ(row(snapshot(), 7), line_of({{int(78 - shown.size()) / 2, shown}}));
}

TEST_F(ReportTest, FailureLines) {
    struct Case {
        uint32_t errors;
        const char* count_line;
    };
    // One error is spelled out in the singular, larger counts are digits with the plural; 12 also
    // checks that a second digit shifts the centring.
    for (const Case& c : {Case{1, "One fatal compilation error"}, Case{2, "2 fatal compilation errors"},
                          Case{12, "12 fatal compilation errors"}}) {
        SCOPED_TRACE(c.count_line);
        clear_window(window);
        show_compile_failure(window, c.errors, "/home/ann/quiz/CAPITALS.NV");
        Screen s = snapshot();
        auto centred = [](const std::string& text) {
            return line_of({{int(78 - text.size()) / 2, text}});
        };
        EXPECT_EQ(row(s, 6), centred(c.count_line));
        EXPECT_EQ(row(s, 7), centred("/home/ann/quiz/CAPITALS.NV"));
        EXPECT_EQ(row(s, 8), centred("was not created"));
        std::string count = c.count_line;
        // "One fatal compilation error" has 27 characters and starts at column (78 - 27) / 2 = 25.
        // Only the text's own cells are checked for colour, not the blanks around it.
        expect_attr(s, 6, int(78 - count.size()) / 2, count.size(), BORDER);
        expect_attr(s, 8, (78 - 15) / 2, 15, BORDER);
        // The failure text has rows 6 to 8 to itself; the other thirteen must stay blank.
        for (int r = 0; r < 16; ++r)
            if (r < 6 || r > 8) {
                EXPECT_EQ(row(s, r), std::string(78, ' ')) << "row " << r;
            }
    }
}

}  // namespace
