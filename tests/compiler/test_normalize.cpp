// The normal form of accepted answers and entries.
#include <cstring>
#include <string>
#include <vector>

#include "compiler/normalize.h"
#include "gtest/gtest.h"

namespace {

struct Case {
    std::string text;
    bool retain;
    std::string expected;
};

// Without retain, "a ? b" keeps both blanks around the removed mark, so runs are not merged again
// afterwards; "x ?" still gives "x", because a blank left at the end goes too.
TEST(NormalizeAnswer, Cases) {
    const std::vector<Case> cases = {
        {"  Paris  ", true, "Paris"},
        {"New   York", true, "New York"},
        {"U.S.A.", false, "USA"},
        {"U.S.A.", true, "U.S.A."},
        {"a ? b", false, "a  b"},
        {"a ? b", true, "a ? b"},
        {" \t \t ", false, ""},
        {"", true, ""},
        {"\x82t\xE9 caf\x82!", false, "\x82t\xE9 caf\x82"},
        {"\x82t\xE9 caf\x82!", true, "\x82t\xE9 caf\x82!"},
        {"a\tb\r\nc\fd\ve", true, "a b c d e"},
        {"?!", false, ""},
        {"x ?", false, "x"},
        {"MiXeD Case", false, "MiXeD Case"},
        {"{~} [`] @^_|", false, ""},
    };
    for (const auto& c : cases) {
        std::string s = c.text;
        normalize_answer(s, c.retain);
        EXPECT_EQ(s, c.expected) << '"' << c.text << "\" retain " << c.retain;
        // The char overload works in place. The buffer has room for the text and its terminating
        // zero only, so no result may be longer than its input, and the returned count must equal
        // strlen.
        std::vector<char> buffer(c.text.begin(), c.text.end());
        buffer.push_back('\0');
        size_t n = normalize_answer(buffer.data(), c.retain);
        EXPECT_EQ(std::string(buffer.data()), c.expected);
        EXPECT_EQ(n, std::strlen(buffer.data()));
    }
}

}  // namespace
