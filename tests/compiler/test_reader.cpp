// The definition reader: DOS text, the width-based line limits, tabs, encodings.
#include <cerrno>
#include <string>
#include <vector>

#include "compile_fixture.h"
#include "compiler/source_reader.h"
#include "gtest/gtest.h"

namespace {

// Reads the bytes from memory, without a file. The file tests below compare their results with
// this one, so both must use the same width.
std::vector<std::string> logical_lines(const std::string& bytes, int width = 78) {
    DefinitionSource source;
    set_definition_text(source, bytes, width);
    std::vector<std::string> lines;
    while (read_definition_line(source)) lines.push_back(source.line);
    // The number counts logical lines, not line feeds: a long source line split into two pieces
    // raises it by two.
    EXPECT_EQ(source.line_number, lines.size());
    return lines;
}

struct LineCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

TEST(DefinitionReader, SplitsAndCleansLines) {
    const std::string s76(76, 'a'), s77(77, 'b'), s90(90, 'c');
    // At width 78 a piece holds 77 characters. A line of exactly 77 fills it before its line feed
    // is read, and the line feed then makes an empty line of its own. Tab stops lie 8 columns
    // apart: "abcde" gets 3 blanks, and the second tab of the next case, starting at column 9,
    // gets 7. The zero byte needs an explicit length of 8, as the string would otherwise end
    // there.
    const std::vector<LineCase> cases = {
        {"LF and CR LF ends", "one\ntwo\r\nthree", {"one", "two", "three"}},
        {"a lone CR is a character, trailing one removed", "a\rb\r\n", {"a\rb"}},
        {"trailing white space removed", "x \t\f\v \r\n", {"x"}},
        {"76 characters whole", s76 + "\n", {s76}},
        {"77 characters then an empty line", s77 + "\n", {s77, ""}},
        {"77 characters with CR LF then an empty line", s77 + "\r\n", {s77, ""}},
        {"90 characters as 77 and 13", s90 + "\n", {std::string(77, 'c'), std::string(13, 'c')}},
        {"Ctrl-Z ends the file", "a\nb\x1A" "c\nd\n", {"a", "b"}},
        {"empty file", "", {}},
        {"blank lines count", "\n\n", {"", ""}},
        {"tab at column 5 goes to column 8", "abcde\tx", {"abcde   x"}},
        {"tab at column 0 and 8", "\tx\ty", {"        x       y"}},
        {"a zero byte ends the line", std::string("ab\0cd\nef", 8), {"ab", "ef"}},
    };
    for (const auto& c : cases) EXPECT_EQ(logical_lines(c.bytes), c.lines) << c.name;
}

TEST(DefinitionReader, TabExpansionIsCutAtTheWidth) {
    // Ten tabs reach column 80: the expanded line is cut at W = 78 characters.
    auto lines = logical_lines(std::string(10, '\t') + "x\n");
    EXPECT_EQ(lines, (std::vector<std::string>{std::string(78, ' ')}));
}

TEST(DefinitionReader, WidthFollowsTheWindow) {
    auto lines = logical_lines(std::string(39, 'w') + "\n", 40);   // W - 1 characters
    EXPECT_EQ(lines, (std::vector<std::string>{std::string(39, 'w'), ""}));
}

TEST(DefinitionReader, Utf8BecomesCodePage437) {
    // é (U+00E9) is 82h, ü (U+00FC) is 81h, ½ (U+00BD) is ABh; € is not in the set.
    auto lines = logical_lines("caf\xC3\xA9 \xC3\xBC \xC2\xBD \xE2\x82\xAC\n");
    EXPECT_EQ(lines, (std::vector<std::string>{"caf\x82 \x81 \xAB ?"}));
    // A byte order mark does not become part of the first line.
    EXPECT_EQ(logical_lines("\xEF\xBB\xBFN=\n"), (std::vector<std::string>{"N="}));
}

TEST(DefinitionReader, LimitsCountCharactersNotUtf8Bytes) {
    std::string e76;
    for (int i = 0; i < 76; ++i) e76 += "\xC3\xA9";   // 152 bytes, 76 characters
    // Counted in bytes, this line would be split into pieces of 77 and 75; converting first keeps
    // it whole.
    auto lines = logical_lines(e76 + "\n");
    EXPECT_EQ(lines, (std::vector<std::string>{std::string(76, '\x82')}));
}

TEST(DefinitionReader, DosBytesStayAsTheyAre) {
    // 82h alone is not UTF-8: the file is taken as code page 437.
    auto lines = logical_lines("caf\x82\r\nna\xEFve\r\n\x1A");
    EXPECT_EQ(lines, (std::vector<std::string>{"caf\x82", "na\xEFve"}));
}

TEST(DefinitionReader, TenMegabyteLineIsReadInPieces) {
    std::string big(10 * 1024 * 1024, 'z');
    DefinitionSource source;
    set_definition_text(source, big, 78);
    size_t total = 0;
    while (read_definition_line(source)) {
        ASSERT_LE(source.line.size(), 77u);
        total += source.line.size();
    }
    // No character may be lost or doubled where the pieces meet.
    EXPECT_EQ(total, big.size());
    // This is the size divided by 77, rounded up: 10485760 bytes give 136179 lines, the last
    // holding 54 characters.
    EXPECT_EQ(source.line_number, (big.size() + 76) / 77);
}

// Whole compiles of files in the two encodings.
TEST(DefinitionReader, Utf8DefinitionCompilesToCodePage437Text) {
    // The literals are split before "aise" and "cole" because a hex escape takes in all the hex
    // digits that follow it; "\xA7a" would be read as one escape.
    auto run = compile_text(
        "N=\nQuiz \xC3\xA0 la fran\xC3\xA7" "aise\nQ=\nO\xC3\xB9 est l'\xC3\xA9l\xC3\xA8ve ?\n"
        "A=\n\xC3\xA0 l'\xC3\xA9" "cole\n");
    ASSERT_TRUE(run.created);
    EXPECT_STREQ(run.db.header.title, "Quiz \x85 la fran\x87" "aise");
    EXPECT_EQ(run.text(0), (std::vector<std::string>{"O\x97 est l'\x82l\x8Ave ?"}));
    EXPECT_EQ(run.answers(0), (std::vector<std::string>{"\x85 l'\x82" "cole"}));
}

TEST(DefinitionReader, DosDefinitionWithCrLfAndCtrlZCompiles) {
    auto run = compile_text("N=\r\nDOS \x84\r\nQ=\r\nGr\x81n?\r\nA=\r\nja\r\n\x1AQ=\r\njunk\r\n");
    ASSERT_TRUE(run.created);
    EXPECT_STREQ(run.db.header.title, "DOS \x84");
    ASSERT_EQ(run.db.index.size(), 1u);
    EXPECT_EQ(run.text(0), (std::vector<std::string>{"Gr\x81n?"}));
    EXPECT_EQ(run.answers(0), (std::vector<std::string>{"ja"}));
    // Counting stops at Ctrl-Z: the six lines run from N= to "ja", and the Q= behind the mark
    // starts no second question.
    EXPECT_EQ(run.db.header.source_line_count, 6u);
    EXPECT_TRUE(run.messages.empty());
}

// The file is read in pieces of 256 KB: encodings and ends across piece boundaries.
std::vector<std::string> file_lines(const std::string& bytes, int* error_out = nullptr) {
    TempDir dir;
    write_bytes(dir.file("big.def"), bytes);
    DefinitionSource source;
    int error = 0;
    std::vector<std::string> lines;
    bool ok = load_definition_source(source, dir.file("big.def"), 78, &error);
    if (error_out != nullptr) *error_out = ok ? 0 : error;
    while (ok && read_definition_line(source)) lines.push_back(source.line);
    close_definition_source(source);
    return lines;
}

TEST(DefinitionReader, FileReadInPiecesMatchesTheWholeText) {
    const size_t piece = 1 << 18;
    // Starting from one line feed keeps the length odd, so adding two bytes at a time stops at
    // exactly 262143. The next byte is then the last of the first piece. An e-acute is split 1 and
    // 1; with substr(1) one byte more is free, and the euro sign is split 2 and 1.
    std::string filler = "\n";   // piece - 1 bytes of short lines: the next character
    while (filler.size() < piece - 1) filler += "f\n";   // straddles the boundary
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The encoding holds for the whole file up to Ctrl-Z, so it cannot be settled from the first
    // piece. A stray EFh far down turns the early e-acute back into two plain bytes, while an FFh
    // behind the Ctrl-Z changes nothing.
    const std::vector<Case> cases = {
        {"an e-acute across the boundary", filler + "\xC3\xA9t\xC3\xA9\n"},
        {"a euro sign across the boundary", filler.substr(1) + "\xE2\x82\xACx\n"},
        {"the first letter above 127 in the second piece", filler + filler + "caf\xC3\xA9\n"},
        {"valid UTF-8 early, a stray byte late: bytes as they are",
         "caf\xC3\xA9\n" + filler + filler + "na\xEFve\n"},
        {"a Ctrl-Z in the second piece", filler + filler + "last\n\x1Anever\n"},
        {"a stray byte after the Ctrl-Z does not count", "caf\xC3\xA9\n" + filler + "\x1A\xFF"},
        {"a byte order mark", "\xEF\xBB\xBFN=\n\xC3\xA9\n"},
        {"CR LF across the boundary", filler + "\r\nnext\r\n"},
        {"a 10 MB line", std::string(10 * 1024 * 1024, 'z')},
    };
    for (const auto& c : cases) EXPECT_EQ(file_lines(c.bytes), logical_lines(c.bytes)) << c.name;
    // Spot checks that the two readings do what they should.
    EXPECT_EQ(file_lines(filler + "\xC3\xA9t\xC3\xA9\n").back(), "\x82t\x82");
    // The first line keeps C3h A9h unconverted because of a byte that comes a whole piece later.
    EXPECT_EQ(file_lines("caf\xC3\xA9\n" + filler + "na\xEFve\n").front(), "caf\xC3\xA9");
    EXPECT_EQ(file_lines(filler + filler + "last\n\x1Anever\n").back(), "last");
}

// The logical lines (numbered from 1) that hold a character the PC character set
// lacks, read from memory or from a file in pieces.
std::vector<uint32_t> replaced_lines(const std::string& bytes, bool from_file) {
    TempDir dir;
    DefinitionSource source;
    if (from_file) {
        write_bytes(dir.file("r.def"), bytes);
        int error = 0;
        EXPECT_TRUE(load_definition_source(source, dir.file("r.def"), 78, &error));
    } else {
        set_definition_text(source, bytes, 78);
    }
    std::vector<uint32_t> marked;
    while (read_definition_line(source))
        if (source.line_replaced) marked.push_back(source.line_number);
    close_definition_source(source);
    return marked;
}

TEST(DefinitionReader, LinesWithCharactersOutsideTheSetAreMarked) {
    const size_t piece = 1 << 18;
    // Here the filler starts empty and has an even length, 262142 bytes or 131071 lines, so the
    // euro sign after it has two bytes in the first piece and one in the second.
    std::string filler;   // short lines up to just before the piece boundary
    while (filler.size() < piece - 2) filler += "f\n";
    const uint32_t filler_lines = uint32_t(filler.size() / 2);
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<uint32_t> lines;
    };
    const std::vector<Case> cases = {
        {"a euro sign, a plain '?', two on one line, a letter the set holds",
         "\xE2\x82\xACuro\nwhy?\n\xE2\x82\xAC \xE2\x82\xAC\ncaf\xC3\xA9\n", {1, 3}},
        {"in the second logical line of a long one", std::string(80, 'a') + "\xE2\x82\xAC\n", {2}},
        {"a byte order mark first", "\xEF\xBB\xBFx\n\xE2\x82\xAC\n", {2}},
        {"code page 437 bytes: nothing was replaced", "why?\n\x82t\x82\n", {}},
        {"after a zero byte the rest is not kept", std::string("ab\0\xE2\x82\xAC\nc\n", 9), {}},
        {"across the piece boundary and after it",
         filler + "\xE2\x82\xACx\n" + filler + "y\xF0\x9F\x98\x80\n",
         {filler_lines + 1, 2 * filler_lines + 2}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(replaced_lines(c.bytes, false), c.lines) << c.name;
        EXPECT_EQ(replaced_lines(c.bytes, true), c.lines) << c.name << " (file)";
    }
}

// The compile says so once for each line whose text it uses; a comment is left alone.
TEST(DefinitionReader, ReplacedCharactersAreWarnedOncePerLine) {
    const std::string warning = "Character outside the PC character set replaced by ?";
    auto run = compile_text(
        "a comment with \xE2\x82\xAC\nN=\nPrices in \xE2\x82\xAC\nQ=\nTen \xE2\x82\xAC "
        "or \xE2\x82\xAC" "10?\nA=\n\xE2\x82\xACuro\nEuro\n");
    EXPECT_TRUE(run.created);
    EXPECT_EQ(run.messages, (std::vector<CollectedMessage>{warning_at(3, warning), warning_at(5, warning),
                                                           warning_at(7, warning)}));
    EXPECT_EQ(run.results.warning_count, 3u);
    // The "?" put in for the euro sign stays in the stored answer, as this definition has no P=
    // that would strip punctuation.
    EXPECT_EQ(run.answers(0), (std::vector<std::string>{"?uro", "Euro"}));
}

TEST(DefinitionReader, DirectoryAndMissingFile) {
    int error = 0;
    TempDir dir;
    DefinitionSource source;
    // The load itself must refuse a directory and give the system's error code, so a caller need
    // not read a line to find out. The same source is then used for a second attempt.
    EXPECT_FALSE(load_definition_source(source, dir.path, 78, &error));
    EXPECT_EQ(error, EISDIR);
    EXPECT_FALSE(load_definition_source(source, dir.file("none.def"), 78, &error));
    EXPECT_EQ(error, ENOENT);
}

}  // namespace
