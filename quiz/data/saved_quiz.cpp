/*
 * Turns a running quiz into the bytes of a .SAV file and back. The layout is a fixed head, three
 * rows of '0' and '1' with one character per question, then one NUL-ended answer per question.
 * Saving builds all the bytes first and writes them in one call; restoring checks them against the
 * open database before changing the sets, the answers or the caller's head. Both directions need
 * the database and its question store open, because the path, the question count and the answers
 * come from there.
 */
#include "quiz/data/saved_quiz.h"

#include <cstring>
#include <vector>

#include "compiler/compile.h"
#include "compiler/database_format.h"
#include "quiz/data/database.h"
#include "quiz/data/question_store.h"
#include "quiz/data/quiz_notify.h"
#include "winlib/platform/fileio.h"

namespace {

// The field is zeroed first, so a short name leaves no stray bytes in the file and a long one is
// cut with its terminator intact.
void put_name(uint8_t* out, const char* name) {
    std::memset(out, 0, SAVED_NAME_MAX + 1);
    std::memcpy(out, name, strnlen(name, SAVED_NAME_MAX));
}

void get_name(const uint8_t* in, char* name) {
    std::memcpy(name, in, SAVED_NAME_MAX + 1);
    // The terminator is forced because the bytes come from a file and may contain none.
    name[SAVED_NAME_MAX] = '\0';
}

void put_row(std::string& out, const BitSet* set, int count) {
    for (int q = 0; q < count; ++q) out.push_back(bitset_test(set, q) ? '1' : '0');
}

}  // namespace

// The offsets are the file format and must match decode_saved_quiz_head exactly. Each name takes
// 41 bytes (6 to 46 and 47 to 87), and the last field ends at byte 106.
void encode_saved_quiz_head(const SavedQuiz& h, uint8_t out[SAVED_QUIZ_HEAD_SIZE]) {
    put_u16(out + 0, h.version);
    put_u32(out + 2, h.start);
    put_name(out + 6, h.student);
    put_name(out + 47, h.administrator);
    put_u16(out + 88, h.order);
    put_u16(out + 90, h.view);
    put_u16(out + 92, uint16_t(h.current));
    put_u32(out + 94, h.total_weight);
    put_u32(out + 98, h.points);
    put_u16(out + 102, h.count);
    put_u16(out + 104, h.excluded);
}

void decode_saved_quiz_head(const uint8_t in[SAVED_QUIZ_HEAD_SIZE], SavedQuiz& h) {
    h.version = get_u16(in + 0);
    h.start = get_u32(in + 2);
    get_name(in + 6, h.student);
    get_name(in + 47, h.administrator);
    h.order = get_u16(in + 88);
    h.view = get_u16(in + 90);
    // The cast restores the sign: stored 65535 becomes -1, which restore_quiz_bytes then refuses.
    h.current = int16_t(get_u16(in + 92));
    h.total_weight = get_u32(in + 94);
    h.points = get_u32(in + 98);
    h.count = get_u16(in + 102);
    h.excluded = get_u16(in + 104);
}

std::string saved_quiz_path() {
    if (!database_is_open()) return std::string();
    return replace_extension(database_path(), ".SAV");
}

void remove_saved_quiz() {
    std::string path = saved_quiz_path();
    if (path.empty()) return;
    std::string found = find_existing_file(path);
    // A read-only saved quiz stays, as it did where deleting it failed.
    if (!found.empty() && file_exists(found)) remove_user_file(found);
}

