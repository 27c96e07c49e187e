/*
 * Opens a compiled quiz database and answers questions about it from one shared state, db. Opening
 * decodes the header, grade table and index in memory and hands the index to the question store,
 * while the texts stay in the file. To read a text, a caller first seeks to a question's block,
 * which gives a line count, and then reads that many lines through a small window that undoes the
 * XOR key. The quiz start functions build on this: they draw the random subset, apply the mode
 * lock and bring the scramble flag into line with an existing score file.
 */
#include "data/database.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "compiler/compile.h"
#include "data/question_store.h"
#include "data/saved_quiz.h"
#include "data/quiz_notify.h"
#include "formats/score_record.h"
#include "platform/cp437.h"
#include "platform/fileio.h"

namespace {

// The text reader's window of the file. A refill starts a little before the byte wanted,
// so that the listing's step back from a question's answers to its text (at most 16
// lines) stays inside it.
constexpr size_t READ_BUFFER_SIZE = 8192;
constexpr uint64_t READ_BACK_MARGIN = 2048;

struct DatabaseState {
    int fd = -1;
    DatabaseHeader header{};
    std::string path;
    std::vector<GradeEntry> grades;
    uint64_t file_size = 0;
    uint64_t text_area_start = 0;
    // The text reader: the next byte to read and a window of the file.
    uint64_t read_position = 0;
    uint64_t buffer_start = 0;
    size_t buffer_length = 0;
    bool read_failed = false;   // a read of the text area failed (reported once)
    uint8_t buffer[READ_BUFFER_SIZE];
};

DatabaseState db;
// Kept outside db, so the outcome of an open can still be asked for after close_database has
// cleared everything else.
DatabaseOpenResult last_result = DatabaseOpenResult::cancelled;
DatabaseReason last_reason;
DatabaseFileSelector file_selector = nullptr;

void report_unable(bool report, const std::string& name) {
    if (!report) return;
    std::string shown = name_for_screen(name);
    quiz_message({"Unable to load database file", shown.c_str()});
}

void report_version() {
    quiz_message({"This database was created with a previous version of",
                  "NORV, and is not compatible with this version. You",
                  "must recompile the database to use it (all previous",
                  "versions are source-compatible)."});
}

// The path with the current directory in front when it is relative (the score record
// and the saved quiz name the database by its full path).
std::string absolute_path(const std::string& path) {
    // In /home/u, both quiz.NV and ./quiz.NV become /home/u/quiz.NV. When the current directory
    // cannot be found, the path stays relative.
    if (path.empty() || path[0] == '/') return path;
    char cwd[4096];
    if (file_ops.getcwd(cwd, sizeof cwd) == nullptr) return path;
    std::string dir = cwd;
    if (dir.back() != '/') dir += '/';
    return path.rfind("./", 0) == 0 ? dir + path.substr(2) : dir + path;
}

bool read_at(uint64_t offset, void* out, size_t size) {
    // Compared by subtraction, since offset + size could wrap around. With a file of 100 bytes, 20
    // bytes at offset 90 are refused because just 10 are left.
    if (offset > db.file_size || db.file_size - offset < size) return false;
    uint8_t* p = static_cast<uint8_t*>(out);
    size_t got = 0;
    while (got < size) {
        ssize_t r = file_ops.pread(db.fd, p + got, size - got, off_t(offset + got));
        if (r < 0 && errno == EINTR) continue;
        // A read of zero bytes means the file has become shorter than it was when opened, which
        // counts as a failure here.
        if (r <= 0) return false;
        got += size_t(r);
    }
    return true;
}

// Another database (or none): the window of the old one is dropped.
void drop_reader(uint64_t position) {
    db.read_position = position;
    // A length of zero makes the range test in fill_window fail, so no byte of the previous
    // database can be served.
    db.buffer_length = 0;
    db.buffer_start = position;
    db.read_failed = false;
}

// A seek within the open database: the window is kept, so a seek that lands inside it
// reads nothing (the listing seeks to every question's three blocks in turn).
void seek_reader(uint64_t position) { db.read_position = position; }

// A failed read is not the end of the text: the user is told, once per database.
void report_read_error(int error) {
    if (db.read_failed) return;
    db.read_failed = true;
    std::string shown = name_for_screen(db.path);
    quiz_message({"Read error in database file", shown.c_str(), std::strerror(error)});
}

// Makes the window hold the byte at the read position; false at the end of the file or
// on a read error (reported).
bool fill_window() {
    if (db.read_position >= db.buffer_start &&
        db.read_position < db.buffer_start + db.buffer_length)
        return true;
    {
        // Emptied before the read, so that a failure below leaves no window that looks valid.
        db.buffer_length = 0;
        if (db.read_position >= db.file_size) return false;
        // For byte 10,000 the window starts at 7,952 and reaches up to 16,144, as far as the file
        // goes. Near the start of the file the margin shrinks so that the subtraction cannot go
        // below zero.
        uint64_t start = db.read_position - std::min(db.read_position, READ_BACK_MARGIN);
        db.buffer_start = start;
        size_t want = size_t(std::min<uint64_t>(READ_BUFFER_SIZE, db.file_size - start));
        ssize_t r;
        do {
            r = file_ops.pread(db.fd, db.buffer, want, off_t(start));
        } while (r < 0 && errno == EINTR);
        if (r < 0) {
            report_read_error(errno);
            return false;
        }
        // The read may come back short. Unless it reaches past the margin to the wanted byte, the
        // window is useless and this counts as the end of the text.
        if (r == 0 || uint64_t(r) <= db.read_position - start) return false;
        db.buffer_length = size_t(r);
    }
    return true;
}

// The record of q, or null (q out of range gives null without a message).
const QuestionRecord* record_of(int q) {
    if (db.fd < 0 || q < 0 || q >= int(db.header.question_count)) return nullptr;
    return store_get(q);
}

// Finds a block of question q through pick, which fills in its offset and line count. The result
// is the number of lines to read, 0 when pick says the question has no such block, or -1 when
// there is no database, no record or an offset beyond the file. The read position moves only on
// the way to the final return.
int seek_to(int q, bool (*pick)(const QuestionIndexEntry&, uint64_t& offset, int& count)) {
    if (db.fd < 0) return -1;
    const QuestionRecord* r = store_get(q);
    if (r == nullptr) return -1;
    uint64_t offset = 0;
    int count = 0;
    if (!pick(r->entry, offset, count)) return 0;
    if (offset > db.file_size) return -1;
    seek_reader(offset);
    return count;
}

}  // namespace

