// The platform layer: scripted console, clock and allocation seams, the
// keyboard on a pipe and on a real pseudo-terminal, and the decoding of
// terminal escape sequences.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "platform_testing.h"
#include "platform_internal.h"
#include "support/pty.h"
#include "support/temp_dir.h"

namespace {

using platform::testing::ScriptedConsole;
namespace keys = platform::keys;

// ------------------------------------------------------------ scripted console

TEST(ScriptedConsole, KeyBecomesWaitingAtItsPollCountAndStaysUntilRead) {
    ScriptedConsole script;
    script.QueueKey('a', 3);
    EXPECT_FALSE(platform::KeyWaiting());  // poll 0
    EXPECT_FALSE(platform::KeyWaiting());
    EXPECT_FALSE(platform::KeyWaiting());
    EXPECT_TRUE(platform::KeyWaiting());  // poll 3
    EXPECT_TRUE(platform::KeyWaiting());
    EXPECT_EQ(platform::ReadKey(), 'a');
    EXPECT_FALSE(platform::KeyWaiting());
    EXPECT_EQ(script.Polls(), 6);
}

TEST(ScriptedConsole, KeysBecomeWaitingInQueueOrder) {
    ScriptedConsole script;
    script.QueueKey(27, 2);
    script.QueueKeys("xy", 0);  // due at once, but behind the Escape
    EXPECT_FALSE(platform::KeyWaiting());
    EXPECT_FALSE(platform::KeyWaiting());
    EXPECT_TRUE(platform::KeyWaiting());
    EXPECT_EQ(platform::ReadKey(), 27);
    EXPECT_TRUE(platform::KeyWaiting());
    EXPECT_EQ(platform::ReadKey(), 'x');
    EXPECT_TRUE(platform::KeyWaiting());
    EXPECT_EQ(platform::ReadKey(), 'y');
    EXPECT_FALSE(platform::KeyWaiting());
}

TEST(ScriptedConsole, ReadKeyTakesAKeyNotYetDueAndGivesReturnWhenNoneIsLeft) {
    ScriptedConsole script;
    script.QueueKey(0, 100);
    script.QueueKey(keys::kUp, 100);
    EXPECT_EQ(platform::ReadKey(), 0);
    EXPECT_EQ(platform::ReadKey(), keys::kUp);
    EXPECT_EQ(platform::ReadKey(), 13);
    EXPECT_EQ(platform::ReadKey(), 13);
    EXPECT_EQ(script.Polls(), 0);  // reading keys is not polling
}

TEST(ScriptedConsole, LinesKeepAtMostMaxCharsAndLeaveTheRestForTheNextRead) {
    ScriptedConsole script;
    const std::string eighty(80, '8');
    const std::string longLine = std::string(80, 'a') + "tail";
    script.QueueLine("hello");
    script.QueueLine(eighty);
    script.QueueLine(longLine);
    char buf[81];
    std::memset(buf, 'z', sizeof buf);
    platform::ReadLine(buf, 80);
    EXPECT_STREQ(buf, "hello");
    platform::ReadLine(buf, 80);
    EXPECT_EQ(std::string(buf), eighty);  // consumed whole
    platform::ReadLine(buf, 80);
    EXPECT_EQ(std::string(buf), std::string(80, 'a'));
    platform::ReadLine(buf, 80);
    EXPECT_STREQ(buf, "tail");
    platform::ReadLine(buf, 80);
    EXPECT_STREQ(buf, "");  // no line left
}

TEST(ScriptedConsole, CapturesConsoleOutputAndRestoresTheStreamAfterwards) {
    std::streambuf* const original = platform::Console().rdbuf();
    {
        ScriptedConsole outer;
        platform::Console() << "one " << 2;
        platform::ClearScreen();  // writes nothing on a script
        EXPECT_EQ(outer.Output(), "one 2");
        {
            ScriptedConsole inner;
            platform::Console() << "inner";
            EXPECT_EQ(inner.Output(), "inner");
        }
        platform::Console() << "!";
        EXPECT_EQ(outer.Output(), "one 2!");
        outer.ClearOutput();
        platform::Console() << "x";
        EXPECT_EQ(outer.Output(), "x");
    }
    EXPECT_EQ(platform::Console().rdbuf(), original);
    EXPECT_EQ(&platform::Console(), &platform::Console());
}

// ---------------------------------------------------------------------- clock

// True when second `s` of the day lies between the readings `lo` and `hi`
// (seconds of the day) taken before and after it; a `hi` below `lo` means
// that midnight passed between them.
bool WithinReadings(long lo, long s, long hi) {
    constexpr long kDay = 86400;
    return (s - lo + kDay) % kDay <= (hi - lo + kDay) % kDay;
}

TEST(Clock, SeamReplacesTheClockAndAnEmptyFunctionRestoresIt) {
    platform::testing::SetClock([] { return platform::TimeOfDay{23, 59, 58, 99}; });
    const platform::TimeOfDay fake = platform::ReadTimeOfDay();
    EXPECT_EQ(fake.hours, 23);
    EXPECT_EQ(fake.minutes, 59);
    EXPECT_EQ(fake.seconds, 58);
    EXPECT_EQ(fake.hundredths, 99);
    platform::testing::SetClock({});

    // Bounds from the same clock the layer reads: time() may take a coarser
    // one that lags it across a second's boundary.
    auto now = [] {
        struct timespec t;
        clock_gettime(CLOCK_REALTIME, &t);
        return t.tv_sec;
    };
    auto secondOfDay = [](std::time_t t) {
        std::tm local;
        localtime_r(&t, &local);
        return local.tm_hour * 3600L + local.tm_min * 60L + local.tm_sec;
    };
    const std::time_t before = now();
    const platform::TimeOfDay real = platform::ReadTimeOfDay();
    const std::time_t after = now();
    const long seconds = real.hours * 3600L + real.minutes * 60L + real.seconds;
    EXPECT_TRUE(WithinReadings(secondOfDay(before), seconds, secondOfDay(after)))
        << seconds << " not within " << secondOfDay(before) << " .. " << secondOfDay(after);
    EXPECT_GE(real.hundredths, 0);
    EXPECT_LE(real.hundredths, 99);

    // Readings on both sides of midnight.
    EXPECT_TRUE(WithinReadings(86399, 0, 0));
    EXPECT_TRUE(WithinReadings(86399, 86399, 1));
    EXPECT_FALSE(WithinReadings(86399, 86398, 1));
    EXPECT_FALSE(WithinReadings(86399, 2, 1));
}

// --------------------------------------------------------------------- memory

class Memory : public ::testing::Test {
protected:
    void TearDown() override { platform::testing::FailAllocationsAfter(-1); }
};

TEST_F(Memory, BlocksAreZeroFilledAlignedAndCountedExactly) {
    const std::size_t live = platform::LiveBytes();
    // The big blocks come back after their release, dirty: they must be
    // cleared again.
    for (std::size_t bytes : {std::size_t{0}, std::size_t{1}, std::size_t{1000}, std::size_t{8} << 20,
                              std::size_t{8} << 20, std::size_t{6} << 20}) {
        SCOPED_TRACE(bytes);
        unsigned char* block = static_cast<unsigned char*>(platform::AllocZero(bytes));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u);
        EXPECT_EQ(platform::LiveBytes(), live + bytes);
        std::size_t nonZero = 0;
        for (std::size_t i = 0; i < bytes; ++i) nonZero += block[i] != 0;
        EXPECT_EQ(nonZero, 0u);
        if (bytes > 0) std::memset(block, 0xA5, bytes);  // the block is all ours
        platform::Free(block);
        EXPECT_EQ(platform::LiveBytes(), live);
    }
    void* a = platform::AllocZero(0);
    void* b = platform::AllocZero(0);
    EXPECT_NE(a, b);
    platform::Free(a);
    platform::Free(b);
    platform::Free(nullptr);
    EXPECT_EQ(platform::LiveBytes(), live);
}

