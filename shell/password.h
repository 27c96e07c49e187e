// The password that guards the Utilities commands, the Set Password command, and the
// reset of a forgotten password from the command line.
//
// The password is kept only as a salted slow hash (yescrypt through crypt(3)) in
// NORV.DAT; an entry is checked by hashing it with the stored setting. The reset code
// of an installation is a random text made when the first password is stored, shown
// once to the person who stores it and kept only as a hash as well.
#pragma once
#include <cstddef>
#include <string>

constexpr int SECRET_LINE_MAX = 19;          // characters of a password
constexpr size_t SECRET_LINE_BYTES = SECRET_LINE_MAX + 1;
constexpr size_t RESET_CODE_LETTERS = 12;   // shown in three groups of four

// Set once the right password was given (or none is stored); stays set for the run.
extern bool access_granted;

// Start-up: reads NORV.DAT (load_program_block) into the password's working copy. The
// operations below do it themselves when it has not been done.
void load_password_data();
// Forgets the working copy and the granted flag, as at program start (tests).
void forget_password_data();

// True when a password is in force.
bool password_is_set();

// True when access is granted: at once when it already was or no password is stored,
// else after the right entry. A wrong entry shows "Incorrect Password; Access Denied.".
bool check_password();

// The Set Password command.
void set_password();

// A masked one-line prompt of up to 19 characters, centred over the main window.
// buffer holds at least SECRET_LINE_BYTES; it is emptied first. True when the entry
// ended with Enter and is not empty.
bool ask_secret_line(char* buffer, const char* prompt, const char* help_topic);

// The hash of a secret with a new random salt; false when no salt or hash can be had.
bool make_secret_hash(const char* secret, std::string* hash);
// True when secret hashes to the stored hash (compared in constant time).
bool secret_matches(const char* secret, const std::string& hash);

// The reset from the command line: when the database name, read backwards, is this
// installation's reset code (blanks and dashes between the groups do not count, nor
// the case of the letters), the password is removed. Returns 0 when it was removed,
// 1 when it could not be written, -1 when the name is not the reset code.
int reset_password_with_code(const char* database_name);
// Start-up step 3: does the above, and ends the program at once when the name was the
// code: status 0 when the password was removed, 1 (with a line on standard error) when
// NORV.DAT could not be written. Returns only when the name is not the reset code.
void password_reset_from_command_line(const char* database_name);

// A new reset code "XXXX-XXXX-XXXX" from an alphabet without look-alike characters.
bool make_reset_code(std::string* code);
// The code as it is hashed: letters only, upper case; "" when it cannot be a code.
std::string normalize_reset_code(const std::string& text);
