// The library on its threads: products and squares the same on every count
// of threads and equal to GMP's, the complex transform the same bit for
// bit, the stop context touched by the calling thread alone, a stop while
// every thread is busy, a key's progress line, and the count as the
// library, the environment and the processors set it.
#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "context.h"
#include "fft_double.h"
#include "gmp_ref.h"
#include "multiprec.h"
#include "platform.h"
#include "platform_testing.h"
#include "progress.h"
#include "support/juggler_run.h"
#include "support/lib_test.h"
#include "tran_kernels.h"

namespace {

const int kCounts[] = {1, 2, 3, 8};

class Threads : public LibTest<0x7468726561647331ULL> {
protected:
    void TearDown() override {
        MuSetThreads(0);
        LibTest::TearDown();
    }
};

std::vector<Mu1Digit> DigitsOf(const MultiSI& X) { return std::vector<Mu1Digit>(X.V, X.V + X.N); }

// Products (y = 0: the square of x) of x by y base digits, from transforms
// of 2^13 points through 2^15 (below the threads) and 2^16 (the first size
// on threads) to 2^20, and one in pieces: the digits at every count are
// those at one thread, which are GMP's.
TEST_F(Threads, ProductsAndSquaresAreTheSameOnEveryCount) {
    struct Case {
        Long x, y;
        bool high;  // digits near the base's top: the largest sums
    };
    const Case cases[] = {{4000, 4000, false},   {8000, 8000, true},     {16000, 16000, false},
                          {16000, 0, true},      {30000, 30000, true},   {30000, 0, false},
                          {300000, 300000, false}, {300000, 0, true},    {20000, 200000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + " x " + std::to_string(c.y));
        MultiSI X, Y;
        RandomMulti(rng, c.x, X, c.high);
        if (c.y > 0) RandomMulti(rng, c.y, Y, c.high);
        MultiSI& B = c.y > 0 ? Y : X;
        MultiSI P(X.N + B.N);
        std::vector<Mu1Digit> first;
        for (int t : kCounts) {
            SCOPED_TRACE(t);
            MuSetThreads(t);
            P.Mul(X, B);
            ASSERT_EQ(MuErr, 0);
            if (t == 1) {
                Mpz x, b, want, got;
                ToMpz(X, x);
                ToMpz(B, b);
                mpz_mul(want, x, b);
                ToMpz(P, got);
                ASSERT_EQ(mpz_cmp(got, want), 0);
                first = DigitsOf(P);
            } else {
                ASSERT_TRUE(DigitsOf(P) == first);
            }
        }
    }
}

// The complex transform with its bit reversal, both ways, below and above
// the threads' sizes: every count gives the same bits.
TEST_F(Threads, ComplexTransformIsTheSameBitForBit) {
    Progress progress(nullptr);
    for (int lg : {15, 16, 19}) {
        const Long nn = Long(1) << lg;
        std::vector<double> start(2 * static_cast<std::size_t>(nn) + 1);
        std::uniform_real_distribution<double> any(-1, 1);
        for (double& d : start) d = any(rng);
        for (int isign : {1, -1}) {
            SCOPED_TRACE(std::to_string(lg) + (isign > 0 ? " forward" : " inverse"));
            std::vector<double> first;
            for (int t : kCounts) {
                MuSetThreads(t);
                std::vector<double> d = start;
                kernel::Four1(d.data(), nn, isign, progress);
                if (t == 1) {
                    first = d;
                } else {
                    EXPECT_EQ(std::memcmp(d.data(), first.data(), d.size() * sizeof(double)), 0) << t;
                }
            }
        }
    }
}

using Clock = std::chrono::steady_clock;

// A stop context that says stop at its k-th check (Check, Poll or
// CheckKey) and counts what it should never see: a call from another
// thread than the one that made it, a check after the stop.
class StopAfter final : public kernel::Progress {
public:
    explicit StopAfter(long k) : left_(k) {}

    bool Check(std::int64_t, std::int64_t) override { return Count(); }
    bool Poll() override { return Count(); }
    bool CheckKey(const char*, std::int64_t, std::int64_t) override { return Count(); }
    bool Stopped() const override {
        Note();
        return stopped_;
    }
    void NoteKey(const char*, std::int64_t, std::int64_t) override { Note(); }
    std::ostream& Trace() override {
        Note();
        return std::cerr;
    }
    void* Alloc(std::size_t bytes, const char*) override {
        Note();
        return std::calloc(bytes, 1);
    }
    void* AllocScratch(std::size_t bytes, const char*) override {
        Note();
        return std::malloc(bytes);
    }
    void Free(void* block) override {
        Note();
        std::free(block);
    }

    long checks = 0, afterStop = 0;
    Clock::time_point stoppedAt;
    mutable std::atomic<long> foreign{0};

private:
    void Note() const {
        if (std::this_thread::get_id() != owner_) foreign.fetch_add(1);
    }
    bool Count() {
        Note();
        ++checks;
        if (stopped_) {
            ++afterStop;
        } else if (--left_ == 0) {
            stopped_ = true;
            stoppedAt = Clock::now();
        }
        return stopped_;
    }

