// The screen and keyboard layer: the grid of PC cells, the cursor, the keys with
// the idle handler, saved screen areas, and the start and end of screen ownership.
//
// The grid lives in memory; the console backend shows it. A present happens
// before every wait for a key and, while the program is busy drawing, at most
// about 30 times a second.
#include "winlib/screen.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <unistd.h>

#include "winlib/colors.h"
#include "winlib/console.h"
#include "winlib/critical_error.h"
#include "platform/signals.h"
#include "winlib/terminal_console.h"
#include "winlib/window.h"

uint16_t screen_columns = 80;
uint16_t screen_rows = 25;
uint8_t dialog_flags = 0;

namespace {

constexpr int DEFAULT_ROWS = 25;
constexpr int MAX_ROWS = 200;
constexpr int IDLE_WAIT_MS = 250;        // the idle handler runs about four times a second
constexpr uint16_t BLANK_CELL = 0x0720;

struct CursorState {
    int row;
    int column;
    bool hidden;
};

struct ScreenState {
    std::vector<uint16_t> grid = std::vector<uint16_t>(size_t(80 * DEFAULT_ROWS), BLANK_CELL);
    CursorState cursor = {0, 0, false};
    bool insert_shape = false;

    bool started = false;
    bool exit_registered = false;
    const ConsoleBackend* backend = nullptr;
    int pending_key = -1;  // a key seen by key_pressed, not yet read
    bool paste_accepted = false;

    IdleHandler idle = nullptr;
    bool idle_saves_cursor = true;

    bool dirty = false;
    long long dirty_since_ms = 0;

    SavedArea* startup = nullptr;
};

ScreenState& st() {
    static ScreenState s;
    return s;
}

alignas(8) uint8_t reserve_buffer[MESSAGE_BOX_RESERVE_BYTES];
bool reserve_ready = false;

long long coarse_now_ms() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

ScreenNowMs now_source = coarse_now_ms;  // the present throttle's clock

const ConsoleBackend* active_backend() {
    ScreenState& s = st();
    return s.backend != nullptr ? s.backend : &memory_console;
}

bool in_grid(int row, int column) {
    return row >= 0 && row < int(screen_rows) && column >= 0 && column < int(screen_columns);
}

// Called just before the grid or the cursor changes. While busy, this presents
// now and then so that output shows, but never more often than about 30 times a
// second. It shows the grid as it stands before the change: after a stretch of
// work that is the last drawing, whole, not the first piece of the next one.
void touched() {
    ScreenState& s = st();
    long long now = now_source();
    if (s.dirty) {
        if (!s.started || now - s.dirty_since_ms < PRESENT_GAP_MS) return;
        present_screen();
    }
    s.dirty = true;
    s.dirty_since_ms = now;
}

// The clipping rule of rectangle copies. Negative positions count as beyond the
// edge (as unsigned numbers they are).
bool clip_rect(int* row, int* column, int* width, int* height) {
    if (*width <= 0 || *height <= 0) return false;
    if (*row < 0 || *row >= int(screen_rows)) *row = 0;
    if (*column < 0 || *column >= int(screen_columns)) *column = 0;
    if (*row + *height > int(screen_rows)) *height = int(screen_rows) - *row;
    if (*column + *width > int(screen_columns)) *width = int(screen_columns) - *column;
    return *width > 0 && *height > 0;
}

CursorState save_cursor() { return st().cursor; }

void restore_cursor(const CursorState& c) {
    if (c.hidden) hide_cursor();
    else set_cursor(c.row, c.column);
}

int call_idle(bool save) {
    ScreenState& s = st();
    IdleHandler handler = s.idle;
    if (handler == nullptr) return 1;
    if (!save) return handler();
    CursorState c = save_cursor();
    int result = handler();
    restore_cursor(c);
    return result;
}

// Looks for a key, waiting up to timeout_ms (-1: until one comes). The key stays
// waiting for read_key.
bool poll_key(int timeout_ms) {
    ScreenState& s = st();
    if (s.pending_key >= 0) return true;
    if (timeout_ms != 0) {
        present_screen();
    } else if (s.dirty && s.started && now_source() - s.dirty_since_ms >= PRESENT_GAP_MS) {
        present_screen();
    }
    int key;
    do {
        key = active_backend()->next_key(timeout_ms);
        if (key < 0) return false;
    } while (is_pasted_key(KeyCode(key)) && !s.paste_accepted);
    s.pending_key = key;
    return true;
}

void resize_grid(int rows) {
    ScreenState& s = st();
    size_t cells = size_t(rows) * screen_columns;
    if (s.grid.size() != cells) s.grid.resize(cells, BLANK_CELL);
}

}  // namespace

// ---------------------------------------------------------------- backends

void console_use(const ConsoleBackend* backend) {
    ScreenState& s = st();
    if (s.started) return;  // the backend in use stays until shutdown_screen
    s.backend = backend;
}

