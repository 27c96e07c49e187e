// Opening a file by its plain name with a fall-back search: the name as given, then
// (for a name without '/') the program's own directory and each PATH directory.
// Used for the files that live beside the program rather than in the user's
// working directory (help file, configuration file).
#pragma once
#include <string>
#include <vector>

// Sharing modes of the callers; Linux has no sharing modes, they are accepted and
// ignored (whole-file locks are taken where they matter, by the score-file code).
enum : int {
    SHARE_NONE = 0,
    SHARE_DENY_ALL = 16,
    SHARE_DENY_WRITE = 32,
    SHARE_DENY_NONE = 64,
};

// Opens name with a standard open-mode text ("rb", "r+b", "wb", "ab"; 'b' and 't'
// change nothing). Each candidate is looked up as an existing file (exact name, then a
// case-insensitive match of its last component); a reading mode opens regular files
// only. Returns the file descriptor (close-on-exec), or -1 when every candidate failed.
// The name under which the file was opened, or the last one tried, is kept until the
// next call (file_search_last_path).
int open_file_on_path(const char* name, const char* mode, int share);
const std::string& file_search_last_path();

// The directory the running program file lies in (from /proc/self/exe); "" when it
// cannot be told.
std::string program_directory();
// The installed data directory of the program: share/norv beside the program's bin
// directory (/usr/bin/norv gives /usr/share/norv); "" when the program's directory
// cannot be told.
std::string program_share_directory();

// The directories of a packaged program, whose own directory is a bin/ with a
// ../share/norv beside it: the system-wide configuration (NORV.CFG, a conffile) and the
// installation's state (NORV.DAT, written by the program). They are found from the
// program's prefix: for <root>/usr/bin they are <root>/etc/norv and <root>/var/lib/norv
// (/etc/norv and /var/lib/norv for /usr/bin), for any other <prefix>/bin
// <prefix>/etc/norv and <prefix>/var/lib/norv. A tree unpacked from the package into a
// scratch root thus keeps its files under that root. Empty when own_directory is not a
// packaged layout (the package directory, the installer's layout).
struct PackageDirectories {
    std::string config;
    std::string state;
};
PackageDirectories package_directories_of(const std::string& own_directory);

// The directories of PATH in order (':'-separated; empty entries, which mean the
// current directory, are left out since that is tried first anyway).
std::vector<std::string> path_directories();

// dir + '/' + name, without doubling a '/' that dir already ends with.
std::string join_path(const std::string& dir, const std::string& name);
