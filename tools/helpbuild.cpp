// helpbuild: makes the help file NORV.HLP from its readable source.
//
//   helpbuild SOURCE OUTPUT
//
// The source is UTF-8 text. Lines that begin with '@' are directives:
//   @# any text           a comment, ignored
//   @topic Name           starts a topic; its text lines follow
//   @width N              the topic's window shows N columns of text (1-76); without it,
//                         or when a line needs more, the width is that of the longest line
//   @title Text           a line centred in the emphasis colour
//   @centre Text          a line centred in the text colour (@center is the same)
//   @bold Text            a line at the left in the emphasis colour
//   @reverse Text         a line at the left in the menu-bar colour
//   @@Text                a plain line that begins with '@' ("@Text")
// Every other line is a plain text line, shown at the left in the text colour. Blank
// lines count; blank lines at the end of a topic are dropped. Tabs become blanks up to
// the next multiple of 8. Topics may come in any order.
//
// The help file gets its index sorted byte by byte, exact line counts, CR LF line ends
// and code page 437 text. A line of more than 77 characters in the file, or a topic
// wider than 76 columns, is refused with a message naming the topic and the line; then
// nothing is written (exit status 1) and an existing output file stays as it was.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "winlib/platform/cp437.h"
#include "winlib/platform/fileio.h"

namespace {

constexpr int MAX_FILE_LINE = 77;     // visible characters of one line in the help file
constexpr int MAX_WIDTH = 76;         // width + 4 must fit on an 80-column screen
constexpr int MAX_NAME = 76;          // the help index needs name + 1 <= 77 columns
constexpr int MAX_LINES = 32767;
constexpr int MAX_INDEX = 65535;

struct TextLine {
    std::string text;        // as stored in the help file, code page 437, prefix included
    int source_line;
};

struct Topic {
    std::string name;        // code page 437
    std::string shown_name;  // as written in the source, for messages
    int source_line = 0;
    int width_given = 0;
    int width_line = 0;
    std::vector<TextLine> lines;
    int width = 0;           // computed
    uint32_t text_offset = 0;
};

struct Builder {
    std::string source_path;
    std::vector<Topic> topics;
    int errors = 0;
};

void error_at(Builder& b, int line, const std::string& text) {
    std::fprintf(stderr, "helpbuild: %s:%d: %s\n", b.source_path.c_str(), line, text.c_str());
    ++b.errors;
}

std::string topic_label(const Topic& t) { return "topic \"" + t.shown_name + "\""; }

// UTF-8 to code page 437; false (with the offending character in *bad) when the set lacks
// a character. Tabs are kept only when allowed (text lines expand them afterwards).
bool to_cp437(const std::string& utf8, std::string* out, char32_t* bad, bool allow_tab = false) {
    out->clear();
    size_t i = 0;
    while (i < utf8.size()) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        char32_t ch;
        int n;
        if (c < 0x80) {
            ch = c;
            n = 1;
        } else if ((c & 0xE0) == 0xC0) {
            ch = c & 0x1F;
            n = 2;
        } else if ((c & 0xF0) == 0xE0) {
            ch = c & 0x0F;
            n = 3;
        } else {
            ch = c & 0x07;
            n = 4;
        }
        for (int k = 1; k < n && i + k < utf8.size(); ++k)
            ch = ch << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += size_t(n);
        // Control characters never belong in help text.
        if ((ch < 0x20 && !(allow_tab && ch == '\t')) || ch == 0x7F) {
            *bad = ch;
            return false;
        }
        int byte = ch < 0x80 ? int(ch) : unicode_to_cp437(ch);
        if (byte < 0) {
            *bad = ch;
            return false;
        }
        out->push_back(char(byte));
    }
    return true;
}

std::string expand_tabs(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\t') {
            do out.push_back(' ');
            while (out.size() % 8 != 0);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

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

std::string hex_char(char32_t ch) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "U+%04X", unsigned(ch));
    return buffer;
}

void add_text_line(Builder& b, int line, const std::string& prefix, const std::string& utf8) {
    Topic& t = b.topics.back();
    std::string text;
    char32_t bad = 0;
    // Expanded after the conversion, where one byte is one screen column.
    if (!to_cp437(utf8, &text, &bad, true)) {
        error_at(b, line, topic_label(t) + ": the character " + hex_char(bad) +
                              " cannot be shown on the PC screen");
        return;
    }
    t.lines.push_back({prefix + expand_tabs(text), line});
}

