// The message text lookup: the shared 128-character buffer and the cutting rule.
#include <gtest/gtest.h>

#include <string>

#include "winlib/text_lookup.h"

// A limit of zero or less means no limit, and one at or above the text's 13 characters changes
// nothing, so only 6 and 1 shorten "Window Border".
TEST(TextLookup, CutsToMaximumLengthOnlyWhenShorter) {
    struct Case {
        const char* text;
        int max_length;
        const char* expected;
    };
    const Case cases[] = {
        {"Window Border", 6, "Window"},
        {"Window Border", 0, "Window Border"},
        {"Window Border", -5, "Window Border"},
        {"Window Border", 13, "Window Border"},
        {"Window Border", 14, "Window Border"},
        {"Window Border", 1, "W"},
        {"", 4, ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(translate_text(c.text, c.max_length), c.expected)
            << c.text << " / " << c.max_length;
}

TEST(TextLookup, LongTextKeepsItsFirst128Characters) {
    std::string text;
    for (int i = 0; i < 200; ++i) text += char('A' + i % 26);
    EXPECT_EQ(std::string(translate_text(text.c_str(), 0)), text.substr(0, 128));
    EXPECT_EQ(std::string(translate_text(text.c_str(), -1)), text.substr(0, 128));
    // A limit above the buffer's capacity does not extend it: 150 still gives 128 characters,
    // while 127 in the next check is the smaller bound and wins.
    EXPECT_EQ(std::string(translate_text(text.c_str(), 150)), text.substr(0, 128));
    EXPECT_EQ(std::string(translate_text(text.c_str(), 127)), text.substr(0, 127));
}

TEST(TextLookup, EachCallReusesTheOneBuffer) {
    const char* first = translate_text("Menu Bar", 0);
    const char* second = translate_text("Special Status", 7);
    // Equal pointers mean the second call overwrote the first result, so a caller must copy a text
    // it wants to keep before looking up another.
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "Special");
    // A shorter text after a longer one leaves nothing of the older one behind.
    EXPECT_STREQ(translate_text("ab", 0), "ab");
    // A null text is accepted and gives an empty string, not a null pointer.
    EXPECT_STREQ(translate_text(nullptr, 0), "");
}
