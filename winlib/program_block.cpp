// NORV.DAT: finding it, reading it with every length checked, and writing it whole.
#include "winlib/program_block.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/file_search.h"
#include "platform/fileio.h"

const char PROGRAM_DATA_FILE[] = "NORV.DAT";

namespace {

// The whole state of the module, shared by the functions below through st() and replaced in one go
// by program_block_reset.
struct BlockState {
    ProgramDataFile image{};
    ProgramBlockState state = BLOCK_NOT_LOADED;
    // True once image holds loaded data or defaults; ensure_image makes the defaults on first
    // need.
    bool image_ready = false;
    std::string path;            // NORV.DAT once settled on
    bool path_known = false;
    std::string own_directory;   // stands in for /proc/self/exe's directory when set
    int write_error = 0;         // errno of the last failed write
    std::string salvaged_reset;  // the reset-code hash as a damaged file still holds it
};

// Built on the first call, so it is ready even if another file's static initialiser gets here
// first.
BlockState& st() {
    static BlockState s;
    return s;
}


// If the system source fails, even part of the way, the whole range is filled from std::rand, so
// the caller has no failure to handle.
void fill_random(uint8_t* bytes, size_t count) {
    if (program_random_bytes(bytes, count)) return;
    for (size_t i = 0; i < count; ++i) bytes[i] = uint8_t(std::rand() >> 4);
}

void ensure_image() {
    BlockState& s = st();
    if (s.image_ready) return;
    program_block_defaults(s.image.data);
    s.image.hashes = ProgramHashes{};
    s.image_ready = true;
}

std::string own_directory() {
    const BlockState& s = st();
    return s.own_directory.empty() ? program_directory() : s.own_directory;
}

// The one directory NORV.DAT belongs in: the package's state directory for a packaged
// program, else the program's own directory, else (when that cannot be told) the
// directory of $NORV. Never the current directory or PATH: a NORV.DAT anybody left
// there would set the password of whoever starts norv there.
std::string data_directory() {
    std::string own = own_directory();
    if (!own.empty()) {
        PackageDirectories package = package_directories_of(own);
        return package.state.empty() ? own : package.state;
    }
    const char* norv = std::getenv("NORV");
    if (norv != nullptr && norv[0] == '/') return path_directory(norv);
    return "";
}

// NORV.DAT if it exists there (any kind of entry), or "".
std::string find_data_file() {
    std::string dir = data_directory();
    if (dir.empty()) return "";
    return find_existing_file(join_path(dir, PROGRAM_DATA_FILE));
}

// Where a new NORV.DAT goes when there is none.
std::string new_data_file() {
    std::string dir = data_directory();
    return dir.empty() ? "" : join_path(dir, PROGRAM_DATA_FILE);
}

// Reads the file at path, at most one byte more than a sound file can hold.
ProgramBlockState read_data_file(const std::string& path, ProgramDataFile* out) {
    // Only a regular file is opened: opening a pipe or a device of that name could wait
    // for ever.
    struct stat info;
    if (file_ops.stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return BLOCK_UNREADABLE;
    int fd = file_open_read(path);
    if (fd < 0) return BLOCK_UNREADABLE;
    // Checked again on the open descriptor, as the name may have come to mean another entry
    // between stat and open.
    if (file_ops.fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        file_close(fd);
        return BLOCK_UNREADABLE;
    }
    // The extra byte shows up a file that is too long: the size then exceeds the maximum and
    // parsing refuses it.
    std::string bytes(PROGRAM_FILE_MAX_BYTES + 1, '\0');
    ssize_t n = file_read_some(fd, bytes.data(), bytes.size());
    file_close(fd);
    if (n < 0) return BLOCK_UNREADABLE;
    bytes.resize(size_t(n));
    if (parse_program_data_file(bytes, out)) return BLOCK_LOADED;
    // Only a file that was read but failed its checks leaves a salvaged hash.
    st().salvaged_reset = salvage_reset_hash(bytes);
    return BLOCK_DAMAGED;
}

}  // namespace

bool program_random_bytes(void* bytes, size_t count) {
    uint8_t* p = static_cast<uint8_t*>(bytes);
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop goes
    // on until the count is used up.
    while (count > 0) {
        ssize_t n = getrandom(p, count, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        count -= size_t(n);
    }
    return true;
}


// Most of the block is zero, but the password field and the text area are filled with random
// bytes, so two default blocks differ.
void program_block_defaults(uint8_t* data) {
    std::memset(data, 0, PROGRAM_DATA_BYTES);
    fill_random(data + PASSWORD_FIELD_OFFSET, PASSWORD_FIELD_BYTES);
    // Clears the low six bits and leaves the top two random: 0xEB becomes 0xC0.
    data[PASSWORD_FIELD_OFFSET] &= 0xC0;   // length 0
    data[PROGRAM_TEXT_OFFSET] = 0;
    fill_random(data + PROGRAM_TEXT_OFFSET + 1, PROGRAM_DATA_BYTES - PROGRAM_TEXT_OFFSET - 1);
}


// Returns 1 only for a sound file. Otherwise the image gets fresh defaults, destination is left
// untouched and program_block_state tells the reason.
int load_program_block(uint8_t* destination, size_t length) {
    BlockState& s = st();
    s.salvaged_reset.clear();
    std::string found = find_data_file();
    ProgramDataFile file{};
    s.state = found.empty() ? BLOCK_MISSING : read_data_file(found, &file);
    // The path is kept for a damaged or unreadable file too, so a later write goes to that same
    // place.
    if (!found.empty()) {
        s.path = found;
        s.path_known = true;
    }
    if (s.state != BLOCK_LOADED) {
        // Forces new defaults, or the data and hashes of an earlier load would live on.
        s.image_ready = false;
        ensure_image();
        return 0;
    }
    s.image = file;
    s.image_ready = true;
    if (destination != nullptr)
        std::memcpy(destination, s.image.data, std::min(length, PROGRAM_DATA_BYTES));
    return 1;
}

ProgramBlockState program_block_state() { return st().state; }

int program_block_write_error() { return st().write_error; }

const std::string& program_block_salvaged_reset() { return st().salvaged_reset; }

// Settles the path without reading the file. After a load that found nothing this has to come
// before write_program_block, which does not search by itself. A path already known is kept.
int open_program_file() {
    BlockState& s = st();
    if (s.path_known) return 1;
    std::string path = find_data_file();
    if (path.empty()) path = new_data_file();
    if (path.empty()) return 0;
    s.path = path;
    s.path_known = true;
    return 1;
}

const std::string& program_file_path() { return st().path; }

// The reference leads into the shared state, so a later load, set or reset changes what it shows.
const ProgramHashes& program_block_hashes() {
    ensure_image();
    return st().image.hashes;
}

// Changes the image in memory only; write_program_block brings it to the file.
void set_program_block_hashes(const ProgramHashes& hashes) {
    ensure_image();
    st().image.hashes = hashes;
}

int write_program_block(const uint8_t* source, size_t length) {
    BlockState& s = st();
    ensure_image();
    size_t n = source != nullptr ? std::min(length, PROGRAM_DATA_BYTES) : 0;
    if (n > 0) std::memcpy(s.image.data, source, n);
    fill_random(s.image.data + n, PROGRAM_DATA_BYTES - n);
    s.write_error = 0;
    if (!s.path_known) {
        s.write_error = ENOENT;
        return 0;
    }
    // A package's state directory may not exist yet (the package does not ship one):
    // it is made with the directories above it that are missing.
    std::string dir = path_directory(s.path);
    for (size_t at = 1; at <= dir.size() && !is_directory(dir); ++at) {
        if (at == dir.size() || dir[at] == '/') {
            std::string part = dir.substr(0, at);
            if (!is_directory(part)) file_ops.mkdir(part.c_str(), 0755);
        }
    }
    // Readable by every user (each one's norv checks the password against it), writable
    // only by its owner.
    if (!write_file_replace(s.path, build_program_data_file(s.image), &s.write_error,
                            PROGRAM_FILE_MODE)) {
        if (s.write_error == 0) s.write_error = EIO;
        return 0;
    }
    s.state = BLOCK_LOADED;
    s.salvaged_reset.clear();
    return 1;
}

// Forgets the image, path and errors, so the next load searches afresh, starting from the given
// directory.
void program_block_reset(const std::string& own_directory) {
    BlockState& s = st();
    s = BlockState{};
    s.own_directory = own_directory;
}
