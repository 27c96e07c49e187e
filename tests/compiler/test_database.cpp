// The compiled database: its exact bytes, pass 2's corrections and subset, and the
// reader's checks.
#include <string>
#include <vector>

#include "compile_fixture.h"
#include "database_cases.h"
#include "gtest/gtest.h"

namespace {

using Messages = std::vector<CollectedMessage>;
using Bytes = std::vector<uint8_t>;

// Stands in for the random source through options.random. The header then carries 0x1234 as
// text_key and the texts are masked with its low byte, 0x34, so every byte of the file can be
// predicted.
int key_1234() { return 0x1234; }
int key_low_zero() { return 0x0100; }

void le16(Bytes& b, unsigned v) {
    b.push_back(uint8_t(v & 0xFF));
    b.push_back(uint8_t(v >> 8));
}
// Writes the low half first, so 401 (0x0191) becomes the bytes 91 01 00 00.
void le32(Bytes& b, uint32_t v) {
    le16(b, v & 0xFFFF);
    le16(b, v >> 16);
}
// Fills a field of fixed width: "Demo" in 61 bytes is four letters and 57 zeros. A string as long
// as the field or longer is cut to it and gets no zero at the end.
void text(Bytes& b, const std::string& s, size_t field) {
    for (size_t i = 0; i < field; ++i) b.push_back(i < s.size() ? uint8_t(s[i]) : 0);
}

const char* const EXAMPLE =
    "N=\nDemo\nG=\n90 A\n0 F\n\n"
    "Q=\nTwo plus two?\nA=\n4\n"
    "Q=\nCapital of France?\nA=\nParis\n"
    "Q=\nRed or blue?\nA=\nred\nblue\n";

// Builds the expected file by hand, part by part, and asserts the size after each part, so a wrong
// field width shows up where it occurs. The first number counts the 350 header bytes and 17 for
// each question, but neither its own 4 bytes nor the grade table.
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
    // A grade takes 8 bytes, a two-byte limit and a six-byte name. The limit is stored in
    // hundredths, so "90 A" gives 9000; two grades bring the size from 354 to 370.
    text(expected, "A", 6);
    le16(expected, 0);
    text(expected, "F", 6);
    ASSERT_EQ(expected.size(), 370u);
    // index: line_count, text_offset, answer_count, answer_offset, help_line_count,
    // help_offset, weight_and_flags (weight 1, in subset, retains punctuation), source_line
    const uint32_t offsets[3] = {421, 421 + 14 + 2, 421 + 14 + 2 + 19 + 6};
    const unsigned answer_counts[3] = {1, 1, 2};
    // An answer offset counts from the start of its question's text, not from the start of the
    // file. "Two plus two?" is 13 characters and a newline, so its answer begins at 14.
    const unsigned answer_offsets[3] = {14, 19, 13};
    const uint32_t source_lines[3] = {7, 11, 15};
    for (int i = 0; i < 3; ++i) {
        expected.push_back(1);
        le32(expected, offsets[i]);
        expected.push_back(uint8_t(answer_counts[i]));
        le16(expected, answer_offsets[i]);
        expected.push_back(0);
        le16(expected, 0);
        // 0xC001 is 0x8000 for the kept punctuation, 0x4000 for membership in the subset and the
        // weight 1 in the low bits.
        le16(expected, 0xC001);
        le32(expected, source_lines[i]);
    }
    ASSERT_EQ(expected.size(), 421u);
    // Newlines are masked like all other characters. Only the low byte of the key takes part,
    // since each text byte is combined with 0x34 alone.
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

// The key 0x0100 is not zero, but its low byte is, and XOR with zero changes nothing. The texts
// therefore stand readable from byte 421 on, and the reader must still return them correctly.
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

// Four questions of four lines each, 16 lines in all. Two lines put in front make 18, which is the
// line the sample limit warning names below.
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

    // Without "O=" a limit of 2 leaves all four questions marked as in the subset; with "O=",
    // below, exactly two are marked.
    auto all = compile_text("L=\n2\n" + FOUR);
    ASSERT_TRUE(all.created);
    EXPECT_EQ(count_in_subset(all), 4);

