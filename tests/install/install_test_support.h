// Support of the installer tests: scratch directory trees standing in for volumes,
// files written into them, and a fresh installer state on the memory console.
#pragma once
#include <string>
#include <vector>

#include "platform/keys.h"

struct ScratchTree {
    std::string root;   // a new directory under $TMPDIR or /tmp, removed at the end
    ScratchTree();
    ~ScratchTree();
    std::string path(const std::string& relative) const { return root + "/" + relative; }
};

// Writes a file (the directories above it are made) with the mode.
void put_file(const std::string& path, const std::string& data = "x", unsigned mode = 0644);
std::string get_file(const std::string& path);
bool exists(const std::string& path);
unsigned file_mode(const std::string& path);   // permission bits, 0 when missing

// Keys from text: each character is its key.
std::vector<KeyCode> keys_of(const std::string& text);
// The memory console with the keys, and an empty installer state (lists made, the
// source directory given).
void fresh_install_state(const std::vector<KeyCode>& keys, const std::string& source_directory);
// The directories of an installer list, in order.
std::vector<std::string> list_strings(void* item_list);
