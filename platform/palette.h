// The PC's sixteen colours in a terminal's 256-colour palette.
#pragma once
#include <cstdint>

// The PC colour pc (0-15) as red, green and blue (0xRRGGBB): 07h is #AAAAAA, 08h
// #555555, 0Fh #FFFFFF.
uint32_t pc_color_rgb(int pc);
// The colour of the 256-colour palette's fixed part (16-255, the colour cube and the
// greys) nearest to PC colour pc, so that the PC's contrasts hold on the terminal.
int pc_color_in_256(int pc);
// The PC colour (0-15) that pc_color_in_256 draws as palette colour index; -1 for
// none.
int pc_color_of_256(int index);
// The red, green and blue of a colour of the 256-colour palette (0-15 as xterm has
// them by default).
uint32_t xterm256_rgb(int index);
