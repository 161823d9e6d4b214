// Integer square root: both methods and the dispatcher against GMP, the
// edge values, aliasing, the error reports, progress and abort.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>

#include "support/corrections.h"
#include "support/guarded_buf.h"
#include "newton_kernels.h"
#include "crossovers.h"
#include "internal.h"
#include "platform_testing.h"
#include "gmp_ref.h"
#include "support/lib_test.h"
#include "support/ref_checks.h"

namespace {

class SqrtTest : public LibTest<77001> {};

using RootMethod = void (MultiSI::*)(MultiSI&, MultiSI&);
struct NamedRoot {
    const char* name;
    RootMethod method;
};
const NamedRoot kRootMethods[] = {
    {"SqRtRemSlow", &MultiSI::SqRtRemSlow},
    {"SqRtRemFast", &MultiSI::SqRtRemFast},
    {"SqRtRem", &MultiSI::SqRtRem},
};

void SetToFrom(MultiSI& X, const char* decimal) {
    Mpz z(decimal);
    ToMulti(z, X);
}

TEST_F(SqrtTest, EdgeValues) {
    const char* values[] = {"0", "1", "2", "3", "4", "9999999", "10000000", "99999999999999",
                            "100000000000000", "10000000000000000000000000000",
                            "99999999999999999999999999999999999999999"};
    for (const NamedRoot& m : kRootMethods) {
        for (const char* v : values) {
            Mpz x(v);
            MultiSI X, Y, R;
            ToMulti(x, X);
            (Y.*m.method)(X, R);
            ExpectRoot(x, Y, R, std::string(m.name) + " " + v);
        }
    }
    // The documented figures.
    MultiSI X, Y, R;
    SetToFrom(X, "9999999");
    Y.SqRtRem(X, R);
    EXPECT_EQ(RefDecimal(Y), "3162");
    EXPECT_EQ(RefDecimal(R), "1755");
    SetToFrom(X, "99999999999999");
    Y.SqRtRem(X, R);
    EXPECT_EQ(RefDecimal(Y), "9999999");
    EXPECT_EQ(RefDecimal(R), "19999998");
}

// Random radicands on both sides of every switch: the Newton method's own
// floor (8 digits), the last root whose inverse root is computed without a
// Newton step (28 digits, h = 8) and the first with one (29), the last with
// one step and the first with two (52 / 53), the dispatcher's switch
// (kSqrtFastAbove / kSqrtFastAbove + 1, whatever its value), the last
// remainder formed from the square's low digits and the first from the
// whole square (roots of 1 099 and 1 100 digits), both parities, and
// lengths up to several Newton steps.
TEST_F(SqrtTest, RandomRadicandsMatchGmp) {
    const Long sizes[] = {1,  2,  3,  4,   5,   6,   7,   8,    9,    10,   11,  12,
                          19, 20, 28, 29,  40,  52,  53,  54,  61,  62,  63,  64,  65,
                          66, 67, 129, 130,
                          131, 255, 256, 333, 1000, 2024, 2025, 2197, 2199, 4397, 4399, 5001,
                          kSqrtFastAbove - 1, kSqrtFastAbove, kSqrtFastAbove + 1,
                          kSqrtFastAbove + 2};
    for (Long n : sizes) {
        for (bool high : {false, true}) {
            MultiSI X;
            RandomMulti(rng, n, X, high);
            Mpz x;
            ToMpz(X, x);
            for (const NamedRoot& m : kRootMethods) {
                MultiSI Y, R;
                (Y.*m.method)(X, R);
                ExpectRoot(x, Y, R, std::string(m.name) + " n=" + std::to_string(n));
                Mpz got;
                ToMpz(X, got);
                EXPECT_EQ(mpz_cmp(got, x), 0) << "radicand changed";
            }
        }
    }
    EXPECT_EQ(MuErr, 0);
}

// The dispatcher takes the digit-by-digit root up to kSqrtFastAbove digits
// and the Newton root above it, for the root with its remainder and for the
// root alone: only the Newton root writes its correction count, so a count
// set to -1 beforehand tells which method ran.
TEST_F(SqrtTest, DispatcherSwitchesAtItsConstant) {
    for (Long n : {kSqrtFastAbove - 1, kSqrtFastAbove, kSqrtFastAbove + 1, kSqrtFastAbove + 2}) {
        const bool newton = n > kSqrtFastAbove;
        MultiSI X;
        RandomMulti(rng, n, X, true);
        Mpz x;
        ToMpz(X, x);
        MultiSI Y, R;
        Watched().root = -1;
        Y.SqRtRem(X, R);
        ExpectRoot(x, Y, R, "SqRtRem n=" + std::to_string(n));
        EXPECT_EQ(Watched().root >= 0, newton) << "SqRtRem n=" << n;
        MultiSI Z;
        Watched().root = -1;
        Z.SqRoot(X);
        EXPECT_EQ(Z.Comp(Y), 0) << "SqRoot n=" << n;
        EXPECT_EQ(Watched().root >= 0, newton) << "SqRoot n=" << n;
    }
    EXPECT_EQ(MuErr, 0);
}

// Perfect squares, their predecessors (remainder 2(Y-1), the largest) and
// powers of the base and their neighbours.
TEST_F(SqrtTest, StructuredRadicandsMatchGmp) {
    for (Long yn : {1L, 3L, 6L, 7L, 10L, 25L, 31L, 32L, 33L, 1012L, 1013L, 3000L}) {
        for (bool high : {false, true}) {
            MultiSI Yv;
            RandomMulti(rng, yn, Yv, high);
            Mpz y, sq;
            ToMpz(Yv, y);
            mpz_mul(sq, y, y);
            for (int dv = 0; dv <= 2; ++dv) {
                // Y^2, Y^2 - 1 and Y^2 + 2Y (the largest remainder).
                Mpz x;
                if (dv < 2) {
                    mpz_sub_ui(x, sq, dv);
                } else {
                    mpz_addmul_ui(x, y, 2);
                    mpz_add(x, x, sq);
                }
                for (const NamedRoot& m : kRootMethods) {
                    MultiSI X, Y, R;
                    ToMulti(x, X);
                    (Y.*m.method)(X, R);
                    ExpectRoot(x, Y, R,
                               std::string(m.name) + " Y^2-" + std::to_string(dv) + " yn=" +
                                   std::to_string(yn));
                }
            }
        }
    }
    for (Long k : {1L, 2L, 4L, 11L, 12L, 32L, 33L, 39L, 2024L, 2025L, 4000L}) {
        Mpz bk;
        mpz_ui_pow_ui(bk, 10, 7 * k);
        for (int dv = -1; dv <= 1; ++dv) {
            Mpz x;
            if (dv < 0) {
                mpz_sub_ui(x, bk, 1);
            } else {
                mpz_add_ui(x, bk, dv);
            }
            for (const NamedRoot& m : kRootMethods) {
                MultiSI X, Y, R;
                ToMulti(x, X);
                (Y.*m.method)(X, R);
                ExpectRoot(x, Y, R,
                           std::string(m.name) + " Base^" + std::to_string(k) + "+" +
                               std::to_string(dv));
            }
        }
    }
}

TEST_F(SqrtTest, InPlaceRootOnlyAndAliasedForms) {
    MultiSI X;
    SetToFrom(X, "10000000000000000000000000000");  // 10^28, five digits
    MultiSI R;
    X.RSqRtRem(R);
    EXPECT_EQ(RefDecimal(X), "100000000000000");
    EXPECT_TRUE(R.ZTest());
    MultiSI Z(1);
    Z.SetTo1(99);
    Z.RSqRt();
    EXPECT_EQ(RefDecimal(Z), "9");

    for (Long n : {9L, 3001L}) {
        MultiSI A;
        RandomMulti(rng, n, A);
        Mpz a;
        ToMpz(A, a);
        MultiSI B, C;
        B |= A;
        C.SqRoot(B);  // root only
        Mpz y, r;
        mpz_sqrtrem(y, r, a);
        Mpz got;
        ToMpz(C, got);
        EXPECT_EQ(mpz_cmp(got, y), 0) << "SqRoot " << n;
        B.RSqRt();
        ToMpz(B, got);
        EXPECT_EQ(mpz_cmp(got, y), 0) << "RSqRt " << n;
        // X as the remainder: X is replaced by the remainder.
        MultiSI Xr, Yr;
        Xr |= A;
        Yr.SqRtRem(Xr, Xr);
        ExpectRoot(a, Yr, Xr, "X as remainder " + std::to_string(n));
        // A root with too little storage is enlarged.
        MultiSI Ys(1), Rs(1);
        Ys.SqRtRem(A, Rs);
        ExpectRoot(a, Ys, Rs, "small storage " + std::to_string(n));
    }
    EXPECT_EQ(MuErr, 0);
}

TEST_F(SqrtTest, NegativeAndSharedStorageReport) {
    for (const NamedRoot& m : kRootMethods) {
        for (Long n : {1L, 30L, 2100L}) {
            platform::testing::ScriptedConsole con;
            MuErr = 0;
            MultiSI X, Y, R;
            RandomMulti(rng, n, X);
            X.S = 1;
            (Y.*m.method)(X, R);
            EXPECT_EQ(con.Output(), "Cannot take square root of negative number, continuing...\n")
                << m.name << " " << n;
            EXPECT_EQ(MuErr, 1);
            EXPECT_TRUE(Y.ZTest() && R.ZTest());

            con.ClearOutput();
            MuErr = 0;
            X.S = 0;
            Y |= X;
            const std::string before = RefDecimal(Y);
            (Y.*m.method)(X, Y);
            EXPECT_EQ(con.Output(),
                      "Cannot set same location to both square root and remainder, continuing...\n")
                << m.name;
            EXPECT_EQ(MuErr, 1);
            EXPECT_EQ(RefDecimal(Y), before);
        }
    }
}

TEST_F(SqrtTest, ProgressLineOfDigitByDigitMethod) {
    MultiSI X, Y, R;
    RandomMulti(rng, 200, X);  // n = 100 digit pairs, j = 2 ... 100
    platform::testing::ScriptedConsole con;
    con.QueueKey('a', 49);  // noticed at j = 51
    Y.SqRtRemSlow(X, R);
    EXPECT_EQ(con.Output(), "Integer Square Root: 26 Percent done\n");
    EXPECT_EQ(KeyHit, 0);
}

// Escape, then Escape in the menu: both methods end promptly with root and
// remainder 0.
TEST_F(SqrtTest, AbortGivesZero) {
    struct Case {
        const char* name;
        Long n;
        long atPoll;
    };
    const Case cases[] = {{"slow", 60, 10}, {"fast early", 60000, 5}, {"fast late", 60000, 400}};
    for (const Case& c : cases) {
        MuAbort = 0;
        MultiSI X, Y, R;
        RandomMulti(rng, c.n, X);
        platform::testing::ScriptedConsole con;
        con.QueueKey(27, c.atPoll);
        con.QueueKey(27, c.atPoll + 1000000);
        Y.SqRtRem(X, R);
        EXPECT_EQ(MuAbort, 1) << c.name;
        EXPECT_TRUE(Y.ZTest()) << c.name;
        EXPECT_TRUE(R.ZTest()) << c.name;
    }
}

// The extremes of the radicand's scale, x = X / B^2m: all nines (x just
// below 1) and a top digit 1 over zeros (x = 1 / B^2 with an odd length,
// 1 / B with an even one), with their neighbours, by all three methods.
TEST_F(SqrtTest, AllNinesAndPowersOfTheBase) {
    for (Long n : {7L, 8L, 9L, 63L, 64L, 65L, 66L, 501L, 3001L, 3002L}) {
        Mpz nines, power;
        mpz_ui_pow_ui(power, 10, 7 * (n - 1));
        mpz_ui_pow_ui(nines, 10, 7 * n);
        mpz_sub_ui(nines, nines, 1);
        for (int dv = -1; dv <= 1; ++dv) {
            Mpz a, b;
            mpz_add_ui(a, power, dv + 1);  // B^(n-1), +1, +2
            if (dv < 0) {
                mpz_sub_ui(b, nines, 1);
            } else {
                mpz_sub_ui(b, nines, 0);
            }
            for (Mpz* x : {&a, &b}) {
                for (const NamedRoot& m : kRootMethods) {
                    MultiSI X, Y, R;
                    ToMulti(*x, X);
                    (Y.*m.method)(X, R);
                    ExpectRoot(*x, Y, R, std::string(m.name) + " n=" + std::to_string(n));
                }
            }
        }
    }
}

// |r - B^p / sqrt(x)| < 1.1 for the inverse root, checked exactly as
// (10r - 11)^2 X < 100 B^2(p + m) < (10r + 11)^2 X, at the extremes of x, at
// the precisions around the switch to Newton steps (8 / 9) and around the
// doublings (14, 15, 16, 17, 33, 34, 35, 63, 64, 65), and with more digits
// asked than x has.
TEST_F(SqrtTest, InverseRootWithinItsBound) {
    const Long lengths[] = {1, 2, 3, 8, 9, 40, 41, 300, 301, 2001};
    const Long precisions[] = {1, 2, 7, 8, 9, 10, 14, 15, 16, 17, 18, 33, 34, 35, 63, 64, 65, 500, 1025};
    for (Long xn : lengths) {
        for (int kind = 0; kind < 3; ++kind) {
            MultiSI X;
            RandomMulti(rng, xn, X, kind == 1);
            if (kind == 1) {
                for (Long i = 0; i < xn; ++i) X.V[i] = MaxDigit;
            } else if (kind == 2) {
                for (Long i = 0; i + 1 < xn; ++i) X.V[i] = 0;
                X.V[xn - 1] = 1;
            }
            Mpz x;
            ToMpz(X, x);
            const Long m = (xn + 1) / 2;
            for (Long p : precisions) {
                MultiSI r;
                Progress stop("");
                ASSERT_TRUE(internal::InvSqrtApprox(internal::DigitsOf(X), p, r, stop));
                Mpz rz, lo, hi, target;
                ToMpz(r, rz);
                mpz_mul_ui(lo, rz, 10);
                mpz_add_ui(hi, lo, 11);
                mpz_sub_ui(lo, lo, 11);
                mpz_mul(lo, lo, lo);
                mpz_mul(lo, lo, x);
                mpz_mul(hi, hi, hi);
                mpz_mul(hi, hi, x);
                mpz_ui_pow_ui(target, 10, 14 * (p + m));
                mpz_mul_ui(target, target, 100);
                EXPECT_LT(mpz_cmp(lo, target), 0) << "xn=" << xn << " kind " << kind << " p=" << p;
                EXPECT_GT(mpz_cmp(hi, target), 0) << "xn=" << xn << " kind " << kind << " p=" << p;
            }
        }
    }
}

// (10a - 11)^e z < 10^e T < (10a + 11)^e z: |a - T^(1/e) / z^(1/e)| < 1.1
// for e = 1 or 2 (the reciprocal of z, or the inverse root of z, scaled).
bool WithinTenthsOf(const Mpz& a, const Mpz& z, const Mpz& T, int e) {
    Mpz lo, hi, target;
    mpz_mul_ui(lo, a, 10);
    mpz_add_ui(hi, lo, 11);
    mpz_sub_ui(lo, lo, 11);
    mpz_pow_ui(lo, lo, e);
    mpz_pow_ui(hi, hi, e);
    mpz_mul(lo, lo, z);
    mpz_mul(hi, hi, z);
    mpz_ui_pow_ui(target, 10, e);
    mpz_mul(target, target, T);
    return mpz_cmp(lo, target) < 0 && mpz_cmp(hi, target) > 0;
}

// The inverse root and the reciprocal of x to p digits, by the kernels on
// spans of exactly their stated lengths between guard slots.
void ExpectApproximationsOnSpans(guarded::Buf& x, const Mpz& xz, Long p, const std::string& what) {
    const Long xn = x.size();
    Progress stop("");
    Mpz got, T;
    guarded::Buf r(p + 3), w(kernel::InvSqrtScratch(xn, p));
    const Long rn = kernel::InvSqrtApprox(r.span(), x.span(), xn, p, w.span(), stop);
    ASSERT_GT(rn, 0) << what;
    r.Get(got, 0, rn);
    mpz_ui_pow_ui(T, 10, 14 * (p + (xn + 1) / 2));  // B^2(p + m)
    EXPECT_TRUE(WithinTenthsOf(got, xz, T, 2)) << what << " inverse root";
    EXPECT_TRUE(r.GuardsHold() && w.GuardsHold()) << what << " inverse root";

    guarded::Buf I(p + 3), v(kernel::RecipScratch(xn, p));
    const Long in = kernel::RecipApprox(I.span(), x.span(), xn, p, v.span(), stop);
    ASSERT_GT(in, 0) << what;
    I.Get(got, 0, in);
    mpz_ui_pow_ui(T, 10, 7 * (p + xn));  // B^(p + dn)
    EXPECT_TRUE(WithinTenthsOf(got, xz, T, 1)) << what << " reciprocal";
    EXPECT_TRUE(I.GuardsHold() && v.GuardsHold()) << what << " reciprocal";
}

// The Newton root of x (at least 8 digits) on spans of exactly their stated
// lengths, with and without the remainder, against GMP.
void ExpectRootOnSpans(guarded::Buf& x, const Mpz& xz, const std::string& what) {
    const Long xn = x.size();
    const Long m = (xn + 1) / 2;
    Mpz want, wantRem, got;
    mpz_sqrtrem(want, wantRem, xz);
    for (bool withRem : {false, true}) {
        Progress stop("");
        guarded::Buf y(m + 3), rem(m + 3), w(kernel::SqrtNewtonScratch(xn));
        Long yn = 0, remN = 0;
        ASSERT_TRUE(kernel::SqrtNewton(y.span(), yn, withRem ? rem.span() : nullptr, remN, x.span(),
                                       xn, w.span(), stop));
        y.Get(got, 0, yn);
        EXPECT_EQ(mpz_cmp(got, want), 0) << what;
        if (withRem) {
            rem.Get(got, 0, remN);
            EXPECT_EQ(mpz_cmp(got, wantRem), 0) << what;
        }
        EXPECT_TRUE(y.GuardsHold() && rem.GuardsHold() && w.GuardsHold()) << what;
    }
}

// The kernels on spans of exactly the stated lengths, each between two guard
// slots: the inverse root and the reciprocal within 1.1 of their targets,
// the root and remainder against GMP, and nothing written outside the
// root's, the remainder's, the approximation's or the scratch's span, at the
// extremes of the scale (random, all nines, a power of the base) and around
// the switches of the chain of precisions.
TEST_F(SqrtTest, KernelsStayInsideTheirSpans) {
    for (Long xn : {1L, 2L, 8L, 9L, 57L, 130L, 1201L, 2300L, 2301L}) {
        for (int kind = 0; kind < 3; ++kind) {
            MultiSI X;
            RandomMulti(rng, xn, X, kind == 1);
            for (Long i = 0; kind != 0 && i < xn; ++i) X.V[i] = kind == 1 ? MaxDigit : (i + 1 == xn);
            guarded::Buf x(xn);
            for (Long i = 0; i < xn; ++i) x[i] = X.V[i];
            Mpz xz;
            ToMpz(X, xz);
            const std::string what = "xn=" + std::to_string(xn) + " kind " + std::to_string(kind);
            for (Long p : {1L, 8L, 9L, 16L, 17L, 64L, 65L, 700L}) {
                ExpectApproximationsOnSpans(x, xz, p, what + " p=" + std::to_string(p));
            }
            if (xn >= 8) ExpectRootOnSpans(x, xz, what);
        }
    }
    EXPECT_EQ(MuErr, 0);
}

// The exact correction never moves the Newton estimate by more than one
// unit, for random radicands of many lengths and for the structured ones.
TEST_F(SqrtTest, CorrectionMovesTheEstimateByOneAtMost) {
    Long worst = 0;
    for (Long n = 65; n < 3000; n = n * 5 / 4 + 1) {
        for (int kind = 0; kind < 3; ++kind) {
            MultiSI X, Y, R;
            RandomMulti(rng, n, X, kind == 1);
            if (kind == 2) {
                // Y^2 - 1: the estimate sits just above the root.
                MultiSI Yv;
                RandomMulti(rng, (n + 1) / 2, Yv);
                Mpz y, x;
                ToMpz(Yv, y);
                mpz_mul(x, y, y);
                mpz_sub_ui(x, x, 1);
                ToMulti(x, X);
            }
            Mpz x;
            ToMpz(X, x);
            Y.SqRtRemFast(X, R);
            ExpectRoot(x, Y, R, "n=" + std::to_string(n));
            EXPECT_TRUE(Watched().rootChecked);
            EXPECT_LE(Watched().root, 1) << "n=" << n << " kind " << kind;
            worst = std::max(worst, Watched().root);
        }
    }
    EXPECT_LE(worst, 1);
}

// The root alone is decided by the digit below the units of its estimate
// when that digit lies in 2 ... B - 3; radicands Y^2 + k placed so that the
// digit is 0 ... 4, about B / 2 and B - 4 ... B - 1 drive both sides of
// that window, and the root must match GMP on all of them.
TEST_F(SqrtTest, RootAloneAtTheEdgesOfItsWindow) {
    bool checked = false, decided = false;
    for (Long yn : {40L, 41L, 700L, 3001L}) {
        MultiSI Yv;
        RandomMulti(rng, yn, Yv);
        Mpz y, sq, twoY;
        ToMpz(Yv, y);
        mpz_mul(sq, y, y);
        mpz_mul_ui(twoY, y, 2);
        const long digits[] = {0, 1, 2, 3, 4, 5000000, 9999995, 9999996, 9999997, 9999998, 9999999};
        for (long f : digits) {
            for (int up = 0; up <= 1; ++up) {
                // k = floor(2Y f / B) + up puts B (sqrt(X) - Y) near f.
                Mpz k, x;
                mpz_mul_ui(k, twoY, f);
                mpz_fdiv_q_ui(k, k, 10000000);
                mpz_add_ui(k, k, up);
                if (mpz_cmp(k, twoY) > 0) mpz_set(k, twoY);
                mpz_add(x, sq, k);
                MultiSI X, Z;
                ToMulti(x, X);
                Z.SqRoot(X);
                Mpz want, got;
                mpz_sqrt(want, x);
                ToMpz(Z, got);
                EXPECT_EQ(mpz_cmp(got, want), 0) << "yn=" << yn << " f=" << f << " up=" << up;
                (Watched().rootChecked ? checked : decided) = true;
                EXPECT_LE(Watched().root, 1);
            }
        }
    }
    EXPECT_TRUE(checked);
    EXPECT_TRUE(decided);
}

// A stop at any check of the Newton method, and a failed allocation at any
// point of it, leave root and remainder 0 (MuErr set for the allocation).
TEST_F(SqrtTest, StopAndFailedAllocationGiveZero) {
    MultiSI X;
    RandomMulti(rng, 30000, X);
    for (long k = 1; k <= 40; ++k) {
        MuAbort = 0;
        MultiSI Y, R;
        Progress::StopAtCheck(k);
        Y.SqRtRemFast(X, R);
        Progress::StopAtCheck(0);
        if (MuAbort == 0) break;  // past the last check: the call completed
        EXPECT_TRUE(Y.ZTest() && R.ZTest()) << "stop at check " << k;
        MultiSI Z;
        Z.SetTo1(5);
        MuAbort = 0;
        Progress::StopAtCheck(k);
        Z.SqRoot(X);
        Progress::StopAtCheck(0);
        if (MuAbort != 0) {
            EXPECT_TRUE(Z.ZTest()) << "root alone, stop at check " << k;
        }
    }
    MuAbort = 0;
    for (long allowed = 0; allowed < 200; allowed += 3) {
        platform::testing::ScriptedConsole con;
        MuErr = 0;
        const std::size_t live = platform::LiveBytes();
        {
            MultiSI Y(1), R(1);  // storage of their own: a zero needs no allocation
            platform::testing::FailAllocationsAfter(allowed);
            Y.SqRtRemFast(X, R);
            platform::testing::FailAllocationsAfter(-1);
            if (MuErr == 0) break;  // enough allocations: the call completed
            EXPECT_TRUE(Y.ZTest() && R.ZTest()) << "allocations allowed " << allowed;
        }
        EXPECT_EQ(platform::LiveBytes(), live) << "nothing kept, " << allowed;
    }
    MuErr = 0;
}

// A key pressed during the Newton method gives one progress line of the
// operation under way (the root's own check points or a product's) and is
// then cleared; the result is unchanged.
TEST_F(SqrtTest, ProgressLineOfNewtonMethod) {
    MultiSI X, Y, R;
    RandomMulti(rng, 30000, X);
    Mpz x;
    ToMpz(X, x);
    for (long at : {0L, 3L}) {
        platform::testing::ScriptedConsole con;
        con.QueueKey('a', at);
        Y.SqRtRemFast(X, R);
        const std::string out = con.Output();
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
        EXPECT_TRUE(out.find(" Percent done\n") != std::string::npos ||
                    out.find(" of ") != std::string::npos)
            << out;
        EXPECT_EQ(KeyHit, 0);
        ExpectRoot(x, Y, R, "with a key pressed");
    }
}

}  // namespace
