/*
 * Turns the parsed items of a quiz file into the text of a question definition, together with
 * messages about what was changed, cut or left out. gift_to_definition() takes the items in file
 * order and gives categories to add_comment() and the rest to convert_question(); both append to
 * one Converter. A question is built in a local Question and stored once its checks are passed, so
 * a rejected one leaves messages and a count but no output. The definition is written after the
 * last item, because its head depends on the lines of the questions kept. gift_numbers() does the
 * numerical part: it expands a number, a tolerance or a range into the forms a student may type.
 */
#include "nv/gift_import.h"

#include <algorithm>
#include <cstdint>
#include <set>

#include "nv/gift_html.h"
#include "platform/cp437.h"

namespace {

// Put in front of a line so that the compiler takes it as text; gift_to_definition() declares it
// under I= when some line needs it.
constexpr char IGNORE_CHARACTER = '\\';
// Capitals only, since reads_as_directive() raises a lower-case letter before it compares. B, J,
// U, Y and Z are absent, so a line "B=" passes as plain text.
const char DIRECTIVE_LETTERS[] = "ACDEFGHIKLMNOPQRSTVWX";

bool is_blank(char32_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::u32string trimmed(const std::u32string& s) {
    // Both loops stop where a meets b, so a text of nothing but blanks gives an empty string.
    size_t a = 0, b = s.size();
    while (a < b && is_blank(s[a])) ++a;
    while (b > a && is_blank(s[b - 1])) --b;
    return s.substr(a, b - a);
}

// One line of text as the compiler reads it: tabs expanded to columns of 8, other
// control characters (which a definition file cannot hold) as blanks, blanks at the
// end removed.
std::u32string clean_line(std::u32string_view line) {
    std::u32string out;
    for (char32_t c : line) {
        if (c == '\t') {
            // At least one blank is added, even when the column is already a multiple of 8. With
            // "ab" before the tab, out grows from 2 to 8 characters and the next one stands in
            // column 8, counted from 0.
            do out += U' ';
            while (out.size() % 8 != 0);
        } else if (c < 0x20 || c == 0x7F) {
            out += U' ';
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == U' ') out.pop_back();
    return out;
}

// The lines of a text; empty lines at its end are dropped, and at its start too
// unless keep_leading (a question's text may begin with an empty line written as \n).
std::vector<std::u32string> split_lines(const std::u32string& text, bool keep_leading = false) {
    std::vector<std::u32string> lines;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(U'\n', start);
        // The last line may have no newline, so the end of the text closes it. An empty text gives
        // one empty line, which the loop after this one removes. A carriage return before a
        // newline becomes a blank in clean_line() and goes with the blanks at the end.
        if (end == std::u32string::npos) end = text.size();
        lines.push_back(clean_line(std::u32string_view(text).substr(start, end - start)));
        if (end == text.size()) break;
        start = end + 1;
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    size_t first = 0;
    while (!keep_leading && first < lines.size() && lines[first].empty()) ++first;
    lines.erase(lines.begin(), lines.begin() + long(first));
    return lines;
}

// All white space as single blanks, none at the ends: an answer or a choice.
std::u32string one_line(const std::u32string& text) {
    std::u32string out;
    bool blank = false;
    for (char32_t c : text) {
        if (is_blank(c) || c < 0x20 || c == 0x7F) {
            // The blank is only remembered here and written when another character follows, which
            // is what drops blanks at the end; the test for an empty out drops those at the start.
            blank = true;
            continue;
        }
        if (blank && !out.empty()) out += U' ';
        blank = false;
        out += c;
    }
    return out;
}

// Wraps a line at blanks to width characters; a word longer than a line is split.
// Continuation lines begin with indent. *wrapped is set when the line was longer.
void wrap(const std::u32string& line, const std::u32string& indent, unsigned width,
          std::vector<std::u32string>& out, bool* wrapped) {
    // indent must be shorter than width: room is an unsigned difference, and with a room of 0 the
    // loop would not advance. The callers pass three blanks or the result of indentation_of().
    // *wrapped is set but not cleared, so one flag can gather the outcome of many calls.
    const size_t n = line.size();
    if (n <= width) {
        out.push_back(line);
        return;
    }
    *wrapped = true;
    size_t pos = 0;
    bool first = true;
    for (;;) {
        const std::u32string prefix = first ? U"" : indent;
        // The blanks at the break are swallowed, so a continuation line begins with the indent
        // alone. When nothing but blanks is left, no further line is added.
        if (!first) {
            while (pos < n && line[pos] == U' ') ++pos;
            if (pos == n) break;
        }
        const size_t room = width - prefix.size();
        if (n - pos <= room) {
            out.push_back(prefix + line.substr(pos));
            break;
        }
        size_t floor = pos;   // the first line's own indentation is not a place to break
        if (first)
            while (floor < n && line[floor] == U' ') ++floor;
        size_t cut = std::u32string::npos;
        // The search begins one past the room, because a word may end exactly at the margin with
        // its blank behind it. With width 10, "alpha beta gamma" has a blank at index 10 and
        // becomes "alpha beta" and "gamma". line[k] is in range, since more than room characters
        // remain.
        for (size_t k = pos + room; k > floor; --k)
            if (line[k] == U' ') {
                cut = k;
                break;
            }
        if (cut == std::u32string::npos) cut = pos + room;   // one long word: split it
        std::u32string piece = prefix + line.substr(pos, cut - pos);
        while (!piece.empty() && piece.back() == U' ') piece.pop_back();
        out.push_back(std::move(piece));
        pos = cut;
        first = false;
    }
}

std::u32string indentation_of(const std::u32string& line) {
    size_t n = 0;
    while (n < line.size() && line[n] == U' ') ++n;
    // A deeper indent would leave little room on the continuation lines, so these start at the
    // left margin instead.
    if (n > GIFT_TEXT_WIDTH / 2) n = 0;
    return std::u32string(n, U' ');
}

// What the compiler would read as a directive: a letter of the directive set and '='
// after blanks, and nothing but blanks after it.
bool reads_as_directive(const std::u32string& line) {
    size_t i = 0;
    while (i < line.size() && is_blank(line[i])) ++i;
    // The length test comes first, so an empty or one-letter line is not read past its end. "q= "
    // counts as a directive; "q=5" does not, since text follows the sign.
    if (i + 1 >= line.size() || line[i + 1] != U'=') return false;
    char32_t c = line[i];
    if (c >= 'a' && c <= 'z') c -= 32;
    bool letter = false;
    for (const char* d = DIRECTIVE_LETTERS; *d != '\0'; ++d)
        if (c == char32_t(*d)) letter = true;
    if (!letter) return false;
    for (size_t k = i + 2; k < line.size(); ++k)
        if (!is_blank(line[k])) return false;
    return true;
}

// Copies byte by byte without decoding, so it suits ASCII only: digits, number forms and fixed
// words.
std::u32string from_ascii(const std::string& s) { return std::u32string(s.begin(), s.end()); }

// n includes the three dots and must be at least 3. With n = 40, a text of 50 characters keeps its
// first 37.
std::u32string shortened(const std::u32string& s, size_t n) {
    if (s.size() <= n) return s;
    return s.substr(0, n - 3) + U"...";
}

// A question on its way to the definition, its vectors in the order they are written. The first
// answer is the one shown as correct, so the order of the accept() calls matters.
struct Question {
    std::set<std::u32string> folded;   // the answers in capitals, to leave out repeats
    unsigned line = 0;
    std::u32string comment;
    std::vector<std::u32string> text;
    std::vector<std::u32string> answers;
    std::vector<std::u32string> help;
};

// Characters outside code page 437 in the questions kept, for one summary.
struct Foreign {
    std::u32string chars;      // the first ten different ones
    std::set<char32_t> seen;   // every different one
    unsigned questions = 0;    // questions that hold any
    unsigned first_line = 0;   // the first of them
};

// The state shared by the items of one file. A question's index in questions is also its entry in
// order, so the two have to grow and shrink together.
struct Converter {
    ImportResult result;
    std::vector<Question> questions;
    // Counting down from -1 keeps comment 0 apart from question 0: comment 0 is -1, comment 2 is
    // -3, and -1 - (-3) gives 2 back.
    std::vector<int> order;             // >= 0: questions[n]; < 0: -1 - index of a comment
    std::vector<std::u32string> comments;
    unsigned ordinal = 0;
    // Outlives a question that is left out and so passes to the next one that is kept.
    std::u32string description;         // instructions waiting for the next question
    unsigned description_line = 0;
    Foreign foreign;

    void message(unsigned line, bool error, const std::string& text) {
        result.messages.push_back({line, error, text});
    }
};

std::string label_of(const GiftItem& item, unsigned ordinal) {
    std::string label = "question " + std::to_string(ordinal);
    std::u32string title = one_line(item.title);
    if (!title.empty()) label += " \"" + gift_utf8(shortened(title, 40)) + "\"";
    return label;
}

// ---------------------------------------------------------------- numbers

struct Number {
    bool negative = false;
    std::string whole;      // digits before the point (may be empty)
    std::string fraction;   // digits after it
};

// Takes an optional sign, digits and an optional point: "5." and ".5" pass, "-", "." and "1e3" do
// not. Digits are appended to n, so n must be fresh; after a failure it may hold part of a number.
bool parse_number(const std::u32string& text, Number& n) {
    std::u32string t = trimmed(text);
    size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) n.negative = t[i++] == '-';
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') n.whole += char(t[i++]);
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') n.fraction += char(t[i++]);
    }
    if (i != t.size() || (n.whole.empty() && n.fraction.empty())) return false;
    // The last digit stays even when it is 0: "007" becomes "7" and "000" becomes "0".
    size_t zeros = 0;
    while (zeros + 1 < n.whole.size() && n.whole[zeros] == '0') ++zeros;
    n.whole.erase(0, zeros);
    return true;
}

// The number times 10^decimals; false when it would not fit.
bool scaled(const Number& n, unsigned decimals, int64_t& out) {
    // At most 17 digits keep the value below 10^17, so int64_t also holds the sums and differences
    // that gift_numbers() makes of two such values. A fraction longer than decimals is refused,
    // not rounded.
    if (n.whole.size() + decimals > 17 || n.fraction.size() > decimals) return false;
    int64_t v = 0;
    for (char c : n.whole) v = v * 10 + (c - '0');
    // Missing fraction digits count as 0: 1.5 with 2 decimals runs through 1 and 15 to 150.
    for (unsigned k = 0; k < decimals; ++k)
        v = v * 10 + (k < n.fraction.size() ? n.fraction[k] - '0' : 0);
    out = n.negative ? -v : v;
    return true;
}

std::string format_fixed(int64_t k, unsigned decimals) {
    bool negative = k < 0;
    uint64_t a = negative ? uint64_t(-k) : uint64_t(k);
    std::string digits = std::to_string(a);
    if (decimals > 0) {
        // Pads with zeros until one digit stands before the point: k = -5 with 2 decimals goes
        // from "5" to "005", then "0.05" and at last "-0.05".
        if (digits.size() <= decimals) digits.insert(0, decimals + 1 - digits.size(), '0');
        digits.insert(digits.size() - decimals, ".");
    }
    return (negative && a != 0 ? "-" : "") + digits;
}

// The number as written, without a plus sign or leading zeros: "+007.50" is "7.50",
// ".5" is "0.5".
std::string format_number(const Number& n) {
    std::string text = n.whole.empty() ? "0" : n.whole;
    if (!n.fraction.empty()) text += "." + n.fraction;
    // Zero loses its sign however it was written: "-0.0" gives "0.0".
    bool zero = text.find_first_not_of("0.") == std::string::npos;
    return (n.negative && !zero ? "-" : "") + text;
}

}  // namespace

