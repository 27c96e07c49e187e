/*
 * Turns the bytes of a GIFT file into items, working on one record at a time. read_gift decodes
 * the bytes, cuts them into lines and gathers the lines between blank ones into a record of
 * characters whose escapes are already resolved. read_item takes category lines off the top of a
 * record and passes the rest to read_question, which separates title, format, text and answer
 * block; read_block then picks the question's kind from the block. The escaped flag has to travel
 * with the characters until all markers are found. Ranges are half-open index pairs into the
 * record, and unreadable questions become broken items instead of failures.
 */
#include "nv/gift_reader.h"

#include <cstdlib>

#include "platform/cp437.h"

namespace {

// One character of an item: escaped characters are never markers.
struct GChar {
    char32_t c;
    bool escaped;
    // Kept per character because an item spans several lines and each answer reports the line of
    // its own marker.
    unsigned line;
};
using GText = std::vector<GChar>;

// Line breaks count as blanks here, so trimming crosses lines. Code that must stay on one line
// tests for space and tab itself.
bool is_blank(char32_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool is_marker(const GChar& g, char32_t c) { return !g.escaped && g.c == c; }

// Windows-1252's characters for the bytes 80h to 9Fh (the five it leaves undefined
// stand for themselves).
const char32_t WINDOWS_1252_HIGH[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The code points of the file: UTF-8 when valid, else Windows-1252 bytes (*bad_line is
// then the first line that is not UTF-8). Line ends CR LF and CR alone become LF.
std::u32string decode(std::string_view bytes, unsigned* bad_line) {
    std::u32string raw;
    raw.reserve(bytes.size());
    *bad_line = 0;
    // The choice covers the whole file: a single invalid byte makes all of it Windows-1252, and a
    // valid two-byte sequence elsewhere then reads as two characters.
    if (!is_valid_utf8(bytes)) {
        unsigned line = 1;
        for (size_t start = 0; start < bytes.size() && *bad_line == 0;) {
            size_t end = start;
            while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r') ++end;
            // Lines can be checked one by one because LF and CR are never part of a multi-byte
            // UTF-8 sequence.
            if (!is_valid_utf8(bytes.substr(start, end - start))) *bad_line = line;
            // CR LF counts as one line end, which keeps this count in step with the line numbers
            // read_gift gives to the items.
            if (end < bytes.size() && bytes[end] == '\r' && end + 1 < bytes.size() &&
                bytes[end + 1] == '\n')
                ++end;
            start = end + 1;
            ++line;
        }
        // A zero tells the caller that the file is UTF-8, so a file that failed the check must
        // leave with a line number.
        if (*bad_line == 0) *bad_line = 1;
        for (unsigned char b : bytes)
            raw += b >= 0x80 && b < 0xA0 ? WINDOWS_1252_HIGH[b - 0x80] : char32_t(b);
    } else {
        for (size_t i = 0; i < bytes.size();) {
            // The lead byte gives the length and the first bits, each following byte adds six. E2
            // 82 AC starts with 2, becomes 82h and then 20ACh. The last branch can assume four
            // bytes because the input has passed the validity check.
            unsigned char b = static_cast<unsigned char>(bytes[i]);
            char32_t c;
            size_t n;
            if (b < 0x80) { c = b; n = 1; }
            else if ((b & 0xE0) == 0xC0) { c = b & 0x1F; n = 2; }
            else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; n = 3; }
            else { c = b & 0x07; n = 4; }
            for (size_t k = 1; k < n && i + k < bytes.size(); ++k)
                c = (c << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
            raw += c;
            i += n;
        }
        // The byte order mark has to go before the lines are examined, or it would stand in front
        // of a first "//", "::" or "$CATEGORY:" and hide it.
        if (!raw.empty() && raw[0] == 0xFEFF) raw.erase(0, 1);
    }
    std::u32string out;
    out.reserve(raw.size());
    // A CR before LF is dropped and the LF is copied on the next pass; a lone CR is replaced. "a
    // CR LF b CR c" gives three lines, not four.
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\r') out += raw[i];
        else if (i + 1 < raw.size() && raw[i + 1] == '\n') continue;
        else out += U'\n';
    }
    return out;
}

// The escaped flags are lost here, so split at markers first and call this on the pieces. An end
// beyond the text is cut back to its size.
std::u32string plain(const GText& t, size_t from, size_t to) {
    std::u32string out;
    if (to > t.size()) to = t.size();
    for (size_t i = from; i < to; ++i) out += t[i].c;
    return out;
}

// A text of blanks gives an empty string: the first loop stops at b and the second has nothing
// left to do.
std::u32string trimmed(std::u32string s) {
    size_t a = 0, b = s.size();
    while (a < b && is_blank(s[a])) ++a;
    while (b > a && is_blank(s[b - 1])) --b;
    return s.substr(a, b - a);
}

// The first unescaped run of four '#' at or after from, or npos.
size_t find_general(const GText& t, size_t from, size_t to) {
    // Written as i + 4 <= to because to - 4 would wrap around for a range shorter than four
    // characters.
    for (size_t i = from; i + 4 <= to; ++i)
        if (is_marker(t[i], '#') && is_marker(t[i + 1], '#') && is_marker(t[i + 2], '#') &&
            is_marker(t[i + 3], '#'))
            return i;
    return std::u32string::npos;
}

size_t find_marker(const GText& t, size_t from, size_t to, char32_t c) {
    for (size_t i = from; i < to; ++i)
        if (is_marker(t[i], c)) return i;
    return std::u32string::npos;
}

// The text is folded to capitals but the pattern is not, so the pattern must be given in capitals.
// The comparison is bounded by the end of the record, not by a caller's range.
bool starts_with_at(const GText& t, size_t at, const char* ascii) {
    for (size_t k = 0; ascii[k] != '\0'; ++k) {
        if (at + k >= t.size() || t[at + k].escaped) return false;
        char32_t c = t[at + k].c;
        if (c >= 'a' && c <= 'z') c -= 32;
        if (c != char32_t(ascii[k])) return false;
    }
    return true;
}

// A format marker such as "[html]" after blanks at from (before to): the place after
// it and the blanks that follow, with *format set; else from.
size_t skip_format(const GText& t, size_t from, size_t to, GiftFormat* format) {
    size_t k = from;
    while (k < to && (t[k].c == ' ' || t[k].c == '\t')) ++k;
    // Returns from and not k, so that without a marker the blanks stay in place; a question's text
    // keeps its indentation this way.
    if (k >= to || !is_marker(t[k], '[')) return from;
    static const struct {
        const char* marker;
        GiftFormat format;
    } FORMATS[] = {{"[HTML]", GiftFormat::html},
                   {"[MOODLE]", GiftFormat::moodle},
                   {"[PLAIN]", GiftFormat::plain},
                   {"[MARKDOWN]", GiftFormat::markdown}};
    for (const auto& f : FORMATS) {
        const size_t n = std::char_traits<char>::length(f.marker);
        // The length is checked against to first, since starts_with_at would read on past the end
        // of the range.
        if (k + n <= to && starts_with_at(t, k, f.marker)) {
            *format = f.format;
            k += n;
            while (k < to && (t[k].c == ' ' || t[k].c == '\t')) ++k;
            return k;
        }
    }
    return from;
}

// A feedback: its format marker removed, the blanks that begin each of its source
// lines dropped (an escaped line break keeps the blanks after it), blanks at both ends
// removed.
std::u32string feedback_text(const GText& t, size_t from, size_t to, GiftFormat* format) {
    from = skip_format(t, from, to, format);
    std::u32string out;
    if (to > t.size()) to = t.size();
    bool line_start = false;
    for (size_t i = from; i < to; ++i) {
        // Skipping leaves line_start set, so a whole run of blanks is dropped. A source line break
        // followed by "  b" gives "b" on the new line, while an escaped \n followed by "  b" keeps
        // both blanks.
        if (line_start && (t[i].c == ' ' || t[i].c == '\t')) continue;
        line_start = t[i].c == '\n' && !t[i].escaped;
        out += t[i].c;
    }
    return trimmed(out);
}

// As with starts_with_at, b must be in capitals. The lengths must agree too: "TRUE" does not match
// "TRUE STORY".
bool ascii_equal_nocase(const std::u32string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        char32_t c = a[i];
        if (c >= 'a' && c <= 'z') c -= 32;
        if (c != char32_t(b[i])) return false;
    }
    return i == a.size() && b[i] == '\0';
}

// A weight "%n%": n is a decimal number, optionally signed.
bool parse_weight(const std::u32string& text, double& value) {
    std::string ascii;
    for (char32_t c : text) {
        // Letters are refused before strtod sees the text, because it would also accept exponents,
        // hexadecimal numbers, "inf" and "nan".
        if (!(c == '-' || c == '+' || c == '.' || (c >= '0' && c <= '9'))) return false;
        ascii += char(c);
    }
    if (ascii.empty()) return false;
    char* end = nullptr;
    value = std::strtod(ascii.c_str(), &end);
    // The number must use up the whole text: "33.333" passes, while "1.2.3" stops at the second
    // point and is refused.
    return end != nullptr && *end == '\0' && end != ascii.c_str();
}

// One answer: the characters after its marker up to the next marker.
GiftAnswer read_answer(const GText& t, size_t from, size_t to, bool right, unsigned line) {
    // The parts are taken in a fixed order: weight, format marker, text, feedback.
    // "%50%[html]Rome#yes" gives weight 50, format html, text "Rome" and feedback "yes".
    GiftAnswer a;
    a.right = right;
    a.line = line;
    size_t i = from;
    while (i < to && is_blank(t[i].c)) ++i;
    if (i < to && is_marker(t[i], '%')) {
        size_t close = find_marker(t, i + 1, to, '%');
        if (close != std::u32string::npos) {
            std::u32string w = plain(t, i + 1, close);
            double value = 0;
            // When the text between the percent signs is no number, i stays on the first '%' and
            // the whole piece remains part of the answer.
            if (parse_weight(w, value)) {
                a.has_weight = true;
                a.weight = value;
                a.weight_text = w;
                i = close + 1;
            }
        }
    }
    i = skip_format(t, i, to, &a.format);
    // The first unescaped '#' ends the answer's text; further ones are plain characters of the
    // feedback.
    size_t hash = find_marker(t, i, to, '#');
    if (hash == std::u32string::npos) hash = to;
    a.text = trimmed(plain(t, i, hash));
    if (hash < to) a.feedback = feedback_text(t, hash + 1, to, &a.feedback_format);
    return a;
}

// Splits [from, to) at unescaped '=' and '~'. Text before the first marker goes to
// *leading. False when there is no marker at all.
bool read_answers(const GText& t, size_t from, size_t to, std::vector<GiftAnswer>& answers,
                  std::u32string* leading, unsigned* leading_line) {
    size_t first = to;
    for (size_t i = from; i < to; ++i)
        if (is_marker(t[i], '=') || is_marker(t[i], '~')) {
            first = i;
            break;
        }
    *leading = trimmed(plain(t, from, first));
    *leading_line = from < t.size() ? t[from].line : 0;
    if (first == to) return false;
    // "~=" marks a right answer as '=' alone does.
    auto marker_length = [&](size_t at) {
        // Both characters must be taken as one marker, otherwise "~=a" would split into an empty
        // wrong answer and a right one.
        return t[at].c == '~' && at + 1 < to && is_marker(t[at + 1], '=') ? 2u : 1u;
    };
    size_t start = first;
    // The loop runs up to and including to, since the last answer has no marker after it to close
    // it. For "~=a~b" the '~' at 3 closes the right answer "a" and the end at 5 closes the wrong
    // answer "b".
    for (size_t i = first + marker_length(first); i <= to; ++i) {
        if (i == to || is_marker(t[i], '=') || is_marker(t[i], '~')) {
            const unsigned n = marker_length(start);
            answers.push_back(read_answer(t, start + n, i, n == 2 || t[start].c == '=',
                                          t[start].line));
            start = i;
            // One less than the marker's length, because the loop's own step adds the other one.
            if (i < to) i += marker_length(i) - 1;
        }
    }
    return true;
}

bool contains_arrow(const std::u32string& s) { return s.find(U"->") != std::u32string::npos; }

// The order of the tests decides the kind: empty block, numerical, true or false, and then answers
// with or without markers.
void read_block(const GText& t, size_t from, size_t to, GiftItem& item) {
    while (from < to && is_blank(t[from].c)) ++from;
    while (to > from && is_blank(t[to - 1].c)) --to;
    if (from == to) {
        item.kind = GiftKind::essay;
        return;
    }
    size_t body = from;
    // A single '#' at the start means numerical, but "####" there begins the general feedback.
    bool numerical = is_marker(t[from], '#') && find_general(t, from, to) != from;
    if (numerical) body = from + 1;
    size_t general = find_general(t, body, to);
    size_t end = to;
    if (general != std::u32string::npos) {
        item.general_feedback =
            feedback_text(t, general + 4, to, &item.general_feedback_format);
        // Cutting the block here keeps any '=', '~' or '#' inside the general feedback from being
        // read as answer syntax.
        end = general;
    }
    // A block holding nothing but general feedback counts as an essay, and the feedback is kept.
    if (general == from) {
        item.kind = GiftKind::essay;
        return;
    }
    if (numerical) {
        item.kind = GiftKind::numerical;
        std::u32string leading;
        unsigned leading_line = 0;
        std::vector<GiftAnswer> rest;
        read_answers(t, body, end, rest, &leading, &leading_line);
        // A numerical block may give its first answer without a marker, as in "{#1822:1#Right}".
        // It is read again from the record because leading has lost the escape flags that
        // read_answer needs to find the feedback.
        if (!leading.empty()) {
            size_t stop = end;
            for (size_t i = body; i < end; ++i)
                if (is_marker(t[i], '=') || is_marker(t[i], '~')) {
                    stop = i;
                    break;
                }
            item.answers.push_back(read_answer(t, body, stop, true, leading_line));
        }
        // Appended after the unmarked answer, so the answers stay in the order of the file.
        for (GiftAnswer& a : rest) item.answers.push_back(std::move(a));
        if (item.answers.empty()) {
            item.kind = GiftKind::broken;
            item.problem = "the numerical answer block holds no number";
        }
        return;
    }
    // True or false: the value, then the feedback for a wrong and for a right answer.
    size_t hash = find_marker(t, from, end, '#');
    std::u32string head = trimmed(plain(t, from, hash == std::u32string::npos ? end : hash));
    bool is_true = ascii_equal_nocase(head, "T") || ascii_equal_nocase(head, "TRUE");
    bool is_false = ascii_equal_nocase(head, "F") || ascii_equal_nocase(head, "FALSE");
    // The word must be all there is before the first '#'. "{True story}" falls through and becomes
    // a short answer.
    if (is_true || is_false) {
        item.kind = GiftKind::true_false;
        item.truth = is_true;
        if (hash != std::u32string::npos) {
            size_t second = find_marker(t, hash + 1, end, '#');
            // A single feedback belongs to the wrong answer. "{T#no}" fills only wrong_feedback,
            // "{T#no#yes}" gives "no" for wrong and "yes" for right.
            if (second == std::u32string::npos) {
                item.wrong_feedback = feedback_text(t, hash + 1, end, &item.wrong_feedback_format);
            } else {
                item.wrong_feedback =
                    feedback_text(t, hash + 1, second, &item.wrong_feedback_format);
                item.right_feedback =
                    feedback_text(t, second + 1, end, &item.right_feedback_format);
            }
        }
        return;
    }
    std::u32string leading;
    unsigned leading_line = 0;
    if (!read_answers(t, from, end, item.answers, &leading, &leading_line)) {
        if (!leading.empty()) {
            // One answer without a marker: a short answer.
            item.kind = GiftKind::short_answer;
            // Going through read_answer lets an unmarked answer carry a feedback too: "{Paris#Well
            // done}" gives the text "Paris" and the feedback "Well done".
            item.answers.push_back(read_answer(t, from, end, true, leading_line));
            return;
        }
        item.kind = GiftKind::broken;
        item.problem = "the answer block holds no answer ('=' marks a right one, '~' a wrong one)";
        return;
    }
    if (!leading.empty()) {
        item.kind = GiftKind::broken;
        item.problem = "text before the first answer of the block: \"" + gift_utf8(leading) +
                       "\" (write \\= or \\~ for the characters)";
        // read_answers has already stored the answers that follow the stray text; a broken item
        // keeps none of them.
        item.answers.clear();
        return;
    }
    // Matching: pairs "=question -> answer", two at least.
    bool wrong_ones = false, all_arrows = true;
    unsigned right_ones = 0;
    for (const GiftAnswer& a : item.answers) {
        if (!a.right) wrong_ones = true;
        else {
            ++right_ones;
            if (!contains_arrow(a.text)) all_arrows = false;
        }
    }
    // One wrong answer is enough for multiple choice. A single "=a -> b" is a short answer, since
    // matching needs two pairs, and one right answer without an arrow makes the whole block a
    // short answer.
    if (!wrong_ones && right_ones >= 2 && all_arrows) item.kind = GiftKind::matching;
    else if (wrong_ones) item.kind = GiftKind::multiple_choice;
    else item.kind = GiftKind::short_answer;
}

// The kind starts as broken, so the early returns need to set just the problem. The index i must
// point at an existing character that is not blank.
void read_question(const GText& t, size_t i, GiftFile& file) {
    GiftItem item;
    item.line = t[i].line;
    if (is_marker(t[i], ':') && i + 1 < t.size() && is_marker(t[i + 1], ':')) {
        size_t close = std::u32string::npos;
        for (size_t k = i + 2; k + 1 < t.size(); ++k)
            if (is_marker(t[k], ':') && is_marker(t[k + 1], ':')) {
                close = k;
                break;
            }
        if (close == std::u32string::npos) {
            item.problem = "the question's title is not closed with \"::\"";
            file.items.push_back(std::move(item));
            return;
        }
        item.title = trimmed(plain(t, i + 2, close));
        i = close + 2;
        // Blanks after the title, and the line break when the text begins on the next
        // line; the indentation of the text itself stays.
        size_t k = i;
        while (k < t.size() && (t[k].c == ' ' || t[k].c == '\t')) ++k;
        // An escaped \n is not skipped: it was written as part of the text and gives an empty
        // first line.
        if (k < t.size() && t[k].c == '\n' && !t[k].escaped) ++k;
        i = k;
    }
    // A format marker such as [html] or [plain] before the text.
    i = skip_format(t, i, t.size(), &item.format);
    // The search starts behind the title, so a brace in the title does not open the answer block.
    size_t open = find_marker(t, i, t.size(), '{');
    if (open == std::u32string::npos) {
        item.kind = GiftKind::description;
        item.text = plain(t, i, t.size());
        file.items.push_back(std::move(item));
        return;
    }
    size_t close = std::u32string::npos;
    // The block ends at the first unescaped '}'. A '{' met before it is refused, because it
    // usually means that a brace is missing and the rest would be misread.
    for (size_t k = open + 1; k < t.size(); ++k) {
        if (is_marker(t[k], '{')) {
            item.problem = "'{' inside an answer block (write \\{ for the character)";
            file.items.push_back(std::move(item));
            return;
        }
        if (is_marker(t[k], '}')) {
            close = k;
            break;
        }
    }
    if (close == std::u32string::npos) {
        item.problem = "the answer block is not closed with '}'";
        file.items.push_back(std::move(item));
        return;
    }
    if (find_marker(t, close + 1, t.size(), '{') != std::u32string::npos) {
        item.problem = "more than one answer block in the question";
        file.items.push_back(std::move(item));
        return;
    }
    // Both parts stay untrimmed, so the blanks around the gap of a missing-word question are
    // preserved.
    item.text = plain(t, i, open);
    item.text_after = plain(t, close + 1, t.size());
    // Mere blanks or line breaks after the block do not make a missing-word question.
    item.missing_word = !trimmed(item.text_after).empty();
    read_block(t, open + 1, close, item);
    file.items.push_back(std::move(item));
}

void read_item(const GText& t, size_t from, GiftFile& file) {
    // Category lines may stand at the top of a question's item; each takes one line.
    for (size_t i = from;;) {
        while (i < t.size() && is_blank(t[i].c)) ++i;
        // A record of nothing but category lines ends here without adding a question.
        if (i >= t.size()) return;
        if (!starts_with_at(t, i, "$CATEGORY:")) {
            read_question(t, i, file);
            return;
        }
        size_t end = i;
        while (end < t.size() && t[end].c != '\n') ++end;
        GiftItem item;
        item.kind = GiftKind::category;
        item.line = t[i].line;
        // The name begins 10 characters on, the length of "$CATEGORY:", and is stored in title;
        // text stays empty.
        item.title = trimmed(plain(t, i + 10, end));
        file.items.push_back(std::move(item));
        // Stops on the line break itself, which the skipping of blanks at the top of the loop then
        // passes.
        i = end;
    }
}

bool is_blank_line(std::u32string_view line) {
    for (char32_t c : line)
        if (!is_blank(c)) return false;
    return true;
}

// "//" after blanks: a comment line.
bool is_comment(std::u32string_view line, std::u32string_view* rest) {
    // rest is set only when the result is true, and it is a view into the caller's line, valid no
    // longer than that.
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i + 1 < line.size() && line[i] == '/' && line[i + 1] == '/') {
        *rest = line.substr(i + 2);
        return true;
    }
    return false;
}

}  // namespace

