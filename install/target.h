// The installation directory and the copy of the package files.
#pragma once
#include <cstdint>
#include <string>

// The room asked for beyond the package's own size, on the installation's volume.
constexpr uint64_t FREE_SPACE_MARGIN = 614400;

// Whether the file or directory (not followed when it is a link) has another owner
// than the user running the installer; true when it cannot be asked.
bool belongs_to_another_user(const std::string& path);
// The suggestion before the prompt: the first earlier copy's directory (for root the
// first that root owns), else /opt/norv for root and ~/norv for others.
std::string suggested_directory();
// An entry of the prompt as a path: a leading "~" is the home directory, a relative
// path is taken from the start directory, a trailing '/' is dropped ("" stays "").
std::string normalise_directory_entry(const std::string& entry);
// The prompt with its create and confirm questions; the result is in
// install.install_directory. row is the row of the prompt's first line.
void ask_install_directory(int row);
// Creates every missing directory of an absolute path; true when all exist afterwards.
bool make_directory_path(const std::string& path);
// Free bytes for the directory (of its nearest existing parent when it is missing);
// NORV_INSTALL_FREE, when set to a number, stands in for the figure (for tests).
uint64_t free_space_for(const std::string& directory);
// The sum of the package files' sizes in the source directory.
uint64_t package_size();
// Ends the installer (code 2) when the directory's volume has less room than the
// package's size and the margin.
void check_free_space(const std::string& directory);
// Copies the package files into the directory (an existing NORV.CFG is kept, a
// read-only target overwritten); false, after the lines naming the failure and the
// command to copy by hand, when a copy failed.
bool copy_package_files(const std::string& directory);
// Copies one file by way of a temporary name in the target's directory, with the
// source's permission bits; false with *error set when it failed.
bool copy_one_file(const std::string& source, const std::string& target, int* error);
// Gives the owner write permission on an existing file ("attributes to normal").
void set_normal_attributes(const std::string& path);
