// Checks against GMP shared by the tests of several families: quotient and
// remainder, root and remainder, and the worst-case operands of the
// transform product (digits, and elements written by their balanced
// values).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>

#include "gmp_ref.h"

// Expects P == x * y exactly and normalised.
inline void ExpectProduct(const MultiSI& P, const Mpz& x, const Mpz& y, const std::string& what) {
    Mpz want, got;
    mpz_mul(want, x, y);
    ToMpz(P, got);
    EXPECT_EQ(mpz_cmp(got, want), 0) << what;
    EXPECT_TRUE(IsNormalised(P)) << what;
}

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

// X = the number of xn digits whose groups of D decimal digits (the
// elements of the transform product before they are balanced) are a(k) in
// [0, 10^D) for every group k but the top one, which is all nines (as many
// as the top group holds).
inline void FromGroups(Long xn, int D, const std::function<std::int64_t(std::int64_t)>& a,
                       MultiSI& X) {
    std::uint64_t P = 1;
    for (int k = 0; k < D; ++k) P *= 10;
    const std::int64_t ne = (7 * std::int64_t(xn) + D - 1) / D;
    std::uint64_t top = 1;
    for (std::int64_t j = D * (ne - 1); j < 7 * std::int64_t(xn); ++j) top *= 10;
    X.NMax(xn);
    std::uint64_t acc = 0, scale = 1;  // pending decimal digits, 10^(their count)
    Long i = 0;
    for (std::int64_t k = 0; k < ne; ++k) {
        acc += (k + 1 < ne ? static_cast<std::uint64_t>(a(k)) : top - 1) * scale;
        // 7 xn decimal digits in all: the last digit is complete with the top.
        for (scale *= P; scale >= 10000000; scale /= 10000000) {
            X.V[i++] = static_cast<Mu1Digit>(acc % 10000000);
            acc /= 10000000;
        }
    }
    X.N = xn;
    X.S = 0;
}

// The operands that load the balanced transform most at D digits per
// element (h = 10^D / 2): every group of D digits h (the elements -h and
// then 1 - h), h - 1 (the elements h - 1), the two alternating (the
// elements -h and h alternating) and the two at random (elements of random
// signs), with the products and squares that give the largest convolution
// values of either sign.  `check` gets each pair and a name.
inline void ForEachBalancedWorstCase(
    std::mt19937_64& rng, Long xn, Long yn, int D,
    const std::function<void(MultiSI&, MultiSI&, const std::string&)>& check) {
    std::int64_t h = 1;
    for (int k = 0; k < D; ++k) h *= 10;
    h /= 2;
    const std::string size = std::to_string(xn) + " x " + std::to_string(yn);
    const auto low = [h](std::int64_t) { return h; };
    const auto high = [h](std::int64_t) { return h - 1; };
    const auto alternating = [h](std::int64_t k) { return k % 2 != 0 ? h - 1 : h; };
    const auto signs = [h, &rng](std::int64_t) { return (rng() & 1) != 0 ? h - 1 : h; };
    MultiSI X, Y;
    FromGroups(xn, D, low, X);
    FromGroups(yn, D, low, Y);
    check(X, Y, "elements -h " + size);
    check(X, X, "elements -h squared " + size);
    FromGroups(yn, D, high, Y);
    check(X, Y, "elements -h by h - 1 " + size);
    check(Y, Y, "elements h - 1 squared " + size);
    FromGroups(xn, D, alternating, X);
    FromGroups(yn, D, alternating, Y);
    check(X, Y, "alternating elements " + size);
    check(X, X, "alternating elements squared " + size);
    FromGroups(xn, D, signs, X);
    FromGroups(yn, D, signs, Y);
    check(X, Y, "elements of random signs " + size);
    check(X, X, "elements of random signs squared " + size);
}
