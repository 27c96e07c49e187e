// Item lists and counted bit sets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/lists.h"

namespace {

int compare_strings(const void* a, const void* b) {
    return std::strcmp(static_cast<const char*>(a), static_cast<const char*>(b));
}

std::vector<std::string> contents(ItemList* list) {
    std::vector<std::string> out;
    for (void* item = list_at(list, 0); item != nullptr; item = list_next(list))
        out.push_back(static_cast<const char*>(item));
    return out;
}

char A[] = "alpha", B[] = "bravo", C[] = "charlie", D[] = "delta";

}  // namespace

TEST(ItemList, AppendKeepsOrderAndCountsNodes) {
    ItemList* list = list_create();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->head, nullptr);
    EXPECT_EQ(list_count(list), 0);
    EXPECT_EQ(list_at(list, 0), nullptr);
    EXPECT_EQ(list_append(list, C), C);
    EXPECT_EQ(list_append(list, A), A);
    EXPECT_EQ(list_append(list, B), B);
    EXPECT_EQ(list_count(list), 3);
    EXPECT_EQ(contents(list), (std::vector<std::string>{"charlie", "alpha", "bravo"}));
    EXPECT_EQ(list_at(list, 2), B);
    EXPECT_EQ(list_at(list, 1), A);
    list_destroy(list);
}

TEST(ItemList, CursorAtTheEnds) {
    ItemList* list = list_create();
    list_append(list, A);
    list_append(list, B);
    list_append(list, C);
    // An index at or beyond the count, or below zero, answers null and leaves the cursor.
    EXPECT_EQ(list_at(list, 1), B);
    EXPECT_EQ(list_at(list, 3), nullptr);
    EXPECT_EQ(list_at(list, -1), nullptr);
    EXPECT_EQ(list_next(list), C);
    // After the last item there is nothing more, and it stays that way.
    EXPECT_EQ(list_next(list), nullptr);
    EXPECT_EQ(list_next(list), nullptr);
    list_destroy(list);

    ItemList* fresh = list_create();
    EXPECT_EQ(list_next(fresh), nullptr);  // cursor never set
    list_destroy(fresh);
}

TEST(ItemList, TakeFirstMovesTheCursorOffTheRemovedNode) {
    ItemList* list = list_create();
    list_append(list, A);
    list_append(list, B);
    list_append(list, C);
    EXPECT_EQ(list_at(list, 0), A);
    EXPECT_EQ(list_take_first(list), A);
    EXPECT_EQ(list_count(list), 2);
    EXPECT_EQ(list_next(list), C);  // cursor moved to B, so the next is C

    // With the cursor elsewhere it stays where it was.
    EXPECT_EQ(list_at(list, 1), C);
    EXPECT_EQ(list_take_first(list), B);
    EXPECT_EQ(list_next(list), nullptr);

    EXPECT_EQ(list_take_first(list), C);
    EXPECT_EQ(list_take_first(list), nullptr);
    EXPECT_EQ(list_count(list), 0);
    // An emptied list takes appends again.
    list_append(list, D);
    EXPECT_EQ(contents(list), (std::vector<std::string>{"delta"}));
    list_destroy(list);
}

TEST(ItemList, InsertSortedPlacesBeforeTheFirstGreaterItem) {
    ItemList* list = list_create();
    char b2[] = "bravo";
    for (char* item : {C, A, D, B, b2}) EXPECT_EQ(list_insert_sorted(list, item, compare_strings), item);
    EXPECT_EQ(list_count(list), 5);
    EXPECT_EQ(contents(list),
              (std::vector<std::string>{"alpha", "bravo", "bravo", "charlie", "delta"}));
    // Equal items keep their order of arrival: the later one goes after.
    EXPECT_EQ(list_at(list, 1), B);
    EXPECT_EQ(list_at(list, 2), b2);
    EXPECT_EQ(list->tail, nullptr);  // sorted inserts leave the tail alone
    list_destroy(list);
}

