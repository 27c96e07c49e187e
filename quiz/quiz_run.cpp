#include "quiz/quiz_run.h"

#include <cstdlib>
#include <cstring>

#include "quiz/answer.h"
#include "quiz/completion.h"
#include "data/database.h"
#include "quiz/status_panel.h"
#include "quiz/quiz_host.h"
#include "platform/signals.h"
#include "winlib/screen.h"
#include "winlib/window.h"

QuizRun quiz_run;

namespace {

int standard_random() { return std::rand() & 0x7FFF; }

QuizRunRandom random_source = standard_random;

// The question just shown: one before current, wrapping to the last.
int previous_question(int n) {
    int previous = quiz_run.current - 1;
    return previous < 0 ? n - 1 : previous;
}

// First question from `from` on (then from 0) whose bit in set is clear; -1 when none.
int first_clear(const BitSet* set, int from) {
    int q = bitset_find(set, from, 0);
    if (q < 0 && from > 0) q = bitset_find(set, 0, 0);
    return q;
}

// A random question whose bit in set is clear and that is not the one just shown.
// The caller makes sure that at least two questions have a clear bit.
int draw_other(const BitSet* set, int n) {
    int previous = previous_question(n);
    for (;;) {
        int r = quiz_random() % n;
        if (r != previous && !bitset_test(set, r)) return r;
    }
}

}  // namespace

void set_quiz_run_random(QuizRunRandom random) {
    random_source = random != nullptr ? random : standard_random;
}

int quiz_random() { return random_source() & 0x7FFF; }

// ------------------------------------------------------------------ the sets

bool create_quiz_sets(int n) {
    free_quiz_sets();
    quiz_run.closed_set = bitset_create(n);
    quiz_run.answered_set = bitset_create(n);
    quiz_run.correct_set = bitset_create(n);
    if (quiz_run.closed_set == nullptr || quiz_run.answered_set == nullptr ||
        quiz_run.correct_set == nullptr) {
        free_quiz_sets();
        return false;
    }
    return true;
}

void free_quiz_sets() {
    bitset_destroy(quiz_run.closed_set);
    bitset_destroy(quiz_run.answered_set);
    bitset_destroy(quiz_run.correct_set);
    quiz_run.closed_set = quiz_run.answered_set = quiz_run.correct_set = nullptr;
    free_answer_list(&quiz_run.answers);
}

// ------------------------------------------------------------------ counts

int answered_count() {
    return bitset_count(quiz_run.answered_set) - int(quiz_run.excluded_count);
}

int presented_limit() { return sample_limit() > 0 ? sample_limit() : question_count(); }

bool all_answered() { return unsigned(answered_count()) >= unsigned(presented_limit()); }

// ------------------------------------------------------------------ choosing

int next_question() {
    const int n = bitset_size(quiz_run.answered_set);
    if (n <= 0) return -1;
    if (quiz_run.current >= n || quiz_run.current < 0) quiz_run.current = 0;
    int q = -1;
    if (quiz_run.order != ORDER_RANDOM) {
        const BitSet* set = quiz_run.view == VIEW_ALL ? quiz_run.closed_set : quiz_run.answered_set;
        q = first_clear(set, quiz_run.current);
    } else if (quiz_run.view == VIEW_ALL) {
        int open = n - bitset_count(quiz_run.closed_set);
        if (open <= 0) q = -1;
        // The only open question is offered even when it was just shown.
        else if (open == 1) q = first_clear(quiz_run.closed_set, 0);
        else q = draw_other(quiz_run.closed_set, n);
    } else {
        const int answered = answered_count();
        const int limit = presented_limit();
        if (unsigned(answered) >= unsigned(limit)) q = -1;
        else if (answered + 1 >= limit) q = first_clear(quiz_run.answered_set, 0);
        else q = draw_other(quiz_run.answered_set, n);
    }
    if (q >= 0) quiz_run.current = int16_t(q);
    return q;
}

// ------------------------------------------------------------------ showing

bool show_question(int q) {
    if (!load_answer_list(q, &quiz_run.answers)) return false;
    // A question of no text lines (Q= directly followed by A=) is asked with an empty
    // window; only one whose text cannot be read is skipped.
    int n = seek_question_text(q);
    if (n < 0) return false;
    Window* w = quiz_main_window();
    clear_window(w);
    int shown = w != nullptr ? std::min(n, int(w->height) - 3) : 0;
    int column = w != nullptr && w->framed ? 1 : 0;
    int room = w != nullptr ? int(w->width) - column : 0;
    char line[TEXT_LINE_MAX + 1];
    for (int i = 1; i <= shown; ++i) {
        if (!read_text_line(line, TEXT_LINE_MAX)) break;
        if (int(std::strlen(line)) > room) line[room] = '\0';   // stays inside the frame
        window_print_at(w, i, column, line);
    }
    return true;
}

// ------------------------------------------------------------------ one step

int quiz_step() {
    if (!database_is_open()) return -1;
    // A break or a termination signal: back to the main loop at once, which ends the
    // quiz through the Exit command.
    if (break_flag || terminate_flag) return KC_ESC;

    int q = next_question();
    if (q < 0 || time_is_out()) {
        end_quiz(time_is_out() ? TERMINATION_TIME_LIMIT : TERMINATION_COMPLETED);
        return -1;
    }
    int key = KC_ESC;
    if (show_question(q)) {
        key = ask_answer(q);
        if (key == KC_ENTER && !time_is_out()) record_answer(q);
    }
    quiz_run.current = int16_t(quiz_run.current + 1);
    refresh_status_panel();
    return key;
}

// ------------------------------------------------------------------ settings

void set_initial_view(int order, int view) {
    quiz_run.order = int16_t(order == ORDER_RANDOM ? ORDER_RANDOM : ORDER_SEQUENTIAL);
    quiz_run.view = int16_t(view == VIEW_ALL ? VIEW_ALL : VIEW_UNANSWERED);
}

void set_presentation_order(int order) {
    int16_t wanted = int16_t(order == ORDER_RANDOM ? ORDER_RANDOM : ORDER_SEQUENTIAL);
    if (!database_is_open()) {
        quiz_run.order = wanted;
        return;
    }
    if (mode_lock() == 0) quiz_run.order = wanted;
    refresh_status_panel();
}

void set_view_filter(int view) {
    quiz_run.view = int16_t(view == VIEW_ALL ? VIEW_ALL : VIEW_UNANSWERED);
    if (database_is_open()) refresh_status_panel();
}
