/*
 * Draws one row of captions and one row of values in a bordered window, and keeps the elapsed time
 * and time limit of the running quiz. The columns come from draw_status_captions, so it has to run
 * after open_status_panel and before values are refreshed; the drawing helpers then pass over a
 * field whose column is -1. The clock stores its start, and clock_tick subtracts that from the
 * current time; when the limit is reached it stops the clock and sets a flag, which time_is_out
 * reports and show_time_left displays.
 */
#include "quiz/status_panel.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "data/database.h"
#include "formats/score_record.h"
#include "quiz/quiz_run.h"
#include "data/score_math.h"
#include "winlib/colors.h"
#include "winlib/screen.h"

StatusPanel status_panel;
QuizClock quiz_clock_state;

namespace {

struct PanelField {
    const char* caption;
    int width;
};

// Indexed by the PANEL_ constants, so the order must match theirs. The two blanks before Score
// fill its width of 7, which puts the caption over the right-aligned figures.
constexpr PanelField PANEL_FIELDS[7] = {
    {"Time Left", 9}, {"Mode", 14}, {"Questions", 9}, {"Answered", 8},
    {"Correct", 7},   {"  Score", 7}, {"Grade", 5},
};

uint32_t system_now() { return uint32_t(std::time(nullptr)); }

QuizNow now_source = system_now;

bool field_shown(int field) {
    switch (field) {
    case PANEL_TIME_LEFT: return has_time_limit();
    case PANEL_CORRECT:
    case PANEL_SCORE: return !answer_display_disabled();
    case PANEL_GRADE: return show_grade() && !answer_display_disabled();
    default: return true;
    }
}

void compute_columns() {
    int s = 0;
    for (int field = 0; field < 7; ++field) {
        if (!field_shown(field)) {
            status_panel.columns[field] = -1;
            continue;
        }
        // With every field shown the columns are 2, 13, 29, 40, 50, 59 and 68. Without a time
        // limit Mode moves to 2 and the later fields close up by 11.
        int column = s + 2;
        status_panel.columns[field] = int16_t(column);
        s = column + PANEL_FIELDS[field].width;
    }
}

void draw_caption(int field) {
    if (status_panel.window == nullptr || status_panel.columns[field] < 0) return;
    char text[32];
    std::snprintf(text, sizeof text, "%-*s", PANEL_FIELDS[field].width, PANEL_FIELDS[field].caption);
    window_print_at_attr(status_panel.window, 0, status_panel.columns[field], text,
                         current_colors.interior);
    status_panel.caption_mask = uint8_t(status_panel.caption_mask | (1u << field));
}

void draw_caption_once(int field) {
    if (!(status_panel.caption_mask & (1u << field))) draw_caption(field);
}

void draw_value(int field, const char* text) {
    if (status_panel.window == nullptr || status_panel.columns[field] < 0) return;
    window_print_at_attr(status_panel.window, 1, status_panel.columns[field], text,
                         current_colors.menu_char);
}

void draw_number(int field, unsigned value) {
    char text[32];
    // Nothing clears the value row first, so padding to the full width is what wipes out a longer
    // earlier value.
    std::snprintf(text, sizeof text, "%*u", PANEL_FIELDS[field].width, value);
    draw_value(field, text);
}

void draw_text_right(int field, const char* value) {
    char text[32];
    std::snprintf(text, sizeof text, "%*s", PANEL_FIELDS[field].width, value);
    draw_value(field, text);
}

}  // namespace

// ------------------------------------------------------------------ the panel

bool open_status_panel() {
    // Closing first keeps a second call from losing hold of a window that is still open.
    close_status_panel();
    status_panel.window = open_window(0, int(screen_rows) - 4, 0, int(screen_columns) - 2, 2,
                                      current_colors.interior, current_colors.border);
    if (status_panel.window == nullptr) return false;
    set_window_title(status_panel.window, "Scoring");
    status_panel.caption_mask = 0;
    return true;
}

void close_status_panel() {
    if (status_panel.window != nullptr) close_window(status_panel.window);
    status_panel.window = nullptr;
    status_panel.caption_mask = 0;
}

void draw_status_captions() {
    status_panel.caption_mask = 0;
    if (!database_is_open()) return;
    compute_columns();
    for (int field = PANEL_TIME_LEFT; field <= PANEL_ANSWERED; ++field) draw_caption(field);
}

