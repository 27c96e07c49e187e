// The built installer under tmux, as a person uses it: a copy of the package on a
// scratch volume (a directory tree named by an injected mount table), a home of its own,
// and the installation directory always typed in, never the suggestion for root.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/version.h"
#include "install/installer.h"
#include "tests/harness/run_program.h"
#include "tests/harness/tmux.h"
#include "tests/install/install_test_support.h"

namespace fs = std::filesystem;

namespace {

// Runs the packaged installer in a tmux terminal and checks its screens, its exit status and the
// files it leaves on a scratch volume. An InstallSession holds one run: prepare builds the volume,
// the package copy and the mount table, start launches the program with the collected environment,
// and the waiting and typing helpers walk the dialogue until finished checks the end. Additions to
// env and to the volume must therefore come between prepare and start if the scan is to see them.
// A failed step in the dialogue ends the test, since later keys would reach the wrong prompt.
struct InstallSession {
    TmuxRun run;
    std::string vol;       // the scratch volume
    std::string source;    // vol/disk1: the package with install
    std::vector<std::pair<std::string, std::string>> env;

    // The volume with the package copied to disk1 (without the named file).
    TmuxResult prepare(const std::string& leave_out = "") {
        // Comes first because the paths below are built on run.dir, which the run has only once it
        // is prepared.
        if (TmuxResult r = tmux_prepare(run); !r) return r;
        vol = run.dir + "/vol";
        source = vol + "/disk1";
        fs::create_directories(source);
        // install is not in package_files, so it is copied separately and leave_out cannot drop
        // it.
        fs::copy_file(dist_path("install"), source + "/install");
        for (const char* name : package_files)
            if (name != leave_out) fs::copy_file(dist_path(name), source + "/" + name);
        // One ext4 entry on an invented device makes the plain directory vol the sole fixed disk,
        // lettered C; the proc entry is there to be passed over.
        put_file(run.dir + "/mounts", "proc /proc proc rw 0 0\n/dev/norvtest1 " + vol + " ext4 rw 0 0\n");
        env.push_back({"NORV_INSTALL_MOUNTS", run.dir + "/mounts"});
        return {};
    }
    TmuxResult start(bool shell_first = false) {
        TmuxOptions options;
        options.program = source + "/install";
        options.env = env;
        options.shell_first = shell_first;
        return tmux_start(run, options);
    }
    TmuxResult wait(const std::string& text) { return tmux_wait_for_text(run, text); }
    // A key by name ("Enter", "Escape") or a letter.
    TmuxResult press(const char* key) {
        if (std::string(key).size() == 1) return tmux_type(run, key);
        return tmux_send(run, {key});
    }
    // Waiting for the question first keeps the key from being taken by an earlier prompt.
    TmuxResult answer(const std::string& question, const char* key) {
        if (TmuxResult r = wait(question); !r) return r;
        return press(key);
    }
    // From the start to the directory prompt: Y, all disks, the scan, any key.
    TmuxResult up_to_directory_prompt() {
        if (TmuxResult r = answer("Do you wish to proceed with the installation (Y/N)?", "y"); !r) return r;
        // Enter on the empty skip field leaves no drive out of the scan.
        if (TmuxResult r = answer(" Skip Drives", "Enter"); !r) return r;
        if (TmuxResult r = answer("Is this correct (Y/N)?", "y"); !r) return r;
        if (TmuxResult r = answer("Press Any Key To Continue...", "Space"); !r) return r;
        return wait(" Enter the drive and directory in which to install Norvane.");
    }
    TmuxResult type_directory(const std::string& path) {
        // The field opens with a suggestion and the cursor behind it. The first Ctrl-End blanks
        // from the cursor on, the second blanks the whole field and returns to its start; without
        // them the path would be added to the suggestion.
        if (TmuxResult r = tmux_send(run, {"Ctrl+End", "Ctrl+End"}); !r) return r;
        if (TmuxResult r = tmux_type(run, path); !r) return r;
        return tmux_send(run, {"Enter"});
    }
    std::string screen() {
        std::string out;
        for (const std::string& line : tmux_screen(run)) {
            // Rows lose their trailing blanks and gain a newline, so a search text can include a
            // line's end or span several rows.
            size_t end = line.find_last_not_of(' ');
            out += (end == std::string::npos ? std::string() : line.substr(0, end + 1)) + "\n";
        }
        return out;
    }
    TmuxResult finished(int status, const std::string& last_text) {
        if (TmuxResult r = tmux_wait_exit(run); !r) return r;
        if (run.exit_status != status)
            return {false, "exit status " + std::to_string(run.exit_status) + "\n" + screen()};
        if (screen().find(last_text) == std::string::npos) return {false, "no \"" + last_text + "\"\n" + screen()};
        return {};
    }
};

// The package's size, the sum of its files, and the room the installer asks for.
uint64_t package_bytes() {
    uint64_t total = 0;
    for (const char* name : package_files) total += fs::file_size(dist_path(name));
    return total;
}
// 614,400 bytes (600 times 1024) of margin on top of the package.
uint64_t room_needed() { return package_bytes() + 614400; }

TEST(InstallProgram, FirstInstallationIntoANewDirectory) {
    TMUX_REQUIRE();
    InstallSession s;
    ASSERT_TRUE(s.prepare());
    // Exactly the required room, the smallest amount that is accepted.
    s.env.push_back({"NORV_INSTALL_FREE", std::to_string(room_needed())});
    ASSERT_TRUE(s.start());
    ASSERT_TRUE(s.wait(" Norvane Installation Program V" NORV_VERSION));
    ASSERT_TRUE(s.wait(" This program will install (or upgrade) the Norvane (NORV) package on"));
    ASSERT_TRUE(s.answer("Do you wish to proceed with the installation (Y/N)?", "y"));
    ASSERT_TRUE(s.wait(" INSTALL has identified the following fixed disk(s) on your system."));
    EXPECT_NE(s.screen().find(" C: " + s.vol + "\n"), std::string::npos) << s.screen();
    EXPECT_EQ(s.screen().find("/proc"), std::string::npos);
    ASSERT_TRUE(s.answer(" Skip Drives", "Enter"));
    ASSERT_TRUE(s.wait(" INSTALL will scan the following drives."));
    ASSERT_TRUE(s.answer("Is this correct (Y/N)?", "y"));
    ASSERT_TRUE(s.wait(" INSTALL is scanning all specified fixed disk drives"));
    ASSERT_TRUE(s.wait("Press Any Key To Continue..."));
    std::string scan = s.screen();
    EXPECT_NE(scan.find("     Drive C ("), std::string::npos) << scan;
    EXPECT_EQ(scan.find("Found"), std::string::npos) << scan;   // the package itself is no earlier copy
    ASSERT_TRUE(s.press("Space"));
    ASSERT_TRUE(s.wait(" Enter the drive and directory in which to install Norvane."));
    EXPECT_EQ(s.screen().find("INSTALL has located copies"), std::string::npos);
    // Neither apps nor norv exists, so two levels must be made. The slash typed after the path is
    // expected to be gone from the suggestion line.
    std::string target = s.vol + "/apps/norv";
    ASSERT_TRUE(s.type_directory(target + "/"));
    ASSERT_TRUE(s.wait(" INSTALL suggests " + target));
    ASSERT_TRUE(s.wait(" Directory \"" + target + "\""));
    ASSERT_TRUE(s.answer("does not exist. Create it (Y/N)?", "y"));
    ASSERT_TRUE(s.answer("Are you sure (Y/N)?", "y"));
    ASSERT_TRUE(s.finished(0, "Installation is completed!"));
    std::string done = s.screen();
    EXPECT_NE(done.find(" INSTALL is installing NORV V" NORV_VERSION " files:"), std::string::npos) << done;
    EXPECT_NE(done.find("     norv         -> " + target + "/norv"), std::string::npos) << done;
    EXPECT_NE(done.find("     VENDINFO.DIZ -> " + target + "/VENDINFO.DIZ"), std::string::npos) << done;
    for (const char* name : package_files)
        EXPECT_EQ(get_file(target + "/" + name), get_file(dist_path(name))) << name;
    EXPECT_EQ(file_mode(target + "/norv") & 0111, 0111u);
    // The package brings definitions, but the scan met no directory of an earlier copy, so there
    // is nothing to recompile.
    EXPECT_FALSE(exists(target + "/update.sh"));
}

// An earlier installation: copies of norv (one read-only, one as no&rv) and nv beside
// definitions, a configuration of the user's own, and files only earlier editions had.
void earlier_tree(const std::string& vol) {
    // nv alone marks a directory for its definitions but is not a copy of norv: defs appears in
    // the update script and not among the located copies.
    put_file(vol + "/defs/nv", "old nv", 0755);
    put_file(vol + "/defs/b.def", "Q=\nOne?\nA=\n1\n");
    put_file(vol + "/old/no&rv", "older program", 0755);
    // The apostrophe forces the update script to quote the path properly.
    put_file(vol + "/old/it's.def", "Q=\nTwo?\nA=\n2\n");
    put_file(vol + "/quiz/norv", "old program", 0555);
    put_file(vol + "/quiz/NORV.CFG", "my settings");
    put_file(vol + "/quiz/geo.def", "N=\nGeography\nQ=\nCapital of France?\nA=\nParis\n");
    // SAMPLE.DEF and NO&RV.HLP are names the removal dialogue offers for deletion; NORV.CFG and
    // geo.def are not.
    put_file(vol + "/quiz/SAMPLE.DEF", "Q=\nOld sample?\nA=\nyes\n");
    put_file(vol + "/quiz/NO&RV.HLP", "old help");
    put_file(vol + "/.hidden/norv", "not searched");
}

TEST(InstallProgram, UpgradeOverEarlierCopies) {
    TMUX_REQUIRE();
    InstallSession s;
    ASSERT_TRUE(s.prepare());
    earlier_tree(s.vol);
    ASSERT_TRUE(s.start());
    ASSERT_TRUE(s.answer("Do you wish to proceed with the installation (Y/N)?", "y"));
    ASSERT_TRUE(s.answer(" Skip Drives", "Enter"));
    ASSERT_TRUE(s.answer("Is this correct (Y/N)?", "y"));
    ASSERT_TRUE(s.wait("Press Any Key To Continue..."));
    EXPECT_NE(s.screen().find("     Drive C ("), std::string::npos);
    EXPECT_NE(s.screen().find("... Found"), std::string::npos) << s.screen();
    ASSERT_TRUE(s.press("Space"));
    ASSERT_TRUE(s.wait(" Enter the drive and directory in which to install Norvane."));
    // defs sorts before old, so its absence between the heading and old shows that nv alone did
    // not count.
    EXPECT_NE(s.screen().find("\n INSTALL has located copies of NORV in the following directories:\n     " + s.vol +
                              "/old\n     " + s.vol + "/quiz\n"),
              std::string::npos)
        << s.screen();
    EXPECT_NE(s.screen().find(" INSTALL suggests " + s.vol + "/old"), std::string::npos) << s.screen();
    ASSERT_TRUE(s.type_directory(s.vol + "/quiz"));
    ASSERT_TRUE(s.answer("Are you sure (Y/N)?", "y"));
    ASSERT_TRUE(s.wait("Press Any Key To Continue..."));   // after the copy, before the questions
    // An existing NORV.CFG is kept, so the copy prints no line for it.
    EXPECT_EQ(s.screen().find("NORV.CFG     ->"), std::string::npos) << s.screen();
    ASSERT_TRUE(s.press("Space"));
    ASSERT_TRUE(s.wait(" INSTALL will delete all files from previous versions of NORV."));
    // x is no answer and leaves the question standing; the n after it is the one that counts.
    ASSERT_TRUE(s.answer(" OK to delete \"" + s.vol + "/quiz/NO&RV.HLP\" (Y/N/A/Q)?", "x"));
    ASSERT_TRUE(s.press("n"));
    // Questions go name by name, so the help file in quiz precedes the program in old, and
    // SAMPLE.DEF would come next. A answers for this file and the rest.
    ASSERT_TRUE(s.answer(" OK to delete \"" + s.vol + "/old/no&rv\" (Y/N/A/Q)?", "a"));
    ASSERT_TRUE(s.answer("Press Any Key To Continue...", "Space"));
    ASSERT_TRUE(s.wait(" Creating batch file for recompiling all databases. Please"));
    ASSERT_TRUE(s.finished(0, "Installation is completed!"));
    EXPECT_NE(s.screen().find("     " + s.vol + "/quiz/update.sh"), std::string::npos) << s.screen();

    EXPECT_EQ(get_file(s.vol + "/quiz/NORV.CFG"), "my settings");
    EXPECT_EQ(get_file(s.vol + "/quiz/norv"), get_file(dist_path("norv")));   // read-only, overwritten
    EXPECT_TRUE(exists(s.vol + "/quiz/NO&RV.HLP"));       // N
    EXPECT_FALSE(exists(s.vol + "/old/no&rv"));           // A
    EXPECT_FALSE(exists(s.vol + "/quiz/SAMPLE.DEF"));     // after A, without a question
    EXPECT_TRUE(exists(s.vol + "/.hidden/norv"));

    std::string script = get_file(s.vol + "/quiz/update.sh");
    std::string norv = "'" + s.vol + "/quiz/norv' ";
    // Directories follow in scan order: defs, old, quiz. In it's.def the quote is closed, an
    // escaped apostrophe added and the quote reopened. quiz now holds the package's DEMO files
    // beside geo.def, while SAMPLE.DEF is missing because the removal ran before the script was
    // written.
    std::string lines = norv + "'-}" + s.vol + "/defs/b.def'\n" + norv + "'-}" + s.vol + "/old/it'\\''s.def'\n" +
                        norv + "'-}" + s.vol + "/quiz/DEMO1.DEF'\n" + norv + "'-}" + s.vol + "/quiz/DEMO2.DEF'\n" +
                        norv + "'-}" + s.vol + "/quiz/geo.def'\n";
    // Guards the subtraction below, which would wrap around on a shorter script.
    ASSERT_GE(script.size(), lines.size());
    // Just the command lines at the end are compared; the heading above them is left to the tests
    // of the single steps.
    EXPECT_EQ(script.substr(script.size() - lines.size()), lines) << script;
    EXPECT_EQ(file_mode(s.vol + "/quiz/update.sh"), 0755u);

    // Running update.sh recompiles every definition with the new norv.
    ProgramRun compile;
    compile.program = s.vol + "/quiz/update.sh";
    compile.directory = s.run.work_dir;
    compile.env = {"HOME=" + s.run.home_dir, "XDG_CONFIG_HOME=" + s.run.home_dir + "/.config",
                   "TMPDIR=" + s.run.dir + "/tmp"};
    compile.timeout_ms = 60000;
    ProgramOutcome outcome = run_program(compile);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // Each compiled database lands beside its definition; it's.NV exists only if the quoting held
    // in a real shell.
    for (const char* db : {"/defs/b.NV", "/old/it's.NV", "/quiz/geo.NV", "/quiz/DEMO1.NV", "/quiz/DEMO2.NV"})
        EXPECT_TRUE(exists(s.vol + db)) << db;
}

TEST(InstallProgram, EveryAbort) {
    TMUX_REQUIRE();
    struct Case {
        const char* name;
        std::string leave_out;
        std::string free;
        // Stage 4 lies past the directory prompt, with an existing target typed in and confirmed.
        int stage;         // 0: first question, 1: skip field, 2: any key, 3: directory prompt
        // Null when the installer ends without a further key, as it does for too little room.
        const char* key;   // at that stage
        std::string last_text;
        int status;
    };
    // Aborts by the user and a missing file end with status 1, too little room with 2. The missing
    // file is reported right after Y to the first question, with no further key needed.
    const Case cases[] = {
        {"Esc at the first question", "", "", 0, "Escape", "User Abort.", 1},
        {"N at the first question", "", "", 0, "n", "Installation aborted", 1},
        {"Esc in the skip field", "", "", 1, "Escape", "User Abort.", 1},
        {"Esc at any key", "", "", 2, "Escape", "User Abort.", 1},
        {"Esc in the directory field", "", "", 3, "Escape", "User Abort.", 1},
        // Room for the 614,400-byte margin alone, not for the package: refused before any copy.
        {"too little room", "", "3000000", 4, nullptr,
         " Installation requires at least " + std::to_string(room_needed()) + " bytes of disk space.", 2},
        {"a missing package file", "VENDINFO.DIZ", "", 0, "y",
         " The file VENDINFO.DIZ is missing from the NORV package.", 1},
    };
    // A new session for each case, so that no volume or environment carries over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstallSession s;
        ASSERT_TRUE(s.prepare(c.leave_out));
        if (!c.free.empty()) s.env.push_back({"NORV_INSTALL_FREE", c.free});
        ASSERT_TRUE(s.start());
        ASSERT_TRUE(s.wait("Do you wish to proceed with the installation (Y/N)?"));
        if (c.stage >= 1) { ASSERT_TRUE(s.answer("Do you wish to proceed with the installation (Y/N)?", "y")); }
        // Waits without answering, so a stage 1 key arrives in the field itself.
        if (c.stage >= 1) { ASSERT_TRUE(s.wait(" Skip Drives")); }
        if (c.stage >= 2) {
            ASSERT_TRUE(s.answer(" Skip Drives", "Enter"));
            ASSERT_TRUE(s.answer("Is this correct (Y/N)?", "y"));
            ASSERT_TRUE(s.wait("Press Any Key To Continue..."));
        }
        if (c.stage >= 3) {
            ASSERT_TRUE(s.press("Space"));
            ASSERT_TRUE(s.wait(" Enter the drive and directory in which to install Norvane."));
        }
        if (c.stage >= 4) {
            // An existing directory avoids the question about creating it, and being empty it can
            // show afterwards that nothing was copied.
            mkdir((s.vol + "/target").c_str(), 0755);
            ASSERT_TRUE(s.type_directory(s.vol + "/target"));
            ASSERT_TRUE(s.answer("Are you sure (Y/N)?", "y"));
        }
        if (c.key) { ASSERT_TRUE(s.press(c.key)); }
        EXPECT_TRUE(s.finished(c.status, c.last_text));
        if (c.stage >= 4) { EXPECT_TRUE(fs::is_empty(s.vol + "/target")); }
    }
}

