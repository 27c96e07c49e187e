/*
 * Reads and writes whole files, waits, quotes text for the shell and opens up directory
 * permissions, in plain functions that keep no state between calls.
 */
#include "tests/harness/harness_util.h"

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace harness {

long ms_since(Clock::time_point t) {
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool read_file(const std::string& path, std::string* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    *out = ss.str();
    return true;
}

bool write_file(const std::string& path, const std::string& text, mode_t mode) {
    {
        // The inner block closes the stream, so the text is flushed before the mode is set. chmod
        // then gives the exact bits, whatever the umask.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out << text;
        if (!out) return false;
    }
    return chmod(path.c_str(), mode) == 0;
}

std::string sh_quote(std::string_view s) {
    std::string out = "'";
    for (char c : s) {
        // A quote ends the quoted part, adds an escaped quote and opens a new part: it's becomes
        // 'it'\''s'.
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::string trim_right(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

void make_writable(const std::filesystem::path& dir) {
    std::error_code ec;
    // The mode comes first, because listing a directory needs its permissions.
    chmod(dir.c_str(), 0700);
    for (auto it = std::filesystem::directory_iterator(dir, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec)) make_writable(it->path());
    }
}

}  // namespace harness
