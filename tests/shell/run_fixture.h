// Screen tests of the quiz run: the library on the in-memory console with the shell's
// two fixed windows, definitions compiled by the compiler's own driver in a scratch
// directory, a clock and a random generator the test controls, and the screen read
// back as text and attributes.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "compiler/compile.h"
#include "quiz/answer.h"
#include "quiz/completion.h"
#include "data/database.h"
#include "data/question_store.h"
#include "data/quiz_notify.h"
#include "quiz/quiz_run.h"
#include "quiz/status_panel.h"
#include "shell/names.h"
#include "shell/program.h"
#include "shell/quiz_hosting.h"
#include "shell/settings.h"
#include "winlib/colors.h"
#include "winlib/help_key.h"
#include "winlib/console.h"
#include "winlib/screen.h"
#include "winlib/window.h"

namespace runtest {

// ------------------------------------------------------------------ the clock

inline uint32_t& fake_time() {
    static uint32_t now = 1000000;
    return now;
}
// Seconds added every time the clock is read (0: the clock stands still).
inline uint32_t& fake_step() {
    static uint32_t step = 0;
    return step;
}
inline uint32_t fake_now() {
    uint32_t now = fake_time();
    fake_time() += fake_step();
    return now;
}

// A random generator with a fixed sequence.
inline int fixed_random() {
    static unsigned state = 12345;
    state = state * 1103515245u + 12345u;
    return int((state >> 16) & 0x7FFF);
}

// ------------------------------------------------------------------ files

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A definition of n questions "Question k" answered by "answer k", weight 1 each,
// after the given directives.
inline std::string numbered_quiz(int n, const std::string& directives = "") {
    std::string text = directives;
    for (int k = 1; k <= n; ++k)
        text += "Q=\nQuestion " + std::to_string(k) + "\nA=\nanswer " + std::to_string(k) + "\n";
    return text;
}

// ------------------------------------------------------------------ the fixture

// A copy of the whole screen.
using Snapshot = std::vector<uint16_t>;

inline Snapshot snapshot() {
    Snapshot cells;
    for (int r = 0; r < screen_rows; ++r)
        for (int c = 0; c < screen_columns; ++c) cells.push_back(screen_cell(r, c));
    return cells;
}
inline std::string text_of(const Snapshot& s, int row, int column, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += char(cell_char(s[size_t(row) * screen_columns + size_t(column + i)]));
    return out;
}
inline std::string row_of(const Snapshot& s, int row) { return text_of(s, row, 0, screen_columns); }
inline uint8_t attr_of(const Snapshot& s, int row, int column) {
    return cell_attr(s[size_t(row) * screen_columns + size_t(column)]);
}
inline bool shows(const Snapshot& s, const std::string& text) {
    for (int r = 0; r < screen_rows; ++r)
        if (row_of(s, r).find(text) != std::string::npos) return true;
    return false;
}
inline std::string dump(const Snapshot& s) {
    std::string out;
    for (int r = 0; r < screen_rows; ++r) out += std::to_string(r) + "|" + row_of(s, r) + "|\n";
    return out;
}

class QuizScreen : public ::testing::Test {
public:
    std::string dir;
    std::string old_cwd;
    std::vector<std::vector<std::string>> messages;
    std::vector<std::string> help_topics;
    // The screen whenever a key was awaited and none was queued (the probe idle
    // handler), and whenever F1 asked for help.
    std::vector<Snapshot> waits;
    std::vector<Snapshot> help_screens;

    static int probe_idle() {
        active()->waits.push_back(snapshot());
        return 1;
    }
    // Takes a snapshot at every wait that finds no key queued (the wait then gives Esc).
    static void probe_waits() { set_idle_handler(probe_idle); }
    const Snapshot& last_wait() const {
        static const Snapshot none(size_t(80 * 25), 0x0720);
        return waits.empty() ? none : waits.back();
    }

    static QuizScreen*& active() {
        static QuizScreen* test = nullptr;
        return test;
    }
    static void collect(const char* const* lines) {
        std::vector<std::string> box;
        for (; *lines != nullptr; ++lines) box.push_back(*lines);
        active()->messages.push_back(box);
    }
    static void no_status(const char*) {}
    static void viewer(const char* topic) {
        active()->help_topics.push_back(topic);
        active()->help_screens.push_back(snapshot());
    }

    // The console the screen runs on: the in-memory one unless a test says otherwise.
    virtual void start_console() {
        console_use(&memory_console);
        mem_console_reset();
        init_screen(25, 1);
    }

