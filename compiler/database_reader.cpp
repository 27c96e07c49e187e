#include "compiler/database_reader.h"

#include <cerrno>

#include "winlib/platform/fileio.h"

namespace {

const uint8_t* bytes_at(const QuizDatabase& db, uint64_t offset) {
    return reinterpret_cast<const uint8_t*>(db.bytes.data()) + offset;
}

bool offsets_fit(const QuizDatabase& db, const QuestionIndexEntry& e) {
    uint64_t size = db.bytes.size();
    uint64_t text = e.text_offset;
    if (text < db.text_area_start || text > size) return false;
    if (text + e.answer_offset > size) return false;
    if (e.help_line_count != 0 && text + e.help_offset > size) return false;
    return true;
}

}  // namespace

DatabaseFault decode_database(std::string bytes, QuizDatabase& db) {
    db = QuizDatabase{};
    db.bytes = std::move(bytes);
    uint64_t size = db.bytes.size();
    if (size < DATABASE_PREFIX_SIZE + DATABASE_HEADER_SIZE) return DatabaseFault::too_short;
    db.prefix_word = get_u32(bytes_at(db, 0));
    decode_database_header(bytes_at(db, DATABASE_PREFIX_SIZE), db.header);
    if (db.header.version != DATABASE_VERSION) return DatabaseFault::bad_version;

    uint64_t pos = DATABASE_PREFIX_SIZE + DATABASE_HEADER_SIZE;
    uint64_t grades_size = uint64_t(db.header.grade_count) * GRADE_ENTRY_SIZE;
    uint64_t index_size = uint64_t(db.header.question_count) * QUESTION_INDEX_ENTRY_SIZE;
    if (size - pos < grades_size || size - pos - grades_size < index_size)
        return DatabaseFault::too_short;

    db.grades.resize(db.header.grade_count);
    for (auto& g : db.grades) {
        decode_grade_entry(bytes_at(db, pos), g);
        pos += GRADE_ENTRY_SIZE;
    }
    db.index.resize(db.header.question_count);
    for (auto& e : db.index) {
        decode_question_index_entry(bytes_at(db, pos), e);
        pos += QUESTION_INDEX_ENTRY_SIZE;
    }
    db.text_area_start = pos;
    for (const auto& e : db.index)
        if (!offsets_fit(db, e)) return DatabaseFault::bad_offsets;
    return DatabaseFault::none;
}

DatabaseFault load_database(const std::string& path, QuizDatabase& db) {
    std::string bytes;
    int error = 0;
    if (!read_whole_file(path, bytes, &error)) {
        db = QuizDatabase{};
        return DatabaseFault::cannot_read;
    }
    return decode_database(std::move(bytes), db);
}

bool read_database_lines(const QuizDatabase& db, uint64_t offset, unsigned count,
                         std::vector<std::string>& lines) {
    lines.clear();
    const uint64_t size = db.bytes.size();
    const uint8_t key = static_cast<uint8_t>(db.header.text_key & 0xFF);
    const uint8_t line_feed = static_cast<uint8_t>('\n' ^ key);
    if (offset > size) return false;
    uint64_t pos = offset;
    while (lines.size() < count) {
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
    if (e.help_line_count == 0) {
        lines.clear();
        return true;
    }
    return read_database_lines(db, uint64_t(e.text_offset) + e.help_offset,
                               e.help_line_count, lines);
}
