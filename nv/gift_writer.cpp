#include "nv/gift_writer.h"

#include <cctype>

#include "platform/cp437.h"

namespace {

// A text of the database as UTF-8: control bytes as the glyphs the screen shows, so
// that reading the GIFT back gives the same bytes.
std::string utf8_of(const std::string& cp437) {
    std::string out;
    // Written raw, a byte such as 0x0A inside a line would break that line in the GIFT text.
    for (unsigned char b : cp437) append_utf8(out, b < 0x20 || b == 0x7F ? cp437_glyph(b)
                                                                        : cp437_text_char(b));
    return out;
}

// Going byte by byte cannot cut a UTF-8 sequence, since all bytes of a longer one are 0x80 or
// above and the escaped characters are ASCII.
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '~' || c == '=' || c == '#' || c == '{' || c == '}' || c == ':' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

// An empty line counts as blank, but a tab does not.
bool blank(const std::string& line) { return line.find_first_not_of(" ") == std::string::npos; }

bool starts_comment(const std::string& line) {
    size_t i = line.find_first_not_of(" ");
    return i != std::string::npos && line.compare(i, 2, "//") == 0;
}

// A format marker such as "[html]" at the start of a text, which a reader takes for
// the text's format and removes.
bool starts_format_marker(const std::string& text) {
    size_t i = text.find_first_not_of(" ");
    if (i == std::string::npos || text[i] != '[') return false;
    for (const char* marker : {"[html]", "[moodle]", "[plain]", "[markdown]"}) {
        size_t n = std::char_traits<char>::length(marker), k = 0;
        while (k < n && i + k < text.size() &&
               std::tolower(static_cast<unsigned char>(text[i + k])) == marker[k])
            ++k;
        if (k == n) return true;
    }
    return false;
}

// "[plain]" before a text that begins with a format marker keeps the marker as text.
std::string protected_marker(const std::string& text) {
    return starts_format_marker(text) ? "[plain]" + text : text;
}

}  // namespace

std::string gift_text_lines(const std::vector<std::string>& lines) {
    std::string out;
    bool physical_empty = true;   // nothing on the current physical line yet
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (i > 0) {
            // An indented line after an escaped break: readers drop the indentation of
            // a feedback's source lines.
            if (blank(line) || physical_empty || starts_comment(line) || line[0] == ' ') {
                out += "\\n";
                physical_empty = false;
            } else {
                out += "\n";
                physical_empty = true;
            }
        }
        if (!blank(line)) {
            out += escaped(line);
            physical_empty = false;
        }
    }
    return out;
}

bool database_to_gift(const QuizDatabase& db, const std::string& source, std::string& gift,
                      size_t* bad_question, std::vector<size_t>* arrows) {
    gift.clear();
    std::string title = utf8_of(db.header.title);
    if (!title.empty()) gift += "// Quiz: " + title + "\n";
    gift += "// Exported from " + source + " by nv export-gift\n";
    for (size_t q = 0; q < db.index.size(); ++q) {
        std::vector<std::string> text, answers, help;
        if (!read_question_text(db, q, text) || !read_question_answers(db, q, answers) ||
            !read_question_help(db, q, help)) {
            *bad_question = q;
            return false;
        }
        for (std::vector<std::string>* lines : {&text, &answers, &help})
            for (std::string& line : *lines) line = utf8_of(line);
        while (!text.empty() && blank(text.back())) text.pop_back();
        while (!help.empty() && blank(help.back())) help.pop_back();
        gift += "\n::Question " + std::to_string(q + 1) + "::";
        std::string body = protected_marker(gift_text_lines(text));
        // The text begins on the title's line, or on the next one when it is indented.
        // An indented first line that begins with "//" would be a comment there: it goes
        // on the title's line, where its indentation is not kept.
        if (!body.empty()) {
            if (body[0] != ' ') gift += " " + body;
            else if (starts_comment(text[0]))
                gift += " " + body.substr(body.find_first_not_of(' '));
            else gift += "\n" + body;
        }
        gift += " {\n";
        for (const std::string& a : answers) {
            if (blank(a)) continue;
            // A '%' first would be read as the start of a weight.
            std::string answer = protected_marker(escaped(a));
            gift += "  =" + std::string(answer[0] == '%' ? "%100%" : "") + answer + "\n";
            if (arrows != nullptr && a.find("->") != std::string::npos &&
                (arrows->empty() || arrows->back() != q))
                arrows->push_back(q);
        }
        if (!help.empty()) gift += "  ####" + protected_marker(gift_text_lines(help)) + "\n";
        gift += "}\n";
    }
    return true;
}

std::vector<std::string> gift_lost_settings(const QuizDatabase& db) {
    std::vector<std::string> lost;
    if (!db.grades.empty()) lost.push_back("grade table");
    if ((db.header.flags & FLAG_SCORE_SCRAMBLED) != 0) lost.push_back("scrambled score file");
    if (db.header.sample_limit != 0) lost.push_back("sample limit");
    if (db.header.time_limit != 0) lost.push_back("time limit");
    return lost;
}
