// Reads arbitrary bytes as a GIFT file and turns them into a definition, which the
// compiler must then build without an error or a warning (but for the characters
// outside the PC character set that the import reports), with one question for
// each question the import says it converted; and the questions of that database
// written as GIFT must read back as short-answer questions, one each (but for those
// whose answers hold "->", which GIFT cannot escape).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "compiler/compile.h"
#include "compiler/database_reader.h"
#include "nv/gift_import.h"
#include "nv/gift_reader.h"
#include "nv/gift_writer.h"
#include "platform/fileio.h"

namespace {


int fixed_random() { return 12345; }

// Errors, and warnings other than the one for characters outside the PC character set
// (which the import names itself).
void count_message(void* user, const CompileMessage& m) {
    if (m.is_error || std::strcmp(m.text, "Character outside the PC character set replaced by ?") != 0)
        ++*static_cast<unsigned*>(user);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& work_dir = fuzz_work_dir();
    file_ops.fsync = [](int) { return 0; };
    GiftFile gift = read_gift(std::string_view(reinterpret_cast<const char*>(data), size));
    ImportOptions options;
    options.source_name = "fuzz.gift";
    options.title = "fuzz";
    options.score_file = "fuzz";
    ImportResult result = gift_to_definition(gift, options);
    if (result.converted == 0) return 0;

    const std::string definition = work_dir + "/quiz.def";
    FILE* out = std::fopen(definition.c_str(), "wb");
    if (out == nullptr ||
        std::fwrite(result.definition.data(), 1, result.definition.size(), out) !=
            result.definition.size() ||
        std::fclose(out) != 0)
        std::abort();
    unsigned messages = 0;
    CompileContext context;
    context.height = 16;
    context.random = fixed_random;
    context.collect = count_message;
    context.collect_user = &messages;
    bool created = compile_definition(definition.c_str(), context);
    if (!created || messages != 0 || context.results.question_count != result.converted)
        std::abort();
    QuizDatabase db;
    if (load_database(context.results.output_path, db) != DatabaseFault::none) std::abort();
    std::string back;
    size_t bad = 0;
    std::vector<size_t> arrows;
    if (!database_to_gift(db, "quiz.NV", back, &bad, &arrows)) std::abort();
    GiftFile again = read_gift(back);
    if (again.items.size() != db.index.size()) std::abort();
    for (size_t q = 0; q < again.items.size(); ++q) {
        bool arrow = std::find(arrows.begin(), arrows.end(), q) != arrows.end();
        GiftKind kind = again.items[q].kind;
        if (kind != GiftKind::short_answer && !(arrow && kind == GiftKind::matching))
            std::abort();
    }
    unlink(definition.c_str());
    unlink(context.results.output_path.c_str());
    return 0;
}
