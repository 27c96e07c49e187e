// The Settings record: defaults, stored form, check word, sealing, and the start-up load.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "tests/harness/sandbox.h"
#include "shell/settings.h"
#include "winlib/colors.h"
#include "winlib/config_file.h"
#include "winlib/console.h"
#include "winlib/screen.h"

namespace fs = std::filesystem;

namespace {

// Checks the 384-byte Settings record first in memory and then through load_settings and
// save_settings on real files in a sandbox. Most checks compare stored bytes, which bytes_of
// produces, because filler, terminators and check words matter as much as the settings. The order
// is to fill the fields, seal, then convert to bytes, as the check words cover everything before
// them. Loading changes the global settings and current_colors, so the fixture saves and restores
// the colours around each test.
std::string bytes_of(const Settings& s) {
    uint8_t out[SETTINGS_BYTES];
    settings_to_bytes(s, out);
    return std::string(reinterpret_cast<const char*>(out), SETTINGS_BYTES);
}

uint16_t word_at(const std::string& b, size_t at) {
    // Low byte first: 0x88 followed by 0x91 gives 0x9188. The casts to uint8_t keep a char of 0x80
    // or more from being sign-extended into the high byte.
    return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}

TEST(SettingsChecksum, KnownValues) {
    struct Case {
        std::string bytes;
        uint16_t expected;
    };
    const Case cases[] = {
        {"", 0},
        {std::string("\x00\x01", 2), 0x0001},            // the last bit only shifted in
        {std::string("\x80\x00\x00", 3), 0x9188},        // feedback after 16 shifts
        // With two zero bytes appended the register gives the common CRC-16/XMODEM.
        {std::string("123456789\0\0", 11), 0x31C3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(config_checksum(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()),
                  c.expected)
            << c.bytes.size();
    }
}

TEST(Settings, DefaultsFollowTheLibraryColours) {
    ColorSet saved = current_colors;
    current_colors = {0x1E, 0x2F, 0x3A, 0x4B, 0x5C};
    Settings s;
    // Presets each byte to 0xAA, so a field that settings_defaults forgets to set cannot pass by
    // happening to be zero.
    std::memset(&s, 0xAA, sizeof s);
    settings_defaults(s);
    current_colors = saved;
    std::string b = bytes_of(s);
    EXPECT_EQ(b.substr(0, 6), "\x1E\x2F\x3A\x4B\x5C/");
    EXPECT_EQ(s.editor_command[0], '\0');
}

TEST(Settings, StoredFormIsFieldByFieldAndRoundTrips) {
    Settings s;
    settings_defaults(s);
    s.colors = {0x17, 0x71, 0x1F, 0x9E, 0x13};
    s.menu_selector = '*';
    std::strcpy(s.editor_command, "vi %name%");
    seal_settings(s);
    std::string b = bytes_of(s);
    ASSERT_EQ(b.size(), 384u);
    EXPECT_EQ(b.substr(0, 5), "\x17\x71\x1F\x9E\x13");
    EXPECT_EQ(b[5], '*');
    EXPECT_EQ(b.substr(6, 10), std::string("vi %name%\0", 10));
    EXPECT_EQ(b.substr(363, 17), std::string(15, ' ') + std::string(2, '\0'));
    uint16_t check = config_checksum(reinterpret_cast<const uint8_t*>(b.data()), 380);
    EXPECT_EQ(word_at(b, 380), check);
    EXPECT_EQ(word_at(b, 382), uint16_t(check ^ 0xFFFF));
    EXPECT_TRUE(config_check_words_valid(reinterpret_cast<const uint8_t*>(b.data())));

    Settings back;
    settings_from_bytes(back, reinterpret_cast<const uint8_t*>(b.data()));
    EXPECT_EQ(bytes_of(back), b);

    b[100] ^= 1;   // any change of the covered bytes shows in the check word
    EXPECT_FALSE(config_check_words_valid(reinterpret_cast<const uint8_t*>(b.data())));
}

TEST(Settings, SealRenewsFillerAndTheBytesAfterTheEditorCommand) {
    std::srand(1234);
    Settings s;
    settings_defaults(s);
    std::strcpy(s.editor_command, "EDIT %name%");
    seal_settings(s);
    std::string first = bytes_of(s);
    seal_settings(s);
    std::string second = bytes_of(s);
    EXPECT_EQ(first.substr(0, 6 + 12), second.substr(0, 6 + 12));   // settings and the zero
    EXPECT_EQ(std::string(s.editor_command), "EDIT %name%");
    EXPECT_NE(first.substr(18, 267 - 18), second.substr(18, 267 - 18));
    EXPECT_NE(first.substr(267, 96), second.substr(267, 96));
    EXPECT_NE(word_at(first, 380), word_at(second, 380));
    EXPECT_TRUE(config_check_words_valid(reinterpret_cast<const uint8_t*>(second.data())));
}

TEST(Settings, EditorCommandWithoutTerminatorIsReadSafely) {
    std::string b(384, '\0');
    std::memset(b.data() + 6, 'e', 261);
    Settings s;
    settings_from_bytes(s, reinterpret_cast<const uint8_t*>(b.data()));
    // Reading gives up the last of the 261 characters for a terminator. strnlen keeps the check
    // inside the field even if that terminator were absent.
    EXPECT_EQ(strnlen(s.editor_command, sizeof s.editor_command), 260u);
    seal_settings(s);   // finds its terminator within the field
    EXPECT_EQ(std::string(s.editor_command), std::string(260, 'e'));
}

// ------------------------------------------------------------------ start-up load

class SettingsLoad : public ::testing::Test {
protected:
    Sandbox box;
    // Initialised when the fixture is constructed, thus before SetUp replaces current_colors with
    // the defaults.
    ColorSet saved_colors = current_colors;
    void SetUp() override {
        sandbox_open(box);
        current_colors = DEFAULT_COLORS;
    }
    void TearDown() override {
        current_colors = saved_colors;
        sandbox_close(box);
    }
    std::string user_file() const { return box.home + "/.config/norv/NORV.CFG"; }
    // A whole stored record, sealed as the program writes it.
    std::string sealed(ColorSet colors, uint8_t selector, const char* editor) {
        Settings s;
        settings_defaults(s);
        s.colors = colors;
        s.menu_selector = selector;
        // The text must be at most 260 characters, as strcpy does not check the size of the
        // 261-byte field.
        std::strcpy(s.editor_command, editor);
        seal_settings(s);
        return bytes_of(s);
    }
};

// The first start, finding no file, makes one in the user's directory; later starts
// read it and leave it as it is (its bytes and its time), as they leave a file found
// anywhere else: only a setting saved writes it.
TEST_F(SettingsLoad, OnlyAFirstStartWritesTheFile) {
    load_settings(true);
    EXPECT_EQ(settings.menu_selector, '/');
    EXPECT_EQ(settings.editor_command[0], '\0');
    std::string first = read_bytes(user_file());
    ASSERT_EQ(first.size(), 384u);
    EXPECT_TRUE(config_check_words_valid(reinterpret_cast<const uint8_t*>(first.data())));
    EXPECT_EQ(first.substr(0, 6), "\x07\x70\x0F\x8F\x07/");

    for (const std::string& file : {user_file(), box.work + "/NORV.CFG"}) {
        SCOPED_TRACE(file);
        write_bytes(file, sealed({0x1F, 0x70, 0x1E, 0x9F, 0x1B}, '*', "vi %name%"));
        struct timespec old_time[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), old_time, 0), 0);
        const std::string before = read_bytes(file);
        load_settings(true);
        EXPECT_EQ(settings.menu_selector, '*');
        EXPECT_EQ(read_bytes(file), before);
        struct stat info;
        ASSERT_EQ(stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_mtim.tv_sec, 1000000000);

        EXPECT_TRUE(save_settings(true));   // a setting saved does write it
        EXPECT_NE(read_bytes(file), before);
    }
}