TEST(InstallProgram, NoFixedDiskAndAReadOnlyUpdateScript) {
    TMUX_REQUIRE();
    {
        InstallSession s;
        ASSERT_TRUE(s.prepare());
        // Overwrites the table from prepare before the start; tmpfs is no fixed disk, so none is
        // left.
        put_file(s.run.dir + "/mounts", "tmpfs /tmp tmpfs rw 0 0\n");
        ASSERT_TRUE(s.start());
        ASSERT_TRUE(s.answer("Do you wish to proceed with the installation (Y/N)?", "y"));
        EXPECT_TRUE(s.finished(2, " There is no fixed disk on which to install Norvane."));
    }
    {
        InstallSession s;
        ASSERT_TRUE(s.prepare());
        earlier_tree(s.vol);
        // The read-only script sits in the directory that will be chosen as target, where the new
        // one would be written.
        put_file(s.vol + "/quiz/update.sh", "mine", 0444);
        ASSERT_TRUE(s.start());
        ASSERT_TRUE(s.up_to_directory_prompt());
        ASSERT_TRUE(s.type_directory(s.vol + "/quiz"));
        ASSERT_TRUE(s.answer("Are you sure (Y/N)?", "y"));
        ASSERT_TRUE(s.answer("Press Any Key To Continue...", "Space"));
        // Q ends the removal only; the installer still goes on to the update script, which fails
        // with status 2.
        ASSERT_TRUE(s.answer("(Y/N/A/Q)?", "q"));
        EXPECT_TRUE(s.finished(2, "Cannot create update batch file update.sh"));
        EXPECT_EQ(get_file(s.vol + "/quiz/update.sh"), "mine");
        EXPECT_TRUE(exists(s.vol + "/quiz/NO&RV.HLP"));   // Q deleted nothing
        EXPECT_TRUE(exists(s.vol + "/old/no&rv"));
        EXPECT_EQ(get_file(s.vol + "/quiz/norv"), get_file(dist_path("norv")));   // the copy came first
    }
}

