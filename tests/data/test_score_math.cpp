// Score arithmetic and grade lookup.
#include <cstring>

#include "hand_database.h"
#include "data/score_math.h"
#include "quiz_fixture.h"

using namespace quiztest;

namespace {

// Shares come back in hundredths of a percent, rounded to the nearest: 2 of 3 is 6666.67 and gives
// 6667. A tie goes up: 2 of 40000 is exactly 0.5 and gives 1, while 1 of 40000 is 0.25 and gives
// 0. A total of 0 yields 0 instead of a division. In the last rows points x 10000 no longer fits
// 32 bits.
TEST(ScoreMath, PercentOfTotal) {
    struct Case {
        uint32_t points, total;
        uint16_t expected;
    };
    const Case cases[] = {
        {1, 3, 3333},    {2, 3, 6667},     {1, 8, 1250},   {3, 3, 10000},  {0, 3, 0},
        {1, 40000, 0},   {2, 40000, 1},    {5, 0, 0},      {0, 0, 0},      {7, 16, 4375},
        // points for which points x 100000 passes 2^31 still give the exact share
        {21474, 42948, 5000},              {30000, 60000, 5000},
        {30000, 90001, 3333},              {214748, 429496, 5000},
        {1000000, 3000000, 3333},          {1000000000, 1073676289, 9314},
        {16383u * 32767u, 16383u * 32767u, 10000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(percent_of(c.points, c.total), c.expected) << c.points << " of " << c.total;
}

// Thresholds use the same hundredths of a percent and stand highest first, so the first entry not
// above the score wins: 8999 misses 9000 and takes "B". The result is 1 for a match, 0 for a score
// below the whole table, which still copies the last entry's grade, and -1 with an empty text when
// there is no table.
TEST(ScoreMath, LookupGrade) {
    GradeEntry three[3] = {{9000, "A"}, {8000, "B"}, {0, "F"}};
    GradeEntry two[2] = {{9000, "A"}, {8000, "B"}};
    struct Case {
        const GradeEntry* table;
        int count;
        uint16_t score;
        int result;
        const char* grade;
    };
    const Case cases[] = {
        {three, 3, 10000, 1, "A"}, {three, 3, 9000, 1, "A"}, {three, 3, 8999, 1, "B"},
        {three, 3, 8000, 1, "B"},  {three, 3, 7999, 1, "F"}, {three, 3, 0, 1, "F"},
        {two, 2, 7999, 0, "B"},    {two, 2, 4200, 0, "B"},   {nullptr, 0, 5000, -1, ""},
    };
    for (const Case& c : cases) {
        // Old text in the buffer shows that the lookup overwrites it, even in the case without a
        // table.
        char buffer[GRADE_TEXT_MAX + 1] = "junk";
        EXPECT_EQ(lookup_grade_in(c.table, c.count, c.score, buffer), c.result) << c.score;
        EXPECT_STREQ(buffer, c.grade) << c.score;
    }
    // A five-character grade fills the buffer exactly.
    GradeEntry wide[1] = {{0, "ABCDE"}};
    char buffer[GRADE_TEXT_MAX + 1];
    EXPECT_EQ(lookup_grade_in(wide, 1, 1, buffer), 1);
    EXPECT_STREQ(buffer, "ABCDE");
}

using ScoreFormatTest = QuizTest;

// The formatting functions work on the open database's total and grade table.
TEST_F(ScoreFormatTest, PercentPointsAndGradeOfTheOpenDatabase) {
    // The weights 1, 0 and 7 add up to the total of 8 set below, so one point is 12.50% and seven
    // are 87.50%.
    TempDir dir;
    HandDatabase hand;
    hand.add({"q"}, {"a"}, {}, 1);
    hand.add({"q"}, {"a"}, {}, 0);
    hand.add({"q"}, {"a"}, {}, 7);
    hand.grade(5000, "PASS");
    write_bytes(dir.file("m.NV"), hand.bytes());
    ASSERT_TRUE(open_database(dir.file("m.NV").c_str(), ".NV", true, nullptr));
    set_total_weight(8);

    char text[32];
    EXPECT_EQ(format_percent(text, 7), 8750);
    EXPECT_STREQ(text, "87.50%");
    // Without a buffer the value is still computed and returned.
    EXPECT_EQ(format_percent(nullptr, 1), 1250);
    EXPECT_EQ(format_percent(text, 0), 0);
    EXPECT_STREQ(text, "0.00%");
    EXPECT_EQ(format_percent(text, 8), 10000);
    EXPECT_STREQ(text, "100.00%");

    // The first argument picks the question, counted from 0, and the last is the field width:
    // "12.50" is padded on the left to six characters, and width 0 leaves it unpadded.
    EXPECT_EQ(format_points(0, text, 6), 1250);
    EXPECT_STREQ(text, " 12.50");
    EXPECT_EQ(format_points(0, text, 0), 1250);
    EXPECT_STREQ(text, "12.50");
    EXPECT_EQ(format_points(2, text, 3), 8750);
    EXPECT_STREQ(text, "87.") << "cut to the width";
    EXPECT_EQ(format_points(1, text, 6), 0);
    EXPECT_STREQ(text, "") << "weight 0";
    EXPECT_EQ(format_points(9, text, 6), 0);
    EXPECT_STREQ(text, "") << "no such question";

    char grade[GRADE_TEXT_MAX + 1];
    EXPECT_EQ(lookup_grade(5000, grade), 1);
    EXPECT_STREQ(grade, "PASS");
    // A score under the lowest threshold returns 0, yet the text is filled, so callers must look
    // at the result to tell the two cases apart.
    EXPECT_EQ(lookup_grade(4999, grade), 0);
    EXPECT_STREQ(grade, "PASS");

    set_total_weight(0);
    EXPECT_EQ(format_percent(text, 7), 0);
    EXPECT_STREQ(text, "0.00%");
    close_database();
    EXPECT_EQ(lookup_grade(5000, grade), -1);
}

// A grade table followed by a block reading OFF: the author switched letter grades
// off, so no grade is looked up (final screen and score record alike).
TEST_F(ScoreFormatTest, GradesSwitchedOffAfterATableGiveNoGrade) {
    TempDir dir;
    std::string nv = compile_quiz(dir, numbered_quiz(2, "G=\n90 A\n0 F\n\nG=\nOFF\n"));
    ASSERT_FALSE(nv.empty());
    ASSERT_TRUE(open_database(nv.c_str(), ".NV", true, nullptr));
    // The table has to be present here: an empty one would also give -1, and the test would then
    // prove nothing about the OFF block.
    ASSERT_GT(grade_count(), 0);
    ASSERT_FALSE(show_grade());
    char grade[GRADE_TEXT_MAX + 1];
    EXPECT_EQ(lookup_grade(9500, grade), -1);
    EXPECT_STREQ(grade, "");
    close_database();

    // The same table without the OFF block does give a grade, so the switch alone accounts for the
    // -1 above.
    nv = compile_quiz(dir, numbered_quiz(2, "G=\n90 A\n0 F\n"));
    ASSERT_TRUE(open_database(nv.c_str(), ".NV", true, nullptr));
    EXPECT_EQ(lookup_grade(9500, grade), 1);
    EXPECT_STREQ(grade, "A");
    close_database();
}

}  // namespace
