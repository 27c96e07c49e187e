// norv in a class directory that several accounts write (group-writable, no sticky
// bit, so the kernel's link protection does not help): planted links, the compiler's
// temporary file, read-only files, signals, FIFOs, stale temporaries, a very deep
// directory, NORV.DAT, creation modes and hang-ups. The cases with two users run only
// as root (the users are numeric ids with no account); otherwise they are skipped.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/programs/quiz_session.h"

#include <algorithm>
#include <functional>
#include "winlib/program_block.h"

namespace {

using namespace quizprog;
namespace fs = std::filesystem;

// The ids go as plain numbers to chown, setuid and setpriv, none of which needs an account. The
// score file test also searches for the literal names "Student 41001" and "Student 41003", so a
// change here must be made there too.
constexpr uid_t STUDENT = 41001;
constexpr uid_t TEACHER = 41002;
constexpr uid_t SECOND_STUDENT = 41003;
// run_as and start_as make this the primary group and clear the supplementary ones, so the users
// reach the class directory through its group bits.
constexpr gid_t CLASS = 41500;

// finish_quiz and the save test recognise the questions by "One?" and "Two?" and answer them with
// 1 and 2, so the text and those helpers must stay in step.
const char* QUIZ = "N=\nShared\nF=\nquiz\nQ=\nOne?\nA=\n1\nQ=\nTwo?\nA=\n2\n";

// GTEST_SKIP returns from the function it stands in, so this has to be a macro used directly in
// the test body. The do/while makes it a single statement.
#define REQUIRE_ROOT()                                                                \
    do {                                                                              \
        if (geteuid() != 0) GTEST_SKIP() << "runs as two users: needs root (skipped)"; \
    } while (0)

using Clock = std::chrono::steady_clock;
// The steady clock is not moved by changes of the system time. Fractions are cut off, so 2500.9 ms
// counts as 2500.
long ms_since(Clock::time_point start) {
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// chown may clear the setuid and setgid bits of a file, so the mode is set last; chmod also
// ignores the umask. A failed ASSERT leaves only this helper: the failure is recorded, but the
// calling test goes on.
void set_owner(const std::string& path, uid_t uid, gid_t gid, mode_t mode) {
    ASSERT_EQ(chown(path.c_str(), uid, gid), 0) << path;
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

// The names in a directory, sorted.
std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    // directory_iterator leaves out "." and ".." but gives other dotted names, in no fixed order.
    // It throws when the directory does not exist.
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A leading dot or "$$$" anywhere marks a temporary: ".quiz.NV.Ab12Cd" and "t.$$$" count,
// "quiz.NV" does not. It therefore suits only directories where the test has left no such files of
// its own.
bool any_temporary(const std::string& dir) {
    for (const std::string& n : names_in(dir))
        if (n[0] == '.' || n.find("$$$") != std::string::npos) return true;
    return false;
}

// The run's directories opened up for other users: the work directory becomes the
// class directory (root, group CLASS, setgid, group-writable, no sticky bit), a copy of
// norv lies in <run>/bin (root's, so NORV.DAT there is no user's to write), and every
// user gets a home of its own with a configuration, so no directory prompt comes up.
struct Shared {
    TmuxRun run;
    // Empty until prepare() has run; run_as and start_as both execute this copy.
    std::string norv;

    // Call this once, as root, before the other members: tmux_prepare fills in the paths they
    // build on, and the chown to another group needs the privilege.
    void prepare() {
        ASSERT_TRUE(tmux_prepare(run));
        // The other users need search permission here, or they could reach neither the class
        // directory nor their homes below it.
        ASSERT_EQ(chmod(run.dir.c_str(), 0755), 0);
        if (!run.terminfo_dir.empty()) {
            // norv under another uid must be able to read the terminal description, so directories
            // get search permission and files read permission.
            for (const auto& e : fs::recursive_directory_iterator(run.terminfo_dir))
                chmod(e.path().c_str(), e.is_directory() ? 0755 : 0644);
            chmod(run.terminfo_dir.c_str(), 0755);
        }
        // Both run_as users and root may create files here, while the sticky bit keeps one user
        // from removing another's.
        chmod((run.dir + "/tmp").c_str(), 01777);
        // Group write without the sticky bit lets one class member remove or replace another's
        // entries. The setgid bit hands CLASS down to new files, which the score file test checks.
        set_owner(run.work_dir, 0, CLASS, 02775);
        fs::create_directories(run.dir + "/bin");
        norv = run.dir + "/bin/norv";
        // copy_file carries over the mode bits, so the copy stays executable. It throws when the
        // target exists, which is one reason prepare() cannot run twice on the same directory.
        fs::copy_file(tmux_norv_path(), norv);
        fs::copy_file(fs::path(tmux_norv_path()).parent_path() / "NORV.HLP", run.dir + "/bin/NORV.HLP");
        // With root as owner and no group write, a student cannot create NORV.DAT here; the test
        // of the unsaved password depends on that refusal.
        chmod((run.dir + "/bin").c_str(), 0755);
    }
    // The home is made on the first call, and later calls return the path untouched. A test can
    // therefore put files into it first, and run_as or start_as will find them still there.
    std::string home(uid_t user) {
        std::string h = run.dir + "/home-" + std::to_string(user);
        if (!fs::exists(h)) {
            fs::create_directories(h + "/.config/norv");
            write_file(h + "/.config/norv/NORV.CFG", std::string("\x07\x70\x0f\x8f\x07", 5));
            // create_directories made each level as root, so each is handed over separately;
            // otherwise norv, running as the user, could not write its configuration.
            for (const std::string& p : {h, h + "/.config", h + "/.config/norv", h + "/.config/norv/NORV.CFG"})
                chown(p.c_str(), user, CLASS);
            // Closing the top directory shuts other users out of everything below it, whatever the
            // modes there.
            chmod(h.c_str(), 0700);
        }
        return h;
    }
    std::string work(const std::string& name) const { return run.work_dir + "/" + name; }
    // A file of the user's (made by root, then given away).
    void file_of(uid_t user, const std::string& path, const std::string& text, mode_t mode) {
        write_file(path, text);
        set_owner(path, user, CLASS, mode);
    }
    // A symbolic link that belongs to the user.
    void link_of(uid_t user, const std::string& target, const std::string& link) {
        // The target need not exist: symlink stores the text as it is, so a test can also make a
        // dangling link.
        ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
        // lchown changes the link itself, where chown would follow it and give away the target.
        // The link's owner is what separates a planted link from the user's own in these tests.
        ASSERT_EQ(lchown(link.c_str(), user, CLASS), 0);
    }

    struct Result {
        // A process ended by SIGTERM (15) gives 143. The initial -1 stays only on the deadline
        // path, so a comparison with 0 or 1 fails after a hang.
        int status = -1;   // exit status, 128 + n after signal n, -1 when killed at the deadline
        // Holds standard output as well as standard error, because both descriptors lead to the
        // same file.
        std::string err;
        // Counted from just before the fork, so it includes the time spent in on_start and up to
        // one polling pause.
        long ms = 0;
    };
    // Runs norv as the user in the class directory without a terminal (a batch compile,
    // as cron or the update script runs it); on_start runs once it is started.
    Result run_as(uid_t user, const std::vector<std::string>& args, int deadline_ms = 20000,
                  const std::function<void(pid_t)>& on_start = nullptr) {
        Result r;
        std::string err_file = run.dir + "/stderr." + std::to_string(user);
        std::string h = home(user);
        auto start = Clock::now();
        pid_t pid = fork();
        if (pid == 0) {
            int in = open("/dev/null", O_RDONLY);
            int out = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(in, 0);
            dup2(out, 1);
            dup2(out, 2);
            if (chdir(run.work_dir.c_str()) != 0) _exit(125);
            if (setgroups(0, nullptr) != 0 || setgid(CLASS) != 0 || setuid(user) != 0) _exit(124);
            std::vector<std::string> env = {"HOME=" + h, "XDG_CONFIG_HOME=" + h + "/.config",
                                            "PATH=/usr/bin:/bin", "TMPDIR=" + run.dir + "/tmp",
                                            "LANG=C.UTF-8"};
            std::vector<char*> envp, argv;
            for (std::string& e : env) envp.push_back(e.data());
            envp.push_back(nullptr);
            std::vector<std::string> all = {norv};
            all.insert(all.end(), args.begin(), args.end());
            for (std::string& a : all) argv.push_back(a.data());
            argv.push_back(nullptr);
            execve(norv.c_str(), argv.data(), envp.data());
            _exit(127);
        }
        if (on_start) on_start(pid);
        int status = 0;
        for (;;) {
            pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid) break;
            if (ms_since(start) > deadline_ms) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                r.ms = ms_since(start);
                r.err = read_file(err_file);
                return r;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        r.ms = ms_since(start);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.err = read_file(err_file);
        return r;
    }
    // Starts norv as the user under tmux in the class directory.
    TmuxResult start_as(uid_t user, const std::vector<std::string>& args) {
        TmuxOptions o;
        o.program = "/usr/bin/setpriv";
        o.args = {"--reuid=" + std::to_string(user), "--regid=" + std::to_string(CLASS),
                  "--clear-groups", norv};
        o.args.insert(o.args.end(), args.begin(), args.end());
        std::string h = home(user);
        o.env = {{"HOME", h}, {"XDG_CONFIG_HOME", h + "/.config"}};
        return tmux_start(run, o);
    }
    // Starts norv on the database as the user from one shell in the pane, so that one
    // run can start it for several users in turn.
    bool shell_started = false;
    TmuxResult launch_as(uid_t user, const std::string& database) {
        const std::string next = run.dir + "/next";
        write_file(next, std::to_string(user));
        home(user);
        if (shell_started) return tmux_shell_launch(run);
        TmuxOptions o;
        o.program = "/bin/sh";
        o.args = {"-c",
                  "u=$(cat " + next + "); h=" + run.dir + "/home-$u; exec setpriv --reuid=$u --regid=" +
                      std::to_string(CLASS) +
                      " --clear-groups env HOME=$h XDG_CONFIG_HOME=$h/.config \"$0\" \"$1\"",
                  norv, database};
        o.shell_first = true;
        shell_started = true;
        return tmux_start(run, o);
    }
    // The teacher's compile of QUIZ in the class directory.
    void compile_quiz() {
        file_of(TEACHER, work("quiz.def"), QUIZ, 0644);
        Result r = run_as(TEACHER, {"-}quiz.def"});
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_TRUE(fs::exists(work("quiz.NV")));
    }
};

// Answers both questions and waits for the final screen.
TmuxResult finish_quiz(TmuxRun& run, const std::string& name) {
    // Each prompt is awaited before keys are sent, so that no answer lands on the wrong screen.
    // The first step that fails is returned and ends the sequence.
    if (TmuxResult r = tmux_wait_for_text(run, "Please Enter Your Name"); !r) return r;
    if (TmuxResult r = enter(run, name); !r) return r;
    if (TmuxResult r = tmux_wait_for_text(run, "One?"); !r) return r;
    if (TmuxResult r = enter(run, "1"); !r) return r;
    if (TmuxResult r = tmux_wait_for_text(run, "Two?"); !r) return r;
    // Returns once the second answer is sent. What follows differs, a score failure or "Press any
    // key to continue", so each caller waits for the text it expects.
    return enter(run, "2");
}

// ------------------------------------------------------------------ 1. planted links

TEST(SharedDirectory, LinksPlantedByAnotherUserAreNotFollowedByABatchCompile) {
    TMUX_REQUIRE();
    REQUIRE_ROOT();
    Shared s;
    s.prepare();
    std::string profile = s.home(TEACHER) + "/.profile";
    std::string notes = s.home(TEACHER) + "/notes";
    // With mode 0600 the student cannot touch these files directly; only a process of the
    // teacher's that follows the links could overwrite them.
    s.file_of(TEACHER, profile, "export SECRET=1\n", 0600);
    s.file_of(TEACHER, notes, "teacher's notes\n", 0600);
    s.file_of(TEACHER, s.work("quiz.def"), QUIZ, 0644);
    s.link_of(STUDENT, profile, s.work("NORV.CFG"));
    s.link_of(STUDENT, notes, s.work("quiz.NV"));

    Shared::Result r = s.run_as(TEACHER, {"-}quiz.def"});
    EXPECT_EQ(r.status, 1) << r.err;   // the database was refused (silently: a batch compile)
    EXPECT_EQ(read_file(profile), "export SECRET=1\n");
    EXPECT_EQ(read_file(notes), "teacher's notes\n");
    // The refusal leaves the link in place: it is neither replaced by a database nor deleted on
    // the failure path.
    EXPECT_TRUE(fs::is_symlink(s.work("quiz.NV")));
    EXPECT_FALSE(any_temporary(s.run.work_dir));

    // The teacher's own link is followed: the database goes where it points.
    fs::remove(s.work("NORV.CFG"));
    // fs::remove takes away the link, not the file it points to.
    fs::remove(s.work("quiz.NV"));
    std::string own = s.home(TEACHER) + "/quiz.NV";
    // The target does not exist yet, so the regular file found there afterwards can only have come
    // from this compile writing through the link.
    s.link_of(TEACHER, own, s.work("quiz.NV"));
    r = s.run_as(TEACHER, {"-}quiz.def"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_regular_file(own));
}

TEST(SharedDirectory, LinksPlantedByAnotherUserAreNotFollowedBySaveOrScoreRecord) {
    TMUX_REQUIRE();
    REQUIRE_ROOT();
    Shared s;
    s.prepare();
    s.compile_quiz();
    std::string diary = s.home(SECOND_STUDENT) + "/diary";
    std::string marks = s.home(SECOND_STUDENT) + "/marks";
    s.file_of(SECOND_STUDENT, diary, "private\n", 0600);
    s.file_of(SECOND_STUDENT, marks, "mine\n", 0600);
    std::string profile = s.home(SECOND_STUDENT) + "/.profile";
    s.file_of(SECOND_STUDENT, profile, "umask 077\n", 0600);
    s.link_of(STUDENT, profile, s.work("NORV.CFG"));
    s.link_of(STUDENT, diary, s.work("quiz.SAV"));
    s.link_of(STUDENT, marks, s.work("quiz.SCR"));

    // The link in the current directory is another user's: it is passed over as a
    // configuration file, and the start writes none. The link beside the database is
    // another user's too: no saved quiz of this student's.
    ASSERT_TRUE(s.launch_as(SECOND_STUDENT, "quiz.NV"));
    ASSERT_TRUE(tmux_wait_for_text(s.run, "Please Enter Your Name"));
    ASSERT_TRUE(enter(s.run, "Bea"));
    ASSERT_TRUE(tmux_wait_for_text(s.run, "One?"));
    ASSERT_TRUE(tmux_send(s.run, {"Alt+F"}));
    ASSERT_TRUE(tmux_wait_for_text(s.run, "Save Database"));
    ASSERT_TRUE(tmux_type(s.run, "s"));
    // Saved under the student's own account, never through the link.
    ASSERT_TRUE(tmux_wait_for_text(s.run, "No Database"));
    const std::string state = s.home(SECOND_STUDENT) + "/.local/state/norv";
    ASSERT_EQ(names_in(state).size(), 1u);
    ASSERT_TRUE(tmux_send(s.run, {"C-c"}));
    ASSERT_TRUE(tmux_wait_exit(s.run));
    ASSERT_TRUE(s.launch_as(SECOND_STUDENT, "quiz.NV"));
    // Answers what is asked until the quiz ends.
    for (int step = 0; step < 8; ++step) {
        ASSERT_TRUE(tmux_wait_settled(s.run));
        TmuxScreen screen = tmux_capture(s.run);
        if (shows(screen, "Please report score manually")) break;
        if (shows(screen, "Your answer?")) ASSERT_TRUE(enter(s.run, shows(screen, "One?") ? "1" : "2"));
        else ASSERT_TRUE(tmux_send(s.run, {"Space"}));
    }
    ASSERT_TRUE(tmux_wait_for_text(s.run, "Please report score manually"));
    ASSERT_TRUE(tmux_send(s.run, {"Space"}));
    ASSERT_TRUE(tmux_wait_for_text(s.run, "Press any key to continue"));
    ASSERT_TRUE(tmux_send(s.run, {"Space"}));
    ASSERT_TRUE(tmux_wait_for_text(s.run, "No Database"));
    ASSERT_TRUE(tmux_send(s.run, {"C-c"}));
    ASSERT_TRUE(tmux_wait_exit(s.run));
    EXPECT_EQ(read_file(diary), "private\n");
    EXPECT_EQ(read_file(marks), "mine\n");
    EXPECT_EQ(read_file(profile), "umask 077\n");
    EXPECT_TRUE(names_in(state).empty()) << "the saved quiz was used";
}

// A saved quiz is the student's own: a second student gets a name prompt of his own,
// the first goes on with hers, and every record carries its own student's name.
TEST(SharedDirectory, EachStudentResumesOnlyHerOwnSavedQuiz) {
    TMUX_REQUIRE();
    REQUIRE_ROOT();
    Shared s;
    s.prepare();
    s.compile_quiz();
    auto leave = [&](TmuxRun& run) -> TmuxResult {
        if (TmuxResult r = tmux_wait_for_text(run, "Press any key to continue"); !r) return r;
        if (TmuxResult r = tmux_send(run, {"Space"}); !r) return r;
        if (TmuxResult r = tmux_wait_for_text(run, "No Database"); !r) return r;
        if (TmuxResult r = tmux_send(run, {"C-c"}); !r) return r;
        return tmux_wait_exit(run);
    };

    // Ann answers the first question and saves.
    ASSERT_TRUE(s.launch_as(STUDENT, "quiz"));
    ASSERT_TRUE(tmux_wait_for_text(s.run, "Please Enter Your Name"));
    ASSERT_TRUE(enter(s.run, "Ann"));
    ASSERT_TRUE(tmux_wait_for_text(s.run, "One?"));
    ASSERT_TRUE(enter(s.run, "1"));
    ASSERT_TRUE(tmux_wait_for_text(s.run, "Two?"));
    ASSERT_TRUE(tmux_send(s.run, {"Alt+F"}));
    ASSERT_TRUE(tmux_wait_for_text(s.run, "Save Database"));
    ASSERT_TRUE(tmux_type(s.run, "s"));
    ASSERT_TRUE(tmux_wait_for_text(s.run, "No Database"));
    ASSERT_TRUE(tmux_send(s.run, {"C-c"}));
    ASSERT_TRUE(tmux_wait_exit(s.run));
    const std::string ann_state = s.home(STUDENT) + "/.local/state/norv";
    ASSERT_EQ(names_in(ann_state).size(), 1u);
    for (const std::string& n : names_in(s.run.work_dir))
        EXPECT_EQ(n.find(".SAV"), std::string::npos) << n << " in the class directory";

    // Bob gets a quiz of his own, from the start.
    ASSERT_TRUE(s.launch_as(SECOND_STUDENT, "quiz"));
    ASSERT_TRUE(finish_quiz(s.run, "Bob"));
    ASSERT_TRUE(leave(s.run));
    EXPECT_EQ(names_in(ann_state).size(), 1u) << "Ann's saved quiz is hers";

    // Ann goes on where she stopped: no name prompt, the second question.
    ASSERT_TRUE(s.launch_as(STUDENT, "quiz"));
    ASSERT_TRUE(tmux_wait_for_text(s.run, "Two?"));
    EXPECT_FALSE(shows(tmux_capture(s.run), "Please Enter Your Name"));
    ASSERT_TRUE(enter(s.run, "2"));
    ASSERT_TRUE(leave(s.run));
    EXPECT_TRUE(names_in(ann_state).empty()) << "a saved quiz is used once";

    const std::string scores = read_file(s.work("quiz.SCR"));
    std::vector<std::string> students;
    for (size_t at = scores.find("Student Name:"); at != std::string::npos;
         at = scores.find("Student Name:", at + 1))
        students.push_back(scores.substr(at, scores.find('\r', at) - at));
    EXPECT_EQ(students, (std::vector<std::string>{"Student Name:         Bob",
                                                  "Student Name:         Ann"}));
    // Ann's record counts both of her answers.
    EXPECT_NE(scores.rfind("Points Awarded:       2"), std::string::npos);
}

// ------------------------------------------------------------------ configuration files of others

// A NORV.CFG a student leaves in the class directory (group-writable, or read-only
// before the teacher has a ~/.config) is passed over: it neither colours the teacher's
// screen nor gives its editor command, and neither a start nor a batch compile copies
// it into the teacher's ~/.config/norv.
TEST(SharedDirectory, APlantedConfigurationIsPassedOverAndNeverCopied) {
    TMUX_REQUIRE();
    REQUIRE_ROOT();
    struct Case {
        const char* what;
        mode_t mode;
        bool teacher_has_config;
    };
    const Case cases[] = {
        {"group-writable", 0664, true},
        {"read-only, no ~/.config", 0444, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Shared s;
        s.prepare();
        // The installation's own settings beside the program: root's, default colours.
        write_file(s.run.dir + "/bin/NORV.CFG", std::string("\x07\x70\x0f\x8f\x07", 5) + std::string(379, '\0'));
        std::string teacher_home = s.run.dir + "/home-" + std::to_string(TEACHER);
        if (!c.teacher_has_config) {
            fs::create_directories(teacher_home);
            set_owner(teacher_home, TEACHER, CLASS, 0700);
        }
        std::string own_config = s.home(TEACHER) + "/.config/norv/NORV.CFG";
        std::string own_before;
        if (c.teacher_has_config) {
            own_before = read_file(std::string(NORV_DIST_DIR) + "/NORV.CFG");   // a whole record
            s.file_of(TEACHER, own_config, own_before, 0600);
        }
        std::string planted(384, '\0');
        planted.replace(0, 6, "\x1e\x1e\x1e\x1e\x1e*");
        planted.replace(6, 13, "sh -c %name%");
        s.file_of(STUDENT, s.work("NORV.CFG"), planted, c.mode);

        ASSERT_TRUE(s.start_as(TEACHER, {}));
        ASSERT_TRUE(tmux_wait_for_text(s.run, "No Database"));
        ASSERT_TRUE(tmux_wait_settled(s.run));
        TmuxScreen screen = tmux_capture(s.run);
        EXPECT_EQ(tmux_pc_attr(screen.cells[10][40].attr), 0x07) << tmux_dump(screen);   // the window's interior
        EXPECT_TRUE(shows(screen, "'/' for Menus")) << tmux_dump(screen);
        ASSERT_TRUE(tmux_send(s.run, {"C-c"}));
        ASSERT_TRUE(tmux_wait_exit(s.run));

        s.file_of(TEACHER, s.work("quiz.def"), QUIZ, 0644);
        Shared::Result r = s.run_as(TEACHER, {"-}quiz.def"});
        EXPECT_EQ(r.status, 0) << r.err;
        if (c.teacher_has_config) {
            EXPECT_EQ(read_file(own_config), own_before);
        } else {
            EXPECT_FALSE(fs::exists(teacher_home + "/.config")) << "norv made a configuration of its own";
        }
        EXPECT_EQ(read_file(s.work("NORV.CFG")), planted);
    }
}

// A teacher's group-writable NORV.CFG beside the program keeps its owner, its bytes and
// its time when a student of the group starts norv and leaves it.
TEST(SharedDirectory, ATeachersGroupWritableConfigurationKeepsItsOwner) {
    TMUX_REQUIRE();
    REQUIRE_ROOT();
    Shared s;
    s.prepare();
    const std::string bin = s.run.dir + "/bin";
    set_owner(bin, TEACHER, CLASS, 02775);
    const std::string config = bin + "/NORV.CFG";
    s.file_of(TEACHER, config, read_file(std::string(NORV_DIST_DIR) + "/NORV.CFG"), 0664);
    struct timespec old_time[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, config.c_str(), old_time, 0), 0);
    const std::string before = read_file(config);
    // The student has no configuration of her own.
    std::string student_home = s.run.dir + "/home-" + std::to_string(STUDENT);
    fs::create_directories(student_home);
    set_owner(student_home, STUDENT, CLASS, 0700);

    ASSERT_TRUE(s.start_as(STUDENT, {}));
    ASSERT_TRUE(tmux_wait_for_text(s.run, "No Database"));
    ASSERT_TRUE(tmux_send(s.run, {"C-c"}));
    ASSERT_TRUE(tmux_wait_exit(s.run));
    struct stat info;
    ASSERT_EQ(stat(config.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, TEACHER);
    EXPECT_EQ(info.st_mode & 07777, 0664u);
    EXPECT_EQ(info.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(read_file(config), before);
    EXPECT_FALSE(fs::exists(student_home + "/.config"));
}

// ------------------------------------------------------------------ 2. the .$$$ file

TEST(SharedDirectory, CompilerTemporaryIsNeverAFileSomeoneElsePlanted) {
    REQUIRE_ROOT();
    Shared s;
    s.prepare();
    // The definition is readable by the teacher alone, so its text must not come to light through
    // a temporary file that others can read.
    s.file_of(TEACHER, s.work("t.def"), std::string("N=\nSecret exam\n") + "Q=\nThe secret?\nA=\n42\n", 0600);
    // The student's T.$$$, writable by all, with a hard link kept elsewhere.
    std::string kept = s.home(STUDENT) + "/kept";
    s.file_of(STUDENT, s.work("t.$$$"), "", 0666);
    // The second name keeps the student's file alive even if t.$$$ is unlinked, so reading it
    // later shows whether anything was ever written into that file.
    ASSERT_EQ(link(s.work("t.$$$").c_str(), kept.c_str()), 0);

    Shared::Result r = s.run_as(TEACHER, {"-}t.def"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(read_file(s.work("t.$$$")), "");
    EXPECT_EQ(read_file(kept), "");
    EXPECT_FALSE(fs::exists(s.work("t.NV")));

    // A stale one of the teacher's own is replaced by a new private file and removed.
    fs::remove(s.work("t.$$$"));
    // This is a new file: removing t.$$$ took away only a name, and "kept" still leads to the
    // student's old one.
    s.file_of(TEACHER, s.work("t.$$$"), "stale", 0666);
    r = s.run_as(TEACHER, {"-}t.def"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(s.work("t.$$$")));
    EXPECT_EQ(read_file(kept), "");
}

// ------------------------------------------------------------------ 3. read-only files

TEST(SharedDirectory, AReadOnlyDatabaseSurvivesAFailedCompile) {
    REQUIRE_ROOT();
    Shared s;
    s.prepare();
    s.file_of(TEACHER, s.work("quiz.def"), "N=\n\nQ=\nx\nA=\ny\n", 0644);   // an error
    // The mode alone would not stop a deletion, since that depends on the directory, which the
    // teacher may write. The file survives only if norv itself respects the missing write
    // permission.
    s.file_of(TEACHER, s.work("quiz.NV"), "the database of last week", 0444);
    Shared::Result r = s.run_as(TEACHER, {"-}quiz.def"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(read_file(s.work("quiz.NV")), "the database of last week");
    // Writable again: the failure path deletes it, as designed.
    chmod(s.work("quiz.NV").c_str(), 0644);
    r = s.run_as(TEACHER, {"-}quiz.def"});
    EXPECT_EQ(r.status, 1);
    // The same failed compile now removes the database, so the mode bits alone made the difference
    // between the two runs.
    EXPECT_FALSE(fs::exists(s.work("quiz.NV")));
}

// ------------------------------------------------------------------ 4. signals

// Beyond a file-size limit the score record fails like any other write: "Please report
// score manually", and the terminal comes back as it was. Then each other signal whose
// default ends a process: the program ends by it, the terminal restored.
TEST(SharedDirectory, FileSizeLimitAndFatalSignalsRestoreTheTerminal) {
    TMUX_REQUIRE();
    TmuxRun run;
    ASSERT_TRUE(prepare_quizzes(run, {{"quiz", QUIZ}}));
    // The file already has 2048 bytes. One block of "ulimit -f" is 512 or 1024 bytes, depending on
    // the shell, so any append lies beyond the limit.
    write_file(tmux_path(run, "quiz.SCR"), "S" + std::string(2047, 'x'));
    TmuxOptions o;
    o.program = "/bin/sh";
    // With sh -c the first operand after the script becomes $0, here the path of norv. exec lets
    // norv take the shell's place with the limits still in force, and "ulimit -c 0" prevents core
    // files.
    o.args = {"-c", "ulimit -c 0; ulimit -f 1; exec \"$0\" quiz", tmux_norv_path()};
    o.shell_first = true;
    ASSERT_TRUE(tmux_start(run, o));
    ASSERT_TRUE(finish_quiz(run, "Cy"));
    ASSERT_TRUE(tmux_wait_for_text(run, "Please report score manually"));
    ASSERT_TRUE(tmux_send(run, {"Space"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "Press any key to continue"));
    ASSERT_TRUE(tmux_send(run, {"Space"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "No Database"));
    ASSERT_TRUE(tmux_send(run, {"C-c"}));
    ASSERT_TRUE(tmux_wait_exit(run));
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_TRUE(tmux_shell_restored(run));
    // The old contents must be unchanged byte for byte: no part of a record added, nothing cut
    // off.
    EXPECT_EQ(read_file(tmux_path(run, "quiz.SCR")), "S" + std::string(2047, 'x'));

    for (int sig : {SIGXCPU, SIGALRM, SIGUSR1, SIGUSR2, SIGTRAP, SIGSYS, SIGRTMIN + 2}) {
        SCOPED_TRACE(sig);
        TmuxRun each;
        ASSERT_TRUE(prepare_quizzes(each, {{"quiz", QUIZ}}));
        // Copies the options but leaves out the file-size limit, so that the signal is the only
        // thing that disturbs these runs.
        TmuxOptions plain = o;
        plain.args = {"-c", "ulimit -c 0; exec \"$0\" quiz", tmux_norv_path()};
        ASSERT_TRUE(tmux_start(each, plain));
        ASSERT_TRUE(tmux_wait_for_text(each, "Please Enter Your Name"));
        // The signal should arrive while norv has the terminal in its own mode and waits for a
        // key; otherwise the restoring would not be put to the test.
        ASSERT_TRUE(tmux_wait_settled(each));
        ASSERT_TRUE(tmux_signal(each, sig));
        ASSERT_TRUE(tmux_wait_exit(each));
        // An end by SIGALRM (14), for example, has to appear as 142.
        EXPECT_EQ(each.exit_status, 128 + sig);
        EXPECT_TRUE(tmux_shell_restored(each));
        EXPECT_FALSE(any_temporary(each.work_dir));
    }
}

// ------------------------------------------------------------------ 5. FIFOs

TEST(SharedDirectory, FifosUnderTheQuizNamesNeverBlock) {
    TMUX_REQUIRE();
    REQUIRE_ROOT();
    Shared s;
    s.prepare();
    // A batch compile of a definition nobody feeds ends within a second or so.
    ASSERT_EQ(mkfifo(s.work("pipe.def").c_str(), 0666), 0);
    // An ordinary open of a FIFO for reading blocks until a writer comes. None comes here, so such
    // an open would last until the deadline and give -1.
    Shared::Result r = s.run_as(TEACHER, {"-}pipe.def"});
    EXPECT_EQ(r.status, 1);
    EXPECT_LT(r.ms, 2500);
    // One whose writer stays silent: SIGTERM ends the wait.
    int writer = open(s.work("pipe.def").c_str(), O_RDWR);
    // On Linux, O_RDWR opens a FIFO without waiting for the other side. The descriptor holds the
    // write end open, so a reader gets neither data nor an end of file.
    ASSERT_GE(writer, 0);
    r = s.run_as(TEACHER, {"-}pipe.def"}, 20000, [](pid_t pid) {
        // The pause gives the child time to execute norv and reach its wait. A signal before that
        // would end the child by default, with status 143.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kill(pid, SIGTERM);
    });
    close(writer);
    // Status 1 and not 143: norv ends by its own exit after the signal instead of being killed by
    // it.
    EXPECT_EQ(r.status, 1);
    EXPECT_LT(r.ms, 2500);

    // norv QUIZ with QUIZ.SAV a FIFO: the quiz starts from the database; with QUIZ.NV a
    // FIFO as well: the database cannot be loaded.
    s.compile_quiz();
    ASSERT_EQ(mkfifo(s.work("quiz.SAV").c_str(), 0666), 0);
    ASSERT_TRUE(s.start_as(STUDENT, {"quiz"}));
    // The short limit turns a start that blocks on the FIFO into a failure here.
    ASSERT_TRUE(tmux_wait_for_text(s.run, "Please Enter Your Name", 3000));
    ASSERT_TRUE(tmux_send(s.run, {"Esc"}));
    ASSERT_TRUE(tmux_send(s.run, {"C-c"}));
    ASSERT_TRUE(tmux_wait_exit(s.run));
    fs::remove(s.work("quiz.NV"));
    ASSERT_EQ(mkfifo(s.work("quiz.NV").c_str(), 0666), 0);
    TmuxRun& run = s.run;
    tmux_stop(run);
    // The second case gets a directory of its own in which no quiz was ever compiled, so there is
    // no database to fall back on.
    Shared t;
    t.prepare();
    ASSERT_EQ(mkfifo(t.work("quiz.NV").c_str(), 0666), 0);
    ASSERT_EQ(mkfifo(t.work("quiz.SAV").c_str(), 0666), 0);
    ASSERT_TRUE(t.start_as(STUDENT, {"quiz"}));
    ASSERT_TRUE(tmux_wait_for_text(t.run, "Unable to load database file", 3000));
    ASSERT_TRUE(tmux_send(t.run, {"Space"}));
    ASSERT_TRUE(tmux_send(t.run, {"C-c"}));
    ASSERT_TRUE(tmux_wait_exit(t.run));
}

// ------------------------------------------------------------------ 6. stale temporaries

TEST(SharedDirectory, StaleTemporariesOfTheUserAreRemovedLiveOnesAndOthersStay) {
    REQUIRE_ROOT();
    Shared s;
    s.prepare();
    s.file_of(TEACHER, s.work("quiz.def"), QUIZ, 0644);
    s.file_of(TEACHER, s.work(".quiz.NV.Ab12Cd"), std::string(4096, 'x'), 0600);   // killed
    s.file_of(TEACHER, s.work(".quiz.NV.Live00"), "held", 0600);
    s.file_of(STUDENT, s.work(".quiz.NV.Other0"), "not ours", 0600);
    // Owner and prefix fit, but the ending does not have the six characters of the other three
    // names. Each file that stays thus has a different reason: the lock, the owner or the name.
    s.file_of(TEACHER, s.work(".quiz.NV.notmine.txt"), "other name", 0600);
    int held = open(s.work(".quiz.NV.Live00").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    // A flock belongs to the open file description, so a process that opens the file anew finds it
    // locked. The descriptor must stay open until run_as has returned.
    ASSERT_EQ(flock(held, LOCK_EX), 0);   // a compile at work
    Shared::Result r = s.run_as(TEACHER, {"-}quiz.def"});
    close(held);
    EXPECT_EQ(r.status, 0) << r.err;
    // The whole listing is compared, so an extra leftover fails as surely as a missing file.
    // Sorting is by byte value, which puts capitals first: "quiz.NV" comes before "quiz.def".
    EXPECT_EQ(names_in(s.run.work_dir),
              (std::vector<std::string>{".quiz.NV.Live00", ".quiz.NV.Other0", ".quiz.NV.notmine.txt",
                                        "quiz.NV", "quiz.def"}));
}

// ------------------------------------------------------------------ 7. a very deep directory

TEST(SharedDirectory, TheFileSelectorListsADirectoryDeeperThanPathMax) {
    TMUX_REQUIRE();
    TmuxRun run;
    ASSERT_TRUE(tmux_prepare(run));
    std::string config = tmux_home_path(run, ".config/norv");
    fs::create_directories(config);
    write_file(config + "/NORV.CFG", std::string("\x07\x70\x0f\x8f\x07", 5));
    // 20 levels of 250 characters: more than PATH_MAX (4096), made step by step.
    std::string level(250, 'd');
    int dir = open(run.work_dir.c_str(), O_RDONLY | O_DIRECTORY);
    // Twenty levels of 250 characters and a slash make 5020 bytes. Each call names just one level
    // relative to an open directory, so no single path comes near the limit.
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(mkdirat(dir, level.c_str(), 0755), 0);
        int next = openat(dir, level.c_str(), O_RDONLY | O_DIRECTORY);
        // The parent is closed only after the child directory is open, as that descriptor is the
        // one way down. A failed openat shows in the next round, when mkdirat gets -1.
        close(dir);
        dir = next;
    }
    int f = openat(dir, "deep.def", O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(write(f, "Q=\nx\nA=\ny\n", 10), 10);
    close(f);
    close(dir);
    TmuxOptions o;
    // Each step by a relative name, as no path can name the directory (a shell's cd
    // would build the whole name).
    o.program = "/usr/bin/perl";
    // The operands are norv, the work directory and the level name, in that order. The first chdir
    // is absolute, the other twenty are relative; 126 reports a step that failed, and exec keeps
    // the directory reached.
    o.args = {"-e", "chdir $ARGV[1] or exit 126; for (1..20) { chdir $ARGV[2] or exit 126 } exec $ARGV[0]",
              tmux_norv_path(), run.work_dir, level};
    ASSERT_TRUE(tmux_start(run, o));
    ASSERT_TRUE(tmux_wait_for_text(run, "No Database"));
    ASSERT_TRUE(tmux_send(run, {"Alt+U"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "Compile Quiz"));
    ASSERT_TRUE(tmux_type(run, "C"));
    ASSERT_TRUE(tmux_wait_for_text(run, "Enter Directory Path"));
    ASSERT_TRUE(tmux_send(run, {"Enter"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "deep.def"));
    EXPECT_FALSE(shows(tmux_capture(run), "[ empty ]"));
    ASSERT_TRUE(tmux_send(run, {"Enter"}));
    ASSERT_TRUE(tmux_wait_for_text(run, "Press Any Key To Continue"));
    // The count appears only after a compile, so the file was opened and read in the deep
    // directory and not merely listed.
    EXPECT_TRUE(shows(tmux_capture(run), "Total Questions:"));
    ASSERT_TRUE(tmux_send(run, {"Space"}));
    ASSERT_TRUE(tmux_send(run, {"C-c"}));
    ASSERT_TRUE(tmux_wait_exit(run));
}

// ------------------------------------------------------------------ 8. and 11. NORV.DAT

TEST(SharedDirectory, APasswordThatCannotBeSavedIsNotReportedSaved) {
    TMUX_REQUIRE();
    REQUIRE_ROOT();
    Shared s;
    s.prepare();
    ASSERT_TRUE(s.start_as(STUDENT, {}));
    ASSERT_TRUE(tmux_wait_for_text(s.run, "No Database"));
    ASSERT_TRUE(tmux_send(s.run, {"Alt+C"}));
    ASSERT_TRUE(tmux_wait_for_text(s.run, "Set Password"));
    ASSERT_TRUE(tmux_type(s.run, "P"));
    ASSERT_TRUE(tmux_wait_for_text(s.run, "Enter New Password or <DELETE>"));
    ASSERT_TRUE(enter(s.run, "Secret"));
    ASSERT_TRUE(tmux_wait_for_text(s.run, "Confirm New Password or <DELETE>"));
    ASSERT_TRUE(enter(s.run, "Secret"));
    ASSERT_TRUE(tmux_wait_for_text(s.run, "The password could not be saved:"));
    ASSERT_TRUE(tmux_wait_settled(s.run));
    TmuxScreen screen = tmux_capture(s.run);
    EXPECT_TRUE(shows(screen, s.run.dir + "/bin/NORV.DAT")) << tmux_dump(screen);
    // This is the system's text for EACCES: the student may not create a file in root's bin
    // directory.
    EXPECT_TRUE(shows(screen, "Permission denied"));
    ASSERT_TRUE(tmux_send(s.run, {"Space"}));
    ASSERT_TRUE(tmux_wait_settled(s.run));
    screen = tmux_capture(s.run);
    // Once the error is dismissed, the program must not go on to the messages of a successful
    // save.
    EXPECT_FALSE(shows(screen, "Password saved"));
    EXPECT_FALSE(shows(screen, "reset code"));
    ASSERT_TRUE(tmux_send(s.run, {"C-c"}));
    ASSERT_TRUE(tmux_wait_exit(s.run));
    // The failed attempt must not leave an empty or partial file, which a later start would then
    // have to read.
    EXPECT_FALSE(fs::exists(s.run.dir + "/bin/NORV.DAT"));
}

TEST(SharedDirectory, ADamagedProgramDataFileKeepsTheUtilitiesLocked) {
    TMUX_REQUIRE();
    REQUIRE_ROOT();
    Shared s;
    s.prepare();
    ProgramDataFile file{};
    program_block_defaults(file.data);
    file.hashes.password = "$y$j9T$abcdefghijklmnopqrstu$abcdefghijklmnopqrstuvwxyzABCDEFGHIJK";
    std::string bytes = build_program_data_file(file);
    // The index counts back three bytes from the end of marker plus data. The XOR flips one bit
    // and keeps the length, so a check of the size alone would not notice the damage.
    bytes[PROGRAM_MARKER_BYTES + PROGRAM_DATA_BYTES - 3] ^= 0x04;   // one bit of the filler
    std::string dat = s.run.dir + "/bin/NORV.DAT";
    // Owned by root with mode 0644, the file can be read by the student's norv but not rewritten.
    s.file_of(0, dat, bytes, 0644);
    ASSERT_TRUE(s.start_as(STUDENT, {}));
    ASSERT_TRUE(tmux_wait_for_text(s.run, "No Database"));
    ASSERT_TRUE(tmux_send(s.run, {"Alt+U"}));
    ASSERT_TRUE(tmux_wait_for_text(s.run, "Compile Quiz"));
    ASSERT_TRUE(tmux_type(s.run, "C"));
    ASSERT_TRUE(tmux_wait_for_text(s.run, "The password file is damaged:"));
    ASSERT_TRUE(tmux_wait_settled(s.run));
    TmuxScreen screen = tmux_capture(s.run);
    EXPECT_TRUE(shows(screen, dat)) << tmux_dump(screen);
    ASSERT_TRUE(tmux_send(s.run, {"Space"}));
    ASSERT_TRUE(tmux_wait_settled(s.run));
    // After the notice the compile must not go on to its first prompt; damage may not act like a
    // file without a password.
    EXPECT_FALSE(shows(tmux_capture(s.run), "Enter Directory Path"));
    ASSERT_TRUE(tmux_send(s.run, {"C-c"}));
    ASSERT_TRUE(tmux_wait_exit(s.run));
    // The damaged file stays as it was: the program neither repairs it nor resets it.
    EXPECT_EQ(read_file(dat), bytes);
}

// ------------------------------------------------------------------ 9. creation modes

TEST(SharedDirectory, AScoreFileCreatedInAClassDirectoryTakesTheNextStudentsRecord) {
    TMUX_REQUIRE();
    REQUIRE_ROOT();
    Shared s;
    s.prepare();
    s.compile_quiz();
    // The script in the pane only composes the path home-<uid>, so both homes must be made here,
    // as root, before it runs.
    s.home(STUDENT);
    s.home(SECOND_STUDENT);
    // One shell in the pane starts norv as the user named in the file "next".
    std::string next = s.run.dir + "/next";
    TmuxOptions o;
    o.program = "/bin/sh";
    // The uid is read anew at each launch, so one fixed command serves both students. setpriv and
    // env each execute the next program, so norv ends up in the shell's own process.
    o.args = {"-c",
              "u=$(cat " + next + "); h=" + s.run.dir + "/home-$u; exec setpriv --reuid=$u --regid=" +
                  std::to_string(CLASS) + " --clear-groups env HOME=$h XDG_CONFIG_HOME=$h/.config \"$0\" quiz",
              s.norv};
    o.shell_first = true;
    bool first = true;
    for (uid_t student : {STUDENT, SECOND_STUDENT}) {
        SCOPED_TRACE(student);
        // Must be written before the launch below, because the script reads it as its first step.
        write_file(next, std::to_string(student));
        // The first student starts the pane; the second launch reuses it with the same command.
        if (first) ASSERT_TRUE(tmux_start(s.run, o));
        else ASSERT_TRUE(tmux_shell_launch(s.run));
        first = false;
        ASSERT_TRUE(finish_quiz(s.run, "Student " + std::to_string(student)));
        ASSERT_TRUE(tmux_wait_for_text(s.run, "Press any key to continue"));
        EXPECT_FALSE(shows(tmux_capture(s.run), "Unable to update score file"));
        ASSERT_TRUE(tmux_send(s.run, {"Space"}));
        ASSERT_TRUE(tmux_wait_for_text(s.run, "No Database"));
        ASSERT_TRUE(tmux_send(s.run, {"C-c"}));
        ASSERT_TRUE(tmux_wait_exit(s.run));
    }
    struct stat st;
    ASSERT_EQ(stat(s.work("quiz.SCR").c_str(), &st), 0);
    // The owner is still the first student, so the second record went into the existing file.
    // Replacing it with a new file would have changed the owner.
    EXPECT_EQ(st.st_uid, STUDENT);
    EXPECT_EQ(st.st_gid, CLASS);                  // from the setgid directory
    EXPECT_EQ(st.st_mode & 0777, 0664u);          // 0666 minus umask 022, plus group write
    std::string scores = read_file(s.work("quiz.SCR"));
    EXPECT_NE(scores.find("Student 41001"), std::string::npos);
    EXPECT_NE(scores.find("Student 41003"), std::string::npos);
}

// ------------------------------------------------------------------ 10. hang-ups

// Closes the terminal as a window manager or tmux kill-session does, then waits for
// the program to be gone.
TmuxResult hang_up(TmuxRun& run) {
    // The socket names this run's own tmux server, so other sessions of whoever runs the tests are
    // not touched.
    std::string command = "tmux -L '" + run.socket + "' -f /dev/null kill-session -t norv >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return TmuxResult{false, "kill-session failed"};
    auto start = Clock::now();
    // State 0 means the process is gone. A zombie counts too: it has ended and closed its files
    // and only waits to be collected.
    while (tmux_process_state(run) != 0 && tmux_process_state(run) != 'Z') {
        if (ms_since(start) > 10000) return TmuxResult{false, "norv still runs after the hang-up"};
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return TmuxResult{};
}

bool no_hidden_files(const std::string& dir) {
    // Unlike any_temporary, this accepts a directory that does not exist, where listing it would
    // throw.
    if (!fs::exists(dir)) return true;
    for (const std::string& n : names_in(dir))
        if (n[0] == '.' || n.find("$$$") != std::string::npos) return false;
    return true;
}

TEST(SharedDirectory, HangUpsAtRandomMomentsLeaveOneWholeRecordAndNoTemporary) {
    TMUX_REQUIRE();
    unsigned seed = unsigned(std::random_device{}());
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE("run " + std::to_string(i));
        TmuxRun run;
        ASSERT_TRUE(prepare_quizzes(run, {{"quiz", QUIZ}}));
        int delay = int(random() % 400);
        if (i % 4 == 3) {
            // The first start: no configuration anywhere, the directory prompt is up.
            fs::remove(tmux_home_path(run, ".config/norv/NORV.CFG"));
            fs::create_directories(run.dir + "/bin");
            fs::copy_file(tmux_norv_path(), run.dir + "/bin/norv");
            fs::copy_file(fs::path(tmux_norv_path()).parent_path() / "NORV.HLP", run.dir + "/bin/NORV.HLP");
            TmuxOptions o;
            o.program = run.dir + "/bin/norv";
            ASSERT_TRUE(tmux_start(run, o));
            ASSERT_TRUE(tmux_wait_for_text(run, "configuration file"));
            if (random() % 2) { ASSERT_TRUE(tmux_type(run, "/nowhere")); }
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            ASSERT_TRUE(hang_up(run));
            EXPECT_TRUE(no_hidden_files(tmux_home_path(run, ".config/norv")));
            std::string cfg = tmux_home_path(run, ".config/norv/NORV.CFG");
            if (fs::exists(cfg)) { EXPECT_EQ(fs::file_size(cfg), 384u); }
            EXPECT_FALSE(fs::exists(tmux_path(run, "quiz.SCR")));
            continue;
        }
        ASSERT_TRUE(start_norv(run, {"quiz"}));
        ASSERT_TRUE(tmux_wait_for_text(run, "Please Enter Your Name"));
        ASSERT_TRUE(enter(run, "Hu"));
        ASSERT_TRUE(tmux_wait_for_text(run, "One?"));
        if (i % 2) { ASSERT_TRUE(enter(run, "1")); }
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        ASSERT_TRUE(hang_up(run));
        std::string scores = read_file(tmux_path(run, "quiz.SCR"));
        size_t records = 0;
        for (size_t at = scores.find("Student Name:"); at != std::string::npos;
             at = scores.find("Student Name:", at + 1))
            ++records;
        EXPECT_EQ(records, 1u) << scores;
        EXPECT_NE(scores.find("Termination:          ABORTED"), std::string::npos) << scores;
        const std::string end = "\r\n" + std::string(70, '*') + "\r\n\r\n";
        EXPECT_TRUE(scores.size() >= end.size() && scores.compare(scores.size() - end.size(), end.size(), end) == 0)
            << scores;
        EXPECT_TRUE(no_hidden_files(run.work_dir));
        EXPECT_TRUE(no_hidden_files(tmux_home_path(run, ".config/norv")));
        EXPECT_TRUE(names_in(run.dir + "/tmp").empty());
    }
}

}  // namespace
