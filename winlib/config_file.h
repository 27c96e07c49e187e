// The configuration file: one record of the application's, stored as its raw bytes in
// NORV.CFG (formats/config_record.h). The first five bytes of the record are the
// ColorSet.
//
// Where the file is looked for, in this order: the current directory (only a file of
// the user's or root's that no one else may write, not reached through another user's
// link; any other is passed over), the user's configuration directory
// ($XDG_CONFIG_HOME/norv, else ~/.config/norv), the directory of the program (for a
// packaged program the system-wide directory of package_directories_of instead, e.g.
// /etc/norv), share/norv beside the program's bin directory, each PATH directory.
// Loading writes only to complete a short file where it lies. A file found where the
// user may not write is read there, and a save goes to the user's configuration
// directory (unless the user already has a file there, which is then read instead);
// when no file is found (and the directory prompt, where there is one, is given up)
// the first save creates the file there.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Reads the configuration file into record (size bytes, holding the caller's defaults
// on entry): the bytes the file supplies replace the defaults; a file shorter than the
// record is completed on disk at once. When apply_colors is nonzero, current_colors is
// set from the record's first five bytes afterwards (also when no file was found).
// Returns record when a file was found and read, else nullptr. The directory prompt
// (config_directory_prompt) is offered only when may_prompt is set and a terminal is
// in use; help_topic is the prompt's help.
uint8_t* load_config_file(const char* name, uint8_t* record, size_t size, int apply_colors,
                          const char* help_topic, bool may_prompt = true);

// Writes the record (of the size given to load_config_file) to the configuration path
// in one step (the old file stays whole until the new one is complete). Returns 1 on
// success; else 0, after the message "Unable to write configuration file" with the path
// when report is set.
int save_config_file(const uint8_t* record, bool report = true);

// The full name the file was read from or will be written to ("" before loading).
const std::string& config_file_path();
// Number of bytes the last load read from the file (0 when none was found).
size_t config_file_bytes_read();

// $XDG_CONFIG_HOME/norv when XDG_CONFIG_HOME is an absolute path, else ~/.config/norv;
// "" when there is no home directory.
std::string user_config_directory();

// The configuration file's name for a program name: up to its first '.', then ".CFG",
// upper-cased ("norv" and "NORV.EXE" give "NORV.CFG").
std::string config_file_name(const char* name);

// The directory prompt, installed by the prompt module. Called with the translated
// prompt text, the help topic and the directory typed on the previous pass (kept in
// directory); returns false when the user gives up (Esc or an empty entry).
extern bool (*config_directory_prompt)(const char* prompt, const char* help_topic,
                                       std::string& directory);
