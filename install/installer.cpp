/*
 * Runs the installation from the introduction to the closing message, handing results from step to
 * step through the global install state. The source directory is set before the package check and
 * the scan, which both read it, and the two lists are created before the scan fills them. Earlier
 * files are offered for removal after the new ones have been copied. Nothing returns to the
 * caller: success, refusal and failure end in finish_install with their exit codes.
 */
#include "install/installer.h"

#include <cstdlib>
#include <strings.h>

#include "install/console.h"
#include "install/removal.h"
#include "install/scan.h"
#include "install/target.h"
#include "install/update_script.h"
#include "install/version.h"
#include "platform/cp437.h"
#include "platform/file_search.h"
#include "platform/fileio.h"

// PACKAGE_FILE_COUNT must match the number of names: a larger count would leave null entries,
// which the loops below would pass on as strings. A name added here also drops out of
// removal_candidates.
const char* const package_files[PACKAGE_FILE_COUNT] = {
    "READ_ME.1ST", "norv", "NORV.HLP", "NORV.DOC", "NORV.CFG", "nv", "DEMO1.DEF",
    "DEMO1.NV", "DEMO2.DEF", "DEMO2.NV", "VENDOR.DOC", "FILE_ID.DIZ", "VENDINFO.DIZ",
};

// Static storage starts out zeroed, so both list pointers are null until run_installer creates the
// lists.
InstallState install;

namespace {

// Takes the pointer by reference to null it, which makes a second call do nothing. The items are
// strings that add_directory made with strdup, hence std::free.
void release_list(ItemList*& list) {
    if (!list) return;
    while (void* item = list_take_first(list)) std::free(item);
    list_destroy(list);
    list = nullptr;
}

}  // namespace

void release_install_lists() {
    release_list(install.copies);
    release_list(install.definition_dirs);
}

namespace {

void introduction() {
    const char* p = INSTALL_PROGRAM;
    show_banner();
    console_print(" This program will install (or upgrade) the Norvane (%s) package on\n", p);
    console_print(" your disk. If you have an existing copy of the %s program, INSTALL will\n", p);
    console_print(" locate it and create batch files to recompile any %s databases that\n", p);
    console_print(" exist on your disk(s).\n\n");
    console_print(" To locate all %s databases, this installation program performs a search\n", p);
    console_print(" of one or more disk drives. This search is passive and does not write\n");
    console_print(" anything to your disk(s). If you have an existing version of %s on a\n", p);
    console_print(" network or floppy drive, INSTALL will NOT find it; you must know its\n");
    console_print(" full pathname in order to upgrade it.\n\n");
    console_print(" This program will delete the existing version of the Norvane package\n");
    console_print(" IF the installation is successful. If you wish to keep any existing\n");
    console_print(" versions of %s, you should select 'N' below and copy the versions you\n", p);
    console_print(" wish to keep on a diskette (but do NOT erase them; this program will need\n");
    console_print(" them to upgrade the databases). You may then run INSTALL again.\n\n");
    // Only Y or N gets out of console_ask; Esc has already ended the program inside it.
    if (!console_ask("Do you wish to proceed with the installation"))
        finish_install(1, "Installation aborted");
}

void check_package() {
    for (const char* name : package_files) {
        std::string path = join_dir(install.source_directory, name);
        // Opening the file, rather than just looking for it, makes an unreadable file count as
        // missing before anything is copied.
        int fd = file_exists(path) ? file_open_read(path) : -1;
        if (fd < 0) {
            console_print(" The file %s is missing from the %s package.\n", name, INSTALL_PROGRAM);
            finish_install(1, "Installation aborted.");
        }
        file_close(fd);
    }
}

}  // namespace

void fail_install_memory() {
    finish_install(1, "Insufficient memory to continue installation. Aborting.\n");
}

// Because case is ignored, an earlier-edition name that differs from a shipped one in case alone
// counts as shipped and is not offered for deletion.
bool is_package_file(const std::string& name) {
    for (const char* p : package_files)
        if (strcasecmp(p, name.c_str()) == 0) return true;
    return false;
}

// "/opt" and "nv" give "/opt/nv", "/" and "nv" give "/nv" without a doubled slash, and an empty
// directory gives the bare name.
std::string join_dir(const std::string& directory, const std::string& name) {
    if (directory.empty()) return name;
    if (directory.back() == '/') return directory + name;
    return directory + "/" + name;
}

std::string display_dir(const std::string& directory) {
    std::string out = directory;
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

std::string screen_text(const std::string& file_text) { return text_from_file(file_text); }

void run_installer() {
    install.disks = find_fixed_disks();
    introduction();

    show_banner();
    install.source_directory = program_directory();
    check_package();

    install.copies = list_create();
    install.definition_dirs = list_create();
    // Tested before the scan, which appends to both lists without checking them.
    if (!install.copies || !install.definition_dirs) fail_install_memory();

    bool any_disk = false;
    // A size of zero or less marks a disk that cannot be used, so a table made up of such entries
    // stops the installation with code 2.
    for (const Volume& v : install.disks) any_disk = any_disk || v.size > 0;
    if (!any_disk) {
        console_print(" There is no fixed disk on which to install Norvane.\n");
        finish_install(2, "Installation aborted.\n");
    }
    // A skipped disk is only not scanned: with every disk skipped the installation goes
    // on, knowing of no earlier copy.
    if (!skip_drives_dialogue()) scan_fixed_disks();
    // Holds the scan's results on screen until a key is pressed, as the new banner wipes them.
    wait_any_key(true);

    if (list_count(install.copies) > 0) {
        console_print("\n INSTALL has located copies of %s in the following directories:\n", INSTALL_PROGRAM);
        for (int i = 0; i < list_count(install.copies); ++i)
            console_print("     %s\n",
                          screen_text(display_dir(static_cast<const char*>(list_at(install.copies, i)))).c_str());
        console_print("\n");
    }

    install.install_directory = suggested_directory();
    // The current row is just below the list of copies, whose length varies, so the position
    // cannot be fixed.
    ask_install_directory(console.row);
    check_free_space(install.install_directory);

    show_banner();
    // Ending here on failure means that no earlier file is offered for deletion unless the copying
    // succeeded.
    if (!copy_package_files(install.install_directory)) finish_install(2, "Installation aborted.\n");

    // This list covers more than copies: visit_file also enters directories that hold a companion
    // file without the program. Answering Q in the removal ends just that step, and the update
    // script is still written.
    if (list_count(install.definition_dirs) > 0) {
        remove_earlier_files();
        write_update_script(install.install_directory);
    }
    // Released after the removal, which walks definition_dirs.
    release_list(install.copies);
    release_list(install.definition_dirs);
    finish_install(0, "\n\nInstallation is completed!\n");
}
