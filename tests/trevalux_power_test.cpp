// Whole runs of Trevalux started from a typed power, on a terminal: the
// echo of the power, the sequence file, the log and the console trace,
// checked line by line against the sequence computed with GMP; and powers
// that cannot be formed in memory, refused at once from their size, or a
// negative exponent, refused as a line the dialogue cannot take.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <set>
#include <string>
#include <vector>

#include "support/juggler_run.h"
#include "support/long_run.h"
#include "support/pty.h"

namespace {

using namespace juggler_run;

constexpr int kWidth = 65;  // the files' line width

class TrevaluxPower : public ::testing::Test {
protected:
    void SetUp() override {
        if (kProgram.empty()) GTEST_SKIP() << "Trevalux is not built";
    }

    // Types the line at the prompt, confirms with a key and waits for the
    // end of the run; returns the exit status and everything shown.
    PipedRun Type(const std::string& line) {
        PipedRun run;
        PtyProcess p;
        if (!p.Start(kProgram, dir.path().string())) {
            ADD_FAILURE() << "cannot start " << kProgram;
            return run;
        }
        EXPECT_TRUE(p.WaitFor("Input starting number")) << p.Output();
        p.Write(line + "\r");
        ConfirmOnTerminal(p);
        const PtyProcess::Exit e = p.WaitExit(60000);
        EXPECT_TRUE(e.exited) << p.Output();
        if (e.exited) run.status = e.code;
        run.console = p.Output();
        return run;
    }

    RunDir dir;
};

// The full form of a decimal text: commas every five places from the right,
// the count of places after a blank.
std::string FullForm(const std::string& dec) {
    std::string s;
    for (std::size_t i = 0; i < dec.size(); ++i) {
        if (i > 0 && (dec.size() - i) % 5 == 0) s += ',';
        s += dec[i];
    }
    return s + " (" + std::to_string(dec.size()) + ")";
}

// The console line that starts with `prefix`, or "" when there is none.
std::string ConsoleLine(const std::string& console, const std::string& prefix) {
    for (const std::string& line : SplitLines(console))
        if (line.rfind(prefix, 0) == 0) return line;
    return "";
}

// A file whose line 2 (the start line) is wrapped at the file width: the
// lines up to "Computed by:" are joined into one, after checking that each
// but the last fills the width exactly.
std::vector<std::string> JoinWrappedStart(const std::vector<std::string>& lines) {
    std::size_t end = 1;
    while (end < lines.size() && lines[end] != "Computed by:") ++end;
    EXPECT_LT(end, lines.size()) << "no \"Computed by:\" line";
    if (end >= lines.size() || end < 2) return lines;
    std::string start;
    for (std::size_t i = 1; i < end; ++i) {
        if (i + 1 < end) {
            EXPECT_EQ(lines[i].size(), static_cast<std::size_t>(kWidth)) << lines[i];
        }
        EXPECT_LE(lines[i].size(), static_cast<std::size_t>(kWidth)) << lines[i];
        start += lines[i];
    }
    std::vector<std::string> joined{lines[0], start};
    joined.insert(joined.end(), lines.begin() + static_cast<long>(end), lines.end());
    return joined;
}

// Blanks after "^" are skipped: 7^ 3 starts the sequence at 343.
TEST_F(TrevaluxPower, BlankAfterCaretIsSkipped) {
    const PipedRun run = Type("7^ 3");
    EXPECT_EQ(ConsoleLine(run.console, "Input = "), "Input = 343");
    CheckCompleteRun(dir, run, Typed("343"));
}

// 10^255: a 256-place start, written wrapped in both file headers and in
// short form from the first term on; 35 terms down to 1.
TEST_F(TrevaluxPower, TenToThe255) {
    const std::string x0 = "1" + std::string(255, '0');
    const PipedRun run = Type("10^255");
    EXPECT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(ConsoleLine(run.console, "Input = "), "Input = " + FullForm(x0));

    Expected e;
    e.startLine = "Juggler Sequence starting with x(0) = " + FullForm(x0) + " (Trevalux)";
    e.nLine = "n=" + WrittenTerm(x0);
    e.terms = JugglerTerms(x0);
    ASSERT_EQ(e.terms.size(), 35u);
    e.endLine = "Length = 35";

    const std::vector<std::string> out = ReadLines(dir.file("Trevalux.Out"));
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), "Length = 35");
    const std::size_t written = CheckSequenceFile(JoinWrappedStart(out), e);
    EXPECT_EQ(written, 35u);
    EXPECT_EQ(out[out.size() - 36], "x(0) = 10000,...,00000 (256)");

    const std::vector<std::string> trace =
        CheckLogFile(JoinWrappedStart(ReadLines(dir.file("Trevalux.Log"))), e, 34);
    EXPECT_EQ(ConsoleAfterPrompt(run.console), trace);
}

