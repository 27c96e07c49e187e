#include "shell/password.h"

#include <algorithm>
#include <crypt.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "shell/notes.h"
#include "shell/program.h"
#include "winlib/colors.h"
#include "winlib/message.h"
#include "winlib/program_block.h"
#include "winlib/prompt.h"
#include "winlib/window.h"

bool access_granted = false;

namespace {

constexpr char DELETE_WORD[] = "<DELETE>";
// Letters and digits that cannot be taken for one another (no I, L, O, 0 or 1).
constexpr char RESET_ALPHABET[] = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
constexpr size_t RESET_ALPHABET_SIZE = sizeof RESET_ALPHABET - 1;

// The password's working copy of the program data block.
struct PasswordData {
    bool loaded = false;
    bool locked = false;        // NORV.DAT exists but could not be read: nothing is granted
    bool damaged = false;       // NORV.DAT exists but fails its checks: locked as well
    uint8_t data[PROGRAM_DATA_BYTES] = {};
    std::string hash;           // empty: no password
    std::string reset_hash;     // empty: no reset code made yet
};

PasswordData& pw() {
    static PasswordData d;
    return d;
}

void ensure_loaded() {
    if (!pw().loaded) load_password_data();
}

void wipe(void* bytes, size_t count) { explicit_bzero(bytes, count); }

void wipe(std::string& text) {
    if (!text.empty()) explicit_bzero(text.data(), text.size());
    text.clear();
}

// A buffer for a secret that is wiped when it goes.
struct SecretBuffer {
    char text[SECRET_LINE_BYTES] = {};
    ~SecretBuffer() { wipe(text, sizeof text); }
};

// The password field carries no password: length 0, random bits and filler.
void blank_password_field(uint8_t* data) {
    uint8_t* field = data + PASSWORD_FIELD_OFFSET;
    if (!program_random_bytes(field, PASSWORD_FIELD_BYTES))
        for (size_t i = 0; i < PASSWORD_FIELD_BYTES; ++i) field[i] = uint8_t(std::rand() >> 4);
    field[0] &= 0xC0;
}

// The bytes that are carried: up to and including the zero that ends the text at 46.
size_t carried_length(const uint8_t* data) {
    const uint8_t* text = data + PROGRAM_TEXT_OFFSET;
    const size_t room = PROGRAM_DATA_BYTES - PROGRAM_TEXT_OFFSET;
    const void* zero = std::memchr(text, 0, room);
    if (zero == nullptr) return PROGRAM_DATA_BYTES;
    return PROGRAM_TEXT_OFFSET + size_t(static_cast<const uint8_t*>(zero) - text) + 1;
}

// Writes the working copy to NORV.DAT; false (and nothing said) when it cannot be.
bool store_password_data() {
    PasswordData& d = pw();
    blank_password_field(d.data);
    if (!open_program_file()) return false;
    set_program_block_hashes(ProgramHashes{d.hash, d.reset_hash});
    return write_program_block(d.data, carried_length(d.data)) == 1;
}

void show_lines(const char* first, const char* second = nullptr, const char* third = nullptr,
                const char* fourth = nullptr) {
    const char* lines[] = {first, second, third, fourth, nullptr};
    show_message(lines);
}

std::string data_file_name() {
    return program_file_path().empty() ? PROGRAM_DATA_FILE : program_file_path();
}

// The idle handler in force around the reset code's notice, run without its power to
// end the wait.
IdleHandler notice_idle = nullptr;
int idle_that_keeps_waiting() {
    if (notice_idle != nullptr) notice_idle();
    return 1;
}

// Shows a new reset code once, with how it is used. The notice stays until a key is
// pressed: a quiz's time limit running out meanwhile does not close it unread (the
// clock goes on, and the quiz ends after it).
void show_reset_code(const std::string& code) {
    std::string reversed(code.rbegin(), code.rend());
    std::string first = "Password reset code: " + code;
    std::string fourth = "with the code written backwards: norv " + reversed;
    const char* lines[] = {first.c_str(), "Keep it in a safe place: it is never shown again.",
                           "To remove a forgotten password, start the program", fourth.c_str(),
                           nullptr};
    IdleHandler idle = set_idle_handler(nullptr);
    notice_idle = idle;
    if (idle != nullptr) set_idle_handler(idle_that_keeps_waiting);
    show_message_titled(lines, "Password Reset Code");
    set_idle_handler(idle);
    notice_idle = nullptr;
    wipe(first);
    wipe(fourth);
    wipe(reversed);
}

}  // namespace

