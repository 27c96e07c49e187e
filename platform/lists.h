// Item lists (singly linked lists of item pointers with a read cursor) and
// counted bit sets.
#pragma once
#include <cstdint>

struct ListNode {
    ListNode* next;
    void* item;
};

struct ItemList {
    ListNode* head;
    ListNode* tail;
    ListNode* cursor;
    int16_t count;
};

ItemList* list_create();
void* list_append(ItemList* list, void* item);
void* list_insert_sorted(ItemList* list, void* item, int (*compare)(const void*, const void*));
void* list_at(ItemList* list, int index);
void* list_next(ItemList* list);
void* list_take_first(ItemList* list);
int list_count(const ItemList* list);
void list_destroy(ItemList* list);

struct BitSet {
    int16_t size;        // number of bits n
    int16_t count;       // set bits among the n
    uint16_t byte_count; // n / 8 + 1
    uint8_t* bytes;
};

BitSet* bitset_create(int n);
void bitset_fill(BitSet* set, int on);
int bitset_set(BitSet* set, int index, int on);
int bitset_test(const BitSet* set, int index);
int bitset_find(const BitSet* set, int from, int value);
void bitset_and(BitSet* set, const BitSet* other);
void bitset_or(BitSet* set, const BitSet* other);
void bitset_xor(BitSet* set, const BitSet* other);
void bitset_invert(BitSet* set);
int bitset_size(const BitSet* set);
int bitset_count(const BitSet* set);
void bitset_destroy(BitSet* set);
