// Directive lines (a letter and '=') and pass 1, which reads the whole definition
// and hands each line to the block that the last directive opened.
#include <cstdio>
#include <cstring>

#include "compiler/char_class.h"
#include "compiler/compiler_state.h"

namespace {

// The directive letters "ACDEFGHIKLMNOPQRSTVWX"; a directive's number is its
// letter's place in this row, counting from 1.
enum Directive {
    D_A = 1, D_C, D_D, D_E, D_F, D_G, D_H, D_I, D_K, D_L, D_M,
    D_N, D_O, D_P, D_Q, D_R, D_S, D_T, D_V, D_W, D_X,
};

// The cast to unsigned char keeps bytes from 0x80 up positive when they reach the character test.
const char* skip_space(const char* p) {
    while (is_def_space(static_cast<unsigned char>(*p))) ++p;
    return p;
}

// A decimal conversion: white space skipped, an optional sign, the digits up to the
// first other character; the value wraps like a signed number of the given width.
int64_t parse_number(const char* p, int bits, const char** end = nullptr) {
    // Text without digits gives 0, not an error, so callers that must tell the two apart have to
    // look at the text themselves.
    p = skip_space(p);
    bool negative = false;
    if (*p == '+' || *p == '-') negative = (*p++ == '-');
    uint64_t value = 0;
    // Masking after every digit keeps the value within the width, so long digit strings cannot
    // overflow. bits must stay below 64, or the shifts are undefined.
    const uint64_t mask = (uint64_t(1) << bits) - 1;
    while (is_def_digit(static_cast<unsigned char>(*p))) value = (value * 10 + uint64_t(*p++ - '0')) & mask;
    if (negative) value = (~value + 1) & mask;
    if (end != nullptr) *end = p;
    uint64_t sign = uint64_t(1) << (bits - 1);
    // A set top bit means a negative number. At 16 bits, 40000 becomes 40000 - 65536 = -25536, and
    // 70000 has already wrapped to 4464.
    return (value & sign) ? int64_t(value) - int64_t(uint64_t(1) << bits) : int64_t(value);
}

// Digits, an optional sign in front, blanks around: what a number argument should be.
bool is_plain_number(const std::string& text) {
    const char* p = skip_space(text.c_str());
    if (*p == '+' || *p == '-') ++p;
    if (!is_def_digit(static_cast<unsigned char>(*p))) return false;
    while (is_def_digit(static_cast<unsigned char>(*p))) ++p;
    return *skip_space(p) == '\0';
}

// A time limit written as one: digits and colons (blanks around), a digit at least.
bool is_time_text(const std::string& text) {
    bool digit = false;
    const char* p = skip_space(text.c_str());
    for (; *p != '\0' && !is_def_space(static_cast<unsigned char>(*p)); ++p) {
        if (is_def_digit(static_cast<unsigned char>(*p))) digit = true;
        else if (*p != ':') return false;
    }
    return digit && *skip_space(p) == '\0';
}

// A line of the shape of a directive (a letter, '=', nothing after but blanks) whose
// letter is none; the letter in *letter.
bool unknown_directive(const std::string& line, char* letter) {
    const char* p = skip_space(line.c_str());
    unsigned char l = static_cast<unsigned char>(*p);
    bool is_letter = (l >= 'A' && l <= 'Z') || (l >= 'a' && l <= 'z');
    if (!is_letter || p[1] != '=' || *skip_space(p + 2) != '\0') return false;
    *letter = char(l);
    return true;
}

// A byte of a Latin-1 letter (C0h-FFh but the multiplication and division signs) next to
// an ASCII letter, the mark of a file written in Latin-1 (or Windows-1252) rather than in
// code page 437, where these bytes are lines and Greek letters; -1 when there is none.
int latin1_letter(const std::string& line) {
    auto ascii_letter = [](unsigned char ch) {
        return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
    };
    for (size_t i = 0; i < line.size(); ++i) {
        unsigned char ch = static_cast<unsigned char>(line[i]);
        if (ch < 0xC0 || ch == 0xD7 || ch == 0xF7) continue;
        if ((i > 0 && ascii_letter(static_cast<unsigned char>(line[i - 1]))) ||
            (i + 1 < line.size() && ascii_letter(static_cast<unsigned char>(line[i + 1]))))
            return ch;
    }
    return -1;
}

// The author's checks of a line pass 1 has not taken as a directive.
void check_line(Compiler& c, const std::string& line) {
    if (!c.context->author_checks) return;
    if (!c.latin1_reported && c.source.encoding == SourceEncoding::bytes) {
        int byte = latin1_letter(line);
        if (byte >= 0) {
            c.latin1_reported = true;
            char hex[8];
            std::snprintf(hex, sizeof hex, "%02Xh", unsigned(byte));
            report_author_warning(c, std::string("The file is not UTF-8 and was read as code page "
                                                 "437, but its byte ") + hex +
                                         " looks like a Latin-1 letter: save the file as UTF-8",
                                  c.source.line_number);
        }
    }
    char letter = 0;
    if (unknown_directive(line, &letter)) {
        const char* as = c.block == Block::none ? "a comment" : "text";
        report_author_warning(c, std::string("Unknown directive ") + letter + "= read as " + as,
                              c.source.line_number);
        return;
    }
    if (c.cut_ended_block) {
        if (is_blank_text(line)) {
            c.cut_ended_block = false;
        } else if (c.block == Block::none) {
            report_author_warning(c, "\"" + line + "\" is read as a comment: the line end of the "
                                  "over-long line before it ended the list",
                                  c.source.line_number);
        }
    }
}

int16_t parse_number16(const char* p) {
    return static_cast<int16_t>(parse_number(p, 16));
}

// A line whose text the compile uses held a character the PC character set lacks:
// it now holds '?' there, once said per line.
void warn_replaced(Compiler& c) {
    if (c.source.line_replaced)
        report_compile_message(c, "Character outside the PC character set replaced by ?", false);
}

// Reads the argument line of a directive; false at end of file.
bool read_argument(Compiler& c) {
    if (!read_definition_line(c.source)) return false;
    warn_replaced(c);
    return true;
}

// Bits are only added, so repeating a directive changes nothing and the order of flag directives
// does not matter.
void set_flag(Compiler& c, uint8_t flag) {
    c.header.flags |= flag;
}

void directive_score_file(Compiler& c) {
    if (!read_argument(c)) {
        report_compile_message(c, "Filename missing", true);
        return;
    }
    const char* name = skip_space(c.source.line.c_str());
    if (*name == '\0') {
        report_compile_message(c, "Filename missing", true);
        return;
    }
    // The length is tested after the extension is set, because that can make the name longer.
    std::string path = replace_extension(name, ".SCR");
    if (path.size() > SCORE_FILE_NAME_MAX) {
        report_compile_message(c, "Filename too long", true);
        return;
    }
    // Clearing first removes the tail of a longer name from an earlier directive. At most 260 of
    // the 261 bytes are then filled, which leaves a terminating zero.
    std::memset(c.header.score_file_name, 0, sizeof c.header.score_file_name);
    std::memcpy(c.header.score_file_name, path.data(), path.size());
}

void directive_ignore_character(Compiler& c) {
    if (!read_argument(c)) {
        report_compile_message(c, "Ignore character missing", true);
        return;
    }
    const char* p = skip_space(c.source.line.c_str());
    // A blank argument stores -1, which no character can equal because the cast limits characters
    // to 0-255. At end of file the earlier setting stays.
    c.ignore_char = (*p == '\0') ? -1 : static_cast<unsigned char>(*p);
}

void directive_sample_limit(Compiler& c) {
    if (!read_argument(c)) {
        report_compile_message(c, "Sample limit missing", true);
        return;
    }
    // Read as a signed 16-bit number, so 32768-65535 come out negative and are refused together
    // with real minus signs.
    int16_t n = parse_number16(c.source.line.c_str());
    if (n < 0) {
        report_compile_message(c, "Invalid sample limit", true);
        return;
    }
    c.header.sample_limit = static_cast<uint16_t>(n);
}

void directive_macro(Compiler& c) {
    c.block = Block::none;
    if (!read_argument(c)) {
        report_compile_message(c, "Macro name missing", true);
        return;
    }
    const char* name = skip_space(c.source.line.c_str());
    if (*name == '\0') {
        report_compile_message(c, "Macro name missing", true);
        return;
    }
    if (macro_find(c.macros, name, std::strlen(name)) >= 0)
        report_author_warning(c, format_message("Macro %s is defined again: its first definition "
                                                "holds", name),
                              c.source.line_number);
    c.current_macro = macro_define(c.macros, name);
    c.block = Block::macro_body;
}

void directive_title(Compiler& c) {
    if (!read_argument(c)) {
        report_compile_message(c, "Title missing", true);
        return;
    }
    const char* title = skip_space(c.source.line.c_str());
    size_t length = std::strlen(title);
    if (length == 0) {
        report_compile_message(c, "Title missing", true);
        return;
    }
    if (length > DATABASE_TITLE_MAX) {
        report_compile_message(c, "Title too long - truncated", false);
        // Cuts to 60 bytes, which leaves the last of the 61 bytes in the header as the terminating
        // zero.
        length = DATABASE_TITLE_MAX;
    }
    std::memset(c.header.title, 0, sizeof c.header.title);
    std::memcpy(c.header.title, title, length);
}

void directive_mode_lock(Compiler& c, uint16_t mode) {
    // The first lock wins. A second directive is reported and ignored, even when it asks for the
    // same mode.
    if (c.header.mode_lock != MODE_LOCK_NONE) {
        report_compile_message(c, "Mode lock already set", false);
        return;
    }
    c.header.mode_lock = mode;
}

void directive_time_limit(Compiler& c) {
    if (!read_argument(c)) {
        report_compile_message(c, "Time limit definition missing", true);
        return;
    }
    uint16_t seconds = 0;
    if (!parse_time_limit(c.source.line, &seconds)) {
        report_compile_message(c, "Invalid time limit", true);
        return;
    }
    if (!is_time_text(c.source.line))
        report_author_warning(
            c,
            format_message("Time limit \"%s\" is not a time (H:MM:SS, MM:SS or seconds): ",
                           c.source.line.c_str()) +
                (seconds == 0 ? std::string("the quiz has no time limit")
                              : "read as " + std::to_string(seconds) + " seconds"),
            c.source.line_number);
    c.header.time_limit = seconds;
}

void directive_weight(Compiler& c) {
    if (!read_argument(c)) {
        report_compile_message(c, "Weight definition missing", true);
        return;
    }
    int16_t n = parse_number16(c.source.line.c_str());
    if (n < 0) {
        report_compile_message(c, "Invalid weight", true);
        return;
    }
    if (!is_plain_number(c.source.line))
        report_author_warning(c, format_message("Weight \"%s\" is not a number: read as ",
                                                c.source.line.c_str()) +
                                     std::to_string(n) +
                                     (n == 0 ? ", so the questions that follow count nothing" : ""),
                              c.source.line_number);
    // A question's stored weight has 14 bits; the total must add what is stored.
    if (n > static_cast<int16_t>(WEIGHT_MAX)) {
        report_compile_message(c, format_message("Weight greater than %d - corrected",
                                                 long(WEIGHT_MAX)),
                               false);
        n = WEIGHT_MAX;
    }
    c.current_weight = static_cast<uint16_t>(n);
}

// Reads one or two numbers, the internal answer length and after a comma the export length.
// "30,20" gives 30 and 20; "20" gives 20 for both; "50,45" is cut to 40 and 40, since the second
// is held to the corrected first.
void parse_answer_lengths(Compiler& c) {
    if (!read_argument(c)) {
        report_compile_message(c, "Export answer length missing", true);
        return;
    }
    const char* p = skip_space(c.source.line.c_str());
    if (*p == '\0') {
        report_compile_message(c, "Export answer length missing", true);
        return;
    }
    const char* after = p;
    int64_t n = parse_number(p, 16, &after);
    // The limits 5 and 40 must agree with DATABASE_ANSWER_LENGTH_MIN and
    // DATABASE_ANSWER_LENGTH_MAX, or the reader refuses the compiled file.
    if (n < 5) {
        report_compile_message(c, "Answer length less than 5", false);
        n = 5;
    } else if (n > 40) {
        report_compile_message(c, "Answer length greater than 40", false);
        n = 40;
    }
    c.header.answer_length = static_cast<uint16_t>(n);
    // The export length starts equal to the internal one, so the early returns below leave a valid
    // pair.
    c.header.export_answer_length = static_cast<uint16_t>(n);
    // The comma must follow the first number directly; after "20 ,10" both lengths stay 20.
    if (*after != ',') return;
    p = after;
    while (*p != '\0' && !is_def_digit(static_cast<unsigned char>(*p))) ++p;
    if (*p == '\0') return;
    int64_t m = parse_number(p, 16);
    if (m < 5) {
        report_compile_message(c, "Export answer length less than 5", false);
        m = 5;
    } else if (m > n) {
        report_compile_message(c, "Export answer length greater than internal length", false);
        m = n;
    }
    c.header.export_answer_length = static_cast<uint16_t>(m);
}

void perform_directive(Compiler& c, int code) {
    // Any directive ends the open block. A directive that opens a block must therefore set it
    // after this line; behind the others, lines are comments until the next block opens.
    c.block = Block::none;
    switch (code) {
    case D_A: start_answers(c); break;
    case D_C: set_flag(c, FLAG_CLEAR_DISABLED); break;
    case D_D: set_flag(c, FLAG_ANSWER_DISPLAY_DISABLED); break;
    case D_E: set_flag(c, FLAG_SCORE_SCRAMBLED); break;
    case D_F: directive_score_file(c); break;
    case D_G:
        ++c.grade_blocks_seen;
        c.block = Block::grade_table;
        break;
    case D_H: start_help(c); break;
    case D_I: directive_ignore_character(c); break;
    case D_K: set_flag(c, FLAG_RECORD_ADMINISTRATOR); break;
    case D_L: directive_sample_limit(c); break;
    case D_M: directive_macro(c); break;
    case D_N: directive_title(c); break;
    case D_O: set_flag(c, FLAG_SUBSET_AT_COMPILE_TIME); break;
    case D_P: c.retain_next = false; break;
    case D_Q: start_question(c); break;
    case D_R: directive_mode_lock(c, MODE_LOCK_RANDOM); break;
    case D_S: directive_mode_lock(c, MODE_LOCK_SEQUENTIAL); break;
    case D_T: directive_time_limit(c); break;
    case D_V: set_flag(c, FLAG_KEEP_ANSWERS); break;
    case D_W: directive_weight(c); break;
    case D_X: parse_answer_lengths(c); break;
    default: break;
    }
}

}  // namespace

