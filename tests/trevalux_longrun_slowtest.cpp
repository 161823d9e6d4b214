// The default run, x(0) = 48443, from the command line: its largest term
// against GMP digit for digit, its picture, and the run stopped in the
// middle (by an abort typed on a terminal, by signals, by memory running
// out), continued with --continue and compared line by line with the run
// that was never stopped.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/juggler_run.h"
#include "support/long_run.h"
#include "support/pty.h"

namespace {

using namespace juggler_run;
using namespace long_run;

constexpr int kRunTimeoutMs = 1200000;

const std::vector<std::string>& Reference() { return JugglerTerms("48443"); }

class DefaultLongRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (kProgram.empty()) GTEST_SKIP() << "Trevalux is not built";
    }

    // The sequence file of the run that was never stopped, made once.
    static const std::vector<std::string>& Unstopped() {
        static RunDir* whole = nullptr;
        static std::vector<std::string> lines;
        if (whole == nullptr) {
            whole = new RunDir;
            EXPECT_EQ(RunArgs(*whole, {"48443"}).status, 0);
            lines = ReadLines(whole->file("Trevalux.Out"));
        }
        return lines;
    }

    // Continues the stopped run in `dir` and checks the joined files: the
    // stop's lines and the mark taken out, the sequence file is the
    // unstopped one line for line; the largest term is still x(60).
    void ContinueAndCompare(const std::vector<std::string>& stopEnds, std::size_t mostDropped) {
        const std::vector<std::string> stopped = ReadLines(dir.file("Trevalux.Out"));
        ASSERT_TRUE(std::filesystem::exists(dir.file("Trevalux.Chk")));
        const ArgsRun cont = RunArgs(dir, {"--continue"});
        ASSERT_EQ(cont.status, 0) << cont.console;
        const std::vector<std::string> out = ReadLines(dir.file("Trevalux.Out"));
        ASSERT_GT(out.size(), stopped.size());
        EXPECT_EQ(std::vector<std::string>(out.begin(), out.begin() + static_cast<long>(stopped.size())), stopped);
        std::vector<std::string> dropped;
        EXPECT_EQ(JoinedSequence(out, &dropped), Unstopped());
        ASSERT_GE(dropped.size(), 1u);
        EXPECT_LE(dropped.size(), mostDropped);
        if (!stopEnds.empty() && dropped.size() >= 2) {
            bool known = false;
            for (const std::string& end : stopEnds) known |= dropped[dropped.size() - 2] == end;
            EXPECT_TRUE(known) << "the stop ended with " << dropped[dropped.size() - 2];
        }
        EXPECT_EQ(ReadLines(dir.file("Trevalux.Log")).back(), "Length = 158");
        const TermFile max = ReadTermFile(dir.file("Trevalux.Max"));
        EXPECT_EQ(max.name, "x(60) ");
        EXPECT_TRUE(max.digits == Reference()[60]) << "the largest term is not x(60)";
        EXPECT_FALSE(std::filesystem::exists(dir.file("Trevalux.Chk")));
    }

    // Starts 48443 on a terminal from the command line and waits for the
    // step line of term `index`.
    void StartOnTerminal(PtyProcess& p, int index, const std::vector<std::string>& env = {}) {
        ASSERT_TRUE(p.Start(kProgram, dir.path().string(), env, {"48443"}));
        ASSERT_TRUE(p.WaitFor("  i = " + std::to_string(index) + "  N = ", kRunTimeoutMs)) << p.Output();
    }

    RunDir dir;
};

