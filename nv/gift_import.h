// GIFT questions as a quiz definition: the items read by read_gift turned into the
// text of a .DEF that compiles without errors or warnings, with a message for
// everything that could not be carried over.
//
// Layout limits of the definition (an 80-column screen): the compiler keeps 76
// characters of a line, a question shows 16 lines and its help 14, a title holds 60
// characters, and a student types at most 50 characters of an answer. Question and
// help text are wrapped at blanks to 75 characters (one column stays free for the
// ignore character that protects a line the compiler would read as a directive).
#pragma once
#include <string>
#include <vector>

#include "nv/gift_reader.h"

constexpr unsigned GIFT_TEXT_WIDTH = 75;
constexpr unsigned GIFT_LINE_LIMIT = 76;
constexpr unsigned GIFT_QUESTION_LINES = 16;
constexpr unsigned GIFT_HELP_LINES = 14;
constexpr unsigned GIFT_TITLE_LIMIT = 60;
constexpr unsigned GIFT_TYPABLE = 50;
constexpr unsigned GIFT_ANSWER_LIMIT = 255;   // accepted answers of a question
constexpr unsigned GIFT_NUMBER_LIMIT = GIFT_ANSWER_LIMIT;   // forms written out for one number
constexpr unsigned GIFT_QUESTION_LIMIT = 32767;   // questions of a database

struct ImportMessage {
    unsigned line = 0;       // 0: about the whole file
    bool is_error = false;   // an error: a question was left out
    std::string text;        // UTF-8
};

struct ImportOptions {
    std::string source_name;   // for the definition's first comment
    std::string title;         // when the file names none ("// Quiz: TITLE")
    std::string score_file;    // F= (empty: none)
};

struct ImportResult {
    std::string definition;              // UTF-8, LF line ends
    std::vector<ImportMessage> messages; // in line order
    unsigned converted = 0;
    unsigned left_out = 0;
};

ImportResult gift_to_definition(const GiftFile& file, const ImportOptions& options);

// The accepted answers of a numerical answer "1822", "1822:1" or "3.141..3.142": the
// written value first, then every value of the range at the precision written, each in
// its usual written forms (trailing zeros dropped one by one, a number below 1 with its
// leading zero and without: "1.50" is also "1.5", ".5" is "0.5" and ".5"). False when
// the text is not a number or a range; *too_many when that makes more than
// GIFT_NUMBER_LIMIT answers (values then holds the written value, or a range's ends).
bool gift_numbers(const std::u32string& spec, std::vector<std::string>& values, bool* too_many);
