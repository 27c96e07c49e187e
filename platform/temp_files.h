// The names of the temporary files that exist while the program writes (the hidden
// replacement of a file being replaced, the compiler's text file). A signal that ends
// the program removes them on its way out; the writers register a name when they
// create the file and forget it when they rename or remove it.
#pragma once
#include <string>

// A slot number for the name, or -1 when the table is full or the name too long (the
// file is then only removed by its writer, or as stale by a later run).
int register_temp_file(const std::string& path);
void forget_temp_file(int slot);
// Async-signal-safe: unlinks every registered name.
void remove_temp_files_now();