void load_password_data() {
    PasswordData& d = pw();
    if (!load_program_block(d.data, PROGRAM_DATA_BYTES)) program_block_defaults(d.data);
    const ProgramHashes& hashes = program_block_hashes();
    d.hash = hashes.password;
    d.reset_hash = hashes.reset;
    d.damaged = program_block_state() == BLOCK_DAMAGED;
    d.locked = program_block_state() == BLOCK_UNREADABLE || d.damaged;
    // A damaged file still names its reset code where that part is whole.
    if (d.damaged) d.reset_hash = program_block_salvaged_reset();
    d.loaded = true;
}

void forget_password_data() {
    wipe(pw().hash);
    wipe(pw().reset_hash);
    pw() = PasswordData{};
    access_granted = false;
}

bool password_is_set() {
    ensure_loaded();
    return pw().locked || !pw().hash.empty();
}

bool make_secret_hash(const char* secret, std::string* hash) {
    if (secret == nullptr || hash == nullptr) return false;
    uint8_t salt[32];
    if (!program_random_bytes(salt, sizeof salt)) return false;
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    const char* made = crypt_gensalt_rn("$y$", 0, reinterpret_cast<const char*>(salt), sizeof salt,
                                        setting, sizeof setting);
    wipe(salt, sizeof salt);
    if (made == nullptr || setting[0] == '*') return false;
    std::unique_ptr<crypt_data> work(new (std::nothrow) crypt_data{});
    if (!work) return false;
    const char* out = crypt_r(secret, setting, work.get());
    bool ok = out != nullptr && out[0] == '$' && std::strlen(out) <= PROGRAM_HASH_LIMIT;
    if (ok) *hash = out;
    wipe(work.get(), sizeof(crypt_data));
    return ok;
}

bool secret_matches(const char* secret, const std::string& hash) {
    if (secret == nullptr || hash.empty() || hash[0] != '$') return false;
    std::unique_ptr<crypt_data> work(new (std::nothrow) crypt_data{});
    if (!work) return false;
    const char* out = crypt_r(secret, hash.c_str(), work.get());
    bool same = false;
    if (out != nullptr && out[0] != '*' && std::strlen(out) == hash.size()) {
        unsigned char difference = 0;
        for (size_t i = 0; i < hash.size(); ++i)
            difference |= static_cast<unsigned char>(out[i] ^ hash[i]);
        same = difference == 0;
    }
    wipe(work.get(), sizeof(crypt_data));
    return same;
}

bool ask_secret_line(char* buffer, const char* prompt, const char* help_topic) {
    buffer[0] = '\0';
    int length = std::max(int(std::strlen(prompt)), SECRET_LINE_MAX);
    int row = main_window != nullptr ? main_window->row + (main_window->height - 3) / 2
                                     : (int(screen_rows) - 5) / 2;
    int column = (int(screen_columns) - length - 6) / 2;
    Window* window = open_window(0, row, column, length + 4, 3, current_colors.interior,
                                 current_colors.border);
    if (window == nullptr) fail_out_of_memory();
    set_window_title(window, prompt);
    // A modal prompt: the status line's clock pauses while it is open.
    uint8_t had_prompt = dialog_flags & DLG_PROMPT;
    dialog_flags |= DLG_PROMPT;
    KeyCode key = edit_field_masked(window, 1, 1, buffer, SECRET_LINE_MAX, help_topic, nullptr, '*');
    if (!had_prompt) dialog_flags &= uint8_t(~DLG_PROMPT);
    close_window(window);
    return key == KC_ENTER && buffer[0] != '\0';
}

bool check_password() {
    if (access_granted) return true;
    ensure_loaded();
    PasswordData& d = pw();
    if (!d.locked && d.hash.empty()) {
        access_granted = true;
        return true;
    }
    if (d.damaged) {
        // Failing closed: a file that does not check says nothing about the password.
        std::string name = data_file_name();
        show_lines("The password file is damaged:", name.c_str(),
                   "The Utilities stay locked until the reset code is given",
                   "or the file is removed.");
        return false;
    }
    SecretBuffer entry;
    if (!ask_secret_line(entry.text, "Enter Password", "~~Entering the Password")) return false;
    if (!d.locked && secret_matches(entry.text, d.hash)) {
        access_granted = true;
        return true;
    }
    show_lines("Incorrect Password; Access Denied.");
    return false;
}

