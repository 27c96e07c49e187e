// The readable source of the help file (help/norv_help.txt), read once for both of its
// builders: helpbuild makes NORV.HLP from it and docbuild the user manual NORV.DOC, so
// the two show the same lines under the same headings.
//
// The source is UTF-8 text (a byte order mark is skipped). Lines that begin with '@'
// are directives:
//   @# any text           a comment, ignored
//   @topic Name           starts a topic; its text lines follow
//   @width N              the topic's window shows N columns of text (1 to 76)
//   @title Text           a line centred in the emphasis colour
//   @centre Text          a line centred in the text colour (@center is the same)
//   @bold Text            a line at the left in the emphasis colour
//   @reverse Text         a line at the left in the menu-bar colour
//   @@Text                a plain line that begins with '@' ("@Text")
// Every other line is a plain text line. Blanks, tabs and CRs at the end of a line are
// dropped; blank lines count, but those at the end of a topic are dropped. Tabs in the
// text become blanks up to the next multiple of 8 columns (one column a character).
#pragma once
#include <string>
#include <vector>

enum class HelpLineKind { plain, title, centre, bold, reverse };

struct HelpSourceLine {
    HelpLineKind kind;
    std::string text;   // UTF-8, tabs expanded
    int source_line;
};

struct HelpSourceTopic {
    std::string name;   // as written, UTF-8
    int source_line = 0;
    int width_given = 0;   // @width, 0 without one
    int width_line = 0;
    std::vector<HelpSourceLine> lines;
};

struct HelpSourceError {
    int line;           // 0 for the source as a whole
    std::string text;
};

struct HelpSource {
    std::vector<HelpSourceTopic> topics;   // in the order of the source
    std::vector<HelpSourceError> errors;   // in the order of the lines
    bool utf8 = true;                      // false: nothing read, errors says why
};

constexpr int HELP_MAX_WIDTH = 76;   // width + 4 must fit on an 80-column screen

// Reads the source text; true when it has no error (then at least one topic).
bool read_help_source(const std::string& text, HelpSource* out);

// "topic \"Name\"", as the messages about a topic begin.
std::string help_topic_label(const HelpSourceTopic& topic);
