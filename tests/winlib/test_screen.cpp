// The screen and keyboard layer on the in-memory console.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "winlib/colors.h"
#include "winlib/console.h"
#include "winlib/screen.h"
#include "winlib/window.h"

namespace {

// A console that keeps the last image presented, keys from the in-memory queue.
struct Recorded {
    // The struct is copied for its size, cursor and shape. The cells are kept apart in the vector,
    // so text checks do not depend on memory that image.cells refers to after the present has
    // returned.
    ConsoleImage image{};
    std::vector<uint16_t> cells;
    int presents = 0;
};
Recorded recorded;

bool rec_start() { return true; }
void rec_stop() {}
// Takes a full copy during the call and counts it, so a test can tell both what was shown last and
// how often something was shown.
void rec_present(const ConsoleImage& image) {
    recorded.image = image;
    recorded.cells.assign(image.cells, image.cells + image.rows * image.columns);
    ++recorded.presents;
}
// Keys still come from the in-memory queue, so mem_console_push_keys works with this backend too
// and no test waits for a real keyboard.
int rec_next_key(int timeout_ms) { return memory_console.next_key(timeout_ms); }
void rec_bell() {}
const ConsoleBackend recording_console = {"recording", rec_start, rec_stop, rec_present,
                                          rec_next_key, rec_bell};

// The letter moves on by one per row and column, the attribute is the row number. pattern(10, 20)
// gives 30 % 26 = 4, so 'E' with attribute 10. Two rows never share a cell value, so a copy that
// lands a row off is noticed.
uint16_t pattern(int row, int column) { return make_cell(uint8_t('A' + (row + column) % 26), uint8_t(row)); }

void fill_pattern() {
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) put_cell(pattern(r, c), r, c);
}

class Screen : public ::testing::Test {
protected:
    // The screen is shut down before the console is changed, so a screen left running by an
    // earlier test never meets a different backend. The queue and counters are reset before
    // init_screen, and break_flag last, so each test starts from zero.
    void SetUp() override {
        shutdown_screen();
        console_use(&memory_console);
        mem_console_reset();
        ASSERT_TRUE(init_screen(25, 1));
        break_flag = 0;
    }
    // The handler goes first: left installed, it would run in the waits of the next test.
    void TearDown() override {
        set_idle_handler(nullptr);
        shutdown_screen();
    }
};

TEST_F(Screen, CursorHidesOnlyWhenBothRowAndColumnAreOff) {
    int row = -1, column = -1;
    get_cursor(&row, &column);
    EXPECT_EQ(row, 25) << "init_screen hides the cursor";
    EXPECT_EQ(column, 80);

    struct Case { int row, column, want_row, want_column; };
    const Case cases[] = {
        {24, 80, 24, 80},   // the column alone does not hide it
        {25, 10, 25, 10},   // nor the row alone
        {25, 80, 25, 80},   // both: hidden
        {40, 99, 25, 80},   // hidden reports exactly screen_rows, screen_columns
        {3, 7, 3, 7},
    };
    // The cases run on one screen in this order, so the last one also shows that a hidden cursor
    // comes back when it is set inside the screen.
    for (const Case& c : cases) {
        set_cursor(c.row, c.column);
        get_cursor(&row, &column);
        EXPECT_EQ(row, c.want_row) << c.row << "," << c.column;
        EXPECT_EQ(column, c.want_column) << c.row << "," << c.column;
    }
    hide_cursor();
    get_cursor(&row, &column);
    EXPECT_EQ(row, 25);
    EXPECT_EQ(column, 80);
}