    long left_;
    bool stopped_ = false;
    std::thread::id owner_ = std::this_thread::get_id();
};

// A transform of 2^22 points on eight threads, the complex one with its bit
// reversal and the products' both ways, stopped at each of its first four
// checks (the caller's checks come at the ends of its chunks, whose number
// varies from run to run, and at the end of each of the four phases, which
// every run has): it returns within a fraction of a second of the stop,
// checks no more, and no worker ever calls the context.
TEST_F(Threads, StopWhileEveryThreadIsBusyReturnsPromptly) {
    MuSetThreads(8);
    const Long nn = Long(1) << 22;
    std::vector<double> d(2 * static_cast<std::size_t>(nn) + 1, 1.0);
    const auto transforms = {+[](double* p, Long n, kernel::Progress& c) { kernel::Four1(p, n, 1, c); },
                             +[](double* p, Long n, kernel::Progress& c) { kernel::RealFtRev(p, n, 1, c); },
                             +[](double* p, Long n, kernel::Progress& c) { kernel::RealFtRev(p, n, -1, c); }};
    for (auto transform : transforms) {
        StopAfter whole(-1);
        transform(d.data(), nn, whole);
        EXPECT_EQ(whole.foreign, 0);
        ASSERT_GE(whole.checks, 4);
        for (long k : {1L, 2L, 3L, 4L}) {
            SCOPED_TRACE(k);
            StopAfter stop(k);
            transform(d.data(), nn, stop);
            const double late = std::chrono::duration<double>(Clock::now() - stop.stoppedAt).count();
            EXPECT_TRUE(stop.Stopped());
            EXPECT_EQ(stop.afterStop, 0);
            EXPECT_EQ(stop.foreign, 0);
            EXPECT_LT(late, 0.25);
        }
    }
}

// A product stopped in its transform reports the stop: nothing written.
TEST_F(Threads, ProductStoppedOnThreadsReportsTheStop) {
    MuSetThreads(8);
    MultiSI X, Y;
    RandomMulti(rng, 600000, X);
    RandomMulti(rng, 600000, Y);
    std::vector<Mu1Digit> out(1200000);
    StopAfter whole(-1);
    ASSERT_GT(kernel::MulTransform(out.data(), 1200000, X.V, X.N, Y.V, Y.N, whole), 0);
    // Half way through the checks of the whole product: past the
    // conversions of the operands, which run on the threads too.
    ASSERT_GT(whole.checks, 20);
    StopAfter stop(whole.checks / 2);
    EXPECT_EQ(kernel::MulTransform(out.data(), 1200000, X.V, X.N, Y.V, Y.N, stop), 0);
    EXPECT_EQ(stop.afterStop, 0);
    EXPECT_EQ(stop.foreign, 0);
}

// A key typed while the threads are busy gives one line, from the calling
// thread, with a label of the transform's own.
TEST_F(Threads, KeyDuringAThreadedTransformGivesOneLine) {
    platform::testing::ScriptedConsole con;
    MuSetThreads(8);
    const Long nn = Long(1) << 18;
    std::vector<double> d(2 * static_cast<std::size_t>(nn) + 1, 1.0);
    Progress progress(nullptr);
    for (long at : {1L, 2L, 4L}) {
        con.ClearOutput();
        con.QueueKey('k', con.Polls() + at);
        kernel::Four1(d.data(), nn, 1, progress);
        EXPECT_TRUE(std::regex_match(
            con.Output(), std::regex("four1: (bit-reversal section, i = [0-9]+|istep = [0-9]+) of 524288\n")))
            << con.Output();
    }
    EXPECT_EQ(MuAbort, 0);
}

// MuSetThreads takes 1 ... MuMaxThreads; any other count is the default.
TEST_F(Threads, SetCountsAndTheDefault) {
    MuSetThreads(0);
    const int fallback = MuThreads();
    EXPECT_GE(fallback, 1);
    for (int n : {1, 5, MuMaxThreads}) {
        MuSetThreads(n);
        EXPECT_EQ(MuThreads(), n);
    }
    for (int n : {0, -3, MuMaxThreads + 1}) {
        MuSetThreads(n);
        EXPECT_EQ(MuThreads(), fallback) << n;
    }
}

#ifdef THREADS_PROBE_BIN
// The count a fresh program starts with, under MULTIPREC_THREADS (when not
// empty) and the processors it may run on (when not 0).
int ProbedCount(const std::string& value, int processors) {
    juggler_run::RunDir dir;
    juggler_run::RunOptions options;
    if (!value.empty()) options.env = {"MULTIPREC_THREADS=" + value};
    if (processors > 0) {
        options.inChild = [processors] {
            cpu_set_t set;
            CPU_ZERO(&set);
            for (int c = 0; c < processors; ++c) CPU_SET(c, &set);
            sched_setaffinity(0, sizeof set, &set);
        };
    }
    const juggler_run::PipedRun run = juggler_run::RunPiped(THREADS_PROBE_BIN, dir, "", options);
    EXPECT_EQ(run.status, 0) << run.err;
    return std::atoi(run.console.c_str());
}

TEST(ThreadsDefault, EnvironmentElseTheProcessorsOfTheProcess) {
    const int some = platform::AvailableProcessors() >= 2 ? 2 : 1;
    EXPECT_EQ(ProbedCount("", 0), platform::AvailableProcessors());
    EXPECT_EQ(ProbedCount("", some), some);
    for (const char* good : {"1", "3", "12", "256", "007"})
        EXPECT_EQ(ProbedCount(good, some), std::atoi(good)) << good;
    // Ignored: the count is the processors'.
    for (const char* bad : {"0", "257", "1000", "-2", "+3", "3x", " 3", "abc", "99999999999"})
        EXPECT_EQ(ProbedCount(bad, some), some) << bad;
}
#endif

}  // namespace
