// The password: the check, Set Password with its confirmation and <DELETE>, the masked
// prompt, what NORV.DAT keeps of it, the reset code, and the files that are damaged,
// unreadable or may not be written. On the in-memory screen, in a sandbox whose own/
// directory stands in for the program's.
#include "shell/password.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "shell/program.h"
#include "tests/harness/sandbox.h"
#include "tests/winlib/ui_probe.h"
#include "platform/fileio.h"
#include "winlib/program_block.h"

namespace fs = std::filesystem;

namespace {

using namespace probe;

std::string screen_text(const Screen& s) {
    std::string out;
    for (int r = 0; r < screen_rows; ++r) out += text_of(s, r, 0, screen_columns) + "\n";
    return out;
}

bool shows(const Screen& s, const std::string& text) {
    return screen_text(s).find(text) != std::string::npos;
}

std::vector<int> typed(const std::string& text, bool enter = true) {
    std::vector<int> keys(text.begin(), text.end());
    if (enter) keys.push_back(KC_ENTER);
    return keys;
}

std::vector<int> join(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The screen of the first wait that shows text, or null.
const Screen* wait_showing(const std::string& text) {
    for (const Screen& s : waits.screens)
        if (shows(s, text)) return &s;
    return nullptr;
}

std::string extract_code(const Screen& s) {
    std::string all = screen_text(s);
    size_t at = all.find("Password reset code: ");
    if (at == std::string::npos) return "";
    return all.substr(at + 21, 14);
}

Sandbox* current_box = nullptr;

std::string own_dir() { return current_box->root + "/own"; }
std::string data_file() { return own_dir() + "/NORV.DAT"; }

// A new start of the program: nothing granted, NORV.DAT read again.
void restart() {
    forget_password_data();
    program_block_reset(own_dir());
    load_password_data();
}

void script(std::vector<std::vector<int>> steps) {
    waits = Waits{};
    waits.steps = std::move(steps);
}

// Sets a first password through the command; returns the reset code shown.
std::string first_password(const std::string& password) {
    script({join(typed(password), typed(password)), {' '}, {' '}});
    set_password();
    const Screen* box = wait_showing("Password reset code: ");
    return box ? extract_code(*box) : "";
}

class Password : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        sandbox_open(box);
        current_box = &box;
        fs::create_directory(own_dir());
        unsetenv("NORV");
        set_idle_handler(at_wait);
        waits = Waits{};
        restart();
    }
    void TearDown() override {
        reset_file_ops();
        forget_password_data();
        program_block_reset();
        sandbox_close(box);
        current_box = nullptr;
        ScreenTest::TearDown();
    }
    Sandbox box;
};

TEST_F(Password, NoPasswordMeansNoPrompt) {
    EXPECT_FALSE(password_is_set());
    EXPECT_TRUE(check_password());
    EXPECT_TRUE(access_granted);
    EXPECT_TRUE(waits.screens.empty());   // nothing waited for a key
    EXPECT_FALSE(fs::exists(data_file()));
}

