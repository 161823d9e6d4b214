// Storage of numbers, the globals block, the error reports and the clock.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform_testing.h"
#include "gmp_ref.h"
#include "support/temp_dir.h"

namespace {

// Runs the number storage, the globals block, the error reports and the clock against a scripted
// platform. InitMulti runs before each fixture test, so a body starts with MuErr clear, MuErrRep
// set and both files closed. Tests then make allocation fail, by a limit or by exhausting memory,
// and judge the result by the number's fields, the live byte count, MuErr and the captured console
// text. TearDown lifts the allocation limit and drops the scripted clock, so neither reaches the
// next test.
class StorageTest : public ::testing::Test {
protected:
    void SetUp() override { InitMulti(); }
    void TearDown() override {
        platform::testing::FailAllocationsAfter(-1);
        platform::testing::SetClock({});
    }
    platform::testing::ScriptedConsole console;
};

// Takes all the memory the allocator will hand out, down to less than a
// megabyte, so that a large request fails while a few digits still succeed.
// The blocks are mapped and never touched, so they cost no real memory.
class Ballast {
public:
    Ballast() {
        // Each size is requested until it is refused, then halved, so a few huge blocks take most
        // of the space. The last refusal is at 2^20 bytes, which is why the requests of about
        // 4000000 bytes in the tests below must fail.
        for (std::size_t size = std::size_t{1} << 46; size >= (std::size_t{1} << 20); size /= 2) {
            while (void* block = platform::AllocZero(size)) blocks_.push_back(block);
        }
    }
    ~Ballast() {
        for (void* block : blocks_) platform::Free(block);
    }

private:
    std::vector<void*> blocks_;
};


std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Digits go in lowest first, in base 10^7: {1, 2, 3} is 3 * 10^14 + 2 * 10^7 + 1. The sign is left
// alone and nothing is normalised, so a test can build a number with leading zero digits. NMax
// must succeed, since V is written without a check.
void SetDigits(MultiSI& X, std::vector<float> digits) {
    X.NMax(static_cast<Long>(digits.size()));
    for (std::size_t i = 0; i < digits.size(); ++i) X.V[i] = digits[i];
    X.N = static_cast<Long>(digits.size());
}

TEST_F(StorageTest, ConstructionWithACapacityGivesZeroAndAllocatesOneDigitMore) {
    struct Case {
        Long request, capacity;
    } cases[] = {{0, 0}, {1, 1}, {5, 5}, {-3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        const std::size_t before = platform::LiveBytes();
        {
            MultiSI x(c.request);
            // An element takes 4 bytes and there is one beyond the capacity: a request of 5 gives
            // 24 bytes, and -3 counts as 0 and still gives 4.
            EXPECT_EQ(platform::LiveBytes() - before, 4u * (c.capacity + 1));
            ASSERT_NE(x.V, nullptr);
            EXPECT_EQ(x.M, c.capacity);
            EXPECT_EQ(x.N, 1);
            EXPECT_EQ(x.S, 0);
            // The bound is inclusive because the extra element V[M] must be zero too.
            for (Long i = 0; i <= x.M; ++i) EXPECT_EQ(x.V[i], 0);
        }
        EXPECT_EQ(platform::LiveBytes(), before);
    }
    MultiSI e;
    EXPECT_EQ(e.V, nullptr);
    EXPECT_EQ(e.N, 0);
    EXPECT_EQ(e.M, 0);
    EXPECT_EQ(e.S, 0);
    EXPECT_EQ(console.Output(), "");
    EXPECT_EQ(MuErr, 0);
}

TEST_F(StorageTest, CapacityIsClampedToTheLargestNumber) {
    const std::size_t before = platform::LiveBytes();
    MultiSI x(1000000000);
    EXPECT_EQ(x.M, 500000000);
    // The unsigned factors matter: 2000000004 does not fit a signed 32-bit int.
    EXPECT_EQ(platform::LiveBytes() - before, 4u * 500000001u);
    x.NMax(2000000000);
    EXPECT_EQ(x.M, 500000000);
    x.NMax(0);
    EXPECT_EQ(platform::LiveBytes(), before);
    EXPECT_EQ(MuErr, 0);
}

TEST_F(StorageTest, FailedConstructionReportsTheClampedSizeAndFallsBackToOneDigit) {
    TempDir dir;
    LogF.open(dir.path() / "log");
    // With Echo set the byte count also goes to the log. The message does not, as the log's
    // content at the end shows.
    Echo = 1;
    {
        Ballast ballast;
        MultiSI x(1000000000);
        EXPECT_EQ(console.Output(), "Insufficient memory for Multi-precision number\nneed 2000000004\n");
        EXPECT_EQ(MuErr, 1);
        ASSERT_NE(x.V, nullptr);
        EXPECT_EQ(x.M, 1);
        EXPECT_TRUE(x.ZTest());
        EXPECT_EQ(x.S, 0);

        // Without the report flag the message goes, the byte count stays.
        console.ClearOutput();
        MuErrRep = 0;
        // Echo is off before y is made, so its byte count of 4 * (999999 + 1) stays out of the
        // log.
        Echo = 0;
        MultiSI y(999999);
        EXPECT_EQ(console.Output(), "need 4000000\n");
    }
    // Closing flushes the stream, so ReadFile sees the whole text.
    LogF.close();
    EXPECT_EQ(ReadFile(dir.path() / "log"), "need 2000000004\n");
}

TEST_F(StorageTest, ConstructionWithNoMemoryAtAllLeavesAnEmptyNumberThatRecovers) {
    platform::testing::FailAllocationsAfter(0);
    MultiSI x(10);
    EXPECT_EQ(MuErr, 1);
    EXPECT_EQ(x.V, nullptr);
    EXPECT_EQ(x.N, 0);
    EXPECT_EQ(x.M, 0);
    x.Clear();  // still no memory: stays empty, no crash
    EXPECT_EQ(x.V, nullptr);

    platform::testing::FailAllocationsAfter(-1);
    // Clear on an empty number allocates, so the same object is usable again once memory is back.
    x.Clear();
    ASSERT_NE(x.V, nullptr);
    EXPECT_TRUE(x.ZTest());
    // y must get its storage before the limit returns, so that z's is the only allocation to fail.
    MultiSI y(3);
    y.SetTo1(42);
    MultiSI z;
    platform::testing::FailAllocationsAfter(0);
    z.SetTo(y);  // no storage can be had: reported, nothing written
    EXPECT_EQ(z.V, nullptr);
    EXPECT_EQ(z.N, 0);
}

TEST_F(StorageTest, NMaxResizesKeepingTheLowDigits) {
    // Growing keeps the value; the new digits are zero.
    MultiSI x;
    SetDigits(x, {1, 2, 3});
    x.S = 1;
    // Kept only to compare addresses; the old vector may be gone after NMax.
    VPtr old = x.V;
    x.NMax(10);
    EXPECT_NE(x.V, old);
    EXPECT_EQ(x.M, 10);
    EXPECT_EQ(RefDecimal(x), "-300000020000001");
    for (Long i = 3; i <= 10; ++i) EXPECT_EQ(x.V[i], 0);

    // The same capacity changes nothing.
    old = x.V;
    x.NMax(10);
    EXPECT_EQ(x.V, old);

    // Shrinking cuts to the low digits without normalising or reporting.
    MultiSI y;
    // The cut to two digits leaves {1, 0}. N stays 2 although the top digit is zero, so a caller
    // must call Norm itself.
    SetDigits(y, {1, 0, 3, 4});
    y.NMax(2);
    EXPECT_EQ(y.M, 2);
    EXPECT_EQ(y.N, 2);
    EXPECT_EQ(y.V[0], 1);
    EXPECT_EQ(y.V[1], 0);
    EXPECT_EQ(MuErr, 0);
    EXPECT_EQ(console.Output(), "");

    // Below one digit the vector is released and the sign stays.
    for (Long request : {0, -7}) {
        MultiSI z(4);
        z.SetTo1(-9);
        const std::size_t before = platform::LiveBytes();
        z.NMax(request);
        // Capacity 4 plus the extra element, at 4 bytes each, is 20 bytes given back.
        EXPECT_EQ(platform::LiveBytes(), before - 4 * 5);
        EXPECT_EQ(z.V, nullptr);
        EXPECT_EQ(z.N, 0);
        EXPECT_EQ(z.M, 0);
        EXPECT_EQ(z.S, 1);
        // The first storage of an empty number is a zero, sign included.
        z.NMax(3);
        EXPECT_TRUE(z.ZTest());
        EXPECT_EQ(z.S, 0);
        EXPECT_EQ(z.M, 3);
    }
}

TEST_F(StorageTest, NMaxThatCannotGetMemoryKeepsTheNumber) {
    MultiSI x;
    SetDigits(x, {7, 8, 9});
    VPtr old = x.V;
    {
        Ballast ballast;
        x.NMax(1000000);
    }
    EXPECT_EQ(console.Output(), "Insufficient memory for Multi-precision number\nneed 4000004\n");
    EXPECT_EQ(MuErr, 1);
    EXPECT_EQ(x.V, old);
    EXPECT_EQ(x.M, 3);
    EXPECT_EQ(x.N, 3);
    EXPECT_EQ(RefDecimal(x), "900000080000007");
}

TEST_F(StorageTest, SetToCopiesTheMagnitudeAndTruncatesWithAReport) {
    MultiSI x;
    SetDigits(x, {11, 22, 33});
    x.S = 1;

    MultiUI e;  // an empty number gets exactly the room it needs
    e.SetTo(x);
    EXPECT_EQ(e.M, 3);
    EXPECT_EQ(e.N, 3);
    EXPECT_EQ(e.V[2], 33);

    // Capacity 2 means elements V[0] to V[2], so writing V[2] is within the storage though it is
    // no digit of s.
    MultiSI s(2);
    s.V[2] = 99;  // the extra element is not touched
    s.SetTo(x);
    EXPECT_EQ(console.Output(), "SetTo overflow, continuing...\n");
    EXPECT_EQ(MuErr, 1);
    EXPECT_EQ(s.N, 2);
    EXPECT_EQ(s.V[0], 11);
    EXPECT_EQ(s.V[1], 22);
    EXPECT_EQ(s.V[2], 99);
    EXPECT_EQ(s.S, 1);

    MuErr = 0;
    MuErrRep = 0;
    console.ClearOutput();
    // MuErrRep silences only the text; the truncation still sets MuErr.
    s.SetTo(x);
    EXPECT_EQ(MuErr, 1);
    EXPECT_EQ(console.Output(), "");

    // Digits above the copied ones stay as they were.
    MultiSI big;
    SetDigits(big, {5, 5, 5, 5});
    big.SetTo(x);
    EXPECT_EQ(big.N, 3);
    EXPECT_EQ(big.V[3], 5);
}

TEST_F(StorageTest, SetToOfTheSameVectorChangesNothing) {
    MultiSI x;
    SetDigits(x, {4, 5, 6});
    x.SetTo(x);
    EXPECT_EQ(RefDecimal(x), "600000050000004");

    MultiSI view;  // a header sharing x's digits, with other fields
    view.N = 1;
    view.M = x.M;
    view.V = x.V;
    view.S = 0;
    // If SetTo copied the fields here, x.N would become 1. A shared vector makes it return with x
    // unchanged.
    x.SetTo(view);
    EXPECT_EQ(x.N, 3);
    // Without this the destructors of view and x would both release the same vector.
    view.V = nullptr;
}

TEST_F(StorageTest, NormDropsLeadingZeroDigits) {
    struct Case {
        std::vector<float> digits;
        Long n;
    } cases[] = {
        {{0, 0, 5, 0, 0}, 3},
        {{0, 0, 0}, 1},
        {{7}, 1},
        {{0, 3}, 2},
    };
    for (const Case& c : cases) {
        MultiSI x;
        SetDigits(x, c.digits);
        x.S = 1;
        x.Norm();
        EXPECT_EQ(x.N, c.n);
        EXPECT_EQ(x.S, x.ZTest() ? 0 : 1);  // zero is never negative
    }
    MultiUI u(4);
    u.V[0] = 6;
    // A count of zero is repaired to the number zero: N becomes 1 and the stale 6 is overwritten.
    u.N = 0;
    u.Norm();
    EXPECT_EQ(u.N, 1);
    EXPECT_EQ(u.V[0], 0);
}

// T is destroyed on return, so HandOver must keep that destructor from freeing the vector the
// result now owns.
MultiSI ReturnedByValue(float d) {
    MultiSI T(3);
    T.SetTo1(d);
    return MultiSI::HandOver(T);
}

TEST_F(StorageTest, HandOverGivesTheVectorToTheReturnedNumber) {
    const std::size_t before = platform::LiveBytes();
    {
        MultiSI r = ReturnedByValue(-5);
        EXPECT_EQ(ProtV, nullptr);
        // One vector of 3 + 1 elements is 16 bytes, so no second copy is left alive.
        EXPECT_EQ(platform::LiveBytes() - before, 16u);
        EXPECT_EQ(r.M, 3);
        EXPECT_EQ(RefDecimal(r), "-5");
        MultiSI q;
        q.SetTo1(1);  // a number used after the hand-over frees as usual
    }
    EXPECT_EQ(platform::LiveBytes(), before);
}

TEST_F(StorageTest, InitMultiSetsTheGlobalsBlock) {
    // SetUp has already set the defaults, so they are spoiled first; otherwise the checks would
    // pass even if InitMulti wrote nothing.
    MuErr = 1;
    MuAbort = 1;
    SoftAbort = 1;
    KeyHit = 1;
    MuTot = 12;
    TracN = Trace = 4;
    TempDir dir;
    Disk.open(dir.path() / "disk");
    LogF.open(dir.path() / "log");
    // The clock must be scripted before InitMulti, which takes the first reading.
    platform::testing::SetClock([] { return platform::TimeOfDay{1, 2, 3, 45}; });
    InitMulti();

    EXPECT_EQ(Base, 1e7);
    EXPECT_EQ(MaxDigit, 9999999.0f);
    EXPECT_EQ(BaseSq, 1e14);
    EXPECT_EQ(BSMB, 99999990000000.0);
    EXPECT_NEAR(static_cast<double>(Pi), 3.14159265358979323846, 1e-15);
    EXPECT_EQ(Pi2, Pi + Pi);
    EXPECT_EQ(MuErr, 0);
    EXPECT_EQ(MuErrRep, 1);
    EXPECT_EQ(MuAbort, 0);
    EXPECT_EQ(SoftAbort, 0);
    EXPECT_EQ(KeyHit, 0);
    EXPECT_EQ(KeyCh, ' ');
    EXPECT_EQ(Echo, 0);
    EXPECT_EQ(MuDpG, 5);
    EXPECT_EQ(MuLenD, 21);
    EXPECT_EQ(MMax, 500000000);
    EXPECT_EQ(TracN, 0);
    EXPECT_EQ(Trace, 0);
    EXPECT_EQ(ShortN, 0);
    EXPECT_EQ(DiagOn, 0);
    EXPECT_EQ(MuMaxW, 65);
    EXPECT_EQ(MuTot, 0);
    EXPECT_EQ(ProtV, nullptr);
    EXPECT_FALSE(Disk.is_open());
    EXPECT_FALSE(LogF.is_open());
    // The first reading counts as a roll-over past midnight.
    EXPECT_EQ(DosDays, 1);
    // One day for the roll-over, then 01:02:03 and 45 hundredths of a second.
    const double reading = 86400 + 3600 + 120 + 3 + 0.45;
    EXPECT_DOUBLE_EQ(TV0, reading);
    EXPECT_EQ(TV1, TV0);
    EXPECT_EQ(TV2, TV0);
    EXPECT_EQ(TV3, TV0);
    EXPECT_EQ(DosClockP, TV0);
}

TEST_F(StorageTest, TheModulusExistsBeforeMainAsAOneDigitZero) {
    ASSERT_NE(MuMB.V, nullptr);
    EXPECT_EQ(MuMB.M, 1);
    EXPECT_TRUE(MuMB.ZTest());
    EXPECT_EQ(MuMB.S, 0);
}

TEST_F(StorageTest, ClockCountsDaysAcrossMidnight) {
    platform::TimeOfDay now{23, 59, 59, 50};
    // Captured by reference, so assigning to now moves the clock. TearDown must drop the function,
    // because now is gone by then.
    platform::testing::SetClock([&now] { return now; });
    InitMulti();
    const double before = DosClock();
    now = {0, 0, 0, 20};
    const double after = DosClock();
    // From 23:59:59.50 to 00:00:00.20 is 0.7 seconds; the smaller reading adds a day, taking
    // DosDays from 1 to 2.
    EXPECT_NEAR(after - before, 0.7, 1e-9);
    EXPECT_EQ(DosDays, 2);
    // Readings within the same day never go backwards.
    now = {0, 0, 0, 20};
    // An equal reading is no roll-over; only a smaller one adds a day.
    EXPECT_EQ(DosClock(), after);
    now = {12, 0, 0, 0};
    EXPECT_NEAR(DosClock() - after, 12 * 3600 - 0.2, 1e-9);
}

TEST_F(StorageTest, MuWriteErrSetsTheFlagAndPrintsOnlyWhenAsked) {
    MuWriteErr("Something failed, continuing...");
    EXPECT_EQ(MuErr, 1);
    EXPECT_EQ(console.Output(), "Something failed, continuing...\n");
    MuErrRep = 0;
    MuErr = 0;
    MuWriteErr("quiet");
    EXPECT_EQ(MuErr, 1);
    EXPECT_EQ(console.Output(), "Something failed, continuing...\n");
    EXPECT_EQ(HeapOk(), 1);
}

// The call ends the process, so EXPECT_EXIT runs it in a child and matches the child's stderr. The
// anchors and escaped dots require exactly these three lines. No fixture is used, hence no
// captured console.
TEST(StorageDeathTest, FatalErrWritesThreeLinesAndExitsWithOne) {
    EXPECT_EXIT(FatalErr("the fault"), ::testing::ExitedWithCode(1),
                "^Fatal run-time error\\.\\.\\.\nthe fault\n\\.\\.\\.now exiting to system\\.\\.\\.\n$");
}

}  // namespace
