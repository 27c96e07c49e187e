/*
 * Finds directories that hold earlier copies on the fixed disks. The dialogue lets the user leave
 * out drives by setting their size to -1; scan_fixed_disks then walks each remaining mount point
 * and passes the regular files it meets to visit_file. Matches go into the two lists of the
 * install state, which must exist by then, and source_directory must be set so that the package's
 * own directory is left out.
 */
#include "install/scan.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "install/console.h"
#include "platform/fileio.h"
#include "install/installer.h"
#include "install/version.h"

namespace {

// Compares device and inode, so two spellings of one directory match. If either stat fails the
// answer is false, and visit_file goes on to record the directory.
bool same_directory(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return file_ops.stat(a.c_str(), &sa) == 0 && file_ops.stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Adds a copy of the directory name unless the list holds it already.
void add_directory(ItemList* list, const std::string& directory) {
    // A directory with several matching files is entered once. Plain string comparison is enough
    // because the walk builds its paths in one form, ending in '/'.
    for (int i = 0; i < list_count(list); ++i)
        if (directory == static_cast<const char*>(list_at(list, i))) return;
    // The list keeps this copy until release_install_lists frees it. If appending fails it is
    // still ours to free, and freeing null after a failed strdup does nothing.
    char* copy = strdup(directory.c_str());
    if (!copy || !list_append(list, copy)) {
        std::free(copy);
        fail_install_memory();
    }
}

struct PendingDirectory {
    std::string path;   // ends in '/'
};

}  // namespace

bool is_program_file_name(const std::string& name) {
    return strcasecmp(name.c_str(), "norv") == 0 || strcasecmp(name.c_str(), "no&rv") == 0 ||
           strcasecmp(name.c_str(), "NORV.EXE") == 0 || strcasecmp(name.c_str(), "NO&RV.EXE") == 0;
}

bool is_companion_file_name(const std::string& name) {
    return strcasecmp(name.c_str(), "nv") == 0 || strcasecmp(name.c_str(), "NV.EXE") == 0;
}

// Depth first with its own stack, so a deep tree does not use up the call stack. A directory's
// files are visited before its subdirectories, both in sorted order, and a visit that returns
// false ends the whole walk.
void walk_directory_tree(const std::string& root,
                         bool (*visit)(const std::string& directory, const std::string& name)) {
    if (root.empty() || root.size() >= PATH_MAX || !visit) return;
    struct stat root_info;
    // The device number read here is kept as the mark of the file system that the walk stays on.
    if (file_ops.lstat(root.c_str(), &root_info) != 0 || !S_ISDIR(root_info.st_mode)) return;
    std::vector<PendingDirectory> stack;
    stack.push_back({root.back() == '/' ? root : root + "/"});
    while (!stack.empty()) {
        std::string directory = std::move(stack.back().path);
        stack.pop_back();
        int fd = file_ops.open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
        // A directory that cannot be opened is passed over with everything below it, and the walk
        // goes on with the rest.
        if (fd < 0) continue;
        DIR* dir = file_ops.fdopendir(fd);
        if (!dir) {
            // fdopendir takes over the descriptor only when it succeeds; after a failure it has to
            // be closed here. On success closedir closes it.
            file_close(fd);
            continue;
        }
        std::vector<std::string> files, subdirectories;
        while (struct dirent* entry = file_ops.readdir(dir)) {
            const char* name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
            struct stat info;
            // Looks at the entry itself, not at a link's target. A symbolic link is thus neither a
            // regular file nor a directory and drops out, which keeps link loops from being
            // entered.
            if (file_ops.fstatat(dirfd(dir), name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
            // Subdirectories are left out when their name starts with a dot, when they lie on
            // another file system, or when their path with the added '/' would reach PATH_MAX.
            if (S_ISREG(info.st_mode)) {
                files.emplace_back(name);
            } else if (S_ISDIR(info.st_mode) && name[0] != '.' && info.st_dev == root_info.st_dev &&
                       directory.size() + std::strlen(name) + 1 < PATH_MAX) {
                subdirectories.emplace_back(name);
            }
        }
        // Closed before the visits and before going deeper, so the walk holds one directory open
        // at a time whatever the depth.
        file_ops.closedir(dir);
        std::sort(files.begin(), files.end());
        std::sort(subdirectories.begin(), subdirectories.end());
        for (const std::string& name : files)
            if (!visit(directory, name)) return;
        // Pushed in reverse because the stack hands back the last one first: for "a" and "b", "b"
        // goes on first, then "a" comes off and its whole subtree is done before "b".
        for (auto it = subdirectories.rbegin(); it != subdirectories.rend(); ++it)
            stack.push_back({directory + *it + "/"});
    }
}

// A program file enters its directory in both lists, a companion file in definition_dirs alone.
// The result is true on every path, so the walk covers the whole disk.
bool visit_file(const std::string& directory, const std::string& name) {
    bool program = is_program_file_name(name);
    if (!program && !is_companion_file_name(name)) return true;
    // Comes after the name tests, so the two stat calls are made for matching files and not for
    // every file on the disk.
    if (same_directory(directory, install.source_directory)) return true;
    if (program) {
        add_directory(install.copies, directory);
        install.found = true;
    }
    add_directory(install.definition_dirs, directory);
    return true;
}

// Returns true when no disk is left to scan, either because there was none or because the user
// skipped them all.
bool skip_drives_dialogue() {
    bool any = false;
    for (const Volume& v : install.disks) any = any || v.size > 0;
    if (!any) return true;
    console_print(" INSTALL has identified the following fixed disk(s) on your system.\n\n");
    for (const Volume& v : install.disks)
        if (v.size > 0) console_print(" %c: %s\n", v.letter, screen_text(v.mount_point).c_str());
    console_print("\n");
    console_print(" If you wish to skip scanning of any of these drives to expedite the\n");
    console_print(" installation (in other words, you know there are no existing copies\n");
    console_print(" of Norvane on the drive), then enter their drive letters below.\n");
    console_print(" Press ENTER without specifying any drives if you wish INSTALL to\n");
    console_print(" scan all of the local fixed disks shown above. (NOTE: You should\n");
    console_print(" allow INSTALL to scan the drive containing your DOS files.)\n\n");
    int row = console.row;
    // The rows the dialogue below the field has written on: five at least (the field's
    // row and the four below it), more when the list of disks was longer.
    int rows_used = 5;
    std::string entry;
    std::vector<bool> skipped;
    auto clear_dialogue = [&] {
        // Rows wrap at the bottom: from row 23, five rows are 23, 24, 0, 1 and 2. The second bound
        // keeps a long dialogue from clearing a row twice.
        for (int r = row; r < row + rows_used && r < row + CONSOLE_ROWS; ++r) clear_row(r % CONSOLE_ROWS);
        rows_used = 5;
    };
    for (;;) {
        clear_dialogue();
        console_move(row, 0);
        console_print(" Skip Drives ");
        // Keys other than Enter that end the field just open it again. The text typed so far
        // survives, since the field writes it back to entry, and it is also there to correct after
        // an error or an N.
        while (console_edit_field(row, 13, entry, 65) != KC_ENTER) {
        }
        clear_dialogue();
        console_move(row, 0);

        // Built afresh each round, so a drive taken out of the entry is not still skipped.
        skipped.assign(install.disks.size(), false);
        bool wrong = false;
        for (size_t i = 0; i < entry.size() && i < 128 && !wrong; ++i) {
            char c = entry[i];
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
            // Anything but a letter is passed over, so "c, d:" names drives C and D.
            if (c < 'A' || c > 'Z') continue;
            bool known = false;
            // Runs to the end of the table without stopping at a match, so every usable disk with
            // that letter is marked.
            for (size_t d = 0; d < install.disks.size(); ++d) {
                if (install.disks[d].letter == c && install.disks[d].size > 0) {
                    skipped[d] = true;
                    known = true;
                }
            }
            if (!known) {
                console_print(" Drive %c: does not exist. Please make corrections.\n", c);
                wait_any_key(false);
                wrong = true;
            }
        }
        if (wrong) continue;
        console_print(" INSTALL will scan the following drives.\n\n");
        for (size_t d = 0; d < install.disks.size(); ++d) {
            const Volume& v = install.disks[d];
            if (v.size > 0 && !skipped[d])
                console_print(" %c: %s\n", v.letter, screen_text(v.mount_point).c_str());
        }
        bool correct = console_ask("Is this correct");
        // Counts the rows moved down from the field, allowing for the wrap: from row 20 to row 2
        // is (2 - 20 + 25) % 25 = 7, so 8 rows are cleared next time.
        int reached = (console.row - row + CONSOLE_ROWS) % CONSOLE_ROWS;
        if (reached + 1 > rows_used) rows_used = reached + 1;
        if (correct) break;
    }
    bool left = false;
    for (size_t d = 0; d < install.disks.size(); ++d) {
        // Applied after the user has confirmed, because -1 overwrites the real size and could not
        // be undone in another round.
        if (skipped[d]) install.disks[d].size = -1;
        left = left || install.disks[d].size > 0;
    }
    return !left;
}

void scan_fixed_disks() {
    show_banner();
    console_print(" INSTALL is scanning all specified fixed disk drives\n");
    console_print(" for any existing copies of the %s package.\n\n", INSTALL_PROGRAM);
    for (const Volume& v : install.disks) {
        // Passes over skipped disks, whose size is -1, as well as those of size 0.
        if (v.size <= 0) continue;
        // The size is held in tenths of a Mb: 12345 prints as 1234.5.
        console_print("     Drive %c (%lld.%lld Mb)...", v.letter, (long long)(v.size / 10),
                      (long long)(v.size % 10));
        // No key is read until the scan is over, so without this call the line would not be on
        // display while the disk is being searched.
        console.backend->show();
        // Reset for each disk, as visit_file only ever sets it; otherwise one hit would report
        // "Found" for the disks after it too.
        install.found = false;
        walk_directory_tree(v.mount_point, visit_file);
        if (install.found) console_print(" Found");
        console_print("\n");
    }
}
