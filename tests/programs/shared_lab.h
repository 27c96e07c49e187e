// A lab for whole-program tests of a shared score file: a scratch directory standing
// for the network drive (NORV_SHARED names it), a one-question quiz whose score file
// lies there, and students started on it under tmux. Header-only.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/programs/quiz_session.h"

namespace quizprog {

// The end of every score record in its plain form.
inline const std::string RECORD_END = "\r\n" + std::string(70, '*') + "\r\n\r\n";

struct Lab {
    std::string dir;
    std::string quiz;    // the database
    std::string scores;  // the shared score file
    Lab() {
        std::string pattern = (std::filesystem::temp_directory_path() / "norv-lab-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        dir = pattern;
        quiz = dir + "/lab.NV";
        scores = dir + "/lab.SCR";
        write_file(dir + "/lab.def", "N=\nLab\nF=\n" + dir + "/lab\nQ=\nTwo and two?\nA=\n4\n");
        std::string command = "cd '" + dir + "' && HOME='" + dir + "' '" + tmux_norv_path() +
                              "' '-}lab.def' </dev/null >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0 || !std::filesystem::exists(quiz))
            ADD_FAILURE() << "no lab.NV";
    }
    ~Lab() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    Lab(const Lab&) = delete;
    Lab& operator=(const Lab&) = delete;
    // The whole records in the score file now.
    size_t records() const {
        std::string text = read_file(scores);
        size_t n = 0;
        for (size_t at = text.find(RECORD_END); at != std::string::npos;
             at = text.find(RECORD_END, at + 1))
            ++n;
        return n;
    }
};

// A student who has given the name and sees the question (with answer typed, when not
// empty, but not yet Enter), the score file counting as shared or not.
inline TmuxResult start_student(TmuxRun& run, const Lab& lab, const std::string& name,
                                bool shared, const std::string& answer) {
    if (TmuxResult r = prepare_quizzes(run, {}); !r) return r;
    TmuxOptions options;
    options.program = tmux_norv_path();
    options.args = {lab.quiz};
    if (shared) options.env = {{"NORV_SHARED", lab.dir}};
    else options.unset_env = {"NORV_SHARED"};
    if (TmuxResult r = tmux_start(run, options); !r) return r;
    if (TmuxResult r = tmux_wait_for_text(run, "Please Enter Your Name"); !r) return r;
    if (TmuxResult r = enter(run, name); !r) return r;
    if (TmuxResult r = tmux_wait_for_text(run, "Two and two?"); !r) return r;
    return answer.empty() ? TmuxResult{} : tmux_type(run, answer);
}

// A student of an account of its own (uid, in group gid only), as in a school's lab:
// the run's directories opened to that account, its home given to it, norv started
// through setpriv with the umask given. Needs root.
struct Account {
    uid_t uid;
    gid_t gid;
};
inline TmuxResult start_student_as(TmuxRun& run, const Lab& lab, const std::string& name, bool shared,
                                   Account who, const char* umask_text = "022") {
    namespace fs = std::filesystem;
    if (TmuxResult r = prepare_quizzes(run, {}); !r) return r;
    chmod(run.dir.c_str(), 0755);
    chmod(run.work_dir.c_str(), 0755);
    chmod((run.dir + "/tmp").c_str(), 01777);
    if (!run.terminfo_dir.empty()) {
        for (const auto& e : fs::recursive_directory_iterator(run.terminfo_dir))
            chmod(e.path().c_str(), e.is_directory() ? 0755 : 0644);
        chmod(run.terminfo_dir.c_str(), 0755);
    }
    if (chown(run.home_dir.c_str(), who.uid, who.gid) != 0)
        return TmuxResult{false, "cannot give the home to " + std::to_string(who.uid)};
    for (const auto& e : fs::recursive_directory_iterator(run.home_dir))
        if (lchown(e.path().c_str(), who.uid, who.gid) != 0)
            return TmuxResult{false, "cannot give " + e.path().string() + " away"};
    TmuxOptions options;
    options.program = "/bin/sh";
    options.args = {"-c",
                    std::string("umask ") + umask_text + " && exec setpriv --reuid=" + std::to_string(who.uid) +
                        " --regid=" + std::to_string(who.gid) + " --clear-groups \"$0\" \"$1\"",
                    tmux_norv_path(), lab.quiz};
    if (shared) options.env = {{"NORV_SHARED", lab.dir}};
    else options.unset_env = {"NORV_SHARED"};
    if (TmuxResult r = tmux_start(run, options); !r) return r;
    if (TmuxResult r = tmux_wait_for_text(run, "Please Enter Your Name"); !r) return r;
    if (TmuxResult r = enter(run, name); !r) return r;
    if (TmuxResult r = tmux_wait_for_text(run, "Two and two?"); !r) return r;
    return tmux_type(run, "4");
}

}  // namespace quizprog