TEST_F(DefaultLongRun, LargestTermIsX60DigitForDigitAndThePictureShowsEveryTerm) {
    const std::vector<std::string>& unstopped = Unstopped();
    ASSERT_EQ(unstopped.back(), "Length = 158");
    ASSERT_EQ(RunArgs(dir, {"48443"}).status, 0);
    const TermFile max = ReadTermFile(dir.file("Trevalux.Max"));
    EXPECT_EQ(max.name, "x(60) ");
    ASSERT_EQ(max.digits.size(), 972463u);
    EXPECT_TRUE(max.digits == Reference()[60]) << "Trevalux.Max differs from x(60)";
    // The picture, rewritten at the end: one mark per term.
    const std::string svg = FileBytes(dir.file("Trevalux.svg"));
    std::size_t marks = 0;
    for (std::size_t at = 0; (at = svg.find("<circle class=\"", at)) != std::string::npos; ++at) ++marks;
    EXPECT_EQ(marks, 158u);
    EXPECT_NE(svg.find("peak x(60): 972,463 digits"), std::string::npos);
    EXPECT_NE(svg.find("<title>Juggler sequence from x(0) = 48443 (5): Length = 158</title>"), std::string::npos);
}

// Escape twice on the terminal: the run ends with the abort line, and the
// checkpoint written at that end (the interval is a minute, so no other
// was written) holds the last complete term.
TEST_F(DefaultLongRun, AbortedRunContinues) {
    PtyProcess p;
    StartOnTerminal(p, 40);
    p.Write("\x1b");
    ASSERT_TRUE(p.WaitFor("To Abort Computation Press ESCAPE Key;", kRunTimeoutMs)) << p.Output();
    p.Write("\x1b");
    const PtyProcess::Exit end = p.WaitExit(kRunTimeoutMs);
    ASSERT_TRUE(end.exited);
    EXPECT_EQ(end.code, 0);
    ASSERT_EQ(ReadLines(dir.file("Trevalux.Out")).back(), "Run aborted by operator");
    // Dropped: the end line and the mark.
    ContinueAndCompare({"Run aborted by operator"}, 2);
}

// A soft abort lets the step finish: only the end line and the mark go.
TEST_F(DefaultLongRun, SoftAbortedRunContinues) {
    PtyProcess p;
    StartOnTerminal(p, 30);
    p.Write("\x1b");
    ASSERT_TRUE(p.WaitFor("To Set SoftAbort Flag Press SPACE Bar.", kRunTimeoutMs)) << p.Output();
    p.Write(" ");
    ASSERT_TRUE(p.WaitExit(kRunTimeoutMs).exited);
    ContinueAndCompare({"Soft abort by operator"}, 2);
}

// SIGINT, SIGTERM and SIGHUP end the run as an abort does, and the
// checkpoint written at that end (the interval is a minute) holds the last
// complete term.  SIGKILL ends it anywhere: with a checkpoint after every
// step the run goes on from the last one.
TEST_F(DefaultLongRun, RunStoppedBySignalContinues) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
        SCOPED_TRACE("signal " + std::to_string(sig));
        const bool caught = sig != SIGKILL;
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directory(dir.path());
        PtyProcess p;
        StartOnTerminal(p, 45, caught ? std::vector<std::string>{} : std::vector<std::string>{"TREVALUX_CHECKPOINT_SECONDS=0"});
        ASSERT_TRUE(p.Kill(sig));
        const PtyProcess::Exit end = p.WaitExit(kRunTimeoutMs);
        if (caught) {
            EXPECT_TRUE(end.exited) << "ended by signal " << end.signal;
            ASSERT_EQ(ReadLines(dir.file("Trevalux.Out")).back(), "Run aborted by operator");
            // Dropped: the end line and the mark.
            ContinueAndCompare({"Run aborted by operator"}, 2);
        } else {
            // Dropped: a step done after the last checkpoint, the mark.
            ContinueAndCompare({}, 2);
        }
    }
}

TEST_F(DefaultLongRun, RunStoppedByMemoryContinues) {
    // The first of these allocation counts that stops the run between its
    // 20th and its 150th term.
    bool stopped = false;
    for (int k : {900, 600, 1400, 400, 2000, 250, 3000}) {
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directory(dir.path());
        const ArgsRun run = RunArgs(dir, {"48443"}, {"PLATFORM_FAIL_ALLOC_AFTER=" + std::to_string(k)});
        ASSERT_EQ(run.status, 0);
        const std::vector<std::string> out = ReadLines(dir.file("Trevalux.Out"));
        stopped = out.back() == "Numbers got too big for memory" && out.size() > 7 + 20 && out.size() < 7 + 150;
        if (stopped) break;
    }
    ASSERT_TRUE(stopped) << "no allocation count stops the run in the middle";
    ContinueAndCompare({"Numbers got too big for memory"}, 2);
}

