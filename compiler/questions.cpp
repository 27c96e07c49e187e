// Questions (Q=), their accepted answers (A=) and their help text (H=): the lines
// go to the temporary text file, the counts and offsets to the question's index entry.
#include "compiler/compiler_state.h"
#include "compiler/normalize.h"

namespace {

// Builds one index entry per question while its lines go to the temporary file. The start
// functions open a block and note where it begins, and the line functions write through
// expand_and_write and add the number of lines it returns, since one source line can become
// several. Line functions work on the last entry without checking that there is one, so a start
// function must have succeeded first. The pointer returned here is good only until the next
// question is appended, which may move the entries.
QuestionIndexEntry* current_question(Compiler& c) {
    return c.questions.empty() ? nullptr : &c.questions.back();
}

// The position of the temporary file relative to the current question's text, or
// -1 when it lies beyond what a 16-bit offset holds.
long relative_position(Compiler& c) {
    // text_start is where the current question began, so the 16-bit offsets limit the size of a
    // single question and not of the whole text.
    uint64_t relative = text_file_position(c.text) - c.text_start;
    return relative > MAX_RELATIVE_OFFSET ? -1 : static_cast<long>(relative);
}

// The line without a leading ignore character.
const char* without_ignore_char(Compiler& c, size_t* length) {
    // The result points into the source line and is valid only while that line is unchanged. One
    // character at most is removed: with '~' as the ignore character, "~~x" gives "~x". A negative
    // ignore_char means there is none.
    const std::string& line = c.source.line;
    *length = line.size();
    if (c.ignore_char >= 0 && !line.empty() &&
        static_cast<unsigned char>(line[0]) == c.ignore_char) {
        --*length;
        return line.data() + 1;
    }
    return line.data();
}

}  // namespace

void start_question(Compiler& c) {
    QuestionIndexEntry* previous = current_question(c);
    // A question can only be checked for answers once the next one begins; end_of_questions does
    // the same for the last.
    if (previous != nullptr && previous->answer_count == 0)
        report_compile_message(c, "Answer omitted", true);
    if (c.questions.size() >= MAX_QUESTIONS && !c.question_limit_reported) {
        c.question_limit_reported = true;
        report_compile_message(c, format_message("More than %d questions", long(MAX_QUESTIONS)),
                               true);
    }
    QuestionIndexEntry q{};
    c.total_weight += c.current_weight;
    q.weight_and_flags = static_cast<uint16_t>((c.current_weight & WEIGHT_MASK) |
                                               QUESTION_IN_SUBSET |
                                               (c.retain_next ? QUESTION_RETAINS_PUNCTUATION : 0));
    // Must be taken before any line of the question is written, as the answer and help offsets are
    // measured from it.
    c.text_start = text_file_position(c.text);
    q.text_offset = static_cast<uint32_t>(c.text_start);
    q.source_line = c.source.line_number;
    c.questions.push_back(q);
    // The setting was used for this question alone; the next retains punctuation unless told
    // otherwise.
    c.retain_next = true;
    c.blank_mark_set = false;
    c.answer_limit_reported = false;
    c.block = Block::question_text;
}

void question_text_line(Compiler& c) {
    QuestionIndexEntry& q = c.questions.back();
    const std::string& line = c.source.line;
    const char* text = line.data();
    size_t length = line.size();
    // The blank test sees the line with its ignore character. A line holding only '~', where that
    // is the ignore character, is not blank: it is written as an empty line and survives at the
    // end of the question.
    if (!is_blank_text(line)) {
        c.blank_mark_set = false;
        text = without_ignore_char(c, &length);
    } else if (!c.blank_mark_set) {
        // Remembers the state before the first line of a blank run; later blank lines leave the
        // mark alone, and text after the run cancels it. For one text line and two blank ones, the
        // mark holds a count of 1.
        c.blank_mark_set = true;
        c.blank_mark_position = text_file_position(c.text);
        c.blank_mark_line_count = q.line_count;
    }
    // Kept as an int until it has been limited: 20 lines plus a macro writing 300 make 320, which
    // would become 64 in the 8-bit field.
    int total = q.line_count + expand_and_write(c, text, length);
    // True only for the line that crosses the limit, so the warning comes once per question. When
    // the height is no greater than the quiz rows, the message below covers the case.
    if (q.line_count <= QUIZ_QUESTION_ROWS && total > QUIZ_QUESTION_ROWS && c.height > QUIZ_QUESTION_ROWS)
        report_author_warning(c, format_message("Question longer than the %d lines the quiz shows: "
                                                "the student does not see the rest",
                                                long(QUIZ_QUESTION_ROWS)),
                              q.source_line);
    if (total > c.height) {
        report_compile_message_at(c, format_message("Question exceeds %d lines", c.height),
                                  false, q.source_line);
        // Lines past the limit are already in the temporary file. Only the count leaves them out;
        // the answer offset comes from the file position and so lies behind them.
        total = c.height;
    }
    q.line_count = static_cast<uint8_t>(total);
}

