/*
 * Gives installer tests a temporary directory tree, helpers that write and inspect files, and a
 * fresh global install state driven by scripted keys. The tree lasts as long as its ScratchTree
 * object, whose destructor deletes it.
 */
#include "tests/install/install_test_support.h"

#include <cstdlib>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "install/console.h"
#include "install/installer.h"
#include "platform/lists.h"

namespace {
int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
    chmod(path, 0700);
    return remove(path);
}
}  // namespace

ScratchTree::ScratchTree() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/norv-install-test.XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    // mkdtemp fills in the X's in place, so it needs a writable, zero-terminated buffer; if it
    // fails, root stays empty.
    buffer.push_back(0);
    if (mkdtemp(buffer.data())) root = buffer.data();
}

ScratchTree::~ScratchTree() {
    // The name check limits the recursive delete to trees made here; FTW_DEPTH empties directories
    // before removing them, and FTW_PHYS does not follow links.
    if (!root.empty() && root.find("/norv-install-test.") != std::string::npos)
        nftw(root.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

void put_file(const std::string& path, const std::string& data, unsigned mode) {
    // For "/a/b/c" this makes "/a", then "/a/b"; mkdir failing on an existing directory is
    // harmless.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0755);
    // Unlinking first replaces a read-only file or a link instead of writing through it.
    unlink(path.c_str());
    std::ofstream(path, std::ios::binary) << data;
    chmod(path.c_str(), mode);
}

std::string get_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool exists(const std::string& path) {
    struct stat st;
    // lstat makes a dangling link count as existing.
    return lstat(path.c_str(), &st) == 0;
}

unsigned file_mode(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0;
}

std::vector<KeyCode> keys_of(const std::string& text) {
    std::vector<KeyCode> keys;
    for (unsigned char c : text) keys.push_back(KeyCode(c));
    return keys;
}

void fresh_install_state(const std::vector<KeyCode>& keys, const std::string& source_directory) {
    console_use_memory(keys);
    // Must precede the reset, which overwrites the list pointers.
    release_install_lists();   // what the previous test left
    install = InstallState{};
    install.source_directory = source_directory;
    install.copies = list_create();
    install.definition_dirs = list_create();
}

std::vector<std::string> list_strings(void* item_list) {
    ItemList* list = static_cast<ItemList*>(item_list);
    std::vector<std::string> out;
    for (int i = 0; i < list_count(list); ++i) out.emplace_back(static_cast<const char*>(list_at(list, i)));
    return out;
}