void set_database_file_selector(DatabaseFileSelector selector) { file_selector = selector; }

DatabaseOpenResult last_open_result() { return last_result; }
const DatabaseReason& last_open_reason() { return last_reason; }

// Works in two stages. Until close_database is called, a cancelled selection, a directory or a
// missing saved quiz returns false and leaves the database already open untouched; after that the
// old one is gone, whatever happens. Every path out sets last_result, and last_reason is cleared
// at the start.
bool open_database(const char* name_or_null, const char* extension, bool report,
                   DatabaseCountCallback on_count) {
    const bool restore = extension != nullptr && strcasecmp(extension, ".SAV") == 0;
    const char* ext = extension != nullptr ? extension : ".NV";
    last_reason = DatabaseReason{};
    std::string chosen;
    if (name_or_null != nullptr) {
        chosen = replace_extension(name_or_null, ext);
    } else {
        std::string pattern = std::string("*") + ext;
        bool picked = file_selector != nullptr &&
                      (restore ? file_selector(pattern.c_str(), "Select Saved Database",
                                               "~~Selecting a Saved Database", chosen)
                               : file_selector(pattern.c_str(), "Select Database",
                                               "~~Selecting a File", chosen));
        if (!picked) {
            last_result = DatabaseOpenResult::cancelled;
            return false;
        }
    }
    // The database itself is opened under this name even when a saved quiz was chosen: math.SAV
    // leads to math.NV.
    std::string nv_name = replace_extension(chosen, ".NV");
    // A directory named on the command line ("quiz/") is no database: it is named as
    // given, not as the ".NV" name that an empty last component would make of it.
    if (name_or_null != nullptr && is_directory(name_or_null)) {
        std::string found = find_existing_file(nv_name);
        // A directory called quiz is still accepted as a name when quiz.NV exists beside it; quiz/
        // with nothing after the slash is not.
        bool empty_last = path_last_component(name_or_null).empty();
        if (empty_last || found.empty() || !file_exists(found)) {
            report_unable(report, name_or_null);
            last_result = restore ? DatabaseOpenResult::saved_quiz_missing
                                  : DatabaseOpenResult::cannot_open;
            return false;
        }
    }

    if (restore) {
        // The user's own saved quiz: the file named when it is the user's, else the one
        // kept under the user's account for this database. Only a regular file is a
        // saved quiz (a FIFO of that name is none), and another user's is none either.
        std::string found_nv = find_existing_file(nv_name);
        std::string saved =
            locate_saved_quiz(chosen, absolute_path(found_nv.empty() ? nv_name : found_nv));
        // Opened just to see that it can be read, then closed again; nothing is taken from its
        // contents here.
        int fd = saved.empty() ? -1 : file_open_read(saved);
        if (fd < 0) {
            report_unable(report, nv_name);
            last_result = DatabaseOpenResult::saved_quiz_missing;
            return false;
        }
        file_close(fd);
    }

    close_database();
    std::string found = find_existing_file(nv_name);
    db.path = absolute_path(found.empty() ? nv_name : found);
    struct stat st;
    db.fd = file_open_read(db.path);
    // The order matters: st is filled in only when the open succeeded, and the test below looks at
    // it only when opened is true.
    bool opened = db.fd >= 0 && file_ops.fstat(db.fd, &st) == 0;
    if (!opened || !S_ISREG(st.st_mode)) {
        last_reason = {DatabaseFault::cannot_read, -1,
                       opened ? std::string("not a regular file")
                              : std::string("cannot open: ") + std::strerror(errno)};
        // Reported before closing, because close_database clears db.path.
        report_unable(report, db.path);
        close_database();
        last_result = DatabaseOpenResult::cannot_open;
        return false;
    }
    // Must be set before the first read_at, which checks every request against it.
    db.file_size = uint64_t(st.st_size);

    // Common way out for a failed open once the file is there. It returns false so that the caller
    // can return its result directly, and it too reports before the path is cleared.
    auto damaged = [&](DatabaseOpenResult result) {
        report_unable(report, db.path);
        close_database();
        last_result = result;
        return false;
    };

    // The prefix, header, grade table and index are read into memory and decoded (and
    // checked) by the database reader; the texts stay in the file.
    std::vector<uint8_t> front(size_t(std::min<uint64_t>(db.file_size, DATABASE_FRONT_MIN)));
    if (!read_at(0, front.data(), front.size())) {
        last_reason = {DatabaseFault::cannot_read, -1, "the header could not be read"};
        return damaged(DatabaseOpenResult::damaged);
    }
    const uint64_t front_size = database_front_size(front.data(), front.size());
    // The first read was a fixed minimum; the header in it tells how long the whole front part is.
    // Only the missing rest is read and appended, and never more than the file holds, so a
    // truncated file reaches the decoder as a short front.
    if (front_size > front.size() && db.file_size > front.size()) {
        const size_t have = front.size();
        front.resize(size_t(std::min<uint64_t>(front_size, db.file_size)));
        if (!read_at(have, front.data() + have, front.size() - have)) {
            last_reason = {DatabaseFault::cannot_read, -1,
                           "the grade table and index could not be read"};
            return damaged(DatabaseOpenResult::damaged);
        }
    }
    QuizDatabase decoded;
    DatabaseFault fault =
        decode_database_front(front.data(), front.size(), db.file_size, decoded, &last_reason);
    front = {};
    // An old version gets its own message in place of the general one, and it is shown whatever
    // report says.
    if (fault == DatabaseFault::bad_version) {
        report_version();
        close_database();
        last_result = DatabaseOpenResult::bad_version;
        return false;
    }
    if (fault != DatabaseFault::none) return damaged(DatabaseOpenResult::damaged);
    db.header = decoded.header;
    db.grades = std::move(decoded.grades);
    db.text_area_start = decoded.text_area_start;

    // The caller may turn the database down by its question count before the question store is set
    // up. No message is shown for that here.
    if (on_count != nullptr && !on_count(db.header.question_count)) {
        close_database();
        last_result = DatabaseOpenResult::refused;
        return false;
    }

    if (!store_open(db.header.question_count, db.header.answer_length, decoded.index.data()))
        return damaged(DatabaseOpenResult::store_failed);

    // Starts the reader at the text area with an empty window and a cleared failure flag.
    drop_reader(db.text_area_start);
    last_result = DatabaseOpenResult::opened;
    // Comes last because it needs the open database's header and path. It may change the scramble
    // flag, but not the result of the open.
    sync_score_file_mode();
    return true;
}

