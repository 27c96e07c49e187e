/*
 * Carries a quiz run from opening its database to the emptied main window. A start opens the
 * database and panel, fills the run state from a saved quiz or a fresh draw, and starts the clock
 * last. An ending either saves that state or shows and records the score, then releases
 * everything. Two flags link the steps: one lets a restart after Clear keep the names, the other
 * lets the waits of an ending run although the time is out.
 */
#include "quiz/completion.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "data/database.h"
#include "data/quiz_notify.h"
#include "quiz/quiz_run.h"
#include "data/saved_quiz.h"
#include "data/score_math.h"
#include "quiz/status_panel.h"
#include "quiz/score_entry.h"
#include "data/fixed_text.h"
#include "quiz/quiz_host.h"
#include "winlib/colors.h"
#include "winlib/help_key.h"
#include "winlib/screen.h"
#include "winlib/window.h"

namespace {

constexpr int FIRST_REASON_TEXT = 23;   // fixed texts 23-28: "Completed" ... "SAVED"
constexpr int FINAL_SCORE_ROW = 5;

int last_reason = -1;
// Set when a quiz was cleared: the next start (Clear's restart) keeps the names.
bool keep_names = false;
// Set while end_quiz runs: a time limit that ran out no longer cuts waits short.
bool ending = false;

// Puts back the earlier value, not false, so a nested ending would not clear the mark of the outer
// one; the destructor covers each early return of end_quiz.
struct EndingMark {
    bool was;
    EndingMark() : was(ending) { ending = true; }
    ~EndingMark() { ending = was; }
};

// Only the pointers are copied: the sets still belong to quiz_run, and filling them through this
// record changes the run itself.
QuizSets current_sets() {
    return QuizSets{quiz_run.closed_set, quiz_run.answered_set, quiz_run.correct_set};
}

void copy_name(char* to, const char* from) {
    // At most 40 characters are taken, which leaves the last byte of a NAME_BYTES buffer for the
    // NUL.
    size_t length = strnlen(from, NAME_BYTES - 1);
    std::memcpy(to, from, length);
    to[length] = '\0';
}

// What is left after a quiz (or a failed start): an empty main window titled "No
// Database", no panel, no database, no sets.
void close_everything() {
    // end_quiz gets here with the database already closed and the sets freed, so both of those
    // calls must bear being repeated.
    clear_window(quiz_main_window());
    set_window_title(quiz_main_window(), "No Database");
    close_status_panel();
    close_database();
    free_quiz_sets();
}

// The line under the final score, blanked after the score file was written.
int message_row() { return quiz_main_window() != nullptr ? quiz_main_window()->height - 2 : 0; }

}  // namespace

const char* termination_text(int reason) {
    if (reason < TERMINATION_COMPLETED || reason > TERMINATION_SAVED) return "**ERROR**";
    return fixed_text(FIRST_REASON_TEXT + reason);
}

int last_termination_reason() { return last_reason; }

int quiz_idle() {
    // The tick runs on each call, even when its result is then replaced by 0.
    int keep_waiting = clock_tick();
    if (time_is_out() && !ending) return 0;
    return keep_waiting;
}

// ------------------------------------------------------------------ start

bool start_quiz(const char* name_or_null, const char* extension, bool report) {
    const bool restore = extension != nullptr && strcasecmp(extension, ".SAV") == 0;
    // The flag is read and cleared before anything can fail, so it serves one start only; a failed
    // restart does not pass the old names on to a later quiz.
    const bool names_kept = keep_names;
    keep_names = false;
    if (!open_database(name_or_null, restore ? ".SAV" : ".NV", report, create_quiz_sets))
        return false;

    if (!open_status_panel()) quiz_out_of_memory();
    const char* title = database_header().title;
    set_window_title(quiz_main_window(), title[0] != '\0' ? title : "Question");
    draw_status_captions();

    uint32_t saved_start = 0;
    if (restore) {
        SavedQuiz head;
        // The database and the panel are open by now, so a refused restore has to take both down
        // again.
        if (!restore_quiz(head, current_sets())) {
            close_everything();
            return false;
        }
        saved_start = head.start;
        copy_name(student_name, head.student);
        copy_name(administrator_name, head.administrator);
        set_total_weight(head.total_weight);
        quiz_run.order = int16_t(head.order);
        quiz_run.view = int16_t(head.view);
        quiz_run.current = head.current;
        quiz_run.points_awarded = head.points;
        quiz_run.excluded_count = head.excluded;
    } else {
        quiz_run.excluded_count = uint16_t(
            draw_question_subset(quiz_run.closed_set, quiz_run.answered_set, quiz_random,
                                 quiz_busy));
        quiz_run.points_awarded = 0;
        quiz_run.current = 0;
    }
    // Applied after both branches, so the order read from a saved quiz is subject to the lock as
    // well.
    quiz_run.order = int16_t(apply_mode_lock(quiz_run.order));

    // Reset before the name prompts below, which wait for keys: an expiry left from the previous
    // quiz must not carry over into them.
    quiz_clock_state.timed_out = false;
    quiz_clock_state.time_left = time_limit();
    refresh_status_panel();
    show_time_left(quiz_clock_state.time_left);

    if (!restore && !names_kept) {
        student_name[0] = '\0';
        administrator_name[0] = '\0';
        bool cancelled = false;
        if (score_file_name()[0] != '\0') {
            // Esc at the first prompt skips the second, and either Esc gives up the whole start.
            cancelled = quiz_ask_student_name() == KC_ESC;
            if (!cancelled && record_administrator())
                cancelled = quiz_ask_administrator_name() == KC_ESC;
        }
        if (cancelled) {
            close_everything();
            return false;
        }
    }

    // The clock starts after the prompts, so the time spent typing names is not charged to the
    // quiz. Resuming passes the saved start time, a new quiz its time limit.
    if (restore) quiz_clock(CLOCK_RESUME, saved_start);
    else quiz_clock(CLOCK_START, uint32_t(time_limit()));
    return true;
}

