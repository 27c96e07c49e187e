// The colour screen: the five colours of the ColorSet chosen from a 16 x 16 grid of
// every text attribute, with a sample of what the choice looks like.
#pragma once
#include <cstdint>

#include "platform/keys.h"

// Runs the full-screen colour dialog over the whole screen. PgUp/PgDn choose the item
// (wrapping), the arrows move the choice in the grid (wrapping at its edges), Enter
// saves, Esc (or Ctrl-C) leaves. Returns 13 after Enter: the new colours are then in
// current_colors and in the five bytes at result (ColorSet order), and every open
// window has been recoloured. Returns 27 after Esc, changing nothing, and when the
// screen cannot be opened ("Insufficient memory to configure colors").
KeyCode configure_colors(uint8_t* result, const char* help_topic);