// Can be called with nothing open, as open_database does. The header is reset too, so
// question_count and the other header values read as zero afterwards.
void close_database() {
    store_close();
    if (db.fd >= 0) file_close(db.fd);
    db.fd = -1;
    db.header = DatabaseHeader{};
    db.path.clear();
    db.grades.clear();
    db.grades.shrink_to_fit();
    db.file_size = db.text_area_start = 0;
    drop_reader(0);
}

bool database_is_open() { return db.fd >= 0; }

// ------------------------------------------------------------------ header

const DatabaseHeader& database_header() { return db.header; }
int question_count() { return db.header.question_count; }
int sample_limit() { return db.header.sample_limit; }
// The 16 bits are taken as a signed number, so a stored FFFFh reads as -1. has_time_limit tests
// for nonzero, which makes a negative value count as a limit.
int time_limit() { return int16_t(db.header.time_limit); }
bool has_time_limit() { return db.header.time_limit != 0; }
int mode_lock() { return db.header.mode_lock; }
uint32_t total_weight() { return db.header.total_weight; }
// Changes the header in memory only; the file keeps its compiled total.
void set_total_weight(uint32_t total) { db.header.total_weight = total; }
const char* score_file_name() { return db.header.score_file_name; }
std::string score_file_path() {
    const std::string name = db.header.score_file_name;
    // A relative name is taken from the database's directory, not the current one: /data/quiz.NV
    // with scores.dat gives /data/scores.dat. The root directory is handled apart so that no
    // double slash appears.
    if (name.empty() || name[0] == '/' || db.path.empty()) return name;
    const std::string dir = path_directory(db.path);
    return dir == "/" ? "/" + name : dir + "/" + name;
}
const char* database_path() { return db.path.c_str(); }
const char* database_title() {
    return db.header.title[0] != '\0' ? db.header.title : "(undefined)";
}
uint32_t source_line_count() { return db.header.source_line_count; }
int answer_length() { return db.header.answer_length; }
int export_answer_length() { return db.header.export_answer_length; }
bool clear_disabled() { return db.header.flags & FLAG_CLEAR_DISABLED; }
bool answer_display_disabled() { return db.header.flags & FLAG_ANSWER_DISPLAY_DISABLED; }
// This flag may differ from the one in the file, since sync_score_file_mode can override it.
bool score_scrambled() { return db.header.flags & FLAG_SCORE_SCRAMBLED; }
bool show_grade() { return db.header.flags & FLAG_SHOW_GRADE; }
bool subset_at_compile_time() { return db.header.flags & FLAG_SUBSET_AT_COMPILE_TIME; }
bool keep_answers() { return db.header.flags & FLAG_KEEP_ANSWERS; }
bool record_administrator() { return db.header.flags & FLAG_RECORD_ADMINISTRATOR; }
int grade_count() { return int(db.grades.size()); }
// The pointer goes into db.grades and is good until the database is closed or another is opened in
// its place.
const GradeEntry* grade_table() { return db.grades.empty() ? nullptr : db.grades.data(); }

