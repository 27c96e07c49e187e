// The .NV records: each field lands where the file format puts it (a byte position
// written out here, not taken from the header under test), and decoding gives back
// what was encoded.
#include <gtest/gtest.h>

#include <cstring>

#include "formats/database_format.h"

namespace {

// One row of the layout table: the constant is compared with a position written by hand, and the
// size lets the test check that neighbouring fields meet.
struct Field {
    const char* name;
    size_t named;      // the header's constant
    size_t position;   // where the format puts it
    size_t size;
};

// Encodes a header, checks the raw bytes, then decodes them again. A round trip alone would miss
// an encoder and decoder that share the same wrong position, so the bytes are checked on their own
// first.
TEST(DatabaseFormat, HeaderFieldsAtTheirPlacesAndBack) {
    DatabaseHeader h{};
    std::strcpy(h.title, "Capitals");
    // The two bytes of such values differ, so a swapped byte order or an exchange of two fields
    // shows up.
    h.question_count = 0x0102;
    h.sample_limit = 0x0304;
    h.grade_count = 0x0506;
    h.version = DATABASE_VERSION;
    h.time_limit = 0x0708;
    h.mode_lock = MODE_LOCK_RANDOM;
    h.flags = FLAG_SCORE_SCRAMBLED | FLAG_KEEP_ANSWERS;
    h.reserved = 0x5A;
    h.total_weight = 0x0A0B0C0D;
    std::strcpy(h.score_file_name, "CLASS.SCR");
    h.source_line_count = 0x11121314;
    h.text_key = 0x3C5A;
    h.answer_length = 40;
    h.export_answer_length = 12;
    uint8_t bytes[DATABASE_HEADER_SIZE];
    // The filler is neither zero nor a value used above, so a byte the encoder leaves unwritten,
    // such as the padding of a name, can't pass for a zero.
    std::memset(bytes, 0xEE, sizeof bytes);
    encode_database_header(h, bytes);

    const Field fields[] = {
        {"title", HEADER_AT_TITLE, 0, 61},
        {"question_count", HEADER_AT_QUESTION_COUNT, 61, 2},
        {"sample_limit", HEADER_AT_SAMPLE_LIMIT, 63, 2},
        {"grade_count", HEADER_AT_GRADE_COUNT, 65, 2},
        {"version", HEADER_AT_VERSION, 67, 2},
        {"time_limit", HEADER_AT_TIME_LIMIT, 69, 2},
        {"mode_lock", HEADER_AT_MODE_LOCK, 71, 2},
        {"flags", HEADER_AT_FLAGS, 73, 1},
        {"reserved", HEADER_AT_RESERVED, 74, 1},
        {"total_weight", HEADER_AT_TOTAL_WEIGHT, 75, 4},
        {"score_file_name", HEADER_AT_SCORE_FILE_NAME, 79, 261},
        {"source_line_count", HEADER_AT_SOURCE_LINE_COUNT, 340, 4},
        {"text_key", HEADER_AT_TEXT_KEY, 344, 2},
        {"answer_length", HEADER_AT_ANSWER_LENGTH, 346, 2},
        {"export_answer_length", HEADER_AT_EXPORT_ANSWER_LENGTH, 348, 2},
    };
    // Holds the end of the fields seen so far. Rows must stay in file order, since each one has to
    // start where the last ended: title covers 0 to 60, so question_count starts at 61 and
    // sample_limit at 63. The final sum, 348 + 2 = 350, must be the header size.
    size_t covered = 0;
    for (const Field& f : fields) {
        EXPECT_EQ(f.named, f.position) << f.name;
        EXPECT_EQ(f.position, covered) << f.name << " leaves a gap or overlaps";
        covered = f.position + f.size;
    }
    EXPECT_EQ(covered, DATABASE_HEADER_SIZE);
    EXPECT_EQ(DATABASE_GRADES_AT, 354u);

    // Little-endian, low byte first, at the format's own positions.
    EXPECT_EQ(bytes[61], 0x02);
    EXPECT_EQ(bytes[62], 0x01);
    EXPECT_EQ(bytes[67], DATABASE_VERSION & 0xFF);
    EXPECT_EQ(bytes[73], FLAG_SCORE_SCRAMBLED | FLAG_KEEP_ANSWERS);
    // The lowest byte of 0x0A0B0C0D comes first at 75 and the highest last at 78.
    EXPECT_EQ(bytes[75], 0x0D);
    EXPECT_EQ(bytes[78], 0x0A);
    // Ten bytes take in the nine characters and the zero that ends them.
    EXPECT_EQ(std::memcmp(bytes + 79, "CLASS.SCR", 10), 0);
    EXPECT_EQ(bytes[79 + 260], 0) << "the name is zero-padded to its end";
    EXPECT_EQ(bytes[340], 0x14);
    EXPECT_EQ(bytes[344], 0x5A);
    EXPECT_EQ(bytes[345], 0x3C);
    EXPECT_EQ(bytes[348], 12);

    DatabaseHeader back{};
    decode_database_header(bytes, back);
    EXPECT_STREQ(back.title, "Capitals");
    EXPECT_EQ(back.question_count, h.question_count);
    EXPECT_EQ(back.sample_limit, h.sample_limit);
    EXPECT_EQ(back.grade_count, h.grade_count);
    EXPECT_EQ(back.version, h.version);
    EXPECT_EQ(back.time_limit, h.time_limit);
    EXPECT_EQ(back.mode_lock, h.mode_lock);
    EXPECT_EQ(back.flags, h.flags);
    EXPECT_EQ(back.reserved, h.reserved);
    EXPECT_EQ(back.total_weight, h.total_weight);
    EXPECT_STREQ(back.score_file_name, "CLASS.SCR");
    EXPECT_EQ(back.source_line_count, h.source_line_count);
    EXPECT_EQ(back.text_key, h.text_key);
    EXPECT_EQ(back.answer_length, h.answer_length);
    EXPECT_EQ(back.export_answer_length, h.export_answer_length);

    // A damaged file: texts with no zero in them still come back terminated.
    std::memset(bytes + 0, 'T', 61);
    std::memset(bytes + 79, 'N', 261);
    decode_database_header(bytes, back);
    // One byte of each field is kept for the terminator, so 61 bytes hold at most 60 characters
    // and 261 hold 260.
    EXPECT_EQ(std::strlen(back.title), 60u);
    EXPECT_EQ(std::strlen(back.score_file_name), 260u);
}

// Checks both small records against complete byte images, so a misplaced, missing or unwritten
// byte fails the comparison.
TEST(DatabaseFormat, GradeAndIndexEntriesAtTheirPlacesAndBack) {
    GradeEntry g{};
    g.threshold = -2;   // signed: a damaged file's negative threshold stays negative
    std::strcpy(g.grade_text, "A+");
    uint8_t grade[GRADE_ENTRY_SIZE];
    encode_grade_entry(g, grade);
    EXPECT_EQ(GRADE_AT_THRESHOLD, 0u);
    EXPECT_EQ(GRADE_AT_TEXT, 2u);
    // The threshold -2 is 0xFFFE in two's complement, stored as FE FF; the text takes the other
    // six bytes, padded with zeros.
    const uint8_t grade_bytes[GRADE_ENTRY_SIZE] = {0xFE, 0xFF, 'A', '+', 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(grade, grade_bytes, GRADE_ENTRY_SIZE), 0);
    GradeEntry g2{};
    decode_grade_entry(grade, g2);
    EXPECT_EQ(g2.threshold, -2);
    EXPECT_STREQ(g2.grade_text, "A+");
    // Six letters leave no room for a zero, so decoding keeps five and ends the text there.
    std::memset(grade + 2, 'Z', 6);
    decode_grade_entry(grade, g2);
    EXPECT_STREQ(g2.grade_text, "ZZZZZ");

    QuestionIndexEntry e{};
    e.line_count = 3;
    e.text_offset = 0x01020304;
    e.answer_count = 2;
    e.answer_offset = 0x0506;
    e.help_line_count = 1;
    e.help_offset = 0x0708;
    // Weight and flag share one 16-bit word. The expected bytes 7, 0x80 read as 0x8007: the flag
    // is the top bit and the weight sits below it.
    e.weight_and_flags = uint16_t(7 | QUESTION_RETAINS_PUNCTUATION);
    e.source_line = 0x0A0B0C0D;
    uint8_t index[QUESTION_INDEX_ENTRY_SIZE];
    encode_question_index_entry(e, index);
    // Fields are packed without padding: 1 + 4 + 1 + 2 + 1 + 2 + 2 + 4 = 17 bytes. The 32-bit text
    // offset therefore starts at the odd position 1, and copying a plain C++ struct would not give
    // this layout.
    const uint8_t index_bytes[QUESTION_INDEX_ENTRY_SIZE] = {
        3, 0x04, 0x03, 0x02, 0x01, 2, 0x06, 0x05, 1, 0x08, 0x07, 7, 0x80, 0x0D, 0x0C, 0x0B, 0x0A};
    EXPECT_EQ(std::memcmp(index, index_bytes, QUESTION_INDEX_ENTRY_SIZE), 0);
    const size_t named[] = {INDEX_AT_LINE_COUNT, INDEX_AT_TEXT_OFFSET, INDEX_AT_ANSWER_COUNT,
                            INDEX_AT_ANSWER_OFFSET, INDEX_AT_HELP_LINE_COUNT, INDEX_AT_HELP_OFFSET,
                            INDEX_AT_WEIGHT_AND_FLAGS, INDEX_AT_SOURCE_LINE};
    const size_t positions[] = {0, 1, 5, 6, 8, 9, 11, 13};
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(named[i], positions[i]) << "field " << i;
    QuestionIndexEntry e2{};
    decode_question_index_entry(index, e2);
    EXPECT_EQ(e2.line_count, 3);
    EXPECT_EQ(e2.text_offset, e.text_offset);
    EXPECT_EQ(e2.answer_count, 2);
    EXPECT_EQ(e2.answer_offset, e.answer_offset);
    EXPECT_EQ(e2.help_line_count, 1);
    EXPECT_EQ(e2.help_offset, e.help_offset);
    EXPECT_EQ(e2.weight_and_flags, e.weight_and_flags);
    EXPECT_EQ(e2.source_line, e.source_line);
}

// The put and get helpers must work byte by byte, so that files read the same on machines of
// either byte order. 0xBEEF has its top bit set, so the signed reader has to return a negative
// number, -16657.
TEST(ByteOrder, LowByteFirstWhateverTheMachine) {
    uint8_t b[4];
    put_u32(b, 0x11223344);
    EXPECT_EQ(b[0], 0x44);
    EXPECT_EQ(b[3], 0x11);
    EXPECT_EQ(get_u32(b), 0x11223344u);
    put_u16(b, 0xBEEF);
    EXPECT_EQ(b[0], 0xEF);
    EXPECT_EQ(get_u16(b), 0xBEEF);
    EXPECT_EQ(get_s16(b), int16_t(0xBEEF));
    // Where char is signed, 0xFF widens to -1; combined with the high byte unmasked it would give
    // 0xFFFF instead of 0x7FFF.
    char text[2] = {char(0xFF), char(0x7F)};
    EXPECT_EQ(get_u16(text), 0x7FFF) << "a char buffer reads as bytes, never sign-extended";
}

}  // namespace