TEST_F(Password, SetCheckedOncePerRunAndKeptOnlyAsAHash) {
    std::string code = first_password("Secret");
    ASSERT_TRUE(wait_showing("Password saved"));
    EXPECT_TRUE(wait_showing("Keep it in a safe place: it is never shown again."));
    ASSERT_EQ(code.size(), 14u);
    EXPECT_EQ(code[4], '-');
    EXPECT_EQ(code[9], '-');
    EXPECT_EQ(normalize_reset_code(code).size(), 12u);
    ASSERT_TRUE(fs::exists(data_file()));

    // Nothing in the file gives the password back: not its text in any case, and the
    // password field in the block says length 0; the stored hash verifies it.
    const std::string bytes = read_bytes(data_file());
    for (const char* text : {"Secret", "SECRET", "secret", "terceS"})
        EXPECT_EQ(bytes.find(text), std::string::npos) << text;
    EXPECT_EQ(bytes.find(normalize_reset_code(code)), std::string::npos);
    ProgramDataFile f{};
    ASSERT_TRUE(parse_program_data_file(bytes, &f));
    EXPECT_EQ(f.data[PASSWORD_FIELD_OFFSET] & 63, 0);
    EXPECT_EQ(f.hashes.password.rfind("$y$", 0), 0u);
    EXPECT_TRUE(secret_matches("Secret", f.hashes.password));
    EXPECT_FALSE(secret_matches("secret", f.hashes.password));
    EXPECT_TRUE(secret_matches(normalize_reset_code(code).c_str(), f.hashes.reset));
    // Salted: the same password hashes differently each time.
    std::string again;
    ASSERT_TRUE(make_secret_hash("Secret", &again));
    EXPECT_NE(again, f.hashes.password);

    // The next start: the case of the letters counts; the right entry is asked once.
    restart();
    EXPECT_TRUE(password_is_set());
    script({typed("secret"), {' '}});
    EXPECT_FALSE(check_password());
    EXPECT_TRUE(wait_showing("Incorrect Password; Access Denied."));
    EXPECT_FALSE(access_granted);

    script({typed("Secret")});
    EXPECT_TRUE(check_password());
    script({typed("wrong")});
    EXPECT_TRUE(check_password());
    EXPECT_TRUE(waits.screens.empty());
    EXPECT_EQ(mem_console_pending(), 0);

    // Esc at the prompt: no access and no message.
    restart();
    script({{'S', KC_ESC}});
    EXPECT_FALSE(check_password());
    EXPECT_EQ(wait_showing("Incorrect Password"), nullptr);

    // Changing it later shows no new reset code: the first one stays valid.
    restart();
    script({typed("Secret"), join(typed("Other"), typed("Other")), {' '}, {' '}});
    set_password();
    EXPECT_TRUE(wait_showing("Password saved"));
    EXPECT_EQ(wait_showing("Password reset code"), nullptr);
    restart();
    ASSERT_EQ(parse_program_data_file(read_bytes(data_file()), &f), true);
    EXPECT_TRUE(secret_matches("Other", f.hashes.password));
    EXPECT_TRUE(secret_matches(normalize_reset_code(code).c_str(), f.hashes.reset));
}

// An idle handler that, like a quiz whose time has run out, asks every wait to end:
// only once the reset code's notice is up (the prompts before it take their keys).
int notice_waits = 0;
int ending_at_the_notice() {
    at_wait();
    if (!shows(waits.screens.back(), "Password reset code: ")) return 1;
    if (++notice_waits == 3) mem_console_push_keys({' '});
    return 0;
}

TEST_F(Password, TheResetCodeNoticeHasATitleOfItsOwnAndWaitsForAKey) {
    notice_waits = 0;
    set_idle_handler(ending_at_the_notice);
    // The two entries and the "Password saved" note; the notice's key comes only at
    // its third wait.
    script({join(typed("Secret"), typed("Secret")), {' '}});
    mem_console_set_idle_rounds(10);
    set_password();
    mem_console_set_idle_rounds(0);
    const Screen* box = wait_showing("Password reset code: ");
    ASSERT_NE(box, nullptr);
    // The frame row above the first line carries the notice's own title.
    std::string all = screen_text(*box);
    EXPECT_NE(all.find(" Password Reset Code "), std::string::npos) << all;
    EXPECT_EQ(all.find("Problem"), std::string::npos) << all;
    // Asked to end, the notice stayed until a key came.
    EXPECT_EQ(notice_waits, 3);
    EXPECT_EQ(mem_console_pending(), 0);
}

uint8_t flags_at_wait = 0;
int recording_flags() {
    flags_at_wait |= dialog_flags;
    return at_wait();
}

TEST_F(Password, ThePasswordPromptIsModal) {
    // The bit that pauses the status line's clock is set while the prompt waits, and
    // cleared after it.
    flags_at_wait = 0;
    set_idle_handler(recording_flags);
    script({typed("x")});
    char entry[SECRET_LINE_BYTES];
    EXPECT_TRUE(ask_secret_line(entry, "Enter Password", "~~Entering the Password"));
    EXPECT_EQ(flags_at_wait & DLG_PROMPT, DLG_PROMPT);
    EXPECT_EQ(dialog_flags & DLG_PROMPT, 0);
}

