/*
 * Stores macros in definition order and finds them by name through an open-addressing hash table
 * of indexes into that list. A definition is always appended, but only the first of a name enters
 * the hash table. A lookup first asks the length filter, then probes slots until the name or an
 * empty slot turns up. The slot count stays a power of two and at most half the slots are filled,
 * so a probe always ends.
 */
#include "compiler/macros.h"

#include "compiler/char_class.h"

namespace {

// Case is folded before mixing, because names that same_name treats as equal must hash alike.
uint32_t name_hash(const char* text, size_t length) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < length; ++i) {
        h ^= fold_lower(static_cast<unsigned char>(text[i]));
        h *= 16777619u;
    }
    return h;
}

bool same_name(const std::string& name, const char* word, size_t length) {
    if (name.size() != length) return false;
    for (size_t i = 0; i < length; ++i)
        if (fold_lower(static_cast<unsigned char>(name[i])) !=
            fold_lower(static_cast<unsigned char>(word[i])))
            return false;
    return true;
}

uint64_t length_bit(size_t length) {
    return uint64_t(1) << (length < 63 ? length : 63);
}

// Linear probing: a taken slot sends the entry to the next one, wrapping at the end. The caller
// must have made room, or the loop would not end.
void insert_slot(MacroTable& table, uint32_t hash, uint32_t macro_index) {
    size_t mask = table.slot_macro.size() - 1;
    size_t i = hash & mask;
    while (table.slot_macro[i] != 0) i = (i + 1) & mask;
    table.slot_macro[i] = macro_index + 1;
    table.slot_hash[i] = hash;
}

void grow(MacroTable& table) {
    size_t capacity = table.slot_macro.empty() ? 64 : table.slot_macro.size() * 2;
    std::vector<uint32_t> old_macro;
    std::vector<uint32_t> old_hash;
    old_macro.swap(table.slot_macro);
    old_hash.swap(table.slot_hash);
    table.slot_macro.assign(capacity, 0);
    table.slot_hash.assign(capacity, 0);
    // The stored hashes place the entries again without reading the names.
    for (size_t i = 0; i < old_macro.size(); ++i)
        if (old_macro[i] != 0) insert_slot(table, old_hash[i], old_macro[i] - 1);
}

}  // namespace

size_t macro_define(MacroTable& table, const std::string& name) {
    // An earlier macro of the same name stays the one that is used.
    bool known = macro_find(table, name.data(), name.size()) >= 0;
    size_t index = table.macros.size();
    table.macros.push_back(MacroDefinition{name, {}});
    if (!known) {
        // The index also counts duplicate names, so growth may come early. The macro with index 32
        // needs 66 > 64 and doubles 64 slots to 128.
        if ((index + 1) * 2 > table.slot_macro.size()) grow(table);
        insert_slot(table, name_hash(name.data(), name.size()), static_cast<uint32_t>(index));
        if (!name.empty())
            table.first_char_lengths[fold_lower(static_cast<unsigned char>(name[0]))] |=
                length_bit(name.size());
    }
    return index;
}

long macro_find(const MacroTable& table, const char* word, size_t length) {
    // In an empty table every filter word is zero, so this return also keeps the mask below from
    // being computed for no slots.
    if (length == 0 ||
        (table.first_char_lengths[fold_lower(static_cast<unsigned char>(word[0]))] &
         length_bit(length)) == 0)
        return -1;
    uint32_t hash = name_hash(word, length);
    size_t mask = table.slot_macro.size() - 1;
    for (size_t i = hash & mask; table.slot_macro[i] != 0; i = (i + 1) & mask) {
        if (table.slot_hash[i] != hash) continue;
        const MacroDefinition& m = table.macros[table.slot_macro[i] - 1];
        if (same_name(m.name, word, length)) return static_cast<long>(table.slot_macro[i] - 1);
    }
    return -1;
}

// The filter must be reset with the slots: a stale bit would send macro_find into an empty slot
// array.
void macro_table_clear(MacroTable& table) {
    table = MacroTable{};
}
