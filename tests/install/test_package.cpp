// The Linux way of installing: cmake --install into a scratch prefix, the Debian package
// built by CPack (its contents and dependencies, extracted with dpkg -x and run), and
// the manual pages rendered without warnings.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <unistd.h>
#include <vector>

#include "platform/version.h"
#include "tests/harness/run_program.h"
#include "tests/harness/tmux.h"
#include "tests/install/install_test_support.h"

namespace fs = std::filesystem;

namespace {

// Relative to the prefix; etc/ lies beside the prefix /usr (the package's /etc/norv).
const char* const installed_files[] = {
    "bin/norv",
    "bin/nv",
    "etc/norv/NORV.CFG",
    "share/norv/NORV.HLP",
    "share/norv/NORV.DOC",
    "share/norv/DEMO1.DEF",
    "share/norv/DEMO1.NV",
    "share/norv/DEMO2.DEF",
    "share/norv/DEMO2.NV",
    "share/man/man1/norv.1.gz",
    "share/man/man1/nv.1.gz",
    "share/bash-completion/completions/nv",
    "share/doc/norvane/copyright",
    "share/doc/norvane/changelog.gz",
};

// The name of an installed file in the Debian package.
std::string deb_name(const std::string& name) {
    return name.compare(0, 4, "etc/") == 0 ? "./" + name : "./usr/" + name;
}

// Home, configuration and temporary directories all point into the scratch tree, so that a tool
// neither picks up the user's settings nor leaves files behind. The limit of 120000 ms is two
// minutes, meant to be enough for building a package.
ProgramOutcome run(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
                   const std::string& home) {
    ProgramRun r;
    r.program = program;
    r.args = args;
    r.directory = dir;
    r.env = {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config", "TMPDIR=" + dir};
    r.timeout_ms = 120000;
    return run_program(r);
}

bool tool_exists(const char* path) { return access(path, X_OK) == 0; }

TEST(Package, TheManualGivesEveryHelpTopicFromTheSameSource) {
    std::string help = get_file(std::string(NORV_SOURCE_DIR) + "/help/norv_help.txt");
    std::string manual = get_file(dist_path("NORV.DOC"));
    ASSERT_FALSE(manual.empty());
    int topics = 0;
    size_t at = 0;
    while ((at = help.find("\n@title ", at)) != std::string::npos) {
        size_t end = help.find('\n', at + 1);
        std::string title = help.substr(at + 8, end - at - 8);
        // The title as a heading, and the topic's first text line after it.
        size_t heading = manual.find(title + "\n" + std::string(title.size(), '-') + "\n");
        EXPECT_NE(heading, std::string::npos) << title;
        size_t text_start = help.find_first_not_of('\n', end);
        std::string first = help.substr(text_start, help.find('\n', text_start) - text_start);
        if (first[0] != '@') { EXPECT_NE(manual.find(first, heading), std::string::npos) << title << ": " << first; }
        ++topics;
        at = end;
    }
    EXPECT_GT(topics, 0);
    for (const char* part : {"Taking a Quiz", "Writing Quizzes", "Administering Scores",
                             "Sharing a Score File Across a Lab", "Configuration"})
        EXPECT_NE(manual.find(part), std::string::npos) << part;
    // The package directory holds every file the installer copies, and the installer.
    EXPECT_EQ(file_mode(dist_path("install")) & 0111, 0111u);
    for (const char* name : {"READ_ME.1ST", "VENDOR.DOC", "FILE_ID.DIZ", "VENDINFO.DIZ", "DEMO2.DEF", "DEMO2.NV"})
        EXPECT_GT(get_file(dist_path(name)).size(), 100u) << name;
    EXPECT_NE(get_file(dist_path("READ_ME.1ST")).find("./install"), std::string::npos);
}

TEST(Package, CmakeInstallPutsEveryFileUnderThePrefix) {
    ScratchTree tree;
    std::string prefix = tree.path("prefix");
    ProgramOutcome o = run("/usr/bin/cmake", {"--install", NORV_BUILD_DIR, "--prefix", prefix}, tree.root, tree.root);
    ASSERT_EQ(o.status, 0) << o.out << o.err;
    for (const char* name : installed_files) EXPECT_TRUE(exists(prefix + "/" + name)) << name;
    EXPECT_EQ(file_mode(prefix + "/bin/norv") & 0111, 0111u);
    EXPECT_EQ(get_file(prefix + "/share/norv/DEMO2.NV"), get_file(dist_path("DEMO2.NV")));
    EXPECT_FALSE(exists(prefix + "/bin/install"));   // the installer belongs to the package directory only
    EXPECT_FALSE(exists(prefix + "/share/norv/NORV.CFG"));   // the one NORV.CFG is in etc/norv
    EXPECT_EQ(get_file(prefix + "/etc/norv/NORV.CFG"), get_file(dist_path("NORV.CFG")));
}

TEST(Package, DebianPackageHoldsTheFilesAndRunsWhereItIsUnpacked) {
    TMUX_REQUIRE();
    if (!tool_exists("/usr/bin/cpack") || !tool_exists("/usr/bin/dpkg-deb"))
        GTEST_SKIP() << "cpack or dpkg-deb is not installed";
    ScratchTree tree;
    std::string out = tree.path("out");
    fs::create_directories(out);
    ProgramOutcome o = run("/usr/bin/cpack", {"-G", "DEB", "--config", std::string(NORV_BUILD_DIR) + "/CPackConfig.cmake",
                                              "-B", out},
                           tree.root, tree.root);
    ASSERT_EQ(o.status, 0) << o.out << o.err;
    ProgramOutcome arch = run("/usr/bin/dpkg", {"--print-architecture"}, tree.root, tree.root);
    std::string deb = out + "/norvane_" NORV_VERSION "_" + arch.out.substr(0, arch.out.find('\n')) + ".deb";
    ASSERT_TRUE(exists(deb)) << o.out;

    ProgramOutcome contents = run("/usr/bin/dpkg-deb", {"--contents", deb}, tree.root, tree.root);
    ASSERT_EQ(contents.status, 0) << contents.err;
    for (const char* name : installed_files)
        EXPECT_NE(contents.out.find(deb_name(name) + "\n"), std::string::npos) << name << "\n" << contents.out;
    ProgramOutcome depends =
        run("/usr/bin/dpkg-deb", {"-f", deb, "Depends", "Suggests", "Package", "Version"}, tree.root, tree.root);
    for (const char* library : {"libc6", "libncursesw6", "libcrypt1", "libxml2"})
        EXPECT_NE(depends.out.find(library), std::string::npos) << library << "\n" << depends.out;
    EXPECT_NE(depends.out.find("Suggests: bash-completion"), std::string::npos) << depends.out;
    EXPECT_NE(depends.out.find("Package: norvane"), std::string::npos) << depends.out;
    EXPECT_NE(depends.out.find("Version: " NORV_VERSION), std::string::npos) << depends.out;

    std::string root = tree.path("root");
    ProgramOutcome x = run("/usr/bin/dpkg", {"-x", deb, root}, tree.root, tree.root);
    ASSERT_EQ(x.status, 0) << x.err;

    // Its nv compiles DEMO2.DEF.
    std::string work = tree.path("work");
    fs::create_directories(work);
    fs::copy_file(root + "/usr/share/norv/DEMO2.DEF", work + "/DEMO2.DEF");
    ProgramOutcome compile = run(root + "/usr/bin/nv", {"compile", "DEMO2.DEF"}, work, tree.root);
    EXPECT_EQ(compile.status, 0) << compile.out << compile.err;
    EXPECT_TRUE(exists(work + "/DEMO2.NV"));

    // Its norv runs DEMO1, with the help file found in ../share/norv.
    TmuxRun session;
    TmuxOptions options;
    options.program = root + "/usr/bin/norv";
    options.args = {root + "/usr/share/norv/DEMO1"};
    ASSERT_TRUE(tmux_start(session, options));
    ASSERT_TRUE(tmux_wait_for_text(session, "Please Enter Your Name"));
    ASSERT_TRUE(tmux_type(session, "Ann"));
    ASSERT_TRUE(tmux_send(session, {"Enter"}));
    ASSERT_TRUE(tmux_wait_for_text(session, "Which planet of our solar system is the largest?"));
    ASSERT_TRUE(tmux_send(session, {"F1"}));
    ASSERT_TRUE(tmux_wait_for_text(session, "Answering a Question"));
    ASSERT_TRUE(tmux_send(session, {"Escape"}));
    ASSERT_TRUE(tmux_wait_settled(session));
    ASSERT_TRUE(tmux_send(session, {"C-c"}));
    ASSERT_TRUE(tmux_wait_for_text(session, "Your final score is"));   // the quiz ends as ABORTED
    ASSERT_TRUE(tmux_send(session, {"Enter"}));
    ASSERT_TRUE(tmux_wait_exit(session));
    EXPECT_EQ(session.exit_status, 0);
}

// The package as an administrator meets it, installed with dpkg into a scratch root
// (dpkg --root, maintainer scripts run without a chroot) so that the machine's own /etc
// and dpkg database stay untouched; norv of that root keeps its files under it (its
// <root>/etc/norv and <root>/var/lib/norv). lintian, where installed, finds no error;
// the programs are stripped; starting and leaving norv as root and as another user
// changes no file of the package (dpkg --verify); a password set by root lands in
// /var/lib/norv; a purge leaves nothing behind.
constexpr uid_t OTHER_USER = 41020;

std::string build_deb(const ScratchTree& tree) {
    std::string out = tree.path("out");
    fs::create_directories(out);
    ProgramOutcome o = run("/usr/bin/cpack", {"-G", "DEB", "--config", std::string(NORV_BUILD_DIR) + "/CPackConfig.cmake",
                                              "-B", out},
                           tree.root, tree.root);
    EXPECT_EQ(o.status, 0) << o.out << o.err;
    ProgramOutcome arch = run("/usr/bin/dpkg", {"--print-architecture"}, tree.root, tree.root);
    return out + "/norvane_5.30_" + arch.out.substr(0, arch.out.find('\n')) + ".deb";
}

// Starts the root's norv (as root, or as OTHER_USER with a home of its own) and waits
// for its first screen.
TmuxResult start_installed(TmuxRun& session, const std::string& root, bool other_user, const std::string& home) {
    if (TmuxResult r = tmux_prepare(session); !r) return r;
    fs::remove(tmux_home_path(session, ".config/norv/NORV.CFG"));   // the package's own is the one to read
    TmuxOptions options;
    options.program = root + "/usr/bin/norv";
    if (other_user) {
        chmod(session.dir.c_str(), 0755);
        chmod(session.work_dir.c_str(), 0777);
        chmod((session.dir + "/tmp").c_str(), 01777);
        options.program = "/usr/bin/setpriv";
        options.args = {"--reuid=" + std::to_string(OTHER_USER), "--regid=" + std::to_string(OTHER_USER),
                        "--clear-groups", root + "/usr/bin/norv"};
        options.env = {{"HOME", home}, {"XDG_CONFIG_HOME", home + "/.config"}};
    }
    if (TmuxResult r = tmux_start(session, options); !r) return r;
    return tmux_wait_for_text(session, "No Database");
}

TmuxResult leave(TmuxRun& session) {
    if (TmuxResult r = tmux_send(session, {"C-c"}); !r) return r;
    if (TmuxResult r = tmux_wait_exit(session); !r) return r;
    if (session.exit_status != 0) return TmuxResult{false, "exit status " + std::to_string(session.exit_status)};
    return TmuxResult{};
}

// Every file and directory under root, as paths relative to it.
std::vector<std::string> tree_of(const std::string& root) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(root))
        names.push_back(fs::relative(e.path(), root).string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Package, DebianPackageInstalledUnderARootWritesOnlyEtcAndVarLibAndPurgesClean) {
    TMUX_REQUIRE();
    if (geteuid() != 0) GTEST_SKIP() << "dpkg --root and a second user need root (skipped)";
    if (!tool_exists("/usr/bin/cpack") || !tool_exists("/usr/bin/dpkg") || !tool_exists("/usr/bin/setpriv"))
        GTEST_SKIP() << "cpack, dpkg or setpriv is not installed";
    ScratchTree tree;
    ASSERT_EQ(chmod(tree.root.c_str(), 0755), 0);
    std::string deb = build_deb(tree);
    ASSERT_TRUE(exists(deb));

    if (tool_exists("/usr/bin/lintian")) {
        ProgramOutcome lint = run("/usr/bin/lintian", {"--tag-display-limit", "0", deb}, tree.root, tree.root);
        std::string report = lint.out + lint.err;
        EXPECT_EQ(("\n" + report).find("\nE: "), std::string::npos) << report;
        EXPECT_NE(lint.status, -1) << report;
    } else {
        std::cerr << "lintian is not installed: the package is not checked by it\n";
    }

    // A dpkg database of the scratch root's own.
    std::string root = tree.path("root");
    for (const char* d : {"var/lib/dpkg/info", "var/lib/dpkg/updates", "var/lib/dpkg/triggers"})
        fs::create_directories(root + "/" + d);
    put_file(root + "/var/lib/dpkg/status", "");
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    const std::vector<std::string> empty_root = tree_of(root);
    auto dpkg = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--root=" + root, "--force-script-chrootless", "--force-depends"});
        return run("/usr/bin/dpkg", args, tree.root, tree.root);
    };
    ProgramOutcome installed = dpkg({"-i", deb});
    ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
    ProgramOutcome conffiles = run("/usr/bin/dpkg-query", {"--admindir=" + root + "/var/lib/dpkg", "-W",
                                                          "-f=${Conffiles}", "norvane"},
                                   tree.root, tree.root);
    EXPECT_NE(conffiles.out.find("/etc/norv/NORV.CFG"), std::string::npos) << conffiles.out << conffiles.err;
    if (tool_exists("/usr/bin/readelf")) {
        for (const char* program : {"norv", "nv"}) {
            ProgramOutcome sections = run("/usr/bin/readelf", {"-S", root + "/usr/bin/" + program}, tree.root, tree.root);
            EXPECT_EQ(sections.status, 0);
            EXPECT_EQ(sections.out.find(".symtab"), std::string::npos) << program << " is not stripped";
            EXPECT_EQ(sections.out.find(".debug_"), std::string::npos) << program << " is not stripped";
        }
    }
    EXPECT_EQ(get_file(root + "/usr/share/doc/norvane/changelog.gz").substr(0, 2), "\x1f\x8b");

