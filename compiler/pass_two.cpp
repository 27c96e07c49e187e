// Pass 2: the compiled database, written from what pass 1 built. The file goes
// through the replace-in-one-step writer; the driver commits it only after a clean
// compile, so a failure never leaves a partial database under the output name.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "compiler/compiler_state.h"

namespace {

// Completes the header from what the compiler state holds, then writes header and grades, the
// question index and the scrambled text in that order; the index needs it, since its text offsets
// are computed from the sizes of the parts in front of the text. The text passes through one
// buffer of this size: read, counted and scrambled in place, written. write_output reports a
// failed write and abandons the output itself, so compile_pass_two then only returns false.
constexpr size_t COPY_CHUNK = 1 << 18;

// Both sources are cut to 15 bits, 0 to 32767, which is as much as std::rand promises everywhere,
// so draws can be joined by shifting 15 places.
int next_random(Compiler& c) {
    if (c.context->random != nullptr) return c.context->random() & 0x7FFF;
    return std::rand() & 0x7FFF;
}

// Marks sample_limit of question_count questions as presented: a partial shuffle,
// so every draw takes one step.
std::vector<bool> draw_subset(Compiler& c, size_t question_count, size_t sample_limit) {
    // Needs sample_limit <= question_count, or the remainder below would divide by zero;
    // compile_pass_two lowers the limit before it calls.
    std::vector<uint32_t> order(question_count);
    for (size_t i = 0; i < question_count; ++i) order[i] = static_cast<uint32_t>(i);
    std::vector<bool> chosen(question_count, false);
    for (size_t i = 0; i < sample_limit; ++i) {
        uint64_t r = (uint64_t(next_random(c)) << 15) | uint64_t(next_random(c));
        // Picks from the part not yet drawn, so no question comes up twice. With 5 questions, i =
        // 1 and r = 10, j is 1 + 10 % 4 = 3: order[3] moves to place 1 and later draws start at
        // place 2.
        size_t j = i + static_cast<size_t>(r % (question_count - i));
        std::swap(order[i], order[j]);
        chosen[order[i]] = true;
    }
    return chosen;
}

// XORs every byte with the key and returns the number of line feeds it held.
uint32_t scramble(char* data, size_t size, uint8_t key) {
    constexpr uint64_t ones = 0x0101010101010101ull;
    constexpr uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
    const uint64_t key_word = ones * key;
    const uint64_t line_feeds = ones * '\n';
    uint32_t lines = 0;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        std::memcpy(&word, data + i, 8);
        uint64_t x = word ^ line_feeds;   // zero bytes where the line feeds were
        // Leaves 0x80 in each byte of x that is zero and 0 in the others. Adding 0x7F to the low
        // seven bits sets the top bit unless they are all zero, and the sum is at most 0xFE, so
        // nothing carries into the next byte. Line feeds are counted before the XOR, which changes
        // their value.
        uint64_t zero = ~(((x & low7) + low7) | x | low7);
        // The multiplication adds the eight marks up in the top byte; the sum is at most 8, so it
        // cannot overflow there.
        lines += static_cast<uint32_t>(((zero >> 7) * ones) >> 56);   // one per marked byte
        word ^= key_word;
        std::memcpy(data + i, &word, 8);
    }
    for (; i < size; ++i) {
        lines += data[i] == '\n';
        data[i] = static_cast<char>(data[i] ^ key);
    }
    return lines;
}

bool write_output(Compiler& c, const void* data, size_t size) {
    if (replace_write(c.output, data, size)) return true;
    report_file_error(c, "Cannot write to database output file (disk full?)", c.output_path);
    replace_abort(c.output);
    return false;
}

}  // namespace