const ConsoleBackend* console_current() { return active_backend(); }

// ---------------------------------------------------------------- lifecycle

static bool on_terminals() { return isatty(0) && isatty(1); }

const char* screen_missing_terminal() {
    if (st().backend != nullptr) return nullptr;
    if (!isatty(0)) return "standard input";
    if (!isatty(1)) return "standard output";
    return nullptr;
}

std::string screen_terminal_refusal() {
    const ScreenState& s = st();
    if (s.backend != nullptr || !on_terminals()) return "";
    return terminal_refusal(1);
}

bool init_screen(int rows, int retrace_wait) {
    (void)retrace_wait;  // a terminal has no retrace to wait for
    ScreenState& s = st();
    if (s.started) return true;
    if (rows <= 0 || rows > MAX_ROWS) rows = DEFAULT_ROWS;

    reserve_ready = true;
    break_flag = 0;
    install_break_handlers();

    // A terminal that cannot show the screen (the program refuses it before it comes
    // here; a batch compile just needs none) leaves the work to the in-memory grid.
    if (s.backend == nullptr)
        s.backend = (on_terminals() && terminal_refusal(1).empty()) ? &terminal_console
                                                                    : &memory_console;
    if (!s.backend->start()) {
        if (s.backend == &terminal_console) {
            const char* type = std::getenv("TERM");
            std::fprintf(stderr, "The terminal (TERM=%s) cannot be used; going on without a screen.\n",
                         type ? type : "");
        }
        s.backend = &memory_console;
        memory_console.start();
    }

    screen_columns = 80;
    screen_rows = uint16_t(rows);
    resize_grid(rows);
    s.startup = save_screen_area(0, 0, screen_columns, rows);
    if (s.startup == nullptr) {
        s.backend->stop();
        remove_break_handlers();
        reserve_ready = false;
        return false;
    }

    set_frame_style(&FRAME_MIXED);
    s.pending_key = -1;
    s.started = true;
    clear_screen(current_colors.interior);
    hide_cursor();
    s.dirty = true;
    s.dirty_since_ms = coarse_now_ms();

    // The Retry/Cancel dialog answers the file layer's faults while someone can see it.
    load_error_texts();
    if (s.backend == &terminal_console) register_critical_error_handler();

    if (!s.exit_registered) {
        std::atexit(shutdown_screen);
        s.exit_registered = true;
    }
    return true;
}

void shutdown_screen() {
    ScreenState& s = st();
    if (!s.started) return;
    // Stopped first, so that putting the startup screen back presents nothing:
    // the terminal shows its own screen again when the backend stops.
    s.started = false;
    unregister_critical_error_handler();
    free_error_texts();
    SavedArea* startup = s.startup;
    s.startup = nullptr;
    restore_screen_area(startup);
    s.pending_key = -1;
    s.dirty = false;
    s.backend->stop();
    remove_break_handlers();
    reserve_ready = false;
}

bool screen_started() { return st().started; }

bool have_terminal() {
    ScreenState& s = st();
    return s.started && s.backend == &terminal_console;
}

uint8_t* message_box_reserve() { return reserve_ready ? reserve_buffer : nullptr; }

// ---------------------------------------------------------------- cursor

void set_cursor(int row, int column) {
    if (row >= int(screen_rows) && column >= int(screen_columns)) {
        hide_cursor();
        return;
    }
    touched();
    st().cursor = {row, column, false};
}

void hide_cursor() {
    touched();
    st().cursor = {int(screen_rows), int(screen_columns), true};
}

void get_cursor(int* row, int* column) {
    const ScreenState& s = st();
    if (row) *row = s.cursor.row;
    if (column) *column = s.cursor.column;
}

void set_insert_cursor(int on) {
    touched();
    st().insert_shape = on != 0;
}

// ---------------------------------------------------------------- cells

void put_cell(uint16_t cell, int row, int column) {
    if (!in_grid(row, column)) return;
    touched();
    st().grid[size_t(row) * screen_columns + size_t(column)] = cell;
}

void put_cells(uint8_t ch, uint8_t attr, int row, int column, int count) {
    if (count <= 0 || !in_grid(row, column)) return;
    ScreenState& s = st();
    size_t start = size_t(row) * screen_columns + size_t(column);
    size_t end = start + size_t(count);
    if (end > s.grid.size()) end = s.grid.size();
    uint16_t cell = make_cell(ch, attr);
    touched();
    for (size_t i = start; i < end; ++i) s.grid[i] = cell;
}

void clear_screen(uint8_t attr) {
    ScreenState& s = st();
    uint16_t cell = make_cell(' ', attr);
    touched();
    for (uint16_t& c : s.grid) c = cell;
}

uint16_t screen_cell(int row, int column) {
    if (!in_grid(row, column)) return 0;
    return st().grid[size_t(row) * screen_columns + size_t(column)];
}

