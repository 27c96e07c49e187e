/*
 * Gives the nv tests a throwaway directory tree and runs the two programs inside it. The
 * constructor builds the tree with a work directory and a home directory, both run methods go
 * through one helper that points the programs at them, and the destructor deletes the whole tree.
 * The file helpers read and write bytes unchanged, so a test can load two databases and compare
 * them with their text keys taken out.
 */
#include "tests/nv/nv_test_support.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "formats/database_format.h"

namespace fs = std::filesystem;

NvSandbox::NvSandbox() {
    std::string pattern = (fs::temp_directory_path() / "norv-nv-XXXXXX").string();
    // mkdtemp replaces the X characters in the string itself, so the name is usable only after the
    // call.
    if (!mkdtemp(pattern.data())) std::abort();
    root = pattern;
    work = root + "/work";
    fs::create_directories(work);
    fs::create_directories(root + "/home/.config/norv");
    // A configuration of the default colours of its own, so that norv neither asks for
    // one nor saves the package's NORV.CFG beside the program.
    write_text(root + "/home/.config/norv/NORV.CFG", std::string("\x07\x70\x0f\x8f\x07", 5));
}

NvSandbox::~NvSandbox() {
    // The error code keeps remove_all from throwing out of a destructor.
    std::error_code ec;
    fs::remove_all(root, ec);
}

namespace {

ProgramOutcome run_in(const NvSandbox& box, const std::string& program,
                      const std::vector<std::string>& args) {
    ProgramRun run;
    run.program = dist_path(program);
    run.args = args;
    run.directory = box.work;
    run.env = {"HOME=" + box.root + "/home", "XDG_CONFIG_HOME=" + box.root + "/home/.config"};
    return run_program(run);
}

}  // namespace

ProgramOutcome NvSandbox::nv(const std::vector<std::string>& args) const {
    return run_in(*this, "nv", args);
}

ProgramOutcome NvSandbox::norv(const std::vector<std::string>& args) const {
    return run_in(*this, "norv", args);
}

std::vector<std::string> NvSandbox::entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(work)) names.push_back(e.path().filename());
    // directory_iterator gives names in no fixed order.
    std::sort(names.begin(), names.end());
    return names;
}

void write_text(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
}

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string same_database_but_key(const std::string& a, const std::string& b) {
    const size_t key_at = DATABASE_PREFIX_SIZE + 344;
    const size_t header_end = DATABASE_PREFIX_SIZE + DATABASE_HEADER_SIZE;
    if (a.size() != b.size()) return "sizes differ";
    if (a.size() < header_end) return "shorter than a header";
    auto u16 = [](const std::string& s, size_t at) {
        return unsigned(uint8_t(s[at])) | unsigned(uint8_t(s[at + 1])) << 8;
    };
    // Both counts come from the first database; the loop below then requires the second to hold
    // the same bytes.
    const unsigned grades = u16(a, DATABASE_PREFIX_SIZE + 65);
    const unsigned questions = u16(a, DATABASE_PREFIX_SIZE + 61);
    const size_t text_at = header_end + GRADE_ENTRY_SIZE * grades +
                           QUESTION_INDEX_ENTRY_SIZE * questions;
    if (text_at > a.size()) return "index past the end";
    for (size_t i = 0; i < text_at; ++i) {
        if (i == key_at || i == key_at + 1) continue;
        if (a[i] != b[i]) return "byte " + std::to_string(i) + " of the header or index differs";
    }
    const uint8_t key_a = uint8_t(a[key_at]), key_b = uint8_t(b[key_at]);
    // Each byte is XORed with its own file's key before comparing: 0x51 under key 0x10 and 0x61
    // under key 0x20 are both 0x41, hence equal.
    for (size_t i = text_at; i < a.size(); ++i)
        if ((uint8_t(a[i]) ^ key_a) != (uint8_t(b[i]) ^ key_b))
            return "text byte " + std::to_string(i) + " differs";
    return "";
}