// ------------------------------------------------------------------ per question

unsigned question_weight(int q) {
    const QuestionRecord* r = record_of(q);
    // The weight shares its field with the question's flags, so these are masked off. A missing
    // question weighs nothing.
    return r != nullptr ? r->entry.weight_and_flags & WEIGHT_MASK : 0;
}

bool retains_punctuation(int q) {
    const QuestionRecord* r = record_of(q);
    // A missing record answers true here, unlike the other lookups, which fall back to zero or
    // false.
    return r == nullptr || (r->entry.weight_and_flags & QUESTION_RETAINS_PUNCTUATION) != 0;
}

uint32_t question_source_line(int q) {
    const QuestionRecord* r = record_of(q);
    return r != nullptr ? r->entry.source_line : 0;
}

bool in_compiled_subset(int q) {
    const QuestionRecord* r = record_of(q);
    return r != nullptr && (r->entry.weight_and_flags & QUESTION_IN_SUBSET) != 0;
}

int seek_question_text(int q) {
    return seek_to(q, [](const QuestionIndexEntry& e, uint64_t& offset, int& count) {
        offset = e.text_offset;
        count = e.line_count;
        return true;
    });
}

int seek_answer_list(int q) {
    return seek_to(q, [](const QuestionIndexEntry& e, uint64_t& offset, int& count) {
        // Answer and help offsets count from the question's text: text_offset 5,000 and
        // answer_offset 120 give 5,120 in the file. The sum is made in 64 bits.
        offset = uint64_t(e.text_offset) + e.answer_offset;
        count = e.answer_count;
        return true;
    });
}

