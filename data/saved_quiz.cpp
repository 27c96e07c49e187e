#include "data/saved_quiz.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "compiler/compile.h"
#include "formats/database_format.h"
#include "data/database.h"
#include "data/question_store.h"
#include "data/quiz_notify.h"
#include "platform/fileio.h"

namespace {

void put_row(std::string& out, const BitSet* set, int count) {
    for (int q = 0; q < count; ++q) out.push_back(bitset_test(set, q) ? '1' : '0');
}

// The saved quiz the last locate_saved_quiz found, for the restore that follows.
std::string located_saved_quiz;

std::string home_directory() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return home;
    if (const passwd* pw = getpwuid(geteuid()))
        if (pw->pw_dir != nullptr && pw->pw_dir[0] == '/') return pw->pw_dir;
    return "";
}

std::string joined(const std::string& dir, const std::string& name) {
    return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

// The database's real path, or the path itself when it cannot be resolved.
std::string real_path_of(const std::string& path) {
    std::string real = resolved_path(path);
    return real.empty() ? path : real;
}

// FNV-1a, 64 bits, folded to the 48 bits the name shows.
std::string path_hash(const std::string& path) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : path) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    h = (h ^ (h >> 48)) & 0xffffffffffffull;
    char text[16];
    std::snprintf(text, sizeof text, "%012llx", static_cast<unsigned long long>(h));
    return text;
}

// Makes the state directory (and its missing parents) private to the user; true when it
// is a directory of the user's (not a link) afterwards.
bool make_saved_quiz_directory(const std::string& dir) {
    for (size_t pos = 1; pos <= dir.size(); ++pos) {
        if (pos == dir.size() || dir[pos] == '/') {
            std::string part = dir.substr(0, pos);
            if (!is_directory(part)) file_ops.mkdir(part.c_str(), 0700);
        }
    }
    struct stat st;
    return file_ops.lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

bool has_extension(const std::string& name, const char* extension) {
    size_t n = std::strlen(extension);
    return name.size() > n && strcasecmp(name.c_str() + name.size() - n, extension) == 0;
}

}  // namespace