std::string build_saved_quiz(const SavedQuiz& head, const QuizSets& sets) {
    const int count = question_count();
    // Works on a copy so that version and count are taken from the program and the open database,
    // whatever the caller's head holds.
    SavedQuiz h = head;
    h.version = SAVED_QUIZ_VERSION;
    h.count = uint16_t(count);
    uint8_t raw[SAVED_QUIZ_HEAD_SIZE];
    encode_saved_quiz_head(h, raw);
    std::string out(reinterpret_cast<const char*>(raw), sizeof raw);
    // Four bytes per question cover its three row characters and the NUL of an empty answer;
    // longer answers make the string grow.
    out.reserve(out.size() + size_t(count) * 4);
    // The row order answered, correct, closed is part of the format; in_order in
    // restore_quiz_bytes repeats it.
    put_row(out, sets.answered_set, count);
    put_row(out, sets.correct_set, count);
    put_row(out, sets.closed_set, count);
    for (int q = 0; q < count; ++q) {
        // The text is appended at once because the returned pointer refers to the store's cache,
        // which the next question replaces.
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
    quiz_status("Saving Database... Please Wait");
    std::string data = build_saved_quiz(head, sets);
    int error = 0;
    bool written = write_file_replace(saved_quiz_path(), data, &error);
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
    // A current equal to count is accepted, so the valid range is one wider than the question
    // numbers.
    if (h.current < 0 || h.current > count) return false;
    // The questions left out are those of the database's subset: Q - sample_limit, or
    // none. A quiz saved from another compile of the database (another sample limit)
    // would count open questions that are not there, and the random choice of the next
    // unanswered question would draw for ever.
    if (h.excluded != (sample_limit() > 0 ? count - sample_limit() : 0)) return false;
    if (h.points > h.total_weight) return false;
    // Each set must have exactly count bits, since the loops below index it with every question
    // number up to count - 1.
    for (BitSet* set : {sets.closed_set, sets.answered_set, sets.correct_set})
        if (set == nullptr || bitset_size(set) != count) return false;

    size_t rows = SAVED_QUIZ_HEAD_SIZE;
    // The subtraction cannot wrap because the size was checked against the head at the top.
    if (bytes.size() - rows < size_t(count) * 3) return false;
    // The answers: count texts, each ended by a NUL. All are found before anything
    // changes, so a refused file leaves the quiz as it was.
    std::vector<std::string_view> answers;
    answers.reserve(size_t(count));
    // With 3 questions the rows take 9 bytes after the 106-byte head, so the first answer starts
    // at byte 115.
    size_t pos = rows + size_t(count) * 3;
    for (int q = 0; q < count; ++q) {
        size_t end = bytes.find('\0', pos);
        // A missing terminator means the file was cut short. Bytes after the last expected answer
        // are ignored.
        if (end == std::string_view::npos) return false;
        answers.push_back(bytes.substr(pos, end - pos));
        pos = end + 1;
    }

    BitSet* in_order[3] = {sets.answered_set, sets.correct_set, sets.closed_set};
    for (int row = 0; row < 3; ++row) {
        // Each set is emptied first, so bits set before the restore do not mix with the saved
        // ones.
        bitset_fill(in_order[row], 0);
        const char* chars = bytes.data() + rows + size_t(row) * size_t(count);
        for (int q = 0; q < count; ++q)
            if (chars[q] != '0') bitset_set(in_order[row], q, 1);
    }
    for (int q = 0; q < count; ++q)   // trimmed and cut to answer_length by the store
        store_set_answer(q, std::string(answers[size_t(q)]).c_str());
    // The caller's head is assigned only here, so it keeps its old values on every refusal above.
    head = h;
    return true;
}

bool restore_quiz(SavedQuiz& head, const QuizSets& sets) {
    std::string path = saved_quiz_path();
    std::string found = path.empty() ? std::string() : find_existing_file(path);
    std::string bytes;
    // A missing or unreadable file returns false without a message; the box below is for contents
    // that were read but refused.
    if (found.empty() || !read_whole_file(found, bytes, nullptr)) return false;
    quiz_status("Restoring Database... Please Wait");
    bool restored = restore_quiz_bytes(bytes, head, sets);
    quiz_status(nullptr);
    if (!restored) {
        quiz_message({"This database was saved with a previous version of",
                      "NORV, and is not compatible with this version."});
        return false;
    }
    // The file is removed only after a successful restore, so a refused one stays on disk.
    remove_user_file(found);
    return true;
}