// Returns the directive's number, or 0 for an ordinary line. White space may surround the
// directive, and small letters count as capitals: " q= " gives D_Q. "Q= text" gives 0, because
// nothing may follow the equals sign.
int directive_code(const std::string& line) {
    const char* p = skip_space(line.c_str());
    // The test for the terminating zero comes first, so p[1] is never read past the end of the
    // string.
    if (*p == '\0' || p[1] != '=') return 0;
    unsigned char letter = static_cast<unsigned char>(*p);
    if (letter >= 'a' && letter <= 'z') letter = static_cast<unsigned char>(letter - 32);
    // Directive numbers of the letters A to Z; 0 for letters that are none.
    static const int8_t codes[26] = {D_A, 0,   D_C, D_D, D_E, D_F, D_G, D_H, D_I, 0,   D_K, D_L, D_M,
                                     D_N, D_O, D_P, D_Q, D_R, D_S, D_T, 0,   D_V, D_W, D_X, 0,   0};
    // The range test must come before the lookup, as it keeps the index within 0-25.
    if (letter < 'A' || letter > 'Z' || codes[letter - 'A'] == 0) return 0;
    if (*skip_space(p + 2) != '\0') return 0;
    return codes[letter - 'A'];
}

// Reads fields split by colons as base-60 digits: "1:30:00" goes 1, 90, 5400 seconds. The largest
// limit accepted is 9:06:07, which is 32767. Empty text gives 0, and *seconds is written only on
// success.
bool parse_time_limit(const std::string& text, uint16_t* seconds) {
    // At most nine characters remain, so a field stays below the 32-bit wrap and total cannot
    // overflow.
    if (text.size() >= 10) return false;
    const char* p = text.c_str();
    if (*p == ':') ++p;
    int64_t total = 0;
    while (*p != '\0') {
        const char* colon = std::strchr(p, ':');
        std::string field = colon != nullptr ? std::string(p, colon) : std::string(p);
        p = colon != nullptr ? colon + 1 : p + field.size();
        int64_t value = parse_number(field.c_str(), 32);
        // This holds for the first field too: "90" is refused, and ninety seconds are written
        // "1:30".
        if (value < 0 || value > 59) return false;
        total = total * 60 + value;
    }
    if (total > 32767) return false;
    *seconds = static_cast<uint16_t>(total);
    return true;
}

