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

TEST_F(TrevaluxInit, LineBeyond80CharactersKeepsTheFirst80) {
    // The first 80 places are the number; the other 20 and the Enter are
    // left as typed-ahead keys and discarded before the confirmation.
    std::string places;
    for (int k = 0; k < 100; ++k) places += char('1' + k % 9);
    p.Write(places + "\r");
    std::string echo;
    for (int k = 0; k < 80; ++k) {
        if (k > 0 && k % 5 == 0) echo += ',';
        echo += places[std::size_t(k)];
    }
    ASSERT_TRUE(p.WaitFor("Input = " + echo + " (80)\r\n")) << p.Output();
    ASSERT_TRUE(p.WaitFor("Type any key to continue...  (or Esc to quit)")) << p.Output();
    ASSERT_TRUE(p.WaitExit(400).timedOut) << "the rest of the line confirmed\n" << p.Output();
    TypeWhenWaiting("\x1b");
    PtyProcess::Exit e = p.WaitExit();
    ASSERT_TRUE(e.exited) << p.Output();
    EXPECT_EQ(e.code, 0);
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
