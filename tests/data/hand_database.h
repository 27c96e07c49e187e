// A compiled database put together byte by byte, for cases a compile cannot make
// (long stored lines, damaged fields). Text offsets of the entries are given relative
// to the start of the text area and made absolute here.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "formats/database_format.h"

namespace quiztest {

struct HandDatabase {
    DatabaseHeader header{};
    std::vector<GradeEntry> grades;
    std::vector<QuestionIndexEntry> entries;
    std::string text;   // plain; XORed with the key's low byte when encoded

    HandDatabase() {
        header.version = DATABASE_VERSION;
        header.answer_length = 40;
        header.export_answer_length = 5;
        header.flags = FLAG_SHOW_GRADE;
    }

    // Adds a question with its lines, answers and help; returns its number.
    int add(const std::vector<std::string>& lines, const std::vector<std::string>& answers,
            const std::vector<std::string>& help = {}, unsigned weight = 1) {
        QuestionIndexEntry e{};
        e.text_offset = uint32_t(text.size());
        e.line_count = uint8_t(lines.size());
        for (const auto& l : lines) text += l + "\n";
        e.answer_offset = uint16_t(text.size() - e.text_offset);
        e.answer_count = uint8_t(answers.size());
        for (const auto& a : answers) text += a + "\n";
        if (!help.empty()) {
            e.help_offset = uint16_t(text.size() - e.text_offset);
            e.help_line_count = uint8_t(help.size());
            for (const auto& h : help) text += h + "\n";
        }
        e.weight_and_flags = uint16_t((weight & WEIGHT_MASK) | QUESTION_IN_SUBSET |
                                      QUESTION_RETAINS_PUNCTUATION);
        e.source_line = uint32_t(entries.size() * 10 + 1);
        entries.push_back(e);
        header.total_weight += weight;
        return int(entries.size()) - 1;
    }

    void grade(int16_t threshold, const char* text_of_grade) {
        GradeEntry g{};
        g.threshold = threshold;
        std::strncpy(g.grade_text, text_of_grade, GRADE_TEXT_MAX);
        grades.push_back(g);
    }

    std::string bytes() const {
        DatabaseHeader h = header;
        h.question_count = uint16_t(entries.size());
        h.grade_count = uint16_t(grades.size());
        std::string out(DATABASE_PREFIX_SIZE + DATABASE_HEADER_SIZE, '\0');
        auto* p = reinterpret_cast<uint8_t*>(out.data());
        put_u32(p, uint32_t(DATABASE_HEADER_SIZE + QUESTION_INDEX_ENTRY_SIZE * entries.size()));
        encode_database_header(h, p + DATABASE_PREFIX_SIZE);
        for (const auto& g : grades) {
            uint8_t raw[GRADE_ENTRY_SIZE];
            encode_grade_entry(g, raw);
            out.append(reinterpret_cast<char*>(raw), sizeof raw);
        }
        const uint32_t base = uint32_t(out.size() + QUESTION_INDEX_ENTRY_SIZE * entries.size());
        for (auto e : entries) {
            e.text_offset += base;
            uint8_t raw[QUESTION_INDEX_ENTRY_SIZE];
            encode_question_index_entry(e, raw);
            out.append(reinterpret_cast<char*>(raw), sizeof raw);
        }
        const char key = char(header.text_key & 0xFF);
        for (char c : text) out.push_back(char(c ^ key));
        return out;
    }
};

}  // namespace quiztest
