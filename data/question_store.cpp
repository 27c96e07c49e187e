/*
 * Keeps one fixed-size packed record per question, split at memory_count: lower numbers lie in a
 * memory block, the rest in a temporary file. store_open packs the index entries with empty
 * answers, store_get unpacks one record into a shared cache, and store_put packs a record back to
 * where it lives. The answer functions are built on these two, so they move the cache as well.
 * Everything works on the single store object, which store_open must have filled first.
 */
#include "data/question_store.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <unistd.h>
#include <vector>

#include "data/quiz_notify.h"
#include "platform/fileio.h"

namespace {

constexpr size_t DEFAULT_MEMORY_BUDGET = size_t(64) << 20;
// File records are written this many at a time.
constexpr size_t BATCH_RECORDS = 2048;

struct StoreState {
    bool open = false;
    int count = 0;
    int answer_length = 0;
    size_t record_size = 0;
    // Records 0 .. memory_count - 1 in memory, the rest in the temporary file.
    std::unique_ptr<uint8_t[]> memory;
    int memory_count = 0;
    int temp_fd = -1;
    QuestionRecord cache{};
    // Question number held in cache; -1 means the cache must not be used.
    int cached = -1;
};

StoreState store;
// Kept outside StoreState so that the reset in store_close does not undo a budget set before
// store_open.
size_t memory_budget = DEFAULT_MEMORY_BUDGET;

bool is_white(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void decode_record(const uint8_t* bytes, QuestionRecord& record) {
    decode_question_index_entry(bytes, record.entry);
    std::memset(record.answer, 0, sizeof record.answer);
    std::memcpy(record.answer, bytes + QUESTION_INDEX_ENTRY_SIZE, size_t(store.answer_length));
    record.answer[store.answer_length] = '\0';
}

// The answer field is zeroed first so that a shorter answer leaves no tail of a longer one, and
// the length is capped so that the final NUL always survives.
void encode_record(const QuestionRecord& record, uint8_t* bytes) {
    encode_question_index_entry(record.entry, bytes);
    uint8_t* answer = bytes + QUESTION_INDEX_ENTRY_SIZE;
    std::memset(answer, 0, size_t(store.answer_length) + 1);
    size_t length = strnlen(record.answer, size_t(store.answer_length));
    std::memcpy(answer, record.answer, length);
}

// The file holds only the questions past the memory part, so the first of them is at offset 0.
// With 100 records in memory and 58-byte records, question 103 is at 3 * 58 = 174.
off_t file_position(int q) {
    return off_t(q - store.memory_count) * off_t(store.record_size);
}

bool read_file_record(int q, uint8_t* bytes) {
    if (file_ops.seek(store.temp_fd, file_position(q), SEEK_SET) < 0) return false;
    return file_read_exact(store.temp_fd, bytes, store.record_size);
}

bool write_file_record(int q, const uint8_t* bytes) {
    if (file_ops.seek(store.temp_fd, file_position(q), SEEK_SET) < 0) return false;
    return file_write_all(store.temp_fd, bytes, store.record_size);
}

// Puts count index entries into consecutive records of out (record_size apart), answers
// zeroed.
void put_entries(const QuestionIndexEntry* entries, int count, uint8_t* out) {
    std::memset(out, 0, size_t(count) * store.record_size);
    for (int i = 0; i < count; ++i)
        encode_question_index_entry(entries[i], out + size_t(i) * store.record_size);
}

// Memory for up to want records within the budget; fewer (down to none) when an
// allocation fails.
int allocate_memory_records(int want) {
    size_t budget_records = memory_budget / store.record_size;
    size_t n = std::min<size_t>(size_t(want), budget_records);
    // Each failed allocation halves the request. A budget of 30000 bytes and 58-byte records allow
    // 517, then 258, 129 and so on; at 0 every record goes to the file.
    while (n > 0) {
        store.memory.reset(new (std::nothrow) uint8_t[n * store.record_size]);
        if (store.memory) return int(n);
        n /= 2;
    }
    return 0;
}

}  // namespace

void store_set_memory_budget(size_t bytes) { memory_budget = bytes; }

bool store_open(int question_count, int answer_length, const QuestionIndexEntry* entries) {
    // Runs before the arguments are checked, so a rejected call still closes the previous store.
    store_close();
    if (question_count < 0 || answer_length < ANSWER_LENGTH_MIN ||
        answer_length > ANSWER_LENGTH_MAX || (question_count > 0 && entries == nullptr))
        return false;
    store.count = question_count;
    store.answer_length = answer_length;
    store.record_size = store_record_size(answer_length);
    store.cached = -1;

    store.memory_count = allocate_memory_records(question_count);
    if (store.memory_count > 0) put_entries(entries, store.memory_count, store.memory.get());

    int remaining = question_count - store.memory_count;
    if (remaining > 0) {
        store.temp_fd = make_temp_file(nullptr);
        if (store.temp_fd < 0) {
            quiz_message({"Unable to create temporary file."});
            store_close();
            return false;
        }
        std::vector<uint8_t> batch;
        // Batches are appended in question order from the start of the file, which is the layout
        // file_position relies on.
        int done = store.memory_count;
        while (done < question_count) {
            int n = std::min<int>(question_count - done, int(BATCH_RECORDS));
            batch.resize(size_t(n) * store.record_size);
            put_entries(entries + done, n, batch.data());
            if (!file_write_all(store.temp_fd, batch.data(), batch.size())) {
                store_close();
                return false;
            }
            done += n;
        }
    }
    // Set only once all records are in place; until then the accessors treat the store as closed.
    store.open = true;
    return true;
}

void store_close() {
    store.memory.reset();
    // The descriptor must be closed before the assignment below resets it to -1, or it would be
    // lost.
    if (store.temp_fd >= 0) file_close(store.temp_fd);
    store = StoreState{};
}

bool store_is_open() { return store.open; }
int store_question_count() { return store.open ? store.count : 0; }
int store_memory_records() { return store.open ? store.memory_count : 0; }
int store_file_records() { return store.open ? store.count - store.memory_count : 0; }

QuestionRecord* store_get(int q) {
    // A hit returns the cache as it stands, including changes a caller made through the pointer
    // but has not passed to store_put.
    if (store.open && q == store.cached && q >= 0) return &store.cache;
    store.cached = -1;
    bool found = false;
    if (store.open && q >= 0 && q < store.count) {
        if (q < store.memory_count) {
            decode_record(store.memory.get() + size_t(q) * store.record_size, store.cache);
            found = true;
        } else {
            // Sized for the longest answer, since the actual record size is known only at run
            // time.
            uint8_t bytes[store_record_size(ANSWER_LENGTH_MAX)];
            if (read_file_record(q, bytes)) {
                decode_record(bytes, store.cache);
                found = true;
            }
        }
    }
    if (!found) {
        quiz_message_number("Unable to load index entry for question", unsigned(q));
        return nullptr;
    }
    store.cached = q;
    return &store.cache;
}

bool store_put(int q, const QuestionRecord& record) {
    bool done = false;
    uint8_t bytes[store_record_size(ANSWER_LENGTH_MAX)];
    if (store.open && q >= 0 && q < store.count) {
        encode_record(record, bytes);
        if (q < store.memory_count) {
            std::memcpy(store.memory.get() + size_t(q) * store.record_size, bytes,
                        store.record_size);
            done = true;
        } else {
            done = write_file_record(q, bytes);
        }
    }
    if (!done) {
        store.cached = -1;   // the cache may hold what was not stored
        quiz_message_number("Unable to write index entry for question", unsigned(q));
        return false;
    }
    // Refreshed from the packed bytes, so the cache matches what was stored. This also works when
    // record is the cache itself, because it was packed before being overwritten.
    if (q == store.cached) decode_record(bytes, store.cache);
    return true;
}

void store_set_answer(int q, const char* text) {
    // The text is copied before store_get runs, because it may point into the cache that store_get
    // overwrites.
    char scratch[ANSWER_LENGTH_MAX + 1];
    size_t length = 0;
    if (text != nullptr && store.open) {
        while (is_white(*text)) ++text;
        // The cut comes before the trailing trim: with answer_length 5, "  abcd ef" is cut to
        // "abcd " and stored as "abcd".
        while (length < size_t(store.answer_length) && text[length] != '\0') {
            scratch[length] = text[length];
            ++length;
        }
        while (length > 0 && is_white(scratch[length - 1])) --length;
    }
    scratch[length] = '\0';
    QuestionRecord* record = store_get(q);
    if (record == nullptr) return;
    std::memcpy(record->answer, scratch, length + 1);
    if (!store_put(q, *record))
        quiz_message_number("Unable to save answer text for question", unsigned(q));
}

const char* store_get_answer(int q) {
    QuestionRecord* record = store_get(q);
    // By now store_get has shown its own message, so a failure produces two.
    if (record == nullptr) {
        quiz_message_number("Unable to retrieve answer text for question", unsigned(q));
        return "";
    }
    return record->answer;
}