// Skipping the only disk means not scanning it: the installation goes on and finds no
// earlier copy there.
TEST(InstallProgram, SkippingTheOnlyDiskInstallsWithoutAScan) {
    TMUX_REQUIRE();
    InstallSession s;
    ASSERT_TRUE(s.prepare());
    earlier_tree(s.vol);
    ASSERT_TRUE(s.start());
    ASSERT_TRUE(s.answer("Do you wish to proceed with the installation (Y/N)?", "y"));
    ASSERT_TRUE(s.wait(" Skip Drives"));
    ASSERT_TRUE(tmux_type(s.run, "c"));
    ASSERT_TRUE(s.press("Enter"));
    ASSERT_TRUE(s.answer("Is this correct (Y/N)?", "y"));
    ASSERT_TRUE(s.wait("Press Any Key To Continue..."));
    EXPECT_EQ(s.screen().find("INSTALL is scanning"), std::string::npos) << s.screen();
    EXPECT_EQ(s.screen().find("There is no fixed disk"), std::string::npos) << s.screen();
    ASSERT_TRUE(s.press("Space"));
    ASSERT_TRUE(s.wait(" Enter the drive and directory in which to install Norvane."));
    // The volume does hold copies in old and quiz; they stay unknown because nothing was searched.
    EXPECT_EQ(s.screen().find("INSTALL has located copies"), std::string::npos) << s.screen();
    std::string target = s.vol + "/fresh";
    ASSERT_TRUE(s.type_directory(target));
    ASSERT_TRUE(s.answer("does not exist. Create it (Y/N)?", "y"));
    ASSERT_TRUE(s.answer("Are you sure (Y/N)?", "y"));
    ASSERT_TRUE(s.finished(0, "Installation is completed!"));
    EXPECT_EQ(get_file(target + "/norv"), get_file(dist_path("norv")));
    EXPECT_TRUE(exists(s.vol + "/quiz/SAMPLE.DEF"));   // no earlier copy known, nothing offered
}