TEST_F(Screen, PresentedImageCarriesCursorAndShape) {
    // The fixture has already started the screen on the in-memory console, so it is stopped and
    // started again on the recording one.
    shutdown_screen();
    console_use(&recording_console);
    ASSERT_TRUE(init_screen(25, 1));
    // Forgets anything presented during the start, so the counts below begin at zero.
    recorded = Recorded{};

    set_cursor(5, 10);
    set_insert_cursor(1);
    present_screen();
    ASSERT_EQ(recorded.presents, 1);
    EXPECT_TRUE(recorded.image.cursor_visible);
    EXPECT_EQ(recorded.image.cursor_row, 5);
    EXPECT_EQ(recorded.image.cursor_column, 10);
    EXPECT_TRUE(recorded.image.insert_shape);
    EXPECT_EQ(recorded.image.rows, 25);
    EXPECT_EQ(recorded.image.columns, 80);

    set_insert_cursor(0);
    set_cursor(24, 80);  // moved off the right edge: nothing to show there
    present_screen();
    EXPECT_FALSE(recorded.image.cursor_visible);
    EXPECT_FALSE(recorded.image.insert_shape);

    // Nothing changed: no present at all.
    present_screen();
    // Still two: one present for each of the two groups of changes above, however many calls made
    // up a group.
    EXPECT_EQ(recorded.presents, 2);
    shutdown_screen();
    console_use(&memory_console);
}

TEST_F(Screen, CellsRunsAndClear) {
    clear_screen(0x1E);
    EXPECT_EQ(screen_cell(0, 0), make_cell(' ', 0x1E));
    EXPECT_EQ(screen_cell(24, 79), make_cell(' ', 0x1E));

    put_cells('x', 0x07, 3, 10, 0);  // count 0 writes nothing
    EXPECT_EQ(screen_cell(3, 10), make_cell(' ', 0x1E));

    // Columns 10, 11 and 12 change; the cells on either side are checked to catch a run that
    // starts or ends one off.
    put_cells('x', 0x4F, 3, 10, 3);
    EXPECT_EQ(screen_cell(3, 9), make_cell(' ', 0x1E));
    for (int c = 10; c < 13; ++c) EXPECT_EQ(screen_cell(3, c), make_cell('x', 0x4F));
    EXPECT_EQ(screen_cell(3, 13), make_cell(' ', 0x1E));

    put_cells('y', 0x07, 24, 78, 10);  // stops at the end of the grid
    EXPECT_EQ(screen_cell(24, 78), make_cell('y', 0x07));
    EXPECT_EQ(screen_cell(24, 79), make_cell('y', 0x07));

    put_cell(make_cell('z', 0x70), 7, 8);
    EXPECT_EQ(screen_cell(7, 8), make_cell('z', 0x70));
    put_cell(make_cell('z', 0x70), 25, 0);  // off the grid: ignored
    put_cell(make_cell('z', 0x70), -1, 5);
    put_cells('z', 0x70, 0, 80, 5);
    // Reading off the grid gives 0, which differs from a blank, since a blank still holds the
    // space character.
    EXPECT_EQ(screen_cell(25, 0), 0);
    EXPECT_EQ(screen_cell(0, 0), make_cell(' ', 0x1E));
}

TEST_F(Screen, SavedAreasClipToTheScreen) {
    fill_pattern();
    struct Case {
        const char* name;
        int row, column, width, height;
        int want_row, want_column, want_width, want_height;
    };
    // A start off the screen moves to 0 in that direction and the size stays: column 85 becomes 0
    // with width 5. A start on the screen stays and the size shrinks: from column 78 a width of 5
    // becomes 80 - 78 = 2.
    const Case cases[] = {
        {"inside", 2, 3, 4, 5, 2, 3, 4, 5},
        {"starts beyond the right edge", 2, 85, 5, 3, 2, 0, 5, 3},
        {"width passes column 80", 3, 78, 5, 2, 3, 78, 2, 2},
        {"starts below the bottom", 30, 1, 2, 2, 0, 1, 2, 2},
        {"height passes the bottom", 23, 0, 3, 5, 23, 0, 3, 2},
        {"whole screen", 0, 0, 80, 25, 0, 0, 80, 25},
    };
    for (const Case& c : cases) {
        SavedArea* area = save_screen_area(c.row, c.column, c.width, c.height);
        ASSERT_NE(area, nullptr) << c.name;
        EXPECT_EQ(area->row, c.want_row) << c.name;
        EXPECT_EQ(area->column, c.want_column) << c.name;
        EXPECT_EQ(area->width, c.want_width) << c.name;
        EXPECT_EQ(area->height, c.want_height) << c.name;
        // Rows are packed at the clipped width, not the requested one. For the area at 3,78 that
        // is 2 x 2 = 4 cells, and cells[2] is the start of the second row, screen cell 4,78.
        ASSERT_EQ(area->cells.size(), size_t(c.want_width * c.want_height)) << c.name;
        for (int r = 0; r < c.want_height; ++r)
            for (int k = 0; k < c.want_width; ++k)
                EXPECT_EQ(area->cells[size_t(r * c.want_width + k)],
                          pattern(c.want_row + r, c.want_column + k))
                    << c.name;
        // Overwritten, then put back exactly.
        clear_screen(0x07);
        restore_screen_area(area);
        for (int r = 0; r < 25; ++r)
            for (int k = 0; k < 80; ++k) {
                // Inside the clipped area the pattern must be back; outside it the blanks of
                // clear_screen must remain, so a restore that writes too much fails as well.
                bool inside = r >= c.want_row && r < c.want_row + c.want_height &&
                              k >= c.want_column && k < c.want_column + c.want_width;
                ASSERT_EQ(screen_cell(r, k), inside ? pattern(r, k) : make_cell(' ', 0x07))
                    << c.name << " at " << r << "," << k;
            }
        // The clear wiped the pattern, which the next case needs before it saves.
        fill_pattern();
    }
    restore_screen_area(nullptr);  // ignored
}

