// Compiles arbitrary bytes as a definition file in batch mode and reads back any
// database it writes; nothing may crash and nothing may be left behind.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "compiler/compile.h"
#include "compiler/database_reader.h"
#include "platform/fileio.h"

namespace {


int fixed_random() {
    static unsigned state = 1;
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state >> 16) & 0x7FFF);
}

void remove_entries(const std::string& dir) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        unlink((dir + "/" + name).c_str());
    }
    closedir(d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& work_dir = fuzz_work_dir();
    // Durability is not what is tested here: skip the disk flushes.
    file_ops.fsync = [](int) { return 0; };
    const std::string definition = work_dir + "/quiz.def";
    FILE* out = std::fopen(definition.c_str(), "wb");
    if (out == nullptr || std::fwrite(data, 1, size, out) != size || std::fclose(out) != 0)
        std::abort();

    CompileContext context;   // batch, 78 x 19, no hooks
    context.random = fixed_random;
    bool created = compile_definition(definition.c_str(), context);
    if (created) {
        QuizDatabase db;
        if (load_database(context.results.output_path, db) != DatabaseFault::none) std::abort();
        std::vector<std::string> lines;
        for (size_t i = 0; i < db.index.size(); ++i) {
            if (!read_question_text(db, i, lines) || !read_question_answers(db, i, lines) ||
                !read_question_help(db, i, lines))
                std::abort();
        }
    }
    if (file_exists(work_dir + "/quiz.$$$")) std::abort();   // the temporary file is always removed
    remove_entries(work_dir);
    return 0;
}
