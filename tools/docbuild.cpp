// docbuild: makes the user manual NORV.DOC from its outline and the help source, so
// that the manual and the help topics give the same text.
//
//   docbuild OUTLINE HELP_SOURCE OUTPUT
//
// The outline is UTF-8 text. Its lines are copied as they are, except:
//   @# any text           a comment, left out
//   @chapter Text         a numbered chapter heading, underlined with '='
//   @topic Name           the help topic of that name: its heading underlined with '-',
//                         its lines as the help window shows them (bold lines as they
//                         are, centred lines and titles centred in 76 columns)
// A topic's heading is its @title when that is the topic's first line, else its name.
// The help source is read by the reader helpbuild uses (platform/help_source.h),
// so the manual has the lines and headings of the help file; a help source it refuses
// writes no manual either. A topic named in
// the outline that the help source lacks is an error: nothing is written (status 1)
// and an existing output stays as it was. Every help topic not named in the outline is
// reported on standard error, so the manual does not quietly miss one.
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/fileio.h"
#include "platform/help_source.h"

namespace {

constexpr size_t WIDTH = 76;

struct HelpTopic {
    std::string title;
    std::vector<std::string> lines;
};

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

bool starts(const std::string& line, const char* word) {
    return line.compare(0, std::string(word).size(), word) == 0;
}

// The width of a UTF-8 text in characters.
size_t columns(const std::string& text) {
    size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string centred(const std::string& text) {
    size_t w = columns(text);
    return w >= WIDTH ? text : std::string((WIDTH - w) / 2, ' ') + text;
}

std::string underline(const std::string& text, char c) { return std::string(columns(text), c); }

std::map<std::string, HelpTopic> manual_topics(const HelpSource& source, std::vector<std::string>* order) {
    std::map<std::string, HelpTopic> topics;
    for (const HelpSourceTopic& in : source.topics) {
        order->push_back(in.name);
        HelpTopic& topic = topics[in.name];
        topic.title = in.name;
        topic.lines.clear();
        for (size_t i = 0; i < in.lines.size(); ++i) {
            const HelpSourceLine& line = in.lines[i];
            if (i == 0 && line.kind == HelpLineKind::title) {
                topic.title = line.text;
            } else if (line.kind == HelpLineKind::title || line.kind == HelpLineKind::centre) {
                topic.lines.push_back(centred(line.text));
            } else {
                topic.lines.push_back(line.text);
            }
        }
        while (!topic.lines.empty() && topic.lines.back().find_first_not_of(' ') == std::string::npos)
            topic.lines.pop_back();
    }
    return topics;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: docbuild OUTLINE HELP_SOURCE OUTPUT\n");
        return 2;
    }
    std::string outline, help;
    int error = 0;
    if (!read_whole_file(argv[1], outline, &error) || !read_whole_file(argv[2], help, &error)) {
        std::fprintf(stderr, "docbuild: cannot read its sources\n");
        return 1;
    }
    HelpSource source;
    if (!read_help_source(help, &source)) {
        for (const HelpSourceError& e : source.errors) {
            if (e.line > 0) std::fprintf(stderr, "docbuild: %s:%d: %s\n", argv[2], e.line, e.text.c_str());
            else std::fprintf(stderr, "docbuild: %s: %s\n", argv[2], e.text.c_str());
        }
        return 1;
    }
    std::vector<std::string> order;
    std::map<std::string, HelpTopic> topics = manual_topics(source, &order);
    std::set<std::string> used;
    std::string out;
    int chapter = 0, errors = 0, line_number = 0;
    for (const std::string& line : split_lines(outline)) {
        ++line_number;
        if (starts(line, "@#")) continue;
        if (starts(line, "@chapter ")) {
            std::string heading = std::to_string(++chapter) + ". " + line.substr(9);
            out += heading + "\n" + underline(heading, '=') + "\n";
        } else if (starts(line, "@topic ")) {
            std::string name = line.substr(7);
            auto it = topics.find(name);
            if (it == topics.end()) {
                std::fprintf(stderr, "docbuild: %s:%d: no help topic \"%s\"\n", argv[1], line_number,
                             name.c_str());
                ++errors;
                continue;
            }
            used.insert(name);
            out += it->second.title + "\n" + underline(it->second.title, '-') + "\n\n";
            for (const std::string& text : it->second.lines) out += text + "\n";
        } else {
            out += line + "\n";
        }
    }
    if (errors > 0) return 1;
    for (const std::string& name : order)
        if (!used.count(name)) std::fprintf(stderr, "docbuild: help topic \"%s\" is not in the manual\n", name.c_str());
    if (!write_file_replace(argv[3], out, &error)) {
        std::fprintf(stderr, "docbuild: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