// A power too big for memory is refused before any product: within a
// second of processor time (the limit ends a program that squares on), with
// the reason, status 1 and no file, from the command line and from the
// dialogue.  2^4294967296 would fit the library's largest number, but not
// a memory of 2 GB.
TEST_F(TrevaluxPower, PowerTooBigForMemoryIsRefusedAtOnce) {
    const std::vector<std::string> powers = {"2^4294967296", "2^" + std::string(70, '7'), "858^9999999999999",
                                             "3^" + std::string(300, '9')};
    for (const std::string& power : powers) {
        for (const bool typed : {false, true}) {
            if (typed && power.size() > 80) continue;  // longer than a typed line
            SCOPED_TRACE(power + (typed ? " typed" : " as the argument"));
            RunDir d;
            RunOptions options;
            if (!typed) options.args = {power};
            options.env = {"PLATFORM_MEMORY_LIMIT=2000000000"};
            options.inChild = [] {
                struct rlimit cpu = {1, 1};
                setrlimit(RLIMIT_CPU, &cpu);
            };
            const PipedRun run = RunPiped(kProgram, d, typed ? power + "\n\n" : "", options);
            ASSERT_EQ(run.signal, 0) << "still squaring after a second";
            EXPECT_EQ(run.status, 1);
            const std::vector<std::string> lines = SplitLines(run.console);
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.back(), "Cannot form the power: numbers too big for memory");
            EXPECT_EQ(run.console.find("overflow"), std::string::npos) << run.console;
            EXPECT_TRUE(d.Files().empty());
        }
    }
}

// A power whose size passes the refusal's bound but which runs out of
// memory while it is formed, 2^(2^28) (11.5 million base digits) in a
// memory of 200 MB, where its last square takes 315 MB: the same message
// as a power refused at once, status 1 and no file, from the command line
// and from the dialogue.
TEST_F(TrevaluxPower, PowerThatRunsOutOfMemoryWhileFormedIsReportedAsTooBig) {
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "typed" : "as the argument");
        RunDir d;
        RunOptions options;
        if (!typed) options.args = {"2^268435456"};
        options.env = {"PLATFORM_MEMORY_LIMIT=200000000"};
        const PipedRun run = RunPiped(kProgram, d, typed ? "2^268435456\n\n" : "", options);
        EXPECT_EQ(run.status, 1) << run.console;
        const std::vector<std::string> lines = SplitLines(run.console);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "Cannot form the power: numbers too big for memory");
        EXPECT_TRUE(d.Files().empty());
    }
}

// A power that fits is formed in the memory its digits need, not in room
// for N times the exponent's digits: 2^(2^24) (5 million places, its first
// and last five from their logarithm and 2^(2^24) mod 10^5) within 40 MB,
// where room for 2^24 digits alone would take 67 MB.
TEST_F(TrevaluxPower, PowerIsFormedInTheMemoryItsDigitsNeed) {
    RunOptions options;
    options.args = {"2^16777216"};
    options.env = {"PLATFORM_MEMORY_LIMIT=40000000"};
    options.signalAt = "D  Down started";
    options.signal = SIGTERM;
    const PipedRun run = RunPiped(kProgram, dir, "", options);
    EXPECT_EQ(run.status, 0) << run.console;
    bool found = false;
    for (const std::string& line : ReadLines(dir.file("Trevalux.Out"))) found |= line == "x(0) = 18185,...,97536 (5050446)";
    EXPECT_TRUE(found) << "no first term line";
}

// In the dialogue a negative exponent is reported and the question asked
// again, as the command line refuses it; it never reads the file "X(0)".
TEST_F(TrevaluxPower, NegativeExponentIsNotTaken) {
    dir.Write("X(0)", "x(5) = 7\n");
    const PipedRun run = RunPiped(kProgram, dir, "2^-1\n3^ -2\n5\n\n");
    EXPECT_EQ(run.status, 0);
    for (const char* line : {"2^-1", "3^ -2"}) {
        EXPECT_NE(run.console.find(std::string("Not taken: \"") + line +
                                   "\": the exponent of a power a^b must not be negative\n"),
                  std::string::npos)
            << run.console;
    }
    EXPECT_NE(run.console.find("Input = 5\n"), std::string::npos) << run.console;
    EXPECT_EQ(ReadLines(dir.file("Trevalux.Out")).back(), "Length = " + std::to_string(JugglerTerms("5").size()));
}

}  // namespace
