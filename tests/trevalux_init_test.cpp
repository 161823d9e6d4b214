// The start-up dialogue of the real Trevalux program, run on a
// pseudo-terminal in a fresh directory for every case: the echo of a typed
// starting number, the file "X(0)", the error exits and the confirmation key.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "support/pty.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

#ifdef TREVALUX_BIN
const char* const kTrevalux = TREVALUX_BIN;
#else
const char* const kTrevalux = nullptr;
#endif

// A fresh directory, removed with everything in it at the end.

class TrevaluxInit : public ::testing::Test {
public:
    void SetUp() override {
        if (kTrevalux == nullptr) GTEST_SKIP() << "Trevalux is not built";
        ASSERT_FALSE(dir.path().empty());
        ASSERT_TRUE(p.Start(kTrevalux, dir.path().string()));
        ASSERT_TRUE(p.WaitFor("Input starting number, x(0) (Try 10^255, 0 => Read file X(0), "
                              "ENTER => 48443):"))
            << p.Output();
    }

    // Escape at the confirmation ends the program with status 0.  Keys that
    // arrive while the program is still discarding the keys typed ahead are
    // discarded too, so the key is typed once the program waits for it.
    void QuitAtConfirmation() {
        ASSERT_TRUE(p.WaitFor("Type any key to continue...  (or Esc to quit)")) << p.Output();
        TypeWhenWaiting("\x1b");
        PtyProcess::Exit e = p.WaitExit();
        ASSERT_TRUE(e.exited) << p.Output();
        EXPECT_EQ(e.code, 0);
    }

    void TypeWhenWaiting(const char* keys) {
        ASSERT_TRUE(p.WaitForInputWait()) << p.Output();
        p.Write(keys);
    }

    TempDir dir{"trevalux-init"};
    PtyProcess p;
};

TEST_F(TrevaluxInit, TypedNumbersAreEchoed) {
    p.Write("  12,345\r");
    ASSERT_TRUE(p.WaitFor("Input = 12345\r\n")) << p.Output();
    QuitAtConfirmation();
    EXPECT_TRUE(dir.Files().empty()) << "Escape created a file";
}

TEST_F(TrevaluxInit, SmallNumberIsEchoed) {
    p.Write("10\r");
    ASSERT_TRUE(p.WaitFor("Input = 10\r\n")) << p.Output();
    QuitAtConfirmation();
}

TEST_F(TrevaluxInit, EmptyLineTakesTheDefault) {
    p.Write("   \r");
    ASSERT_TRUE(p.WaitFor("Input = 48443\r\n")) << p.Output();
    QuitAtConfirmation();
}

TEST_F(TrevaluxInit, LongNumberEchoesWithItsCount) {
    std::string places = "1" + std::string(24, '0');
    p.Write(places + "\r");
    ASSERT_TRUE(p.WaitFor("Input = 10000,00000,00000,00000,00000 (25)\r\n")) << p.Output();
    QuitAtConfirmation();
}