bool directory_is_users_alone(const std::string& directory) {
    struct stat st;
    if (file_ops.stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    return st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string saved_quiz_directory() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') return joined(state, "norv");
    std::string home = home_directory();
    return home.empty() ? std::string() : joined(home, ".local/state/norv");
}

std::string saved_quiz_path_for(const std::string& database) {
    if (database.empty()) return std::string();
    if (directory_is_users_alone(path_directory(database)))
        return replace_extension(database, ".SAV");
    std::string dir = saved_quiz_directory();
    if (dir.empty()) return std::string();
    std::string base = replace_extension(path_last_component(database), "");
    return joined(dir, base + "-" + path_hash(real_path_of(database)) + ".SAV");
}

bool saved_quiz_is_users(const std::string& path) {
    struct stat st;
    return !path.empty() && file_ops.lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           st.st_uid == geteuid();
}

std::string locate_saved_quiz(const std::string& chosen, const std::string& database) {
    located_saved_quiz.clear();
    std::string found = find_existing_file(chosen);
    if (saved_quiz_is_users(found)) {
        located_saved_quiz = found;
    } else {
        std::string own = saved_quiz_path_for(database);
        std::string own_found = own.empty() ? std::string() : find_existing_file(own);
        if (saved_quiz_is_users(own_found)) located_saved_quiz = own_found;
    }
    return located_saved_quiz;
}

uint64_t saved_quiz_size_limit(int count) {
    if (count < 0) count = 0;
    return SAVED_QUIZ_HEAD_SIZE + uint64_t(count) * (3 + uint64_t(ANSWER_LENGTH_MAX) + 1);
}

void adjust_saved_quiz_names(const std::string& directory, std::vector<std::string>& names) {
    std::vector<std::string> kept;
    for (std::string& name : names)
        if (!has_extension(name, ".SAV") || saved_quiz_is_users(joined(directory, name)))
            kept.push_back(std::move(name));
    names = std::move(kept);
    if (directory_is_users_alone(directory)) return;
    DIR* dir = file_ops.opendir(directory.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> databases;
    while (const dirent* entry = file_ops.readdir(dir))
        if (entry->d_name[0] != '.' && has_extension(entry->d_name, ".NV"))
            databases.emplace_back(entry->d_name);
    file_ops.closedir(dir);
    for (const std::string& db : databases) {
        std::string own = saved_quiz_path_for(joined(directory, db));
        if (own.empty() || !saved_quiz_is_users(own)) continue;
        std::string shown = replace_extension(db, ".SAV");
        bool present = std::any_of(names.begin(), names.end(), [&](const std::string& n) {
            return strcasecmp(n.c_str(), shown.c_str()) == 0;
        });
        if (!present) names.push_back(shown);
    }
}
std::string saved_quiz_path() {
    if (!database_is_open()) return std::string();
    return saved_quiz_path_for(database_path());
}

void remove_saved_quiz() {
    if (!database_is_open()) return;
    std::string own = saved_quiz_path();
    std::string beside = replace_extension(database_path(), ".SAV");
    for (const std::string& path : {own, beside}) {
        if (path.empty() || (&path == &beside && beside == own)) continue;
        std::string found = find_existing_file(path);
        // Another user's saved quiz is theirs; a read-only one of the user's stays, as
        // it did where deleting it failed.
        if (saved_quiz_is_users(found)) remove_user_file(found);
    }
}

std::string build_saved_quiz(const SavedQuiz& head, const QuizSets& sets) {
    const int count = question_count();
    SavedQuiz h = head;
    h.version = SAVED_QUIZ_VERSION;
    h.count = uint16_t(count);
    uint8_t raw[SAVED_QUIZ_HEAD_SIZE];
    encode_saved_quiz_head(h, raw);
    std::string out(reinterpret_cast<const char*>(raw), sizeof raw);
    out.reserve(out.size() + size_t(count) * 4);
    put_row(out, sets.answered_set, count);
    put_row(out, sets.correct_set, count);
    put_row(out, sets.closed_set, count);
    for (int q = 0; q < count; ++q) {
        out += store_get_answer(q);
        out.push_back('\0');
    }
    return out;
}

bool save_quiz(const SavedQuiz& head, const QuizSets& sets) {
    if (!database_is_open()) {
        quiz_message({"There is no open database to save."});
        return false;
    }
    if (has_time_limit()) {
        quiz_message({"You cannot save a database that has a time limit."});
        return false;
    }
    std::string path = saved_quiz_path();
    const bool beside = directory_is_users_alone(path_directory(database_path()));
    if (path.empty() || (!beside && !make_saved_quiz_directory(path_directory(path)))) {
        quiz_message({"Unable to save database information"});
        return false;
    }
    quiz_status("Saving Database... Please Wait");
    std::string data = build_saved_quiz(head, sets);
    int error = 0;
    // Under the user's own account the file is private, as the directory is.
    bool written = write_file_replace(path, data, &error, beside ? -1 : 0600);
    quiz_status(nullptr);
    if (!written) {
        quiz_message({"Unable to save database information"});
        return false;
    }
    return true;
}

bool restore_quiz_bytes(std::string_view bytes, SavedQuiz& head, const QuizSets& sets) {
    if (!database_is_open() || bytes.size() < SAVED_QUIZ_HEAD_SIZE) return false;
    SavedQuiz h;
    decode_saved_quiz_head(reinterpret_cast<const uint8_t*>(bytes.data()), h);
    const int count = question_count();
    if (h.version != SAVED_QUIZ_VERSION || h.count != count) return false;
    if ((h.order != 1 && h.order != 2) || (h.view != 0 && h.view != 1)) return false;
    if (h.current < 0 || h.current > count) return false;
    // The questions left out are those of the database's subset: Q - sample_limit, or
    // none. A quiz saved from another compile of the database (another sample limit)
    // would count open questions that are not there, and the random choice of the next
    // unanswered question would draw for ever.
    if (h.excluded != (sample_limit() > 0 ? count - sample_limit() : 0)) return false;
    if (h.points > h.total_weight) return false;
    for (BitSet* set : {sets.closed_set, sets.answered_set, sets.correct_set})
        if (set == nullptr || bitset_size(set) != count) return false;

    size_t rows = SAVED_QUIZ_HEAD_SIZE;
    if (bytes.size() - rows < size_t(count) * 3) return false;
    // The answers: count texts, each ended by a NUL. All are found before anything
    // changes, so a refused file leaves the quiz as it was.
    std::vector<std::string_view> answers;
    answers.reserve(size_t(count));
    size_t pos = rows + size_t(count) * 3;
    for (int q = 0; q < count; ++q) {
        size_t end = bytes.find('\0', pos);
        if (end == std::string_view::npos) return false;
        answers.push_back(bytes.substr(pos, end - pos));
        pos = end + 1;
    }

    BitSet* in_order[3] = {sets.answered_set, sets.correct_set, sets.closed_set};
    for (int row = 0; row < 3; ++row) {
        bitset_fill(in_order[row], 0);
        const char* chars = bytes.data() + rows + size_t(row) * size_t(count);
        for (int q = 0; q < count; ++q)
            if (chars[q] != '0') bitset_set(in_order[row], q, 1);
    }
    for (int q = 0; q < count; ++q)   // trimmed and cut to answer_length by the store
        store_set_answer(q, std::string(answers[size_t(q)]).c_str());
    head = h;
    return true;
}

namespace {

// Reads the user's saved quiz at path, at most limit bytes. Nothing (false) when it is
// not a regular file of the user's or cannot be read; *too_large when it holds more.
bool read_saved_quiz(const std::string& path, uint64_t limit, std::string& bytes,
                     bool* too_large) {
    *too_large = false;
    struct stat named;
    if (file_ops.lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode) ||
        named.st_uid != geteuid())
        return false;
    int fd = file_open_read(path);
    if (fd < 0) return false;
    struct stat st;
    // The file opened must be the one looked at (not one put under the name meanwhile).
    if (file_ops.fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_ino != named.st_ino ||
        st.st_dev != named.st_dev || st.st_uid != geteuid()) {
        file_close(fd);
        return false;
    }
    if (uint64_t(st.st_size) > limit) {
        file_close(fd);
        *too_large = true;
        return true;
    }
    // One byte more than the limit tells a file that grew since.
    bytes.resize(size_t(limit) + 1);
    ssize_t n = file_read_some(fd, bytes.data(), bytes.size());
    file_close(fd);
    if (n < 0) return false;
    bytes.resize(size_t(n));
    if (uint64_t(n) > limit) {
        bytes.clear();
        *too_large = true;
    }
    return true;
}

}  // namespace

bool restore_quiz(SavedQuiz& head, const QuizSets& sets) {
    std::string found = located_saved_quiz;
    located_saved_quiz.clear();
    if (found.empty()) {
        std::string path = saved_quiz_path();
        found = path.empty() ? std::string() : find_existing_file(path);
    }
    std::string bytes;
    bool too_large = false;
    if (found.empty() ||
        !read_saved_quiz(found, saved_quiz_size_limit(question_count()), bytes,
                         &too_large))
        return false;
    quiz_status("Restoring Database... Please Wait");
    bool restored = !too_large && restore_quiz_bytes(bytes, head, sets);
    quiz_status(nullptr);
    if (!restored) {
        quiz_message({"This database was saved with a previous version of",
                      "NORV, and is not compatible with this version."});
        return false;
    }
    remove_user_file(found);
    return true;
}
