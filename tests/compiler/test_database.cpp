// The compiled database: its exact bytes, pass 2's corrections and subset, and the
// reader's checks.
#include <string>
#include <vector>

#include "compile_fixture.h"
#include "gtest/gtest.h"

namespace {

using Messages = std::vector<CollectedMessage>;
using Bytes = std::vector<uint8_t>;

int key_1234() { return 0x1234; }
int key_low_zero() { return 0x0100; }

void le16(Bytes& b, unsigned v) {
    b.push_back(uint8_t(v & 0xFF));
    b.push_back(uint8_t(v >> 8));
}
void le32(Bytes& b, uint32_t v) {
    le16(b, v & 0xFFFF);
    le16(b, v >> 16);
}
void text(Bytes& b, const std::string& s, size_t field) {
    for (size_t i = 0; i < field; ++i) b.push_back(i < s.size() ? uint8_t(s[i]) : 0);
}

const char* const EXAMPLE =
    "N=\nDemo\nG=\n90 A\n0 F\n\n"
    "Q=\nTwo plus two?\nA=\n4\n"
    "Q=\nCapital of France?\nA=\nParis\n"
    "Q=\nRed or blue?\nA=\nred\nblue\n";

TEST(Database, ExampleByteForByte) {
    Bytes expected;
    le32(expected, 401);               // 350 + 17 * 3
    // header
    text(expected, "Demo", 61);
    le16(expected, 3);                 // question_count
    le16(expected, 0);                 // sample_limit
    le16(expected, 2);                 // grade_count
    le16(expected, 530);               // version
    le16(expected, 0);                 // time_limit
    le16(expected, 0);                 // mode_lock
    expected.push_back(0x08);          // flags: show_grade
    expected.push_back(0);             // reserved
    le32(expected, 3);                 // total_weight
    text(expected, "", 261);           // score_file_name
    le32(expected, 19);                // source_line_count
    le16(expected, 0x1234);            // text_key
    le16(expected, 40);                // answer_length
    le16(expected, 5);                 // export_answer_length
    ASSERT_EQ(expected.size(), 354u);
    // grade table
    le16(expected, 9000);
    text(expected, "A", 6);
    le16(expected, 0);
    text(expected, "F", 6);
    ASSERT_EQ(expected.size(), 370u);
    // index: line_count, text_offset, answer_count, answer_offset, help_line_count,
    // help_offset, weight_and_flags (weight 1, in subset, retains punctuation), source_line
    const uint32_t offsets[3] = {421, 421 + 14 + 2, 421 + 14 + 2 + 19 + 6};
    const unsigned answer_counts[3] = {1, 1, 2};
    const unsigned answer_offsets[3] = {14, 19, 13};
    const uint32_t source_lines[3] = {7, 11, 15};
    for (int i = 0; i < 3; ++i) {
        expected.push_back(1);
        le32(expected, offsets[i]);
        expected.push_back(uint8_t(answer_counts[i]));
        le16(expected, answer_offsets[i]);
        expected.push_back(0);
        le16(expected, 0);
        le16(expected, 0xC001);
        le32(expected, source_lines[i]);
    }
    ASSERT_EQ(expected.size(), 421u);
    for (char ch : std::string("Two plus two?\n4\nCapital of France?\nParis\nRed or blue?\nred\nblue\n"))
        expected.push_back(uint8_t(ch) ^ 0x34);

    TempDir dir;
    CompileOptions options;
    options.random = key_1234;
    auto run = compile_in(dir, EXAMPLE, options);
    ASSERT_TRUE(run.created);
    EXPECT_TRUE(run.messages.empty());
    std::string written = read_bytes(dir.file("quiz.NV"));
    EXPECT_EQ(Bytes(written.begin(), written.end()), expected);
    EXPECT_EQ(run.entries_after, (std::vector<std::string>{"quiz.NV", "quiz.def"}));
}

TEST(Database, KeyWithLowByteZeroLeavesPlainText) {
    CompileOptions options;
    options.random = key_low_zero;
    TempDir dir;
    auto run = compile_in(dir, EXAMPLE, options);
    ASSERT_TRUE(run.created);
    std::string written = read_bytes(dir.file("quiz.NV"));
    EXPECT_EQ(written.substr(421), "Two plus two?\n4\nCapital of France?\nParis\nRed or blue?\nred\nblue\n");
    EXPECT_EQ(run.answers(2), (std::vector<std::string>{"red", "blue"}));
}

const std::string FOUR = "Q=\na\nA=\na\nQ=\nb\nA=\nb\nQ=\nc\nA=\nc\nQ=\nd\nA=\nd\n";

int count_in_subset(const CompileRun& run) {
    int n = 0;
    for (const auto& e : run.db.index) n += (e.weight_and_flags & 0x4000) != 0;
    return n;
}

TEST(Database, SampleLimitAndSubset) {
    auto excessive = compile_text("L=\n10\n" + FOUR);
    ASSERT_TRUE(excessive.created);
    EXPECT_EQ(excessive.messages, (Messages{warning_at(18, "Sample limit excessive - corrected")}));
    EXPECT_EQ(excessive.db.header.sample_limit, 4);

    auto all = compile_text("L=\n2\n" + FOUR);
    ASSERT_TRUE(all.created);
    EXPECT_EQ(count_in_subset(all), 4);

    // The drawn subset varies with the generator; its size never does.
    bool varied = false;
    std::vector<bool> first;
    for (int trial = 0; trial < 20; ++trial) {
        CompileOptions varying;
        varying.random = std::rand;
        auto drawn = compile_text("L=\n2\nO=\n" + FOUR, varying);
        ASSERT_TRUE(drawn.created);
        EXPECT_EQ(count_in_subset(drawn), 2);
        EXPECT_EQ(drawn.db.header.flags & 0x10, 0x10);
        std::vector<bool> bits;
        for (const auto& e : drawn.db.index) bits.push_back((e.weight_and_flags & 0x4000) != 0);
        if (trial == 0) first = bits;
        varied |= bits != first;
    }
    EXPECT_TRUE(varied);

    auto whole = compile_text("L=\n4\nO=\n" + FOUR);
    ASSERT_TRUE(whole.created);
    EXPECT_EQ(count_in_subset(whole), 4);
}

TEST(Database, ReaderRefusesDamagedFiles) {
    TempDir dir;
    CompileOptions options;
    options.random = key_1234;
    ASSERT_TRUE(compile_in(dir, EXAMPLE, options).created);
    const std::string good = read_bytes(dir.file("quiz.NV"));
    QuizDatabase db;
    ASSERT_EQ(decode_database(good, db), DatabaseFault::none);

    for (size_t cut = 0; cut < 421; ++cut) {
        DatabaseFault fault = decode_database(good.substr(0, cut), db);
        EXPECT_TRUE(fault == DatabaseFault::too_short || fault == DatabaseFault::bad_offsets)
            << cut;
    }
    // Cut inside the text area: the index still fits, the last lines are missing.
    ASSERT_EQ(decode_database(good.substr(0, 478), db), DatabaseFault::none);
    std::vector<std::string> lines;
    EXPECT_FALSE(read_question_answers(db, 2, lines));
    EXPECT_TRUE(read_question_text(db, 0, lines));
    EXPECT_FALSE(read_question_text(db, 3, lines));

    std::string old_version = good;
    old_version[4 + 67] = 0x11;
    EXPECT_EQ(decode_database(old_version, db), DatabaseFault::bad_version);

    std::string wild_offset = good;
    wild_offset[370 + 1] = char(0xFF);
    wild_offset[370 + 4] = char(0x7F);
    EXPECT_EQ(decode_database(wild_offset, db), DatabaseFault::bad_offsets);

    std::string huge_count = good;
    huge_count[4 + 61] = char(0xFF);
    huge_count[4 + 62] = char(0xFF);
    EXPECT_EQ(decode_database(huge_count, db), DatabaseFault::too_short);

    std::string unterminated = good;
    for (int i = 0; i < 61; ++i) unterminated[4 + i] = 'T';
    ASSERT_EQ(decode_database(unterminated, db), DatabaseFault::none);
    EXPECT_EQ(std::string(db.header.title), std::string(60, 'T'));

    EXPECT_EQ(load_database(dir.file("missing.NV"), db), DatabaseFault::cannot_read);
}

}  // namespace
