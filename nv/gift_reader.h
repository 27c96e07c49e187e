// The reader of GIFT question files (the plain-text question format of learning
// platforms): the file's bytes in, its items out, every item with the line it starts
// on. It only reads; gift_import turns the items into a definition.
//
// What it reads:
//  - lines end with LF, CR LF or CR alone; a file that is valid UTF-8 is read as UTF-8
//    (a byte order mark at the start is skipped), anything else as Windows-1252 (the
//    first line that is not UTF-8 is named, for a warning);
//  - a line whose first characters after blanks are "//" is a comment; the first
//    comment "// Quiz: TITLE" before the first question gives the quiz's title;
//  - items are separated by blank lines; an item that begins with "$CATEGORY:" names
//    a category;
//  - an item may begin with "::title::" and then a format marker such as "[plain]";
//    every answer and feedback may begin with one too; the markers are removed and
//    their formats kept (a piece without one has the question's);
//  - the escapes \~ \= \# \{ \} \: \\ stand for the character itself, \n for a line
//    break; a line break of the item is a line break of its text;
//  - one answer block {...}: empty (essay), T/TRUE/F/FALSE (true or false), "#"
//    first (numerical), answers "=" (right) and "~" (wrong; "~=" is a right one), each
//    with an optional weight "%50%" and feedback after "#"; a block of one answer
//    without a marker is a short answer; "####" starts the general feedback; two or
//    more "=" answers that all hold "->" make a matching question; text after the block makes
//    a missing-word question;
//  - blanks at the start of each source line of a feedback (its indentation in the
//    file) are dropped; those after an escaped \n stay.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class GiftKind {
    category,          // $CATEGORY: text holds the category
    short_answer,
    numerical,
    true_false,
    multiple_choice,
    matching,          // cannot be asked by norv
    essay,             // cannot be asked by norv
    description,       // text without an answer block: cannot be asked
    broken,            // not readable: problem says why
};

enum class GiftFormat { none, plain, html, moodle, markdown };

struct GiftAnswer {
    unsigned line = 0;          // where the answer begins
    bool right = false;         // written with '=' (with '~' false)
    bool has_weight = false;    // a "%n%" was written
    double weight = 0;          // its value
    std::u32string weight_text; // as written, for messages
    std::u32string text;        // unescaped, blanks at both ends removed
    std::u32string feedback;    // after '#', blanks at both ends removed
    GiftFormat format = GiftFormat::none;            // of the text
    GiftFormat feedback_format = GiftFormat::none;
};

struct GiftItem {
    GiftKind kind = GiftKind::broken;
    unsigned line = 0;               // the item's first line
    std::u32string title;            // from ::title::, or the category
    std::u32string text;             // question text before the block
    std::u32string text_after;       // text after the block (missing word when not blank)
    bool missing_word = false;
    std::vector<GiftAnswer> answers; // short answer, numerical, multiple choice, matching
    bool truth = false;              // true/false: the right value
    std::u32string wrong_feedback;   // true/false: feedback for a wrong answer
    std::u32string right_feedback;   // true/false: feedback for a right answer
    std::u32string general_feedback; // after "####"
    std::string problem;             // broken: why (UTF-8)
    GiftFormat format = GiftFormat::none;                 // of the question's text
    GiftFormat wrong_feedback_format = GiftFormat::none;
    GiftFormat right_feedback_format = GiftFormat::none;
    GiftFormat general_feedback_format = GiftFormat::none;
};

struct GiftFile {
    std::u32string quiz_title;            // from "// Quiz: TITLE"
    std::vector<GiftItem> items;
    unsigned non_utf8_line = 0;           // the first line that is not UTF-8 (0: none)
};

// Reads a whole GIFT file from its bytes. Never fails: what cannot be read becomes a
// broken item. Linear in the size of the input.
GiftFile read_gift(std::string_view bytes);

// UTF-8 of a text (for messages and the definition file).
std::string gift_utf8(std::u32string_view text);