void copy_from_screen(int row, int column, int width, int height, uint16_t* out) {
    if (out == nullptr || !clip_rect(&row, &column, &width, &height)) return;
    const ScreenState& s = st();
    for (int r = 0; r < height; ++r)
        std::memcpy(out + size_t(r) * size_t(width),
                    &s.grid[size_t(row + r) * screen_columns + size_t(column)],
                    size_t(width) * sizeof(uint16_t));
}

void copy_to_screen(int row, int column, int width, int height, const uint16_t* in) {
    if (in == nullptr || !clip_rect(&row, &column, &width, &height)) return;
    touched();
    ScreenState& s = st();
    for (int r = 0; r < height; ++r)
        std::memcpy(&s.grid[size_t(row + r) * screen_columns + size_t(column)],
                    in + size_t(r) * size_t(width), size_t(width) * sizeof(uint16_t));
}

SavedArea* save_screen_area(int row, int column, int width, int height) {
    if (!clip_rect(&row, &column, &width, &height)) width = height = 0;
    SavedArea* area = new (std::nothrow) SavedArea;
    if (area == nullptr) {
        report_out_of_memory();
        return nullptr;
    }
    try {
        area->cells.resize(size_t(width) * size_t(height));
    } catch (const std::bad_alloc&) {
        delete area;
        report_out_of_memory();
        return nullptr;
    }
    area->column = int16_t(column);
    area->row = int16_t(row);
    area->width = int16_t(width);
    area->height = int16_t(height);
    copy_from_screen(row, column, width, height, area->cells.data());
    int cursor_row = 0, cursor_column = 0;
    get_cursor(&cursor_row, &cursor_column);
    area->cursor_column = int16_t(cursor_column);
    area->cursor_row = int16_t(cursor_row);
    return area;
}

void restore_screen_area(SavedArea* area) {
    if (area == nullptr) return;
    if (area->cells.size() == size_t(area->width) * size_t(area->height))
        copy_to_screen(area->row, area->column, area->width, area->height, area->cells.data());
    set_cursor(area->cursor_row, area->cursor_column);
    delete area;
}

// ---------------------------------------------------------------- showing

void present_screen() {
    ScreenState& s = st();
    if (!s.started || !s.dirty) return;
    s.dirty = false;
    ConsoleImage image;
    image.cells = s.grid.data();
    image.rows = int(screen_rows);
    image.columns = int(screen_columns);
    image.cursor_row = s.cursor.row;
    image.cursor_column = s.cursor.column;
    image.cursor_visible = !s.cursor.hidden && in_grid(s.cursor.row, s.cursor.column);
    image.insert_shape = s.insert_shape;
    s.backend->present(image);
}

void set_screen_clock_source(ScreenNowMs now) { now_source = now != nullptr ? now : coarse_now_ms; }

void sound_bell() {
    ScreenState& s = st();
    if (!s.started) return;
    present_screen();
    s.backend->bell();
}

void wait_ticks(int ticks) {
    if (ticks <= 0) return;
    present_screen();
    long long ns = (long long)ticks * 1000000000LL * 10 / 182;
    struct timespec left = {time_t(ns / 1000000000LL), long(ns % 1000000000LL)};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

// ---------------------------------------------------------------- keys

int key_pressed() { return poll_key(0) ? 1 : 0; }

KeyCode read_key() {
    ScreenState& s = st();
    int key;
    if (s.pending_key >= 0) {
        key = s.pending_key;
        s.pending_key = -1;
    } else {
        key = -1;
    }
    while (key < 0 || (is_pasted_key(KeyCode(key)) && !s.paste_accepted)) {
        present_screen();
        key = active_backend()->next_key(-1);
        if (key < 0) {
            key = KC_ESC;
            break;
        }
    }
    if (key == KC_CTRL_C) break_flag = 1;
    return KeyCode(key);
}

KeyCode get_key() {
    ScreenState& s = st();
    while (s.idle != nullptr) {
        if (poll_key(0)) break;
        if (call_idle(s.idle_saves_cursor) == 0) return KC_NONE;
        if (s.idle == nullptr || poll_key(IDLE_WAIT_MS)) break;
    }
    return read_key();
}

bool set_paste_accepted(bool accepted) {
    ScreenState& s = st();
    bool previous = s.paste_accepted;
    s.paste_accepted = accepted;
    return previous;
}

int key_waiting() {
    call_idle(true);
    return key_pressed();
}

IdleHandler set_idle_handler(IdleHandler handler) {
    ScreenState& s = st();
    IdleHandler previous = s.idle;
    s.idle = handler;
    s.idle_saves_cursor = true;
    return previous;
}

IdleHandler set_idle_handler_raw(IdleHandler handler) {
    ScreenState& s = st();
    IdleHandler previous = s.idle;
    s.idle = handler;
    s.idle_saves_cursor = false;
    return previous;
}
