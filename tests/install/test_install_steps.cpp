// The installer's steps on scratch trees: the volumes of a mount table, the walk and
// the lists it fills, the directory creation and the free-space rule, the copy, the
// removal dialogue and update.sh.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/version.h"
#include "install/console.h"
#include "install/installer.h"
#include "install/removal.h"
#include "install/scan.h"
#include "install/target.h"
#include "install/update_script.h"
#include "install/volumes.h"
#include "tests/install/install_test_support.h"

namespace {

// The screen as one text, rows of 80 characters one after another, so that a line
// that wrapped is found whole.
std::string flat_screen() {
    // The rows are joined with no separator. The text of console_dump has a newline between rows,
    // so a search there fails on a string that runs over the right edge.
    std::string out;
    for (int r = 0; r < CONSOLE_ROWS; ++r) out += console_row_text(r);
    return out;
}

// Two entries survive the filter. sda1 has a removable flag of 0. nvme0n1p2 has no flag file in
// the scratch sys tree and still counts as fixed. sdb1 and mmcblk0p1 are dropped by a flag of 1,
// and tmpfs, nfs4 and fuse.sshfs by not being local block devices. Letters go to the survivors
// alone, so the second one is D although it stands far down the table.
TEST(InstallVolumes, OnlyLocalFixedBlockDevicesAreLetteredInTableOrder) {
    ScratchTree tree;
    for (const char* d : {"a", "b", "c", "d", "e", "f", "g"}) mkdir(tree.path(d).c_str(), 0755);
    put_file(tree.path("sys/sdb/removable"), "1\n");
    put_file(tree.path("sys/sda/removable"), "0\n");
    // The flag belongs to the whole disk, so the partition suffix has to come off first: sdb1 is
    // looked up as sdb, but mmcblk0p1 as mmcblk0, with the p removed too.
    put_file(tree.path("sys/mmcblk0/removable"), "1\n");
    std::string table =
        "proc /proc proc rw 0 0\n"
        "/dev/sda1 " + tree.path("a") + " ext4 rw 0 0\n"
        "tmpfs " + tree.path("b") + " tmpfs rw 0 0\n"
        "server:/x " + tree.path("c") + " nfs4 rw 0 0\n"
        "/dev/sdb1 " + tree.path("d") + " vfat rw 0 0\n"
        "user@host:/ " + tree.path("e") + " fuse.sshfs rw 0 0\n"
        "/dev/mmcblk0p1 " + tree.path("f") + " ext4 rw 0 0\n"
        "/dev/nvme0n1p2 " + tree.path("g") + " xfs rw 0 0\n"
        "/dev/sda1 " + tree.path("a") + " ext4 rw 0 0\n"       // mounted over: counted once
        "/dev/sda3 /no/such/mount ext4 rw 0 0\n"
        "broken line\n";
    // The second argument takes the place of the system's own device tree, so the outcome does not
    // depend on the disks of the machine running the test.
    std::vector<Volume> disks = fixed_disks_from_table(table, tree.path("sys"));
    ASSERT_EQ(disks.size(), 2u);
    EXPECT_EQ(disks[0].letter, 'C');
    EXPECT_EQ(disks[0].mount_point, tree.path("a"));
    EXPECT_EQ(disks[1].letter, 'D');
    EXPECT_EQ(disks[1].mount_point, tree.path("g"));
    EXPECT_GT(disks[0].size, 0);
    // An escaped blank in a mount point.
    mkdir(tree.path("with space").c_str(), 0755);
    // Blanks separate the fields of a mount table, so a blank inside a path is written as the four
    // characters \040, and the parser must turn them back into one blank before it uses the path.
    disks = fixed_disks_from_table("/dev/sda2 " + tree.path("with\\040space") + " ext4 rw 0 0\n", tree.path("sys"));
    ASSERT_EQ(disks.size(), 1u);
    EXPECT_EQ(disks[0].mount_point, tree.path("with space"));
}

// Either program name puts a directory on the definition list, but the copies list needs norv or
// NO&RV, with or without .EXE. vol/quiz/ holds both programs and is listed once. The result is in
// name order and not in the order of creation, with old/ ahead of old/sub/.
TEST(InstallScan, ListsEarlierCopiesAndDefinitionDirectoriesInTheOrderMet) {
    ScratchTree tree;
    put_file(tree.path("vol/quiz/norv"));
    put_file(tree.path("vol/quiz/NV.EXE"));
    put_file(tree.path("vol/old/NO&RV.EXE"));
    put_file(tree.path("vol/old/sub/nv"));           // nv alone: only the second list
    put_file(tree.path("vol/only/nv"));
    put_file(tree.path("vol/.hidden/norv"));         // hidden directories are not searched
    put_file(tree.path("vol/files/.norv"));          // (a hidden file is visited, but has another name)
    put_file(tree.path("vol/files/Norv"), "x", 0444);  // case ignored, read-only counts
    put_file(tree.path("vol/disk1/norv"));           // the installer's own directory
    put_file(tree.path("elsewhere/norv"));
    symlink(tree.path("elsewhere").c_str(), tree.path("vol/link").c_str());    // links are not followed
    symlink(tree.path("elsewhere/norv").c_str(), tree.path("vol/zz/norv").c_str());
    mkdir(tree.path("vol/zz").c_str(), 0755);
    // A link to a file named norv does not count as a program, so vol/zz/ must appear in neither
    // list.
    symlink(tree.path("elsewhere/norv").c_str(), tree.path("vol/zz/norv").c_str());

    // The second argument is the installer's own directory. It alone keeps vol/disk1/ out of both
    // lists, since that directory holds a norv like the others.
    fresh_install_state({}, tree.path("vol/disk1"));
    walk_directory_tree(tree.path("vol"), visit_file);
    std::string v = tree.path("vol/");
    // Directories are stored as absolute paths with a closing slash. The removal and script tests
    // below append entries in this same form, because file names are put straight after them.
    EXPECT_EQ(list_strings(install.copies),
              (std::vector<std::string>{v + "files/", v + "old/", v + "quiz/"}));
    EXPECT_EQ(list_strings(install.definition_dirs),
              (std::vector<std::string>{v + "files/", v + "old/", v + "old/sub/", v + "only/", v + "quiz/"}));
    EXPECT_TRUE(install.found);

    // A visit that says stop ends the whole walk.
    static int visits;
    // The counter is static so that the lambda can reach it without a capture. The first visit
    // returns 1 < 2 and goes on, the second returns 2 < 2 and stops. A count above 2 would mean
    // the stop ended one directory only and not the walk.
    visits = 0;
    walk_directory_tree(tree.path("vol"), [](const std::string&, const std::string&) { return ++visits < 2; });
    EXPECT_EQ(visits, 2);
}

// The keys are a script that the dialogue uses up in order. The entry "a" names no listed disk and
// is refused, one key acknowledges that, and the entry is then typed anew. The result is false
// while at least one disk is left to scan and true when none is.
TEST(InstallScan, SkipDialogueTakesDriveLettersAndRefusesUnknownOnes) {
    std::vector<KeyCode> keys = keys_of("a");
    keys.push_back(KC_ENTER);
    keys.push_back('k');                       // the key after "does not exist"
    keys.push_back(KC_CTRL_END);
    keys.push_back(KC_CTRL_END);
    // Letters are taken in either case, and the comma and blank between them are passed over: "d,
    // E" selects D and E. The second round below types "cde" with no separators at all.
    for (KeyCode k : keys_of("d, E")) keys.push_back(k);
    keys.push_back(KC_ENTER);
    keys.push_back('y');
    fresh_install_state(keys, "/nowhere");
    install.disks = {{'C', "/", "/dev/sda1", "ext4", 1234}, {'D', "/home", "/dev/sda2", "ext4", 50},
                     {'E', "/srv", "/dev/sdb1", "xfs", 70}};
    EXPECT_FALSE(skip_drives_dialogue());
    // A skipped disk stays in the list and is marked by a size of -1, so the other disks keep
    // their places and letters. Code that goes through the disks has to test for that mark.
    EXPECT_EQ(install.disks[0].size, 1234);
    EXPECT_EQ(install.disks[1].size, -1);
    EXPECT_EQ(install.disks[2].size, -1);
    std::string screen = console_dump();
    EXPECT_NE(screen.find(" C: /\n D: /home\n E: /srv\n\n If you wish to skip"), std::string::npos) << screen;
    EXPECT_NE(screen.find(" INSTALL will scan the following drives.\n\n C: /\n\n Is this correct (Y/N)?  Y"),
              std::string::npos)
        << screen;
    // The refusal was shown (and wiped again): the entry was asked for a second time.
    EXPECT_EQ(screen.find("does not exist"), std::string::npos);

    // Skipping every disk leaves none to scan; no disk at all asks nothing.
    keys = keys_of("cde");
    keys.push_back(KC_ENTER);
    keys.push_back('y');
    fresh_install_state(keys, "/nowhere");
    install.disks = {{'C', "/", "/dev/sda1", "ext4", 1234}, {'D', "/home", "/dev/sda2", "ext4", 50},
                     {'E', "/srv", "/dev/sdb1", "xfs", 70}};
    EXPECT_TRUE(skip_drives_dialogue());
    // With no disks and no keys the dialogue must return before it prints or reads anything, which
    // the search for "INSTALL" on the screen confirms.
    fresh_install_state({}, "/nowhere");
    EXPECT_TRUE(skip_drives_dialogue());
    EXPECT_EQ(console_dump().find("INSTALL"), std::string::npos);
}

// After N to "Is this correct" the whole list and question are wiped, however many
// disks it named, before the entry is edited again.
TEST(InstallScan, SkipDialogueClearsTheWholeOldListAfterN) {
    std::vector<KeyCode> keys = {KC_ENTER, 'n', 'c', KC_ENTER, 'y'};
    fresh_install_state(keys, "/nowhere");
    install.disks = {{'C', "/", "/dev/sda1", "ext4", 1234}, {'D', "/home", "/dev/sda2", "ext4", 50},
                     {'E', "/srv", "/dev/sdb1", "xfs", 70}};
    EXPECT_FALSE(skip_drives_dialogue());
    std::string screen = console_dump();
    EXPECT_EQ(screen.find("Is this correct (Y/N)?  N"), std::string::npos) << screen;
    EXPECT_NE(screen.find(" INSTALL will scan the following drives.\n\n D: /home\n E: /srv\n\n Is this correct (Y/N)?  Y\n\n"),
              std::string::npos)
        << screen;
}

// Success means that the path is a directory afterwards, whether or not it was there before. A
// plain file fails both as the last level and as a level in between, and a path that does not
// start at the root is refused.
TEST(InstallTarget, MakeDirectoryPathCreatesEveryMissingLevel) {
    ScratchTree tree;
    EXPECT_TRUE(make_directory_path(tree.path("a/b/c")));
    struct stat st;
    EXPECT_EQ(stat(tree.path("a/b/c").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_TRUE(make_directory_path(tree.path("a/b/c")));      // all there already
    put_file(tree.path("file"));
    EXPECT_FALSE(make_directory_path(tree.path("file/sub")));   // a file is in the way
    EXPECT_FALSE(make_directory_path(tree.path("file")));
    EXPECT_FALSE(make_directory_path("relative/path"));
}

TEST(InstallTarget, EntriesBecomeAbsolutePathsWithoutATrailingSlash) {
    console_use_memory({});
    std::string home = getenv("HOME") ? getenv("HOME") : "";
    EXPECT_EQ(normalise_directory_entry("/opt/norv/"), "/opt/norv");
    EXPECT_EQ(normalise_directory_entry("/"), "/");
    EXPECT_EQ(normalise_directory_entry("   "), "");
    EXPECT_EQ(normalise_directory_entry("norv"), join_dir(console.start_directory, "norv"));
    if (!home.empty()) { EXPECT_EQ(normalise_directory_entry("~/norv"), join_dir(home, "norv")); }
}

// The room asked for is the package's own size (the sum of its files) and the margin of
// 614,400 bytes; the lines name that figure.
TEST(InstallTargetDeathTest, FreeSpaceBelowThePackageAndTheMarginIsRefused) {
    ScratchTree tree;
    uint64_t size = 0;
    for (const char* name : package_files) {
        std::string data = std::string(1000, 'x') + name;
        put_file(tree.path(std::string("dist/") + name), data);
        size += data.size();
    }
    fresh_install_state({}, tree.path("dist"));
    EXPECT_EQ(package_size(), size);
    std::string needed = std::to_string(size + 614400);
    setenv("NORV_INSTALL_FREE", needed.c_str(), 1);
    EXPECT_EQ(free_space_for(tree.root), size + 614400);
    check_free_space(tree.root);   // accepted: returns
    std::string short_by_one = std::to_string(size + 614400 - 1);
    setenv("NORV_INSTALL_FREE", short_by_one.c_str(), 1);
    EXPECT_EXIT(
        {
            fresh_install_state({}, tree.path("dist"));
            check_free_space(tree.root);
        },
        ::testing::ExitedWithCode(2),
        "Insufficient disk space on .*\n Installation requires at least " + needed +
            " bytes of disk space.\n Installation aborted.");
    unsetenv("NORV_INSTALL_FREE");
    EXPECT_GT(free_space_for(tree.path("missing/below")), 0u);   // the nearest existing parent
}

// Each file holds "new " and its own name, so a test can tell a copied file from an older one and
// from a copy of the wrong file. The two programs get execute bits because the copy is expected to
// carry the mode over.
void make_package(const ScratchTree& tree, const std::string& dir) {
    for (const char* name : package_files) put_file(tree.path(dir + "/" + name), std::string("new ") + name);
    chmod(tree.path(dir + "/norv").c_str(), 0755);
    chmod(tree.path(dir + "/nv").c_str(), 0755);
}

TEST(InstallCopy, KeepsTheConfigurationAndOverwritesReadOnlyFiles) {
    ScratchTree tree;
    make_package(tree, "dist");
    put_file(tree.path("target/NORV.CFG"), "my settings");
    put_file(tree.path("target/norv"), "old program", 0555);
    put_file(tree.path("target/read_me.1st"), "old readme", 0444);   // case variant
    fresh_install_state({}, tree.path("dist"));
    ASSERT_TRUE(copy_package_files(tree.path("target")));
    EXPECT_EQ(get_file(tree.path("target/NORV.CFG")), "my settings");
    EXPECT_EQ(get_file(tree.path("target/norv")), "new norv");
    EXPECT_EQ(file_mode(tree.path("target/norv")), 0755u);
    EXPECT_EQ(get_file(tree.path("target/read_me.1st")), "new READ_ME.1ST");
    EXPECT_FALSE(exists(tree.path("target/READ_ME.1ST")));
    EXPECT_EQ(get_file(tree.path("target/VENDINFO.DIZ")), "new VENDINFO.DIZ");
    std::string screen = console_dump();
    EXPECT_NE(screen.find(" INSTALL is installing NORV V" NORV_VERSION " files:\n"), std::string::npos);
    EXPECT_NE(screen.find("     norv         -> " + tree.path("target/norv") + "\n"), std::string::npos);
    EXPECT_EQ(screen.find("NORV.CFG     ->"), std::string::npos);

    // Into a new directory the configuration is copied too.
    mkdir(tree.path("fresh").c_str(), 0755);
    fresh_install_state({}, tree.path("dist"));
    ASSERT_TRUE(copy_package_files(tree.path("fresh")));
    EXPECT_EQ(get_file(tree.path("fresh/NORV.CFG")), "new NORV.CFG");
}

// Files are copied in the order of package_files and the first failure ends the copy: norv comes
// before NORV.HLP and is there, NORV.DOC comes after it and is not. What was already copied is not
// taken back.
TEST(InstallCopy, AFailedCopyNamesTheFileAndTheCommandToRunByHand) {
    ScratchTree tree;
    make_package(tree, "dist");
    mkdir(tree.path("target").c_str(), 0755);
    mkdir(tree.path("target/NORV.HLP").c_str(), 0755);   // not a plain file: never replaced
    fresh_install_state({}, tree.path("dist"));
    EXPECT_FALSE(copy_package_files(tree.path("target")));
    std::string screen = console_dump();
    EXPECT_NE(screen.find(" INSTALL is unable to copy NORV.HLP to " + tree.path("target") + "."), std::string::npos)
        << screen;
    // The command holds two scratch paths and can be wider than the screen, so it is searched in
    // the joined rows. Both paths are in single quotes so that a shell takes each as one word.
    EXPECT_NE(flat_screen().find("     \"cp '" + tree.path("dist/NORV.HLP") + "' '" + tree.path("target") + "'\""),
              std::string::npos)
        << screen;
    EXPECT_TRUE(exists(tree.path("target/norv")));    // the files before it were copied
    EXPECT_FALSE(exists(tree.path("target/NORV.DOC")));   // the rest was not tried
    struct stat st;
    ASSERT_EQ(stat(tree.path("target/NORV.HLP").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));

    // A missing directory fails at the first file.
    fresh_install_state({}, tree.path("dist"));
    // The copy does not create its target directory. That is the work of make_directory_path,
    // which has to run first.
    EXPECT_FALSE(copy_package_files(tree.path("missing")));
    EXPECT_NE(console_dump().find("unable to copy READ_ME.1ST"), std::string::npos);
}

TEST(InstallRemoval, AsksNameByNameThenDirectoryByDirectory) {
    EXPECT_EQ(removal_candidates(),
              (std::vector<std::string>{"NO&RV.HLP", "NO&RV.CFG", "no&rv", "NO&RV.EXE", "SAMPLE.DEF", "SAMPLE.NV"}));
    ScratchTree tree;
    auto setup = [&] {
        put_file(tree.path("old/no&rv"));
        put_file(tree.path("old/No&Rv.Exe"));   // the DOS name, in any letter case
        put_file(tree.path("old/NORV.HLP"));
        put_file(tree.path("old/NO&RV.HLP"));
        put_file(tree.path("old/sample.def"));
        put_file(tree.path("quiz/SAMPLE.DEF"));
        put_file(tree.path("quiz/NO&RV.CFG"), "x", 0444);
    };
    struct Case {
        std::string keys;
        std::vector<std::string> left;
        std::vector<std::string> gone;
    };
    const Case cases[] = {
        // NO&RV.HLP in old, NO&RV.CFG in quiz, no&rv in old, NO&RV.EXE in old, SAMPLE.DEF in
        // old, SAMPLE.DEF in quiz
        {"yYnxNny", {"old/no&rv", "old/No&Rv.Exe", "old/sample.def"},
         {"old/NO&RV.HLP", "quiz/NO&RV.CFG", "quiz/SAMPLE.DEF"}},
        {"nA", {"old/NO&RV.HLP"},
         {"quiz/NO&RV.CFG", "old/no&rv", "old/No&Rv.Exe", "old/sample.def", "quiz/SAMPLE.DEF"}},
        {"yq", {"quiz/NO&RV.CFG", "old/no&rv", "old/No&Rv.Exe", "old/sample.def", "quiz/SAMPLE.DEF"},
         {"old/NO&RV.HLP"}},
    };
    for (const Case& c : cases) {
        setup();
        fresh_install_state(keys_of("k" + c.keys), tree.path("dist"));
        list_append(install.definition_dirs, strdup(tree.path("old/").c_str()));
        list_append(install.definition_dirs, strdup(tree.path("quiz/").c_str()));
        remove_earlier_files();
        for (const std::string& f : c.left) EXPECT_TRUE(exists(tree.path(f))) << c.keys << " " << f;
        for (const std::string& f : c.gone) EXPECT_FALSE(exists(tree.path(f))) << c.keys << " " << f;
        EXPECT_TRUE(exists(tree.path("old/NORV.HLP")));   // the package ships it: never offered
    }
    // Every question on the same row; the last one asked shows there.
    setup();
    fresh_install_state(keys_of("kyyyn"), tree.path("dist"));
    list_append(install.definition_dirs, strdup(tree.path("old/").c_str()));
    remove_earlier_files();
    std::string screen = console_dump();
    EXPECT_NE(screen.find(" INSTALL will delete all files from previous versions of NORV.\n"), std::string::npos);
    EXPECT_NE(screen.find("     Q means QUIT - do not delete any files.\n\n OK to delete \"" +
                          tree.path("old/sample.def") + "\" (Y/N/A/Q)?  N"),
              std::string::npos)
        << screen;
    EXPECT_EQ(screen.find(tree.path("old/no&rv")), std::string::npos);   // asked over on the same row
}

// Deleting changes no mode and follows no link; run as root, nothing of another user's
// is offered, neither a file another user owns nor one in a directory another user owns.
TEST(InstallRemoval, NeverChangesAModeNorFollowsALink) {
    ScratchTree tree;
    put_file(tree.path("keep/root.def"), "root's", 0444);
    put_file(tree.path("old/NO&RV.CFG"), "x", 0444);
    ASSERT_EQ(symlink(tree.path("keep/root.def").c_str(), tree.path("old/SAMPLE.DEF").c_str()), 0);
    bool root = geteuid() == 0;
    if (root) {
        put_file(tree.path("old/NO&RV.HLP"));
        ASSERT_EQ(chown(tree.path("old/NO&RV.HLP").c_str(), 4242, 4242), 0);
        put_file(tree.path("student/SAMPLE.NV"));
        ASSERT_EQ(chown(tree.path("student").c_str(), 4242, 4242), 0);
    }
    // Keys for more questions than the one expected: an extra question would delete.
    fresh_install_state(keys_of("kyyyy"), tree.path("dist"));
    list_append(install.definition_dirs, strdup(tree.path("old/").c_str()));
    list_append(install.definition_dirs, strdup(tree.path("student/").c_str()));
    remove_earlier_files();
    std::string screen = console_dump();
    EXPECT_FALSE(exists(tree.path("old/NO&RV.CFG"))) << screen;   // read-only, deleted as it is
    struct stat st;
    EXPECT_EQ(lstat(tree.path("old/SAMPLE.DEF").c_str(), &st), 0) << "the link is not offered";
    EXPECT_EQ(file_mode(tree.path("keep/root.def")), 0444u);
    EXPECT_EQ(get_file(tree.path("keep/root.def")), "root's");
    EXPECT_EQ(screen.find("SAMPLE.DEF"), std::string::npos) << screen;
    if (root) {
        EXPECT_TRUE(exists(tree.path("old/NO&RV.HLP")));
        EXPECT_TRUE(exists(tree.path("student/SAMPLE.NV")));
        EXPECT_EQ(screen.find("NO&RV.HLP"), std::string::npos) << screen;
    }
}

TEST(InstallRemoval, NothingToRemoveShowsNothing) {
    ScratchTree tree;
    put_file(tree.path("old/NORV.HLP"));
    fresh_install_state({}, tree.path("dist"));
    list_append(install.definition_dirs, strdup(tree.path("old/").c_str()));
    console_print("before");
    remove_earlier_files();   // no key is read (none is given: reading one would end the test)
    // The text printed earlier is still at the top left, so the screen was neither cleared nor
    // written over.
    EXPECT_EQ(console_dump().substr(0, 6), "before");
}

TEST(InstallUpdateScript, OneQuotedLinePerDefinitionAndModeExecutable) {
    ScratchTree tree;
    put_file(tree.path("quiz/b.def"));
    put_file(tree.path("quiz/A.DEF"));
    put_file(tree.path("quiz/.hidden.def"));
    put_file(tree.path("quiz/notes.txt"));
    mkdir(tree.path("quiz/dir.def").c_str(), 0755);
    put_file(tree.path("it's here/x.Def"));
    put_file(tree.path("empty/norv"));
    mkdir(tree.path("norv dir").c_str(), 0755);
    fresh_install_state(keys_of("k"), tree.path("dist"));
    for (const char* d : {"quiz/", "empty/", "it's here/"})
        list_append(install.definition_dirs, strdup(tree.path(d).c_str()));
    write_update_script(tree.path("norv dir"));
    std::string script = get_file(tree.path("norv dir/update.sh"));
    EXPECT_EQ(file_mode(tree.path("norv dir/update.sh")), 0755u);
    EXPECT_EQ(script.rfind("#!/bin/sh\n#  Batch File to Recompile All NORV Database Definition Files\n"
                           "#  Generated by NORV V" NORV_VERSION " INSTALL Program on ",
                           0),
              0u);
    std::string program = "'" + tree.path("norv dir/norv") + "'";
    std::string tail =
        "\n#\n#  Please inspect and/or edit to remove/add any filenames. The\n"
        "#  filenames contained herein are the result of a scan of only\n"
        "#  those directories containing NORV executable files.\n#\n" +
        program + " '-}" + tree.path("quiz/A.DEF") + "'\n" + program + " '-}" + tree.path("quiz/b.def") + "'\n" +
        program + " '-}" + tree.root + "/it'\\''s here/x.Def'\n";
    ASSERT_GE(script.size(), tail.size());
    EXPECT_EQ(script.substr(script.size() - tail.size()), tail);
    std::string screen = console_dump();
    EXPECT_NE(screen.find(" name of the batch file is\n\n     " + tree.path("norv dir/update.sh")), std::string::npos);
}

// Run as root, the script names no definition another user controls: none in another
// user's directory, none another user owns, no link.
TEST(InstallUpdateScript, AsRootNoDefinitionOfAnotherUser) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root (files of another user)";
    ScratchTree tree;
    put_file(tree.path("old/mine.def"));
    put_file(tree.path("old/theirs.def"));
    ASSERT_EQ(chown(tree.path("old/theirs.def").c_str(), 4242, 4242), 0);
    ASSERT_EQ(symlink(tree.path("old/mine.def").c_str(), tree.path("old/link.def").c_str()), 0);
    put_file(tree.path("student/planted.def"));
    ASSERT_EQ(chown(tree.path("student").c_str(), 4242, 4242), 0);
    EXPECT_EQ(definition_files(tree.path("old")), (std::vector<std::string>{"mine.def"}));
    EXPECT_TRUE(definition_files(tree.path("student")).empty());
}

// The only listed directory holds a program but no definition, so the function returns without
// creating a file, and without waiting for a key, as none is given.
TEST(InstallUpdateScript, NoDefinitionsNoScript) {
    ScratchTree tree;
    put_file(tree.path("old/norv"));
    fresh_install_state({}, tree.path("dist"));
    list_append(install.definition_dirs, strdup(tree.path("old/").c_str()));
    write_update_script(tree.path("old"));
    EXPECT_FALSE(exists(tree.path("old/update.sh")));
}

// The key and the directory list are set up inside the child, where the refusal ends the process.
// Both processes share the file system, so the parent can check afterwards that the old script is
// unchanged.
TEST(InstallUpdateScriptDeathTest, AReadOnlyScriptIsNotReplaced) {
    ScratchTree tree;
    put_file(tree.path("old/a.def"));
    put_file(tree.path("target/update.sh"), "mine", 0555);
    EXPECT_EXIT(
        {
            fresh_install_state(keys_of("k"), tree.path("dist"));
            list_append(install.definition_dirs, strdup(tree.path("old/").c_str()));
            write_update_script(tree.path("target"));
        },
        ::testing::ExitedWithCode(2), "Cannot create update batch file update.sh");
    EXPECT_EQ(get_file(tree.path("target/update.sh")), "mine");
}

}  // namespace
