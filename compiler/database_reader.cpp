/*
 * Decodes a compiled quiz database held in memory, refuses it at the first check that fails, and
 * reads the question texts out of it on request. load_database fetches a file's bytes for
 * decode_database, which hands them to decode_database_front, where the header, grade table and
 * index are decoded and checked. Refusals share one helper that fills the caller's reason and
 * passes the fault back. The line readers work on the QuizDatabase a decode leaves behind: they
 * need its index, its held bytes and the key in its header, so they must follow a decode that kept
 * the whole file.
 */
#include "compiler/database_reader.h"

#include <cerrno>
#include <cstring>
#include <strings.h>

#include "platform/fileio.h"

namespace {

// The offset is not compared with the size here; read_database_lines does so before it calls. The
// unsigned type keeps bytes of 80h and above from turning negative when they are compared with the
// encoded line feed.
const uint8_t* bytes_at(const QuizDatabase& db, uint64_t offset) {
    return reinterpret_cast<const uint8_t*>(db.bytes.data()) + offset;
}

bool has_score_extension(const char* name) {
    // The length test comes first because name + n - 4 would point before a shorter name. Case
    // does not matter, so both QUIZ.SCR and quiz.scr pass.
    size_t n = std::strlen(name);
    return n >= 4 && strcasecmp(name + n - 4, ".SCR") == 0;
}

std::string num(uint64_t v) { return std::to_string(v); }

// Returns the fault it is given, so a check can record the reason and leave in one statement; why
// may be null. The stored question number counts from 0 and the text from 1: question 16 gives
// "question 17: ...".
DatabaseFault refuse(DatabaseReason* why, DatabaseFault fault, std::string text,
                     int question = -1) {
    if (why != nullptr) {
        why->fault = fault;
        why->question = question;
        why->text = question >= 0 ? "question " + num(uint64_t(question) + 1) + ": " + text
                                  : std::move(text);
    }
    return fault;
}

// Check 4: the header fields and their ranges.
DatabaseFault check_header_fields(const DatabaseHeader& h, DatabaseReason* why) {
    if (h.question_count > DATABASE_QUESTION_COUNT_MAX)
        return refuse(why, DatabaseFault::bad_question_count,
                      "question_count " + num(h.question_count) + " over " +
                          num(DATABASE_QUESTION_COUNT_MAX));
    // A limit of 0 passes, and it is the only one that does in a database without questions.
    if (h.sample_limit > h.question_count)
        return refuse(why, DatabaseFault::bad_sample_limit,
                      "sample_limit " + num(h.sample_limit) + " over question_count " +
                          num(h.question_count));
    if (h.time_limit > DATABASE_TIME_LIMIT_MAX)
        return refuse(why, DatabaseFault::bad_time_limit,
                      "time_limit " + num(h.time_limit) + " over " +
                          num(DATABASE_TIME_LIMIT_MAX));
    if (h.mode_lock > MODE_LOCK_RANDOM)
        return refuse(why, DatabaseFault::bad_mode_lock,
                      "mode_lock " + num(h.mode_lock) + " outside 0-" + num(MODE_LOCK_RANDOM));
    if (h.answer_length < DATABASE_ANSWER_LENGTH_MIN ||
        h.answer_length > DATABASE_ANSWER_LENGTH_MAX)
        return refuse(why, DatabaseFault::bad_answer_length,
                      "answer_length " + num(h.answer_length) + " outside " +
                          num(DATABASE_ANSWER_LENGTH_MIN) + "-" +
                          num(DATABASE_ANSWER_LENGTH_MAX));
    // answer_length has passed its own range check by now, so it can serve as the upper bound:
    // with an answer_length of 20, an export length of 21 is refused.
    if (h.export_answer_length < DATABASE_ANSWER_LENGTH_MIN ||
        h.export_answer_length > h.answer_length)
        return refuse(why, DatabaseFault::bad_export_answer_length,
                      "export_answer_length " + num(h.export_answer_length) + " outside " +
                          num(DATABASE_ANSWER_LENGTH_MIN) + "-" + num(h.answer_length));
    // The compiler gives every score file the extension .SCR; a header naming any other
    // file (a shell's start-up file, say) would have records appended to it.
    if (h.score_file_name[0] != '\0' && !has_score_extension(h.score_file_name))
        return refuse(why, DatabaseFault::bad_score_file,
                      "score file name does not end in .SCR");
    return DatabaseFault::none;
}

// Check 5 for one index entry.
DatabaseFault check_entry(const QuestionIndexEntry& e, int q, uint64_t text_area_start,
                          uint64_t file_size, DatabaseReason* why) {
    // The 64-bit copy keeps the sums below from wrapping, as a 32-bit offset near 4294967295 plus
    // a relative offset would.
    const uint64_t text = e.text_offset;
    auto past_end = [&] { return " past the end of the file (" + num(file_size) + " bytes)"; };
    if (text < text_area_start)
        return refuse(why, DatabaseFault::bad_offsets,
                      "text offset " + num(text) + " before the text area (which starts at " +
                          num(text_area_start) + ")",
                      q);
    if (text > file_size)
        return refuse(why, DatabaseFault::bad_offsets, "text offset " + num(text) + past_end(), q);
    // answer_offset counts from the question's text, not from the start of the file: text at 1000
    // and an answer_offset of 120 put the answers at 1120.
    if (text + e.answer_offset > file_size)
        return refuse(why, DatabaseFault::bad_offsets,
                      "answers at " + num(text) + " + " + num(e.answer_offset) + past_end(), q);
    // Without help lines help_offset is not looked at, and read_question_help does not use it then
    // either.
    if (e.help_line_count != 0 && text + e.help_offset > file_size)
        return refuse(why, DatabaseFault::bad_offsets,
                      "help at " + num(text) + " + " + num(e.help_offset) + past_end(), q);
    // The compiler never writes a question without accepted answers; one in a file is
    // damage (it could never be answered, and a quiz would pass over it for ever).
    if (e.answer_count == 0)
        return refuse(why, DatabaseFault::no_answers, "no accepted answers", q);
    return DatabaseFault::none;
}

}  // namespace

