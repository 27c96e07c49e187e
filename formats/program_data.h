// NORV.DAT, the program data block of an installation, as bytes.
//
// Layout of NORV.DAT (little-endian; the file is exactly as long as its fields):
//   offset      size
//   0           15   marker "NORV-DATA-BLOCK"
//   15          128  data area
//                      0-25   reserved, carried along as read
//                      26-45  password field: byte 0 bits 0-5 length (always 0 here,
//                             the password itself is kept only as a hash), bits 6-7 and
//                             bytes 1-19 random
//                      46-    reserved text ended by a zero byte, carried along
//                      after  filler, new random bytes at every write
//   143         2    check value of the data area
//   145         4    extension tag "NVH1"
//   149         2    length P of the password hash (0: no password), at most 255
//   151         P    password hash: a crypt(3) setting string, printable ASCII
//   151+P       2    length R of the reset-code hash, at most 255
//   153+P       R    reset-code hash, the same form
//   153+P+R     2    check value of bytes 145 to 152+P+R
// Check values: CRC-16 with polynomial 1021h, start value FFFFh, no reflection.
// A file that breaks any of these rules (one flipped bit in the marker, the data area
// with its filler, the tag, a length, a hash or a check value) is damaged. A damaged
// file is no block, but it is not taken for "no password" either: the password guard
// keeps the Utilities locked until the reset code is given or the file is removed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t PROGRAM_MARKER_BYTES = 15;
constexpr size_t PROGRAM_DATA_BYTES = 128;
constexpr size_t PROGRAM_BLOCK_BYTES = 130;          // data area and check value
constexpr size_t PASSWORD_FIELD_OFFSET = 26;
constexpr size_t PASSWORD_FIELD_BYTES = 20;
constexpr size_t PROGRAM_TEXT_OFFSET = 46;
constexpr size_t PROGRAM_HASH_LIMIT = 255;
constexpr size_t PROGRAM_EXTENSION_OFFSET = PROGRAM_MARKER_BYTES + PROGRAM_BLOCK_BYTES;
constexpr size_t PROGRAM_FILE_MIN_BYTES = PROGRAM_EXTENSION_OFFSET + 4 + 2 + 2 + 2;
constexpr size_t PROGRAM_FILE_MAX_BYTES = PROGRAM_FILE_MIN_BYTES + 2 * PROGRAM_HASH_LIMIT;

extern const uint8_t PROGRAM_MARKER[PROGRAM_MARKER_BYTES];   // "NORV-DATA-BLOCK"
extern const uint8_t PROGRAM_EXTENSION_TAG[4];                // "NVH1"
constexpr size_t PROGRAM_DATA_OFFSET = PROGRAM_MARKER_BYTES;
constexpr size_t PROGRAM_CHECK_OFFSET = PROGRAM_DATA_OFFSET + PROGRAM_DATA_BYTES;
constexpr size_t PROGRAM_PASSWORD_HASH_OFFSET = PROGRAM_EXTENSION_OFFSET + 4 + 2;

// The two hashes kept after the block.
struct ProgramHashes {
    std::string password;   // empty: no password
    std::string reset;      // empty: no reset code made yet
};

// What NORV.DAT holds: the data area and the hashes.
struct ProgramDataFile {
    uint8_t data[PROGRAM_DATA_BYTES];
    ProgramHashes hashes;
};

// The layout as bytes and back. parse checks every length, the tag and both check
// values; false for anything else.
uint16_t program_block_check(const uint8_t* bytes, size_t count);
std::string build_program_data_file(const ProgramDataFile& file);
bool parse_program_data_file(const std::string& bytes, ProgramDataFile* out);
// The reset-code hash of a file that fails its checks, when its lengths still hold
// together and the hash has the form of one; "" otherwise.
std::string salvage_reset_hash(const std::string& bytes);
