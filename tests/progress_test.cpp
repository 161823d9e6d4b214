// The stop context: its progress lines, its stop on an abort or a failed
// allocation, and the seam that stops a kernel at its k-th check.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "gmp_ref.h"
#include "mul_internal.h"
#include "platform_testing.h"
#include "progress.h"
#include "tran_kernels.h"

namespace {

class ProgressTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitMulti();
        MuErrRep = 1;
    }
    void TearDown() override {
        Progress::StopAtCheck(0);
        platform::testing::FailAllocationsAfter(-1);
        MuErr = 0;
        MuAbort = 0;
        KeyHit = 0;
    }
};

TEST_F(ProgressTest, KeyGivesOneLineInEitherForm) {
    struct Case {
        Progress::Line line;
        const char* want;
    };
    const Case cases[] = {
        {Progress::Line::kPercent, "Step: 33 Percent done\n"},
        {Progress::Line::kCount, "Step: 1 of 3\n"},
    };
    for (const Case& c : cases) {
        platform::testing::ScriptedConsole con;
        con.QueueKey('p', 0);
        Progress progress("Step: ", c.line);
        EXPECT_FALSE(progress.Check(1, 3));
        EXPECT_FALSE(progress.Check(2, 3));
        EXPECT_EQ(con.Output(), c.want);
        EXPECT_EQ(KeyHit, 0);
    }
}

TEST_F(ProgressTest, OperatorAbortStopsWithoutALine) {
    platform::testing::ScriptedConsole con;
    con.QueueKey(27, 1);
    con.QueueKey(27, 1000000);  // taken by the menu
    Progress progress("Step: ");
    EXPECT_FALSE(progress.Check(1, 4));
    EXPECT_TRUE(progress.Check(2, 4));
    EXPECT_TRUE(progress.Stopped());
    EXPECT_EQ(con.Output().find("Percent"), std::string::npos);
}

TEST_F(ProgressTest, FailedAllocationIsReportedOnceAndStops) {
    for (bool scratch : {false, true}) {
        platform::testing::ScriptedConsole con;
        MuErr = 0;
        Progress progress("Step: ");
        platform::testing::FailAllocationsAfter(0);
        void* none = scratch ? progress.AllocScratch(64, "Step: not enough memory")
                             : progress.Alloc(64, "Step: not enough memory");
        platform::testing::FailAllocationsAfter(-1);
        EXPECT_EQ(none, nullptr);
        EXPECT_EQ(con.Output(), "Step: not enough memory\n");
        EXPECT_EQ(MuErr, 1);
        EXPECT_TRUE(progress.Stopped());
        EXPECT_TRUE(progress.Check(1, 2));
        EXPECT_EQ(MuAbort, 0);  // a failure is not an abort
    }
    Progress progress("Step: ");

    void* block = progress.Alloc(64, "unused");
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(static_cast<unsigned char*>(block)[i], 0);
    Progress::Release(block);
}

// The check of the transform tests for a key first: one key test a check
// while none is waiting, the count line on a key, no line on an abort, and
// from then on every check stops.
TEST_F(ProgressTest, KeyFirstCheckCostsOneKeyTestAndWritesTheCountLine) {
    {
        platform::testing::ScriptedConsole con;
        con.QueueKey('p', 3);
        Progress progress(nullptr);
        for (int i = 1; i <= 3; ++i) EXPECT_FALSE(progress.CheckKey("four1: i = ", i, 9));
        EXPECT_EQ(con.Polls(), 3);
        EXPECT_FALSE(progress.CheckKey("four1: i = ", 4, 9));
        EXPECT_FALSE(progress.CheckKey("four1: i = ", 5, 9));
        EXPECT_EQ(con.Output(), "four1: i = 4 of 9\n");
        EXPECT_EQ(KeyHit, 0);
    }
    {
        platform::testing::ScriptedConsole con;
        con.QueueKey(27, 1);
        con.QueueKey(27, 1000000);  // taken by the menu
        Progress progress(nullptr);
        EXPECT_FALSE(progress.CheckKey("four1: i = ", 1, 9));
        EXPECT_TRUE(progress.CheckKey("four1: i = ", 2, 9));
        EXPECT_EQ(con.Output().find(" of "), std::string::npos) << con.Output();
        const long polls = con.Polls();
        EXPECT_TRUE(progress.CheckKey("four1: i = ", 3, 9));
        EXPECT_EQ(con.Polls(), polls + 1);
    }
    MuAbort = 0;
    platform::testing::ScriptedConsole con;
    Progress progress(nullptr);
    Progress::StopAtCheck(2);
    EXPECT_FALSE(progress.CheckKey("four1: i = ", 1, 9));
    EXPECT_TRUE(progress.CheckKey("four1: i = ", 2, 9));
    EXPECT_EQ(MuAbort, 1);
    EXPECT_EQ(con.Polls(), 1);  // the seam fired before the key test
}

