// The saved quiz (.SAV) as bytes: its head and the rows after it.
//
// Layout of a saved quiz (.SAV), little-endian:
//   0    2   version, 530
//   2    4   start time of the quiz clock, seconds since the epoch
//   6    41  student's name, NUL-terminated
//   47   41  administrator's name, NUL-terminated
//   88   2   presentation order (1 Sequential, 2 Random)
//   90   2   view (1 All, 0 Unanswered)
//   92   2   current question
//   94   4   total weight in force
//   98   4   points awarded
//   102  2   question count Q
//   104  2   excluded count
//   106  Q   answered set, one '1' or '0' per question
//   +Q   Q   correct set
//   +2Q  Q   closed set
//   +3Q  ..  the Q stored answers, each NUL-terminated, in question order
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint16_t SAVED_QUIZ_VERSION = 530;
constexpr size_t SAVED_QUIZ_HEAD_SIZE = 106;
constexpr size_t SAVED_NAME_MAX = 40;

// The 106-byte head: the quiz-run fields a saved quiz keeps.
struct SavedQuiz {
    uint16_t version = SAVED_QUIZ_VERSION;
    uint32_t start = 0;
    char student[SAVED_NAME_MAX + 1] = {};
    char administrator[SAVED_NAME_MAX + 1] = {};
    uint16_t order = 1;
    uint16_t view = 0;
    int16_t current = 0;
    uint32_t total_weight = 0;
    uint32_t points = 0;
    uint16_t count = 0;
    uint16_t excluded = 0;
};

constexpr size_t SAV_AT_VERSION = 0;
constexpr size_t SAV_AT_START = 2;
constexpr size_t SAV_AT_STUDENT = 6;
constexpr size_t SAV_AT_ADMINISTRATOR = SAV_AT_STUDENT + SAVED_NAME_MAX + 1;   // 47
constexpr size_t SAV_AT_ORDER = SAV_AT_ADMINISTRATOR + SAVED_NAME_MAX + 1;     // 88
constexpr size_t SAV_AT_VIEW = 90;
constexpr size_t SAV_AT_CURRENT = 92;
constexpr size_t SAV_AT_TOTAL_WEIGHT = 94;
constexpr size_t SAV_AT_POINTS = 98;
constexpr size_t SAV_AT_COUNT = 102;
constexpr size_t SAV_AT_EXCLUDED = 104;
constexpr size_t SAV_AT_ROWS = SAVED_QUIZ_HEAD_SIZE;   // the answered set's first byte

void encode_saved_quiz_head(const SavedQuiz& head, uint8_t out[SAVED_QUIZ_HEAD_SIZE]);
// Decodes the fields; the names are always NUL-terminated afterwards.
void decode_saved_quiz_head(const uint8_t in[SAVED_QUIZ_HEAD_SIZE], SavedQuiz& head);