namespace {

// The usual written forms of the number k / 10^decimals: at that precision, then with
// its trailing zeros dropped one by one; each number below 1 also without its leading
// zero ("0.5" and ".5").
void add_forms(int64_t k, unsigned decimals, std::vector<std::string>& values) {
    // p is unsigned, so the loop is ended by the p == 0 test at its foot, before --p could wrap
    // round. k = 50 with 2 decimals gives "0.50", ".50", "0.5" and ".5".
    for (unsigned p = decimals;; --p) {
        std::string v = format_fixed(k, p);
        for (int variant = 0; variant < 2; ++variant) {
            if (std::find(values.begin(), values.end(), v) == values.end()) values.push_back(v);
            // "0.5" also as ".5", "-0.5" as "-.5"
            size_t zero = v[0] == '-' ? 1 : 0;
            // Zero keeps its leading digit: with 1 decimal it yields "0.0" and "0", but not ".0".
            if (k == 0 || p == 0 || v.compare(zero, 2, "0.") != 0) break;
            v.erase(zero, 1);
        }
        if (p == 0 || k % 10 != 0) break;
        k /= 10;
    }
}

}  // namespace

// Returns false when the text is not a number, NUMBER:TOLERANCE or MIN..MAX. An expansion that is
// too large still returns true, with *too_many set and values reduced to the written number or the
// two ends, so a caller has to look at both results.
bool gift_numbers(const std::u32string& answer_text, std::vector<std::string>& values,
                  bool* too_many) {
    *too_many = false;
    values.clear();
    std::u32string numeric = trimmed(answer_text);
    Number a, b;
    bool range = false, tolerance = false;
    // The two dots are tested before the colon, and the text is split at their first occurrence:
    // "1.5..2" gives "1.5" and "2".
    size_t dots = numeric.find(U"..");
    size_t colon = numeric.find(U':');
    if (dots != std::u32string::npos) {
        if (!parse_number(numeric.substr(0, dots), a) || !parse_number(numeric.substr(dots + 2), b))
            return false;
        range = true;
    } else if (colon != std::u32string::npos) {
        if (!parse_number(numeric.substr(0, colon), a) || !parse_number(numeric.substr(colon + 1), b))
            return false;
        tolerance = true;
    } else {
        if (!parse_number(numeric, a)) return false;
    }
    // Both numbers are scaled to the finer of the two precisions, so that the range can be walked
    // in whole steps. "3.0:0.1" becomes 30 and 1 at one decimal, that is 29 to 31.
    const unsigned decimals =
        unsigned(std::max(a.fraction.size(), range || tolerance ? b.fraction.size() : 0));
    int64_t va = 0, vb = 0;
    bool fits = scaled(a, decimals, va) && (!(range || tolerance) || scaled(b, decimals, vb));
    int64_t lo = va, hi = va;
    if (fits && range) {
        // The ends may come in either order: "5..1" is read as 1 to 5.
        lo = std::min(va, vb);
        hi = std::max(va, vb);
    } else if (fits && tolerance) {
        // The sign of the tolerance has no effect. This keeps lo at or below hi, which the
        // unsigned comparison below relies on.
        int64_t t = vb < 0 ? -vb : vb;
        lo = va - t;
        hi = va + t;
    }
    // Each value has at most 2 * (decimals + 1) forms: count them only when the values
    // are few.
    if (fits && uint64_t(hi - lo) < GIFT_NUMBER_LIMIT) {
        // The written value first (the one shown as correct), in its own forms.
        int64_t written = 0;
        // For "3.0:0.1" this puts "3.0" and "3" first. The loop then adds "2.9" and "3.1" and
        // meets 30 again, whose forms add_forms() finds already present. A range has no written
        // value, so it starts with its lower end.
        if (!range && scaled(a, unsigned(a.fraction.size()), written))
            add_forms(written, unsigned(a.fraction.size()), values);
        // The loop goes on until the list has passed the limit, not just reached it, so the test
        // after it can tell a full list from one that is too long.
        for (int64_t k = lo; k <= hi && values.size() <= GIFT_NUMBER_LIMIT; ++k)
            add_forms(k, decimals, values);
        if (values.size() <= GIFT_NUMBER_LIMIT) return true;
    }
    *too_many = true;
    // Reached as well when scaled() refused a number for its length; format_number() works on the
    // digits as text and has no such bound.
    values.clear();
    values.push_back(format_number(a));
    if (range && format_number(b) != values[0]) values.push_back(format_number(b));
    return true;
}