// The allocation note: nothing without a key; on a key the line, even when
// the key aborted (the next check stops); it is not a check of the seam.
TEST_F(ProgressTest, AllocationNoteIsWrittenOnAKeyEvenAfterAnAbort) {
    platform::testing::ScriptedConsole con;
    Progress::StopAtCheck(1);
    Progress(nullptr).NoteKey("vector8: Allocated array[", 1, 100);
    EXPECT_EQ(con.Output(), "");
    EXPECT_EQ(MuAbort, 0);
    Progress::StopAtCheck(0);
    con.QueueKey('x', con.Polls());
    Progress(nullptr).NoteKey("vector8: Allocated array[", 1, 100);
    EXPECT_EQ(con.Output(), "vector8: Allocated array[1..100]\n");
    EXPECT_EQ(KeyHit, 0);

    con.ClearOutput();
    con.QueueKey(27, con.Polls());
    con.QueueKey(27, con.Polls() + 1000000);
    Progress(nullptr).NoteKey("vector8: Allocated array[", 1, 7);
    EXPECT_EQ(MuAbort, 1);
    const std::string out = con.Output();
    EXPECT_NE(out.find("Computation aborted by operator!"), std::string::npos) << out;
    EXPECT_NE(out.find("vector8: Allocated array[1..7]\n"), std::string::npos) << out;
}

// A block the kernel can do without: refused, it comes back null with no
// report, and the context goes on.
TEST_F(ProgressTest, OptionalBlockIsRefusedSilently) {
    platform::testing::ScriptedConsole con;
    MuErr = 0;
    Progress progress("Step: ");
    platform::testing::FailAllocationsAfter(0);
    EXPECT_EQ(progress.AllocScratch(64, nullptr), nullptr);
    EXPECT_EQ(progress.Alloc(64, nullptr), nullptr);
    platform::testing::FailAllocationsAfter(-1);
    EXPECT_EQ(con.Output(), "");
    EXPECT_EQ(MuErr, 0);
    EXPECT_FALSE(progress.Stopped());
    EXPECT_FALSE(progress.Check(1, 2));
}

TEST_F(ProgressTest, SeamStopsAKernelAtItsKthCheckAndDisarms) {
    // The convolution product checks once per row of its shorter operand.
    std::mt19937_64 rng(17);
    MultiSI X, Y, P(300);
    RandomMulti(rng, 200, X);
    RandomMulti(rng, 100, Y);
    platform::testing::ScriptedConsole con;
    Progress::StopAtCheck(5);
    P.MulCon(X, Y);
    EXPECT_EQ(MuAbort, 1);
    EXPECT_EQ(con.Polls(), 4);  // the fifth check stopped before polling
    EXPECT_EQ(P.N, 1);
    EXPECT_EQ(P.V[0], 0);

    MuAbort = 0;
    P.MulCon(X, Y);  // the seam fired once and is disarmed
    EXPECT_EQ(MuAbort, 0);
    Mpz x, y, want, got;
    ToMpz(X, x);
    ToMpz(Y, y);
    mpz_mul(want, x, y);
    ToMpz(P, got);
    EXPECT_EQ(mpz_cmp(got, want), 0);
}

