// The shared fixed texts.
#include <gtest/gtest.h>

#include "data/fixed_text.h"

namespace {

// Checks the lookup of fixed texts by index: sampled entries from 0 to 30 must match exactly, and
// sampled indexes on either side of that range must give the "*ERROR*" marker.
TEST(FixedText, EntriesAndOutOfRange) {
    EXPECT_STREQ(fixed_text(0), "Student Name:");
    EXPECT_STREQ(fixed_text(6), ".NV");
    EXPECT_STREQ(fixed_text(13), ".SAV");
    EXPECT_STREQ(fixed_text(21), "%name%");
    EXPECT_STREQ(fixed_text(23), "Completed");
    EXPECT_STREQ(fixed_text(28), "SAVED");
    EXPECT_STREQ(fixed_text(30), " Entered:");
    for (int n : {-1, 31, 32, 1000, -1000}) EXPECT_STREQ(fixed_text(n), "*ERROR*") << n;
    for (int n = 0; n < FIXED_TEXT_COUNT; ++n) EXPECT_STRNE(fixed_text(n), "*ERROR*") << n;
}

}  // namespace