    // Started and left as root and as another user: nothing of the package changes and
    // neither home gets a configuration.
    std::string other_home = tree.path("other-home");
    fs::create_directories(other_home);
    ASSERT_EQ(chown(other_home.c_str(), OTHER_USER, OTHER_USER), 0);
    for (bool other : {false, true}) {
        SCOPED_TRACE(other ? "another user" : "root");
        TmuxRun session;
        ASSERT_TRUE(start_installed(session, root, other, other_home));
        EXPECT_NE(tmux_text_at(tmux_capture(session), 20, 0, 80).find("'/' for Menus"), std::string::npos);
        ASSERT_TRUE(leave(session));
        EXPECT_FALSE(exists((other ? other_home : session.home_dir) + "/.config/norv/NORV.CFG"));
    }
    ProgramOutcome verify = dpkg({"--verify", "norvane"});
    EXPECT_EQ(verify.status, 0) << verify.err;
    EXPECT_EQ(verify.out, "");

    // Root sets a password: it is kept in var/lib/norv and asked for at the next start.
    {
        TmuxRun session;
        ASSERT_TRUE(start_installed(session, root, false, ""));
        ASSERT_TRUE(tmux_send(session, {"Alt+C"}));
        ASSERT_TRUE(tmux_wait_for_text(session, "Set Password"));
        ASSERT_TRUE(tmux_type(session, "P"));
        for (const char* prompt : {"Enter New Password or <DELETE>", "Confirm New Password or <DELETE>"}) {
            ASSERT_TRUE(tmux_wait_for_text(session, prompt));
            ASSERT_TRUE(tmux_type(session, "Secret"));
            ASSERT_TRUE(tmux_send(session, {"Enter"}));
        }
        ASSERT_TRUE(tmux_wait_for_text(session, "Password saved"));
        ASSERT_TRUE(tmux_send(session, {"Enter"}));
        ASSERT_TRUE(tmux_wait_for_text(session, "Password reset code"));
        ASSERT_TRUE(tmux_send(session, {"Enter"}));
        ASSERT_TRUE(tmux_wait_for_text(session, "No Database"));
        ASSERT_TRUE(leave(session));
    }
    EXPECT_TRUE(exists(root + "/var/lib/norv/NORV.DAT"));
    EXPECT_EQ(file_mode(root + "/var/lib/norv/NORV.DAT"), 0644u);
    EXPECT_FALSE(exists(root + "/usr/bin/NORV.DAT"));
    {
        TmuxRun session;
        ASSERT_TRUE(start_installed(session, root, true, other_home));
        ASSERT_TRUE(tmux_send(session, {"Alt+U"}));
        ASSERT_TRUE(tmux_wait_for_text(session, "Compile Quiz"));
        ASSERT_TRUE(tmux_type(session, "C"));
        ASSERT_TRUE(tmux_wait_for_text(session, "Enter Password"));
        ASSERT_TRUE(tmux_send(session, {"Escape"}));
        ASSERT_TRUE(tmux_wait_for_text(session, "No Database"));
        ASSERT_TRUE(leave(session));
    }
    verify = dpkg({"--verify", "norvane"});
    EXPECT_EQ(verify.out, "");