TEST_F(ProgressTest, EveryStopOfAKernelLeavesZeroAndFreesItsScratch) {
    std::mt19937_64 rng(5);
    MultiSI X, Y;
    RandomMulti(rng, 120, X);
    RandomMulti(rng, 100, Y);
    platform::testing::ScriptedConsole con;
    for (long k = 1; k <= 100; ++k) {  // one check per row of the shorter operand
        MuAbort = 0;
        MultiSI P(220);
        const std::size_t live = platform::LiveBytes();
        Progress::StopAtCheck(k);
        P.MulCon(X, Y);
        EXPECT_EQ(MuAbort, 1) << k;
        EXPECT_TRUE(P.N == 1 && P.V[0] == 0 && P.S == 0) << k;
        EXPECT_EQ(platform::LiveBytes(), live) << k;
    }

    // The one-digit division polls once: stopped, it leaves zero; the
    // remainder alone leaves the number as it was and a zero remainder.
    MuAbort = 0;
    MultiSI U;
    U.SetTo(X);
    Progress::StopAtCheck(1);
    U.RDiv1(3);
    EXPECT_EQ(MuAbort, 1);
    EXPECT_TRUE(U.N == 1 && U.V[0] == 0);
    MuAbort = 0;
    float R1 = 5;
    Progress::StopAtCheck(1);
    X.Mod1(3, R1);
    EXPECT_EQ(MuAbort, 1);
    EXPECT_EQ(R1, 0);
    EXPECT_EQ(X.N, 120);
    EXPECT_TRUE(con.Output().empty());
}

// A power, a gcd and a factorial stopped at any of their checks (their own
// and their products') give zero and keep no memory; past the last check
// they give the true result.
TEST_F(ProgressTest, AStopAtAnyCheckOfPowerGcdOrFactorialGivesZero) {
    std::mt19937_64 rng(9);
    MultiSI B, X, Y, E, F;
    RandomMulti(rng, 30, B);
    RandomMulti(rng, 300, X);
    RandomMulti(rng, 290, Y);
    E.SetTo1(50);
    F.SetTo1(3000);
    Mpz b, x, y, want[3];
    ToMpz(B, b);
    ToMpz(X, x);
    ToMpz(Y, y);
    mpz_pow_ui(want[0], b, 50);
    mpz_gcd(want[1], x, y);
    mpz_fac_ui(want[2], 3000);
    const std::function<void(MultiSI&)> runs[3] = {
        [&](MultiSI& R) { R.PowMB(B, E); },
        [&](MultiSI& R) { R.GCD(X, Y); },
        [&](MultiSI& R) { R.FacMB(F); },
    };
    MuErrRep = 0;
    platform::testing::ScriptedConsole con;
    for (int c = 0; c < 3; ++c) {
        long stops = 0;
        for (long k = 1; k < 5000; ++k) {
            MuAbort = 0;
            const std::size_t live = platform::LiveBytes();
            Mpz got;
            {
                MultiSI R(2000);
                Progress::StopAtCheck(k);
                runs[c](R);
                Progress::StopAtCheck(0);
                ToMpz(R, got);
            }
            EXPECT_EQ(platform::LiveBytes(), live) << c << " at check " << k;
            if (MuAbort == 0) {
                EXPECT_EQ(mpz_cmp(got, want[c]), 0) << c;
                break;
            }
            EXPECT_EQ(mpz_sgn(got.get()), 0) << c << " at check " << k;
            ++stops;
        }
        EXPECT_GT(stops, 10) << c;
    }
    EXPECT_EQ(MuErr, 0);
}

