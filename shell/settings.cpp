#include "shell/settings.h"

#include <cstdlib>
#include <cstring>

#include "winlib/config_file.h"

Settings settings;

namespace {

constexpr size_t OFF_COLORS = 0;
constexpr size_t OFF_SELECTOR = 5;
constexpr size_t OFF_EDITOR = 6;
constexpr size_t OFF_FILLER = OFF_EDITOR + EDITOR_COMMAND_BYTES;        // 267
constexpr size_t OFF_RESERVED = OFF_FILLER + SETTINGS_FILLER_BYTES;     // 363
constexpr size_t OFF_CHECK = OFF_RESERVED + SETTINGS_RESERVED_BYTES;    // 380
constexpr size_t OFF_INVERSE = OFF_CHECK + 2;                           // 382
static_assert(OFF_INVERSE + 2 == SETTINGS_BYTES);

uint8_t random_byte() { return uint8_t(std::rand() >> 4); }

void put_word(uint8_t* out, uint16_t value) {
    out[0] = uint8_t(value & 0xFF);
    out[1] = uint8_t(value >> 8);
}

uint16_t get_word(const uint8_t* in) { return uint16_t(in[0] | in[1] << 8); }

}  // namespace

void settings_defaults(Settings& s) {
    std::memset(&s, 0, sizeof s);
    s.colors = current_colors;
    s.menu_selector = DEFAULT_MENU_SELECTOR;
}

void settings_to_bytes(const Settings& s, uint8_t* out) {
    out[OFF_COLORS + 0] = s.colors.interior;
    out[OFF_COLORS + 1] = s.colors.menu_bar;
    out[OFF_COLORS + 2] = s.colors.menu_char;
    out[OFF_COLORS + 3] = s.colors.special;
    out[OFF_COLORS + 4] = s.colors.border;
    out[OFF_SELECTOR] = s.menu_selector;
    std::memcpy(out + OFF_EDITOR, s.editor_command, EDITOR_COMMAND_BYTES);
    std::memcpy(out + OFF_FILLER, s.filler, SETTINGS_FILLER_BYTES);
    std::memcpy(out + OFF_RESERVED, s.reserved, SETTINGS_RESERVED_BYTES);
    put_word(out + OFF_CHECK, s.check_word);
    put_word(out + OFF_INVERSE, s.check_inverse);
}

void settings_from_bytes(Settings& s, const uint8_t* in) {
    s.colors.interior = in[OFF_COLORS + 0];
    s.colors.menu_bar = in[OFF_COLORS + 1];
    s.colors.menu_char = in[OFF_COLORS + 2];
    s.colors.special = in[OFF_COLORS + 3];
    s.colors.border = in[OFF_COLORS + 4];
    s.menu_selector = in[OFF_SELECTOR];
    std::memcpy(s.editor_command, in + OFF_EDITOR, EDITOR_COMMAND_BYTES);
    if (!std::memchr(s.editor_command, 0, EDITOR_COMMAND_BYTES)) s.editor_command[EDITOR_COMMAND_LIMIT] = '\0';
    std::memcpy(s.filler, in + OFF_FILLER, SETTINGS_FILLER_BYTES);
    std::memcpy(s.reserved, in + OFF_RESERVED, SETTINGS_RESERVED_BYTES);
    s.check_word = get_word(in + OFF_CHECK);
    s.check_inverse = get_word(in + OFF_INVERSE);
}

uint16_t settings_checksum(const uint8_t* bytes, size_t count) {
    uint16_t r = 0;
    for (size_t i = 0; i < count; ++i) {
        for (int bit = 7; bit >= 0; --bit) {
            bool top = (r & 0x8000) != 0;
            r = uint16_t((r << 1) | ((bytes[i] >> bit) & 1));
            if (top) r ^= 0x1021;
        }
    }
    return r;
}

void seal_settings(Settings& s) {
    for (uint8_t& b : s.filler) b = random_byte();
    size_t end = strnlen(s.editor_command, EDITOR_COMMAND_LIMIT);
    s.editor_command[end] = '\0';
    for (size_t i = end + 1; i < EDITOR_COMMAND_BYTES; ++i) s.editor_command[i] = char(random_byte());
    std::memset(s.reserved, ' ', 15);
    s.reserved[15] = 0;
    s.reserved[16] = 0;
    uint8_t bytes[SETTINGS_BYTES];
    settings_to_bytes(s, bytes);
    s.check_word = settings_checksum(bytes, OFF_CHECK);
    s.check_inverse = uint16_t(s.check_word ^ 0xFFFF);
}

bool settings_check_words_valid(const uint8_t* bytes) {
    uint16_t check = get_word(bytes + OFF_CHECK);
    return check == settings_checksum(bytes, OFF_CHECK) &&
           get_word(bytes + OFF_INVERSE) == uint16_t(check ^ 0xFFFF);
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
