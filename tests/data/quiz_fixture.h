// Support for the quiz and score tests: a scratch directory, definitions compiled
// through the compiler's own driver, and the quiz data modules' messages collected
// instead of shown. Header-only so that the score tests share it.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/compile.h"
#include "data/database.h"
#include "data/question_store.h"
#include "data/quiz_notify.h"

namespace quiztest {

struct TempDir {
    std::string path;
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/norv-quiz-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) == nullptr) std::abort();
        path = buffer.data();
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return path + "/" + name; }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(path))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

inline void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline bool exists(const std::string& path) { return std::filesystem::exists(path); }

// Messages of the quiz data modules, one vector of lines per box.
inline std::vector<std::vector<std::string>>& messages() {
    static std::vector<std::vector<std::string>> seen;
    return seen;
}
inline void collect_message(const char* const* lines) {
    std::vector<std::string> box;
    for (; *lines != nullptr; ++lines) box.push_back(*lines);
    messages().push_back(box);
}
inline void ignore_status(const char*) {}

// Installs the collectors, closes whatever a test left open.
struct QuizTest : ::testing::Test {
    void SetUp() override {
        messages().clear();
        set_quiz_message_handler(collect_message);
        set_quiz_status_handler(ignore_status);
        store_set_memory_budget(size_t(64) << 20);
    }
    void TearDown() override {
        close_database();
        store_set_memory_budget(size_t(64) << 20);
        set_quiz_message_handler(nullptr);
        set_quiz_status_handler(nullptr);
    }
};

inline int test_random() {
    static unsigned state = 4711;
    state = state * 1103515245u + 12345u;
    return int((state >> 16) & 0x7FFF);
}

// Writes name (a .DEF) in dir and compiles it; returns the database path ("" when the
// compile failed).
inline std::string compile_quiz(const TempDir& dir, const std::string& definition,
                                const std::string& name = "quiz.def") {
    std::string def = dir.file(name);
    write_bytes(def, definition);
    CompileContext context;
    context.batch = true;
    context.random = test_random;
    if (!compile_definition(def.c_str(), context)) return std::string();
    return context.results.output_path;
}

// A definition of n questions "Question k" with the answer "answer k", weight 1 each,
// after the given directives.
inline std::string numbered_quiz(int n, const std::string& directives = "") {
    std::string text = directives;
    for (int k = 1; k <= n; ++k)
        text += "Q=\nQuestion " + std::to_string(k) + "\nA=\nanswer " + std::to_string(k) + "\n";
    return text;
}

}  // namespace quiztest
