#include "install/removal.h"

#include <sys/stat.h>
#include <unistd.h>

#include "install/console.h"
#include "install/installer.h"
#include "install/target.h"
#include "install/version.h"
#include "platform/fileio.h"

namespace {

// The files of earlier editions. The older program comes in both its forms, the Linux
// one and the DOS one (found in any letter case).
const char* const earlier_files[13] = {
    "NO&RV.HLP", "NORV.HLP", "NO&RV.CFG", "NORV.CFG", "NORV.DOC", "nv", "no&rv",
    "NO&RV.EXE", "SAMPLE.DEF", "SAMPLE.NV", "VENDOR.DOC", "FILE_ID.DIZ", "VENDINFO.DIZ",
};

// A file that may be offered: a plain file itself, never a link (whatever it points
// at stays untouched); run as root, only one root owns in a directory root owns, so
// nothing of another user's is deleted or reached through a path that user controls.
bool may_offer(const std::string& path) {
    struct stat info;
    if (file_ops.lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    if (geteuid() != 0) return true;
    return info.st_uid == 0 && !belongs_to_another_user(path_directory(path));
}

// Deleting needs no change of mode: unlink takes a read-only file, and removes a link
// itself rather than what it points at.
void delete_file(const std::string& path) {
    if (may_offer(path)) remove_file(path);   // a failure is not reported
}

}  // namespace

// The comparison ignores case, so a listed name that differs from a shipped one only in case is
// left out too.
std::vector<std::string> removal_candidates() {
    std::vector<std::string> names;
    for (const char* name : earlier_files)
        if (!is_package_file(name)) names.emplace_back(name);
    return names;
}

void remove_earlier_files() {
    bool delete_all = false;
    bool explained = false;
    int question_row = 0;
    for (const std::string& name : removal_candidates()) {
        for (int i = 0; i < list_count(install.definition_dirs); ++i) {
            std::string dir = static_cast<const char*>(list_at(install.definition_dirs, i));
            std::string path = find_existing_file(join_dir(dir, name));
            if (path.empty() || !may_offer(path)) continue;
            if (delete_all) {
                delete_file(path);
                continue;
            }
            if (!explained) {
                wait_any_key(true);
                console_print(" INSTALL will delete all files from previous versions of %s.\n", INSTALL_PROGRAM);
                console_print(" You must confirm the deletion of each file. You may respond\n");
                console_print(" as follows:\n\n");
                console_print("     Y means delete this file only;\n");
                console_print("     N means do NOT delete this file;\n");
                console_print("     A means delete ALL following files without asking each time; and\n");
                console_print("     Q means QUIT - do not delete any files.\n\n");
                question_row = console.row;
                explained = true;
            }
            console_move(question_row, 0);
            clear_row(question_row);
            console_print(" OK to delete \"%s\" (Y/N/A/Q)? ", screen_text(path).c_str());
            char answer = 0;
            while (answer == 0) {
                KeyCode key = read_key_or_abort();
                if (key >= 'a' && key <= 'z') key = KeyCode(key - 'a' + 'A');
                if (key == 'Y' || key == 'N' || key == 'A' || key == 'Q') answer = char(key);
            }
            console_print(" %c\n", answer);
            console.transcript.clear();
            if (answer == 'Q') return;
            if (answer == 'Y' || answer == 'A') delete_file(path);
            if (answer == 'A') delete_all = true;
        }
    }
}
