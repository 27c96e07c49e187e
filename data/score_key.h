// The key byte of scrambled score files. Every byte of a scrambled record is XORed with
// it. It is a fixed value of the score file format: the writer, the loader's test of an
// existing file's mode and the decode utility use it, and existing scrambled files can
// only be read back with it. It hides records from casual reading only.
#pragma once
#include <cstdint>

constexpr uint8_t SCORE_KEY_BYTE = 0xA7;
// The first byte of every scrambled score file: the "S" of "Student Name:".
constexpr uint8_t SCRAMBLED_S = uint8_t('S' ^ SCORE_KEY_BYTE);
