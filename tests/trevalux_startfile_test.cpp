// The start file of Trevalux (--from FILE, or "X(0)" from the dialogue):
// read whole whatever its length, its number running over commas, line
// breaks and the blanks that indent a continuation line, followed by
// nothing but the digit count the program writes; anything else, a number
// below 1 and a file that is not a regular one are refused with the
// file's name and status 1 before any file is made.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "gmp_ref.h"
#include "support/juggler_run.h"
#include "support/long_run.h"

namespace {

using namespace juggler_run;
using namespace long_run;
namespace fs = std::filesystem;

class TrevaluxStartFile : public ::testing::Test {
protected:
    void SetUp() override {
        if (kProgram.empty()) GTEST_SKIP() << "Trevalux is not built";
    }
    RunDir dir;
};

std::string LastLine(const std::string& text) {
    const std::vector<std::string> lines = SplitLines(text);
    return lines.empty() ? "" : lines.back();
}

// A program that reads for ever is ended after a few seconds.
RunOptions WithinSeconds(std::vector<std::string> args, unsigned seconds = 20) {
    RunOptions options;
    options.args = std::move(args);
    options.inChild = [seconds] { alarm(seconds); };
    return options;
}

// The next term of the juggler sequence after the decimal `dec`.
std::string NextTerm(const std::string& dec) {
    Mpz x(dec.c_str()), cube;
    if (mpz_odd_p(x.get())) {
        mpz_pow_ui(cube, x, 3);
        mpz_sqrt(x, cube);
    } else {
        mpz_sqrt(x, x);
    }
    return x.str();
}

// A start of more than a million places (1,100,001: more than the
// 1,050,000 once kept) is the first term in full, and the step from it is
// the true one.  The largest term of that run, in its file of wrapped lines
// with commas, fed back with --from is read whole: the run goes on from it
// with the true terms.  With too little memory for the start the program
// says so before it makes any file.
TEST_F(TrevaluxStartFile, LongStartIsReadWhole) {
    std::mt19937_64 rng(7);
    std::string places(1100001, '0');
    for (char& c : places) c = static_cast<char>('0' + rng() % 10);
    places.front() = '9';
    places.back() = '3';  // odd: the first step goes up
    dir.Write("start", "x(1) = " + places + "\n");

    RunOptions options = WithinSeconds({"--from", "start"}, 120);
    options.signalAt = "  i = 2  N = ";
    options.signal = SIGTERM;
    const PipedRun run = RunPiped(kProgram, dir, "", options);
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(run.console.find("overflow"), std::string::npos) << run.console;
    const std::vector<std::string> out = ReadLines(dir.file("Trevalux.Out"));
    ASSERT_GE(out.size(), 10u);
    EXPECT_EQ(out[7], TermLine(1, places));
    std::vector<std::string> terms = {places, NextTerm(places)};
    EXPECT_EQ(out[8], TermLine(2, terms[1]));

    const TermFile largest = ReadTermFile(dir.file("Trevalux.Max"));
    ASSERT_TRUE(largest.name == "x(2) " || largest.name == "x(3) ") << largest.name;
    const long index = largest.name == "x(2) " ? 2 : 3;
    if (index == 3) terms.push_back(NextTerm(terms[1]));
    ASSERT_EQ(largest.digits, terms[index - 1]);
    ASSERT_GT(largest.digits.size(), 1050000u);
    RunDir again;
    fs::copy_file(dir.file("Trevalux.Max"), again.file("largest"));
    RunOptions fedBack = WithinSeconds({"--from", "largest"}, 120);
    fedBack.signalAt = "  i = " + std::to_string(index + 1) + "  N = ";
    fedBack.signal = SIGTERM;
    const PipedRun rerun = RunPiped(kProgram, again, "", fedBack);
    ASSERT_EQ(rerun.status, 0) << rerun.console;
    const std::vector<std::string> next = ReadLines(again.file("Trevalux.Out"));
    ASSERT_GE(next.size(), 9u);
    EXPECT_EQ(next[7], TermLine(index, largest.digits));
    EXPECT_EQ(next[8], TermLine(index + 1, NextTerm(largest.digits)));

    RunDir small;
    small.Write("start", "x(1) = " + places + "\n");
    RunOptions limited = WithinSeconds({"--from", "start"});
    limited.env = {"PLATFORM_MEMORY_LIMIT=300000"};
    const PipedRun refused = RunPiped(kProgram, small, "", limited);
    EXPECT_EQ(refused.status, 1) << refused.console;
    EXPECT_EQ(LastLine(refused.console), "Numbers got too big for memory");
    EXPECT_EQ(small.Files(), std::set<std::string>{"start"});
}

// The number of a start file as the program's files write it and as the
// README shows it; what may follow it (blanks, line breaks, the digit count
// that is its count) and what may not.
TEST_F(TrevaluxStartFile, NumberRunsOverLineBreaksAndNothingElseFollowsIt) {
    struct Case {
        const char* text;
        const char* number;  // the first term, or null when refused
        const char* reason;  // the refusal after "Cannot read file start"
    };
    const std::vector<Case> cases = {
        {"x(125) = 1,23456,78901\n         23456\n", "1234567890123456", nullptr},
        {"x(5) = 36 (2)\n", "36", nullptr},
        {"x(5) = 1,23456,\n78901,23456,78901,23456,78901,23456\n(36)\n", "123456789012345678901234567890123456", nullptr},
        {"x(5) = 12\r\n\t34 \r\n", "1234", nullptr},
        {"x(5) = 12 34\n", nullptr, ": text follows the number"},
        {"x(5) = 12abc\n", nullptr, ": text follows the number"},
        {"x(5) = 1.5e10\n", nullptr, ": text follows the number"},
        {"x(5) = 36 (2) more\n", nullptr, ": text follows the number"},
        {"x(5) = 36 (2\n", nullptr, ": text follows the number"},
        {"x(5) = 36 ()\n", nullptr, ": text follows the number"},
        {"x(5) = 36, 12\n", nullptr, ": text follows the number"},
        {"x(5) = 36 (3)\n", nullptr, ": the digit count after the number is not its count"},
        {"x(5) = 0\n", nullptr, ": x(0) must be 1 or more"},
        {"x(5) = 0,00000\n", nullptr, ": x(0) must be 1 or more"},
        {"x(5) = -7\n", nullptr, ": x(0) must be 1 or more"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RunDir d;
        d.Write("start", c.text);
        const PipedRun run = RunPiped(kProgram, d, "", WithinSeconds({"--from", "start"}));
        if (c.number != nullptr) {
            ASSERT_EQ(run.status, 0) << run.console;
            const std::vector<std::string> out = ReadLines(d.file("Trevalux.Out"));
            ASSERT_GT(out.size(), 7u);
            const long index = std::string(c.text).rfind("x(125)", 0) == 0 ? 125 : 5;
            EXPECT_EQ(out[7], TermLine(index, c.number));
            EXPECT_EQ(out.back(), "Length = " + std::to_string(index + JugglerTerms(c.number).size()));
        } else {
            EXPECT_EQ(run.status, 1) << run.console;
            EXPECT_EQ(LastLine(run.console), std::string("Cannot read file start") + c.reason);
            EXPECT_EQ(d.Files(), std::set<std::string>{"start"});
        }
    }
}

// The dialogue's file "X(0)" is read by the same rules.
TEST_F(TrevaluxStartFile, DialogueFileIsReadByTheSameRules) {
    dir.Write("X(0)", "x(5) = 12 34\n");
    const PipedRun run = RunPiped(kProgram, dir, "0\n\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(LastLine(run.console), "Cannot read file X(0): text follows the number");
    EXPECT_EQ(dir.Files(), std::set<std::string>{"X(0)"});

    RunDir zero;
    zero.Write("X(0)", "x(5) = 0\n");
    const PipedRun refused = RunPiped(kProgram, zero, "0\n\n");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(LastLine(refused.console), "Cannot read file X(0): x(0) must be 1 or more");
    EXPECT_EQ(zero.Files(), std::set<std::string>{"X(0)"});
}

// A FIFO, a device or a folder is never read: it is refused at once, with
// the file's name and status 1, whether named by --from or as "X(0)".
TEST_F(TrevaluxStartFile, FileThatIsNotARegularOneIsRefusedAtOnce) {
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    fs::create_directory(dir.file("folder"));
    for (const char* name : {"fifo", "/dev/zero", "folder"}) {
        SCOPED_TRACE(name);
        const PipedRun run = RunPiped(kProgram, dir, "", WithinSeconds({"--from", name}));
        EXPECT_EQ(run.signal, 0) << "still reading after the alarm";
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(LastLine(run.console), std::string("Cannot read file ") + name + ": not a regular file");
    }
    for (const char* target : {"/dev/zero", "fifo"}) {
        SCOPED_TRACE(target);
        RunDir d;
        if (std::string(target) == "fifo") {
            ASSERT_EQ(mkfifo(d.file("X(0)").c_str(), 0600), 0);
        } else {
            fs::create_symlink(target, d.file("X(0)"));
        }
        RunOptions options = WithinSeconds({});
        const PipedRun run = RunPiped(kProgram, d, "0\n\n", options);
        EXPECT_EQ(run.signal, 0) << "still reading after the alarm";
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(LastLine(run.console), "Cannot read file X(0): not a regular file");
        EXPECT_EQ(d.Files(), std::set<std::string>{"X(0)"});
    }
}

}  // namespace