    // The purge removes the package, its conffile, NORV.DAT and their directories.
    ProgramOutcome purged = dpkg({"--purge", "norvane"});
    ASSERT_EQ(purged.status, 0) << purged.out << purged.err;
    std::vector<std::string> left;
    for (const std::string& name : tree_of(root))
        if (name.compare(0, 13, "var/lib/dpkg/") != 0 &&
            !std::binary_search(empty_root.begin(), empty_root.end(), name))
            left.push_back(name);
    EXPECT_EQ(left, std::vector<std::string>{}) << "left after the purge";
}

TEST(Package, ManualPagesRenderWithoutWarnings) {
    if (!tool_exists("/usr/bin/groff")) GTEST_SKIP() << "groff is not installed";
    ScratchTree tree;
    for (std::string page : {std::string(NORV_BUILD_DIR) + "/man/norv.1", std::string(NORV_BUILD_DIR) + "/man/nv.1"}) {
        ProgramOutcome o = run("/usr/bin/groff", {"-ww", "-z", "-man", "-Tutf8", page}, tree.root, tree.root);
        EXPECT_EQ(o.status, 0) << page;
        EXPECT_EQ(o.err, "") << page;
        if (tool_exists("/usr/bin/man")) {
            ProgramOutcome m = run("/usr/bin/man", {"--warnings", "-l", page}, tree.root, tree.root);
            EXPECT_EQ(m.status, 0) << page << m.err;
            EXPECT_EQ(m.err, "") << page;
            EXPECT_NE(m.out.find("NAME"), std::string::npos) << page;
        }
        if (tool_exists("/usr/bin/lexgrog")) {
            ProgramOutcome l = run("/usr/bin/lexgrog", {page}, tree.root, tree.root);
            EXPECT_EQ(l.status, 0) << page << l.out;   // a whatis entry can be made from NAME
        }
    }
}

}  // namespace