// Stopped before the peak, continued, stopped after it and continued
// again: the largest term is x(60) across both stops.
TEST_F(DefaultLongRun, LargestTermHoldsAcrossTwoStops) {
    {
        PtyProcess p;
        StartOnTerminal(p, 20);
        p.Write("\x1b");
        ASSERT_TRUE(p.WaitFor("To Set SoftAbort Flag Press SPACE Bar.", kRunTimeoutMs)) << p.Output();
        p.Write(" ");
        ASSERT_TRUE(p.WaitExit(kRunTimeoutMs).exited);
    }
    const TermFile early = ReadTermFile(dir.file("Trevalux.Max"));
    EXPECT_LT(early.digits.size(), 972463u);
    {
        PtyProcess p;
        ASSERT_TRUE(p.Start(kProgram, dir.path().string(), {}, {"--continue"}));
        ASSERT_TRUE(p.WaitFor("  i = 70  N = ", kRunTimeoutMs)) << p.Output();
        p.Write("\x1b");
        ASSERT_TRUE(p.WaitFor("To Set SoftAbort Flag Press SPACE Bar.", kRunTimeoutMs)) << p.Output();
        p.Write(" ");
        ASSERT_TRUE(p.WaitExit(kRunTimeoutMs).exited);
    }
    EXPECT_EQ(ReadTermFile(dir.file("Trevalux.Max")).name, "x(60) ");
    ContinueAndCompare({"Soft abort by operator"}, 2 * 2);
}

// The largest term of 5812827, x(67) of 7,996,276 digits, fed back with
// --from: read whole, it runs the rest of that sequence to the same end.
TEST(LongStart, LargestTermFedBackRunsTheRestOfItsSequence) {
    if (kProgram.empty()) GTEST_SKIP() << "Trevalux is not built";
    RunDir first;
    ASSERT_EQ(RunArgs(first, {"5812827"}).status, 0);
    RunDir again;
    std::filesystem::copy_file(first.file("Trevalux.Max"), again.file("Trevalux.Max"));
    const ArgsRun run = RunArgs(again, {"--from", "Trevalux.Max"});
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(run.console.find("overflow"), std::string::npos);
    const std::vector<std::string>& terms = JugglerTerms("5812827");
    ASSERT_EQ(terms.size(), 136u);
    ASSERT_EQ(terms[67].size(), 7996276u);
    Expected e;
    e.startLine = "Juggler Sequence starting with x(0) from file Trevalux.Max (Trevalux)";
    e.firstIndex = 67;
    e.terms.assign(terms.begin() + 67, terms.end());
    e.endLine = "Length = 136";
    EXPECT_EQ(CheckSequenceFile(ReadLines(again.file("Trevalux.Out")), e), e.terms.size());
}

// True when the process has a file of the folder open whose name ends in
// `suffix`.
bool HasOpen(pid_t pid, const std::string& suffix) {
    std::error_code ignored;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ignored)) {
        const std::string target = std::filesystem::read_symlink(fd.path(), ignored).string();
        if (target.size() >= suffix.size() && target.compare(target.size() - suffix.size(), suffix.size(), suffix) == 0)
            return true;
    }
    return false;
}