// A zero-filled request served by a dirty kept block reads as zero on both
// sides of the size from which the block's pages are given back to the
// kernel instead of being cleared in place.
TEST_F(Memory, ZeroRequestsFromDirtyKeptBlocksReadAsZeroAtEverySize) {
    constexpr std::size_t MiB = std::size_t{1} << 20;
    for (std::size_t request : {31 * MiB, 32 * MiB, 48 * MiB}) {
        SCOPED_TRACE(request / MiB);
        unsigned char* dirty = static_cast<unsigned char*>(platform::AllocScratch(request));
        ASSERT_NE(dirty, nullptr);
        std::memset(dirty, 0x5A, request);
        platform::Free(dirty);
        unsigned char* zero = static_cast<unsigned char*>(platform::AllocZero(request));
        ASSERT_EQ(zero, dirty) << "the kept block is taken again";
        std::size_t nonZero = 0;
        for (std::size_t i = 0; i < request; ++i) nonZero += zero[i] != 0;
        EXPECT_EQ(nonZero, 0u);
        std::memset(zero, 0x5A, request);  // dirty again for the next size
        platform::Free(zero);
    }
}

// A freed big block is kept: a scratch request of any smaller size takes it
// again as it was left, uncleared; a zero-filled request takes it too and
// finds it cleared.
TEST_F(Memory, KeptBlocksServeScratchUnclearedAndZeroRequestsCleared) {
    constexpr std::size_t MiB = std::size_t{1} << 20;
    const std::size_t live = platform::LiveBytes();
    unsigned char* big = static_cast<unsigned char*>(platform::AllocScratch(16 * MiB));
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(big) % 64, 0u);
    EXPECT_EQ(platform::LiveBytes(), live + 16 * MiB);
    std::memset(big, 0xA5, 16 * MiB);
    platform::Free(big);
    EXPECT_EQ(platform::LiveBytes(), live);

    unsigned char* small = static_cast<unsigned char*>(platform::AllocScratch(3 * MiB));
    ASSERT_EQ(small, big) << "the kept block is taken again";
    EXPECT_EQ(small[0], 0xA5);
    EXPECT_EQ(small[3 * MiB - 1], 0xA5);
    platform::Free(small);

    unsigned char* zero = static_cast<unsigned char*>(platform::AllocZero(12 * MiB));
    ASSERT_EQ(zero, big);
    std::size_t nonZero = 0;
    for (std::size_t i = 0; i < 12 * MiB; ++i) nonZero += zero[i] != 0;
    EXPECT_EQ(nonZero, 0u);
    platform::Free(zero);

    // Small scratch blocks come from the heap, aligned and counted.
    void* tiny = platform::AllocScratch(100);
    ASSERT_NE(tiny, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(tiny) % 16, 0u);
    EXPECT_EQ(platform::LiveBytes(), live + 100);
    platform::Free(tiny);
    EXPECT_EQ(platform::LiveBytes(), live);
}