// Each saved area remembers the cursor of the moment it was saved, hidden or not. The areas are
// put back in reverse order, as nested windows would be.
TEST_F(Screen, RestoringAnAreaPutsTheCursorBack) {
    set_cursor(7, 9);
    SavedArea* shown = save_screen_area(0, 0, 10, 2);
    hide_cursor();
    SavedArea* hidden = save_screen_area(5, 5, 2, 2);
    // A third position, different from both saved ones, so a restore that leaves the cursor alone
    // cannot pass.
    set_cursor(1, 1);

    int row, column;
    restore_screen_area(hidden);
    get_cursor(&row, &column);
    EXPECT_EQ(row, 25);
    EXPECT_EQ(column, 80);
    restore_screen_area(shown);
    get_cursor(&row, &column);
    EXPECT_EQ(row, 7);
    EXPECT_EQ(column, 9);
}

TEST_F(Screen, RectangleCopiesPackRowsAndClip) {
    fill_pattern();
    uint16_t buffer[6];
    // Three columns by two rows fill the six cells exactly; the second row starts at index 3
    // without a gap.
    copy_from_screen(10, 20, 3, 2, buffer);
    EXPECT_EQ(buffer[0], pattern(10, 20));
    EXPECT_EQ(buffer[2], pattern(10, 22));
    EXPECT_EQ(buffer[3], pattern(11, 20));
    EXPECT_EQ(buffer[5], pattern(11, 22));

    const uint16_t in[4] = {1, 2, 3, 4};
    // Only the values 1 and 2 land, in columns 78 and 79. The values 3 and 4 are dropped.
    copy_to_screen(0, 78, 4, 1, in);  // two cells fit
    EXPECT_EQ(screen_cell(0, 78), 1);
    EXPECT_EQ(screen_cell(0, 79), 2);
    EXPECT_EQ(screen_cell(1, 0), pattern(1, 0)) << "must not spill into the next row";
}

// Ctrl-C arrives as key 3. It raises the flag when it is read, not when it is queued, and is still
// handed to the caller.
TEST_F(Screen, CtrlCSetsTheBreakFlag) {
    mem_console_push_keys({'a', 3});
    EXPECT_EQ(read_key(), 'a');
    EXPECT_EQ(break_flag, 0);
    EXPECT_EQ(read_key(), 3);
    EXPECT_EQ(break_flag, 1);
}

TEST_F(Screen, KeysPassThroughUnchanged) {
    // The expected values are written as plain numbers, so a changed constant shows here. The grey
    // plus (512) must stay distinct from the typed '+' (43).
    mem_console_push_keys({KC_GREY_PLUS, '+', KC_F1, KC_ALT_Q, 286});
    EXPECT_EQ(read_key(), 512);
    EXPECT_EQ(read_key(), 43);
    EXPECT_EQ(get_key(), 315);
    EXPECT_EQ(get_key(), 269);
    EXPECT_EQ(get_key(), 286);
}

