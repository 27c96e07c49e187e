#include "data/quiz_notify.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/cp437.h"

namespace {

// Without a screen nobody would see a box: every line of the notice goes to standard
// error. A status note only says that a long step runs; without a screen it is dropped.
void default_message(const char* const* lines) {
    for (const char* const* p = lines; *p != nullptr; ++p)
        std::fprintf(stderr, "%s\n", text_for_file(*p).c_str());
}

void default_status(const char*) {}

[[noreturn]] void default_out_of_memory() {
    std::fputs("Insufficient memory!\n", stderr);
    std::exit(1);
}

QuizMessageHandler message_handler = default_message;
QuizStatusHandler status_handler = default_status;
QuizOutOfMemoryHandler out_of_memory_handler_fn = default_out_of_memory;

}  // namespace

void set_quiz_message_handler(QuizMessageHandler handler) {
    message_handler = handler != nullptr ? handler : default_message;
}

void set_quiz_status_handler(QuizStatusHandler handler) {
    status_handler = handler != nullptr ? handler : default_status;
}

void set_quiz_out_of_memory_handler(QuizOutOfMemoryHandler handler) {
    out_of_memory_handler_fn = handler != nullptr ? handler : default_out_of_memory;
}

void quiz_message(std::initializer_list<const char*> lines) {
    std::vector<const char*> block(lines.begin(), lines.end());
    block.push_back(nullptr);
    message_handler(block.data());
}

void quiz_message_number(const char* text, unsigned number) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%u", number);
    quiz_message({text, digits});
}

void quiz_status(const char* text_or_null) { status_handler(text_or_null); }

void quiz_out_of_memory() {
    out_of_memory_handler_fn();
    std::exit(1);   // a handler that returns still ends the program
}