// One kept block serves two smaller requests side by side, and the two
// join again when both are freed.
TEST_F(Memory, KeptBlocksAreSplitAndJoined) {
    constexpr std::size_t MiB = std::size_t{1} << 20;
    unsigned char* big = static_cast<unsigned char*>(platform::AllocScratch(16 * MiB));
    ASSERT_NE(big, nullptr);
    platform::Free(big);
    unsigned char* a = static_cast<unsigned char*>(platform::AllocScratch(6 * MiB));
    unsigned char* b = static_cast<unsigned char*>(platform::AllocScratch(6 * MiB));
    ASSERT_EQ(a, big);
    ASSERT_GE(b, a + 6 * MiB) << "the blocks overlap";
    ASSERT_LE(b + 6 * MiB, big + 16 * MiB) << "the second block is not from the kept one";
    std::memset(a, 1, 6 * MiB);
    std::memset(b, 2, 6 * MiB);
    EXPECT_EQ(a[6 * MiB - 1], 1);
    platform::Free(a);
    platform::Free(b);
    unsigned char* whole = static_cast<unsigned char*>(platform::AllocScratch(15 * MiB));
    EXPECT_EQ(whole, big);
    platform::Free(whole);
}

// A scratch request beyond every kept block grows the largest kept scratch
// block: its pages move along (their contents show it) instead of being
// faulted in fresh.
TEST_F(Memory, ScratchGrowsTheKeptBlockInPlaceOfAFreshOne) {
    constexpr std::size_t MiB = std::size_t{1} << 20;
    unsigned char* first = static_cast<unsigned char*>(platform::AllocScratch(4 * MiB));
    ASSERT_NE(first, nullptr);
    std::memset(first, 0x5A, 4 * MiB);
    platform::Free(first);
    unsigned char* grown = static_cast<unsigned char*>(platform::AllocScratch(12 * MiB));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(grown) % 64, 0u);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < 4 * MiB - 64; ++i) kept += grown[i] == 0x5A;
    EXPECT_EQ(kept, 4 * MiB - 64);
    std::memset(grown, 1, 12 * MiB);  // all of it is usable
    platform::Free(grown);
}