TEST_F(Screen, WithoutKeysEveryWaitEndsWithEsc) {
    // No terminal: nothing ever waits; a look for a key finds none.
    EXPECT_EQ(key_pressed(), 0);
    // The look above does not count as running out of keys; only the two reads below do, one each.
    EXPECT_EQ(mem_console_exhausted(), 0);
    EXPECT_EQ(get_key(), KC_ESC);
    EXPECT_EQ(read_key(), KC_ESC);
    EXPECT_EQ(mem_console_exhausted(), 2);
}

int handler_calls = 0;
// Calls are counted from 1, so 0 here or in handler_push_at means that it never happens.
int handler_stop_at = 0;   // returns 0 on this call
int handler_push_at = 0;   // pushes 'k' on this call
// Counts first, then pushes, then decides the result, so one call can both queue a key and end the
// wait.
int counting_handler() {
    ++handler_calls;
    set_cursor(1, 1);  // the clock draws elsewhere
    if (handler_calls == handler_push_at) mem_console_push_keys({'k'});
    return handler_calls == handler_stop_at ? 0 : 1;
}

void reset_handler(int stop_at, int push_at) {
    handler_calls = 0;
    handler_stop_at = stop_at;
    handler_push_at = push_at;
}

TEST_F(Screen, IdleHandlerReturningZeroEndsTheWaitWithoutTakingAKey) {
    mem_console_set_idle_rounds(10);
    // The key is queued before the handler returns 0. The wait must still end with KC_NONE and
    // leave the key in the queue.
    reset_handler(1, 1);  // a key arrives, and the handler ends the wait
    set_idle_handler(counting_handler);
    EXPECT_EQ(get_key(), KC_NONE);
    EXPECT_EQ(handler_calls, 1);
    EXPECT_EQ(mem_console_pending(), 1) << "the key stays for the next read";
    set_idle_handler(nullptr);
    EXPECT_EQ(get_key(), 'k');
}

TEST_F(Screen, IdleHandlerRunsBetweenTimedWaits) {
    // More rounds than needed, as the key comes in the third.
    mem_console_set_idle_rounds(5);
    reset_handler(0, 3);  // the key comes during the third round
    // The handler moves the cursor to 1,1 on each call, so finding 4,6 afterwards proves that it
    // was put back.
    set_cursor(4, 6);
    set_idle_handler(counting_handler);
    EXPECT_EQ(get_key(), 'k');
    EXPECT_EQ(handler_calls, 3);
    int row, column;
    get_cursor(&row, &column);
    EXPECT_EQ(row, 4) << "cursor put back around each call";
    EXPECT_EQ(column, 6);

    // A key already waiting is read without calling the handler.
    reset_handler(0, 0);
    mem_console_push_keys({'w'});
    EXPECT_EQ(get_key(), 'w');
    EXPECT_EQ(handler_calls, 0);

    // Installed raw, the handler's cursor move stays.
    EXPECT_EQ(set_idle_handler_raw(counting_handler), &counting_handler);
    reset_handler(0, 1);
    EXPECT_EQ(get_key(), 'k');
    get_cursor(&row, &column);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(column, 1);
}

TEST_F(Screen, DiscardingWaitingKeysEnds) {
    // The message box's "discard waiting keys" loop must end on the in-memory console.
    reset_handler(0, 0);
    set_idle_handler(counting_handler);
    mem_console_push_keys({'a', 'b'});
    int taken = 0;
    // The limit of ten is well above the two keys queued, so a loop that does not end by itself
    // fails the count below instead of hanging.
    while (key_waiting() && taken < 10) {
        get_key();
        ++taken;
    }
    EXPECT_EQ(taken, 2);
    // Zero shows that the loop ended because key_waiting found nothing, not because a read ran dry
    // and returned Esc.
    EXPECT_EQ(mem_console_exhausted(), 0);
    // One handler call for each look: two that find a key and a last one that finds none.
    EXPECT_GE(handler_calls, 3);
}