    // The drawn subset varies with the generator; its size never does.
    bool varied = false;
    std::vector<bool> first;
    // Four questions give six possible pairs. The first trial is the reference, and one later
    // trial with another pair is enough. std::rand keeps its state between the trials, so they do
    // not all start from the same point.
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

    // Each length below 421 ends inside the header, the grade table or the index. Both faults are
    // accepted because the check that fails first depends on where the cut falls.
    for (size_t cut = 0; cut < 421; ++cut) {
        DatabaseFault fault = decode_database(good.substr(0, cut), db);
        EXPECT_TRUE(fault == DatabaseFault::too_short || fault == DatabaseFault::bad_offsets)
            << cut;
    }
    // Cut inside the text area: the index still fits, the last lines are missing.
    ASSERT_EQ(decode_database(good.substr(0, 478), db), DatabaseFault::none);
    std::vector<std::string> lines;
    // The answers of the third question start at 462 + 13 = 475, so 478 bytes keep "red" but
    // neither its newline nor "blue". Reading fails for that question only; the first is still
    // whole. Index 3, one past the last, is refused too.
    EXPECT_FALSE(read_question_answers(db, 2, lines));
    EXPECT_TRUE(read_question_text(db, 0, lines));
    EXPECT_FALSE(read_question_text(db, 3, lines));

    std::string old_version = good;
    // Replaces the low byte of 530 (0x0212), which gives 529.
    old_version[DATABASE_PREFIX_SIZE + HEADER_AT_VERSION] = 0x11;
    EXPECT_EQ(decode_database(old_version, db), DatabaseFault::bad_version);

    std::string wild_offset = good;
    // The index starts at 370, and bytes 1 to 4 of an entry are its text offset. Changing the
    // lowest and the highest of them turns 421 into 0x7F0001FF, far past the end of the file.
    wild_offset[370 + 1] = char(0xFF);
    wild_offset[370 + 4] = char(0x7F);
    EXPECT_EQ(decode_database(wild_offset, db), DatabaseFault::bad_offsets);

    std::string huge_count = good;
    // 65535 questions would need 65535 * 17 bytes of index, over a million, in a file of 484.
    huge_count[DATABASE_PREFIX_SIZE + HEADER_AT_QUESTION_COUNT] = char(0xFF);
    huge_count[DATABASE_PREFIX_SIZE + HEADER_AT_QUESTION_COUNT + 1] = char(0xFF);
    EXPECT_EQ(decode_database(huge_count, db), DatabaseFault::too_short);

    std::string unterminated = good;
    // Overwrites the whole title field, its terminator included. The reader accepts the file but
    // ends the title after 60 characters.
    for (int i = 0; i < 61; ++i) unterminated[DATABASE_PREFIX_SIZE + HEADER_AT_TITLE + i] = 'T';
    ASSERT_EQ(decode_database(unterminated, db), DatabaseFault::none);
    EXPECT_EQ(std::string(db.header.title), std::string(60, 'T'));

    EXPECT_EQ(load_database(dir.file("missing.NV"), db), DatabaseFault::cannot_read);
}