namespace {

// Typographic quotation marks, dashes and the ellipsis, which code page 437 lacks, as
// the ASCII a student types for them.
std::u32string folded_typography(std::u32string text) {
    std::u32string out;
    out.reserve(text.size());
    for (char32_t ch : text) {
        switch (ch) {
        case 0x2018: case 0x2019: case 0x201A: case 0x201B: case 0x2032: out += U'\''; break;
        case 0x201C: case 0x201D: case 0x201E: case 0x201F: case 0x2033: out += U'"'; break;
        case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2014: case 0x2015:
        case 0x2212: out += U'-'; break;
        // One character becomes three, so a length has to be measured after this step.
        case 0x2026: out += U"..."; break;
        default: out += ch;
        }
    }
    return out;
}

// A piece of the question as plain text: HTML turned into text when the piece, or the
// question when the piece names no format, is written in HTML.
std::u32string piece(const std::u32string& text, GiftFormat own, GiftFormat question) {
    // The piece's own format wins over the question's. Typography is folded last, so that
    // characters coming out of the HTML conversion are folded too.
    const GiftFormat format = own != GiftFormat::none ? own : question;
    return folded_typography(format == GiftFormat::html ? gift_html_to_text(text) : text);
}

// Raises ASCII letters only, so accented letters still differ by case. The result serves as a key
// for comparison and is not written out.
std::u32string capitals(const std::u32string& text) {
    std::u32string key = text;
    for (char32_t& ch : key)
        if (ch >= 'a' && ch <= 'z') ch -= 32;
    return key;
}

// Adds an accepted answer unless it cannot be typed or stored; says why not.
void accept(Converter& c, Question& q, const std::u32string& raw, unsigned line,
            const std::string& label, bool quiet_when_long) {
    // Empty and repeated answers vanish without a message; a long one or one like a directive is
    // reported. The key is stored just for an answer that passes, and the first spelling wins:
    // after "True", "TRUE" adds nothing.
    std::u32string answer = one_line(raw);
    if (answer.empty()) return;
    std::u32string key = capitals(answer);
    if (q.folded.count(key) != 0) return;
    if (answer.size() > GIFT_TYPABLE) {
        if (!quiet_when_long)
            c.message(line, false,
                      label + ": accepted answer \"" + gift_utf8(shortened(answer, 40)) +
                          "\" is longer than the " + std::to_string(GIFT_TYPABLE) +
                          " characters a student can type: left out");
        return;
    }
    if (reads_as_directive(answer)) {
        c.message(line, false,
                  label + ": accepted answer \"" + gift_utf8(answer) +
                      "\" would read as a directive of the definition: left out");
        return;
    }
    q.folded.insert(key);
    q.answers.push_back(answer);
}

// An answer without a weight counts as full. Whether it is marked right at all is a separate test,
// left to the caller.
bool full_credit(const GiftAnswer& a) { return !a.has_weight || a.weight == 100; }

void add_feedback(std::vector<std::u32string>& help, const std::u32string& prefix,
                  const std::u32string& feedback) {
    // Lines are gathered unwrapped; convert_question() wraps them once the question is sure to be
    // kept.
    if (trimmed(feedback).empty()) return;
    std::vector<std::u32string> lines = split_lines(feedback);
    // Feedback made of control characters passes the test above but cleans to nothing, and then
    // there is no lines[0] to put the prefix on.
    if (lines.empty()) return;
    lines[0] = prefix + lines[0];
    for (std::u32string& l : lines) help.push_back(std::move(l));
}

void left_out(Converter& c, const GiftItem& item, const std::string& label,
              const std::string& why) {
    // This records the loss but cannot end the conversion: the caller has to return straight after
    // it, before the question is stored.
    c.message(item.line, true, label + " left out: " + why);
    ++c.result.left_out;
}

// The choices' labels: letters when no choice's text is one of them, else numbers when
// none is one of those, else letters (numbers past 26 choices).
std::vector<std::u32string> choice_labels(const std::vector<std::u32string>& choices) {
    std::set<std::u32string> texts;
    for (const std::u32string& t : choices) texts.insert(capitals(t));
    // Pass 0 tries letters and pass 1 numbers; more than 26 choices start with pass 1. The choices
    // "a" and "dog" clash with the label a and get 1 and 2. The choices "1" and "a" clash both
    // ways and fall back to a and b.
    for (int numbers = choices.size() > 26 ? 1 : 0; numbers < 2; ++numbers) {
        std::vector<std::u32string> labels;
        bool clash = false;
        for (size_t k = 0; k < choices.size(); ++k) {
            labels.push_back(numbers ? from_ascii(std::to_string(k + 1))
                                     : std::u32string(1, char32_t('a' + k)));
            if (texts.count(capitals(labels.back())) != 0) clash = true;
        }
        if (!clash) return labels;
    }
    std::vector<std::u32string> labels;
    for (size_t k = 0; k < choices.size(); ++k)
        labels.push_back(choices.size() > 26 ? from_ascii(std::to_string(k + 1))
                                             : std::u32string(1, char32_t('a' + k)));
    return labels;
}

// The choices laid out on at most rows lines: one a line (long ones wrapped) when that
// fits, else in columns, filled downwards. False when no layout fits.
bool lay_out_choices(const std::vector<std::u32string>& entries, size_t rows,
                     std::vector<std::u32string>& out) {
    // out is touched on success only, so a caller may not count on it after false.
    std::vector<std::u32string> single;
    bool wrapped = false;
    for (const std::u32string& e : entries) wrap(e, U"   ", GIFT_TEXT_WIDTH, single, &wrapped);
    if (single.size() <= rows) {
        out = std::move(single);
        return true;
    }
    size_t widest = 0;
    for (const std::u32string& e : entries) widest = std::max(widest, e.size());
    const size_t gap = 2;
    for (size_t columns = 2; columns <= entries.size(); ++columns) {
        // Rounded up, so the last column may be short: 7 entries in 2 columns give a height of 4,
        // with entries 0 to 3 on the left and 4 to 6 on the right.
        const size_t height = (entries.size() + columns - 1) / columns;
        if (height > rows) continue;
        // What the gaps leave, shared equally. Entries are not wrapped in columns, so the widest
        // one has to fit as it is.
        const size_t width = (GIFT_TEXT_WIDTH - (columns - 1) * gap) / columns;
        if (widest > width) return false;   // more columns are narrower still
        out.assign(height, U"");
        for (size_t k = 0; k < entries.size(); ++k) {
            std::u32string& line = out[k % height];
            const size_t column = k / height;
            // Pads the line to where the column starts. Nothing is cut off, since the entries to
            // the left are at most width long.
            if (column > 0) line.resize(column * (width + gap), U' ');
            line += entries[k];
        }
        return true;
    }
    return false;
}

bool is_letter(char32_t ch) {
    if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z')) return true;
    // An approximation: from here on, whatever lies outside the excluded ranges counts as a
    // letter. 0xD7 and 0xF7 are the multiplication and division signs.
    if (ch < 0xC0 || ch == 0xD7 || ch == 0xF7) return false;
    // punctuation, symbols, arrows, boxes and the like are not letters
    if (ch >= 0x2000 && ch <= 0x2BFF) return false;
    if (ch >= 0x3000 && ch <= 0x303F) return false;
    if (ch >= 0xFE30 && ch <= 0xFE4F) return false;
    if (ch >= 0xFF00 && ch <= 0xFF20) return false;
    return true;
}

// Whether more than half the letters of the lines have no place in code page 437.
bool mostly_lost(const std::vector<std::u32string>& lines) {
    size_t letters = 0, lost = 0;
    for (const std::u32string& l : lines)
        for (char32_t ch : l)
            if (is_letter(ch)) {
                ++letters;
                if (unicode_to_cp437(ch) < 0) ++lost;
            }
    // Lines without letters give 0 > 0, which is false, so a question of digits and signs is not
    // judged lost. Exactly half lost passes as well.
    return lost * 2 > letters;
}

void note_foreign(Foreign& f, const Question& q) {
    // Runs on the finished lines, so characters in text or help that was cut away earlier do not
    // count.
    bool any = false;
    for (const std::vector<std::u32string>* lines : {&q.text, &q.answers, &q.help})
        for (const std::u32string& l : *lines)
            for (char32_t ch : l) {
                if (unicode_to_cp437(ch) >= 0) continue;
                any = true;
                // A control character would upset the message that lists these characters, so '?'
                // stands for it; all of them then share one entry in seen.
                if (ch < 0x20 || ch == 0x7F || (ch >= 0x80 && ch < 0xA0)) ch = U'?';
                if (!f.seen.insert(ch).second) continue;
                if (f.chars.size() < 10) f.chars += ch;
            }
    if (any && f.questions++ == 0) f.first_line = q.line;
}

void convert_question(Converter& c, const GiftItem& item) {
    if (item.kind == GiftKind::description) {
        // Instructions for the questions that follow: the next question's first lines.
        std::u32string text = trimmed(piece(item.text, item.format, GiftFormat::none));
        if (text.empty()) return;
        // With several descriptions in a row, the message names the line of the first, and the
        // later ones follow it after an empty line.
        if (c.description.empty()) c.description_line = item.line;
        else c.description += U"\n\n";
        c.description += text;
        return;
    }
    // Counted before the question can be rejected, so left-out questions use up a number too.
    // Descriptions have returned by now and do not.
    const unsigned ordinal = ++c.ordinal;
    const std::string label = label_of(item, ordinal);
    switch (item.kind) {
    case GiftKind::matching:
        left_out(c, item, label, "a matching question cannot be asked by norv");
        return;
    case GiftKind::essay:
        left_out(c, item, label, "an essay question cannot be asked by norv (no answer to check)");
        return;
    case GiftKind::broken:
        left_out(c, item, label, item.problem);
        return;
    default:
        break;
    }

    Question q;
    q.line = item.line;
    std::u32string comment = U"Question " + from_ascii(std::to_string(ordinal)) + U", line " +
                             from_ascii(std::to_string(item.line));
    if (!one_line(item.title).empty()) comment += U": " + folded_typography(one_line(item.title));
    q.comment = comment;

    std::u32string text = item.text;
    // Five underscores mark the gap. The halves are joined before piece() sees them, so that HTML
    // is converted as one text.
    if (item.missing_word) text += U"_____" + item.text_after;
    std::vector<std::u32string> source =
        split_lines(piece(text, item.format, GiftFormat::none), true);
    // A question without text is asked by its title; it is left out when both are empty.
    if (source.empty()) source = split_lines(folded_typography(item.title));
    if (source.empty()) {
        left_out(c, item, label, "the question has no text");
        return;
    }
    bool wrapped = false;
    for (const std::u32string& line : source)
        wrap(line, indentation_of(line), GIFT_TEXT_WIDTH, q.text, &wrapped);
    // For the other kinds a long text is cut further down. Here the choices stand below the text,
    // and a cut would take them away.
    if (q.text.size() > GIFT_QUESTION_LINES && item.kind == GiftKind::multiple_choice) {
        left_out(c, item, label,
                 "its text fills the " + std::to_string(GIFT_QUESTION_LINES) +
                     " lines a question shows and leaves no room for the choices");
        return;
    }

    const GiftFormat format = item.format;
    std::vector<std::u32string> feedback_lines;
    add_feedback(feedback_lines, U"",
                 piece(item.general_feedback, item.general_feedback_format, format));

    switch (item.kind) {
    case GiftKind::short_answer:
        for (const GiftAnswer& a : item.answers) {
            const std::u32string answer = piece(a.text, a.format, format);
            // An answer of partial credit is reported and not accepted, yet its feedback still
            // goes into the help text.
            if (full_credit(a)) {
                accept(c, q, answer, a.line, label, false);
            } else {
                c.message(a.line, false,
                          label + ": answer \"" + gift_utf8(shortened(one_line(answer), 40)) +
                              "\" with " + gift_utf8(a.weight_text) +
                              "% credit left out: only answers of full credit are accepted");
            }
            add_feedback(feedback_lines, one_line(answer) + U": ",
                         piece(a.feedback, a.feedback_format, format));
        }
        break;
    case GiftKind::numerical:
        for (const GiftAnswer& a : item.answers) {
            std::u32string numeric = one_line(piece(a.text, a.format, format));
            const std::u32string feedback = piece(a.feedback, a.feedback_format, format);
            if (!a.right || !full_credit(a)) {
                c.message(a.line, false,
                          label + ": numerical answer \"" + gift_utf8(shortened(numeric, 40)) +
                              "\"" +
                              (a.right ? " with " + gift_utf8(a.weight_text) + "% credit" : "") +
                              " left out: only answers of full credit are accepted");
                add_feedback(feedback_lines, numeric + U": ", feedback);
                continue;
            }
            std::vector<std::string> values;
            bool too_many = false;
            // Here the feedback is dropped along with the answer, unlike for one of partial
            // credit.
            if (!gift_numbers(numeric, values, &too_many)) {
                c.message(a.line, false,
                          label + ": numerical answer \"" + gift_utf8(shortened(numeric, 40)) +
                              "\" is not a number, NUMBER:TOLERANCE or MIN..MAX: left out");
                continue;
            }
            // One such answer costs the whole question, since accepting part of a range would
            // refuse right numbers.
            if (too_many) {
                left_out(c, item, label,
                         "the range " + gift_utf8(shortened(numeric, 40)) +
                             " holds more numbers than the " + std::to_string(GIFT_ANSWER_LIMIT) +
                             " accepted answers a question can list");
                return;
            }
            for (const std::string& v : values) accept(c, q, from_ascii(v), a.line, label, false);
            add_feedback(feedback_lines, numeric + U": ", feedback);
        }
        break;
    case GiftKind::true_false:
    {
        // Both arrays must have the same length: the conditional in the loop below then yields an
        // array. With different lengths it would yield a pointer, and the range-for would not
        // compile.
        static const char* const TRUE_ANSWERS[] = {"true", "t", "yes"};
        static const char* const FALSE_ANSWERS[] = {"false", "f", "no"};
        for (const char* a : item.truth ? TRUE_ANSWERS : FALSE_ANSWERS)
            accept(c, q, from_ascii(a), item.line, label, false);
    }
        // The first feedback is for a wrong answer, the help; the second, for a right
        // one, has no place in norv.
        add_feedback(feedback_lines, U"",
                     piece(item.wrong_feedback, item.wrong_feedback_format, format));
        break;
    case GiftKind::multiple_choice: {
        // choices, labels and item.answers run in parallel: index k means the same choice in all
        // three.
        std::vector<std::u32string> choices;
        for (const GiftAnswer& a : item.answers)
            choices.push_back(one_line(piece(a.text, a.format, format)));
        const std::vector<std::u32string> labels = choice_labels(choices);
        std::vector<std::u32string> entries;
        for (size_t k = 0; k < choices.size(); ++k)
            entries.push_back(labels[k] + U") " + choices[k]);
        std::vector<std::u32string> laid_out;
        // the rows below the text and an empty line
        const size_t rows =
            GIFT_QUESTION_LINES - std::min<size_t>(q.text.size() + 1, GIFT_QUESTION_LINES);
        if (!lay_out_choices(entries, rows, laid_out)) {
            left_out(c, item, label,
                     "its " + std::to_string(choices.size()) + " choices do not fit on the " +
                         std::to_string(GIFT_QUESTION_LINES) + " lines a question shows");
            return;
        }
        q.text.push_back(U"");
        for (std::u32string& l : laid_out) q.text.push_back(std::move(l));
        // The choices "b" and "1" rule out both kinds of label and so get a and b. The text "b" of
        // the first is then the label of the second, which is the case this set finds.
        std::set<std::u32string> label_keys;
        for (const std::u32string& l : labels) label_keys.insert(capitals(l));
        bool any_right = false;
        for (size_t k = 0; k < item.answers.size(); ++k) {
            const GiftAnswer& a = item.answers[k];
            const std::u32string& letter = labels[k];
            const std::u32string& choice = choices[k];
            // A choice marked right needs a weight of 100 or none at all; one not marked right
            // counts too when its weight is exactly 100.
            bool right = a.right ? full_credit(a) : (a.has_weight && a.weight == 100);
            if (right) {
                any_right = true;
                // A text that is another choice's label would accept that choice.
                bool names_other = capitals(choice) != capitals(letter) &&
                                   label_keys.count(capitals(choice)) != 0;
                if (names_other)
                    c.message(a.line, false,
                              label + ": choice " + gift_utf8(letter) + ") is accepted by its " +
                                  "label only: its text \"" + gift_utf8(choice) +
                                  "\" is the label of another choice");
                // The first accepted answer is the one shown as correct: the choice's
                // text when it can be typed, else its label.
                bool text_first = !names_other && !choice.empty() &&
                                  choice.size() <= GIFT_TYPABLE && !reads_as_directive(choice);
                // Quiet about length, because the label accepted next still lets the student pick
                // this choice.
                if (text_first) accept(c, q, choice, a.line, label, true);
                accept(c, q, letter, a.line, label, false);
                // Comes here with a text that is empty, too long or like a directive. accept()
                // stores none of these; what the call yields is the message in the directive case.
                if (!text_first && !names_other) accept(c, q, choice, a.line, label, true);
            } else if (a.has_weight && a.weight > 0) {
                c.message(a.line, false,
                          label + ": choice " + gift_utf8(letter) + ") with " +
                              gift_utf8(a.weight_text) +
                              "% credit is not accepted: only choices of full credit are");
            }
            add_feedback(feedback_lines, letter + U") ",
                         piece(a.feedback, a.feedback_format, format));
        }
        if (!any_right) {
            left_out(c, item, label, "no choice is right with full credit");
            return;
        }
        break;
    }
    default:
        break;
    }
    // Happens when the answers were all refused above, for instance because each carries partial
    // credit.
    if (q.answers.empty()) {
        left_out(c, item, label, "no accepted answer remains");
        return;
    }
    if (q.answers.size() > GIFT_ANSWER_LIMIT) {
        left_out(c, item, label,
                 "more than the " + std::to_string(GIFT_ANSWER_LIMIT) +
                     " accepted answers a question holds");
        return;
    }
    // Text and answers are judged apart, so a long readable text does not outweigh answers that
    // would show as '?'.
    if (mostly_lost(q.text) || mostly_lost(q.answers)) {
        left_out(c, item, label,
                 "more than half the letters of its text or answers are outside code page 437 "
                 "(they would show as '?')");
        return;
    }
    if (q.text.size() > GIFT_QUESTION_LINES) {
        // The message needs the full line count, so it comes before resize(). The cut also keeps
        // the subtraction for room below from going under 0.
        c.message(item.line, false,
                  label + ": text cut to the " + std::to_string(GIFT_QUESTION_LINES) +
                      " lines a question shows (" + std::to_string(q.text.size()) + " lines)");
        q.text.resize(GIFT_QUESTION_LINES);
    }
    // Instructions before the question: its first lines, as many as leave the question
    // whole.
    if (!c.description.empty()) {
        std::vector<std::u32string> lines;
        for (const std::u32string& l : split_lines(c.description))
            wrap(l, indentation_of(l), GIFT_TEXT_WIDTH, lines, &wrapped);
        const size_t room = GIFT_QUESTION_LINES - q.text.size();
        std::string note = "the text before question " + std::to_string(ordinal) +
                           " (no answer block) is shown as its first lines";
        // The extra 1 is the empty line between instructions and question. With room for 3 lines
        // and 5 lines of instructions, 2 are kept and the empty line makes 3; with room for 1 or
        // none, nothing is kept.
        if (lines.size() + 1 > room) {
            lines.resize(room > 1 ? room - 1 : 0);
            note += lines.empty() ? ": no room for it; left out"
                                  : ", cut to the " + std::to_string(lines.size()) +
                                        " lines the question leaves";
        }
        c.message(c.description_line, false, note);
        if (!lines.empty()) {
            lines.push_back(U"");
            q.text.insert(q.text.begin(), lines.begin(), lines.end());
        }
        // Cleared even when nothing fitted, so that the instructions do not turn up before a later
        // question.
        c.description.clear();
    }
    // Wrapping comes before the cut, because the limit applies to the wrapped lines.
    for (const std::u32string& line : feedback_lines)
        wrap(line, indentation_of(line), GIFT_TEXT_WIDTH, q.help, &wrapped);
    if (q.help.size() > GIFT_HELP_LINES) {
        c.message(item.line, false,
                  label + ": feedback cut to the " + std::to_string(GIFT_HELP_LINES) +
                      " lines of a help text (" + std::to_string(q.help.size()) + " lines)");
        q.help.resize(GIFT_HELP_LINES);
    }
    // One message covers the text, the instructions and the help. Choices wrapped by
    // lay_out_choices() set a flag of its own and do not count here.
    if (wrapped)
        c.message(item.line, false,
                  label + ": lines longer than " + std::to_string(GIFT_TEXT_WIDTH) +
                      " characters wrapped");
    note_foreign(c.foreign, q);
    // Must come before push_back(): the present size is the index the question is about to get.
    c.order.push_back(int(c.questions.size()));
    c.questions.push_back(std::move(q));
    ++c.result.converted;
}

void add_comment(Converter& c, const std::u32string& text) {
    c.order.push_back(-1 - int(c.comments.size()));
    c.comments.push_back(text);
}

// A comment line of the definition: never longer than a line the compiler reads whole
// (a longer one would go on as a second line that might read as a directive).
void write_comment(std::string& out, const std::u32string& text) {
    // Line breaks become blanks here, so a title spread over several lines still makes one comment
    // line.
    std::u32string line = one_line(text);
    if (line.size() > GIFT_LINE_LIMIT) line.resize(GIFT_LINE_LIMIT);
    out += gift_utf8(line) + "\n";
}

}  // namespace