TEST_F(Screen, PresentsBeforeAWaitAndOnlyWhenSomethingChanged) {
    // Shows whatever the start left unpresented, so the count below moves only for the 'q'.
    present_screen();
    int before = mem_console_presents();
    put_cell(make_cell('q', 7), 0, 0);
    get_key();  // waits: shows the change first
    EXPECT_EQ(mem_console_presents(), before + 1);
    get_key();
    EXPECT_EQ(mem_console_presents(), before + 1);
}

// The throttle's clock, stepped by the tests.
long long fake_ms = 0;
long long fake_now() { return fake_ms; }

// Installs the fake clock for one scope. The destructor removes it even when a failed ASSERT
// leaves the test early, so later tests do not run on a clock that stands still.
struct FakeScreenClock {
    FakeScreenClock() {
        fake_ms = 1000;
        set_screen_clock_source(fake_now);
    }
    ~FakeScreenClock() { set_screen_clock_source(nullptr); }
};

TEST_F(Screen, BusyOutputPresentsEveryGapAndNoMoreOften) {
    FakeScreenClock clock;
    present_screen();
    const int before = mem_console_presents();
    // A write every millisecond for 400 ms: the first change opens a gap, every
    // change once a whole gap has passed shows what stood before it.
    std::vector<long long> shown_at;
    const long long start = fake_ms;
    for (int i = 0; i < 400; ++i) {
        fake_ms = start + i;
        // Counted before the write, so a higher count after it means that this very write caused
        // the present.
        int presents = mem_console_presents();
        // Row and column together repeat only after 400 steps, the common multiple of 25 and 80.
        // Each write therefore hits a cell not yet written by the loop and is a real change.
        put_cell(make_cell(uint8_t('a' + i % 26), 7), i % 25, i % 80);
        if (mem_console_presents() != presents) shown_at.push_back(fake_ms - start);
    }
    std::vector<long long> want;
    // The expected times are the multiples of the gap below 400. With a gap of 100, for example,
    // they would be 100, 200 and 300.
    for (long long t = PRESENT_GAP_MS; t < 400; t += PRESENT_GAP_MS) want.push_back(t);
    EXPECT_EQ(shown_at, want);
    EXPECT_EQ(mem_console_presents() - before, int(want.size()));
}

TEST_F(Screen, BusyKeyCheckPresentsOnlyAfterAWholeGap) {
    FakeScreenClock clock;
    present_screen();
    const int before = mem_console_presents();
    put_cell(make_cell('q', 7), 0, 0);
    // The gap runs from the change just made, since the clock has not moved since then.
    fake_ms += PRESENT_GAP_MS - 1;
    EXPECT_EQ(key_pressed(), 0);
    EXPECT_EQ(mem_console_presents(), before) << "one millisecond short of the gap";
    fake_ms += 1;
    EXPECT_EQ(key_pressed(), 0);
    EXPECT_EQ(mem_console_presents(), before + 1);
    // However much time passes, a key check presents nothing unless a cell or the cursor has
    // changed.
    fake_ms += 10 * PRESENT_GAP_MS;
    EXPECT_EQ(key_pressed(), 0);
    EXPECT_EQ(mem_console_presents(), before + 1) << "nothing changed since";
}

// The characters of a row of the last image presented.
std::string presented_text(int row, int column, int count) {
    // Cells lie row by row, 80 to a row: row 11, column 24 is index 904. The recording must
    // already hold a presented image.
    std::string s;
    for (int i = 0; i < count; ++i)
        s += char(cell_char(recorded.cells[size_t(row * 80 + column + i)]));
    return s;
}

