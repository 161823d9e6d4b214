// Trevalux when things go wrong around it: files that cannot be written or
// opened, memory that runs out before or during the start, indices at the
// top of their range, a console reader that goes away, stop signals and the
// end of input on a terminal.  Every case runs the real program and checks
// its message, its exit status and the last lines of its files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/juggler_run.h"
#include "support/pty.h"

namespace {

using namespace juggler_run;
namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;  // address-space limits do not apply
#else
constexpr bool kSanitized = false;
#endif

class TrevaluxFaults : public ::testing::Test {
protected:
    void SetUp() override {
        if (kProgram.empty()) GTEST_SKIP() << "Trevalux is not built";
    }
    RunDir dir;
};

std::string LastLine(const std::vector<std::string>& lines) { return lines.empty() ? "" : lines.back(); }

// Sets a resource limit in the child before the program starts.
std::function<void()> Limit(int resource, rlim_t value) {
    return [resource, value] {
        struct rlimit r = {value, value};
        setrlimit(resource, &r);
        signal(SIGXFSZ, SIG_IGN);  // a file beyond its limit fails the write
    };
}

// A disk that fills up (a file-size limit on the process): the file that
// hits it is named, the other one ends with its last term and that line,
// and the status is 1.
TEST_F(TrevaluxFaults, FullDiskIsReportedWithEveryEarlierTermIntact) {
    const Expected clean = Typed("48443");
    for (rlim_t bytes : {100, 3000}) {
        SCOPED_TRACE(bytes);
        RunDir d;
        RunOptions options;
        options.inChild = Limit(RLIMIT_FSIZE, bytes);
        const PipedRun run = RunPiped(kProgram, d, "48443\n\n", options);
        EXPECT_EQ(run.status, 1) << run.console;
        // The first report names one of the run's two files (files kept
        // beside them may be reported after it).
        std::string end;
        for (const std::string& line : SplitLines(run.console))
            if (end.empty() && line.rfind("Cannot write ", 0) == 0) end = line;
        ASSERT_TRUE(end == "Cannot write Trevalux.Out" || end == "Cannot write Trevalux.Log") << run.console;
        EXPECT_LE(fs::file_size(d.file("Trevalux.Out")), bytes);
        EXPECT_LE(fs::file_size(d.file("Trevalux.Log")), bytes);
        if (end == "Cannot write Trevalux.Log") {
            Expected e = clean;
            e.endLine = end;
            const std::size_t written = CheckSequenceFile(ReadLines(d.file("Trevalux.Out")), e);
            EXPECT_GE(written, 2u);
        }
    }
}

// Both files are opened before either is emptied: a log that cannot be
// made leaves the earlier sequence file as it was, and a sequence file
// made only by the attempt is removed again.
TEST_F(TrevaluxFaults, FailedStartLeavesEarlierResultsAlone) {
    dir.Write("Trevalux.Out", "earlier results\n");
    fs::create_directory(dir.file("Trevalux.Log"));
    PipedRun run = RunPiped(kProgram, dir, "3\n\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(LastLine(SplitLines(run.console)), "Cannot open Trevalux.Log");
    EXPECT_EQ(ReadLines(dir.file("Trevalux.Out")), std::vector<std::string>{"earlier results"});

    RunDir fresh;
    fs::create_directory(fresh.file("Trevalux.Log"));
    run = RunPiped(kProgram, fresh, "3\n\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(fs::exists(fresh.file("Trevalux.Out")));
}

// Indices at the top of the 32-bit range count on without overflow; an
// index the run could not count with is refused before any file.
TEST_F(TrevaluxFaults, IndicesFromTheFileNeverOverflow) {
    dir.Write("X(0)", "x(2147483647) = 3\n");
    Expected e;
    e.startLine = "Juggler Sequence starting with x(0) from file X(0) (Trevalux)";
    e.firstIndex = 2147483647;
    e.terms = JugglerTerms("3");
    e.endLine = "Length = 2147483654";
    CheckCompleteRun(dir, RunPiped(kProgram, dir, "0\n\n"), e);

    for (const char* index : {"1000000000000000000", "99999999999999999999999", "-1000000000000000000"}) {
        RunDir d;
        d.Write("X(0)", std::string("x(") + index + ") = 3\n");
        const PipedRun run = RunPiped(kProgram, d, "0\n\n");
        EXPECT_EQ(run.status, 1) << index;
        EXPECT_EQ(LastLine(SplitLines(run.console)), "Index in file X(0) out of range") << index;
        EXPECT_EQ(d.Files(), std::set<std::string>{"X(0)"}) << index;
    }
}

// A power that cannot be formed for lack of memory ends the program with
// the reason and status 1 before any file; never a crash, never a run on a
// wrong start.
TEST_F(TrevaluxFaults, PowerWithoutMemoryEndsBeforeAnyFile) {
    for (int k = 0; k <= 14; ++k) {
        SCOPED_TRACE(k);
        RunDir d;
        const PipedRun run = RunPiped(kProgram, d, "7^100000\n\n", {"PLATFORM_FAIL_ALLOC_AFTER=" + std::to_string(k)});
        ASSERT_EQ(run.signal, 0) << run.console;
        EXPECT_EQ(run.status, 1) << run.console;
        const std::string end = LastLine(SplitLines(run.console));
        EXPECT_TRUE(end == "Cannot form the power: numbers too big for memory" ||
                    end == "Numbers got too big for memory")
            << run.console;
        EXPECT_TRUE(d.Files().empty());
    }
}

TEST_F(TrevaluxFaults, PowerBeyondTheAddressSpaceEndsBeforeAnyFile) {
    if (kSanitized) GTEST_SKIP() << "the sanitizer needs the whole address space";
    // A start file beside it is not run on either.
    dir.Write("X(0)", "x(5) = 7\n");
    RunOptions options;
    options.inChild = Limit(RLIMIT_AS, rlim_t{512} << 20);
    const PipedRun run = RunPiped(kProgram, dir, "10^999999999\n\n", options);
    EXPECT_EQ(run.status, 1) << run.console;
    EXPECT_EQ(LastLine(SplitLines(run.console)), "Cannot form the power: numbers too big for memory");
    EXPECT_EQ(dir.Files(), std::set<std::string>{"X(0)"});
}

// A power aborted while it is computed, from the menu or by a signal: the
// reason, status 1, no file, and the terminal as it was.
TEST_F(TrevaluxFaults, PowerAbortedWhileComputedEndsBeforeAnyFile) {
    for (const bool bySignal : {false, true}) {
        SCOPED_TRACE(bySignal ? "signal" : "menu");
        RunDir d;
        PtyProcess p;
        ASSERT_TRUE(p.Start(kProgram, d.path().string()));
        ASSERT_TRUE(p.WaitFor("ENTER => 48443):")) << p.Output();
        // Escape typed with the line opens the menu at the power's first
        // check; the menu is answered by Escape, or by a signal while the
        // menu waits for its key.
        p.Write("3^3000000\r\x1b");
        ASSERT_TRUE(p.WaitFor("To Abort Computation Press ESCAPE Key;", 60000)) << p.Output();
        if (bySignal) {
            p.Kill(SIGINT);
        } else {
            p.Write("\x1b");
        }
        const PtyProcess::Exit end = p.WaitExit(60000);
        ASSERT_TRUE(end.exited) << p.Output();
        EXPECT_EQ(end.code, 1);
        EXPECT_EQ(LastLine(SplitLines(p.Output())), "Cannot form the power: aborted by operator");
        struct termios mode;
        ASSERT_TRUE(p.Mode(&mode));
        EXPECT_TRUE(SameMode(mode, p.InitialMode()));
        EXPECT_TRUE(d.Files().empty());
    }
}

// Escape typed twice before the program looks at its keys (as when both
// come while a long stretch of work does not poll) is the menu and its
// answer: the power is aborted, from the dialogue and from the command
// line, with no further key.
TEST_F(TrevaluxFaults, EscapeTwiceTypedAheadAborts) {
    for (const bool typed : {true, false}) {
        SCOPED_TRACE(typed ? "dialogue" : "command line");
        RunDir d;
        PtyProcess p;
        if (typed) {
            ASSERT_TRUE(p.Start(kProgram, d.path().string()));
            ASSERT_TRUE(p.WaitForPrompt("ENTER => 48443):")) << p.Output();
            p.Write("3^30000000\r\x1b\x1b");
        } else {
            ASSERT_TRUE(p.Start(kProgram, d.path().string(), {}, {"3^30000000"}));
            p.Write("\x1b\x1b");
        }
        const PtyProcess::Exit end = p.WaitExit(60000);
        ASSERT_TRUE(end.exited) << p.Output();
        EXPECT_EQ(end.code, 1);
        EXPECT_EQ(LastLine(SplitLines(p.Output())),
                  typed ? "Cannot form the power: aborted by operator" : "Start aborted by operator");
        EXPECT_TRUE(d.Files().empty());
    }
}

// Memory running out while "X(0)" is read: never a run on the first few
// places of the number.  Either the program says so and ends with status 1
// before any file, or the whole number is the first term.
TEST_F(TrevaluxFaults, StartFileWithoutMemoryIsNeverReadCut) {
    const std::string places = std::string(33, '9') + std::string(33, '8') + std::string(33, '7');
    const std::string firstTerm = TermLine(1, places);
    bool refused = false;
    for (int k = 0; k <= 8; ++k) {
        SCOPED_TRACE(k);
        RunDir d;
        d.Write("X(0)", "x(1) = " + places + "\n");
        const PipedRun run = RunPiped(kProgram, d, "0\n\n", {"PLATFORM_FAIL_ALLOC_AFTER=" + std::to_string(k)});
        ASSERT_EQ(run.signal, 0) << run.console;
        if (run.status == 1) {
            refused = true;
            EXPECT_EQ(LastLine(SplitLines(run.console)), "Numbers got too big for memory");
            EXPECT_EQ(d.Files(), std::set<std::string>{"X(0)"});
        } else {
            const std::vector<std::string> out = ReadLines(d.file("Trevalux.Out"));
            ASSERT_GT(out.size(), 7u);
            EXPECT_EQ(out[7], firstTerm);
        }
    }
    EXPECT_TRUE(refused) << "no allocation failure reached the read";
}

// The default run in an address space too small for its largest terms
// (as under "ulimit -v"): every term written is the true one, and the step
// that ran out writes none; the files end with the memory line.
TEST_F(TrevaluxFaults, AddressSpaceLimitEndsTheRunWithTrueTermsOnly) {
    if (kSanitized) GTEST_SKIP() << "the sanitizer needs the whole address space";
    RunOptions options;
    options.inChild = Limit(RLIMIT_AS, rlim_t{12} << 20);
    const PipedRun run = RunPiped(kProgram, dir, "\n\n", options);
    EXPECT_EQ(run.status, 0) << run.console;
    Expected e = Typed("48443");
    e.endLine = "Numbers got too big for memory";
    e.stepCut = true;
    const std::size_t written = CheckSequenceFile(ReadLines(dir.file("Trevalux.Out")), e);
    EXPECT_GE(written, 30u);
    EXPECT_LT(written, e.terms.size());
    CheckLogFile(ReadLines(dir.file("Trevalux.Log")), e, written - 1);
    // (The files kept beside the run, written after the end line, may add
    // memory reports of their own below it.)
    const std::vector<std::string> console = ConsoleAfterPrompt(run.console);
    EXPECT_NE(std::find(console.begin(), console.end(), e.endLine), console.end()) << run.console;
}

// With so little address space that even the library's static numbers do
// not fit, the program reports it (or the loader refuses to start it), and
// is never killed by its own memory report.
TEST_F(TrevaluxFaults, NoMemoryBeforeMainIsReported) {
    if (kSanitized) GTEST_SKIP() << "the sanitizer needs the whole address space";
    auto runWithin = [&](rlim_t kib) {
        RunDir d;
        RunOptions options;
        options.inChild = Limit(RLIMIT_AS, kib << 10);
        PipedRun run = RunPiped(kProgram, d, "3\n\n", options);
        const bool files = !d.Files().empty();
        return std::make_pair(run, files);
    };
    // The least address space in which the loader can start the program
    // (127: it could not), found by bisection.
    rlim_t low = 1024, high = 65536;
    ASSERT_NE(runWithin(high).first.status, 127);
    while (high - low > 4) {
        const rlim_t mid = (low + high) / 2;
        (runWithin(mid).first.status == 127 ? low : high) = mid;
    }
    // From there up: the memory report, then whole runs.
    bool reported = false;
    for (rlim_t kib = high; kib <= high + 512; kib += 8) {
        SCOPED_TRACE(kib);
        const auto [run, files] = runWithin(kib);
        ASSERT_EQ(run.signal, 0) << run.console;
        if (run.status == 127) continue;
        if (run.status == 1) {
            EXPECT_EQ(LastLine(SplitLines(run.console)), "Numbers got too big for memory") << run.console;
            EXPECT_FALSE(files);
            reported = true;
        } else {
            EXPECT_EQ(run.status, 0) << run.console;
        }
    }
    EXPECT_TRUE(reported);
}

// A console nobody reads any more (as in "Trevalux | head -1"): the run
// goes on to its files.
TEST_F(TrevaluxFaults, RunGoesOnWhenTheConsoleReaderLeaves) {
    RunOptions options;
    options.consoleReaderLeaves = true;
    const PipedRun run = RunPiped(kProgram, dir, "3\n\n", options);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(LastLine(ReadLines(dir.file("Trevalux.Out"))), "Length = 7");
    EXPECT_EQ(LastLine(ReadLines(dir.file("Trevalux.Log"))), "Length = 7");
}

// SIGINT, SIGTERM and SIGHUP in the middle of the run (terms of several
// hundred thousand places) end it as an operator abort does, within a
// second of the program's own work (its processor time, which a loaded
// machine does not stretch as it stretches the clock): the end line on all
// three outputs, status 0, the terminal as it was, and every term written
// a reference term.
class StopSignal : public TrevaluxFaults, public ::testing::WithParamInterface<int> {};

TEST_P(StopSignal, EndsTheRunAsAnAbortWithinASecond) {
    const int sig = GetParam();
    PtyProcess p;
    ASSERT_TRUE(p.Start(kProgram, dir.path().string()));
    ASSERT_TRUE(p.WaitFor("ENTER => 48443):")) << p.Output();
    p.Write("\r");
    ConfirmOnTerminal(p);
    ASSERT_TRUE(p.WaitFor("  i = 57  N = ", 120000)) << p.Output();
    const double workBefore = p.CpuSeconds();
    ASSERT_GE(workBefore, 0);
    ASSERT_TRUE(p.Kill(sig));
    const PtyProcess::Exit end = p.WaitExit(60000);
    ASSERT_TRUE(end.exited) << p.Output();
    EXPECT_EQ(end.code, 0);
    EXPECT_LT(end.cpuSeconds - workBefore, 1.0) << "processor seconds after the signal";
    struct termios mode;
    ASSERT_TRUE(p.Mode(&mode));
    EXPECT_TRUE(SameMode(mode, p.InitialMode())) << "terminal not restored";

    Expected e = Typed("48443");
    e.endLine = "Run aborted by operator";
    e.stepCut = true;
    const std::size_t written = CheckSequenceFile(ReadLines(dir.file("Trevalux.Out")), e);
    EXPECT_LT(written, e.terms.size());
    CheckLogFile(ReadLines(dir.file("Trevalux.Log")), e, written - 1);
    EXPECT_EQ(LastLine(ConsoleAfterPrompt(p.Output())), e.endLine);
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(sigabbrev_np(info.param));
                         });

// In the middle of one long product (x(0) of 4.8 million places and its
// square, a tenth of a second or more on one thread): the product stops at
// its next check, so the square is never reported.  On many threads the
// square can end before the signal comes: the run has one.
TEST_F(TrevaluxFaults, StopSignalEndsALongProductWithinASecond) {
    ASSERT_EQ(setenv("MULTIPREC_THREADS", "1", 1), 0);
    PtyProcess p;
    ASSERT_TRUE(p.Start(kProgram, dir.path().string()));
    ASSERT_TRUE(p.WaitFor("ENTER => 48443):")) << p.Output();
    p.Write("3^10000000\r");
    ConfirmOnTerminal(p, 120000);
    ASSERT_TRUE(p.WaitFor("U  Up started", 120000)) << p.Output();
    const double workBefore = p.CpuSeconds();
    ASSERT_GE(workBefore, 0);
    ASSERT_TRUE(p.Kill(SIGTERM));
    const PtyProcess::Exit end = p.WaitExit(60000);
    ASSERT_TRUE(end.exited) << p.Output();
    EXPECT_EQ(end.code, 0);
    EXPECT_LT(end.cpuSeconds - workBefore, 1.0) << "processor seconds after the signal";
    const std::vector<std::string> out = ReadLines(dir.file("Trevalux.Out"));
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out.back(), "Run aborted by operator");
    EXPECT_EQ(out[out.size() - 2], "x(0) = 35253,...,00001 (4771213)");
    const std::vector<std::string> log = ReadLines(dir.file("Trevalux.Log"));
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log.back(), "Run aborted by operator");
    EXPECT_EQ(log[log.size() - 2].rfind("U  Up started  ", 0), 0u) << log[log.size() - 2];
    unsetenv("MULTIPREC_THREADS");
}