std::string gift_utf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        // Surrogates and values above 10FFFFh have no UTF-8 form; the replacement character keeps
        // the output valid.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            // E9h, for example, becomes C3 A9: the upper bits 3 go into the lead byte and the
            // lower six, 29h, into the second.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

GiftFile read_gift(std::string_view bytes) {
    GiftFile file;
    const std::u32string all = decode(bytes, &file.non_utf8_line);
    GText record;
    bool title_open = true;   // a "// Quiz:" comment may still give the title
    auto finish = [&]() {
        // With an empty record nothing happens, so several blank lines in a row make no extra
        // items and leave the quiz title open.
        if (!record.empty()) {
            read_item(record, 0, file);
            title_open = false;
        }
        record.clear();
    };
    unsigned line_number = 0;
    for (size_t start = 0; start <= all.size();) {
        size_t end = all.find(U'\n', start);
        if (end == std::u32string::npos) end = all.size();
        // After a final line end there is no further line to count.
        if (start == all.size() && end == all.size()) break;
        std::u32string_view line(all.data() + start, end - start);
        ++line_number;
        std::u32string_view comment;
        if (is_blank_line(line)) {
            finish();
        } else if (is_comment(line, &comment)) {
            // A comment neither ends the item nor adds to it, not even a line break: the question
            // lines around it become neighbours, while line_number still counts it.
            std::u32string text = trimmed(std::u32string(comment));
            // The record must be empty too, since a comment inside the first question comes before
            // finish has closed the title.
            if (title_open && record.empty() && file.quiz_title.empty() &&
                text.size() >= 5 && ascii_equal_nocase(text.substr(0, 5), "QUIZ:"))
                file.quiz_title = trimmed(text.substr(5));
        } else {
            // The break is added before a following line and not after each one, so a record never
            // ends with a line break of the file.
            if (!record.empty()) record.push_back({U'\n', false, line_number});
            for (size_t i = 0; i < line.size(); ++i) {
                char32_t c = line[i];
                // A backslash at the end of a line, or before a character not listed here, is kept
                // as text.
                if (c == '\\' && i + 1 < line.size()) {
                    char32_t d = line[i + 1];
                    if (d == '~' || d == '=' || d == '#' || d == '{' || d == '}' || d == ':' ||
                        d == '\\') {
                        // Both characters are consumed together, so "\\n" in the file is a
                        // backslash and the letter n, not a line break.
                        record.push_back({d, true, line_number});
                        ++i;
                        continue;
                    }
                    if (d == 'n') {
                        // Marked as escaped to tell it from a line break of the file, whose
                        // following indentation a feedback loses.
                        record.push_back({U'\n', true, line_number});
                        ++i;
                        continue;
                    }
                }
                record.push_back({c, false, line_number});
            }
        }
        start = end + 1;
    }
    // The last item need not be followed by a blank line.
    finish();
    return file;
}
