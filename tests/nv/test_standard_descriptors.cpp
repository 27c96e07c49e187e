// nv compile and norv's batch compile started with standard input, output and error
// closed (as `nv compile ... <&- >&- 2>&-` or a careless cron job starts them): the
// system hands the first files they open descriptors 0, 1 and 2, and a message to
// standard error would land in the database. strace records every descriptor the
// program opens, moves and uses; the test follows them and checks that no file of the
// compile is read or written through 0, 1 or 2, and that the database is the one a
// normal compile writes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/nv/nv_test_support.h"

namespace {

std::string find_strace() {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        std::string candidate = (dir.empty() ? "." : dir) + "/strace";
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

// A definition with a warning, so that the compile writes to standard error while the
// database is open.
const char* DEFINITION = "Z=\nN=\nDescriptors\nQ=\nOne?\nA=\none\nQ=\nTwo?\nA=\ntwo\n";

struct Finding {
    std::vector<std::string> faults;   // I/O on 0-2 while one held a file of the compile
    int low_opens = 0;                 // opens of the compile's files that the system gave 0-2
};

bool is_compile_file(const std::string& path, const std::string& root) {
    return !path.empty() && path != "." && path != "/dev/null" &&
           (path[0] != '/' || path.compare(0, root.size(), root) == 0);
}

// The first argument of a call: "read(3, ..." gives 3.
int first_number(const std::string& call, size_t open_paren) {
    return std::atoi(call.c_str() + open_paren + 1);
}

// Follows the descriptors of every process of the trace.
Finding follow(const std::string& trace, const std::string& root) {
    Finding f;
    std::map<std::string, std::map<int, std::string>> files;   // pid -> fd -> path
    std::stringstream lines(trace);
    std::string line;
    while (std::getline(lines, line)) {
        size_t space = line.find(' ');
        size_t paren = line.find('(');
        size_t equals = line.rfind(" = ");   // strace pads the result to a column
        if (space == std::string::npos || paren == std::string::npos || equals == std::string::npos) continue;
        std::string pid = line.substr(0, space);
        size_t name_at = line.find_first_not_of(' ', space);
        std::string call = line.substr(name_at, paren - name_at);
        long result = std::strtol(line.c_str() + equals + 3, nullptr, 0);
        auto& fds = files[pid];
        if (call == "execve" && result == 0) {
            // the descriptors stay open across the exec
        } else if (call == "open" || call == "openat" || call == "creat") {
            size_t q1 = line.find('"', paren);
            size_t q2 = q1 == std::string::npos ? q1 : line.find('"', q1 + 1);
            if (result < 0 || q2 == std::string::npos) continue;
            std::string path = line.substr(q1 + 1, q2 - q1 - 1);
            fds[int(result)] = path;
            if (result <= 2 && is_compile_file(path, root)) ++f.low_opens;
        } else if (call == "close") {
            if (result == 0) fds.erase(first_number(line, paren));
        } else if (call == "dup2" || call == "dup3") {
            if (result < 0) continue;
            int from = first_number(line, paren);
            fds[int(result)] = fds.count(from) ? fds[from] : "";
        } else if (call == "fcntl") {
            if (result < 0 || line.find("F_DUPFD") == std::string::npos) continue;
            int from = first_number(line, paren);
            fds[int(result)] = fds.count(from) ? fds[from] : "";
        } else if (call == "read" || call == "write" || call == "pread64" || call == "pwrite64" ||
                   call == "writev" || call == "lseek" || call == "ftruncate" || call == "fsync") {
            int fd = first_number(line, paren);
            if (fd <= 2 && fds.count(fd) && is_compile_file(fds[fd], root)) f.faults.push_back(line);
        }
    }
    return f;
}

struct TracedRun {
    ProgramOutcome outcome;
    std::string trace;
};

// The program with the arguments in the sandbox's work directory, its descriptors 0-2
// closed by the shell that execs it, under strace.
TracedRun traced(const NvSandbox& box, const std::string& strace, const std::string& program,
                 const std::vector<std::string>& args) {
    ProgramRun run;
    run.program = strace;
    run.args = {"-f", "-qq", "-o", box.root + "/trace",
                "-e", "trace=open,openat,creat,close,dup2,dup3,fcntl,read,write,pread64,pwrite64,"
                      "writev,lseek,ftruncate,fsync",
                "--", "/bin/sh", "-c", "exec \"$0\" \"$@\" <&- >&- 2>&-", dist_path(program)};
    run.args.insert(run.args.end(), args.begin(), args.end());
    run.directory = box.work;
    run.env = {"HOME=" + box.root + "/home", "XDG_CONFIG_HOME=" + box.root + "/home/.config"};
#ifdef NORV_SANITIZE
    // LeakSanitizer cannot stop a program that strace already traces; the rest of the
    // checks stay on.
    run.env.push_back("ASAN_OPTIONS=detect_leaks=0");
#endif
    TracedRun r;
    r.outcome = run_program(run);
    r.trace = read_text(box.root + "/trace");
    return r;
}

TEST(StandardDescriptors, ClosedOnesNeverCarryTheCompilesFiles) {
    std::string strace = find_strace();
    if (strace.empty()) GTEST_SKIP() << "strace is not installed (apt-get install strace)";

    struct Case {
        const char* what;
        const char* program;
        std::vector<std::string> args;
        const char* database;
        // The system hands the compile's files the closed slots. norv's start counts its
        // free descriptors first, and the file table puts /dev/null into a low slot
        // then, so by the compile none is left to hand out.
        bool low_slots_free;
    };
    const std::vector<Case> cases = {
        {"nv compile", "nv", {"compile", "-o", "out.NV", "w.def"}, "out.NV", true},
        {"norv's batch compile", "norv", {"-}w.def"}, "w.NV", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NvSandbox reference;
        write_text(reference.path("w.def"), DEFINITION);
        ASSERT_EQ(reference.nv({"compile", "-q", "-o", "w.NV", "w.def"}).status, 0);

        NvSandbox box;
        write_text(box.path("w.def"), DEFINITION);
        TracedRun r = traced(box, strace, c.program, c.args);
        ASSERT_FALSE(r.outcome.timed_out);
        ASSERT_NE(r.trace.find("w.def"), std::string::npos) << "no trace of the compile:\n" << r.trace;
        EXPECT_EQ(r.outcome.status, 0) << r.trace;

        Finding f = follow(r.trace, box.root);
        // The situation arose: the system did give the compile's files low descriptors.
        if (c.low_slots_free) {
            EXPECT_GE(f.low_opens, 1) << r.trace;
        }
        std::string faults;
        for (const std::string& line : f.faults) faults += line + "\n";
        EXPECT_TRUE(f.faults.empty()) << "I/O on a standard descriptor holding a file:\n" << faults;

        EXPECT_EQ(same_database_but_key(read_text(box.path(c.database)), read_text(reference.path("w.NV"))), "");
    }
}

}  // namespace