// A transform product stopped at any of its checks (the conversions', the
// transforms' and the storing's) leaves zero, keeps no memory, writes
// nothing and is no error; past the last check it is the true product.
// Whole, square, in pieces, and in pieces into an operand (through a
// temporary).
TEST_F(ProgressTest, AStopAtAnyCheckOfATransformProductGivesZero) {
    struct Case {
        Long xn, yn;
        bool square, intoOperand;
    };
    const Case cases[] = {
        {3000, 3000, false, false},
        {3000, 3000, true, false},
        {10000, 26810, false, false},
        {10000, 26810, false, true},
    };
    ASSERT_GT(kernel::PlanPieces(10000, 26810, 7).pieces, 1);
    std::mt19937_64 rng(31);
    MuErrRep = 0;
    platform::testing::ScriptedConsole con;
    for (const Case& c : cases) {
        MultiSI X, Y;
        RandomMulti(rng, c.xn, X);
        RandomMulti(rng, c.yn, Y);
        Mpz x, y, want;
        ToMpz(X, x);
        ToMpz(Y, y);
        mpz_mul(want, x, c.square ? x : y);
        long stops = 0;
        for (long k = 1; k < 2000; ++k) {
            MuAbort = 0;
            const std::size_t live = platform::LiveBytes();
            Mpz got;
            {
                MultiSI P(c.xn + c.yn);
                if (c.intoOperand) P.SetTo(X);
                Progress::StopAtCheck(k);
                P.MulTran(c.intoOperand ? P : X, c.square ? X : Y);
                Progress::StopAtCheck(0);
                ToMpz(P, got);
            }
            EXPECT_EQ(platform::LiveBytes(), live) << c.yn << " at check " << k;
            if (MuAbort == 0) {
                EXPECT_EQ(mpz_cmp(got, want), 0) << c.yn;
                break;
            }
            EXPECT_EQ(mpz_sgn(got.get()), 0) << c.yn << " at check " << k;
            ++stops;
        }
        EXPECT_GT(stops, 5) << c.yn;
    }
    EXPECT_EQ(MuErr, 0);
    EXPECT_EQ(con.Output(), "");
}

// The schoolbook division checks once per quotient digit: stopped at any of
// them, quotient and remainder are zero, the divisor keeps its value (its
// scaling undone) and no memory is kept; one check further, both are exact.
TEST_F(ProgressTest, AStopAtAnyCheckOfTheSchoolbookDivisionGivesZero) {
    std::mt19937_64 rng(77);
    MultiSI U, D;
    RandomMulti(rng, 150, U);
    RandomMulti(rng, 40, D);
    D.V[39] = 123;  // a small top digit: the divisor is scaled
    Mpz u, d, wantQ, wantR;
    ToMpz(U, u);
    ToMpz(D, d);
    mpz_tdiv_qr(wantQ, wantR, u, d);
    platform::testing::ScriptedConsole con;
    const long checks = 150 - 40 + 1;
    for (long k = 1; k <= checks + 1; ++k) {
        MuAbort = 0;
        const std::size_t live = platform::LiveBytes();
        Mpz q, r, dAfter;
        {
            MultiSI Q(10), R(10);
            Progress::StopAtCheck(k);
            IpDivSlow(U, D, Q, R);
            Progress::StopAtCheck(0);
            ToMpz(Q, q);
            ToMpz(R, r);
        }
        ToMpz(D, dAfter);
        EXPECT_EQ(mpz_cmp(dAfter, d), 0) << k;
        EXPECT_EQ(platform::LiveBytes(), live) << k;
        EXPECT_EQ(MuAbort, k <= checks ? 1 : 0) << k;
        if (k <= checks) {
            EXPECT_TRUE(mpz_sgn(q.get()) == 0 && mpz_sgn(r.get()) == 0) << k;
        } else {
            EXPECT_TRUE(mpz_cmp(q, wantQ) == 0 && mpz_cmp(r, wantR) == 0);
        }
    }
    EXPECT_EQ(con.Output(), "");
}

}  // namespace
