// The help texts as an author reads them: the complete definitions they show compile
// as shown, and every topic they send the reader to exists.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/compile.h"
#include "tests/help/help_test_support.h"

namespace {

const std::string HELP_SOURCE = std::string(NORV_SOURCE_DIR) + "/help/norv_help.txt";

// An unreadable file gives an empty list, not an error. Both tests notice: no example is found,
// and the topic count falls short of its minimum.
std::vector<std::string> source_lines() {
    std::ifstream in(HELP_SOURCE);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// The example in a topic: the lines indented by two blanks from the first one that
// reads first_line, blank lines between them included, the indent removed.
std::string example(const std::string& topic, const std::string& first_line) {
    std::vector<std::string> lines = source_lines();
    size_t i = 0;
    while (i < lines.size() && lines[i] != "@topic " + topic) ++i;
    if (i == lines.size()) return "";
    // The search stops at the next topic, so an example cannot be taken from a later one. In that
    // case the loop below meets an unindented "@topic" line at once and the result is empty.
    while (++i < lines.size() && lines[i].rfind("@topic ", 0) != 0 && lines[i] != "  " + first_line) {
    }
    std::string text;
    std::string blanks;
    for (; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.empty()) {
            // Blank lines are held back until another indented line follows, so those inside the
            // example are kept and those after it are dropped. "  N=", "", "  Q=" becomes "N=",
            // "", "Q=".
            blanks += "\n";
            continue;
        }
        if (line.rfind("  ", 0) != 0) break;
        // Just two blanks are removed, so deeper indentation survives in part.
        text += blanks + line.substr(2) + "\n";
        blanks.clear();
    }
    return text;
}

struct Collected {
    std::vector<std::string> messages;
};

void collect(void* user, const CompileMessage& m) {
    // Warnings are collected along with errors, each with its line number, and the test fails on
    // any message even if the compile succeeds.
    static_cast<Collected*>(user)->messages.push_back(std::to_string(m.line) + ": " + m.text);
}

TEST(HelpExamples, CompleteDefinitionsCompileCleanly) {
    struct Case {
        const char* topic;
        const char* first_line;
        unsigned questions;
        const char* title;
        const char* score_file;   // the name's last component
        unsigned grades;
        unsigned total_weight;
        unsigned help_blocks;
    } cases[] = {
        {"Editing a Quiz", "N=", 2, "Capitals of Europe", "capitals.SCR", 0, 2, 1},
        {"Compiling a New Quiz", "N=", 2, "World Geography", "geo.SCR", 4, 4, 1},
        {"Questions and Answers", "Q=", 1, "", "", 0, 1, 1},
        {"Questions and Answers", "P=", 1, "", "", 0, 1, 0},
        {"Macros", "M=", 1, "", "", 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.topic) + ", the example from " + c.first_line);
        std::string definition = example(c.topic, c.first_line);
        if (definition.empty()) {
            ADD_FAILURE() << "no example beginning with " << c.first_line;
            // One missing example fails the test but lets the remaining cases run.
            continue;
        }
        std::string path = write_temp_file("example.def", definition);
        Collected collected;
        CompileContext context;
        context.collect = collect;
        context.collect_user = &collected;
        context.author_checks = true;   // nor any of nv check's warnings
        EXPECT_TRUE(compile_definition(path.c_str(), context)) << definition;
        for (const std::string& m : collected.messages) ADD_FAILURE() << m << "\n" << definition;
        const CompileResults& r = context.results;
        EXPECT_EQ(r.question_count, c.questions);
        EXPECT_EQ(r.title, c.title);
        // Without a slash rfind gives npos, and adding 1 wraps it to 0, so the whole name is kept;
        // an empty name stays empty.
        std::string score = r.score_file_name.substr(r.score_file_name.rfind('/') + 1);
        EXPECT_EQ(score, c.score_file);
        EXPECT_EQ(r.grade_count, c.grades);
        EXPECT_EQ(r.total_weight, c.total_weight);
        EXPECT_EQ(r.help_blocks, c.help_blocks);
    }
}