TEST_F(Memory, RefusesBlocksBeyondThePhysicalMemory) {
    const std::size_t live = platform::LiveBytes();
    EXPECT_EQ(platform::AllocZero(std::size_t{1} << 40), nullptr);  // 1 TiB
    EXPECT_EQ(platform::AllocZero(SIZE_MAX), nullptr);
    EXPECT_EQ(platform::AllocZero(SIZE_MAX - 8), nullptr);
    EXPECT_EQ(platform::LiveBytes(), live);
    void* ok = platform::AllocZero(4096);  // refusals leave the allocator working
    EXPECT_NE(ok, nullptr);
    platform::Free(ok);
}

TEST_F(Memory, FailureSeamLetsTheGivenNumberSucceedThenRefusesAll) {
    platform::testing::FailAllocationsAfter(2);
    void* a = platform::AllocZero(10);
    void* b = platform::AllocZero(10);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(platform::AllocZero(10), nullptr);
    EXPECT_EQ(platform::AllocZero(0), nullptr);
    platform::Free(a);  // freeing does not give successes back
    EXPECT_EQ(platform::AllocZero(10), nullptr);
    platform::testing::FailAllocationsAfter(-1);
    void* c = platform::AllocZero(10);
    EXPECT_NE(c, nullptr);
    platform::Free(b);
    platform::Free(c);

    platform::testing::FailAllocationsAfter(0);
    EXPECT_EQ(platform::AllocZero(1), nullptr);
}

// --------------------------------------------------------- escape decoding

struct KeyCase {
    const char* name;
    std::string bytes;
    bool final;
    std::vector<int> codes;  // empty: more bytes are needed
    std::size_t consumed;
};