// A line the program cannot take whole is never cut: it is reported and
// the question is asked again, and the next line is taken.
TEST_F(TrevaluxInit, LineNotTakenWholeIsReportedAndAskedAgain) {
    std::string places;
    for (int k = 0; k < 100; ++k) places += char('1' + k % 9);
    const struct {
        std::string line;
        std::string report;
    } cases[] = {
        {places, "Line too long: at most 80 characters"},
        {std::string(81, '7'), "Line too long: at most 80 characters"},
        {"4 8443", "Not taken: \"4 8443\": type a number or a power a^b, with nothing after it"},
        {"3.5", "Not taken: \"3.5\""},
        {"2^3 junk", "Not taken: \"2^3 junk\""},
        {"2^3^4", "Not taken: \"2^3^4\""},
        {"7^x", "Not taken: \"7^x\""},
        {"x5", "Not taken: \"x5\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        p.Write(c.line + "\r");
        ASSERT_TRUE(p.WaitFor(c.report)) << p.Output();
        ASSERT_TRUE(p.WaitFor("Input starting number, x(0) (Try 10^255")) << p.Output();
    }
    // Exactly 80 characters and trailing blanks are taken.
    p.Write(std::string(78, '0') + "12\r");
    ASSERT_TRUE(p.WaitFor("Input = 12\r\n")) << p.Output();
    EXPECT_EQ(p.Output().find("Input = 4"), std::string::npos) << p.Output();
    EXPECT_EQ(p.Output().find("Input = 3"), std::string::npos) << p.Output();
    EXPECT_EQ(p.Output().find("Input = 8"), std::string::npos) << p.Output();
    QuitAtConfirmation();
    EXPECT_TRUE(dir.Files().empty());
}

TEST_F(TrevaluxInit, TrailingBlanksAreTaken) {
    p.Write("7^ 3   \r");
    ASSERT_TRUE(p.WaitFor("Input = 343\r\n")) << p.Output();
    QuitAtConfirmation();
}

// Ctrl-D on an empty line of a terminal is that line's Enter, once: the
// default is taken, the confirmation is still asked, and Escape answers it.
TEST_F(TrevaluxInit, EndOfInputOnATerminalCountsOnceAsEnter) {
    // Ctrl-D is an end of input only once the program reads its line.
    ASSERT_TRUE(p.WaitForInputWait()) << p.Output();
    p.Write("\x04");
    ASSERT_TRUE(p.WaitFor("Input = 48443\r\n")) << p.Output();
    ASSERT_TRUE(p.WaitFor("Type any key to continue...  (or Esc to quit)")) << p.Output();
    ASSERT_TRUE(p.WaitExit(400).timedOut) << "the end of input confirmed\n" << p.Output();
    TypeWhenWaiting("\x1b");
    PtyProcess::Exit e = p.WaitExit();
    ASSERT_TRUE(e.exited) << p.Output();
    EXPECT_EQ(e.code, 0);
    EXPECT_TRUE(dir.Files().empty());
}

TEST_F(TrevaluxInit, ZeroReadsTheFileWithoutEcho) {
    dir.Write("X(0)", "x(125) = 1,23456\n78 (8)\n");
    p.Write("0\r");
    QuitAtConfirmation();
    EXPECT_EQ(p.Output().find("Input = "), std::string::npos) << p.Output();
    EXPECT_EQ(p.Output().find("Cannot"), std::string::npos) << p.Output();
    EXPECT_EQ(dir.Files(), std::set<std::string>{"X(0)"});
}

TEST_F(TrevaluxInit, PowerFormIsEchoedAsItsValue) {
    p.Write("2^10\r");
    ASSERT_TRUE(p.WaitFor("Input = 1024\r\n")) << p.Output();
    QuitAtConfirmation();
}

// Runs x(0) = 1 read from "X(0)" (a run without steps), confirmed with
// `key`, and returns the sequence file.
std::string RunOneFromFile(TrevaluxInit& t, const std::string& file, const char* key) {
    t.dir.Write("X(0)", file);
    t.p.Write("0\r");
    EXPECT_TRUE(t.p.WaitFor("Type any key to continue...  (or Esc to quit)")) << t.p.Output();
    t.TypeWhenWaiting(key);
    PtyProcess::Exit e = t.p.WaitExit();
    EXPECT_TRUE(e.exited) << t.p.Output();
    EXPECT_EQ(e.code, 0);
    std::ifstream in(t.dir.path() / "Trevalux.Out");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(TrevaluxInit, IndexInTheFileNameNumbersTheFirstTerm) {
    std::string out = RunOneFromFile(*this, "x(125) = 1\n", "a");
    EXPECT_NE(out.find("\nx(125) = 1 (1)\n"), std::string::npos) << out;
}

TEST_F(TrevaluxInit, TwoCodeKeyConfirmsAndNameWithoutIndexStartsAtZero) {
    // An arrow key (0 and a second code) confirms; it is not an Escape.
    std::string out = RunOneFromFile(*this, "start = 1\n", "\x1b[A");
    EXPECT_NE(out.find("\nx(0) = 1 (1)\n"), std::string::npos) << out;
}

TEST_F(TrevaluxInit, AltWithALetterConfirmsLikeAnyKey) {
    // Alt-x reaches the program as Escape and "x" in one write.
    std::string out = RunOneFromFile(*this, "start = 1\n", "\x1bx");
    EXPECT_NE(out.find("\nx(0) = 1 (1)\n"), std::string::npos) << out;
}

TEST_F(TrevaluxInit, TextWithoutNumberAndNoFileEndsWithStatus1) {
    p.Write("abc\r");
    ASSERT_TRUE(p.WaitFor("Cannot open file X(0)\r\n")) << p.Output();
    PtyProcess::Exit e = p.WaitExit();
    ASSERT_TRUE(e.exited) << p.Output();
    EXPECT_EQ(e.code, 1);
}

TEST_F(TrevaluxInit, FileWithoutNumberEndsWithStatus1) {
    dir.Write("X(0)", "x(3) = none here\n");
    p.Write("-5\r");
    ASSERT_TRUE(p.WaitFor("Cannot read file X(0)\r\n")) << p.Output();
    PtyProcess::Exit e = p.WaitExit();
    ASSERT_TRUE(e.exited) << p.Output();
    EXPECT_EQ(e.code, 1);
}

TEST_F(TrevaluxInit, KeysTypedAheadDoNotConfirm) {
    // The "x" typed with the line is discarded: the program still waits.
    p.Write("7\rx");
    ASSERT_TRUE(p.WaitFor("Type any key to continue...  (or Esc to quit)")) << p.Output();
    PtyProcess::Exit early = p.WaitExit(400);
    ASSERT_TRUE(early.timedOut) << "a typed-ahead key confirmed\n" << p.Output();
    TypeWhenWaiting("\x1b");
    PtyProcess::Exit e = p.WaitExit();
    ASSERT_TRUE(e.exited) << p.Output();
    EXPECT_EQ(e.code, 0);
    EXPECT_TRUE(dir.Files().empty());
}

}  // namespace
