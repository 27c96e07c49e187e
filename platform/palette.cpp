/*
 * Converts between the sixteen PC colours and the 256-colour palette by squared distance in red,
 * green and blue. The nearest matches are computed once, on the first lookup, from the values
 * xterm256_rgb works out. Both lookups read that one table, so a colour mapped out maps back
 * unless two PC colours share a match.
 */
#include "platform/palette.h"

#include <array>
#include <cstddef>

namespace {

constexpr uint32_t PC_RGB[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

const std::array<int, 16>& nearest_table() {
    static const std::array<int, 16> table = [] {
        std::array<int, 16> nearest{};
        for (int pc = 0; pc < 16; ++pc) {
            uint32_t want = PC_RGB[pc];
            long best_distance = -1;
            // Only the fixed part of the palette: 0-15 are the user's own colours.
            for (int index = 16; index < 256; ++index) {
                uint32_t have = xterm256_rgb(index);
                long distance = 0;
                for (int shift : {16, 8, 0}) {
                    long d = long((want >> shift) & 0xFF) - long((have >> shift) & 0xFF);
                    distance += d * d;
                }
                // Strictly less keeps the lower index on a tie. For #AAAAAA, cube colour 145
                // (#AFAFAF) is 75 away and grey 248 (#A8A8A8) is 12 away, so 248 wins.
                if (best_distance < 0 || distance < best_distance) {
                    best_distance = distance;
                    nearest[size_t(pc)] = index;
                }
            }
        }
        return nearest;
    }();
    return table;
}

}  // namespace

// Only the low four bits count, so 16 wraps to 0.
uint32_t pc_color_rgb(int pc) { return PC_RGB[pc & 15]; }

int pc_color_in_256(int pc) { return nearest_table()[size_t(pc & 15)]; }

int pc_color_of_256(int index) {
    for (int pc = 0; pc < 16; ++pc)
        if (nearest_table()[size_t(pc)] == index) return pc;
    return -1;
}

uint32_t xterm256_rgb(int index) {
    static constexpr int CUBE[6] = {0, 95, 135, 175, 215, 255};
    static constexpr uint32_t BASIC[16] = {
        0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD, 0x00CDCD, 0xE5E5E5,
        0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00, 0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
    };
    if (index < 0 || index > 255) return 0;
    if (index < 16) return BASIC[index];
    if (index >= 232) {
        uint32_t grey = uint32_t(8 + 10 * (index - 232));
        return grey << 16 | grey << 8 | grey;
    }
    int i = index - 16;
    // Index 208 gives i = 192, so red step 5, green 2 and blue 0: #FF8700.
    return uint32_t(CUBE[i / 36]) << 16 | uint32_t(CUBE[i / 6 % 6]) << 8 | uint32_t(CUBE[i % 6]);
}
