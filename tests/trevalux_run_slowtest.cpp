// The default run of Trevalux, x(0) = 48443, whose terms reach nearly a
// million places: the whole run checked against GMP, and the operator's
// keys in the middle of it typed on a terminal: a key that shows the step
// counters, a soft abort and an abort.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/juggler_run.h"
#include "support/pty.h"

namespace {

using namespace juggler_run;

// Generous limits: the whole run takes well under a minute in the
// optimised build, but a loaded machine may be much slower.
constexpr int kRunTimeoutMs = 1200000;
constexpr int kPromptTimeoutMs = 60000;

// The reference sequence of 48443, computed once.
const std::vector<std::string>& Reference() {
    static const std::vector<std::string> terms = JugglerTerms("48443");
    return terms;
}

class DefaultRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (kProgram.empty()) GTEST_SKIP() << "Trevalux is not built";
    }

    Expected Default() {
        Expected e;
        e.startLine = "Juggler Sequence starting with x(0) = 48443 (Trevalux)";
        e.nLine = "n=48443 (5)";
        e.terms = Reference();
        e.endLine = "Length = " + std::to_string(e.terms.size());
        return e;
    }

    // Starts the run on a terminal with the default x(0) and waits until
    // the step line of term `index` is on the console.
    void StartAndWaitForStep(PtyProcess& p, int index) {
        ASSERT_TRUE(p.Start(kProgram, dir.path().string()));
        ASSERT_TRUE(p.WaitFor("ENTER => 48443):", kPromptTimeoutMs)) << p.Output();
        p.Write("\r");
        ConfirmOnTerminal(p, kPromptTimeoutMs);
        ASSERT_TRUE(p.WaitFor("  i = " + std::to_string(index) + "  N = ", kRunTimeoutMs)) << p.Output();
    }

    // The run has ended by the operator's choice: status 0, the end line on
    // all three outputs, both files complete up to the last step.
    void CheckStoppedRun(PtyProcess& p, const Expected& e) {
        const PtyProcess::Exit end = p.WaitExit(kRunTimeoutMs);
        EXPECT_TRUE(end.exited);
        EXPECT_EQ(end.code, 0);
        const std::size_t written = CheckSequenceFile(ReadLines(dir.file("Trevalux.Out")), e);
        ASSERT_GE(written, 2u);
        EXPECT_LT(written, e.terms.size()) << "the run was not stopped";
        CheckLogFile(ReadLines(dir.file("Trevalux.Log")), e, written - 1);
        const std::vector<std::string> console = ConsoleAfterPrompt(p.Output());
        ASSERT_FALSE(console.empty());
        EXPECT_EQ(console.back(), e.endLine);
    }

    RunDir dir;
};

TEST_F(DefaultRun, ReachesOneAfter158TermsWithTheRightPeak) {
    const PipedRun run = RunPiped(kProgram, dir, "\n\n");
    const Expected e = Default();
    ASSERT_EQ(e.terms.size(), 158u);
    ASSERT_EQ(e.terms[60].size(), 972463u);
    CheckCompleteRun(dir, run, e);
    const std::vector<std::string> out = ReadLines(dir.file("Trevalux.Out"));
    ASSERT_GT(out.size(), 67u);
    EXPECT_EQ(out[67], "x(60) = " + e.terms[60].substr(0, 5) + ",...," + e.terms[60].substr(972463 - 5) + " (972463)");
    EXPECT_EQ(out.back(), "Length = 158");
}

// A key shows the step counters <downs ups> of the step in progress; then
// Escape and space ask for a soft abort, which lets that step finish.
TEST_F(DefaultRun, SoftAbortFinishesTheStepInProgress) {
    PtyProcess p;
    StartAndWaitForStep(p, 40);
    p.Write("a");
    ASSERT_TRUE(p.WaitFor(">", kRunTimeoutMs)) << p.Output();
    p.Write("\x1b");
    ASSERT_TRUE(p.WaitFor("To Set SoftAbort Flag Press SPACE Bar.", kRunTimeoutMs)) << p.Output();
    p.Write(" ");
    ASSERT_TRUE(p.WaitFor("SoftAbort flag set by operator!", kPromptTimeoutMs)) << p.Output();

    Expected e = Default();
    e.endLine = "Soft abort by operator";
    CheckStoppedRun(p, e);

    // Every counter line matches the steps begun before it on the console.
    static const std::regex counters(R"(<(\d+) (\d+)>)");
    long ups = 0, downs = 0, shown = 0;
    for (const std::string& line : ConsoleAfterPrompt(p.Output())) {
        std::smatch m;
        if (line.rfind("U  Up started", 0) == 0) ++ups;
        if (line.rfind("D  Down started", 0) == 0) ++downs;
        if (std::regex_match(line, m, counters)) {
            ++shown;
            EXPECT_EQ(std::stol(m[1].str()), downs) << line;
            EXPECT_EQ(std::stol(m[2].str()), ups) << line;
        }
    }
    EXPECT_GE(shown, 1);
}

// Escape twice aborts the operation in progress; the interrupted step
// writes no term and the run ends with the abort line.
TEST_F(DefaultRun, AbortEndsTheRunAfterTheInterruptedStep) {
    PtyProcess p;
    StartAndWaitForStep(p, 56);
    p.Write("\x1b");
    ASSERT_TRUE(p.WaitFor("To Abort Computation Press ESCAPE Key;", kRunTimeoutMs)) << p.Output();
    p.Write("\x1b");
    ASSERT_TRUE(p.WaitFor("Computation aborted by operator!", kPromptTimeoutMs)) << p.Output();

    Expected e = Default();
    e.endLine = "Run aborted by operator";
    e.stepCut = true;
    CheckStoppedRun(p, e);
}

}  // namespace
