// Integer square root: both methods and the dispatcher against GMP, the
// edge values, aliasing, the error reports, progress and abort.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "platform_testing.h"
#include "gmp_ref.h"
#include "support/ref_checks.h"

namespace {

class SqrtTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitMulti();
        MuErr = 0;
        MuAbort = 0;
        KeyHit = 0;
    }
    void TearDown() override {
        MuAbort = 0;
        MuErr = 0;
    }
    std::mt19937_64 rng{77001};
};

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

// Random radicands across the 2025-digit switch, both parities, and the
// lengths that give the Newton method one (11 ... 19), two (20 ... 39) and
// three (40) steps.
TEST_F(SqrtTest, RandomRadicandsMatchGmp) {
    const Long sizes[] = {1,  2,  3,  4,  5,  6,  7,  10, 11,  12,   13,   19,   20,   21,
                          38, 39, 40, 41, 79, 80, 81, 160, 333, 1000, 2024, 2025, 2026, 5001};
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

// Perfect squares, their predecessors (remainder 2(Y-1), the largest) and
// powers of the base and their neighbours.
TEST_F(SqrtTest, StructuredRadicandsMatchGmp) {
    for (Long yn : {1L, 3L, 6L, 7L, 10L, 25L, 1012L, 1013L, 3000L}) {
        for (bool high : {false, true}) {
            MultiSI Yv;
            RandomMulti(rng, yn, Yv, high);
            Mpz y, sq;
            ToMpz(Yv, y);
            mpz_mul(sq, y, y);
            for (int dv = 0; dv <= 1; ++dv) {
                Mpz x;
                mpz_sub_ui(x, sq, dv);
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
    for (Long k : {1L, 2L, 11L, 12L, 39L, 2024L, 2025L, 4000L}) {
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
    const Case cases[] = {{"slow", 2000, 300}, {"fast early", 60000, 5}, {"fast late", 60000, 400}};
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

}  // namespace
