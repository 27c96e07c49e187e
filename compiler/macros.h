// Macros: named groups of lines, written wherever the name stands as a word in a
// question, answer or help line. Lookup is by hash, without regard to the case of
// ASCII letters; of two macros with one name the first defined is used.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct MacroDefinition {
    std::string name;
    std::vector<std::string> body;   // logical lines, stored unexpanded
    // The least its expansion is known to cost, in bytes written and in body lines
    // expanded: set by a use that ran past a bound.
    uint32_t cost_floor = 0;
    uint32_t step_floor = 0;
};

struct MacroTable {
    std::vector<MacroDefinition> macros;   // in definition order
    std::vector<uint32_t> slot_macro;      // macro index + 1; 0 = empty slot
    std::vector<uint32_t> slot_hash;
    // A quick filter before the hash: for each first letter (case folded), bit n is
    // set when a name of length n starts with it (bit 63: 63 or more).
    uint64_t first_char_lengths[256] = {};
};

// Appends a macro and returns its index.
size_t macro_define(MacroTable& table, const std::string& name);
// The index of the first macro named like the word, or -1.
long macro_find(const MacroTable& table, const char* word, size_t length);
void macro_table_clear(MacroTable& table);
