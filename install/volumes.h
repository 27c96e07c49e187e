// The fixed disks of the installer: the mounted local block-device file systems, in
// mount-table order, lettered C, D, ... for the dialogue. Network, pseudo and memory
// file systems and removable devices (by /sys/block) are left out.
//
// For tests the mount table is read from the file named by NORV_INSTALL_MOUNTS instead
// of /proc/self/mounts (lines in the same form), so temporary directory trees can stand
// in for volumes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Volume {
    char letter;             // 'C' onwards
    std::string mount_point;
    std::string device;
    std::string type;
    int64_t size;            // in units of 100,000 bytes; -1 when not scanned
};

// The volumes a mount table lists that count as fixed disks. sys_block is the
// directory that holds the block devices' "removable" flags (/sys/block normally); the
// size of each comes from statvfs of its mount point, and a mount point that cannot be
// asked is left out. At most 24 disks (C to Z).
std::vector<Volume> fixed_disks_from_table(const std::string& table_text, const std::string& sys_block);
// The machine's fixed disks (or those of the injected table).
std::vector<Volume> find_fixed_disks();

// Whether a file system type is one the installer never scans (network, pseudo, memory).
bool volume_type_excluded(const std::string& type);
// Whether the device (a /dev/ path) is removable according to sys_block.
bool device_removable(const std::string& device, const std::string& sys_block);
