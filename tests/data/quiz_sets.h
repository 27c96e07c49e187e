// The three question sets of a quiz (closed, answered, correct) owned by a test, for the
// saved-quiz tests of every area. Header-only.
#pragma once
#include <cstdint>
#include <cstring>

#include "data/saved_quiz.h"
#include "platform/lists.h"

struct OwnedQuizSets {
    QuizSets sets;
    explicit OwnedQuizSets(int n) {
        sets.closed_set = bitset_create(n);
        sets.answered_set = bitset_create(n);
        sets.correct_set = bitset_create(n);
    }
    ~OwnedQuizSets() {
        bitset_destroy(sets.closed_set);
        bitset_destroy(sets.answered_set);
        bitset_destroy(sets.correct_set);
    }
    OwnedQuizSets(const OwnedQuizSets&) = delete;
    OwnedQuizSets& operator=(const OwnedQuizSets&) = delete;
};

// A saved quiz's head: Ann Smith, all questions in sequential order, at question 1.
inline SavedQuiz saved_head(uint32_t total_weight, uint32_t points) {
    SavedQuiz h;
    h.start = 0x11223344;
    std::strcpy(h.student, "Ann Smith");
    h.order = 1;
    h.view = 1;
    h.current = 1;
    h.total_weight = total_weight;
    h.points = points;
    return h;
}