TEST(DecodeTerminalKey, DecodesSequencesIntoTwoCodesAndLoneEscapes) {
    const std::vector<KeyCase> cases = {
        {"plain letter", "a", false, {'a'}, 1},
        {"letter before a sequence", "b\x1b[A", false, {'b'}, 1},
        {"return", "\r", false, {13}, 1},
        {"backspace (DEL)", "\x7f", false, {8}, 1},
        {"zero byte", std::string(1, '\0'), false, {0, keys::kCtrlSpace}, 1},
        {"up", "\x1b[A", false, {0, keys::kUp}, 3},
        {"down, then a letter", "\x1b[Bz", false, {0, keys::kDown}, 3},
        {"right (application mode)", "\x1bOC", false, {0, keys::kRight}, 3},
        {"left", "\x1b[D", false, {0, keys::kLeft}, 3},
        {"home", "\x1b[H", false, {0, keys::kHome}, 3},
        {"home (vt220)", "\x1b[1~", false, {0, keys::kHome}, 4},
        {"end (application mode)", "\x1bOF", false, {0, keys::kEnd}, 3},
        {"insert", "\x1b[2~", false, {0, keys::kInsert}, 4},
        {"delete", "\x1b[3~", false, {0, keys::kDelete}, 4},
        {"page down", "\x1b[6~", false, {0, keys::kPageDown}, 4},
        {"F1", "\x1bOP", false, {0, keys::kF1}, 3},
        {"F4", "\x1bOS", false, {0, keys::kF1 + 3}, 3},
        {"F5", "\x1b[15~", false, {0, keys::kF1 + 4}, 5},
        {"F6", "\x1b[17~", false, {0, keys::kF1 + 5}, 5},
        {"F10", "\x1b[21~", false, {0, keys::kF10}, 5},
        {"F12", "\x1b[24~", false, {0, keys::kF12}, 5},
        {"F2 (Linux console)", "\x1b[[B", false, {0, keys::kF1 + 1}, 4},
        {"ctrl-up", "\x1b[1;5A", false, {0, keys::kUp}, 6},
        {"shift-delete", "\x1b[3;2~", false, {0, keys::kDelete}, 6},
        {"shift-tab", "\x1b[Z", false, {0, keys::kShiftTab}, 3},
        {"unknown sequence", "\x1b[99~", false, {0, keys::kOtherKey}, 5},
        {"keypad enter", "\x1bOM", false, {13}, 3},
        {"lone escape, more may come", "\x1b", false, {}, 0},
        {"lone escape, nothing came", "\x1b", true, {27}, 1},
        {"escape escape", "\x1b\x1b", false, {27}, 1},
        {"alt-x", "\x1bx", false, {0, 45}, 2},
        {"alt-shift-q", "\x1bQ", false, {0, 16}, 2},
        {"alt-m", "\x1bm", true, {0, 50}, 2},
        {"alt-1", "\x1b" "1", false, {0, 120}, 2},
        {"alt-space", "\x1b ", false, {0, keys::kOtherKey}, 2},
        {"incomplete CSI", "\x1b[", false, {}, 0},
        {"alt-[ (CSI, nothing came)", "\x1b[", true, {0, keys::kOtherKey}, 2},
        {"incomplete F5", "\x1b[15", false, {}, 0},
        {"incomplete F5, nothing came", "\x1b[15", true, {27}, 1},
        {"incomplete SS3", "\x1bO", false, {}, 0},
        {"alt-o (SS3, nothing came)", "\x1bO", true, {0, 24}, 2},
        {"escape inside a CSI", "\x1b[\x1b[A", false, {27}, 1},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto* bytes = reinterpret_cast<const unsigned char*>(c.bytes.data());
        const platform::detail::DecodedKey key = platform::detail::DecodeTerminalKey(bytes, c.bytes.size(), c.final);
        if (c.codes.empty()) {
            EXPECT_TRUE(key.needMore);
            continue;
        }
        ASSERT_FALSE(key.needMore);
        ASSERT_EQ(key.count, static_cast<int>(c.codes.size()));
        for (std::size_t i = 0; i < c.codes.size(); ++i) EXPECT_EQ(key.codes[i], c.codes[i]) << "code " << i;
        EXPECT_EQ(key.consumed, c.consumed);
    }
}

TEST(DecodeTerminalKey, AnOverlongSequenceIsNotWaitedFor) {
    const std::string bytes = "\x1b[" + std::string(30, '1');
    const auto key = platform::detail::DecodeTerminalKey(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                         bytes.size(), false);
    EXPECT_FALSE(key.needMore);
    EXPECT_EQ(key.codes[0], 27);
    EXPECT_EQ(key.consumed, 1u);
}

// ------------------------------------------------------- keyboard on a pipe

// In the child of RunOnPipe: the write end on which the body asks for the
// late input.
int g_askForLater = -1;

// Called by a body of RunOnPipe once it has looked at the pipe without the
// late input: only then is that input written.
void AskForLaterInput() {
    const char go = 1;
    ssize_t ignored = write(g_askForLater, &go, 1);
    (void)ignored;
}

