#include "shell/startup.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <cstdlib>
#include <ctime>
#include <string>
#include <strings.h>

#include "winlib/file_select.h"
#include "platform/fileio.h"
#include "quiz/completion.h"
#include "data/database.h"
#include "data/quiz_notify.h"
#include "data/saved_quiz.h"
#include "quiz/quiz_run.h"
#include "quiz/status_panel.h"
#include "scores/network_lock.h"
#include "shell/batch_compile.h"
#include "help/help.h"
#include "shell/command_line.h"
#include "shell/dispatch.h"
#include "shell/menu_clock.h"
#include "shell/menu_table.h"
#include "shell/password.h"
#include "shell/program.h"
#include "shell/quiz_hosting.h"
#include "shell/settings.h"
#include "winlib/colors.h"
#include "winlib/config_prompt.h"
#include "winlib/critical_error.h"
#include "winlib/help_key.h"
#include "winlib/menu.h"
#include "winlib/message.h"
#include "winlib/console.h"
#include "winlib/screen.h"
#include "winlib/window.h"

namespace {

// Without a terminal the main loop leaves once no queued key is left, since every
// further key would be an Esc that nobody typed.
bool keys_can_come() { return have_terminal() || mem_console_pending() > 0; }

[[noreturn]] void main_loop() {
    for (;;) {
        if (break_flag || !keys_can_come()) {
            dispatch_command(CMD_EXIT);
            leave_program(0);
        }
        // While a quiz runs its steps supply the keys; -1 when it has just ended.
        int key = database_is_open() ? quiz_step() : get_key_with_help("~~New User");
        if (key < 0) continue;
        // A new selector from the Settings record counts from the next key on.
        menu_bar->selector_key = settings.menu_selector;
        int command = run_menu_bar(KeyCode(key), menu_bar, "~~Using the Menu System");
        if (command >= 0) dispatch_command(command);
    }
}

// The file selector of Open Database and Restore Database.
bool choose_database(const char* pattern, const char* title, const char* help_topic,
                     std::string& path) {
    // Restore Database lists the user's own saved quizzes: another user's .SAV is left
    // out, and one kept under the user's account for a database here is shown by the
    // database's name.
    const bool saved = strcasecmp(pattern, "*.SAV") == 0;
    if (saved) set_file_list_hook(adjust_saved_quiz_names);
    bool chosen = select_file(path, pattern, title, main_window->height, help_topic);
    if (saved) set_file_list_hook(nullptr);
    return chosen;
}

// The descriptors a run holds at most beside the standard three: the signal pipe, the
// terminal twice, the help file, the database, and a few at a time for the question
// store, the score file, a configuration or a directory being read, and a file being
// replaced. With fewer, the soft limit is raised as far as the hard one allows.
constexpr int DESCRIPTORS_NEEDED = 12;

bool descriptors_available() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        limit.rlim_cur < rlim_t(3 + DESCRIPTORS_NEEDED)) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max == RLIM_INFINITY
                              ? rlim_t(3 + DESCRIPTORS_NEEDED)
                              : std::min(limit.rlim_max, rlim_t(3 + DESCRIPTORS_NEEDED));
        setrlimit(RLIMIT_NOFILE, &raised);
    }
    // What counts is what is free now (descriptors inherited from the parent count too).
    int held[DESCRIPTORS_NEEDED];
    int count = 0;
    bool enough = true;
    for (; count < DESCRIPTORS_NEEDED; ++count) {
        held[count] = file_ops.open("/dev/null", O_RDONLY | O_CLOEXEC, 0);
        if (held[count] < 0) {
            enough = errno != EMFILE && errno != ENFILE;
            break;
        }
    }
    for (int i = 0; i < count; ++i) file_ops.close(held[i]);
    return enough;
}

}  // namespace

