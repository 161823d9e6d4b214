// Division and square root at the sizes of a long juggler run (hundreds of
// thousands of digits) against GMP, and the schoolbook kernels at the top of
// their practical range.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/corrections.h"
#include "gmp_ref.h"
#include "internal.h"
#include "support/ref_checks.h"

namespace {

class DivSqrtBig : public ::testing::Test {
protected:
    void SetUp() override {
        InitMulti();
        MuErr = 0;
        MuAbort = 0;
    }
    std::mt19937_64 rng{4242};
};

TEST_F(DivSqrtBig, LongDivisionsMatchGmp) {
    struct Size {
        Long un, dn;
    };
    // Equal halves, a long quotient, short quotients estimated from the top
    // digits (in one estimate, and in one pass of column sums over many
    // windows of the divisor), and short divisors under long quotients: by
    // the reciprocal, in pieces side by side (9 digits) and through memory
    // (100 digits).
    const Size sizes[] = {{600000, 300000}, {450000, 150000}, {310000, 300000}, {430000, 429997},
                          {400000, 1000},   {400000, 9},      {400000, 100}};
    for (const Size& s : sizes) {
        MultiSI U, D, Q, R;
        RandomMulti(rng, s.un, U);
        RandomMulti(rng, s.dn, D);
        U.S = 1;
        Mpz u, d;
        ToMpz(U, u);
        ToMpz(D, d);
        Q.DivQR(U, D, R);
        ExpectQR(u, d, D, Q, R, std::to_string(s.un) + "/" + std::to_string(s.dn));
    }
    // D * Base^m - 1 at full size: the quotient estimate sits on a boundary.
    MultiSI D, Q, R, U;
    RandomMulti(rng, 300000, D);
    Mpz d, u, bm;
    ToMpz(D, d);
    mpz_ui_pow_ui(bm, 10, 7 * 300000);
    mpz_mul(u, d, bm);
    mpz_sub_ui(u, u, 1);
    ToMulti(u, U);
    Q.DivQRFast(U, D, R);
    ExpectQR(u, d, D, Q, R, "D*Base^m-1");
    EXPECT_EQ(MuErr, 0);
}

TEST_F(DivSqrtBig, LongRootsMatchGmp) {
    for (Long n : {300000L, 417001L, 600001L}) {
        MultiSI X, Y, R;
        RandomMulti(rng, n, X);
        Mpz x;
        ToMpz(X, x);
        Y.SqRtRem(X, R);
        ExpectRoot(x, Y, R, "n=" + std::to_string(n));
    }
    // Y^2 and Y^2 - 1 with a 300 000-digit root.
    MultiSI Yv;
    RandomMulti(rng, 300000, Yv);
    Mpz y, sq;
    ToMpz(Yv, y);
    mpz_mul(sq, y, y);
    for (int dv = 0; dv <= 1; ++dv) {
        Mpz x;
        mpz_sub_ui(x, sq, dv);
        MultiSI X, Y, R;
        ToMulti(x, X);
        Y.SqRtRem(X, R);
        ExpectRoot(x, Y, R, "Y^2-" + std::to_string(dv));
    }
    EXPECT_EQ(MuErr, 0);
}

// The schoolbook kernels agree with GMP (and so with the fast kernels) well
// beyond their switch points.
TEST_F(DivSqrtBig, SchoolbookKernelsAtLargeSizes) {
    MultiSI U, D, Q, R;
    RandomMulti(rng, 24000, U);
    RandomMulti(rng, 12000, D);
    Mpz u, d;
    ToMpz(U, u);
    ToMpz(D, d);
    Q.DivQRSlow(U, D, R);
    ExpectQR(u, d, D, Q, R, "slow 24000/12000");

    MultiSI X, Y, Rs, Yf, Rf;
    RandomMulti(rng, 24001, X);
    Mpz x;
    ToMpz(X, x);
    Y.SqRtRemSlow(X, Rs);
    ExpectRoot(x, Y, Rs, "slow root 24001");
    Yf.SqRtRemFast(X, Rf);
    ExpectRoot(x, Yf, Rf, "fast root 24001");
}

// The largest sizes: a root of a 20-million-decimal-digit radicand, with
// its remainder and alone, and a 20M / 10M decimal-digit division whose top
// digits are all at the base's top (the shape whose correction once grew
// with the length); each correction moves its estimate by 2 at most.
TEST_F(DivSqrtBig, TwentyMillionDigits) {
    const Long n = 2857143;  // 20 000 001 decimal digits
    {
        MultiSI X, Y, R, Z;
        RandomMulti(rng, n, X);
        Mpz x;
        ToMpz(X, x);
        Y.SqRtRem(X, R);
        ExpectRoot(x, Y, R, "20M digits");
        EXPECT_LE(Watched().root, 1);
        R.NMax(0);
        Z.SqRoot(X);
        Mpz got, y;
        ToMpz(Z, got);
        ToMpz(Y, y);
        EXPECT_EQ(mpz_cmp(got, y), 0) << "root alone";
    }
    {
        MultiSI U, D, Q, R;
        RandomMulti(rng, n, U);
        RandomMulti(rng, (n + 1) / 2, D);
        U.V[U.N - 1] = U.V[U.N - 2] = D.V[D.N - 1] = D.V[D.N - 2] = MaxDigit;
        Mpz u, d;
        ToMpz(U, u);
        ToMpz(D, d);
        Q.DivQR(U, D, R);
        ExpectQR(u, d, D, Q, R, "20M / 10M, top digits MaxDigit");
        EXPECT_LE(Watched().division, 2);
    }
    EXPECT_EQ(MuErr, 0);
}

}  // namespace