TEST_F(SettingsLoad, StoredSettingsAreTakenAndColoursApplied) {
    // Five different colour values, so that fields read in the wrong order would show.
    write_bytes(box.work + "/NORV.CFG", sealed({0x1F, 0x70, 0x1E, 0x9F, 0x1B}, '*', "vi %name%"));
    load_settings(true);
    EXPECT_EQ(settings.menu_selector, '*');
    EXPECT_STREQ(settings.editor_command, "vi %name%");
    EXPECT_EQ(current_colors.interior, 0x1F);
    EXPECT_EQ(current_colors.border, 0x1B);
    EXPECT_EQ(settings.colors.special, 0x9F);
    std::string stored = read_bytes(box.work + "/NORV.CFG");
    EXPECT_EQ(stored[5], '*');
    EXPECT_EQ(stored.substr(6, 10), std::string("vi %name%\0", 10));
}

TEST_F(SettingsLoad, OddRecordsAreReadAsTheyStand) {
    struct Case {
        const char* what;
        std::string file;
        uint8_t selector;
        std::string editor;
        uint8_t interior;
    };
    std::string garbage(384, '\0');
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = char(i * 37 + 11);
    std::string bad_selector = sealed(DEFAULT_COLORS, '\r', "ed");
    // A sealed record changed by hand afterwards: its check words no longer agree, and
    // they are never compared on reading.
    std::string edited = sealed(DEFAULT_COLORS, '/', "vi %name%");
    edited[0] = '\x1E';
    edited[5] = '*';
    // A whole, correctly sealed record whose editor field has no terminating zero.
    std::string unterminated = sealed(DEFAULT_COLORS, '#', "");
    std::memset(unterminated.data() + 6, 'e', 261);
    uint16_t check =
        config_checksum(reinterpret_cast<const uint8_t*>(unterminated.data()), 380);
    unterminated[380] = char(check & 0xFF);
    unterminated[381] = char(check >> 8);
    unterminated[382] = char(~check & 0xFF);
    unterminated[383] = char((~check >> 8) & 0xFF);

    const Case cases[] = {
        // Byte 0 is 11, byte 5 (196) is no selector, the first zero is at offset 145.
        {"garbage with wrong check words", garbage, '/', garbage.substr(6, 139), 0x0B},
        {"edited by hand, check words stale", edited, '*', "vi %name%", 0x1E},
        {"truncated to 200 bytes",
         sealed({0x1E, 0x70, 0x0F, 0x8F, 0x07}, '*', "vi %name%").substr(0, 200), '*', "vi %name%",
         0x1E},
        {"only the colours", std::string("\x1E\x70\x0F\x8F\x07", 5), '/', "", 0x1E},
        {"empty", "", '/', "", 0x07},
        {"selector not printable", bad_selector, '/', "ed", 0x07},
        {"editor field unterminated", unterminated, '#', std::string(260, 'e'), 0x07},
    };
    for (const Case& c : cases) {
        current_colors = DEFAULT_COLORS;
        write_bytes(box.work + "/NORV.CFG", c.file);
        load_settings(true);
        EXPECT_EQ(settings.menu_selector, c.selector) << c.what;
        EXPECT_EQ(std::string(settings.editor_command), c.editor) << c.what;
        EXPECT_EQ(settings.colors.interior, c.interior) << c.what;
        EXPECT_EQ(current_colors.interior, c.interior) << c.what;
        // A short file is completed on disk; a whole one is left as it stands.
        std::string stored = read_bytes(box.work + "/NORV.CFG");
        ASSERT_EQ(stored.size(), 384u) << c.what;
        EXPECT_EQ(stored.substr(0, c.file.size()), c.file) << c.what;
    }
}

