// The program-wide colour set: every window takes its attributes from it when opened.
#include "winlib/colors.h"

ColorSet current_colors = DEFAULT_COLORS;
