/*
 * Builds the bytes of NORV.DAT from a data area and two hashes, and takes them apart again.
 * Building and parsing share one CRC routine, used once for the data area and once for the
 * extension with its tag, lengths and hashes. The hashes vary in length, so parsing walks from one
 * length field to the next and tests each length before reading past it.
 */
#include "formats/program_data.h"

#include <algorithm>
#include <cstring>

#include "formats/byte_order.h"

// Exactly 15 characters with no terminating zero, so it has to be compared and copied by count.
const uint8_t PROGRAM_MARKER[PROGRAM_MARKER_BYTES] = {'N', 'O', 'R', 'V', '-', 'D', 'A', 'T',
                                                      'A', '-', 'B', 'L', 'O', 'C', 'K'};
const uint8_t PROGRAM_EXTENSION_TAG[4] = {'N', 'V', 'H', '1'};

namespace {

void append_u16(std::string& out, uint16_t value) {
    char bytes[2];
    put_u16(bytes, value);
    out.append(bytes, sizeof bytes);
}

// A stored hash: printable ASCII without blanks, starting with '$' (or empty).
bool valid_hash_text(const std::string& text) {
    // Empty passes because a missing password or reset code is stored as length 0.
    if (text.empty()) return true;
    if (text[0] != '$') return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        unsigned char u = static_cast<unsigned char>(c);
        return u > 32 && u < 127;
    });
}

}  // namespace

// The reset-code hash of a file that fails its checks, when its lengths still hold
// together and the hash has the form of one; "" otherwise. It is only ever compared
// with the hash of a typed reset code, so a damaged file can still be reset with the
// right code (a damaged hash simply matches nothing).
std::string salvage_reset_hash(const std::string& bytes) {
    const size_t size = bytes.size();
    // The minimum of 155 bytes is a file with two empty hashes; it makes the read of the first
    // length at offset 149 safe from running past the end.
    if (size < PROGRAM_FILE_MIN_BYTES || size > PROGRAM_FILE_MAX_BYTES) return "";
    const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data());
    size_t at = PROGRAM_PASSWORD_HASH_OFFSET - 2;
    size_t password_length = get_u16(p + at);
    at += 2;
    // The 4 bytes are the reset hash's length and the closing check value, so the next get_u16
    // stays inside the file.
    if (password_length > PROGRAM_HASH_LIMIT || at + password_length + 4 > size) return "";
    at += password_length;
    size_t reset_length = get_u16(p + at);
    at += 2;
    // The lengths must account for the file to the last byte: with no password and a 10-byte reset
    // hash, 153 + 10 + 2 = 165. Unlike in parsing, length 0 is refused here, as there is no hash
    // to return.
    if (reset_length == 0 || reset_length > PROGRAM_HASH_LIMIT || at + reset_length + 2 != size)
        return "";
    std::string reset(bytes, at, reset_length);
    return valid_hash_text(reset) ? reset : "";
}

// Works bit by bit from the highest bit down, without a table. A count of 0 returns the start
// value FFFFh.
uint16_t program_block_check(const uint8_t* bytes, size_t count) {
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < count; ++i) {
        // The byte enters at the top of the register; each of the eight shifts then applies the
        // polynomial when a 1 bit falls out.
        crc = uint16_t(crc ^ (bytes[i] << 8));
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
    }
    return crc;
}

std::string build_program_data_file(const ProgramDataFile& file) {
    std::string out(reinterpret_cast<const char*>(PROGRAM_MARKER), PROGRAM_MARKER_BYTES);
    out.append(reinterpret_cast<const char*>(file.data), PROGRAM_DATA_BYTES);
    append_u16(out, program_block_check(file.data, PROGRAM_DATA_BYTES));
    // Cut to 255 so that the stored length never exceeds what parse_program_data_file accepts.
    std::string password = file.hashes.password.substr(0, PROGRAM_HASH_LIMIT);
    std::string reset = file.hashes.reset.substr(0, PROGRAM_HASH_LIMIT);
    out.append(reinterpret_cast<const char*>(PROGRAM_EXTENSION_TAG), sizeof PROGRAM_EXTENSION_TAG);
    append_u16(out, uint16_t(password.size()));
    out += password;
    append_u16(out, uint16_t(reset.size()));
    out += reset;
    // Taken only after the last hash is in place, since appending may move the string's buffer.
    // The check is computed before append_u16 adds its own two bytes, so it does not cover itself.
    const uint8_t* p = reinterpret_cast<const uint8_t*>(out.data());
    append_u16(out, program_block_check(p + PROGRAM_EXTENSION_OFFSET,
                                   out.size() - PROGRAM_EXTENSION_OFFSET));
    return out;
}

// out may be null when only the verdict is wanted. It is written after every test has passed, so a
// rejected file leaves it untouched.
bool parse_program_data_file(const std::string& bytes, ProgramDataFile* out) {
    const size_t size = bytes.size();
    if (size < PROGRAM_FILE_MIN_BYTES || size > PROGRAM_FILE_MAX_BYTES) return false;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data());
    if (std::memcmp(p, PROGRAM_MARKER, PROGRAM_MARKER_BYTES) != 0) return false;
    if (program_block_check(p + PROGRAM_DATA_OFFSET, PROGRAM_DATA_BYTES) !=
        get_u16(p + PROGRAM_CHECK_OFFSET))
        return false;
    if (std::memcmp(p + PROGRAM_EXTENSION_OFFSET, PROGRAM_EXTENSION_TAG,
                    sizeof PROGRAM_EXTENSION_TAG) != 0)
        return false;

    size_t at = PROGRAM_PASSWORD_HASH_OFFSET - 2;
    size_t password_length = get_u16(p + at);
    at += 2;
    // Room for the hash, the second length and the check value.
    if (password_length > PROGRAM_HASH_LIMIT || at + password_length + 4 > size) return false;
    std::string password(bytes, at, password_length);
    at += password_length;
    size_t reset_length = get_u16(p + at);
    at += 2;
    if (reset_length > PROGRAM_HASH_LIMIT || at + reset_length + 2 != size) return false;
    std::string reset(bytes, at, reset_length);
    at += reset_length;
    // at now stands on the closing check value, which makes it the end of the checked range as
    // well.
    if (program_block_check(p + PROGRAM_EXTENSION_OFFSET, at - PROGRAM_EXTENSION_OFFSET) !=
        get_u16(p + at))
        return false;
    // A matching check value does not prove the hashes' form, because building computes it over
    // whatever text it is given.
    if (!valid_hash_text(password) || !valid_hash_text(reset)) return false;

    if (out != nullptr) {
        std::memcpy(out->data, p + PROGRAM_DATA_OFFSET, PROGRAM_DATA_BYTES);
        out->hashes.password = std::move(password);
        out->hashes.reset = std::move(reset);
    }
    return true;
}
