// The score file on a network drive, and the whole-file lock that every writer of a
// score file holds while it appends a record, on a network drive or not.
//
// A directory lies on a network drive when statfs reports a network file system type
// (the table in network_lock.cpp) or when it lies under one of the directories listed
// in NORV_SHARED (':'-separated), for volumes that detection misses. The lock is an
// open-file-description write lock over the whole file (F_OFD_SETLK, F_OFD_SETLKW), so
// that closing another descriptor of the same file, in this program or a library it
// uses, cannot drop it; a network file system's lock manager shares it with the other
// machines. Every call goes through the file layer's table.
#pragma once
#include <string>

// The name of the network file system type statfs reports, or null for a local one.
const char* network_file_system_name(long type);

// Whether dir (an existing directory) lies under one of the ':'-separated directories
// of list (both compared as the file system resolves them; empty entries are skipped).
bool directory_listed_in(const std::string& dir, const char* list);

// Whether the score file at path lies on a network drive: its directory by statfs or by
// NORV_SHARED.
bool score_file_is_remote(const std::string& path);

enum class LockResult {
    locked,        // the whole file is ours until unlocked or closed
    busy,          // another program holds a lock on it now
    unsupported,   // such locks cannot work here (ENOLCK, EOPNOTSUPP, EINVAL)
};
// One try, never waiting.
LockResult lock_whole_file(int fd);
// Waits for the lock, at most about milliseconds: the lock is ours the moment its holder
// lets go (F_OFD_SETLKW, ended by a timer when the time is up); busy when the time
// ran out.
LockResult lock_whole_file_within(int fd, int milliseconds);
bool unlock_whole_file(int fd);

// Whether whole-file locks of this kind work on this system (asked once, on a
// temporary file).
bool share_is_loaded();
