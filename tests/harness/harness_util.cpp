/*
 * Stateless helpers that the test drivers call around the run of a program. A snapshot of the
 * package's NORV.CFG is taken before the run, and afterwards package_config_changed takes a second
 * one and puts the difference into words. The others read and write whole files, quote text for
 * the shell, open up a tree for removal, build a Latin-1 locale with localedef and look for a
 * blocked lock request. None of them fails a test itself: the caller gets a bool or a text and
 * decides.
 */
#include "tests/harness/harness_util.h"

#include <cstdlib>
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
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out << text;
        if (!out) return false;
    }
    // The inner block has closed the stream by now, so the text is flushed before the mode
    // changes. The mode is set by chmod because a new file's mode passes through the umask and an
    // existing file would keep its old one.
    return chmod(path.c_str(), mode) == 0;
}

std::string sh_quote(std::string_view s) {
    std::string out = "'";
    for (char c : s) {
        // Nothing can be escaped inside single quotes, so a quote ends the string, adds an escaped
        // quote and opens it again: it's becomes 'it'\''s'.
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
    // Comes before the listing, which needs the read and search bits on dir itself.
    chmod(dir.c_str(), 0700);
    for (auto it = std::filesystem::directory_iterator(dir, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        // Links are not followed, so directories outside the tree keep their modes and a link
        // cycle cannot recurse for ever.
        if (it->is_directory(ec) && !it->is_symlink(ec)) make_writable(it->path());
    }
}

PackageConfigSnapshot package_config_snapshot() {
    PackageConfigSnapshot snap;
    std::string path = std::string(NORV_DIST_DIR) + "/NORV.CFG";
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !read_file(path, &snap.bytes)) return snap;
    snap.mtime_ns = (long long)info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec;
    snap.taken = true;
    return snap;
}

std::string package_config_changed(const PackageConfigSnapshot& before) {
    if (!before.taken) return "";
    PackageConfigSnapshot now = package_config_snapshot();
    if (!now.taken) return "the package's NORV.CFG in " NORV_DIST_DIR " is gone";
    // Bytes are compared before the time, so a rewrite with the same content is still reported, as
    // a new time.
    if (now.bytes != before.bytes) return "the package's NORV.CFG in " NORV_DIST_DIR " was rewritten";
    if (now.mtime_ns != before.mtime_ns) return "the package's NORV.CFG in " NORV_DIST_DIR " has a new time";
    return "";
}

std::string latin1_locale_path(std::string* why) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec) / "norv-test-locales";
    fs::path made = base / LATIN1_LOCALE;
    if (fs::is_directory(made / "LC_CTYPE", ec) || fs::exists(made / "LC_CTYPE", ec))
        return base.string();
    fs::create_directories(base, ec);
    // Made beside and renamed into place, so that tests running at once never see a
    // half-made locale.
    char work[] = "/tmp/norv-locale-XXXXXX";
    if (mkdtemp(work) == nullptr) {
        if (why) *why = "no temporary directory";
        return "";
    }
    std::string target = std::string(work) + "/" + LATIN1_LOCALE;
    std::string command = "localedef -i de_DE -f ISO-8859-1 " + sh_quote(target) + " >/dev/null 2>&1";
    int status = std::system(command.c_str());
    // The file decides, not the exit status, which is only quoted in the message.
    bool ok = fs::exists(fs::path(target) / "LC_CTYPE", ec);
    if (ok) {
        fs::rename(target, made, ec);
        ok = fs::exists(made / "LC_CTYPE", ec);  // made here or by another test meanwhile
    }
    fs::remove_all(work, ec);
    if (!ok) {
        if (why) *why = "localedef could not make " + std::string(LATIN1_LOCALE) + " (status " +
                        std::to_string(status) + ")";
        return "";
    }
    return base.string();
}

bool someone_waits_for_a_lock(ino_t inode) {
    // The colon and the blank bound the number, so inode 12 matches neither ":112 " nor ":123 ".
    const std::string mark = ":" + std::to_string(inode) + " ";
    std::ifstream in("/proc/locks");
    std::string line;
    while (std::getline(in, line))
        if (line.find("->") != std::string::npos && line.find(mark) != std::string::npos) return true;
    return false;
}

}  // namespace harness
