// End-to-end runs of Spekto1 on a pseudo-terminal, each in a fresh temporary
// directory: the dialogue keys, the three convolutions against their exact
// values, the layout of the value lines, and the output file against the
// console.
#include <gtest/gtest.h>


#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/pty.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const char* const kName = "Spekto1 - Test Convolution and Deconvolution using FFT (single precision).";
const char* const kVersion = "Version 1.00, last revised: 92/04/09, 0600 hours";
const char* const kFirstPrompt = "Type any key to continue...  (or Esc to quit)";
const char* const kExitPrompt = "Type any key to exit...";

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The console text without the terminal's carriage returns and without
// control sequences such as the screen clear.
std::string PlainText(const std::string& raw) {
    std::string s;
    for (std::size_t k = 0; k < raw.size(); ++k) {
        if (raw[k] == '\r') continue;
        if (raw[k] == '\x1b' && k + 1 < raw.size() && raw[k + 1] == '[') {
            k += 2;
            while (k < raw.size() && !(raw[k] >= 0x40 && raw[k] <= 0x7E)) ++k;
            continue;
        }
        s += raw[k];
    }
    return s;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The values of one line in which every value is followed by exactly two
// spaces; fails the test when the line is laid out otherwise.
std::vector<double> Values(const std::string& line) {
    std::vector<double> v;
    std::size_t at = 0;
    while (at < line.size()) {
        std::size_t end = line.find(' ', at);
        if (end == std::string::npos || end == at || line.compare(end, 2, "  ") != 0 ||
            (end + 2 < line.size() && line[end + 2] == ' ')) {
            ADD_FAILURE() << "value not followed by exactly two spaces at column " << at << ": \"" << line << "\"";
            return v;
        }
        std::string text = line.substr(at, end - at);
        char* stop = nullptr;
        v.push_back(std::strtod(text.c_str(), &stop));
        if (*stop != '\0') ADD_FAILURE() << "not a number: \"" << text << "\"";
        at = end + 2;
    }
    return v;
}

// Waits for a prompt, then types the keys.  The program discards keys that
// are already waiting right after it shows a prompt, so the keys are typed
// only once it waits at its key read.
::testing::AssertionResult Answer(PtyProcess& p, const char* prompt, std::string_view keys) {
    if (!p.WaitForPrompt(prompt))
        return ::testing::AssertionFailure() << "no prompt \"" << prompt << "\" waiting in:\n" << p.Output();
    p.Write(keys);
    return ::testing::AssertionSuccess();
}

// The three convolutions of the run and their exact values.
struct Expected {
    std::vector<double> data, respns, ans;
};

// The block of test t (0, 1, 2) at lines[at ...]: the two inputs exactly,
// the result within single-precision rounding.
void ExpectTestBlock(const std::vector<std::string>& lines, std::size_t at, int t) {
    const double sq = 999.0 * 999.0;
    const Expected tests[3] = {
        {{1, 2, 3, 4, 0, 0, 0, 0}, {5, 6, 7, 0, 0, 0, 0, 0}, {5, 16, 34, 52, 45, 28, 0, 0}},
        {{999, 999, 999, 999, 0, 0, 0, 0},
         {999, 999, 999, 999, 999, 0, 0, 0},
         {sq, 2 * sq, 3 * sq, 4 * sq, 4 * sq, 3 * sq, 2 * sq, sq}},
        {{1, 2, 3, 4, 5, 0, 0, 0}, {6, 7, 8, 9, 0, 0, 0, 0}, {6, 19, 40, 70, 100, 94, 76, 45}},
    };
    EXPECT_EQ(lines[at], "data =");
    EXPECT_EQ(Values(lines[at + 1]), tests[t].data);
    EXPECT_EQ(lines[at + 2], "respns =");
    EXPECT_EQ(Values(lines[at + 3]), tests[t].respns);
    EXPECT_EQ(lines[at + 4], "ans =");
    EXPECT_EQ(lines[at + 6], "");
    std::vector<double> ans = Values(lines[at + 5]);
    ASSERT_EQ(ans.size(), 8u) << lines[at + 5];
    // Single-precision rounding of the transform, relative to the largest
    // value, plus the six significant digits of the printed form.
    double largest = 0;
    for (double v : tests[t].ans) largest = std::max(largest, v);
    for (std::size_t k = 0; k < 8; ++k) {
        const double exact = tests[t].ans[k];
        EXPECT_LE(std::fabs(ans[k] - exact), 1e-5 * largest + 5e-6 * exact)
            << "ans[" << k + 1 << "] = " << ans[k] << ", exact " << exact;
    }
}

class Spekto1Test : public ::testing::Test {
protected:
    TempDir tmp_{"spekto1-test"};
    const fs::path& dir_ = tmp_.path();
};

TEST_F(Spekto1Test, ConvolvesTheThreePairsAndWritesTheConsoleBlocksToTheFile) {
    PtyProcess p;
    ASSERT_TRUE(p.Start(SPEKTO1_BIN, dir_.string()));
    ASSERT_TRUE(Answer(p, kFirstPrompt, "x"));
    ASSERT_TRUE(p.WaitFor(kExitPrompt)) << p.Output();
    EXPECT_TRUE(p.WaitExit(200).timedOut) << "ended without waiting for the exit key";
    p.Write("y");
    PtyProcess::Exit e = p.WaitExit();
    ASSERT_TRUE(e.exited);
    EXPECT_EQ(e.code, 0);

    const std::string file = ReadFile(dir_ / "Spekto1.Out");
    std::vector<std::string> lines = Lines(file);
    // An empty line, four banner lines, two empty lines, three blocks of seven.
    ASSERT_EQ(lines.size(), 7u + 3 * 7) << file;
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], kName);
    EXPECT_EQ(lines[2], kVersion);
    EXPECT_FALSE(lines[3].empty());
    EXPECT_FALSE(lines[4].empty());
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(lines[6], "");

    for (int t = 0; t < 3; ++t) {
        SCOPED_TRACE("test " + std::to_string(t + 1));
        ExpectTestBlock(lines, 7 + 7 * std::size_t(t), t);
    }

    // The console shows the banner, the dialogue, then exactly the file's
    // test blocks.
    std::string banner;
    for (int k = 0; k < 5; ++k) banner += lines[std::size_t(k)] + "\n";
    const std::string blocks = file.substr(file.find("data ="));
    EXPECT_EQ(PlainText(p.Output()), banner + "\nWill write file: Spekto1.Out containing the output\n\n" +
                                         kFirstPrompt + "\n\n" + blocks + kExitPrompt + "\n");
}