// Once the output has been opened, each failure abandons it before returning false. On success it
// is still open and uncommitted.
bool compile_pass_two(Compiler& c) {
    if (!replace_begin(c.output, c.output_path)) {
        report_create_error(c, "Cannot create database output file", c.output_path,
                            c.output.error != 0 ? c.output.error : errno);
        return false;
    }
    if (!text_file_start_reading(c.text)) {
        report_file_error(c, "Cannot open temporary file", c.temp_path);
        replace_abort(c.output);
        return false;
    }
    DatabaseHeader& h = c.header;
    h.text_key = static_cast<uint16_t>(next_random(c));
    // Only the low byte scrambles the text. The header, written unscrambled, carries the whole
    // value, and a second XOR with that byte restores the text.
    const uint8_t key = static_cast<uint8_t>(h.text_key & 0xFF);
    if (h.score_file_name[0] == '\0')
        h.flags &= static_cast<uint8_t>(~(FLAG_SCORE_SCRAMBLED | FLAG_KEEP_ANSWERS |
                                          FLAG_RECORD_ADMINISTRATOR));
    const size_t question_count = c.questions.size();
    h.question_count = static_cast<uint16_t>(question_count);
    if (question_count < h.sample_limit) {
        report_compile_message(c, "Sample limit excessive - corrected", false);
        h.sample_limit = static_cast<uint16_t>(question_count);
    }
    // Stays empty when no subset is drawn here; each question then keeps the QUESTION_IN_SUBSET
    // bit that start_question gave it.
    std::vector<bool> subset;
    if (h.sample_limit != 0 && (h.flags & FLAG_SUBSET_AT_COMPILE_TIME) != 0)
        subset = draw_subset(c, question_count, h.sample_limit);
    h.grade_count = static_cast<uint16_t>(c.grades.size());
    h.version = DATABASE_VERSION;
    h.total_weight = static_cast<uint32_t>(c.total_weight);

    // Where the text begins in the output. Pass 1 stored offsets into the temporary file, and
    // scrambling keeps the length, so adding this turns them into positions in the database.
    // Anything new written in front of the text must be added here too.
    const uint64_t base = DATABASE_PREFIX_SIZE + DATABASE_HEADER_SIZE +
                          GRADE_ENTRY_SIZE * uint64_t(c.grades.size()) +
                          QUESTION_INDEX_ENTRY_SIZE * uint64_t(question_count);
    std::vector<uint8_t> head(DATABASE_PREFIX_SIZE + DATABASE_HEADER_SIZE +
                              GRADE_ENTRY_SIZE * c.grades.size());
    put_u32(head.data(), static_cast<uint32_t>(DATABASE_HEADER_SIZE +
                                               QUESTION_INDEX_ENTRY_SIZE * question_count));
    encode_database_header(h, head.data() + DATABASE_PREFIX_SIZE);
    size_t at = DATABASE_PREFIX_SIZE + DATABASE_HEADER_SIZE;
    for (const GradeEntry& g : c.grades) {
        encode_grade_entry(g, head.data() + at);
        at += GRADE_ENTRY_SIZE;
    }
    if (!write_output(c, head.data(), head.size())) return false;

    std::vector<uint8_t> index(QUESTION_INDEX_ENTRY_SIZE * 4096);
    at = 0;
    for (size_t i = 0; i < question_count; ++i) {
        QuestionIndexEntry e = c.questions[i];
        if (!subset.empty() && !subset[i])
            e.weight_and_flags &= static_cast<uint16_t>(~QUESTION_IN_SUBSET);
        e.text_offset = static_cast<uint32_t>(e.text_offset + base);
        // A help block may have been opened without a line being written; its offset would point
        // at text that is not help.
        if (e.help_line_count == 0) e.help_offset = 0;
        encode_question_index_entry(e, index.data() + at);
        at += QUESTION_INDEX_ENTRY_SIZE;
        // Writes full batches and the rest after the last question: 5000 questions go out as 4096
        // and 904 entries.
        if (at == index.size() || i + 1 == question_count) {
            if (!write_output(c, index.data(), at)) return false;
            at = 0;
        }
    }

    std::vector<char> chunk(COPY_CHUNK);
    uint64_t read_position = 0;
    uint32_t line_number = 0;
    for (;;) {
        long n = text_file_read(c.text, &read_position, chunk.data(), chunk.size());
        if (n == 0) break;
        if (n < 0) {
            report_file_error(c, "Cannot read temporary file", c.temp_path);
            replace_abort(c.output);
            return false;
        }
        uint32_t lines = scramble(chunk.data(), static_cast<size_t>(n), key);
        if (!write_output(c, chunk.data(), static_cast<size_t>(n))) return false;
        // Reports only when a chunk passes a multiple of 25, and then just the last one passed:
        // going from 40 to 110 lines reports 100.
        if ((line_number + lines) / 25 != line_number / 25)
            report_progress(c, 2, (line_number + lines) / 25 * 25);
        line_number += lines;
    }
    return true;
}