int seek_help_text(int q) {
    return seek_to(q, [](const QuestionIndexEntry& e, uint64_t& offset, int& count) {
        // Makes seek_to return 0 and leaves the read position where it was.
        if (e.help_line_count == 0) return false;
        offset = uint64_t(e.text_offset) + e.help_offset;
        count = e.help_line_count;
        return true;
    });
}

bool database_read_failed() { return db.read_failed; }

// Needs room for max + 1 characters. A longer line is cut but still consumed whole: with max 80, a
// line of 100 gives 80 characters and the next call starts at the following line. An empty line
// returns true; false means there was nothing to read, and database_read_failed tells an error
// from the end.
bool read_text_line(char* buffer, int max) {
    if (max < 0) max = 0;
    buffer[0] = '\0';
    if (db.fd < 0) return false;
    const uint8_t key = uint8_t(db.header.text_key & 0xFF);
    // Searching for the stored form avoids decoding first. With key 5Ah, the line feed 0Ah lies in
    // the file as 50h.
    const uint8_t line_feed = uint8_t('\n' ^ key);   // as it lies in the file
    // The line is taken from the window a stretch at a time: up to the stored line feed
    // or the window's end. The end of the file (or a read error) ends it too.
    int length = 0;
    bool any = false;
    while (fill_window()) {
        any = true;
        const size_t at = size_t(db.read_position - db.buffer_start);
        const uint8_t* from = db.buffer + at;
        const size_t left = db.buffer_length - at;
        const void* end = std::memchr(from, line_feed, left);
        const size_t take = end ? size_t(static_cast<const uint8_t*>(end) - from) : left;
        for (size_t i = 0; i < take && length < max; ++i) buffer[length++] = char(from[i] ^ key);
        // Moves by the whole stretch, including characters that no longer fitted. Without a line
        // feed this is the window's end, so the next fill_window loads more.
        db.read_position += take;
        if (end) {
            ++db.read_position;
            break;
        }
    }
    buffer[length] = '\0';
    return any;
}

bool load_answer_list(int q, ItemList** list) {
    // The old list goes first, so the caller's pointer is null when this returns false.
    free_answer_list(list);
    int count = seek_answer_list(q);
    if (count <= 0) return false;
    ItemList* answers = list_create();
    if (answers == nullptr) quiz_out_of_memory();
    char line[TEXT_LINE_MAX + 1];
    for (int i = 0; i < count; ++i) {
        // A text that ends early leaves a shorter list, and the result is still true.
        if (!read_text_line(line, TEXT_LINE_MAX)) break;
        // Each item is a malloc copy owned by the list, since line is reused; free_answer_list
        // gives it back with free.
        char* copy = strdup(line);
        if (copy == nullptr || list_append(answers, copy) == nullptr) quiz_out_of_memory();
    }
    *list = answers;
    return true;
}

