// The installer's state and its main flow. The state is owned here; the other modules
// of the installer fill and read it.
#pragma once
#include <string>
#include <vector>

#include "install/volumes.h"
#include "platform/lists.h"

constexpr int PACKAGE_FILE_COUNT = 13;
// The package files in the order they are checked and copied.
extern const char* const package_files[PACKAGE_FILE_COUNT];

struct InstallState {
    std::string source_directory;      // where install and the package files lie
    std::vector<Volume> disks;         // the drive table: size -1 once skipped
    ItemList* copies;                  // directories of earlier copies (char*, ending in '/')
    ItemList* definition_dirs;         // directories of earlier copies or of nv
    bool found;                        // a program file was met on the disk being scanned
    std::string install_directory;     // as entered and normalised
};

extern InstallState install;

// Frees the two lists of the state (and their names), leaving them null.
void release_install_lists();

// The whole installation; every way out ends the program through finish_install.
[[noreturn]] void run_installer();

// Ends the installer when memory for a list or a name ran out.
[[noreturn]] void fail_install_memory();

// Whether a name is in the package file list, without regard to case.
bool is_package_file(const std::string& name);

// Path forms: a directory joined with a name by one '/', and a directory for display
// (no trailing '/', the root stays "/"). Texts of the file system are shown through
// screen_text (UTF-8 to code page 437).
std::string join_dir(const std::string& directory, const std::string& name);
std::string display_dir(const std::string& directory);
std::string screen_text(const std::string& file_text);
