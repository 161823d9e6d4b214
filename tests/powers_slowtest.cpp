// Greatest common divisors, factorials and powers at the largest sizes
// checked against GMP: gcd operands of 200 000 places, factorials of
// 5 565 709 places and more, powers of 20 000 000 places with exponents of
// every bit pattern.
#include <gtest/gtest.h>

#include "gmp_ref.h"
#include "platform_testing.h"
#include "support/gcd_check.h"

namespace {

class PowersSlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitMulti();
        MuErrRep = 0;
    }
    void TearDown() override { MuErr = 0; }
    platform::testing::ScriptedConsole console;
};

// 664 400 bits: 200 000 places.
constexpr unsigned long kBits = 664400;

TEST_F(PowersSlowTest, GcdOf200000PlacesMatchesGmp) {
    gmp_randstate_t state;
    gmp_randinit_mt(state);
    gmp_randseed_ui(state, 777);
    Mpz a, b, c;
    mpz_urandomb(a, state, kBits);
    mpz_urandomb(b, state, kBits);
    ExpectGcdMatches(a, b, "random");
    mpz_urandomb(c, state, kBits / 2);
    mpz_urandomb(a, state, kBits / 2);
    mpz_urandomb(b, state, kBits / 2 - 5000);
    mpz_mul(a, a, c);
    mpz_mul(b, b, c);
    ExpectGcdMatches(a, b, "common factor of 100 000 places");
    // F(957 000) has 200 000 places.
    FibonacciPair(957000, a, b);
    ExpectGcdMatches(b, a, "Fibonacci neighbours");
    gmp_randclear(state);
    EXPECT_EQ(MuErr, 0);
}

// Factorials whose groups of factors would pass 2^64 before they reach
// Base^2 (factors above 184 467), through the swing's levels: 1 000 000!
// (5 565 709 places) and an odd neighbour.
TEST_F(PowersSlowTest, LargeFactorialsMatchGmp) {
    for (unsigned long x : {1000000ul, 1234567ul}) {
        MultiSI X, F(static_cast<Long>(x * 0.85 + 20));
        X.NMax(2);
        X.SetToD(static_cast<double>(x));
        F.FacMB(X);
        Mpz want, got;
        mpz_fac_ui(want, x);
        ToMpz(F, got);
        EXPECT_EQ(mpz_cmp(got, want), 0) << x << "!";
    }
    EXPECT_EQ(MuErr, 0);
}

// Exponents with runs of ones and of zeros, single bits and alternating
// bits, with results up to 20 000 000 places.
TEST_F(PowersSlowTest, LargePowersMatchGmp) {
    struct Case {
        unsigned long base;
        unsigned long exp;
    };
    const Case cases[] = {{3, 20000000},  {2, 33554431},  {7, 8388608},
                          {9999999, 2796202}, {10, 19999999}, {12345, 1398101}};
    for (const Case& c : cases) {
        MultiSI B, P, R;
        B |= 1;
        B.SetToD(static_cast<double>(c.base));
        P.NMax(2);
        P.SetToD(static_cast<double>(c.exp));
        R >>= B ^ P;
        Mpz want, got;
        mpz_ui_pow_ui(want, c.base, c.exp);
        ToMpz(R, got);
        EXPECT_EQ(mpz_cmp(got, want), 0) << c.base << "^" << c.exp;
        EXPECT_EQ(MuErr, 0);
    }
}

}  // namespace
