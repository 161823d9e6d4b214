// Whole runs of Trevalux on short sequences: the sequence file, the log and
// the console trace checked line by line against the sequence computed with
// GMP; starting values typed or read from the file "X(0)"; output files that
// cannot be created; and a run whose numbers outgrow memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/juggler_run.h"
#include "support/pty.h"

namespace {

using namespace juggler_run;

// Runs the program on a pseudo-terminal in `dir`: types `line` and a
// carriage return at the prompt, a space at the confirmation, and waits for
// the end.
PipedRun RunOnTerminal(const RunDir& dir, const std::string& line) {
    PipedRun run;
    PtyProcess p;
    if (!p.Start(kProgram, dir.path().string())) {
        ADD_FAILURE() << "no terminal";
        return run;
    }
    EXPECT_TRUE(p.WaitFor("ENTER => 48443):")) << p.Output();
    p.Write(line + "\r");
    ConfirmOnTerminal(p);
    const PtyProcess::Exit end = p.WaitExit(60000);
    if (end.exited) run.status = end.code;
    run.signal = end.signal;
    run.console = p.Output();
    return run;
}

class TrevaluxRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (kProgram.empty()) GTEST_SKIP() << "Trevalux is not built";
    }
    RunDir dir;
};

struct TypedCase {
    const char* typed;  // the line the operator types
    const char* x0;     // x(0) as the header shows it
};

std::ostream& operator<<(std::ostream& os, const TypedCase& c) { return os << "start " << c.x0; }

class TypedStart : public TrevaluxRun, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(TypedStart, WritesEveryTermAndTheTrace) {
    const TypedCase& c = GetParam();
    const PipedRun run = RunPiped(kProgram, dir, std::string(c.typed) + "\n\n");
    CheckCompleteRun(dir, run, Typed(c.x0));
}

// The same run typed on a terminal: raw keys, the typed line echoed, a
// carriage return to end it and one key to confirm.
TEST_P(TypedStart, WritesEveryTermAndTheTraceOnATerminal) {
    const TypedCase& c = GetParam();
    CheckCompleteRun(dir, RunOnTerminal(dir, c.typed), Typed(c.x0));
}

INSTANTIATE_TEST_SUITE_P(Short, TypedStart,
                         ::testing::Values(TypedCase{"3", "3"},    // three up and three down steps
                                           TypedCase{"1", "1"},    // no step at all
                                           TypedCase{"2", "2"},    // one down step
                                           TypedCase{"  8,12", "812"}));

// The sequence of 3 as literal lines, independent of the reference helpers.
TEST_F(TrevaluxRun, SequenceOfThreeIsThreeFiveElevenThirtySixSixTwoOne) {
    const PipedRun run = RunPiped(kProgram, dir, "3\n\n");
    ASSERT_EQ(run.status, 0);
    const std::vector<std::string> out = ReadLines(dir.file("Trevalux.Out"));
    const std::vector<std::string> tail(out.begin() + 7, out.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"x(0) = 3 (1)", "x(1) = 5 (1)", "x(2) = 11 (2)", "x(3) = 36 (2)",
                                              "x(4) = 6 (1)", "x(5) = 2 (1)", "x(6) = 1 (1)", "Length = 7"}));
    const std::vector<std::string> log = ReadLines(dir.file("Trevalux.Log"));
    ASSERT_GE(log.size(), 8u);
    EXPECT_EQ(log[5], "n=3 (1)");
    EXPECT_EQ(log[6].rfind("U  Up started  T = ", 0), 0u) << log[6];
    EXPECT_EQ(log[10].rfind("  i = 1  N = 7  T = ", 0), 0u) << log[10];
}

struct FileCase {
    const char* content;  // the file "X(0)"
    const char* x0;       // its number
    long firstIndex;      // the index in its name
};

std::ostream& operator<<(std::ostream& os, const FileCase& c) { return os << "x(" << c.firstIndex << ")"; }

class FileStart : public TrevaluxRun, public ::testing::WithParamInterface<FileCase> {};

