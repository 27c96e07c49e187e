// Character classes of the definition language: plain 7-bit ASCII, so bytes
// 128-255 (code page 437 letters and signs) belong to no class.
#pragma once
#include <cstdint>

inline bool is_def_space(unsigned char c) {
    return c == ' ' || (c >= 9 && c <= 13);
}
inline bool is_def_letter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
inline bool is_def_digit(unsigned char c) {
    return c >= '0' && c <= '9';
}
inline bool is_def_punct(unsigned char c) {
    return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) ||
           (c >= 123 && c <= 126);
}
inline unsigned char fold_lower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}
