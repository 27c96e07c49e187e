// The score record's forms on disk: the closing line, the scrambled and plain forms
// (and the decode back to the plain one), the first byte that tells them apart, the
// elapsed-time text, and the export's work record with its fields at their places.
#include <gtest/gtest.h>

#include <cstring>

#include "formats/export_record.h"
#include "formats/score_record.h"

namespace {

// Takes one text through both disk forms and back. The text in memory ends its lines with LF; the
// plain form turns each LF into CR LF, while the scrambled form keeps the length and changes each
// byte by XOR with 0xA7.
TEST(ScoreRecordFormat, PlainAndScrambledFormsAndTheDecodeBetween) {
    const std::string text =
        std::string(SCORE_LABEL_STUDENT) + " Ann\n" + SCORE_LABEL_DATABASE + " Capitals\n" +
        score_closing_text();
    EXPECT_EQ(score_closing_text(), "\n" + std::string(70, '*') + "\n\n");

    const std::string plain = score_encode(text, false);
    EXPECT_EQ(plain, "Student Name: Ann\r\nDatabase Name: Capitals\r\n\r\n" + std::string(70, '*') +
                         "\r\n\r\n");
    EXPECT_FALSE(score_first_byte_scrambled(uint8_t(plain[0])));

    const std::string scrambled = score_encode(text, true);
    ASSERT_EQ(scrambled.size(), text.size()) << "line ends stay LF in the scrambled form";
    // 'S' is 0x53, and 0x53 ^ 0xA7 is 0xF4. A record starts with the student label, so its first
    // byte is enough to tell the two forms apart.
    EXPECT_EQ(uint8_t(scrambled[0]), 'S' ^ 0xA7);
    EXPECT_EQ(uint8_t(scrambled[0]), SCRAMBLED_S);
    EXPECT_TRUE(score_first_byte_scrambled(uint8_t(scrambled[0])));
    for (size_t i = 0; i < text.size(); ++i)
        ASSERT_EQ(uint8_t(scrambled[i]), uint8_t(text[i]) ^ 0xA7) << "byte " << i;

    std::string decoded;
    // Decoding undoes the XOR and also expands the line ends, so the result is longer than its
    // input and is collected in a separate string.
    score_decode_into(decoded, scrambled.data(), scrambled.size());
    EXPECT_EQ(decoded, plain) << "decoding gives exactly the plain form";

    std::string again = scrambled;
    // XOR is its own inverse, so a second pass in place restores the text. Line ends stay LF here,
    // unlike in the decode above.
    score_xor(again.data(), again.size());
    EXPECT_EQ(again, text);
}

// A closing line is exactly 70 asterisks: one fewer, one more, a trailing blank in place of the
// last, or an empty line is refused.
TEST(ScoreRecordFormat, ClosingLineAndLabels) {
    EXPECT_TRUE(score_is_closing_line(std::string(70, '*')));
    for (const std::string& line : {std::string(69, '*'), std::string(71, '*'),
                                    std::string(69, '*') + " ", std::string()})
        EXPECT_FALSE(score_is_closing_line(line)) << '"' << line << '"';
    EXPECT_EQ(SCORE_RECORD_START_SIZE, 13u);
    EXPECT_EQ(SCORE_LABEL_WIDTH, 22u);
}

// 754 seconds are 12 x 60 + 34, or 00:12:34. Hours run on past a day up to 99:59:59, which is
// 359999; from 360000 on a fixed text replaces the time, so the hours stay at two digits.
TEST(ScoreRecordFormat, ElapsedTimeText) {
    const struct {
        uint32_t seconds;
        const char* text;
    } cases[] = {{0, "00:00:00"},     {754, "00:12:34"},         {86399, "23:59:59"},
                 {359999, "99:59:59"}, {360000, ">100 hrs"},      {0xFFFFFFFF, ">100 hrs"}};
    for (const auto& c : cases) EXPECT_EQ(score_elapsed_text(c.seconds), c.text) << c.seconds;
}

// Writes a work record, checks its raw bytes, then reads it back both field by field and as a
// whole.
TEST(ExportWorkRecord, FieldsAtTheirPlacesAndBack) {
    ExportRecord r;
    r.database = std::string(70, 'D');   // cut to its 60
    r.student = "Ann Smith";
    r.score = "87.50";
    r.grade = "B";
    r.termination = "Completed";
    r.administrator = "Mr Brown";
    r.elapsed = 0x01020304;
    r.month = 12;
    r.day = 31;
    r.year = 2026;
    r.hour = 23;
    r.minute = 59;
    r.total_questions = 0x0A0B;
    r.presented = 0x0C0D;
    unsigned char bytes[WORK_RECORD_SIZE];
    std::memset(bytes, 0xEE, sizeof bytes);
    work_record_bytes(r, bytes);

    // Each text field has one byte more than its longest text, for the zero: database 61, student
    // 41, score 9, grade 7, termination 21. The numbers follow, four bytes for elapsed and two for
    // each of the others, and the administrator's 41 bytes come last.
    const struct {
        const char* name;
        size_t named, position;
    } fields[] = {{"database", WORK_AT_DATABASE, 0},      {"student", WORK_AT_STUDENT, 61},
                  {"score", WORK_AT_SCORE, 102},          {"grade", WORK_AT_GRADE, 111},
                  {"termination", WORK_AT_TERMINATION, 118}, {"elapsed", WORK_AT_ELAPSED, 139},
                  {"month", WORK_AT_MONTH, 143},          {"day", WORK_AT_DAY, 145},
                  {"year", WORK_AT_YEAR, 147},            {"hour", WORK_AT_HOUR, 149},
                  {"minute", WORK_AT_MINUTE, 151},        {"total", WORK_AT_TOTAL_QUESTIONS, 153},
                  {"presented", WORK_AT_PRESENTED, 155},  {"administrator", WORK_AT_ADMINISTRATOR, 157}};
    for (const auto& f : fields) EXPECT_EQ(f.named, f.position) << f.name;
    EXPECT_EQ(WORK_RECORD_SIZE, 157u + 41u);

    EXPECT_EQ(std::memcmp(bytes + 61, "Ann Smith", 10), 0);
    EXPECT_EQ(bytes[60], 0) << "the database text keeps its zero";
    EXPECT_EQ(bytes[139], 0x04);
    EXPECT_EQ(bytes[142], 0x01);
    // 2026 is 0x07EA, so EA is stored before 07.
    EXPECT_EQ(bytes[147], 2026 & 0xFF);
    EXPECT_EQ(bytes[148], 2026 >> 8);
    EXPECT_EQ(bytes[155], 0x0D);
    EXPECT_EQ(bytes[197], 0) << "the administrator is zero-padded to the record's end";

    // These readers pick one field straight from the bytes, without parsing the whole record.
    EXPECT_EQ(work_text(bytes, WORK_AT_STUDENT), "Ann Smith");
    EXPECT_EQ(work_u16(bytes, WORK_AT_YEAR), 2026);
    EXPECT_EQ(work_elapsed(bytes), 0x01020304u);

    ExportRecord back;
    work_record_parse(bytes, back);
    // The comparison is with the shortened name, because the 70 characters given were already cut
    // when the record was written.
    EXPECT_EQ(back.database, std::string(60, 'D'));
    EXPECT_EQ(back.student, r.student);
    EXPECT_EQ(back.score, r.score);
    EXPECT_EQ(back.grade, r.grade);
    EXPECT_EQ(back.termination, r.termination);
    EXPECT_EQ(back.administrator, r.administrator);
    EXPECT_EQ(back.elapsed, r.elapsed);
    EXPECT_EQ(back.month, 12);
    EXPECT_EQ(back.day, 31);
    EXPECT_EQ(back.year, 2026);
    EXPECT_EQ(back.hour, 23);
    EXPECT_EQ(back.minute, 59);
    EXPECT_EQ(back.total_questions, r.total_questions);
    EXPECT_EQ(back.presented, r.presented);

    // A work file's bytes with no zero in a text field: the text ends at its size.
    std::memset(bytes + WORK_AT_GRADE, 'G', 7);
    // The reader stops one short of the field's 7 bytes, so it does not run on into the
    // termination text at 118.
    EXPECT_EQ(work_text(bytes, WORK_AT_GRADE), "GGGGGG");
}

}  // namespace
