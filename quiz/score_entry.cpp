#include "quiz/score_entry.h"

#include "data/database.h"
#include "data/question_store.h"
#include "data/saved_quiz.h"
#include "data/score_math.h"
#include "quiz/quiz_host.h"
#include "platform/signals.h"
#include "winlib/prompt.h"
#include "winlib/screen.h"

namespace {

std::string cell_of(int q, const QuizOutcome& o, int width) {
    // This test comes first because a question left out of the subset is in answered_set too and
    // would otherwise be printed as "---".
    if (bitset_test(o.closed_set, q)) return "";
    if (!bitset_test(o.answered_set, q)) return "???";
    if (!bitset_test(o.correct_set, q)) return "---";
    char points[64];
    // The text comes back right-aligned, so "   2.50" at width 7 is stored as "2.50".
    format_points(q, points, width);
    std::string text = points;
    size_t first = text.find_first_not_of(' ');
    // A correct answer to a question worth nothing has no point value of its own.
    return first == std::string::npos ? std::string("0.00") : text.substr(first);
}

bool ask_network_retry(const char* const* lines) {
    return ask_yes_no(lines, 1, "Network Problem", "~~Network Lock Failure") == 1;
}

// The pause the score file asks for, in ticks of 55 ms, the screen kept up to date; a
// Ctrl-C typed meanwhile or a termination signal ends it.
bool pause_for_network(int milliseconds) {
    // Rounds up to whole ticks: 100 ms gives 2 ticks, and 0 ms gives none, leaving only the final
    // flag test.
    const int ticks = (milliseconds + 54) / 55;
    for (int tick = 0; tick < ticks; ++tick) {
        if (key_pressed()) read_key();   // a Ctrl-C sets the break flag
        if (break_flag || terminate_flag) return false;
        // Refreshes on the first tick and then about every 330 ms.
        if (tick % 6 == 0) {
            quiz_busy();
            present_screen();
        }
        wait_ticks(1);
    }
    return !(break_flag || terminate_flag);
}

// Between two attempts that each waited their second for the lock: the clock brought
// up to date at once.
bool refresh_after_network_wait() {
    if (key_pressed()) read_key();   // a Ctrl-C sets the break flag
    if (break_flag || terminate_flag) return false;
    quiz_busy();
    present_screen();
    return true;
}

}  // namespace

void install_score_file_dialogs() {
    ScoreFileHost host;
    host.ask_try_again = ask_network_retry;
    host.pause = pause_for_network;
    host.after_wait = refresh_after_network_wait;
    set_score_file_host(&host);
}

ScoreRecord score_record_of(const QuizOutcome& o) {
    ScoreRecord r;
    r.student = o.student;
    r.administrator = o.administrator;
    r.title = database_title();
    char percent[16];
    uint16_t score = format_percent(percent, o.points);
    r.final_score = percent;
    char grade[GRADE_TEXT_MAX + 1];
    if (lookup_grade(score, grade) >= 0) r.grade = grade;
    r.termination = o.termination;
    r.started = o.started;
    r.completed = o.completed;
    r.elapsed = o.elapsed;
    r.database_path = database_path();
    r.question_count = unsigned(question_count());
    r.sample_limit = unsigned(sample_limit());
    r.subset_at_compile_time = subset_at_compile_time();
    r.possible_points = uint32_t(total_weight());
    r.points = o.points;
    r.export_length = export_answer_length();
    const int count = question_count();
    r.cells.reserve(size_t(count));
    for (int q = 0; q < count; ++q) r.cells.push_back(cell_of(q, o, r.export_length + 1));
    r.keep_answers = keep_answers();
    if (r.keep_answers) {
        r.entered.reserve(size_t(count));
        for (int q = 0; q < count; ++q) r.entered.push_back(store_get_answer(q));
    }
    r.score_file = score_file_path();
    r.scrambled = score_scrambled();
    return r;
}

bool write_quiz_score(const QuizOutcome& outcome) {
    bool ok = true;
    // A database that names no score file counts as success.
    if (database_is_open() && score_file_name()[0] != '\0')
        ok = write_score_record(score_record_of(outcome));
    // Runs even when the write failed, so a finished quiz cannot be restored afterwards.
    remove_saved_quiz();
    return ok;
}
