// Fault injection over the file layer's table, and the fault sweep: an operation is run
// with "call N fails" for N = 1, 2, ... until a run finds no call N left to fail, and
// after every run a check looks at what the operation left on disk and what it said.
//
// Every entry of file_ops is wrapped; the calls of the chosen kinds are counted, and the
// one with the planned number fails as the system would fail it (-1 and an errno; a
// failing close or closedir still releases its descriptor, as Linux does). With sticky
// set every counted call from that number on fails, as on a disk that has filled up: the
// first write to fail then writes half of its bytes and returns that count.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

enum FaultKind : uint32_t {
    FAULT_NONE = 0,
    FAULT_OPEN = 1u << 0,
    FAULT_READ = 1u << 1,
    FAULT_WRITE = 1u << 2,
    FAULT_SEEK = 1u << 3,
    FAULT_CLOSE = 1u << 4,
    FAULT_FSYNC = 1u << 5,
    FAULT_RENAME = 1u << 6,
    FAULT_UNLINK = 1u << 7,
    FAULT_MKSTEMP = 1u << 8,
    FAULT_FTRUNCATE = 1u << 9,
    FAULT_FCHMOD = 1u << 10,
    FAULT_STAT = 1u << 11,
    FAULT_LSTAT = 1u << 12,
    FAULT_FSTAT = 1u << 13,
    FAULT_FSTATAT = 1u << 14,
    FAULT_MKDIR = 1u << 15,
    FAULT_OPENDIR = 1u << 16,
    FAULT_READDIR = 1u << 17,
    FAULT_CLOSEDIR = 1u << 18,
};
constexpr uint32_t FAULT_ALL = (1u << 19) - 1;

// "write", "rename", ...; "none" for FAULT_NONE.
const char* fault_kind_name(uint32_t kind);

struct FaultPlan {
    uint32_t kinds = FAULT_ALL;   // the calls that are counted
    long fail_at = 0;             // the counted call that fails (1 the first); 0 none
    bool sticky = false;          // every counted call from fail_at on fails
    // Filled as the calls are made:
    long calls = 0;               // counted calls so far
    long failures = 0;            // calls made to fail
    uint32_t failed_kind = FAULT_NONE;   // the kind of the first call made to fail
    std::string failed_path;      // its path, where the call names one
};

// Wraps every entry of file_ops (the table as it stands) so that the plan decides;
// fault_end puts that table back. The plan must outlive the wrapping; one at a time.
void fault_begin(FaultPlan& plan);
void fault_end();

// One run of a sweep, as the check sees it.
struct FaultRun {
    long number = 0;          // N: the counted call that was to fail
    bool faulted = false;     // a call was made to fail
    uint32_t kind = FAULT_NONE;
    std::string path;         // the path of the failed call, where there is one
    bool succeeded = false;   // what the operation reported
    std::string describe() const;   // "call 7 (write) failed" or "no call failed"
};

struct FaultSweep {
    uint32_t kinds = FAULT_ALL;
    bool sticky = false;
    long limit = 20000;                  // runs at most
    std::function<void()> prepare;       // puts the old state back; runs unfaulted
    std::function<bool()> operation;     // runs faulted; true when it reports success
    std::function<void(const FaultRun&)> check;   // runs unfaulted, after every run
};

struct SweepResult {
    long faulted_runs = 0;    // runs in which a call failed
    long failed_runs = 0;     // of those, runs the operation reported as failed
    bool completed = false;   // a last run came through without any call failing
    bool last_succeeded = false;   // what that last run reported
};

// Runs the sweep: prepare, operation with call N failing, check, for N = 1, 2, ... until
// a run in which no call failed (that run is checked too), or until limit runs.
SweepResult run_fault_sweep(const FaultSweep& sweep);
