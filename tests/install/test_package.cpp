// The Linux way of installing: cmake --install into a scratch prefix, the Debian package
// built by CPack (its contents and dependencies, extracted with dpkg -x and run), and
// the manual pages rendered without warnings.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/harness/run_program.h"
#include "tests/harness/tmux.h"
#include "tests/install/install_test_support.h"

namespace fs = std::filesystem;

namespace {

const char* const installed_files[] = {
    "bin/norv",
    "bin/nv",
    "share/norv/NORV.HLP",
    "share/norv/NORV.CFG",
    "share/norv/NORV.DOC",
    "share/norv/DEMO1.DEF",
    "share/norv/DEMO1.NV",
    "share/norv/DEMO2.DEF",
    "share/norv/DEMO2.NV",
    "share/man/man1/norv.1",
    "share/man/man1/nv.1",
    "share/bash-completion/completions/nv",
};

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
    std::string deb = out + "/norvane_5.30_" + arch.out.substr(0, arch.out.find('\n')) + ".deb";
    ASSERT_TRUE(exists(deb)) << o.out;

    ProgramOutcome contents = run("/usr/bin/dpkg-deb", {"--contents", deb}, tree.root, tree.root);
    ASSERT_EQ(contents.status, 0) << contents.err;
    for (const char* name : installed_files)
        EXPECT_NE(contents.out.find("./usr/" + std::string(name) + "\n"), std::string::npos) << name << "\n"
                                                                                          << contents.out;
    ProgramOutcome depends = run("/usr/bin/dpkg-deb", {"-f", deb, "Depends", "Package", "Version"}, tree.root, tree.root);
    EXPECT_NE(depends.out.find("Depends: libncursesw6, libcrypt1"), std::string::npos) << depends.out;
    EXPECT_NE(depends.out.find("Package: norvane"), std::string::npos) << depends.out;
    EXPECT_NE(depends.out.find("Version: 5.30"), std::string::npos) << depends.out;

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

TEST(Package, ManualPagesRenderWithoutWarnings) {
    if (!tool_exists("/usr/bin/groff")) GTEST_SKIP() << "groff is not installed";
    ScratchTree tree;
    for (std::string page : {std::string(NORV_SOURCE_DIR) + "/package/norv.1", std::string(NORV_SOURCE_DIR) + "/nv/nv.1"}) {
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
