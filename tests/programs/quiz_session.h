// Whole-program quiz tests: the run's directories with a configuration of the default
// colours (so no directory prompt comes up), definitions compiled there by the batch
// compile of this build's norv as the installer's update script runs it, and small
// helpers for keys, screens and score records.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/harness/tmux.h"

namespace quizprog {

inline void write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline bool shows(const TmuxScreen& s, const std::string& text) {
    for (const std::string& line : s.lines)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

inline std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    size_t first = s.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : s.substr(first);
}

// The run's directories and configuration, and the definitions (name, text) compiled
// in its current directory.
inline TmuxResult prepare_quizzes(TmuxRun& run, const std::vector<std::pair<std::string, std::string>>& definitions) {
    if (TmuxResult r = tmux_prepare(run); !r) return r;
    std::string config = tmux_home_path(run, ".config/norv");
    std::filesystem::create_directories(config);
    write_file(config + "/NORV.CFG", std::string("\x07\x70\x0f\x8f\x07", 5));
    for (const auto& [name, text] : definitions) {
        write_file(tmux_path(run, name + ".def"), text);
        std::string command = "cd '" + run.work_dir + "' && HOME='" + run.home_dir +
                              "' XDG_CONFIG_HOME='" + run.home_dir + "/.config' '" +
                              tmux_norv_path() + "' '-}" + name + ".def' </dev/null >/dev/null 2>&1";
        int status = std::system(command.c_str());
        if (status != 0) return TmuxResult{false, "the batch compile of " + name + ".def failed"};
        if (!std::filesystem::exists(tmux_path(run, name + ".NV")))
            return TmuxResult{false, name + ".NV was not written"};
    }
    return TmuxResult{};
}

inline TmuxResult start_norv(TmuxRun& run, const std::vector<std::string>& args, bool shell_first = false) {
    TmuxOptions options;
    options.program = tmux_norv_path();
    options.args = args;
    options.shell_first = shell_first;
    return tmux_start(run, options);
}

// Types a text and Enter.
inline TmuxResult enter(TmuxRun& run, const std::string& text) {
    if (!text.empty())
        if (TmuxResult r = tmux_type(run, text); !r) return r;
    return tmux_send(run, {"Enter"});
}

// The score file's labelled value in its last record.
inline std::string record_value(const std::string& file, const std::string& label) {
    std::string text = read_file(file);
    size_t at = text.rfind(label);
    if (at == std::string::npos) return "";
    size_t end = text.find('\r', at);
    return trimmed(text.substr(at + 22, end - at - 22));
}


// The question on screen: interior row 1 of the main window.
inline std::string question_on_screen(const TmuxScreen& s) {
    return s.lines.size() > 5 ? trimmed(tmux_text_at(s, 5, 1, 78)) : std::string();
}

}  // namespace quizprog
