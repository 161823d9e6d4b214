// Trevalux and the other things in its folder: links placed where it
// writes its kept files, the temporaries it writes them through, and the
// files an earlier run left.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/juggler_run.h"
#include "support/long_run.h"
#include "support/pty.h"

namespace {

using namespace juggler_run;
using namespace long_run;
namespace fs = std::filesystem;

class TrevaluxFolder : public ::testing::Test {
protected:
    void SetUp() override {
        if (kProgram.empty()) GTEST_SKIP() << "Trevalux is not built";
    }
    RunDir dir;
    RunDir elsewhere;  // the targets of the links
};

const char* const kKept[] = {"Trevalux.Chk", "Trevalux.Max", "Trevalux.svg"};


// Links at the names of the temporaries the program once used, and at the
// kept files themselves: no target is ever written, the links at the
// temporaries' names stay as they are, and each kept file the run leaves
// is a file of its own in place of its link.
TEST_F(TrevaluxFolder, LinksWhereKeptFilesAreWrittenAreNeverFollowed) {
    for (const char* name : kKept) {
        const std::string target = elsewhere.file(std::string(name) + ".target");
        elsewhere.Write(std::string(name) + ".target", "precious\n");
        fs::create_symlink(target, dir.file(std::string(name) + ".tmp"));
    }
    elsewhere.Write("kept.target", "precious\n");
    fs::create_symlink(elsewhere.file("kept.target"), dir.file("Trevalux.Max"));
    fs::create_symlink(elsewhere.file("kept.target"), dir.file("Trevalux.svg"));

    // A checkpoint after every step: every kept file is written many times.
    const ArgsRun run = RunArgs(dir, {"193"}, {"TREVALUX_CHECKPOINT_SECONDS=0"});
    ASSERT_EQ(run.status, 0) << run.console;
    for (const char* name : kKept) {
        SCOPED_TRACE(name);
        EXPECT_EQ(FileBytes(elsewhere.file(std::string(name) + ".target")), "precious\n");
        EXPECT_TRUE(fs::is_symlink(dir.file(std::string(name) + ".tmp")));
    }
    EXPECT_EQ(FileBytes(elsewhere.file("kept.target")), "precious\n");
    EXPECT_FALSE(fs::is_symlink(dir.file("Trevalux.Max")));
    EXPECT_FALSE(fs::is_symlink(dir.file("Trevalux.svg")));
    const std::vector<std::string>& terms = JugglerTerms("193");
    EXPECT_EQ(ReadTermFile(dir.file("Trevalux.Max")).digits, terms[LargestIndex(terms, terms.size() - 1)]);
    EXPECT_EQ(dir.Files(), (std::set<std::string>{"Trevalux.Out", "Trevalux.Log", "Trevalux.Max", "Trevalux.svg",
                                                  "Trevalux.Chk.tmp", "Trevalux.Max.tmp", "Trevalux.svg.tmp"}));
}

// A run whose own file is a link (to a file, to none, to a device) or a
// FIFO at its name: "Cannot open" and the name, status 1, at once, no
// target written or made, and nothing else left in the folder; a
// continuation whose file is a link is refused with the folder as it was.
TEST_F(TrevaluxFolder, RunFilesAreNeverWrittenThroughALinkNorOpenedAsAFifo) {
    struct Kind {
        const char* what;
        const char* target;  // of the link, null for a FIFO
    };
    for (const char* name : {"Trevalux.Out", "Trevalux.Log"}) {
        for (const Kind kind : {Kind{"a link", "target"}, Kind{"a dangling link", "none"},
                                Kind{"a link to /dev/full", "/dev/full"}, Kind{"a FIFO", nullptr}}) {
            SCOPED_TRACE(std::string(name) + " as " + kind.what);
            RunDir d, other;
            const std::string target = other.file("target");
            other.Write("target", "precious\n");
            if (kind.target == nullptr) {
                ASSERT_EQ(mkfifo(d.file(name).c_str(), 0600), 0);
            } else {
                fs::create_symlink(kind.target[0] == '/' ? kind.target : other.file(kind.target), d.file(name));
            }
            juggler_run::RunOptions options;
            options.args = {"3"};
            options.inChild = [] { alarm(20); };
            const ArgsRun run = juggler_run::RunPiped(kProgram, d, "", options);
            EXPECT_EQ(run.signal, 0) << "still opening after the alarm";
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.console, std::string("Cannot open ") + name + "\n");
            EXPECT_EQ(d.Files(), std::set<std::string>{name});
            EXPECT_EQ(other.Files(), std::set<std::string>{"target"});
            EXPECT_EQ(FileBytes(target), "precious\n");
        }
    }

