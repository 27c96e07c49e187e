// Questions of a compiled database in GIFT form: each a short-answer question with its
// accepted answers and its help text as general feedback. read_gift reads the result
// back to the same lines, answers and help.
#pragma once
#include <string>
#include <vector>

#include "compiler/database_reader.h"

// The GIFT text of a database (texts in code page 437; the result is UTF-8). The quiz
// title becomes the comment "// Quiz: TITLE"; source names the database in a second
// comment. False when a question's texts cannot be read (*bad_question is then its
// 0-based number). GIFT has no escape for "->": the 0-based numbers of questions with an
// answer that holds it (which GIFT readers may take for matching questions) are added to
// *arrows when given. An answer that begins with '%' gets "%100%" before it, and a text
// that begins with a format marker such as "[html]" gets "[plain]" before it, so that
// both read back as written.
bool database_to_gift(const QuizDatabase& db, const std::string& source, std::string& gift,
                      size_t* bad_question, std::vector<size_t>* arrows = nullptr);

// The settings of a database that GIFT has no place for ("grade table", "scrambled
// score file", "sample limit", "time limit"), in that order; empty when it has none.
std::vector<std::string> gift_lost_settings(const QuizDatabase& db);

// Lines of text as GIFT text: the characters ~ = # { } : \ escaped, lines joined by line
// breaks, and by the escape \n where a line break would make an empty line (which ends
// a question), a line that starts with "//" (a comment) or an indented line (whose
// indentation a reader drops from a feedback).
std::string gift_text_lines(const std::vector<std::string>& utf8_lines);