TEST_F(Spekto1Test, EscapeAtTheFirstPromptEndsWithoutTouchingTheFile) {
    // Once with no file, once with an earlier file that must survive.
    for (bool earlierFile : {false, true}) {
        SCOPED_TRACE(earlierFile ? "earlier file" : "no file");
        const fs::path run = dir_ / (earlierFile ? "with" : "without");
        fs::create_directory(run);
        if (earlierFile) std::ofstream(run / "Spekto1.Out") << "earlier run\n";

        PtyProcess p;
        ASSERT_TRUE(p.Start(SPEKTO1_BIN, run.string()));
        ASSERT_TRUE(Answer(p, kFirstPrompt, "\x1b"));
        PtyProcess::Exit e = p.WaitExit();
        ASSERT_TRUE(e.exited) << p.Output();
        EXPECT_EQ(e.code, 0);
        EXPECT_EQ(PlainText(p.Output()).find("data ="), std::string::npos);
        if (earlierFile)
            EXPECT_EQ(ReadFile(run / "Spekto1.Out"), "earlier run\n");
        else
            EXPECT_FALSE(fs::exists(run / "Spekto1.Out"));
    }
}

TEST_F(Spekto1Test, FunctionKeyCountsAsOneKeyAtEitherPrompt) {
    // Sequences beginning with Escape: taken byte by byte, the first prompt
    // would read an Escape and quit.
    const char* const sequences[][2] = {
        {"\x1b[11~", "\x1bOP"},  // F1 as an xterm and as a VT100 send it
        {"\x1b[A", "\x1b[15~"},  // cursor up, F5
    };
    for (const auto& keys : sequences) {
        SCOPED_TRACE(std::string("first key ") + (keys[0] + 1));
        const fs::path run = dir_ / (std::string("run") + (keys[0] + 1));
        fs::create_directory(run);
        PtyProcess p;
        ASSERT_TRUE(p.Start(SPEKTO1_BIN, run.string()));
        ASSERT_TRUE(Answer(p, kFirstPrompt, keys[0]));
        ASSERT_TRUE(Answer(p, kExitPrompt, keys[1]));
        EXPECT_TRUE(fs::exists(run / "Spekto1.Out"));
        PtyProcess::Exit e = p.WaitExit();
        ASSERT_TRUE(e.exited) << p.Output();
        EXPECT_EQ(e.code, 0);
    }
}

// A file that takes no write (a link to /dev/full) is reported before the
// last key, and the status is 1.
TEST_F(Spekto1Test, FailedWriteIsReported) {
    fs::create_symlink("/dev/full", dir_ / "Spekto1.Out");
    PtyProcess p;
    ASSERT_TRUE(p.Start(SPEKTO1_BIN, dir_.string()));
    ASSERT_TRUE(Answer(p, kFirstPrompt, "x"));
    ASSERT_TRUE(Answer(p, kExitPrompt, "x"));
    PtyProcess::Exit e = p.WaitExit();
    ASSERT_TRUE(e.exited) << p.Output();
    EXPECT_EQ(e.code, 1);
    EXPECT_TRUE(PlainText(p.Output()).ends_with("\nCannot write Spekto1.Out\nType any key to exit...\n"))
        << p.Output();
}

TEST_F(Spekto1Test, UnopenableOutputFileIsReported) {
    fs::create_directory(dir_ / "Spekto1.Out");
    PtyProcess p;
    ASSERT_TRUE(p.Start(SPEKTO1_BIN, dir_.string()));
    ASSERT_TRUE(Answer(p, kFirstPrompt, "x"));
    PtyProcess::Exit e = p.WaitExit();
    ASSERT_TRUE(e.exited) << p.Output();
    EXPECT_EQ(e.code, 1);
    EXPECT_TRUE(PlainText(p.Output()).ends_with("\nCannot open Spekto1.Out\n")) << p.Output();
}

}  // namespace