TEST_F(Screen, BusyProgramShowsItsLastDrawingWhole) {
    // A progress box as a compile keeps it: both lines drawn, a stretch of work
    // without output, then the box cleared and both lines drawn anew. What the
    // terminal shows in between must be a whole drawing, never a half-cleared box.
    shutdown_screen();
    console_use(&recording_console);
    ASSERT_TRUE(init_screen(25, 1));
    FakeScreenClock clock;
    Window* box = open_window(0, 10, 20, 30, 2, 0x07, 0x07);
    ASSERT_NE(box, nullptr);
    present_screen();
    // The empty box has just been presented and is forgotten here, so the presents checked below
    // come from the loop.
    recorded = Recorded{};

    const char* lines[][2] = {{"Compiling... please wait", "Pass 1, Line 25"},
                              {"Compiling... please wait", "Pass 1, Line 50"},
                              {"Compiling... please wait", "Pass 2, Line 25"}};
    for (int update = 0; update < 3; ++update) {
        clear_window(box);
        window_print_centered(box, 0, lines[update][0]);
        window_print_centered(box, 1, lines[update][1]);
        // Time passes after the drawing is complete. The first change of the next update, the
        // clearing, then finds the gap over and presents the finished drawing before it is
        // altered.
        fake_ms += 60;  // the work
        // The first update has no earlier drawing to compare with.
        if (update == 0) continue;
        ASSERT_GE(recorded.presents, 1) << "update " << update;
        // The text row is 10 + 1, inside the frame. The 24 characters are centred in a width of
        // 30, so they start at 20 + 1 + (30 - 24) / 2 = 24. The 15 characters of the second line
        // start at 21 + 7 = 28.
        EXPECT_EQ(presented_text(11, 24, 24), lines[update - 1][0]) << "update " << update;
        EXPECT_EQ(presented_text(12, 28, 15), lines[update - 1][1]) << "update " << update;
    }
    close_window(box);
    shutdown_screen();
    console_use(&memory_console);
}

TEST_F(Screen, WaitTicksSleeps) {
    auto start = std::chrono::steady_clock::now();
    wait_ticks(2);  // 2 / 18.2 s
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start).count();
    // Two ticks are about 110 ms. The lower bound allows for rounding, the upper one for a busy
    // machine.
    EXPECT_GE(ms, 100);
    EXPECT_LT(ms, 400);
}

// Does not use the Screen fixture, because the test needs a screen that has not been started.
TEST(ScreenLifecycle, StartAndStopLeaveTheScreenAsItWas) {
    shutdown_screen();
    console_use(&memory_console);
    mem_console_reset();
    EXPECT_EQ(message_box_reserve(), nullptr);
    shutdown_screen();  // not started: nothing happens
    // Drawn while the screen is stopped: this picture and the cursor at 3,4 stand for what was
    // there before the program and must return at the end.
    fill_pattern();
    set_cursor(3, 4);
    // Set to another style beforehand, so that the corner checked below shows init_screen choosing
    // the style itself.
    set_frame_style(&FRAME_SINGLE);

    ASSERT_TRUE(init_screen(25, 1));
    EXPECT_TRUE(screen_started());
    EXPECT_FALSE(have_terminal());
    EXPECT_NE(message_box_reserve(), nullptr);
    EXPECT_EQ(screen_cell(0, 0), make_cell(' ', current_colors.interior));
    EXPECT_EQ(screen_cell(24, 79), make_cell(' ', current_colors.interior));
    int row, column;
    get_cursor(&row, &column);
    EXPECT_EQ(row, 25);
    EXPECT_EQ(column, 80);
    // The mixed frame style is current.
    Window* w = open_window(0, 2, 2, 10, 3, 0x07, 0x07);
    ASSERT_NE(w, nullptr);
    // D5h is the corner with a double horizontal and a single vertical line.
    EXPECT_EQ(cell_char(screen_cell(2, 2)), 0xD5);
    close_window(w);

    // Changes every cell and the cursor, so the old picture can only come back through
    // shutdown_screen.
    clear_screen(0x4E);
    set_cursor(10, 10);
    shutdown_screen();
    EXPECT_FALSE(screen_started());
    EXPECT_EQ(message_box_reserve(), nullptr);
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) ASSERT_EQ(screen_cell(r, c), pattern(r, c)) << r << "," << c;
    get_cursor(&row, &column);
    EXPECT_EQ(row, 3);
    EXPECT_EQ(column, 4);
}

}  // namespace
