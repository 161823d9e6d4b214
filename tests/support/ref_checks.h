// Checks against GMP shared by the tests of several families: quotient and
// remainder, root and remainder, and the worst-case operands of the
// transform product.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "gmp_ref.h"

// Q and R against GMP's truncating division of the values U and D had before
// the call, and D still holding its value.
inline void ExpectQR(const Mpz& u, const Mpz& d, const MultiSI& D, const MultiSI& Q, const MultiSI& R,
                     const std::string& what) {
    Mpz q, r, got;
    mpz_tdiv_qr(q, r, u, d);
    ToMpz(Q, got);
    EXPECT_EQ(mpz_cmp(got, q), 0) << what << ": quotient";
    ToMpz(R, got);
    EXPECT_EQ(mpz_cmp(got, r), 0) << what << ": remainder";
    ToMpz(D, got);
    EXPECT_EQ(mpz_cmp(got, d), 0) << what << ": divisor changed";
    EXPECT_TRUE(IsNormalised(Q)) << what;
    EXPECT_TRUE(IsNormalised(R)) << what;
}

// Y and R against GMP's root of x, with Y^2 <= x < (Y+1)^2 and R = x - Y^2.
inline void ExpectRoot(const Mpz& x, const MultiSI& Y, const MultiSI& R, const std::string& what) {
    Mpz y, r, got;
    mpz_sqrtrem(y, r, x);
    ToMpz(Y, got);
    EXPECT_EQ(mpz_cmp(got, y), 0) << what << ": root";
    ToMpz(R, got);
    EXPECT_EQ(mpz_cmp(got, r), 0) << what << ": remainder";
    EXPECT_TRUE(IsNormalised(Y)) << what;
    EXPECT_TRUE(IsNormalised(R)) << what;
}

// All nines: 10^(7k) - 1.
inline void Nines(Long k, MultiSI& X) {
    X.NMax(k);
    for (Long i = 0; i < k; ++i) X.V[i] = 9999999;
    X.N = k;
    X.S = 0;
}

// The operands that load the transform most at a size: all nines, their
// square, all nines of xn and shorterYn digits, then `rounds` times random
// operands with high digits and the square of one.  `check` gets each pair
// and a name.
inline void ForEachWorstCase(std::mt19937_64& rng, Long xn, Long yn, Long shorterYn, int rounds,
                             const std::function<void(MultiSI&, MultiSI&, const std::string&)>& check) {
    const std::string size = std::to_string(xn) + " x " + std::to_string(yn);
    MultiSI X, Y;
    Nines(xn, X);
    Nines(yn, Y);
    check(X, Y, "nines " + size);
    check(X, X, "nines squared " + size);
    Nines(shorterYn, Y);
    check(X, Y, "unequal nines " + size);
    for (int r = 0; r < rounds; ++r) {
        RandomMulti(rng, xn, X, true);
        RandomMulti(rng, yn, Y, true);
        check(X, Y, "high digits " + size);
        check(X, X, "high digits squared " + size);
    }
}