void refresh_status_panel() {
    if (status_panel.window == nullptr || !database_is_open()) return;
    char mode[32];
    std::snprintf(mode, sizeof mode, "%-14s",
                  quiz_run.view == VIEW_ALL
                      ? (quiz_run.order == ORDER_RANDOM ? "Random/All" : "Sequential/All")
                      : (quiz_run.order == ORDER_RANDOM ? "Random" : "Sequential"));
    draw_value(PANEL_MODE, mode);
    draw_number(PANEL_QUESTIONS, unsigned(presented_limit()));
    draw_number(PANEL_ANSWERED, unsigned(answered_count()));
    if (answer_display_disabled()) return;

    draw_caption_once(PANEL_CORRECT);
    draw_number(PANEL_CORRECT, unsigned(bitset_count(quiz_run.correct_set)));
    draw_caption_once(PANEL_SCORE);
    char score[16];
    // One call gives both the text for Score and the number that the grade lookup below needs.
    uint16_t value = format_percent(score, quiz_run.points_awarded);
    draw_text_right(PANEL_SCORE, score);

    if (!show_grade()) return;
    char grade[GRADE_TEXT_MAX + 1];
    if (lookup_grade(value, grade) != 1) return;   // the field keeps what it showed
    draw_text_right(PANEL_GRADE, grade);
    draw_caption_once(PANEL_GRADE);
}

void show_time_left(int32_t seconds) {
    if (status_panel.window == nullptr || !database_is_open() || !has_time_limit()) return;
    char text[16];
    if (quiz_clock_state.timed_out) {
        // Both texts fill at least the nine columns of the field, so one replaces the other
        // without leftovers.
        std::snprintf(text, sizeof text, "%-9s", "Time Out");
    } else {
        // A negative count would turn into a huge unsigned number, so it is shown as zero. 3725
        // seconds come out as 01:02:05.
        unsigned s = seconds < 0 ? 0u : unsigned(seconds);
        std::snprintf(text, sizeof text, "%02u:%02u:%02u ", s / 3600, s / 60 % 60, s % 60);
    }
    draw_value(PANEL_TIME_LEFT, text);
}

// ------------------------------------------------------------------ the clock

void set_quiz_clock_source(QuizNow now) { now_source = now != nullptr ? now : system_now; }

uint32_t quiz_now() { return now_source(); }

void quiz_clock(int operation, uint32_t value) {
    QuizClock& c = quiz_clock_state;
    uint32_t now = quiz_now();
    switch (operation) {
    case CLOCK_START:
        // Starting a running clock changes nothing, so the first start time survives.
        if (c.running) return;
        c.running = true;
        c.timed_out = false;
        c.start = now;
        c.time_left = int32_t(value);
        c.end = 0;
        c.elapsed = 0;
        if (database_is_open() && has_time_limit()) show_time_left(c.time_left);
        break;
    case CLOCK_RESUME:
        c.running = true;
        c.timed_out = false;
        // The saved start is taken over, so time spent away from the quiz counts as elapsed: a
        // start of 1000 resumed at 1300 gives 300. time_left stays 0 until the next clock_tick
        // works it out.
        c.start = value;
        c.time_left = 0;
        c.end = 0;
        c.elapsed = now - value;
        break;
    case CLOCK_STOP:
    case CLOCK_STOP_TIMED_OUT:
        // After a timeout the clock is already stopped, so a later CLOCK_STOP returns here and
        // leaves the flag, end and elapsed time as clock_tick set them.
        if (!c.running) return;
        c.running = false;
        if (operation == CLOCK_STOP) c.timed_out = false;
        c.end = now;
        c.elapsed = c.end - c.start;
        break;
    default:
        break;
    }
}

int clock_tick() {
    QuizClock& c = quiz_clock_state;
    bool ran_out = false;
    if (c.running) {
        c.elapsed = quiz_now() - c.start;
        if (database_is_open() && has_time_limit()) {
            if (!c.timed_out) {
                int32_t limit = time_limit();
                c.time_left = limit - int32_t(c.elapsed);
                if (c.time_left <= 0) {
                    c.time_left = 0;
                    c.timed_out = true;
                    // This sets end to the current time, so the exact values must be written after
                    // it. With start 1000, limit 600 and a tick at 1605, end becomes 1600 and
                    // elapsed 600.
                    quiz_clock(CLOCK_STOP_TIMED_OUT, 0);
                    // The quiz ended when its time ran out, however late this tick came.
                    c.end = c.start + uint32_t(limit);
                    c.elapsed = uint32_t(limit);
                    ran_out = true;
                }
            }
            show_time_left(c.time_left);
        }
    }
    // The clock no longer runs after a timeout, so 0 is returned once and later key waits are not
    // cut short.
    return ran_out ? 0 : 1;
}

bool time_is_out() {
    // The open database is checked as well, because the flag outlives the quiz that set it.
    return database_is_open() && has_time_limit() && quiz_clock_state.timed_out;
}

uint32_t format_elapsed(char* buffer) {
    uint32_t e = quiz_clock_state.elapsed;
    std::snprintf(buffer, 9, "%s", score_elapsed_text(e).c_str());
    return e;
}

uint32_t quiz_start_time() { return quiz_clock_state.start; }

uint32_t quiz_end_time() { return quiz_clock_state.end; }
