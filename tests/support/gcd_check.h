// The gcd of two numbers given by GMP, checked against mpz_gcd: the result,
// its normal form, and the operands left as they were.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "gmp_ref.h"

inline void ExpectGcdMatches(const Mpz& a, const Mpz& b, const std::string& what) {
    MultiSI A, B, G;
    ToMulti(a, A);
    ToMulti(b, B);
    G.GCD(A, B);
    Mpz want, got, aAfter, bAfter;
    mpz_gcd(want, a, b);
    ToMpz(G, got);
    EXPECT_EQ(mpz_cmp(got, want), 0) << what;
    EXPECT_TRUE(IsNormalised(G)) << what;
    EXPECT_EQ(G.S, 0) << what;
    ToMpz(A, aAfter);
    ToMpz(B, bAfter);
    EXPECT_EQ(mpz_cmp(aAfter, a), 0) << what;
    EXPECT_EQ(mpz_cmp(bAfter, b), 0) << what;
}

// F(k) and F(k + 1), the neighbours on which Euclid takes the most steps.
inline void FibonacciPair(unsigned long k, Mpz& fk, Mpz& fk1) { mpz_fib2_ui(fk1, fk, k + 1); }