bool compile_pass_one(Compiler& c) {
    while (read_definition_line(c.source)) {
        if (c.source.line_number % 25 == 0) report_progress(c, 1, c.source.line_number);
        const std::string& line = c.source.line;
        // Blank, not merely empty: a line cut at W after its tabs may hold only blanks.
        if ((c.block == Block::answer_list || c.block == Block::help_text) && is_blank_text(line)) {
            // The rest of a line cut at the window's width: only its line end was left.
            c.cut_ended_block = c.source.line_is_remainder;
            c.block = Block::none;
            continue;
        }
        // Most lines are text: a directive has '=' second, or starts with white space.
        int code = (line.size() >= 2 && (line[1] == '=' || is_def_space(static_cast<unsigned char>(line[0]))))
                       ? directive_code(line)
                       : 0;
        if (code != 0) {
            c.cut_ended_block = false;
            perform_directive(c, code);
            continue;
        }
        check_line(c, line);
        if (c.block != Block::none) warn_replaced(c);   // not for a comment
        switch (c.block) {
        case Block::none: break;   // a comment
        case Block::question_text: question_text_line(c); break;
        case Block::answer_list: answer_line(c); break;
        case Block::help_text: help_line(c); break;
        case Block::macro_body:
            if (line.empty())
                c.block = Block::none;
            else
                c.macros.macros[c.current_macro].body.push_back(line);
            break;
        case Block::grade_table: grade_table_line(c); break;
        }
    }
    end_of_questions(c);
    sort_grades(c);
    c.header.source_line_count = c.source.line_number;
    return true;
}
