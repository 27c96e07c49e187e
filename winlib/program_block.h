// The program data block: 128 bytes that belong to the installation rather than to a
// user, with the hashes of the password and of the reset code. A running program file
// cannot be rewritten, so the block lives in the file NORV.DAT beside the program.
//
// Where NORV.DAT lives: for a packaged program (a bin/ with ../share/norv) in the
// package's state directory (package_directories_of, /var/lib/norv for /usr/bin/norv),
// else in the program's own directory (/proc/self/exe), else, when that cannot be told,
// in the directory of $NORV (an absolute path taken as the program's). It is never
// looked for in the current directory or along PATH. The name is looked up exactly,
// then without regard to case; a new file is made there (its directory too, for the
// package's state directory).
//
// The layout of NORV.DAT, its check values and its reading and writing as bytes are in
// formats/program_data.h.
// The file is written with mode 0644: every user's norv reads it, only its owner
// changes it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/program_data.h"

constexpr int PROGRAM_FILE_MODE = 0644;
extern const char PROGRAM_DATA_FILE[];     // "NORV.DAT"

// What the last load found.
enum ProgramBlockState : uint8_t {
    BLOCK_NOT_LOADED = 0,
    BLOCK_LOADED,       // a sound NORV.DAT was read
    BLOCK_MISSING,      // no NORV.DAT in any of the places searched
    BLOCK_DAMAGED,      // a NORV.DAT that breaks the layout (treated as no block)
    BLOCK_UNREADABLE,   // a NORV.DAT exists but may not be read (or reading failed)
};

// Reads NORV.DAT (searching as above) into the in-memory copy. Returns 1 when the block
// is sound: then the first min(length, 128) data bytes go to destination. Else 0 and
// nothing is copied; the in-memory copy then holds a fresh block without hashes.
int load_program_block(uint8_t* destination, size_t length);
ProgramBlockState program_block_state();
// After a damaged load: the reset-code hash the file still seems to hold ("" when none).
const std::string& program_block_salvaged_reset();

// 1 when the path of NORV.DAT is known (an existing file, or the place a new one is
// made); also when it already was. 0 when there is nowhere to keep it.
int open_program_file();
// The path open_program_file settled on ("" before).
const std::string& program_file_path();

// The hashes of the in-memory copy (as loaded, or as set for the next write).
const ProgramHashes& program_block_hashes();
void set_program_block_hashes(const ProgramHashes& hashes);

// Copies min(length, 128) bytes into the data area, fills the rest with new random
// bytes, and writes the whole of NORV.DAT in one step (the old file stays whole until
// the new one is complete), with mode PROGRAM_FILE_MODE. The in-memory copy takes the
// new data even when the write fails. Returns 1 when written, 0 when not (not opened,
// or the file may not be written); nothing is shown either way.
int write_program_block(const uint8_t* source, size_t length);
// The errno of the last write_program_block that returned 0 (0 after a good one).
int program_block_write_error();

// A fresh data area: reserved bytes zero, an empty password field, an empty text,
// random filler.
void program_block_defaults(uint8_t* data);

// Fills bytes from the system's random source; false when it cannot be had.
bool program_random_bytes(void* bytes, size_t count);

// Forgets the loaded copy and the path, as at program start. Tests use it to start over;
// own_directory (when not empty) stands in for the directory of /proc/self/exe.
void program_block_reset(const std::string& own_directory = std::string());