// Runs `body` in a child process whose standard input is a pipe fed with
// `input`.  The pipe is closed after the input when closeInput is set, else
// `later` is written to it once the body calls AskForLaterInput (or ends)
// and then it is closed.  Returns the text body produced.
std::string RunOnPipe(const std::string& input, bool closeInput, const std::function<std::string()>& body,
                      const std::string& later = "") {
    int in[2], out[2], ask[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(ask) != 0) return "pipe failed";
    // The input is in the pipe before the child starts to look at it.
    ssize_t ignored = write(in[1], input.data(), input.size());
    std::cout.flush();
    const pid_t pid = fork();
    if (pid < 0) return "fork failed";
    if (pid == 0) {
        dup2(in[0], STDIN_FILENO);
        close(in[0]);
        close(in[1]);
        close(out[0]);
        close(ask[0]);
        g_askForLater = ask[1];
        const std::string result = body();
        ignored = write(out[1], result.data(), result.size());
        _exit(0);
    }
    close(in[0]);
    close(out[1]);
    close(ask[1]);
    if (!closeInput) {
        // A wait by the clock would let a slow child find the late input
        // already there.
        char go;
        while (read(ask[0], &go, 1) < 0 && errno == EINTR) {
        }
        ignored = write(in[1], later.data(), later.size());
    }
    close(ask[0]);
    (void)ignored;
    close(in[1]);
    std::string result;
    char buf[256];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) result.append(buf, static_cast<std::size_t>(n));
    close(out[0]);
    int status;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) result += " [child failed]";
    return result;
}

std::string Line(int maxChars) {
    char buf[200];
    platform::ReadLine(buf, maxChars);
    return std::string("[") + buf + "]";
}

TEST(PipeKeyboard, LinesAndKeysShareTheInputInOrderAndEndOfInputGivesReturnAndEmptyLines) {
    const std::string result = RunOnPipe("first\nxy\r\nlast", true, [] {
        std::string r = Line(80);
        r += std::to_string(platform::ReadKey()) + " ";
        r += Line(80);
        r += Line(80);  // the unterminated last line
        r += std::to_string(platform::KeyWaiting()) + " ";
        r += std::to_string(platform::ReadKey()) + " ";
        r += Line(80);
        return r;
    });
    EXPECT_EQ(result, "[first]120 [y][last]0 13 []");
}

TEST(PipeKeyboard, LineReadTakesAtMostMaxCharsAndConsumesANewlineThatFollowsThem) {
    const std::string result = RunOnPipe(std::string(80, 'e') + "\n" + std::string(81, 'f') + "\nnext\n", true, [] {
        std::string r = Line(80);
        r += Line(80);
        r += Line(80);
        r += Line(80);
        return r;
    });
    EXPECT_EQ(result, "[" + std::string(80, 'e') + "][" + std::string(80, 'f') + "][f][next]");
}

TEST(PipeKeyboard, KeysAreWaitingOnlyWhileUnreadBytesAreAvailable) {
    // Bytes present: waiting; all read with the writer still open: not
    // waiting; bytes that arrive later are noticed within the poll interval.
    const std::string result = RunOnPipe(
        "ab", false,
        [] {
            std::string r = std::to_string(platform::KeyWaiting());
            r += std::to_string(platform::ReadKey() == 'a');
            r += std::to_string(platform::KeyWaiting());
            r += std::to_string(platform::ReadKey() == 'b');
            r += std::to_string(platform::KeyWaiting());
            AskForLaterInput();
            long spins = 0;
            const std::time_t start = std::time(nullptr);
            while (!platform::KeyWaiting() && std::time(nullptr) - start < 60) ++spins;
            r += ' ';
            r += std::to_string(platform::ReadKey());
            r += ' ';
            r += std::to_string(platform::KeyWaiting());
            return r;
        },
        "z");
    EXPECT_EQ(result, "11110 122 0");
}

