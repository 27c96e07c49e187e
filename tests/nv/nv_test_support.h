// Support of the nv tests: a scratch directory, nv and norv run in it without a
// terminal, and the comparison of two compiled databases apart from their text key.
#pragma once
#include <string>
#include <vector>

#include "tests/harness/run_program.h"

struct NvSandbox {
    std::string root;
    std::string work;
    NvSandbox();
    ~NvSandbox();
    std::string path(const std::string& name) const { return work + "/" + name; }
    // nv with the arguments, in work, with a home directory of its own.
    ProgramOutcome nv(const std::vector<std::string>& args) const;
    // norv with the arguments, the same way.
    ProgramOutcome norv(const std::vector<std::string>& args) const;
    std::vector<std::string> entries() const;   // the names in work, sorted
};

void write_text(const std::string& path, const std::string& data);
std::string read_text(const std::string& path);

// Empty when the two databases are the same but for the key the compiler draws at
// random (the header's text_key, and the text area XORed with another key byte);
// else what differs.
std::string same_database_but_key(const std::string& a, const std::string& b);
