// The Settings record: the user's settings, stored whole in NORV.CFG (its layout, the
// check words and their checksum are in formats/config_record.h).
#pragma once
#include <cstddef>
#include <cstdint>

#include "formats/config_record.h"
#include "winlib/colors.h"

constexpr size_t SETTINGS_BYTES = CONFIG_RECORD_SIZE;
constexpr size_t EDITOR_COMMAND_BYTES = CONFIG_EDITOR_COMMAND_SIZE;
constexpr size_t EDITOR_COMMAND_LIMIT = CONFIG_EDITOR_COMMAND_LIMIT;
constexpr size_t SETTINGS_FILLER_BYTES = CONFIG_FILLER_SIZE;
constexpr size_t SETTINGS_RESERVED_BYTES = CONFIG_RESERVED_SIZE;
constexpr uint8_t DEFAULT_MENU_SELECTOR = '/';

struct Settings {
    ColorSet colors;
    uint8_t menu_selector;
    char editor_command[EDITOR_COMMAND_BYTES];
    uint8_t filler[SETTINGS_FILLER_BYTES];
    uint8_t reserved[SETTINGS_RESERVED_BYTES];
    uint16_t check_word;
    uint16_t check_inverse;
};

// The settings of this run.
extern Settings settings;

// The defaults: the library's current colours, '/' as menu selector, no editor.
void settings_defaults(Settings& s);

// The stored form, field by field. Reading always leaves the editor command
// zero-terminated within its field, whatever the bytes say.
void settings_to_bytes(const Settings& s, uint8_t* out);
void settings_from_bytes(Settings& s, const uint8_t* in);

// New filler (and random bytes after the editor command's zero), the reserved bytes,
// and both check words.
void seal_settings(Settings& s);

// A menu selector the menu bar can use: a printable character other than the blank.
bool valid_menu_selector(uint8_t c);

// Start-up: defaults, the configuration file read over them (colours applied); the
// file is saved only when none was found (a first start). quiet suppresses the
// directory prompt (a batch compile never waits for a key). A save that fails here is
// not reported: with nowhere to write, the settings stay in memory for the run.
void load_settings(bool quiet);

// Seals the settings of this run and writes them to the configuration file; false (after
// the file module's message unless quiet) when it could not be written.
bool save_settings(bool quiet = false);
