// What a compiled database holds, as text: the question texts, answers and help, in
// order, read through the one reader; "" when it is no sound database. Two databases of
// the same definition compare equal this way whatever their text keys. Header-only, for
// the tests of every area.
#pragma once
#include <string>
#include <vector>

#include "compiler/database_reader.h"

inline std::string database_contents(const std::string& path) {
    QuizDatabase db;
    if (load_database(path, db) != DatabaseFault::none) return "";
    std::string out = std::to_string(db.index.size()) + " questions\n";
    for (size_t i = 0; i < db.index.size(); ++i) {
        std::vector<std::string> text, answers, help;
        if (!read_question_text(db, i, text) || !read_question_answers(db, i, answers) ||
            !read_question_help(db, i, help))
            return "";
        for (const auto* part : {&text, &answers, &help}) {
            for (const std::string& line : *part) out += line + "\n";
            out += "--\n";
        }
    }
    return out;
}