ImportResult gift_to_definition(const GiftFile& file, const ImportOptions& options) {
    Converter c;
    // File order matters, since a description goes to the next question kept after it.
    for (const GiftItem& item : file.items) {
        if (item.kind == GiftKind::category)
            add_comment(c, U"Category: " + folded_typography(item.title));
        else convert_question(c, item);
    }

    // A database holds at most 32767 questions.
    if (c.questions.size() > GIFT_QUESTION_LIMIT) {
        const size_t extra = c.questions.size() - GIFT_QUESTION_LIMIT;
        // Reads the line of the first question past the limit, so it has to come before resize().
        c.message(c.questions[GIFT_QUESTION_LIMIT].line, true,
                  (extra == 1 ? std::string("this question")
                              : "this question and the " + std::to_string(extra - 1) + " after it") +
                      " left out: a quiz holds at most " + std::to_string(GIFT_QUESTION_LIMIT) +
                      " questions");
        c.questions.resize(GIFT_QUESTION_LIMIT);
        // Drops the entries whose questions are gone. Comments have negative entries, which pass
        // the test and stay.
        c.order.erase(std::remove_if(c.order.begin(), c.order.end(),
                                     [](int e) { return e >= int(GIFT_QUESTION_LIMIT); }),
                      c.order.end());
        // These questions were counted as converted when they were stored, so they move from one
        // counter to the other.
        c.result.converted -= unsigned(extra);
        c.result.left_out += unsigned(extra);
    }

    // Still filled when no question after the description was kept, as placing it before a
    // question is what empties it.
    if (!c.description.empty())
        c.message(c.description_line, false,
                  "the text at the end (no answer block) is not a question: left out");
    if (file.non_utf8_line != 0)
        c.message(file.non_utf8_line, false,
                  "the file is not UTF-8 (this is its first line that is not): read as "
                  "Windows-1252");

    // Characters the compiler will show as '?': one message for the whole file.
    const Foreign& f = c.foreign;
    if (f.questions > 0) {
        std::u32string chars;
        std::string codes;
        for (char32_t ch : f.chars) {
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", unsigned(ch));
            codes += (codes.empty() ? "" : ", ") + std::string(code);
        }
        // chars stops at ten while seen goes on: with 13 different characters the list ends in
        // "and 3 more".
        if (f.seen.size() > f.chars.size())
            codes += ", and " + std::to_string(f.seen.size() - f.chars.size()) + " more";
        c.message(f.first_line, false,
                  "characters outside code page 437 become '?' in the quiz: " +
                      gift_utf8(f.chars) + " (" + codes + "), in " +
                      std::to_string(f.questions) +
                      (f.questions == 1 ? " question" : " questions, the first here"));
    }

    // Whether the ignore character is needed: for lines the compiler would read as
    // directives, and for empty lines inside a help text (a blank line would end it).
    bool protect = false;
    // All the questions are searched before anything is written, because the I= entry stands ahead
    // of the first of them.
    for (const Question& q : c.questions) {
        for (const std::u32string& l : q.text)
            if (reads_as_directive(l)) protect = true;
        for (const std::u32string& l : q.help)
            if (l.empty() || reads_as_directive(l)) protect = true;
    }
    auto text_line = [&](const std::u32string& l, bool help) {
        // A line that already begins with the ignore character gets a second one, so that its own
        // first character is not taken for the mark. Without protect no line is changed.
        bool needs = protect && (reads_as_directive(l) || (!l.empty() && l[0] == U'\\') ||
                                 (help && l.empty()));
        return (needs ? std::string(1, IGNORE_CHARACTER) : std::string()) + gift_utf8(l) + "\n";
    };

    std::string& out = c.result.definition;
    write_comment(out, U"Converted from " + std::u32string(options.source_name.begin(),
                                                           options.source_name.end()) +
                           U" by nv import.");
    out += "\n";
    std::u32string title = folded_typography(one_line(file.quiz_title));
    // The title in the file wins; the one from the options serves when it is empty or blank.
    if (title.empty()) title = one_line(std::u32string(options.title.begin(), options.title.end()));
    if (title.size() > GIFT_TITLE_LIMIT) {
        c.message(0, false,
                  "quiz title cut to " + std::to_string(GIFT_TITLE_LIMIT) + " characters");
        title.resize(GIFT_TITLE_LIMIT);
        while (!title.empty() && title.back() == U' ') title.pop_back();
    }
    if (!title.empty()) out += "N=\n" + gift_utf8(title) + "\n";
    // A name that is too long or holds a control character is left out without a message. A
    // newline in it would begin a new line of the definition.
    if (!options.score_file.empty() && options.score_file.size() <= GIFT_LINE_LIMIT &&
        std::none_of(options.score_file.begin(), options.score_file.end(),
                     [](char ch) { return static_cast<unsigned char>(ch) < 0x20; }))
        out += "F=\n" + options.score_file + "\n";
    if (protect) out += "I=\n" + std::string(1, IGNORE_CHARACTER) + "\n";

    // Walks order rather than questions, so that category comments stand between the same
    // questions as in the source.
    for (int entry : c.order) {
        out += "\n";
        if (entry < 0) {
            write_comment(out, c.comments[size_t(-1 - entry)]);
            continue;
        }
        const Question& q = c.questions[size_t(entry)];
        write_comment(out, q.comment);
        out += "Q=\n";
        for (const std::u32string& l : q.text) out += text_line(l, false);
        out += "A=\n";
        // Answers are written without the ignore character, which is why accept() has to refuse
        // one that reads as a directive.
        for (const std::u32string& a : q.answers) out += gift_utf8(a) + "\n";
        if (!q.help.empty()) {
            out += "H=\n";
            for (const std::u32string& l : q.help) out += text_line(l, true);
        }
    }

    // Messages do not arise in line order: the note on a description, for one, comes after those
    // on the question that follows it. The stable sort leaves messages of the same line in the
    // order they were made.
    std::stable_sort(c.result.messages.begin(), c.result.messages.end(),
                     [](const ImportMessage& a, const ImportMessage& b) { return a.line < b.line; });
    return c.result;
}
