// update.sh: a POSIX shell script in the installation directory with one line per
// definition file (.def in any case) found in the directories of earlier copies, each
// running the installed norv's batch compile on it. Paths are quoted for the shell;
// the installer never runs it.
#pragma once
#include <string>
#include <vector>

// The definition files of a directory (regular files, or links to them, named *.def in
// any case, not hidden), in name order.
std::vector<std::string> definition_files(const std::string& directory);
// The command line for one definition: the program path and "-}" with the definition's
// path, each quoted, and a line end.
std::string update_command_line(const std::string& install_directory, const std::string& definition);
// Writes the script when some definition exists; ends the installer with code 2 and
// "Cannot create update batch file update.sh" when it cannot be written.
void write_update_script(const std::string& install_directory);