// The same with the keyboard a pipe.
TEST_F(TrevaluxFaults, StopSignalAbortsAPipedRun) {
    RunOptions options;
    options.signalAt = "  i = 57  N = ";
    options.signal = SIGTERM;
    const PipedRun run = RunPiped(kProgram, dir, "\n\n", options);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 0);
    Expected e = Typed("48443");
    e.endLine = "Run aborted by operator";
    e.stepCut = true;
    const std::size_t written = CheckSequenceFile(ReadLines(dir.file("Trevalux.Out")), e);
    EXPECT_LT(written, e.terms.size());
    EXPECT_EQ(LastLine(ReadLines(dir.file("Trevalux.Log"))), e.endLine);
    EXPECT_EQ(LastLine(SplitLines(run.console)), e.endLine);
}

// A test started with SIGINT ignored (as a shell's "&" starts it), whose
// process group is interrupted while its run goes on (a terminal's Ctrl-C,
// the stop of the job that runs the tests): the signal is the test's, and
// the run ends as one never stopped.  A run that caught it would end as an
// operator abort, which a test of failed allocations took for the end its
// failed allocation had caused.
TEST_F(TrevaluxFaults, SignalToTheTestsGroupNeverReachesItsRun) {
    const pid_t tester = fork();
    ASSERT_GE(tester, 0);
    if (tester == 0) {
        setpgid(0, 0);
        signal(SIGINT, SIG_IGN);
        if (fork() == 0) {
            // Once the run has made its files, the whole group is interrupted.
            for (int k = 0; k < 20000 && !fs::exists(dir.file("Trevalux.Out")); ++k) usleep(1000);
            usleep(50000);
            kill(0, SIGINT);
            _exit(0);
        }
        RunOptions options;
        options.args = {"3^300000"};
        const PipedRun run = RunPiped(kProgram, dir, "", options);
        while (wait(nullptr) > 0) {
        }
        _exit(run.status == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(tester, &status, 0), tester);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(LastLine(ReadLines(dir.file("Trevalux.Out"))), "Length = 193");
}

// After Ctrl-D at the prompt of a terminal the keyboard stays alive for
// the run: Escape opens the menu and a second Escape aborts.
TEST_F(TrevaluxFaults, KeyboardStaysAliveAfterAnEndOfInputAtThePrompt) {
    PtyProcess p;
    ASSERT_TRUE(p.Start(kProgram, dir.path().string()));
    // Ctrl-D is an end of input only once the program reads its line.
    ASSERT_TRUE(p.WaitForPrompt("ENTER => 48443):")) << p.Output();
    p.Write("\x04");
    ASSERT_TRUE(p.WaitFor("Input = 48443")) << p.Output();
    // Escape comes with the confirmation, so that it is waiting before the
    // run's first check, however briefly the run lasts.
    ConfirmOnTerminal(p, 10000, " \x1b");
    ASSERT_TRUE(p.WaitFor("To Abort Computation Press ESCAPE Key;", 60000)) << p.Output();
    p.Write("\x1b");
    const PtyProcess::Exit end = p.WaitExit(60000);
    ASSERT_TRUE(end.exited) << p.Output();
    EXPECT_EQ(end.code, 0);
    EXPECT_EQ(LastLine(ReadLines(dir.file("Trevalux.Out"))), "Run aborted by operator");
}

}  // namespace
