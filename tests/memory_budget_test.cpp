// A run whose largest products need more memory than the budget allows
// (the platform's PLATFORM_MEMORY_LIMIT): the run ends with the memory
// line, every term written before it is the true one, and the step that ran
// out is the one after the last of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/juggler_run.h"

namespace {

using namespace juggler_run;

TEST(MemoryBudget, RunBeyondTheBudgetEndsCleanlyWithEveryEarlierTermIntact) {
    if (kProgram.empty()) GTEST_SKIP() << "Trevalux is not built";
    // x(0) = 48443 peaks at x(60) with 972 463 digits, reached by an up
    // step from x(59) with 648 309 digits: the transform arrays of that
    // step's product x(59) * x(59)^2 alone take 8 MiB, more than the budget
    // of 6 MB.  Where exactly the budget runs out depends on the working
    // memory of every method, so only a range is asserted.
    RunDir dir;
    const PipedRun run = RunPiped(kProgram, dir, "48443\n\n", {"PLATFORM_MEMORY_LIMIT=6000000"});
    ASSERT_EQ(run.status, 0) << "ended by signal " << run.signal << "\n" << run.console;
    const bool reported =
        run.console.find("Insufficient memory for Multi-precision number") != std::string::npos ||
        run.console.find("Integer Multiplication (Tran.) not enough memory") != std::string::npos;
    EXPECT_TRUE(reported) << run.console;

    Expected e = Typed("48443");
    e.endLine = "Numbers got too big for memory";
    e.stepCut = true;
    const std::size_t written = CheckSequenceFile(ReadLines(dir.file("Trevalux.Out")), e);
    EXPECT_GE(written, 30u) << "the budget ran out long before the largest products";
    EXPECT_LE(written, 61u) << "the budget held the largest term";
    CheckLogFile(ReadLines(dir.file("Trevalux.Log")), e, written - 1);
    const std::vector<std::string> console = ConsoleAfterPrompt(run.console);
    ASSERT_FALSE(console.empty());
    EXPECT_EQ(console.back(), e.endLine);
}

}  // namespace
