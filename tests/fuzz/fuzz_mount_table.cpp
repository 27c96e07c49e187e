// The installer's reader of the mount table: any bytes give a list of volumes whose
// letters run from C in order, whose mount points are absolute and whose devices lie
// under /dev/, at most 24 of them, without a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "install/volumes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string table(reinterpret_cast<const char*>(data), size);
    std::vector<Volume> disks = fixed_disks_from_table(table, "/nonexistent-norv-sys-block");
    if (disks.size() > 24) std::abort();
    for (size_t i = 0; i < disks.size(); ++i) {
        const Volume& v = disks[i];
        if (v.letter != char('C' + i) || v.mount_point.empty() || v.mount_point[0] != '/' ||
            v.device.rfind("/dev/", 0) != 0 || v.size <= 0 || volume_type_excluded(v.type))
            std::abort();
    }
    return 0;
}
