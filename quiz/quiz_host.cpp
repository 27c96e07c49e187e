/*
 * Holds the shared name buffers and one host record, and forwards the quiz's requests to the
 * matching host function, falling back to a default where that pointer is null.
 */
#include "quiz/quiz_host.h"

char student_name[NAME_BYTES] = "";
char administrator_name[NAME_BYTES] = "";

namespace {

QuizHost host;

}  // namespace

void set_quiz_host(const QuizHost* h) { host = h != nullptr ? *h : QuizHost{}; }

Window* quiz_main_window() { return host.main_window != nullptr ? host.main_window() : nullptr; }

uint8_t quiz_menu_selector() {
    uint8_t selector = host.menu_selector != nullptr ? host.menu_selector() : 0;
    // A host that returns 0 also gets '/', so the caller receives a nonzero key.
    return selector != 0 ? selector : uint8_t('/');
}

KeyCode quiz_ask_student_name() {
    return host.ask_student_name != nullptr ? host.ask_student_name() : KeyCode(KC_ESC);
}

KeyCode quiz_ask_administrator_name() {
    return host.ask_administrator_name != nullptr ? host.ask_administrator_name()
                                                  : KeyCode(KC_ESC);
}

void quiz_busy() {
    if (host.busy != nullptr) host.busy();
}
