#include "shell/settings.h"

#include <cstdlib>
#include <cstring>

#include "formats/byte_order.h"
#include "winlib/config_file.h"

Settings settings;

namespace {

uint8_t random_byte() { return uint8_t(std::rand() >> 4); }

}  // namespace

void settings_defaults(Settings& s) {
    std::memset(&s, 0, sizeof s);
    s.colors = current_colors;
    s.menu_selector = DEFAULT_MENU_SELECTOR;
}

void settings_to_bytes(const Settings& s, uint8_t* out) {
    out[CONFIG_AT_COLORS + 0] = s.colors.interior;
    out[CONFIG_AT_COLORS + 1] = s.colors.menu_bar;
    out[CONFIG_AT_COLORS + 2] = s.colors.menu_char;
    out[CONFIG_AT_COLORS + 3] = s.colors.special;
    out[CONFIG_AT_COLORS + 4] = s.colors.border;
    out[CONFIG_AT_MENU_SELECTOR] = s.menu_selector;
    std::memcpy(out + CONFIG_AT_EDITOR_COMMAND, s.editor_command, EDITOR_COMMAND_BYTES);
    std::memcpy(out + CONFIG_AT_FILLER, s.filler, SETTINGS_FILLER_BYTES);
    std::memcpy(out + CONFIG_AT_RESERVED, s.reserved, SETTINGS_RESERVED_BYTES);
    put_u16(out + CONFIG_AT_CHECK, s.check_word);
    put_u16(out + CONFIG_AT_CHECK_INVERSE, s.check_inverse);
}

void settings_from_bytes(Settings& s, const uint8_t* in) {
    s.colors.interior = in[CONFIG_AT_COLORS + 0];
    s.colors.menu_bar = in[CONFIG_AT_COLORS + 1];
    s.colors.menu_char = in[CONFIG_AT_COLORS + 2];
    s.colors.special = in[CONFIG_AT_COLORS + 3];
    s.colors.border = in[CONFIG_AT_COLORS + 4];
    s.menu_selector = in[CONFIG_AT_MENU_SELECTOR];
    std::memcpy(s.editor_command, in + CONFIG_AT_EDITOR_COMMAND, EDITOR_COMMAND_BYTES);
    if (!std::memchr(s.editor_command, 0, EDITOR_COMMAND_BYTES)) s.editor_command[EDITOR_COMMAND_LIMIT] = '\0';
    std::memcpy(s.filler, in + CONFIG_AT_FILLER, SETTINGS_FILLER_BYTES);
    std::memcpy(s.reserved, in + CONFIG_AT_RESERVED, SETTINGS_RESERVED_BYTES);
    s.check_word = get_u16(in + CONFIG_AT_CHECK);
    s.check_inverse = get_u16(in + CONFIG_AT_CHECK_INVERSE);
}

void seal_settings(Settings& s) {
    for (uint8_t& b : s.filler) b = random_byte();
    size_t end = strnlen(s.editor_command, EDITOR_COMMAND_LIMIT);
    s.editor_command[end] = '\0';
    for (size_t i = end + 1; i < EDITOR_COMMAND_BYTES; ++i) s.editor_command[i] = char(random_byte());
    std::memset(s.reserved, 0, SETTINGS_RESERVED_BYTES);
    std::memset(s.reserved, ' ', CONFIG_RESERVED_BLANKS);
    uint8_t bytes[SETTINGS_BYTES];
    settings_to_bytes(s, bytes);
    config_put_check_words(bytes);
    s.check_word = get_u16(bytes + CONFIG_AT_CHECK);
    s.check_inverse = get_u16(bytes + CONFIG_AT_CHECK_INVERSE);
}

bool valid_menu_selector(uint8_t c) { return c >= 33 && c <= 126; }

void load_settings(bool quiet) {
    settings_defaults(settings);
    uint8_t record[SETTINGS_BYTES];
    settings_to_bytes(settings, record);
    // The check words are written at every save but never compared on reading: a record
    // changed by hand (a colour, the selector) is taken as it stands.
    bool found = load_config_file("NORV", record, SETTINGS_BYTES, 1,
                                  "~~Entering the Configuration File Directory", !quiet) != nullptr;
    settings_from_bytes(settings, record);
    if (!valid_menu_selector(settings.menu_selector)) settings.menu_selector = DEFAULT_MENU_SELECTOR;
    current_colors = settings.colors;
    // A file found is not written by starting: only a setting the user changes (or a
    // short file's completion at load) writes it, so a shared or packaged NORV.CFG keeps
    // its bytes, its time and its owner. Where none was found, the first start makes
    // one, without a word when it cannot (a read-only installation and no writable
    // home): the settings then serve this run from memory, and a setting the user
    // saves later says so.
    if (!found) save_settings(true);
}

bool save_settings(bool quiet) {
    seal_settings(settings);
    uint8_t bytes[SETTINGS_BYTES];
    settings_to_bytes(settings, bytes);
    return save_config_file(bytes, !quiet) == 1;
}
