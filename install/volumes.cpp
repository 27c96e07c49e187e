/*
 * Turns the text of a mount table into the list of disks the installer offers. Each line is split
 * into fields, its escapes are decoded, and it must then pass the tests for type, removable
 * device, repeated mount point and size before it gets a letter. The order of the accepted lines
 * decides the letters. The table's source and the directory of removable flags are passed in, so
 * the selection does not depend on where they come from.
 */
#include "install/volumes.h"

#include <cstdlib>
#include <sys/statvfs.h>

#include "platform/fileio.h"

namespace {

// Octal escapes of the mount table (\040 for a blank in a mount point).
std::string unescape(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // All three digits must be there, and the first is at most 3 so that the value fits a
        // byte: "\040" gives 0*64 + 4*8 + 0 = 32, a blank. Anything else is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
            field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
            out += char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// A run of blanks or tabs counts as one separator, so no field is empty.
std::vector<std::string> split_fields(const std::string& line) {
    std::vector<std::string> fields;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

// A flag file that cannot be read counts as not set.
bool read_flag(const std::string& path) {
    std::string text;
    if (!read_whole_file(path, text, nullptr)) return false;
    return !text.empty() && text[0] == '1';
}

}  // namespace

bool volume_type_excluded(const std::string& type) {
    static const char* const excluded[] = {
        "nfs", "nfs4", "cifs", "smb", "smb2", "smbfs", "smb3", "ceph", "9p", "afs", "coda",
        "ncpfs", "glusterfs", "lustre", "gfs2", "ocfs2", "davfs", "sshfs",
        "proc", "sysfs", "devtmpfs", "devpts", "tmpfs", "ramfs", "rootfs", "overlay", "aufs",
        "squashfs", "iso9660", "udf", "cgroup", "cgroup2", "securityfs", "debugfs", "tracefs",
        "pstore", "bpf", "mqueue", "hugetlbfs", "configfs", "fusectl", "autofs", "binfmt_misc",
        "efivarfs", "nsfs", "selinuxfs", "zram",
    };
    if (type.rfind("fuse", 0) == 0) return true;   // fuse, fuse.sshfs, fuseblk, ...
    for (const char* name : excluded)
        if (type == name) return true;
    return false;
}

bool device_removable(const std::string& device, const std::string& sys_block) {
    if (device.rfind("/dev/", 0) != 0) return false;
    std::string name = device.substr(5);
    // Names with a further directory, such as /dev/mapper/x, are not looked up and count as fixed.
    if (name.empty() || name.find('/') != std::string::npos) return false;
    // A whole disk has its own flag; a partition (sda1, nvme0n1p2, mmcblk0p1) takes
    // that of its disk.
    if (read_flag(sys_block + "/" + name + "/removable")) return true;
    std::string disk = name;
    while (!disk.empty() && disk.back() >= '0' && disk.back() <= '9') disk.pop_back();
    // For "nvme0n1p2" disk is now "nvme0n1p", and without its 'p' it names the disk "nvme0n1". For
    // "sdp1" the 'p' follows no digit and belongs to the name, so "sdp" is left to the last test.
    if (disk.size() > 1 && disk.back() == 'p' && disk.size() < name.size()) {
        std::string without_p = disk.substr(0, disk.size() - 1);
        if (!without_p.empty() && without_p.back() >= '0' && without_p.back() <= '9' &&
            read_flag(sys_block + "/" + without_p + "/removable"))
            return true;
    }
    return disk != name && !disk.empty() && read_flag(sys_block + "/" + disk + "/removable");
}

std::vector<Volume> fixed_disks_from_table(const std::string& table_text, const std::string& sys_block) {
    std::vector<Volume> disks;
    size_t start = 0;
    while (start < table_text.size() && disks.size() < 24) {
        size_t end = table_text.find('\n', start);
        if (end == std::string::npos) end = table_text.size();
        std::vector<std::string> fields = split_fields(table_text.substr(start, end - start));
        start = end + 1;
        if (fields.size() < 3) continue;
        Volume v;
        // Decoded only after the split; a decoded blank would otherwise cut the mount point in
        // two.
        v.device = unescape(fields[0]);
        v.mount_point = unescape(fields[1]);
        v.type = fields[2];
        if (v.device.rfind("/dev/", 0) != 0 || v.mount_point.empty() || v.mount_point[0] != '/') continue;
        if (volume_type_excluded(v.type) || device_removable(v.device, sys_block)) continue;
        bool seen = false;   // the same mount point mounted over again counts once
        for (const Volume& d : disks) seen = seen || d.mount_point == v.mount_point;
        if (seen) continue;
        struct statvfs info;
        // Asked after the other tests, so that excluded mounts, a network server's among them, are
        // not touched here.
        if (file_ops.statvfs(v.mount_point.c_str(), &info) != 0) continue;
        // 1,000,000 blocks of 4096 bytes give 40960. A file system under 100,000 bytes gives 0 and
        // is left out.
        v.size = int64_t((unsigned long long)info.f_blocks * info.f_frsize / 100000ULL);
        if (v.size <= 0) continue;
        // Counted from the disks accepted so far, so skipped lines use up no letter.
        v.letter = char('C' + disks.size());
        disks.push_back(v);
    }
    return disks;
}

std::vector<Volume> find_fixed_disks() {
    const char* injected = std::getenv("NORV_INSTALL_MOUNTS");
    std::string table;
    // An unreadable table gives an empty list and not an error.
    if (!read_whole_file(injected && *injected ? injected : "/proc/self/mounts", table, nullptr))
        return {};
    return fixed_disks_from_table(table, "/sys/block");
}