// The field after two Ctrl-End: empty, the cursor at its start, so a path typed next is
// taken whole however long the suggestion was.
TEST(InstallProgram, TwoCtrlEndThenATypedPath) {
    TMUX_REQUIRE();
    InstallSession s;
    ASSERT_TRUE(s.prepare());
    // Much longer than the last part of the path typed later, so remnants of the suggestion would
    // show behind it.
    std::string long_dir = s.vol + "/" + std::string(28, 'q');
    put_file(long_dir + "/norv", "old program", 0755);
    ASSERT_TRUE(s.start());
    ASSERT_TRUE(s.up_to_directory_prompt());
    ASSERT_TRUE(s.wait(" INSTALL suggests " + long_dir));
    std::string target = s.vol + "/t";
    mkdir(target.c_str(), 0755);
    ASSERT_TRUE(tmux_send(s.run, {"Ctrl+End", "Ctrl+End"}));
    ASSERT_TRUE(tmux_type(s.run, target));
    ASSERT_TRUE(s.press("Enter"));
    ASSERT_TRUE(s.wait("Are you sure (Y/N)?"));
    std::vector<std::string> rows = tmux_screen(s.run);
    bool exact = false;
    for (const std::string& row : rows) {
        // For a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, which yields an
        // empty string.
        std::string trimmed = row.substr(0, row.find_last_not_of(' ') + 1);
        // Whole rows are compared because a search would also accept the target with leftover
        // characters after it.
        exact = exact || trimmed == " INSTALL suggests " + target;
    }
    EXPECT_TRUE(exact) << s.screen();
    ASSERT_TRUE(s.press("Escape"));
    ASSERT_TRUE(s.finished(1, "User Abort."));
}