uint64_t database_front_size(const uint8_t* bytes, size_t size) {
    if (size < DATABASE_FRONT_MIN) return DATABASE_FRONT_MIN;
    // The counts are taken straight from the encoded header, question_count at byte 61 and
    // grade_count at byte 65, so this works before anything is decoded. Both positions must agree
    // with decode_database_header.
    const uint8_t* header = bytes + DATABASE_PREFIX_SIZE;
    return DATABASE_FRONT_MIN + uint64_t(get_u16(header + 65)) * GRADE_ENTRY_SIZE +
           uint64_t(get_u16(header + 61)) * QUESTION_INDEX_ENTRY_SIZE;
}

DatabaseFault decode_database_front(const uint8_t* bytes, size_t size, uint64_t file_size,
                                    QuizDatabase& db, DatabaseReason* why) {
    // db may have been used before; without this reset a refusal could leave grades or index
    // entries of an earlier database in it.
    db.prefix_word = 0;
    db.header = DatabaseHeader{};
    db.grades.clear();
    db.index.clear();
    db.text_area_start = 0;
    db.file_size = file_size;
    if (why != nullptr) *why = DatabaseReason{};
    // From here on size is at most file_size, so a test against size that fails after the same
    // test against file_size has passed means a short read, not a short file.
    if (size > file_size) size = size_t(file_size);

    // 1. The prefix word and the header.
    if (file_size < DATABASE_FRONT_MIN)
        return refuse(why, DatabaseFault::too_short,
                      "the file ends inside the header (" + num(file_size) + " of " +
                          num(DATABASE_FRONT_MIN) + " bytes)");
    if (size < DATABASE_FRONT_MIN)
        return refuse(why, DatabaseFault::cannot_read,
                      "only " + num(size) + " bytes of the header were read");
    db.prefix_word = get_u32(bytes);
    decode_database_header(bytes + DATABASE_PREFIX_SIZE, db.header);
    const DatabaseHeader& h = db.header;

    // 2. The version.
    if (h.version != DATABASE_VERSION)
        return refuse(why, DatabaseFault::bad_version,
                      "version " + num(h.version) + ", not " + num(DATABASE_VERSION));

    // 3. The grade table and the index lie in the file.
    const uint64_t grades_start = DATABASE_FRONT_MIN;
    const uint64_t index_start = grades_start + uint64_t(h.grade_count) * GRADE_ENTRY_SIZE;
    const uint64_t text_start =
        index_start + uint64_t(h.question_count) * QUESTION_INDEX_ENTRY_SIZE;
    // The index test below would catch this case too, as text_start is never less than
    // index_start; the separate test lets the reason name the grade table.
    if (index_start > file_size)
        return refuse(why, DatabaseFault::too_short,
                      "the file ends inside the grade table (grade_count " +
                          num(h.grade_count) + " needs bytes " + num(grades_start) + "-" +
                          num(index_start) + ", the file has " + num(file_size) + ")");
    if (text_start > file_size)
        return refuse(why, DatabaseFault::too_short,
                      "the file ends inside the question index (question_count " +
                          num(h.question_count) + " needs bytes " + num(index_start) + "-" +
                          num(text_start) + ", the file has " + num(file_size) + ")");
    // The decoding loops below read up to text_start without a test of their own, so this must
    // come before them. A file of 10000 bytes whose front takes 5000, given with only 4000, is
    // refused here.
    if (text_start > size)
        return refuse(why, DatabaseFault::cannot_read,
                      "only " + num(size) + " of the " + num(text_start) +
                          " bytes of header, grade table and index were read");

    // 4. The header fields.
    if (DatabaseFault f = check_header_fields(h, why); f != DatabaseFault::none) return f;

    db.grades.resize(h.grade_count);
    for (size_t i = 0; i < db.grades.size(); ++i)
        decode_grade_entry(bytes + grades_start + i * GRADE_ENTRY_SIZE, db.grades[i]);
    db.text_area_start = text_start;

    // 5. Every index entry; 6. the total weight.
    db.index.resize(h.question_count);
    uint64_t weight_sum = 0;
    for (size_t i = 0; i < db.index.size(); ++i) {
        QuestionIndexEntry& e = db.index[i];
        decode_question_index_entry(bytes + index_start + i * QUESTION_INDEX_ENTRY_SIZE, e);
        // db.index already has its full size when an entry is refused; the entries after that one
        // still hold their initial values.
        if (DatabaseFault f = check_entry(e, int(i), text_start, file_size, why);
            f != DatabaseFault::none)
            return f;
        // The weight shares its field with flag bits, which would spoil the sum if they were not
        // masked off.
        weight_sum += e.weight_and_flags & WEIGHT_MASK;
    }
    if (weight_sum != h.total_weight)
        return refuse(why, DatabaseFault::bad_total_weight,
                      "total_weight " + num(h.total_weight) + ", the questions' weights sum to " +
                          num(weight_sum));
    return DatabaseFault::none;
}