TEST_F(Password, NotesWhileSavingAndAMismatchAsksBothAgain) {
    // The note of step 5 is on screen while NORV.DAT is written.
    static Screen during_write;
    file_ops.rename = [](const char* from, const char* to) {
        during_write = snapshot();
        return ::rename(from, to);
    };
    script({join(typed("abc"), typed("abd")), join({' '}, join(typed("xyz"), typed("xyz"))), {' '},
            {' '}});
    set_password();
    reset_file_ops();
    const Screen* mismatch = wait_showing("New password not confirmed!");
    ASSERT_TRUE(mismatch);
    EXPECT_TRUE(shows(*mismatch, "Password has not been changed."));
    EXPECT_TRUE(shows(during_write, "Password accepted... Saving"));
    restart();
    script({typed("abc")});
    EXPECT_FALSE(check_password());
    script({typed("xyz")});
    EXPECT_TRUE(check_password());

    // <DELETE> typed twice removes it: a later check asks nothing, also after a restart.
    file_ops.rename = [](const char* from, const char* to) {
        during_write = snapshot();
        return ::rename(from, to);
    };
    script({join(typed("<DELETE>"), typed("<DELETE>")), {' '}});
    set_password();
    reset_file_ops();
    EXPECT_TRUE(shows(during_write, "Deleting password..."));
    EXPECT_TRUE(wait_showing("Password saved"));
    restart();
    EXPECT_FALSE(password_is_set());
    script({});
    EXPECT_TRUE(check_password());
    EXPECT_TRUE(waits.screens.empty());
}

TEST_F(Password, MaskedPromptGeometryAndNineteenCharacters) {
    main_window = open_window(0, 3, 0, 78, 16, current_colors.interior, current_colors.border);
    ASSERT_NE(main_window, nullptr);
    char buffer[SECRET_LINE_BYTES];
    // Twenty typed: the last one lands on the nineteenth place.
    script({join(typed("ABCDEFGHIJKLMNOPQRST", false), {KC_F1, KC_ENTER})});
    EXPECT_TRUE(ask_secret_line(buffer, "Enter Password", "~~Entering the Password"));
    EXPECT_STREQ(buffer, "ABCDEFGHIJKLMNOPQRT");
    ASSERT_EQ(help_seen().topics, std::vector<std::string>{"~~Entering the Password"});
    const Screen& s = help_seen().screens[0];
    // Interior 23 x 3: frame at row 3 + (16 - 3) / 2 = 9, column (80 - 19 - 6) / 2 = 27.
    EXPECT_EQ(cell_char(cell_of(s, 9, 27)), 0xD5);
    EXPECT_EQ(cell_char(cell_of(s, 9, 51)), 0xB8);
    EXPECT_EQ(cell_char(cell_of(s, 13, 27)), 0xD4);
    EXPECT_NE(text_of(s, 9, 28, 23).find("Enter Password"), std::string::npos);
    EXPECT_EQ(text_of(s, 11, 29, 19), std::string(19, '*'));
    EXPECT_TRUE(run_has_attr(s, 11, 29, 19, current_colors.menu_bar));
    EXPECT_EQ(screen_text(s).find("ABC"), std::string::npos);

    // Empty, or left with Esc: false.
    script({{KC_ENTER}});
    EXPECT_FALSE(ask_secret_line(buffer, "Enter Password", nullptr));
    script({typed("abc", false), {KC_ESC}});
    EXPECT_FALSE(ask_secret_line(buffer, "Enter Password", nullptr));
    EXPECT_STREQ(buffer, "");

    // A longer prompt widens the window: L = 32, interior 36, column (80 - 38) / 2 = 21.
    script({{KC_F1, KC_ESC}});
    help_seen() = HelpSeen{};
    ask_secret_line(buffer, "Confirm New Password or <DELETE>", "~~Confirming a New Password");
    ASSERT_EQ(help_seen().screens.size(), 1u);
    EXPECT_EQ(cell_char(cell_of(help_seen().screens[0], 9, 21)), 0xD5);
    EXPECT_EQ(cell_char(cell_of(help_seen().screens[0], 9, 21 + 37)), 0xB8);
    close_window(main_window);
    main_window = nullptr;

    // A password of 19 characters works end to end.
    const std::string nineteen = "Nineteen-Characters";
    ASSERT_EQ(nineteen.size(), 19u);
    first_password(nineteen);
    restart();
    script({typed(nineteen)});
    EXPECT_TRUE(check_password());
}