// ------------------------------------------------------------------ end

void show_final_score(int reason) {
    // Stopped first, because the elapsed time and the end time read below must be final and agree
    // between screen and record.
    quiz_clock(CLOCK_STOP, 0);
    Window* w = quiz_main_window();
    clear_window(w);
    // The row advances only for lines printed: with a student name the score stands on row 6,
    // without one on row 5.
    int row = FINAL_SCORE_ROW;
    if (student_name[0] != '\0') window_print_centered(w, row++, student_name);

    char percent[16];
    uint16_t score = format_percent(percent, quiz_run.points_awarded);
    char grade[GRADE_TEXT_MAX + 1];
    std::string line = std::string("Your final score is ") + percent;
    // A negative result means that no grade applies, and the sentence ends after the percentage.
    if (lookup_grade(score, grade) >= 0) line += std::string(" and your grade is ") + grade;
    window_print_centered(w, row++, line.c_str());

    char elapsed[16];
    format_elapsed(elapsed);
    window_print_centered(w, row++, (std::string("Elapsed time ") + elapsed).c_str());
    window_print_centered(w, row++,
                          (std::string("Reason for termination: ") + termination_text(reason)).c_str());

    window_print_centered_attr(w, message_row(), " Saving Score File... Please Wait ",
                               current_colors.special);
    QuizOutcome record;
    record.student = student_name;
    record.administrator = administrator_name;
    record.termination = termination_text(reason);
    record.points = quiz_run.points_awarded;
    record.started = time_t(quiz_start_time());
    record.completed = time_t(quiz_end_time());
    record.elapsed = quiz_clock_state.elapsed;
    record.closed_set = quiz_run.closed_set;
    record.answered_set = quiz_run.answered_set;
    record.correct_set = quiz_run.correct_set;
    write_quiz_score(record);
    // The 34 blanks are exactly the length of the saving message, so centering puts them over the
    // same cells.
    window_print_centered_attr(w, message_row(), std::string(34, ' ').c_str(),
                               current_colors.interior);
}

bool end_quiz(int reason) {
    EndingMark mark;
    if (reason == TERMINATION_SAVED) {
        SavedQuiz head;
        head.start = quiz_start_time();
        copy_name(head.student, student_name);
        copy_name(head.administrator, administrator_name);
        head.order = uint16_t(quiz_run.order);
        head.view = uint16_t(quiz_run.view);
        head.current = quiz_run.current;
        head.total_weight = total_weight();
        head.points = quiz_run.points_awarded;
        head.count = uint16_t(question_count());
        head.excluded = quiz_run.excluded_count;
        // A failed save returns before anything is closed or the clock is stopped, so the run can
        // go on.
        if (!save_quiz(head, current_sets())) return false;
        // No final score stops the clock here; the next quiz must start one of its own.
        quiz_clock(CLOCK_STOP, 0);
    } else {
        if (!database_is_open()) return false;
        if (reason == TERMINATION_CLEARED && clear_disabled()) return false;
        // Changed before the score is shown, so the screen, the record and last_reason all say
        // Completed.
        if (reason == TERMINATION_ABORTED && all_answered()) reason = TERMINATION_COMPLETED;
        show_final_score(reason);
    }

    close_database();
    free_quiz_sets();
    // The wait must come before close_everything, which clears the window and with it the final
    // score. A saved quiz has no score to read and skips the wait.
    if (reason != TERMINATION_SAVED) {
        window_print_centered_attr(quiz_main_window(), message_row(), " Press any key to continue ",
                                   current_colors.special);
        get_key_with_help("~~Quiz Completed");
    }
    close_everything();
    last_reason = reason;
    keep_names = reason == TERMINATION_CLEARED;
    return true;
}

void clear_quiz() {
    if (!database_is_open()) return;
    // Copied beforehand, because end_quiz closes the database this path belongs to and the restart
    // still needs it.
    std::string path = database_path();
    // If the clear is refused, nothing was closed and the running quiz simply continues without a
    // restart.
    if (end_quiz(TERMINATION_CLEARED)) start_quiz(path.c_str(), ".NV", true);
}