TEST(PipeKeyboard, EscapeBytesOnAPipeAreNotDecoded) {
    const std::string result = RunOnPipe("\x1b[A", true, [] {
        std::string r;
        for (int i = 0; i < 4; ++i) r += std::to_string(platform::ReadKey()) + " ";
        return r;
    });
    EXPECT_EQ(result, "27 91 65 13 ");
}

// ------------------------------------------------- keyboard on a terminal


class Terminal : public ::testing::Test {
protected:
    // Starts the probe in the given mode and waits for it to take the console.
    void StartProbe(const std::string& mode, std::vector<std::string> env = {}) {
        ASSERT_FALSE(dir.path().empty());
        env.push_back("CONSOLE_PROBE_MODE=" + mode);
        ASSERT_TRUE(probe.Start(CONSOLE_PROBE_BIN, dir.path().string(), env));
        ASSERT_TRUE(probe.WaitFor("READY")) << probe.Output();
    }

    // Waits until the terminal's local flags, masked, equal `want`.
    bool WaitForLocalFlags(tcflag_t mask, tcflag_t want) {
        struct termios mode;
        for (int i = 0; i < 3000; ++i) {
            if (probe.Mode(&mode) && (mode.c_lflag & mask) == want) return true;
            usleep(10000);
        }
        return false;
    }

    void ExpectKeyMode() {
        struct termios mode;
        ASSERT_TRUE(probe.Mode(&mode));
        EXPECT_EQ(mode.c_lflag & (ICANON | ECHO), 0u);
        EXPECT_NE(mode.c_lflag & ISIG, 0u);  // Ctrl-C still interrupts
        EXPECT_NE(mode.c_oflag & OPOST, 0u);  // newlines still return the carriage
        EXPECT_EQ(mode.c_oflag & ONLCR, probe.InitialMode().c_oflag & ONLCR);
    }

    void ExpectRestored() {
        struct termios mode;
        ASSERT_TRUE(probe.Mode(&mode));
        EXPECT_TRUE(SameMode(mode, probe.InitialMode()))
            << "lflag " << std::hex << mode.c_lflag << " vs " << probe.InitialMode().c_lflag << ", iflag "
            << mode.c_iflag << " vs " << probe.InitialMode().c_iflag;
    }

    TempDir dir;
    PtyProcess probe;
};

TEST_F(Terminal, KeyModeDuringTheRunAndTheModeRestoredAfterANormalEnd) {
    StartProbe("key");
    ExpectKeyMode();
    ASSERT_TRUE(probe.Write("k"));
    EXPECT_TRUE(probe.WaitFor("KEY 107")) << probe.Output();
    const PtyProcess::Exit e = probe.WaitExit();
    EXPECT_TRUE(e.exited);
    EXPECT_EQ(e.code, 0);
    ExpectRestored();
    EXPECT_EQ(probe.Output().find('k'), std::string::npos) << "the key was echoed";
}

TEST_F(Terminal, ModeIsRestoredOnExitAndOnEveryEndingSignal) {
    struct Ending {
        const char* name;
        const char* mode;
        std::string typed;  // typed into the terminal
        int killWith;       // or sent to the process
        bool exited;
        int status;  // exit status or signal
    };
    const std::vector<Ending> endings = {
        {"exit(3)", "exit", "x", 0, true, 3},
        {"Ctrl-C", "wait", "\x03", 0, false, SIGINT},
        {"SIGTERM", "wait", "", SIGTERM, false, SIGTERM},
        {"SIGHUP", "wait", "", SIGHUP, false, SIGHUP},
        {"Ctrl-C while reading a line", "line", "par\x03", 0, false, SIGINT},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        PtyProcess p;
        std::vector<std::string> env = {std::string("CONSOLE_PROBE_MODE=") + ending.mode};
        ASSERT_TRUE(p.Start(CONSOLE_PROBE_BIN, dir.path().string(), env));
        ASSERT_TRUE(p.WaitFor("READY")) << p.Output();
        if (std::string(ending.mode) == "line") {
            struct termios mode;
            for (int i = 0; i < 3000 && !(p.Mode(&mode) && (mode.c_lflag & ICANON)); ++i) usleep(10000);
        }
        if (!ending.typed.empty()) {
            ASSERT_TRUE(p.Write(ending.typed));
        }
        if (ending.killWith != 0) {
            ASSERT_TRUE(p.Kill(ending.killWith));
        }
        const PtyProcess::Exit e = p.WaitExit();
        ASSERT_FALSE(e.timedOut);
        EXPECT_EQ(e.exited, ending.exited);
        EXPECT_EQ(ending.exited ? e.code : e.signal, ending.status);
        struct termios after;
        ASSERT_TRUE(p.Mode(&after));
        EXPECT_TRUE(SameMode(after, p.InitialMode()));
    }
}