// A fake earlier copy in a student's directory, with a link named SAMPLE.DEF to a file
// of root's: the link is never offered nor followed; run as root, the student's
// directory is not suggested, nothing in it is offered, and the update script names
// nothing of it.
TEST(InstallProgram, AnotherUsersFakeCopyIsNeitherSuggestedNorTouched) {
    TMUX_REQUIRE();
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give the fake copy to another user";
    InstallSession s;
    ASSERT_TRUE(s.prepare());
    std::string student = s.vol + "/aaa-student";   // met first by the scan
    put_file(student + "/norv", "fake", 0755);
    put_file(student + "/NO&RV.HLP", "student's");
    put_file(s.vol + "/keep/root.def", "root's", 0444);
    ASSERT_EQ(symlink((s.vol + "/keep/root.def").c_str(), (student + "/SAMPLE.DEF").c_str()), 0);
    // The empty name is the directory itself. lchown changes the owner of the link, where chown
    // would follow it and give root.def away.
    for (const char* name : {"", "/norv", "/NO&RV.HLP", "/SAMPLE.DEF"})
        ASSERT_EQ(lchown((student + name).c_str(), 4242, 4242), 0) << name;
    ASSERT_TRUE(s.start());
    ASSERT_TRUE(s.up_to_directory_prompt());
    // The fake copy lies on the scanned volume, yet the default for root is suggested. The test
    // only reads it and types a scratch path instead, so nothing is installed there.
    EXPECT_NE(s.screen().find(" INSTALL suggests /opt/norv"), std::string::npos) << s.screen();
    std::string target = s.vol + "/t";
    mkdir(target.c_str(), 0755);
    ASSERT_TRUE(s.type_directory(target));
    ASSERT_TRUE(s.answer("Are you sure (Y/N)?", "y"));
    // No removal question comes, and no update script: the only definition beside the
    // fake copy is the student's link, which root's script would compile.
    ASSERT_TRUE(s.finished(0, "Installation is completed!"));
    EXPECT_FALSE(exists(target + "/update.sh")) << s.screen();
    EXPECT_EQ(file_mode(s.vol + "/keep/root.def"), 0444u);
    EXPECT_EQ(get_file(s.vol + "/keep/root.def"), "root's");
    struct stat st;
    // lstat looks at the link itself; stat would report the file it points to.
    EXPECT_EQ(lstat((student + "/SAMPLE.DEF").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(get_file(student + "/NO&RV.HLP"), "student's");
}

// After Esc the shell gets the terminal back in its own colours on a cleared screen,
// the closing message at the top.
TEST(InstallProgram, EscGivesTheTerminalBackClearedInItsOwnColours) {
    TMUX_REQUIRE();
    InstallSession s;
    ASSERT_TRUE(s.prepare());
    // Started from a shell, so that something takes the terminal back after the installer ends.
    ASSERT_TRUE(s.start(true));
    ASSERT_TRUE(s.wait("Do you wish to proceed with the installation (Y/N)?"));
    ASSERT_TRUE(s.press("Escape"));
    ASSERT_TRUE(tmux_wait_exit(s.run));
    EXPECT_EQ(s.run.exit_status, 1);
    ASSERT_TRUE(tmux_wait_for(
        s.run, [](const TmuxScreen& t) { return t.lines.size() > 1 && t.lines[1].rfind("$ ", 0) == 0; },
        "the prompt below the closing message"));
    TmuxScreen t = tmux_capture(s.run);
    EXPECT_EQ(t.lines[0].substr(0, 11), "User Abort.") << tmux_dump(t);
    for (size_t r = 0; r < t.cells.size(); ++r)
        for (size_t c = 0; c < t.cells[r].size(); ++c)
            ASSERT_EQ(t.cells[r][c].attr, TmuxAttr{}) << "row " << r << " column " << c << "\n" << tmux_dump(t);
    // Row 3 is where the installer's dialogue began.
    EXPECT_EQ(t.lines[3].find_first_not_of(' '), std::string::npos) << "the old screen is gone\n" << tmux_dump(t);
}

TEST(InstallProgram, WithoutATerminalItSaysSoAndEnds) {
    // No tmux here: run_program captures both outputs, so the installer finds no terminal and must
    // end by itself, with the message on the error output alone.
    ScratchTree tree;
    ProgramRun r;
    r.program = dist_path("install");
    r.directory = tree.root;
    r.env = {"HOME=" + tree.root};
    ProgramOutcome o = run_program(r);
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("install: run it from a terminal"), std::string::npos) << o.err;
    EXPECT_EQ(o.out, "");
}

}  // namespace