void parse_line(Builder& b, int number, const std::string& raw) {
    std::string line = trim_right(raw);
    if (line.rfind("@#", 0) == 0) return;
    bool in_topic = !b.topics.empty();
    if (line.rfind("@@", 0) == 0) {
        if (!in_topic) {
            error_at(b, number, "text before the first @topic");
            return;
        }
        add_text_line(b, number, "", line.substr(1));
        return;
    }
    if (line.empty() || line[0] != '@') {
        if (!in_topic) {
            if (!line.empty()) error_at(b, number, "text before the first @topic");
            return;
        }
        if (!line.empty() && line[0] == '~') {
            error_at(b, number, topic_label(b.topics.back()) +
                                    ": a text line may not begin with '~'; write it as @bold, @title, ...");
            return;
        }
        add_text_line(b, number, "", line);
        return;
    }

    size_t end = line.find_first_of(" \t");
    std::string word = line.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    std::string rest = end == std::string::npos ? "" : line.substr(end + 1);
    if (word == "topic") {
        Topic t;
        t.shown_name = trim_left(rest);
        t.source_line = number;
        char32_t bad = 0;
        if (t.shown_name.empty()) {
            error_at(b, number, "@topic without a name");
        } else if (!to_cp437(t.shown_name, &t.name, &bad)) {
            error_at(b, number, "topic \"" + t.shown_name + "\": the character " + hex_char(bad) +
                                    " cannot be shown on the PC screen");
        } else if (t.name[0] == '~') {
            error_at(b, number, "topic \"" + t.shown_name + "\": a topic name may not begin with '~'");
        } else if (int(t.name.size()) > MAX_NAME) {
            error_at(b, number, "topic \"" + t.shown_name + "\": the name has " +
                                    std::to_string(t.name.size()) + " characters; at most " +
                                    std::to_string(MAX_NAME) + " fit in the help index");
        }
        b.topics.push_back(t);
        return;
    }
    if (!in_topic) {
        error_at(b, number, "@" + word + " before the first @topic");
        return;
    }
    Topic& t = b.topics.back();
    if (word == "width") {
        std::string value = trim_left(rest);
        char* stop = nullptr;
        errno = 0;
        long n = value.empty() ? -1 : std::strtol(value.c_str(), &stop, 10);
        if (value.empty() || errno != 0 || *stop != 0 || n < 1) {
            error_at(b, number, topic_label(t) + ": @width needs a number of columns from 1 to " +
                                    std::to_string(MAX_WIDTH));
        } else if (n > MAX_WIDTH) {
            error_at(b, number, topic_label(t) + ": width " + value + " is too wide; at most " +
                                    std::to_string(MAX_WIDTH) + " columns fit on the screen");
        } else if (t.width_given != 0) {
            error_at(b, number, topic_label(t) + ": @width given twice");
        } else {
            t.width_given = int(n);
            t.width_line = number;
        }
    } else if (word == "title") {
        add_text_line(b, number, "~T", rest);
    } else if (word == "centre" || word == "center") {
        add_text_line(b, number, "~C", rest);
    } else if (word == "bold") {
        add_text_line(b, number, "~B", rest);
    } else if (word == "reverse") {
        add_text_line(b, number, "~R", rest);
    } else {
        error_at(b, number, topic_label(t) + ": unknown directive @" + word);
    }
}

// Drops trailing blank lines, checks line lengths and computes the width.
void finish_topic(Builder& b, Topic& t) {
    while (!t.lines.empty() && t.lines.back().text.empty()) t.lines.pop_back();
    if (t.lines.empty()) {
        error_at(b, t.source_line, topic_label(t) + " has no text");
        return;
    }
    if (int(t.lines.size()) > MAX_LINES) {
        error_at(b, t.source_line, topic_label(t) + " has more than " + std::to_string(MAX_LINES) + " lines");
        return;
    }
    int width = t.width_given;
    int widest_line = t.width_line;
    for (size_t i = 0; i < t.lines.size(); ++i) {
        const TextLine& line = t.lines[i];
        int length = int(line.text.size());
        std::string where = topic_label(t) + ", text line " + std::to_string(i + 1);
        if (length > MAX_FILE_LINE) {
            std::string mark = line.text[0] == '~' ? " (2 of them the line's kind mark)" : "";
            error_at(b, line.source_line, where + ": the line has " + std::to_string(length) +
                                              " characters" + mark + "; at most " +
                                              std::to_string(MAX_FILE_LINE) + " fit on a line of the help file");
            continue;
        }
        int shown = line.text[0] == '~' ? length - 2 : length;
        if (shown > width) {
            width = shown;
            widest_line = line.source_line;
        }
    }
    if (width > MAX_WIDTH) {
        error_at(b, widest_line, topic_label(t) + ": the line is " + std::to_string(width) +
                                     " columns wide; a topic is at most " + std::to_string(MAX_WIDTH) +
                                     " wide (the window needs 4 more)");
        return;
    }
    t.width = width;
}

