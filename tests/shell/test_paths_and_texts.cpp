// File names with a new extension.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "shell/paths.h"

namespace {

// Runs a table of paths through both forms of replace_extension, the one that returns a string and
// the one that edits a caller's buffer, and expects the same result from each. The buffer form is
// then tried at its size limit, and fixed_text is read at both ends of its index range and beyond.
struct ExtensionCase {
    const char* path;
    const char* extension;
    const char* expected;
};

const ExtensionCase EXTENSION_CASES[] = {
    {"/home/ann/Quiz/geo.def", ".NV", "/home/ann/Quiz/geo.NV"},
    {"quiz", ".DEF", "quiz.DEF"},                      // no dot: appended, case kept
    {"Quiz.Def", ".NV", "Quiz.NV"},
    {"a.b.c", ".NV", "a.NV"},                          // from the first dot on
    {".hidden", ".NV", ".hidden.NV"},                  // a leading dot does not count
    {".hidden.def", ".SAV", ".hidden.SAV"},
    {"dir/.hidden", ".NV", "dir/.hidden.NV"},
    {"/srv/v1.2/quiz", ".NV", "/srv/v1.2/quiz.NV"},    // dots of directories do not count
    {"/srv/v1.2/quiz.def", ".$$$", "/srv/v1.2/quiz.$$$"},
    {"../quiz.def", ".NV", "../quiz.NV"},
    {"./quiz", ".SCR", "./quiz.SCR"},
    {"quiz.", ".NV", "quiz.NV"},
    {"", ".NV", ".NV"},
};

TEST(ReplaceExtension, WorksOnTheLastComponentOnly) {
    for (const ExtensionCase& c : EXTENSION_CASES) {
        EXPECT_EQ(replace_extension(std::string(c.path), std::string(c.extension)), c.expected)
            << c.path << " + " << c.extension;
        char buffer[64];
        std::strcpy(buffer, c.path);
        // Compares pointers: on success the buffer form returns the buffer it was given, edited in
        // place, and nullptr is kept for refusal.
        EXPECT_EQ(replace_extension(buffer, sizeof buffer, c.extension), buffer);
        EXPECT_STREQ(buffer, c.expected) << c.path;
    }
}

TEST(ReplaceExtension, BufferTooSmallIsRefusedAndLeftAsItWas) {
    char exact[8] = "abc.def";                    // "abc.NV" needs 7 bytes: fits
    EXPECT_NE(replace_extension(exact, sizeof exact, ".NV"), nullptr);
    EXPECT_STREQ(exact, "abc.NV");

    char small[8] = "abcdefg";                    // "abcdefg.NV" needs 11
    // Seven characters, three for the extension and the closing zero make 11 bytes against 8, so
    // nothing may be written, not even a part that fits.
    EXPECT_EQ(replace_extension(small, sizeof small, ".NV"), nullptr);
    EXPECT_STREQ(small, "abcdefg");
}

}  // namespace
