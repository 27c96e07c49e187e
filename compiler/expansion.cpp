// Writing question, answer and help lines to the temporary text file, with macro
// expansion. Nested expansions share one output line and its column: text before a
// macro name stays in front of the first line the macro writes. Text after a macro
// name (its leading blanks dropped) is written as a line of its own.
#include <algorithm>

#include "compiler/char_class.h"
#include "compiler/compiler_state.h"

namespace {

void append_limited(Compiler& c, const char* p, size_t n, bool& warned) {
    const size_t limit = static_cast<size_t>(c.width) - 2;
    size_t room = c.out_line.size() < limit ? limit - c.out_line.size() : 0;
    size_t take = n < room ? n : room;
    c.out_line.append(p, take);
    if (take < n && !warned) {
        warned = true;
        report_compile_message(c, format_message("Line exceeds %d characters", c.width - 2),
                               false);
    }
}

void expansion_too_large(Compiler& c) {
    c.expansion_failed = true;
    report_compile_message(
        c, format_message("Macro expansion exceeds %d characters", long(MAX_EXPANSION)), true);
}

// A bound was passed: each macro being expanded has cost at least what it wrote and
// expanded since it started (the text in front of it on the output line not counted;
// see cannot_fit). A small macro that was merely inside the runaway one when the
// bound was reached stays usable.
void bound_passed(Compiler& c) {
    for (size_t i = 0; i < c.guard.size(); ++i) {
        MacroDefinition& macro = c.macros.macros[c.guard[i]];
        uint32_t bytes = c.expansion_used > c.guard_used[i] ? c.expansion_used - c.guard_used[i] : 0;
        macro.cost_floor = std::max(macro.cost_floor, bytes);
        macro.step_floor = std::max(macro.step_floor, c.expansion_steps - c.guard_steps[i]);
    }
    expansion_too_large(c);
}

// Counts the bytes of a line about to be written, its line feed included, against
// the bound of the source line's expansion.
bool charge(Compiler& c, uint32_t bytes) {
    if (c.expansion_failed) return false;
    c.expansion_used += bytes;
    if (c.expansion_used > MAX_EXPANSION) {
        bound_passed(c);
        return false;
    }
    return true;
}

// Counts one body line about to be expanded.
bool charge_step(Compiler& c) {
    if (c.expansion_failed) return false;
    if (++c.expansion_steps > MAX_EXPANSION_STEPS) {
        bound_passed(c);
        return false;
    }
    return true;
}

// A macro known to cost more than what is left of a bound (with the text in front of
// it, which its first line carries) is refused without being tried again: a runaway
// macro costs its bound once per compile, not once per use.
bool cannot_fit(const Compiler& c, const MacroDefinition& macro) {
    return uint64_t(c.expansion_used) + c.out_line.size() + macro.cost_floor > MAX_EXPANSION ||
           uint64_t(c.expansion_steps) + macro.step_floor > MAX_EXPANSION_STEPS;
}

void write_line(Compiler& c, const char* text, size_t length) {
    if (text_file_position(c.text) + length + 1 > MAX_TEXT_AREA) {
        if (!c.text_overflow_reported) {
            c.text_overflow_reported = true;
            report_compile_message(c, "Compiled texts exceed 4 GB", true);
        }
        return;
    }
    text_file_write_line(c.text, text, length);
}

void write_out_line(Compiler& c) {
    if (!charge(c, static_cast<uint32_t>(c.out_line.size() + 1))) return;
    write_line(c, c.out_line.data(), c.out_line.size());
}

bool contains_macro(const Compiler& c, const char* text, size_t length) {
    if (c.macros.macros.empty()) return false;
    size_t i = 0;
    while (i < length) {
        while (i < length && is_def_space(static_cast<unsigned char>(text[i]))) ++i;
        size_t j = i;
        while (j < length && !is_def_space(static_cast<unsigned char>(text[j]))) ++j;
        if (j > i && macro_find(c.macros, text + i, j - i) >= 0) return true;
        i = j;
    }
    return false;
}

// A line without macros: its first W - 2 characters.
int write_plain_line(Compiler& c, const char* text, size_t length) {
    const size_t limit = static_cast<size_t>(c.width) - 2;
    if (length > limit) {
        report_compile_message(c, format_message("Line exceeds %d characters", c.width - 2),
                               false);
        length = limit;
    }
    write_line(c, text, length);
    return 1;
}

int expand(Compiler& c, const char* text, size_t length) {
    int count = 0;
    bool warned = false;
    bool expanded = false;
    bool after_macro = false;
    size_t i = 0;
    while (i < length && !c.expansion_failed) {
        size_t j = i;
        if (is_def_space(static_cast<unsigned char>(text[i]))) {
            while (j < length && is_def_space(static_cast<unsigned char>(text[j]))) ++j;
            if (!after_macro) append_limited(c, text + i, j - i, warned);
            i = j;
            continue;
        }
        while (j < length && !is_def_space(static_cast<unsigned char>(text[j]))) ++j;
        long m = c.macros.macros.empty() ? -1 : macro_find(c.macros, text + i, j - i);
        if (m < 0) {
            append_limited(c, text + i, j - i, warned);
            after_macro = false;
            i = j;
            continue;
        }
        i = j;
        size_t macro = static_cast<size_t>(m);
        if (std::find(c.guard.begin(), c.guard.end(), macro) != c.guard.end()) {
            report_compile_message(c,
                                   format_message("Macro %s is self-referential",
                                                  c.macros.macros[c.guard.front()].name.c_str()),
                                   true);
            continue;
        }
        if (cannot_fit(c, c.macros.macros[macro])) {
            expansion_too_large(c);
            break;
        }
        if (c.guard.size() >= MAX_MACRO_NESTING) {
            c.expansion_failed = true;
            report_compile_message(
                c, format_message("Macro nesting exceeds %d levels", long(MAX_MACRO_NESTING)),
                true);
            break;
        }
        c.guard.push_back(macro);
        c.guard_used.push_back(c.expansion_used + static_cast<uint32_t>(c.out_line.size()));
        c.guard_steps.push_back(c.expansion_steps);
        const std::vector<std::string>& body = c.macros.macros[macro].body;
        for (size_t k = 0; k < body.size() && charge_step(c); ++k)
            count += expand(c, body[k].data(), body[k].size());
        c.guard.pop_back();
        c.guard_used.pop_back();
        c.guard_steps.pop_back();
        expanded = true;
        after_macro = true;
    }
    if (c.expansion_failed) {
        c.out_line.clear();
        return count;
    }
    if (!expanded || !is_blank_text(c.out_line)) {
        write_out_line(c);
        ++count;
    }
    c.out_line.clear();
    return count;
}

}  // namespace

int expand_and_write(Compiler& c, const char* text, size_t length) {
    c.guard.clear();
    c.guard_used.clear();
    c.guard_steps.clear();
    c.out_line.clear();
    c.expansion_used = 0;
    c.expansion_steps = 0;
    c.expansion_failed = false;
    if (!contains_macro(c, text, length)) return write_plain_line(c, text, length);
    return expand(c, text, length);
}