// Typed 0: x(0) comes from the file, the header says so, the log has no
// "n=" line and the indices start at the one in the file's name.
TEST_P(FileStart, CountsFromTheIndexInTheFile) {
    const FileCase& c = GetParam();
    dir.Write("X(0)", c.content);
    Expected e;
    e.startLine = "Juggler Sequence starting with x(0) from file X(0) (Trevalux)";
    e.firstIndex = c.firstIndex;
    e.terms = JugglerTerms(c.x0);
    e.endLine = "Length = " + std::to_string(c.firstIndex + static_cast<long>(e.terms.size()));
    {
        SCOPED_TRACE("piped");
        CheckCompleteRun(dir, RunPiped(kProgram, dir, "0\n\n"), e);
    }
    {
        SCOPED_TRACE("on a terminal");
        CheckCompleteRun(dir, RunOnTerminal(dir, "0"), e);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, FileStart,
    ::testing::Values(
        // 51 places, so the first term is short; later terms of 42 and 43
        // places fall on both sides of the short form.
        FileCase{"x(125) = 7,47158,67783,87988,90638,86888,\n64125,76902,89812,46527,81624 (51)\n",
                 "747158677838798890638868886412576902898124652781624", 125},
        // Indices beyond the 16-bit range are written in full.
        FileCase{"x(40000) = 9\n", "9", 40000}));

// An output file that cannot be created ends the program before the run.
TEST_F(TrevaluxRun, OutputFileThatCannotBeCreatedEndsWithStatusOne) {
    for (const char* name : {"Trevalux.Out", "Trevalux.Log"}) {
        SCOPED_TRACE(name);
        RunDir blocked;
        std::filesystem::create_directory(blocked.file(name));
        const PipedRun run = RunPiped(kProgram, blocked, "3\n\n");
        EXPECT_EQ(run.status, 1);
        const std::vector<std::string> lines = ConsoleAfterPrompt(run.console);
        ASSERT_FALSE(lines.empty()) << run.console;
        EXPECT_EQ(lines.back(), std::string("Cannot open ") + name);
    }
}

// Allocations made to fail after k successes: the step that hits the
// failure writes no term, the run ends with the memory line on all three
// outputs, and every term written is the reference term.
class OutOfMemory : public TrevaluxRun, public ::testing::WithParamInterface<int> {};

TEST_P(OutOfMemory, EndsTheRunCleanlyWithEveryEarlierTermIntact) {
    const int k = GetParam();
    const PipedRun run =
        RunPiped(kProgram, dir, "48443\n\n", {"PLATFORM_FAIL_ALLOC_AFTER=" + std::to_string(k)});
    ASSERT_EQ(run.status, 0) << "ended by signal " << run.signal << "\n" << run.console;
    EXPECT_TRUE(run.console.find("Insufficient memory for Multi-precision number") != std::string::npos ||
                run.console.find("not enough memory, continuing...") != std::string::npos)
        << run.console;

    Expected e = Typed("48443");
    e.endLine = "Numbers got too big for memory";
    e.stepCut = true;
    const std::size_t written = CheckSequenceFile(ReadLines(dir.file("Trevalux.Out")), e);
    ASSERT_GE(written, 2u) << "the failure came before the first step";
    CheckLogFile(ReadLines(dir.file("Trevalux.Log")), e, written - 1);
    const std::vector<std::string> console = ConsoleAfterPrompt(run.console);
    ASSERT_FALSE(console.empty());
    EXPECT_EQ(console.back(), e.endLine);
}

INSTANTIATE_TEST_SUITE_P(Seam, OutOfMemory, ::testing::Values(20, 60, 150, 400),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "after" + std::to_string(info.param);
                         });

// When not even the starting number can be stored there is no run: the
// program says so and ends with status 1 before it makes any file.
TEST_F(TrevaluxRun, NoMemoryForTheStartEndsBeforeAnyFile) {
    for (int k : {0, 1, 2}) {
        const PipedRun run =
            RunPiped(kProgram, dir, "48443\n\n", {"PLATFORM_FAIL_ALLOC_AFTER=" + std::to_string(k)});
        EXPECT_EQ(run.status, 1) << "k = " << k << "\n" << run.console;
        const std::string end = "\nNumbers got too big for memory\n";
        EXPECT_TRUE(run.console.ends_with(end)) << "k = " << k << "\n" << run.console;
        EXPECT_FALSE(std::filesystem::exists(dir.file("Trevalux.Out"))) << "k = " << k;
        EXPECT_FALSE(std::filesystem::exists(dir.file("Trevalux.Log"))) << "k = " << k;
    }
}

}  // namespace
