// Small helpers the whole-program drivers (tmux, xterm) share: files, quoting for the
// shell, times, and making a scratch tree removable.
#pragma once
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace harness {

using Clock = std::chrono::steady_clock;

long ms_since(Clock::time_point t);
void sleep_ms(int ms);
bool read_file(const std::string& path, std::string* out);
// Writes the file whole and gives it the mode.
bool write_file(const std::string& path, const std::string& text, mode_t mode);
// The text in single quotes for /bin/sh.
std::string sh_quote(std::string_view s);
// Without trailing blanks, line feeds and carriage returns.
std::string trim_right(std::string s);
// Owner rwx on dir and every directory below it, so that it can be removed.
void make_writable(const std::filesystem::path& dir);

// The package's NORV.CFG (build/dist) as a run found it. No test may change it: every
// run has a configuration of its own. The drivers take it before a program starts and
// compare after it ended; a change fails the test that was running.
struct PackageConfigSnapshot {
    bool taken = false;
    std::string bytes;
    long long mtime_ns = 0;
};
PackageConfigSnapshot package_config_snapshot();
// "" when the file is as it was, else what changed.
std::string package_config_changed(const PackageConfigSnapshot& before);

// A directory holding the locale de_DE.ISO-8859-1 (a Latin-1 locale), for LOCPATH;
// made with localedef once per machine. "" when it cannot be made (why in *why).
std::string latin1_locale_path(std::string* why);
constexpr const char* LATIN1_LOCALE = "de_DE.ISO-8859-1";

// Whether a process waits for a lock on the file of that inode now (/proc/locks shows a
// blocked request as "N: -> OFDLCK ADVISORY WRITE pid maj:min:inode start end").
bool someone_waits_for_a_lock(ino_t inode);

}  // namespace harness
