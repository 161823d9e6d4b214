// Whole runs of Trevalux started from a typed power, on a terminal: the
// echo of the power, the sequence file, the log and the console trace,
// checked line by line against the sequence computed with GMP.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/juggler_run.h"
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

}  // namespace