TEST(ItemList, AppendAfterSortedInsertsLosesNothing) {
    // Not how the program fills a list, but an append must still land at the end.
    ItemList* list = list_create();
    list_append(list, A);
    list_insert_sorted(list, C, compare_strings);
    list_append(list, D);
    EXPECT_EQ(contents(list), (std::vector<std::string>{"alpha", "charlie", "delta"}));
    EXPECT_EQ(list_take_first(list), A);
    list_insert_sorted(list, B, compare_strings);
    list_append(list, A);
    EXPECT_EQ(contents(list), (std::vector<std::string>{"bravo", "charlie", "delta", "alpha"}));
    list_destroy(list);
}

TEST(ItemList, NullListAnswersNothing) {
    EXPECT_EQ(list_append(nullptr, A), nullptr);
    EXPECT_EQ(list_insert_sorted(nullptr, A, compare_strings), nullptr);
    EXPECT_EQ(list_at(nullptr, 0), nullptr);
    EXPECT_EQ(list_next(nullptr), nullptr);
    EXPECT_EQ(list_take_first(nullptr), nullptr);
    EXPECT_EQ(list_count(nullptr), 0);
    list_destroy(nullptr);
}

TEST(BitSet, SizesAndByteCounts) {
    struct Case {
        int n;
        int bytes;
    };
    for (Case c : {Case{0, 1}, Case{1, 1}, Case{7, 1}, Case{8, 2}, Case{16, 3}, Case{17, 3},
                   Case{32767, 4096}}) {
        BitSet* set = bitset_create(c.n);
        ASSERT_NE(set, nullptr) << c.n;
        EXPECT_EQ(bitset_size(set), c.n);
        EXPECT_EQ(bitset_count(set), 0);
        EXPECT_EQ(set->byte_count, c.bytes) << c.n;
        for (int i = 0; i < c.bytes; ++i) EXPECT_EQ(set->bytes[i], 0);
        bitset_destroy(set);
    }
    EXPECT_EQ(bitset_create(-1), nullptr);
    EXPECT_EQ(bitset_create(32768), nullptr);
}

TEST(BitSet, FillAndInvertCountOnlyTheRealBits) {
    BitSet* set = bitset_create(16);
    bitset_fill(set, 1);
    EXPECT_EQ(bitset_count(set), 16);
    EXPECT_EQ(set->bytes[2], 0xFF);  // the spare byte is filled too
    EXPECT_EQ(bitset_test(set, 15), 1);
    bitset_invert(set);
    EXPECT_EQ(bitset_count(set), 0);
    bitset_invert(set);
    EXPECT_EQ(bitset_count(set), 16);
    bitset_fill(set, 0);
    EXPECT_EQ(bitset_count(set), 0);
    EXPECT_EQ(set->bytes[2], 0);
    bitset_invert(set);  // spare bits set by the inversion do not count either
    EXPECT_EQ(bitset_count(set), 16);
    bitset_destroy(set);

    BitSet* odd = bitset_create(11);
    bitset_invert(odd);
    EXPECT_EQ(bitset_count(odd), 11);
    bitset_destroy(odd);
}

TEST(BitSet, SetClearTestAndCount) {
    BitSet* set = bitset_create(20);
    EXPECT_EQ(bitset_set(set, 3, 1), 1);
    EXPECT_EQ(bitset_set(set, 3, 1), 1);  // already set: count unchanged
    EXPECT_EQ(bitset_count(set), 1);
    EXPECT_EQ(set->bytes[0], 0x08);
    EXPECT_EQ(bitset_set(set, 9, 1), 1);
    EXPECT_EQ(set->bytes[1], 0x02);
    EXPECT_EQ(bitset_count(set), 2);
    EXPECT_EQ(bitset_test(set, 9), 1);
    EXPECT_EQ(bitset_test(set, 8), 0);
    EXPECT_EQ(bitset_set(set, 9, 0), 1);
    EXPECT_EQ(bitset_set(set, 9, 0), 1);  // already clear
    EXPECT_EQ(bitset_count(set), 1);
    // Out of range: ignored, answered 0.
    for (int bad : {-1, 20, 21, 1000}) {
        EXPECT_EQ(bitset_set(set, bad, 1), 0) << bad;
        EXPECT_EQ(bitset_test(set, bad), 0) << bad;
    }
    EXPECT_EQ(bitset_count(set), 1);
    EXPECT_EQ(set->bytes[2], 0);
    bitset_destroy(set);
}