void set_password() {
    if (!check_password()) return;
    SecretBuffer entry, confirmation;
    for (;;) {
        if (!ask_secret_line(entry.text, "Enter New Password or <DELETE>",
                             "~~Entering a New Password"))
            return;
        if (!ask_secret_line(confirmation.text, "Confirm New Password or <DELETE>",
                             "~~Confirming a New Password"))
            return;
        if (std::strcmp(entry.text, confirmation.text) == 0) break;
        show_lines("New password not confirmed!", "Password has not been changed.");
    }

    bool deleting = std::strcmp(entry.text, DELETE_WORD) == 0;
    std::string new_hash;
    std::string code;
    std::string new_reset;
    PasswordData& d = pw();
    if (!deleting) {
        bool made = make_secret_hash(entry.text, &new_hash);
        if (made && d.reset_hash.empty())
            made = make_reset_code(&code) && make_secret_hash(normalize_reset_code(code).c_str(),
                                                               &new_reset);
        if (!made) {
            wipe(code);
            show_lines("The password cannot be stored on this system.",
                       "Password has not been changed.");
            return;
        }
    }
    show_note(deleting ? "Deleting password..." : "Password accepted... Saving", false);

    // In force for this run whatever becomes of the write.
    d.hash = new_hash;
    std::string old_reset = d.reset_hash;
    if (!new_reset.empty()) d.reset_hash = new_reset;
    bool written = store_password_data();
    if (!written && !new_reset.empty()) {
        // A code that never reached the file is worth nothing: a later write makes and
        // shows a new one.
        d.reset_hash = old_reset;
        set_program_block_hashes(ProgramHashes{d.hash, d.reset_hash});
    }

    if (!written) {
        remove_notes();
        int reason = program_block_write_error();
        std::string name = data_file_name();
        std::string why = reason != 0 ? std::strerror(reason) : "it cannot be written";
        show_lines("The password could not be saved:", name.c_str(), why.c_str(),
                   "The change holds only until the program ends.");
        wipe(code);
        return;
    }
    show_note("Password saved", true);
    if (!code.empty()) show_reset_code(code);
    wipe(code);
}

bool make_reset_code(std::string* code) {
    std::string out;
    while (out.size() < RESET_CODE_LETTERS + 2) {
        uint8_t bytes[32];
        if (!program_random_bytes(bytes, sizeof bytes)) return false;
        for (uint8_t b : bytes) {
            // Bytes beyond the last whole round of the alphabet are skipped, so that
            // every letter is equally likely.
            if (b >= 256 - 256 % RESET_ALPHABET_SIZE) continue;
            if (out.size() == 4 || out.size() == 9) out += '-';
            out += RESET_ALPHABET[b % RESET_ALPHABET_SIZE];
            if (out.size() == RESET_CODE_LETTERS + 2) break;
        }
        wipe(bytes, sizeof bytes);
    }
    *code = out;
    wipe(out);
    return true;
}

std::string normalize_reset_code(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '-' || c == ' ') continue;
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        if (std::strchr(RESET_ALPHABET, c) == nullptr || c == '\0') return "";
        out += c;
        if (out.size() > RESET_CODE_LETTERS) return "";
    }
    return out.size() == RESET_CODE_LETTERS ? out : "";
}

int reset_password_with_code(const char* database_name) {
    if (database_name == nullptr) return -1;
    std::string name = database_name;
    std::string code = normalize_reset_code(std::string(name.rbegin(), name.rend()));
    if (code.empty()) return -1;
    ensure_loaded();
    PasswordData& d = pw();
    // An unreadable file is never reset; a damaged one is, with the code it still holds.
    bool match = (!d.locked || d.damaged) && secret_matches(code.c_str(), d.reset_hash);
    wipe(code);
    if (!match) return -1;
    wipe(d.hash);
    if (!store_password_data()) return 1;
    d.locked = d.damaged = false;
    return 0;
}

void password_reset_from_command_line(const char* database_name) {
    int result = reset_password_with_code(database_name);
    if (result < 0) return;
    if (result > 0) {
        std::fprintf(stderr, "The password could not be removed: %s cannot be written\n",
                     program_file_path().empty() ? PROGRAM_DATA_FILE : program_file_path().c_str());
        std::fflush(stderr);
        std::exit(1);
    }
    std::exit(0);
}