void run_program(int argc, char** argv) {
    CommandLine cl;
    parse_command_line(cl, argc, argv);
    std::fputs(cl.messages.c_str(), stderr);
    std::fputs(cl.output.c_str(), stdout);
    if (cl.exit_status >= 0) {
        std::fflush(stderr);
        // The usage or the version that cannot be written (a full disk) is no success.
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) std::exit(1);
        std::exit(cl.exit_status);
    }
    batch_mode = cl.batch;
    set_initial_view(cl.order, cl.view);

    // Too few file descriptors would fail the terminal, the help file or the database
    // one after the other, each with a message that blames something else.
    if (!descriptors_available()) {
        std::fprintf(stderr, "norv: too many open files (raise the limit, ulimit -n)\n");
        std::fflush(stderr);
        std::exit(1);
    }

    // Without a terminal on both standard input and output (output to a file, input
    // from /dev/null) nothing could be shown or typed; a terminal that cannot show the
    // screen is refused before anything is written to it. A batch compile needs none.
    if (!batch_mode) {
        if (const char* missing = screen_missing_terminal()) {
            std::fprintf(stderr, "norv needs a terminal: %s is not one\n", missing);
            std::fflush(stderr);
            std::exit(1);
        }
        std::string refusal = screen_terminal_refusal();
        if (!refusal.empty()) {
            std::fprintf(stderr, "%s\n", refusal.c_str());
            std::fflush(stderr);
            std::exit(1);
        }
    }

    if (!batch_mode) {
        std::fprintf(stderr, "%s\n%s\nInitializing... Please Wait\n", title_line(), heading_line());
        std::fflush(stderr);
        load_password_data();
    }

    if (!cl.database_name.empty()) password_reset_from_command_line(cl.database_name.c_str());

    if (!init_screen(25, 1)) {
        std::fputs("Unable to start the screen\n", stderr);
        std::exit(1);
    }
    break_flag = 0;
    // A batch compile runs unattended: a full disk fails it at once.
    if (batch_mode) allow_critical_error_dialog(false);

    clear_screen(current_colors.interior);
    hide_cursor();
    std::srand(unsigned(std::time(nullptr) % 65535));

    if (!batch_mode) open_help("NORV", screen_rows - 8);

    install_config_directory_prompt();
    install_quiz_host();
    set_quiz_message_handler(show_shell_message);
    set_quiz_status_handler(show_status);
    load_settings(batch_mode);

    int top = batch_mode ? 0 : 3;
    if (!batch_mode) {
        menu_bar = create_menu_bar(menu_table, menu_bar_title(), settings.menu_selector);
        if (!menu_bar) leave_program(1);
    }

    main_window = open_window(0, top, 0, screen_columns - 2, 25 - top - 6, current_colors.interior,
                              current_colors.border);
    if (!main_window) leave_program(1);
    set_window_title(main_window, "No Database");

    if (!batch_mode) {
        status_window = open_window(1, screen_rows - 4, 0, screen_columns, 4,
                                    current_colors.interior, current_colors.border);
        if (!status_window) leave_program(1);
    }

    if (batch_mode) leave_program(run_batch_compile(cl.batch_file) ? 0 : 1);

    // Where whole-file locks cannot work at all, a shared score file cannot be locked.
    if (!share_is_loaded()) {
        static const char* const lines[] = {
            "",
            "SHARE.EXE is not resident. If your operating configuration",
            "includes a network, you must exit NORV and run SHARE.EXE.",
            "If you are not using a network, you may ignore this warning",
            "and proceed normally.",
            "",
            "If you place SHARE.EXE in your AUTOEXEC.BAT file, you will",
            "eliminate this warning entirely.",
            nullptr};
        show_shell_message(lines);
    }

    set_quiz_out_of_memory_handler(fail_out_of_memory);
    set_database_file_selector(choose_database);
    // A Ctrl-C already typed (at the configuration or help directory prompt, or to close
    // a message) ends the program in the main loop: no quiz is started first.
    if (!cl.database_name.empty() && !break_flag) {
        const char* name = cl.database_name.c_str();
        if (!start_quiz(name, ".SAV", false) && !break_flag) start_quiz(name, ".NV", true);
    }

    // The quiz clock keeps the status line in the main window's border going.
    set_idle_handler(shell_idle);
    update_menu_clock();

    main_loop();
}