TEST_F(Password, ResetCodeFromTheCommandLine) {
    std::string code = first_password("Secret");
    ASSERT_EQ(code.size(), 14u);
    std::string reversed(code.rbegin(), code.rend());
    const std::string before = read_bytes(data_file());

    restart();
    for (std::string other : {std::string("geo.NV"), code, std::string("AAAA-BBBB-CCCC")}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(reset_password_with_code(other.c_str()), -1);
    }
    EXPECT_EQ(read_bytes(data_file()), before);
    EXPECT_TRUE(password_is_set());

    // Written backwards, in any case, with or without its dashes.
    std::string plain = normalize_reset_code(reversed);
    for (char& c : plain) c = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(reset_password_with_code(plain.c_str()), 0);
    restart();
    EXPECT_FALSE(password_is_set());
    EXPECT_TRUE(check_password());

    // The code stays that of the installation; a new password shows no new one, and the
    // start-up call ends the program with status 0 before anything else.
    restart();
    script({join(typed("Again"), typed("Again")), {' '}});
    set_password();
    EXPECT_EQ(wait_showing("Password reset code"), nullptr);
    restart();
    EXPECT_EXIT(password_reset_from_command_line(reversed.c_str()), ::testing::ExitedWithCode(0), "");
    password_reset_from_command_line("geo.NV");   // returns: not the code
    restart();
    EXPECT_FALSE(password_is_set());
}

// A password guard fails closed: a NORV.DAT that exists but does not check (cut short,
// or one flipped bit in the marker, the filler, the stored hash) keeps the Utilities
// locked with a message naming the file; only the reset code opens them again.
TEST_F(Password, DamagedOrUnreadableFileMeansNoAccess) {
    std::string reversed;
    {
        std::string code = first_password("Secret");
        reversed.assign(code.rbegin(), code.rend());
    }
    const std::string sound = read_bytes(data_file());
    ProgramDataFile f{};
    ASSERT_TRUE(parse_program_data_file(sound, &f));
    const size_t filler = PROGRAM_MARKER_BYTES + PROGRAM_DATA_BYTES - 1;
    const size_t hash = PROGRAM_EXTENSION_OFFSET + 4 + 2 + 5;
    for (size_t at : {size_t(3), filler, hash}) {
        SCOPED_TRACE(at);
        std::string bytes = sound;
        bytes[at] = char(bytes[at] ^ 0x10);
        write_bytes(data_file(), bytes);
        restart();
        EXPECT_TRUE(password_is_set());
        script({{' '}});
        EXPECT_FALSE(check_password());
        const Screen* box = wait_showing("The password file is damaged:");
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(shows(*box, data_file()));
        EXPECT_FALSE(access_granted);
    }
    // Cut short: locked the same way; the reset code of a file whose reset part is
    // whole opens it again.
    write_bytes(data_file(), "NORV-DATA-BLOCK truncated");
    restart();
    script({{' '}});
    EXPECT_FALSE(check_password());
    EXPECT_TRUE(wait_showing("The password file is damaged:"));
    std::string flipped = sound;
    flipped[filler] = char(flipped[filler] ^ 1);
    write_bytes(data_file(), flipped);
    restart();
    EXPECT_EQ(reset_password_with_code(reversed.c_str()), 0);
    restart();
    EXPECT_FALSE(password_is_set());
    EXPECT_TRUE(check_password());

    fs::remove(data_file());
    fs::create_directory(data_file());
    restart();
    EXPECT_TRUE(password_is_set());
    script({typed("anything"), {' '}});
    EXPECT_FALSE(check_password());
    EXPECT_TRUE(wait_showing("Incorrect Password; Access Denied."));
}

// In a child without root's rights: NORV.DAT (password "Secret") may not be written.
// Set Password then says so, with the file and the reason, never "Password saved";
// nothing changes on disk, and the new password is in force until the program ends.
int change_read_only(Sandbox& box) {
    waits = Waits{};
    restart();
    script({typed("Secret"), join(typed("Other"), typed("Other")), {' '}});
    set_password();
    if (wait_showing("Password saved")) return 9;
    const Screen* box_shown = wait_showing("The password could not be saved:");
    if (!box_shown) return 10;
    if (!shows(*box_shown, data_file()) || !shows(*box_shown, "Permission denied")) return 13;
    access_granted = false;
    script({typed("Other")});
    if (!check_password()) return 12;
    return 0;
}

TEST_F(Password, ReadOnlyFileCannotChangeThePasswordAndSaysSo) {
    first_password("Secret");
    ASSERT_TRUE(fs::exists(data_file()));
    ASSERT_EQ(chmod(data_file().c_str(), 0444), 0);
    const std::string before = read_bytes(data_file());
    EXPECT_EQ(run_unprivileged(box, change_read_only), 0);
    EXPECT_EQ(read_bytes(data_file()), before);
    restart();
    script({typed("Secret")});
    EXPECT_TRUE(check_password());
}

}  // namespace
