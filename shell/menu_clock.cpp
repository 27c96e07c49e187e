/*
 * Keeps the status line in the main window's footer current. The last second and selector written
 * are remembered, so repeated calls within a second cost no redraw; after reset_menu_clock the
 * next permitted update writes regardless.
 */
#include "shell/menu_clock.h"

#include <cstdio>
#include <ctime>

#include "shell/program.h"
#include "shell/settings.h"
#include "winlib/colors.h"
#include "winlib/screen.h"
#include "winlib/window.h"

namespace {

bool written = false;
std::time_t written_time = 0;
unsigned char written_selector = 0;

}  // namespace

void format_menu_clock(char* out, unsigned size, unsigned char selector, long seconds_of_day) {
    // Selector '/' and 45296 seconds give "'/' for Menus" and 12:34:56. Hours wrap at 24, and a
    // line too long for size is cut.
    std::snprintf(out, size, "F1 for Help \xb3 '%c' for Menus \xb3 %02ld:%02ld:%02ld",
                  char(selector), seconds_of_day / 3600 % 24, seconds_of_day / 60 % 60,
                  seconds_of_day % 60);
}

void update_menu_clock() {
    if (dialog_flags & (DLG_HELP | DLG_PROMPT)) return;
    if (main_window == nullptr) return;
    unsigned char selector = settings.menu_selector;
    std::time_t now = std::time(nullptr);
    if (written && now == written_time && selector == written_selector) return;

    std::tm local{};
    localtime_r(&now, &local);
    char line[64];
    format_menu_clock(line, sizeof line, selector,
                      long(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec);
    set_window_footer(main_window, line, current_colors.menu_bar);
    written = true;
    written_time = now;
    written_selector = selector;
}

void reset_menu_clock() { written = false; }
