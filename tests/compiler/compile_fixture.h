// Test support: compiles a definition held in a string in a fresh directory and
// decodes the database it wrote, collecting every message of the compile.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "compiler/compile.h"
#include "compiler/database_reader.h"

struct CollectedMessage {
    std::string text;
    uint32_t line;
    bool is_error;
    bool operator==(const CollectedMessage& other) const {
        return text == other.text && line == other.line && is_error == other.is_error;
    }
};
std::ostream& operator<<(std::ostream& out, const CollectedMessage& m);

// Shorthands for expected messages.
inline CollectedMessage error_at(uint32_t line, const std::string& text) {
    return {text, line, true};
}
inline CollectedMessage warning_at(uint32_t line, const std::string& text) {
    return {text, line, false};
}

// A directory under the system's temporary directory, removed with everything in it.
struct TempDir {
    std::string path;
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return path + "/" + name; }
    // Names of the entries, sorted.
    std::vector<std::string> entries() const;
};

void write_bytes(const std::string& path, const std::string& bytes);
std::string read_bytes(const std::string& path);

struct CompileRun {
    bool created = false;
    std::vector<CollectedMessage> messages;
    CompileResults results;
    DatabaseFault fault = DatabaseFault::cannot_read;
    QuizDatabase db;
    std::vector<std::string> entries_after;   // the directory after the compile

    std::vector<std::string> text(size_t question) const;
    std::vector<std::string> answers(size_t question) const;
    std::vector<std::string> help(size_t question) const;
};

struct CompileOptions {
    int width = 78;
    int height = 19;
    int (*random)() = nullptr;   // null: a fixed generator
    std::string name = "quiz.def";
    std::string argument;        // what compile_definition gets; empty: the file's path
};

// Compiles in the given directory (the definition is written there first).
CompileRun compile_in(const TempDir& dir, const std::string& definition,
                      const CompileOptions& options = {});
// Compiles in a directory of its own.
CompileRun compile_text(const std::string& definition, const CompileOptions& options = {});

// Hooks that collect into a vector of CollectedMessage.
void collect_into(void* user, const CompileMessage& message);
