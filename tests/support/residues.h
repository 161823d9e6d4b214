// Products too long for GMP's decimal text in a test's time, checked by
// their residues modulo four primes near 2^64, formed from the digits
// directly.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "digits.h"
#include "kernels.h"
#include "mul_internal.h"
#include "multiprec.h"

// Primes 2^64 - c.  A product whose residues are the products of its
// operands' residues modulo each of them is right: one wrong digit, off by
// d with 0 < |d| < Base at digit i, changes the value by d Base^i, which no
// prime above Base divides; several wrong digits go unseen only when they
// cancel modulo all four at once.
inline constexpr std::uint64_t kResidueC[4] = {59, 83, 95, 179};

// t mod 2^64 - c, for t below 2^112.
inline std::uint64_t Reduce(unsigned __int128 t, std::uint64_t c) {
    const std::uint64_t p = 0 - c;
    while ((t >> 64) != 0) t = (t >> 64) * c + static_cast<std::uint64_t>(t);
    std::uint64_t r = static_cast<std::uint64_t>(t);
    return r >= p ? r - p : r;
}

// The residues of the magnitude of X, by Horner's rule from the top, two
// digits (below 10^14) a step.
inline std::vector<std::uint64_t> Residues(const MultiSI& X) {
    constexpr std::uint64_t kBase2 = digits::kBaseU64 * digits::kBaseU64;
    std::vector<std::uint64_t> r(4, 0);
    for (int k = 0; k < 4; ++k) {
        Long i = X.N;
        if (i % 2 != 0) r[k] = static_cast<std::uint64_t>(X.V[--i]);
        for (; i > 0; i -= 2) {
            const std::uint64_t two = static_cast<std::uint64_t>(X.V[i - 1]) * digits::kBaseU64 +
                                      static_cast<std::uint64_t>(X.V[i - 2]);
            r[k] = Reduce(static_cast<unsigned __int128>(r[k]) * kBase2 + two, kResidueC[k]);
        }
    }
    return r;
}

// The primes modulo which the residues of P are not the products of X's and
// Y's.
inline int ResidueMismatches(const MultiSI& X, const MultiSI& Y, const MultiSI& P) {
    const std::vector<std::uint64_t> x = Residues(X), y = Residues(Y), p = Residues(P);
    int wrong = 0;
    for (int k = 0; k < 4; ++k)
        wrong += Reduce(static_cast<unsigned __int128>(x[k]) * y[k], kResidueC[k]) != p[k];
    return wrong;
}

// P = X * Y checked by residues, with P normalised, every digit a digit,
// and the sign of the product.
inline void ExpectProductByResidues(const MultiSI& X, const MultiSI& Y, const MultiSI& P,
                                    const std::string& what) {
    ASSERT_TRUE(kernel::AreDigits(P.V, P.N)) << what;
    EXPECT_TRUE(IsNormalised(P)) << what;
    EXPECT_EQ(P.S, (X.S != 0) != (Y.S != 0) ? 1 : 0) << what;
    EXPECT_EQ(ResidueMismatches(X, Y, P), 0) << what;
}