void start_answers(Compiler& c) {
    QuestionIndexEntry* q = current_question(c);
    // A question takes one answer block: once it has an answer, another block is refused until a
    // new question starts.
    if (q == nullptr || q->answer_count != 0) {
        report_compile_message(c, "Question omitted", true);
        c.block = Block::none;
        return;
    }
    if (c.blank_mark_set) {
        // Blank lines at the end of the question text are dropped.
        text_file_rewind_to(c.text, c.blank_mark_position);
        q->line_count = c.blank_mark_line_count;
        c.blank_mark_set = false;
    }
    // Taken after the rewind, so that the answers start right behind the shortened question text.
    long relative = relative_position(c);
    if (relative < 0) {
        report_compile_message(
            c,
            format_message("Accepted answers start more than %d bytes after the question text",
                           long(MAX_RELATIVE_OFFSET)),
            true);
        relative = 0;
    }
    q->answer_count = 0;
    q->answer_offset = static_cast<uint16_t>(relative);
    c.block = Block::answer_list;
}

void answer_line(Compiler& c) {
    QuestionIndexEntry& q = c.questions.back();
    // The first answer keeps its punctuation whatever the question's setting; that setting decides
    // for the later ones.
    bool retain = q.answer_count == 0 || (q.weight_and_flags & QUESTION_RETAINS_PUNCTUATION) != 0;
    std::string& answer = c.scratch;
    // Normalizing rewrites the text in place, so it works on a copy. The copy lives in the shared
    // scratch string, which must stay untouched until expand_and_write below has used it.
    answer.assign(c.source.line);
    normalize_answer(answer, retain);
    if (c.context->author_checks && !answer.empty()) {
        // Looking for ' ' is enough to tell a single word, because normalizing has turned other
        // white space into blanks. A longer text that merely contains a macro name still gets the
        // warning.
        if (answer.size() > ANSWER_FIELD_WIDTH && answer.find(' ') == std::string::npos &&
            macro_find(c.macros, answer.data(), answer.size()) >= 0) {
            // a macro's name stands for its lines
        } else if (answer.size() > ANSWER_FIELD_WIDTH) {
            report_author_warning(c, format_message("Accepted answer longer than the %d characters "
                                                    "of the answer field: nobody can type it",
                                                    long(ANSWER_FIELD_WIDTH)),
                                  c.source.line_number);
        }
        if (answer[0] == c.context->menu_selector)
            report_author_warning(c, std::string("Accepted answer begins with the menu selector '") +
                                         c.context->menu_selector +
                                         "', which opens the menus as the first key of the answer "
                                         "field",
                                  c.source.line_number);
    }
    int total = q.answer_count + expand_and_write(c, answer);
    if (total > MAX_ANSWER_LINES) {
        // start_question clears this flag, so the message appears once per question however many
        // answers follow.
        if (!c.answer_limit_reported) {
            c.answer_limit_reported = true;
            report_compile_message(
                c, format_message("More than %d accepted answers", long(MAX_ANSWER_LINES)), true);
        }
        total = MAX_ANSWER_LINES;
    }
    q.answer_count = static_cast<uint8_t>(total);
}

void start_help(Compiler& c) {
    QuestionIndexEntry* q = current_question(c);
    // Help has to follow both the question text and at least one accepted answer.
    if (q == nullptr || q->line_count == 0 || q->answer_count == 0) {
        report_compile_message(c, "No question associated with help", true);
        c.block = Block::none;
        return;
    }
    long relative = relative_position(c);
    if (relative < 0) {
        report_compile_message(
            c,
            format_message("Help text starts more than %d bytes after the question text",
                           long(MAX_RELATIVE_OFFSET)),
            true);
        relative = 0;
    }
    // A further help block for the same question starts the count again and moves the offset, so
    // the entry describes the latest block.
    q->help_line_count = 0;
    q->help_offset = static_cast<uint16_t>(relative);
    ++c.help_blocks;
    c.block = Block::help_text;
}

void help_line(Compiler& c) {
    QuestionIndexEntry& q = c.questions.back();
    size_t length = 0;
    const char* text = without_ignore_char(c, &length);
    // Help has two lines fewer than the question text may have. Unlike there, blank lines at its
    // end are kept and counted.
    int limit = c.height - 2;
    int total = q.help_line_count + expand_and_write(c, text, length);
    if (q.help_line_count <= QUIZ_HELP_ROWS && total > QUIZ_HELP_ROWS && limit > QUIZ_HELP_ROWS)
        report_author_warning(c, format_message("Help text longer than the %d lines its window "
                                                "shows: the student does not see the rest",
                                                long(QUIZ_HELP_ROWS)),
                              q.source_line);
    if (total > limit) {
        report_compile_message_at(
            c, format_message("Explanatory help text exceeds %d lines", limit), false,
            q.source_line);
        total = limit;
    }
    q.help_line_count = static_cast<uint8_t>(total);
}

// To be called after the last question, which has no start_question behind it to notice missing
// answers.
void end_of_questions(Compiler& c) {
    QuestionIndexEntry* q = current_question(c);
    if (q != nullptr && q->answer_count == 0) report_compile_message(c, "Answer omitted", true);
}
