// Item lists (singly linked, with a read cursor; the items belong to the caller)
// and counted bit sets.
#include "platform/lists.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/out_of_memory.h"

// ---------------------------------------------------------------- item lists

ItemList* list_create() {
    // The braces zero every field, so a new list has no nodes, no cursor and a count of 0.
    ItemList* list = new (std::nothrow) ItemList{};
    return list;
}

void* list_append(ItemList* list, void* item) {
    if (list == nullptr) return nullptr;
    ListNode* node = new (std::nothrow) ListNode{nullptr, item};
    if (node == nullptr) return nullptr;
    if (list->count == 0) {
        list->head = node;
    } else {
        // The tail is where the last append left it; sorted inserts do not move it,
        // so walk on from there (or from the head) to the true last node.
        ListNode* last = list->tail != nullptr ? list->tail : list->head;
        while (last->next != nullptr) last = last->next;
        last->next = node;
    }
    list->tail = node;
    ++list->count;
    return item;
}

// compare gets the new item first and a stored one second, and the list must already be in its
// order. The walk passes equal items, so duplicates keep their order of insertion: a new 5 in 3,
// 5, 8 goes between the old 5 and the 8.
void* list_insert_sorted(ItemList* list, void* item, int (*compare)(const void*, const void*)) {
    if (list == nullptr || compare == nullptr) return nullptr;
    ListNode* node = new (std::nothrow) ListNode{nullptr, item};
    if (node == nullptr) return nullptr;
    ListNode* previous = nullptr;
    ListNode* at = list->head;
    while (at != nullptr && compare(item, at->item) >= 0) {
        previous = at;
        at = at->next;
    }
    node->next = at;
    if (previous == nullptr)
        list->head = node;
    else
        previous->next = node;
    ++list->count;
    return item;
}

// Walks from the head each time, so a full pass is cheaper as list_at(list, 0) followed by
// list_next. A bad index gives null and leaves the cursor where it was.
void* list_at(ItemList* list, int index) {
    if (list == nullptr || index < 0 || index >= list->count) return nullptr;
    ListNode* node = list->head;
    for (int i = 0; i < index && node != nullptr; ++i) node = node->next;
    if (node == nullptr) return nullptr;
    list->cursor = node;
    return node->item;
}

// Moves the cursor before reading, so list_at must have placed it first. Past the last node it
// becomes null, and further calls give null until list_at sets it again.
void* list_next(ItemList* list) {
    if (list == nullptr || list->cursor == nullptr) return nullptr;
    list->cursor = list->cursor->next;
    return list->cursor != nullptr ? list->cursor->item : nullptr;
}

void* list_take_first(ItemList* list) {
    if (list == nullptr || list->head == nullptr) return nullptr;
    ListNode* node = list->head;
    list->head = node->next;
    // Neither cursor nor tail may keep pointing at the node about to be deleted. Nodes from sorted
    // inserts can remain after tail becomes null; the next append then finds the end from the
    // head.
    if (list->cursor == node) list->cursor = node->next;
    if (list->tail == node) list->tail = nullptr;
    --list->count;
    void* item = node->item;
    delete node;
    return item;
}

int list_count(const ItemList* list) { return list != nullptr ? list->count : 0; }

// Frees the nodes and the list, not the items. next is read before its node is deleted.
void list_destroy(ItemList* list) {
    if (list == nullptr) return;
    ListNode* node = list->head;
    while (node != nullptr) {
        ListNode* next = node->next;
        delete node;
        node = next;
    }
    delete list;
}

// ---------------------------------------------------------------- bit sets

namespace {

constexpr int MAX_BITS = 32767;

void recount(BitSet* set) {
    int count = 0;
    // Goes by size, not by byte_count, because the last byte has spare bits that fill and invert
    // change too. With size 10, two bytes are stored and bits 10 to 15 are not counted.
    for (int i = 0; i < set->size; ++i)
        if (set->bytes[i / 8] & (1u << (i % 8))) ++count;
    set->count = int16_t(count);
}

}  // namespace