// A stop signal while --continue reads the files of a long run (terms of
// eleven million places): the continuation is refused as any reason
// refuses it, with status 1 and every file as it was; never a death by the
// signal.
TEST(LongContinue, StopSignalWhileTheFilesAreReadRefusesTheContinuation) {
    if (kProgram.empty()) GTEST_SKIP() << "Trevalux is not built";
    RunDir stopped;
    RunOptions options;
    options.args = {"3^400000"};
    options.signalAt = "  i = 10  N = ";
    options.signal = SIGTERM;
    ASSERT_EQ(RunPiped(kProgram, stopped, "", options).status, 0);
    ASSERT_TRUE(std::filesystem::exists(stopped.file("Trevalux.Chk")));
    bool caught = false;
    for (int attempt = 0; attempt < 10 && !caught; ++attempt) {
        RunDir d;
        for (const auto& e : std::filesystem::directory_iterator(stopped.path()))
            std::filesystem::copy_file(e.path(), d.file(e.path().filename().string()));
        std::map<std::string, std::string> before;
        for (const auto& e : std::filesystem::directory_iterator(d.path())) before[e.path().filename()] = FileBytes(e.path());
        PtyProcess p;
        ASSERT_TRUE(p.Start(kProgram, d.path().string(), {}, {"--continue"}));
        while (!HasOpen(p.pid(), "/Trevalux.Max") && !HasOpen(p.pid(), "/Trevalux.Out") &&
               p.Output().find("Run continued") == std::string::npos && !p.WaitExit(1).exited) {
        }
        if (p.Output().find("Run continued") != std::string::npos || !p.Kill(SIGTERM)) continue;
        const PtyProcess::Exit end = p.WaitExit(60000);
        ASSERT_TRUE(end.exited) << "ended by signal " << end.signal << "\n" << p.Output();
        if (end.code == 0) continue;  // the signal came after the files were read
        caught = true;
        EXPECT_EQ(end.code, 1);
        EXPECT_EQ(SplitLines(p.Output()).back(), "Cannot continue: aborted by operator");
        std::map<std::string, std::string> after;
        for (const auto& e : std::filesystem::directory_iterator(d.path())) after[e.path().filename()] = FileBytes(e.path());
        EXPECT_TRUE(before == after) << "a file was changed";
    }
    EXPECT_TRUE(caught) << "the signal never came while the files were read";
}

// Memory running out at every point of a short run (193, 74 terms), each
// stop continued: the joined sequence file is the unstopped one, and the
// largest term is right at the stop (for the terms so far) and at the end.
TEST(LongRunSweep, StopAtEveryAllocationAndContinue) {
    if (kProgram.empty()) GTEST_SKIP() << "Trevalux is not built";
    const std::vector<std::string>& terms = JugglerTerms("193");
    auto largestUpTo = [&](std::size_t last) { return LargestIndex(terms, last); };
    RunDir whole;
    ASSERT_EQ(RunArgs(whole, {"193"}).status, 0);
    const std::vector<std::string> unstopped = ReadLines(whole.file("Trevalux.Out"));
    std::set<long> stoppedAt;
    for (int k = 0;; ++k) {
        SCOPED_TRACE("allocations " + std::to_string(k));
        RunDir d;
        const ArgsRun run = RunArgs(d, {"193"}, {"PLATFORM_FAIL_ALLOC_AFTER=" + std::to_string(k)});
        if (run.status == 1) continue;  // not even the start could be stored
        ASSERT_EQ(run.status, 0) << run.console;
        if (ReadLines(d.file("Trevalux.Out")).back() != "Numbers got too big for memory") break;  // ran to its end
        const TermFile chk = ReadTermFile(d.file("Trevalux.Chk"));
        ASSERT_EQ(chk.name.rfind("x(", 0), 0u);
        const long index = std::stol(chk.name.substr(2));
        stoppedAt.insert(index);
        const std::size_t best = largestUpTo(static_cast<std::size_t>(index));
        EXPECT_EQ(ReadTermFile(d.file("Trevalux.Max")).digits, terms[best]);
        ASSERT_EQ(RunArgs(d, {"--continue"}).status, 0);
        EXPECT_EQ(JoinedSequence(ReadLines(d.file("Trevalux.Out"))), unstopped);
        EXPECT_EQ(ReadTermFile(d.file("Trevalux.Max")).digits, terms[largestUpTo(terms.size() - 1)]);
        if (HasFailure()) break;
    }
    EXPECT_GE(stoppedAt.size(), 20u) << "the stops fell on too few terms";
}

}  // namespace