void put16(std::string& out, int value) {
    out.push_back(char(value & 0xFF));
    out.push_back(char((value >> 8) & 0xFF));
}

void put32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(char((value >> (8 * i)) & 0xFF));
}

bool build_file(Builder& b, std::string* out) {
    std::stable_sort(b.topics.begin(), b.topics.end(),
                     [](const Topic& x, const Topic& y) { return x.name < y.name; });
    for (size_t i = 1; i < b.topics.size(); ++i) {
        if (b.topics[i].name == b.topics[i - 1].name) {
            // the sort is stable: the earlier definition comes first
            const Topic& first = b.topics[i - 1];
            const Topic& second = b.topics[i];
            error_at(b, second.source_line, topic_label(second) + " is already defined at line " +
                                                std::to_string(first.source_line));
        }
    }
    if (b.errors) return false;
    if (int(b.topics.size()) > MAX_LINES) {
        error_at(b, 1, "more than " + std::to_string(MAX_LINES) + " topics");
        return false;
    }
    int64_t index_size = 0;
    for (const Topic& t : b.topics) index_size += 8 + int64_t(t.name.size()) + 1;
    if (index_size > MAX_INDEX) {
        error_at(b, 1, "the index of the topics needs " + std::to_string(index_size) + " bytes; at most " +
                           std::to_string(MAX_INDEX) + " are possible");
        return false;
    }
    uint64_t offset = 4 + uint64_t(index_size);
    for (Topic& t : b.topics) {
        if (offset > UINT32_MAX) {
            error_at(b, t.source_line, "the help file would be larger than 4 GB");
            return false;
        }
        t.text_offset = uint32_t(offset);
        for (const TextLine& line : t.lines) offset += line.text.size() + 2;
    }
    out->clear();
    put16(*out, int(index_size));
    put16(*out, int(b.topics.size()));
    for (const Topic& t : b.topics) {
        put32(*out, t.text_offset);
        put16(*out, int(t.lines.size()));
        put16(*out, t.width);
        out->append(t.name);
        out->push_back('\0');
    }
    for (const Topic& t : b.topics) {
        for (const TextLine& line : t.lines) {
            out->append(line.text);
            out->append("\r\n");
        }
    }
    return true;
}

bool read_source(const std::string& path, std::string* text) {
    int error = 0;
    if (read_whole_file(path, *text, &error)) return true;
    std::fprintf(stderr, "helpbuild: cannot read %s: %s\n", path.c_str(), std::strerror(error));
    return false;
}

// Replaces the output in one step: an existing file stays as it was unless everything
// was written.
bool write_output(const std::string& path, const std::string& data) {
    int error = 0;
    if (write_file_replace(path, data, &error)) return true;
    std::fprintf(stderr, "helpbuild: cannot write %s: %s\n", path.c_str(), std::strerror(error));
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: helpbuild SOURCE OUTPUT\n");
        return 2;
    }
    Builder b;
    b.source_path = argv[1];
    std::string source;
    if (!read_source(b.source_path, &source)) return 1;
    if (source.rfind("\xEF\xBB\xBF", 0) == 0) source.erase(0, 3);
    if (!is_valid_utf8(source)) {
        std::fprintf(stderr, "helpbuild: %s: the source is not UTF-8 text\n", b.source_path.c_str());
        return 1;
    }
    int number = 0;
    size_t start = 0;
    while (start < source.size()) {
        size_t end = source.find('\n', start);
        if (end == std::string::npos) end = source.size();
        parse_line(b, ++number, source.substr(start, end - start));
        start = end + 1;
    }
    if (b.topics.empty()) {
        std::fprintf(stderr, "helpbuild: %s: no @topic in the source\n", b.source_path.c_str());
        return 1;
    }
    for (Topic& t : b.topics) finish_topic(b, t);
    std::string data;
    if (!build_file(b, &data)) {
        std::fprintf(stderr, "helpbuild: %d error%s; %s not written\n", b.errors, b.errors == 1 ? "" : "s",
                     argv[2]);
        return 1;
    }
    if (!write_output(argv[2], data)) return 1;
    return 0;
}