BitSet* bitset_create(int n) {
    if (n < 0 || n > MAX_BITS) return nullptr;
    BitSet* set = new (std::nothrow) BitSet{};
    // The extra byte keeps the allocation above zero even for n = 0; n = 7 gives 1 byte and n = 8
    // gives 2.
    uint16_t byte_count = uint16_t(n / 8 + 1);
    uint8_t* bytes = set != nullptr ? static_cast<uint8_t*>(std::calloc(byte_count, 1)) : nullptr;
    if (bytes == nullptr) {
        delete set;
        report_out_of_memory();
        return nullptr;
    }
    set->size = int16_t(n);
    set->count = 0;
    set->byte_count = byte_count;
    set->bytes = bytes;
    return set;
}

void bitset_fill(BitSet* set, int on) {
    if (set == nullptr) return;
    std::memset(set->bytes, on ? 0xFF : 0, set->byte_count);
    set->count = on ? set->size : 0;
}

// Returns whether the index was in range, not whether the bit changed. count moves only on a real
// change, so setting a bit twice counts it once.
int bitset_set(BitSet* set, int index, int on) {
    if (set == nullptr || index < 0 || index >= set->size) return 0;
    // Index 10 is bit 2 of byte 1: 10 / 8 = 1 and 10 % 8 = 2, so the mask is 4.
    uint8_t& byte = set->bytes[index / 8];
    uint8_t mask = uint8_t(1u << (index % 8));
    bool was = (byte & mask) != 0;
    if (on && !was) {
        byte |= mask;
        ++set->count;
    } else if (!on && was) {
        byte &= uint8_t(~mask);
        --set->count;
    }
    return 1;
}

int bitset_test(const BitSet* set, int index) {
    if (set == nullptr || index < 0 || index >= set->size) return 0;
    return (set->bytes[index / 8] >> (index % 8)) & 1;
}

// The search includes from itself. A negative from starts at 0, one at or past size gives -1, and
// any nonzero value looks for a set bit.
int bitset_find(const BitSet* set, int from, int value) {
    if (set == nullptr) return -1;
    int want = value ? 1 : 0;
    for (int i = from < 0 ? 0 : from; i < set->size; ++i)
        if (((set->bytes[i / 8] >> (i % 8)) & 1) == want) return i;
    return -1;
}

namespace {

enum class Combine { And, Or, Xor };

void combine(BitSet* set, const BitSet* other, Combine how) {
    if (set == nullptr || other == nullptr) return;
    // Only the bytes that both sets have are combined; the rest of a longer set stays as it was.
    int bytes = set->byte_count < other->byte_count ? set->byte_count : other->byte_count;
    for (int i = 0; i < bytes; ++i) {
        switch (how) {
        case Combine::And: set->bytes[i] &= other->bytes[i]; break;
        case Combine::Or: set->bytes[i] |= other->bytes[i]; break;
        case Combine::Xor: set->bytes[i] ^= other->bytes[i]; break;
        }
    }
    recount(set);
}

}  // namespace

void bitset_and(BitSet* set, const BitSet* other) { combine(set, other, Combine::And); }
void bitset_or(BitSet* set, const BitSet* other) { combine(set, other, Combine::Or); }
void bitset_xor(BitSet* set, const BitSet* other) { combine(set, other, Combine::Xor); }

void bitset_invert(BitSet* set) {
    if (set == nullptr) return;
    for (int i = 0; i < set->byte_count; ++i) set->bytes[i] = uint8_t(~set->bytes[i]);
    recount(set);
}

int bitset_size(const BitSet* set) { return set != nullptr ? set->size : 0; }
int bitset_count(const BitSet* set) { return set != nullptr ? set->count : 0; }

void bitset_destroy(BitSet* set) {
    if (set == nullptr) return;
    // bytes came from calloc and the set from new, so each goes back by its own counterpart.
    std::free(set->bytes);
    delete set;
}