// Every check of the reader, each refusal with its reason; what damage it lets through.
TEST(Database, ReaderNamesTheFailedCheckAndItsPlace) {
    auto compiled = compile_text(dbcases::EXAMPLE);
    ASSERT_TRUE(compiled.created);
    const std::string good = compiled.db.bytes;
    // Guards the case table against a change in the layout.
    ASSERT_EQ(good.size(), dbcases::EXAMPLE_SIZE);
    for (const dbcases::Case& c : dbcases::cases(good)) {
        SCOPED_TRACE(c.what);
        QuizDatabase db;
        DatabaseReason why;
        // A text planted beforehand shows whether the decode sets the reason itself, on success as
        // well as on refusal.
        why.text = "left over";
        EXPECT_EQ(decode_database(c.bytes, db, &why), c.fault);
        EXPECT_EQ(why.fault, c.fault);
        EXPECT_EQ(why.text, c.reason);
        EXPECT_EQ(db.bytes, c.bytes);
        if (c.fault == DatabaseFault::none) { EXPECT_EQ(db.index.size(), 3u); }

        // The same bytes decoded as a front part, the texts left in the "file".
        const auto* raw = reinterpret_cast<const uint8_t*>(c.bytes.data());
        // The front part can be larger than a damaged file, so the size is capped to keep the
        // decode within the bytes that exist.
        size_t front = size_t(std::min<uint64_t>(database_front_size(raw, c.bytes.size()),
                                                 c.bytes.size()));
        QuizDatabase head;
        DatabaseReason head_why;
        EXPECT_EQ(decode_database_front(raw, front, c.bytes.size(), head, &head_why), c.fault);
        EXPECT_EQ(head_why.text, c.reason);
        EXPECT_TRUE(head.bytes.empty());
        if (c.fault == DatabaseFault::none) {
            EXPECT_EQ(head.index.size(), db.index.size());
            EXPECT_EQ(head.text_area_start, 421u);
            EXPECT_EQ(head.grades.size(), 2u);
        }
    }
    // Fewer bytes than the front part takes, from a file that would hold them: the
    // caller did not read enough.
    QuizDatabase db;
    DatabaseReason why;
    // The size of the file is passed apart from the number of bytes read. With 400 bytes read from
    // a file that is long enough, the fault is cannot_read and not too_short.
    EXPECT_EQ(decode_database_front(reinterpret_cast<const uint8_t*>(good.data()), 400,
                                    good.size(), db, &why),
              DatabaseFault::cannot_read);
    EXPECT_EQ(why.text, "only 400 of the 421 bytes of header, grade table and index were read");
    // The size is found in two steps. With 353 bytes the header is incomplete and the answer is
    // 354; with 354 the counts are known and give 354 + 2 * 8 + 3 * 17 = 421.
    EXPECT_EQ(database_front_size(reinterpret_cast<const uint8_t*>(good.data()), 353), 354u);
    EXPECT_EQ(database_front_size(reinterpret_cast<const uint8_t*>(good.data()), 354), 421u);

    // A question's number names the entry that failed.
    std::string third = dbcases::with8(good, dbcases::entry_at(3) + dbcases::ANSWER_COUNT, 0);
    ASSERT_EQ(decode_database(third, db, &why), DatabaseFault::no_answers);
    // entry_at counts questions from 1, while the reason counts from 0, so the third entry is
    // reported as 2. A header fault belongs to no question and sets -1, replacing the 2 left by
    // the decode before.
    EXPECT_EQ(why.question, 2);
    ASSERT_EQ(decode_database(dbcases::with16(good, dbcases::AT_MODE_LOCK, 9), db, &why),
              DatabaseFault::bad_mode_lock);
    EXPECT_EQ(why.question, -1);

    const std::string missing = "/nonexistent-norv-dir/quiz.NV";
    EXPECT_EQ(load_database(missing, db, &why), DatabaseFault::cannot_read);
    EXPECT_EQ(why.text, "cannot read " + missing + ": No such file or directory");
}

// The demonstration quiz with its answer length set to 200 is refused.
TEST(Database, ReaderRefusesTheDemoQuizWithAnswerLength200) {
    const std::string demo = read_bytes(std::string(NORV_SOURCE_DIR) + "/package/DEMO1.DEF");
    CompileOptions options;
    options.name = "DEMO1.DEF";
    auto compiled = compile_text(demo, options);
    ASSERT_TRUE(compiled.created);
    // The unchanged quiz must be sound first, so that the refusal below can come only from the one
    // changed field.
    ASSERT_EQ(compiled.fault, DatabaseFault::none);
    std::string bytes = dbcases::with16(compiled.db.bytes, dbcases::AT_ANSWER_LENGTH, 200);
    QuizDatabase db;
    DatabaseReason why;
    EXPECT_EQ(decode_database(bytes, db, &why), DatabaseFault::bad_answer_length);
    EXPECT_EQ(why.text, "answer_length 200 outside 5-40");
}

}  // namespace