TEST(BitSet, FindSetAndClearBits) {
    struct Case {
        int n;
        int from;
        int value;
        int expected;
    };
    // Bits 0-9 set in each set.
    const Case cases[] = {
        {11, 5, 0, 10}, {10, 5, 0, -1}, {16, 5, 0, 10}, {16, 10, 1, -1},
        {16, 0, 1, 0},  {16, 9, 1, 9},  {16, -3, 1, 0}, {16, 16, 0, -1},
    };
    for (const Case& c : cases) {
        BitSet* set = bitset_create(c.n);
        for (int i = 0; i < 10; ++i) bitset_set(set, i, 1);
        EXPECT_EQ(bitset_find(set, c.from, c.value), c.expected)
            << "n=" << c.n << " from=" << c.from << " value=" << c.value;
        bitset_destroy(set);
    }
    EXPECT_EQ(bitset_find(nullptr, 0, 1), -1);
}

TEST(BitSet, CombineUsesTheSmallerByteCount) {
    // 24 bits (4 bytes) combined with 8 bits (2 bytes): only bytes 0 and 1 take part.
    auto make = [](int n, std::initializer_list<int> bits) {
        BitSet* set = bitset_create(n);
        for (int b : bits) bitset_set(set, b, 1);
        return set;
    };
    BitSet* small = make(8, {1, 2, 7});
    small->bytes[1] = 0x01;  // spare byte of the small set: bit 8 of the larger one

    BitSet* a = make(24, {1, 3, 20});
    bitset_and(a, small);
    EXPECT_EQ(a->bytes[0], 0x02);
    EXPECT_EQ(a->bytes[1], 0x00);
    EXPECT_EQ(a->bytes[2], 0x10);  // untouched
    EXPECT_EQ(bitset_count(a), 2);

    BitSet* o = make(24, {1, 3, 20});
    bitset_or(o, small);
    EXPECT_EQ(o->bytes[0], 0x8E);
    EXPECT_EQ(o->bytes[1], 0x01);
    EXPECT_EQ(bitset_count(o), 6);

    BitSet* x = make(24, {1, 3, 20});
    bitset_xor(x, small);
    EXPECT_EQ(x->bytes[0], 0x8C);
    EXPECT_EQ(bitset_count(x), 5);

    // The other way round: the small set takes two bytes; its count stays within 8 bits.
    BitSet* s = make(8, {});
    BitSet* full = make(24, {});
    bitset_fill(full, 1);
    bitset_or(s, full);
    EXPECT_EQ(s->bytes[1], 0xFF);
    EXPECT_EQ(bitset_count(s), 8);

    bitset_or(s, nullptr);  // ignored
    bitset_and(nullptr, s);
    EXPECT_EQ(bitset_count(s), 8);
    for (BitSet* set : {small, a, o, x, s, full}) bitset_destroy(set);
}

TEST(BitSet, NullSetAnswersZero) {
    EXPECT_EQ(bitset_size(nullptr), 0);
    EXPECT_EQ(bitset_count(nullptr), 0);
    EXPECT_EQ(bitset_test(nullptr, 0), 0);
    EXPECT_EQ(bitset_set(nullptr, 0, 1), 0);
    bitset_fill(nullptr, 1);
    bitset_invert(nullptr);
    bitset_destroy(nullptr);
}