// ------------------------------------------------------------------ nowhere to write

// Message boxes seen while they wait for their key (the idle handler ends the wait).
int write_failure_boxes = 0;
// Searches row by row, so the message must stand on one row to be found. It counts calls made
// while the box is up, not boxes; the two agree because returning 0 ends the wait at its first
// call.
int note_box() {
    for (int r = 0; r < screen_rows; ++r) {
        std::string row;
        for (int c = 0; c < screen_columns; ++c) row += char(cell_char(screen_cell(r, c)));
        if (row.find("Unable to write configuration file") != std::string::npos) ++write_failure_boxes;
    }
    return 0;
}

// In a child without privileges, with a read-only NORV.CFG in the current directory
// and no home directory that can be written (read-only, or HOME unset: the account's
// own does not exist): the start says nothing and keeps the file's settings for the
// run; a setting saved later shows the box.
int start_with_nowhere_to_write(Sandbox& box, bool unset_home) {
    Settings stored;
    settings_defaults(stored);
    stored.menu_selector = '*';
    seal_settings(stored);
    write_bytes(box.work + "/NORV.CFG", bytes_of(stored));
    // Results 10 to 12 mean that the preparation failed, 20 to 24 that an expectation did not
    // hold, and 0 that all went well.
    if (chmod((box.work + "/NORV.CFG").c_str(), 0444) != 0) return 10;
    if (unset_home) {
        unsetenv("HOME");
    } else if (chmod(box.home.c_str(), 0555) != 0) {
        return 11;
    }
    console_use(&memory_console);
    mem_console_reset();
    // The screen must exist before settings are loaded, so that a box shown too early would be
    // drawn and counted.
    if (!init_screen(25, 1)) return 12;
    set_idle_handler(note_box);
    write_failure_boxes = 0;
    load_settings(false);
    int result = 0;
    // The chain keeps the first failure and its order matters: the silent start is judged before
    // save_settings runs, which must return false, raise the count from 0 to exactly 1 and leave
    // the selector at '*'.
    if (write_failure_boxes != 0) result = 20;
    else if (settings.menu_selector != '*') result = 21;
    else if (save_settings()) result = 22;
    else if (write_failure_boxes != 1) result = 23;
    else if (settings.menu_selector != '*') result = 24;
    set_idle_handler(nullptr);
    shutdown_screen();
    return result;
}

TEST_F(SettingsLoad, NowhereToWriteIsReportedOnlyWhenASettingIsSaved) {
    // The lambdas capture nothing and only fix the second argument; the expectations are tested
    // inside the child and come back as its result number.
    EXPECT_EQ(run_unprivileged(box, [](Sandbox& b) { return start_with_nowhere_to_write(b, false); }), 0);
    EXPECT_EQ(run_unprivileged(box, [](Sandbox& b) { return start_with_nowhere_to_write(b, true); }), 0);
}

}  // namespace