TEST_F(Terminal, LineReadIsCookedAndEchoedThenKeyModeReturns) {
    StartProbe("line");
    ASSERT_TRUE(WaitForLocalFlags(ICANON | ECHO, ICANON | ECHO));
    ASSERT_TRUE(probe.Write("helo\x7flo\r"));  // the terminal's own line editing
    ASSERT_TRUE(probe.WaitFor("LINE[hello]")) << probe.Output();
    ASSERT_TRUE(probe.WaitFor("AFTER")) << probe.Output();
    EXPECT_TRUE(WaitForLocalFlags(ICANON | ECHO, 0));
    ExpectKeyMode();
    ASSERT_TRUE(probe.Write("\r"));  // Enter reads as carriage return
    EXPECT_TRUE(probe.WaitFor("KEY 13")) << probe.Output();
    EXPECT_EQ(probe.WaitExit().code, 0);
    EXPECT_NE(probe.Output().find("helo"), std::string::npos) << "the line was not echoed";
    ExpectRestored();
}

TEST_F(Terminal, SpecialKeysAreTwoCodesAndALoneEscapeIsEscape) {
    StartProbe("keys");
    ASSERT_TRUE(probe.Write("\x1b[A"));
    ASSERT_TRUE(probe.WaitFor("K0 K72 ")) << probe.Output();
    ASSERT_TRUE(probe.Write("\x1b"));
    ASSERT_TRUE(probe.WaitFor("K27 ")) << probe.Output();  // after the Escape wait
    ASSERT_TRUE(probe.Write("\x1b[15~\x1bOPa\x1b"));
    ASSERT_TRUE(probe.WaitFor("K0 K63 K0 K59 K97 K27 ")) << probe.Output();
    ASSERT_TRUE(probe.Write("q"));
    EXPECT_TRUE(probe.WaitFor("K113")) << probe.Output();
    EXPECT_EQ(probe.WaitExit().code, 0);
    ExpectRestored();
}

TEST_F(Terminal, BytesReadAheadWhilePollingAreServedInOrder) {
    StartProbe("typeahead");
    ASSERT_TRUE(probe.Write("xhello\r"));
    ASSERT_TRUE(probe.WaitFor("KEY 120 LINE[hello]")) << probe.Output();
    EXPECT_EQ(probe.WaitExit().code, 0);
    ExpectRestored();
}

TEST_F(Terminal, AllocationSeamFromTheEnvironment) {
    // The probe's first use of the allocator reads the variable.
    ASSERT_TRUE(probe.Start(CONSOLE_PROBE_BIN, dir.path().string(),
                            {"CONSOLE_PROBE_MODE=alloc", "PLATFORM_FAIL_ALLOC_AFTER=2"}));
    EXPECT_TRUE(probe.WaitFor("ALLOC 1100")) << probe.Output();
    EXPECT_EQ(probe.WaitExit().code, 0);

    PtyProcess unlimited;
    ASSERT_TRUE(unlimited.Start(CONSOLE_PROBE_BIN, dir.path().string(), {"CONSOLE_PROBE_MODE=alloc"}));
    EXPECT_TRUE(unlimited.WaitFor("ALLOC 1111")) << unlimited.Output();
}

}  // namespace
