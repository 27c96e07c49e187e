/*
 * Turns the help text into topics with typed lines, plus a list of errors. read_help_source cuts
 * the text at line feeds, and Reader::parse sorts each line into a new topic, a setting or text
 * for the topic begun last. Errors are collected rather than ending the run, so one pass reports
 * many; only text that is not UTF-8 stops it at once.
 */
#include "platform/help_source.h"

#include <cerrno>
#include <cstdlib>

#include "platform/cp437.h"

namespace {

std::string trim_right(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.pop_back();
    return text;
}

std::string trim_left(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    return text.substr(i);
}

// Tabs to blanks up to the next multiple of 8 columns; a UTF-8 character is one column.
std::string expand_tabs(const std::string& text) {
    std::string out;
    size_t column = 0;
    for (char c : text) {
        if (c == '\t') {
            // The loop body runs before the test, so a tab gives at least one blank: after "ab" it
            // adds 6, at column 8 a full 8.
            do {
                out.push_back(' ');
                ++column;
            } while (column % 8 != 0);
            continue;
        }
        out.push_back(c);
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++column;
    }
    return out;
}

struct Reader {
    HelpSource* out;
    void error(int line, const std::string& text) { out->errors.push_back({line, text}); }
    // Needs a started topic, since back() on an empty list is undefined; parse checks in_topic
    // before each call.
    void add(int line, HelpLineKind kind, const std::string& text) {
        out->topics.back().lines.push_back({kind, expand_tabs(text), line});
    }
    void parse(int number, const std::string& raw);
};

void Reader::parse(int number, const std::string& raw) {
    std::string line = trim_right(raw);
    if (line.rfind("@#", 0) == 0) return;
    bool in_topic = !out->topics.empty();
    // Must come before the directive branch, or "@@home" would be reported as an unknown
    // directive; dropping one '@' leaves "@home".
    if (line.rfind("@@", 0) == 0) {
        if (!in_topic) return error(number, "text before the first @topic");
        return add(number, HelpLineKind::plain, line.substr(1));
    }
    if (line.empty() || line[0] != '@') {
        if (!in_topic) {
            if (!line.empty()) error(number, "text before the first @topic");
            return;
        }
        if (!line.empty() && line[0] == '~') {
            return error(number, help_topic_label(out->topics.back()) +
                                     ": a text line may not begin with '~'; write it as @bold, @title, ...");
        }
        return add(number, HelpLineKind::plain, line);
    }

    size_t end = line.find_first_of(" \t");
    // For "@width 40" end is 6, so word takes 5 characters from index 1 and rest is "40". Only one
    // separator is dropped; further blanks stay in the text of @title and the like.
    std::string word = line.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    std::string rest = end == std::string::npos ? "" : line.substr(end + 1);
    if (word == "topic") {
        HelpSourceTopic t;
        t.name = trim_left(rest);
        t.source_line = number;
        if (t.name.empty()) error(number, "@topic without a name");
        // A nameless topic is added all the same, so the lines below it are not reported as text
        // before the first topic.
        out->topics.push_back(t);
        return;
    }
    if (!in_topic) return error(number, "@" + word + " before the first @topic");
    HelpSourceTopic& t = out->topics.back();
    if (word == "width") {
        std::string value = trim_left(rest);
        char* stop = nullptr;
        // strtol sets errno on overflow but never clears it, so an old value would look like a
        // failure.
        errno = 0;
        long n = value.empty() ? -1 : std::strtol(value.c_str(), &stop, 10);
        // The empty test must come first: stop is still null then. "40x" fails because stop rests
        // on the 'x'.
        if (value.empty() || errno != 0 || *stop != 0 || n < 1) {
            error(number, help_topic_label(t) + ": @width needs a number of columns from 1 to " +
                              std::to_string(HELP_MAX_WIDTH));
        } else if (n > HELP_MAX_WIDTH) {
            error(number, help_topic_label(t) + ": width " + value + " is too wide; at most " +
                              std::to_string(HELP_MAX_WIDTH) + " columns fit on the screen");
        } else if (t.width_given != 0) {
            error(number, help_topic_label(t) + ": @width given twice");
        } else {
            t.width_given = int(n);
            t.width_line = number;
        }
    } else if (word == "title") {
        add(number, HelpLineKind::title, rest);
    } else if (word == "centre" || word == "center") {
        add(number, HelpLineKind::centre, rest);
    } else if (word == "bold") {
        add(number, HelpLineKind::bold, rest);
    } else if (word == "reverse") {
        add(number, HelpLineKind::reverse, rest);
    } else {
        error(number, help_topic_label(t) + ": unknown directive @" + word);
    }
}

}  // namespace

std::string help_topic_label(const HelpSourceTopic& topic) { return "topic \"" + topic.name + "\""; }

bool read_help_source(const std::string& text, HelpSource* out) {
    *out = HelpSource{};
    std::string_view source = text;
    if (source.substr(0, 3) == "\xEF\xBB\xBF") source.remove_prefix(3);
    if (!is_valid_utf8(source)) {
        out->utf8 = false;
        out->errors.push_back({0, "the source is not UTF-8 text"});
        return false;
    }
    Reader reader{out};
    int number = 0;
    size_t start = 0;
    while (start < source.size()) {
        size_t end = source.find('\n', start);
        if (end == std::string_view::npos) end = source.size();
        reader.parse(++number, std::string(source.substr(start, end - start)));
        // Without a final line feed this passes the size by one, which ends the loop; a final line
        // feed adds no empty line.
        start = end + 1;
    }
    if (out->topics.empty()) out->errors.push_back({0, "no @topic in the source"});
    for (HelpSourceTopic& t : out->topics) {
        // Only plain lines go, so an empty @title at the end stays and keeps the blanks above it.
        while (!t.lines.empty() && t.lines.back().kind == HelpLineKind::plain && t.lines.back().text.empty())
            t.lines.pop_back();
    }
    return out->errors.empty();
}