// The topics a text refers to: the quoted names after See, Read, "also",
// "topic:" and "under:" up to the end of the sentence, the names of a "See also:"
// list, and the first column of the "Where to read on" table.
TEST(HelpExamples, EveryTopicReferredToExists) {
    std::vector<std::string> lines = source_lines();
    std::set<std::string> topics;
    for (const std::string& line : lines)
        if (line.rfind("@topic ", 0) == 0) topics.insert(line.substr(7));
    // Guards against a source file that is missing or no longer marks its topics in this way.
    ASSERT_GT(topics.size(), 40u);

    std::vector<std::pair<std::string, std::string>> references;   // topic, name
    std::string topic;
    std::string paragraph;
    auto take_paragraph = [&]() {
        static const std::regex trigger(R"((See|see|Read|also|topic:|under:) ")");
        static const std::regex quoted("\"([^\"]*)\"");
        for (auto m = std::sregex_iterator(paragraph.begin(), paragraph.end(), trigger);
             m != std::sregex_iterator(); ++m) {
            // The trigger match includes the opening quote, and the subtraction steps back onto
            // it. For See "Macros" at position 0 the match is 5 long, so the sentence starts at 4
            // and the quoted pattern sees the complete name.
            size_t from = size_t(m->position()) + size_t(m->length()) - 1;
            size_t end = from;
            // A full stop or colon within quotes belongs to a topic name and does not end the
            // sentence.
            for (bool inside = false; end < paragraph.size(); ++end) {
                if (paragraph[end] == '"') inside = !inside;
                else if (!inside && (paragraph[end] == '.' || paragraph[end] == ':')) break;
            }
            std::string sentence = paragraph.substr(from, end - from);
            for (auto q = std::sregex_iterator(sentence.begin(), sentence.end(), quoted);
                 q != std::sregex_iterator(); ++q)
                references.push_back({topic, (*q)[1]});
        }
        size_t also = paragraph.find("See also: ");
        if (also != std::string::npos) {
            // The 10 is the length of "See also: ". With no full stop after it, the length becomes
            // huge and substr takes the rest of the paragraph.
            std::string list = paragraph.substr(also + 10, paragraph.find('.', also) - also - 10);
            for (size_t at = 0; at <= list.size();) {
                size_t comma = list.find(", ", at);
                references.push_back({topic, list.substr(at, comma - at)});
                // After the last name the position moves past the end, which the <= in the loop
                // condition needs in order to stop.
                at = comma == std::string::npos ? list.size() + 1 : comma + 2;
            }
        }
        paragraph.clear();
    };
    bool table = false;
    for (const std::string& line : lines) {
        if (line.rfind("@topic ", 0) == 0) topic = line.substr(7);
        if (line.empty() || line[0] == '@') {
            take_paragraph();
            // The table lasts from this heading to the next blank line or line starting with '@',
            // so its rows must follow the heading directly.
            table = line == "@bold Where to read on";
            continue;
        }
        // Lines are joined with a blank so that a name broken across two lines is still found
        // whole.
        paragraph += (paragraph.empty() ? "" : " ") + line;
        // The first column ends at the next double blank: in "  Macros   text" that is at 8, so 6
        // characters from 2 are taken.
        if (table && line.rfind("  ", 0) == 0) references.push_back({topic, line.substr(2, line.find("  ", 2) - 2)});
    }
    // The last paragraph has no blank line after it to trigger this inside the loop.
    take_paragraph();

    // Should the patterns stop matching the way the text is written, the check below would pass
    // with nothing to look at; this minimum prevents that.
    EXPECT_GT(references.size(), 30u);
    for (const auto& [from, name] : references)
        EXPECT_TRUE(topics.count(name)) << "topic \"" << from << "\" refers to \"" << name << "\"";
}

}  // namespace
