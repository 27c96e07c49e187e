/*
 * Compiles a definition in a temporary directory and gathers what a test wants to check into one
 * CompileRun. compile_text makes the directory and hands over to compile_in, which writes the
 * definition, compiles it with collect_into as the message hook, lists the directory and loads the
 * database. The text, answers and help methods then read from the loaded database, so they work
 * after the directory has been removed.
 */
#include "compile_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>

#include "gtest/gtest.h"

std::ostream& operator<<(std::ostream& out, const CollectedMessage& m) {
    return out << (m.is_error ? "error" : "warning") << " line " << m.line << ": \"" << m.text
               << "\"";
}

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/norv-compiler-XXXXXX";
    // mkdtemp overwrites the six X characters in place, so it needs a writable buffer with its own
    // terminating null.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) std::abort();
    path = buffer.data();
}

TempDir::~TempDir() {
    std::error_code ignored;
    // A test may have taken away write permission on the directory, which would stop the removal.
    // Errors go to a code because a destructor must not throw.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path, ignored);
}

std::vector<std::string> TempDir::entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path))
        names.push_back(e.path().filename().string());
    // Directory order is unspecified; sorting by bytes puts capitals first, so quiz.NV comes
    // before quiz.def.
    std::sort(names.begin(), names.end());
    return names;
}

void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_bytes(const std::string& path) {
    // A file that cannot be opened gives an empty string, not an error.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void collect_into(void* user, const CompileMessage& message) {
    // The user pointer must be a vector of CollectedMessage.
    static_cast<std::vector<CollectedMessage>*>(user)->push_back(
        {message.text, message.line, message.is_error});
}

namespace {

int fixed_random() {
    // The state carries on from one compile to the next, so a key depends on how many numbers were
    // drawn earlier in the process. Results lie in 0 to 32767.
    static unsigned state = 12345;
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state >> 16) & 0x7FFF);
}

}  // namespace

std::vector<std::string> CompileRun::text(size_t question) const {
    std::vector<std::string> lines;
    // A failed read marks the test as failed but does not stop it; the caller still gets whatever
    // lines were filled in.
    EXPECT_TRUE(read_question_text(db, question, lines)) << "question " << question;
    return lines;
}

std::vector<std::string> CompileRun::answers(size_t question) const {
    std::vector<std::string> lines;
    EXPECT_TRUE(read_question_answers(db, question, lines)) << "question " << question;
    return lines;
}

std::vector<std::string> CompileRun::help(size_t question) const {
    std::vector<std::string> lines;
    EXPECT_TRUE(read_question_help(db, question, lines)) << "question " << question;
    return lines;
}

CompileRun compile_in(const TempDir& dir, const std::string& definition,
                      const CompileOptions& options) {
    CompileRun run;
    write_bytes(dir.file(options.name), definition);
    CompileContext context;
    context.width = options.width;
    context.height = options.height;
    context.batch = true;
    context.collect = collect_into;
    // The hook appends straight into run, which outlives the context.
    context.collect_user = &run.messages;
    context.random = options.random != nullptr ? options.random : fixed_random;
    std::string argument = options.argument.empty() ? dir.file(options.name)
                                                    : dir.file(options.argument);
    run.created = compile_definition(argument.c_str(), context);
    run.results = context.results;
    run.entries_after = dir.entries();
    // Without a created database, fault keeps its initial cannot_read.
    if (run.created) run.fault = load_database(run.results.output_path, run.db);
    return run;
}

CompileRun compile_text(const std::string& definition, const CompileOptions& options) {
    TempDir dir;
    return compile_in(dir, definition, options);
}