void free_answer_list(ItemList** list) {
    if (list == nullptr || *list == nullptr) return;
    void* item;
    while ((item = list_take_first(*list)) != nullptr) std::free(item);
    list_destroy(*list);
    *list = nullptr;
}

// ------------------------------------------------------------------ quiz start

int draw_question_subset(BitSet* closed_set, BitSet* answered_set, QuizRandom random,
                         void (*tick)()) {
    const int q_count = question_count();
    const int limit = sample_limit();
    if (!database_is_open() || limit == 0 || q_count == 0) return 0;
    // With 50 questions and a limit of 20, 30 are to be closed.
    const int excluded = q_count - limit;
    if (subset_at_compile_time()) {
        for (int q = 0; q < q_count; ++q)
            if (!in_compiled_subset(q)) bitset_set(closed_set, q, 1);
    } else {
        int left_out = 0;
        // Draws until enough questions are newly closed; a repeat is not counted and just costs
        // another draw. closed_set must come in with at least excluded questions open, or the loop
        // cannot end.
        while (left_out < excluded) {
            int value = random != nullptr ? random() : std::rand();
            // The mask keeps the value between 0 and 32,767, so the remainder is never negative. A
            // draw of 40,000 becomes 7,232, which among 50 questions picks number 32.
            int r = (value & 0x7FFF) % q_count;
            if (!bitset_test(closed_set, r)) {
                bitset_set(closed_set, r, 1);
                ++left_out;
            }
        }
    }
    quiz_status("Selecting Random Subset... Please Wait");
    uint32_t total = 0;
    for (int q = 0; q < q_count; ++q) {
        if (!bitset_test(closed_set, q)) total += question_weight(q);
        if (tick != nullptr && q % 16 == 15) tick();
    }
    // Replaces the compiled total by the weight of the questions still open.
    set_total_weight(total);
    // The questions left out are merged into the answered set as well as being closed.
    bitset_or(answered_set, closed_set);
    quiz_status(nullptr);
    return excluded;
}

int apply_mode_lock(int order) {
    // A lock of 0 leaves the order to the caller; any other value replaces it.
    int lock = database_is_open() ? mode_lock() : 0;
    return lock != 0 ? lock : order;
}

// ------------------------------------------------------------------ score file mode

ScoreFileModeChange score_file_mode_change(const std::string& score_file, bool scrambled) {
    if (score_file.empty()) return ScoreFileModeChange::none;
    std::string found = find_existing_file(score_file);
    if (found.empty() || !file_exists(found)) return ScoreFileModeChange::none;
    int fd = file_open_read(found);
    if (fd < 0) return ScoreFileModeChange::none;
    uint8_t first = 0;
    ssize_t n = file_read_some(fd, &first, 1);
    file_close(fd);
    if (n < 0) return ScoreFileModeChange::none;
    // An empty file counts as plain, so a database that asks for scrambling is switched to plain
    // by it. A file that is missing or cannot be read changes nothing.
    bool file_scrambled = n == 1 && score_first_byte_scrambled(first);
    if (scrambled && !file_scrambled) return ScoreFileModeChange::now_plain;
    if (!scrambled && file_scrambled) return ScoreFileModeChange::now_scrambled;
    return ScoreFileModeChange::none;
}

void sync_score_file_mode() {
    if (!database_is_open()) return;
    // The score file wins over the database: the flag is changed in memory to match what the file
    // already holds, and the user is told.
    ScoreFileModeChange change = score_file_mode_change(score_file_path(), score_scrambled());
    if (change == ScoreFileModeChange::none) return;
    if (change == ScoreFileModeChange::now_plain)
        db.header.flags &= uint8_t(~FLAG_SCORE_SCRAMBLED);
    else
        db.header.flags |= FLAG_SCORE_SCRAMBLED;
    quiz_message({"Existing score file encryption mode is incompatible with this",
                  "database. The database encryption mode has been overridden.",
                  change == ScoreFileModeChange::now_plain
                      ? "Score file encryption is now disabled."
                      : "Score file encryption is now enabled."});
}