    ASSERT_TRUE(StopForMemory(dir));
    for (const char* name : {"Trevalux.Out", "Trevalux.Log"}) {
        SCOPED_TRACE(std::string("--continue with ") + name + " a link");
        RunDir d;
        for (const auto& e : fs::directory_iterator(dir.path())) fs::copy_file(e.path(), d.file(e.path().filename()));
        fs::rename(d.file(name), elsewhere.file(name));
        fs::create_symlink(elsewhere.file(name), d.file(name));
        const std::string before = FileBytes(elsewhere.file(name));
        const std::set<std::string> files = d.Files();
        const ArgsRun run = RunArgs(d, {"--continue"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.console, "Cannot continue: cannot open Trevalux.Out or Trevalux.Log\n");
        EXPECT_EQ(FileBytes(elsewhere.file(name)), before);
        EXPECT_EQ(d.Files(), files);
    }
}

// The temporaries a run killed while it wrote left behind are removed by
// the next run; other files of like names are not.
TEST_F(TrevaluxFolder, TemporariesOfAKilledRunAreRemoved) {
    for (const char* name : kKept) dir.Write(std::string(name) + ".tmp.a1B2c3", "part of a term");
    dir.Write("Trevalux.Max.tmp.notes", "mine\n");
    dir.Write("Trevalux.Max.tmp.ab", "mine\n");
    ASSERT_EQ(RunArgs(dir, {"3"}).status, 0);
    EXPECT_EQ(dir.Files(), (std::set<std::string>{"Trevalux.Out", "Trevalux.Log", "Trevalux.Max", "Trevalux.svg",
                                                  "Trevalux.Max.tmp.notes", "Trevalux.Max.tmp.ab"}));
}

// Starts 48443 from the command line on a terminal and holds it in the
// interrupt menu at term `index`: the run is alive, with files open, until
// the menu is answered.
void StartAndHold(PtyProcess& p, const RunDir& d, int index, const std::vector<std::string>& env = {}) {
    ASSERT_TRUE(p.Start(kProgram, d.path().string(), env, {"48443"}));
    ASSERT_TRUE(p.WaitFor("  i = " + std::to_string(index) + "  N = ", 120000)) << p.Output();
    ASSERT_TRUE(p.Write("\x1b"));
    ASSERT_TRUE(p.WaitForPrompt("To Set SoftAbort Flag Press SPACE Bar.", 120000)) << p.Output();
}

// While a run lives, a second run and a continuation in its folder are
// refused before they touch anything, and the live run's files come out
// as a lone run's.
TEST_F(TrevaluxFolder, SecondRunAndContinueWhileOneRunsAreRefused) {
    PtyProcess live;
    StartAndHold(live, dir, 20);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"3"}, {"--continue"}, {"--from", "X(0)"}}) {
        SCOPED_TRACE(args.front());
        dir.Write("X(0)", "x(1) = 7\n");
        const std::string before = FileBytes(dir.file("Trevalux.Out"));
        const ArgsRun second = RunArgs(dir, args);
        EXPECT_EQ(second.status, 1);
        EXPECT_EQ(second.console, "Another run is using this folder\n");
        EXPECT_EQ(FileBytes(dir.file("Trevalux.Out")), before);
        fs::remove(dir.file("X(0)"));
    }
    ASSERT_TRUE(live.Write("\r"));
    const PtyProcess::Exit end = live.WaitExit(120000);
    ASSERT_TRUE(end.exited);
    EXPECT_EQ(end.code, 0);
    RunDir alone;
    ASSERT_EQ(RunArgs(alone, {"48443"}).status, 0);
    EXPECT_EQ(FileBytes(dir.file("Trevalux.Out")), FileBytes(alone.file("Trevalux.Out")));
}

// A run killed outright leaves no lock behind: the folder's run is
// continued at once, to the file of a run never stopped.
TEST_F(TrevaluxFolder, KilledRunLeavesNoLock) {
    {
        PtyProcess p;
        StartAndHold(p, dir, 30, {"TREVALUX_CHECKPOINT_SECONDS=0"});
        ASSERT_TRUE(p.Kill(SIGKILL));
        ASSERT_TRUE(p.WaitExit(60000).signaled);
    }
    const ArgsRun cont = RunArgs(dir, {"--continue"});
    ASSERT_EQ(cont.status, 0) << cont.console;
    RunDir alone;
    ASSERT_EQ(RunArgs(alone, {"48443"}).status, 0);
    EXPECT_EQ(JoinedSequence(ReadLines(dir.file("Trevalux.Out"))), ReadLines(alone.file("Trevalux.Out")));
}

// The checkpoint, the largest term and the picture of an earlier run, of
// another start, do not outlive the start of a new run: a new run killed
// outright in its first minute leaves none of them beside its own files.
TEST_F(TrevaluxFolder, KeptFilesOfAnEarlierRunGoWhenANewRunStarts) {
    ASSERT_TRUE(StopForMemory(dir, "193"));
    for (const char* name : kKept) ASSERT_TRUE(fs::exists(dir.file(name))) << name;
    {
        PtyProcess p;
        StartAndHold(p, dir, 5);
        ASSERT_TRUE(p.Kill(SIGKILL));
        ASSERT_TRUE(p.WaitExit(60000).signaled);
    }
    EXPECT_EQ(dir.Files(), (std::set<std::string>{"Trevalux.Out", "Trevalux.Log"}));
    EXPECT_EQ(ReadLines(dir.file("Trevalux.Out")).at(1),
              "Juggler Sequence starting with x(0) = 48443 (Trevalux)");
}

}  // namespace
