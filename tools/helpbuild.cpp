// helpbuild: makes the help file NORV.HLP from its readable source.
//
//   helpbuild SOURCE OUTPUT
//
// The source is read by the help source reader (platform/help_source.h), which
// docbuild uses too; it describes the directives. Here its lines become code page 437
// with the kind marks of the help file.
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

#include "platform/cp437.h"
#include "platform/fileio.h"
#include "platform/help_source.h"
#include "formats/help_file.h"

namespace {

constexpr int MAX_FILE_LINE = 77;     // visible characters of one line in the help file
constexpr int MAX_WIDTH = HELP_MAX_WIDTH;
constexpr int MAX_NAME = 76;          // the help index needs name + 1 <= 77 columns
constexpr int MAX_LINES = 32767;
constexpr int MAX_INDEX = int(HELP_INDEX_SIZE_MAX);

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
// a character. The reader has expanded the tabs of text lines; one in a name is refused.
bool to_cp437(const std::string& utf8, std::string* out, char32_t* bad) {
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
        if (ch < 0x20 || ch == 0x7F) {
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

std::string hex_char(char32_t ch) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "U+%04X", unsigned(ch));
    return buffer;
}

struct PendingError {
    int line;
    std::string text;
};

const char* kind_mark(HelpLineKind kind) {
    switch (kind) {
    case HelpLineKind::title: return "~T";
    case HelpLineKind::centre: return "~C";
    case HelpLineKind::bold: return "~B";
    case HelpLineKind::reverse: return "~R";
    case HelpLineKind::plain: break;
    }
    return "";
}

// The topics of the source in code page 437; a name or a line the code page cannot
// show is an error (the line is left out).
void convert_topics(const HelpSource& source, Builder& b, std::vector<PendingError>* errors) {
    for (const HelpSourceTopic& in : source.topics) {
        Topic t;
        t.shown_name = in.name;
        t.source_line = in.source_line;
        t.width_given = in.width_given;
        t.width_line = in.width_line;
        char32_t bad = 0;
        if (in.name.empty()) {
            // the reader reported it
        } else if (!to_cp437(in.name, &t.name, &bad)) {
            errors->push_back({in.source_line, topic_label(t) + ": the character " + hex_char(bad) +
                                                   " cannot be shown on the PC screen"});
        } else if (t.name[0] == '~') {
            errors->push_back({in.source_line, topic_label(t) + ": a topic name may not begin with '~'"});
        } else if (int(t.name.size()) > MAX_NAME) {
            errors->push_back({in.source_line, topic_label(t) + ": the name has " + std::to_string(t.name.size()) +
                                                   " characters; at most " + std::to_string(MAX_NAME) +
                                                   " fit in the help index"});
        }
        for (const HelpSourceLine& line : in.lines) {
            std::string text;
            if (!to_cp437(line.text, &text, &bad)) {
                errors->push_back({line.source_line, topic_label(t) + ": the character " + hex_char(bad) +
                                                         " cannot be shown on the PC screen"});
                continue;
            }
            t.lines.push_back({kind_mark(line.kind) + text, line.source_line});
        }
        b.topics.push_back(std::move(t));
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
    for (const Topic& t : b.topics) index_size += int64_t(help_entry_size(t.name));
    if (index_size > MAX_INDEX) {
        error_at(b, 1, "the index of the topics needs " + std::to_string(index_size) + " bytes; at most " +
                           std::to_string(MAX_INDEX) + " are possible");
        return false;
    }
    uint64_t offset = HELP_INDEX_AT + uint64_t(index_size);
    for (Topic& t : b.topics) {
        if (offset > UINT32_MAX) {
            error_at(b, t.source_line, "the help file would be larger than 4 GB");
            return false;
        }
        t.text_offset = uint32_t(offset);
        for (const TextLine& line : t.lines) offset += line.text.size() + sizeof HELP_LINE_END - 1;
    }
    HelpFileHead head;
    head.index_size = uint16_t(index_size);
    head.topic_count = int16_t(b.topics.size());
    uint8_t head_bytes[HELP_HEAD_SIZE];
    encode_help_head(head, head_bytes);
    out->assign(reinterpret_cast<const char*>(head_bytes), sizeof head_bytes);
    for (const Topic& t : b.topics)
        append_help_entry(*out, {t.text_offset, int16_t(t.lines.size()), int16_t(t.width), t.name});
    for (const Topic& t : b.topics) {
        for (const TextLine& line : t.lines) {
            out->append(line.text);
            out->append(HELP_LINE_END);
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
    std::string text;
    if (!read_source(b.source_path, &text)) return 1;
    HelpSource source;
    read_help_source(text, &source);
    if (!source.utf8) {
        std::fprintf(stderr, "helpbuild: %s: the source is not UTF-8 text\n", b.source_path.c_str());
        return 1;
    }
    // The reader's messages and those of the code page, in the order of the lines.
    std::vector<PendingError> errors;
    for (const HelpSourceError& e : source.errors)
        if (e.line > 0) errors.push_back({e.line, e.text});
    convert_topics(source, b, &errors);
    std::stable_sort(errors.begin(), errors.end(),
                     [](const PendingError& x, const PendingError& y) { return x.line < y.line; });
    for (const PendingError& e : errors) error_at(b, e.line, e.text);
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