    void SetUp() override {
        active() = this;
        char pattern[] = "/tmp/norv-run-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        old_cwd = std::filesystem::current_path().string();
        std::filesystem::current_path(dir);

        current_colors = DEFAULT_COLORS;
        start_console();
        ASSERT_TRUE(screen_started());
        set_frame_style(&FRAME_MIXED);
        dialog_flags = 0;
        break_flag = 0;
        settings_defaults(settings);
        main_window = open_window(0, 3, 0, screen_columns - 2, 16, current_colors.interior,
                                  current_colors.border);
        set_window_title(main_window, "No Database");
        status_window = open_window(1, screen_rows - 4, 0, screen_columns, 4,
                                    current_colors.interior, current_colors.border);
        help_viewer = viewer;
        install_quiz_host();
        set_quiz_message_handler(collect);
        set_quiz_status_handler(no_status);
        fake_time() = 1000000;
        fake_step() = 0;
        set_quiz_clock_source(fake_now);
        set_quiz_run_random(fixed_random);
        set_initial_view(ORDER_SEQUENTIAL, VIEW_UNANSWERED);
        student_name[0] = administrator_name[0] = '\0';
    }

    void TearDown() override {
        // Whatever a test left running ends without writing into the scratch files.
        close_status_panel();
        close_database();
        free_quiz_sets();
        quiz_clock(CLOCK_STOP, 0);
        set_idle_handler(nullptr);
        help_viewer = nullptr;
        if (status_window) close_window(status_window);
        if (main_window) close_window(main_window);
        status_window = main_window = nullptr;
        shutdown_screen();
        set_quiz_message_handler(nullptr);
        set_quiz_status_handler(nullptr);
        set_quiz_host(nullptr);
        set_quiz_clock_source(nullptr);
        set_quiz_run_random(nullptr);
        std::filesystem::current_path(old_cwd);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
        active() = nullptr;
    }

    std::string path(const std::string& name) const { return dir + "/" + name; }

    // Compiles the definition as name.def; returns the database path.
    std::string compile(const std::string& definition, const std::string& name = "quiz") {
        write_file(path(name + ".def"), definition);
        CompileContext context;
        context.batch = true;
        context.height = 16;
        context.random = fixed_random;
        EXPECT_TRUE(compile_definition(path(name + ".def").c_str(), context))
            << "definition does not compile";
        return context.results.output_path;
    }

    // Compiles and starts the quiz; keys (name prompts) are queued first.
    bool start(const std::string& definition, std::initializer_list<int> keys = {},
               const std::string& name = "quiz") {
        compile(definition, name);
        mem_console_push_keys(keys);
        return start_quiz(path(name).c_str(), ".NV", true);
    }

    static void type(const std::string& text) { mem_console_push_text(text); }
    static void keys(std::initializer_list<int> k) { mem_console_push_keys(k); }

    // One step with the given answer typed and Enter.
    static int answer(const std::string& text) {
        mem_console_push_keys({KC_HOME, KC_CTRL_END});   // empties the field
        mem_console_push_text(text);
        mem_console_push_keys({KC_ENTER});
        return quiz_step();
    }

    // The screen.
    static std::string row_text(int row, int column = 0, int count = -1) {
        if (count < 0) count = int(screen_columns) - column;
        std::string out;
        for (int i = 0; i < count; ++i) out += char(cell_char(screen_cell(row, column + i)));
        return out;
    }
    static uint8_t attr_at(int row, int column) { return cell_attr(screen_cell(row, column)); }
    static std::string screen_text() {
        std::string out;
        for (int r = 0; r < screen_rows; ++r) out += row_text(r) + "\n";
        return out;
    }
    static bool on_screen(const std::string& text) {
        return screen_text().find(text) != std::string::npos;
    }
    // Interior row r of the main window, from interior column c.
    static std::string main_row(int r, int c = 0) { return row_text(4 + r, 1 + c, 78 - c); }
    static std::string trimmed(std::string s) {
        while (!s.empty() && s.back() == ' ') s.pop_back();
        size_t first = s.find_first_not_of(' ');
        return first == std::string::npos ? std::string() : s.substr(first);
    }
    // The text of the question on screen (interior row 1).
    static std::string question_on_screen() { return trimmed(main_row(1)); }

    // The score file's records as text.
    std::string score_file(const std::string& name = "quiz.SCR") { return read_file(path(name)); }
};

}  // namespace runtest
