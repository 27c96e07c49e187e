// The five screen colours every drawing Part takes its attributes from.
#pragma once
#include <cstdint>

struct ColorSet {
    uint8_t interior;    // window interior
    uint8_t menu_bar;    // menu bar and highlighted entries
    uint8_t menu_char;   // hotkey characters, emphasis
    uint8_t special;     // special status
    uint8_t border;      // window border
};

constexpr ColorSet DEFAULT_COLORS = {0x07, 0x70, 0x0F, 0x8F, 0x07};

// The colours in use; loaded from the configuration and changed by the colour screen.
extern ColorSet current_colors;
