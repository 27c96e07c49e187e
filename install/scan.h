// The drive scan: the dialogue that lets the user skip fixed disks, and the walk of the
// remaining ones for earlier copies of the program and for directories holding nv.
#pragma once
#include <string>

// Calls visit for every file of the tree (directory path ending in '/', file name), the
// files of a directory in name order before its subdirectories, depth first. The walk
// stays on the file system of the root, follows no links and skips directories whose
// name begins with '.'; files whose name does so are visited. visit returns false to
// stop the whole walk.
void walk_directory_tree(const std::string& root,
                         bool (*visit)(const std::string& directory, const std::string& name));

// The visit function of the scan: fills the located-copies and the definition-directory
// lists of the install state; files in the source directory never count.
bool visit_file(const std::string& directory, const std::string& name);

// Whether a file name is that of the program (norv, no&rv, NORV.EXE, NO&RV.EXE) or of
// the companion (nv, NV.EXE), case ignored.
bool is_program_file_name(const std::string& name);
bool is_companion_file_name(const std::string& name);

// The dialogue; true when no disk is left to scan.
bool skip_drives_dialogue();
// Scans every disk left, with its lines on the console.
void scan_fixed_disks();