DatabaseFault decode_database(std::string bytes, QuizDatabase& db, DatabaseReason* why) {
    std::string held = std::move(bytes);
    // The bytes given are the whole file, so the same size goes in twice and the short-read
    // refusals cannot arise. The bytes move into db only after the decode, whatever its result.
    DatabaseFault fault =
        decode_database_front(reinterpret_cast<const uint8_t*>(held.data()), held.size(),
                              held.size(), db, why);
    db.bytes = std::move(held);
    return fault;
}

DatabaseFault load_database(const std::string& path, QuizDatabase& db, DatabaseReason* why) {
    std::string bytes;
    int error = 0;
    if (!read_whole_file(path, bytes, &error)) {
        // A failed read leaves an empty database, not the one db held before.
        db = QuizDatabase{};
        return refuse(why, DatabaseFault::cannot_read,
                      "cannot read " + path + ": " + std::strerror(error));
    }
    return decode_database(std::move(bytes), db, why);
}

bool read_database_lines(const QuizDatabase& db, uint64_t offset, unsigned count,
                         std::vector<std::string>& lines) {
    lines.clear();
    const uint64_t size = db.bytes.size();
    const uint8_t key = static_cast<uint8_t>(db.header.text_key & 0xFF);
    // Encoding the line feed once lets the loop compare stored bytes directly: with a key of 5,
    // line feed 0Ah is stored as 0Fh.
    const uint8_t line_feed = static_cast<uint8_t>('\n' ^ key);
    if (offset > size) return false;
    uint64_t pos = offset;
    while (lines.size() < count) {
        // Reached with lines still to find. Those already found stay in lines, so asking for three
        // where two remain gives false and two lines. An offset equal to the size succeeds only
        // for a count of 0.
        if (pos >= size) return false;
        std::string line;
        while (pos < size) {
            uint8_t b = bytes_at(db, pos)[0];
            ++pos;
            if (b == line_feed) break;
            line.push_back(static_cast<char>(b ^ key));
        }
        lines.push_back(std::move(line));
    }
    return true;
}

bool read_question_text(const QuizDatabase& db, size_t i, std::vector<std::string>& lines) {
    // When i is out of range lines keeps its old content; it is cleared only in the call below.
    if (i >= db.index.size()) return false;
    const auto& e = db.index[i];
    return read_database_lines(db, e.text_offset, e.line_count, lines);
}

bool read_question_answers(const QuizDatabase& db, size_t i, std::vector<std::string>& lines) {
    if (i >= db.index.size()) return false;
    const auto& e = db.index[i];
    return read_database_lines(db, uint64_t(e.text_offset) + e.answer_offset, e.answer_count,
                               lines);
}

bool read_question_help(const QuizDatabase& db, size_t i, std::vector<std::string>& lines) {
    if (i >= db.index.size()) return false;
    const auto& e = db.index[i];
    // No help is a success with an empty list. help_offset must not be followed here, since
    // check_entry leaves it unchecked when there are no help lines.
    if (e.help_line_count == 0) {
        lines.clear();
        return true;
    }
    return read_database_lines(db, uint64_t(e.text_offset) + e.help_offset,
                               e.help_line_count, lines);
}
