// The transform at the top of its element sizes: 6, 5 and 4 digits per
// element at their limits, 3 digits per element from the top of 4 on and
// at the longest transform; the same for the pieces of a long product; and
// a product at every transform length up to 2^24 (the lengths 3 2^k and
// 5 2^k at the top of each element size are in tran_lengths_slowtest).  Each case at the top of a size is convolved
// at the planned element size with the rounding reporting its largest
// distance, so that a kernel that loses precision shows here even where
// MulTran's redo would hide it.  The products through MulTran are checked
// by their residues modulo four primes near 2^64, formed from the digits
// directly: the decimal text that GMP would need takes far longer than the
// products themselves.
#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "crossovers.h"
#include "fft_double.h"
#include "gmp_ref.h"
#include "kernels.h"
#include "mul_internal.h"
#include "progress.h"
#include "support/ref_checks.h"
#include "support/convolve_once.h"
#include "support/residues.h"
#include "tran_kernels.h"

namespace {

class MulBig : public ::testing::Test {
protected:
    void SetUp() override {
        InitMulti();
        MuErr = 0;
        MuAbort = 0;
    }
    std::mt19937_64 rng{20261222};
};

void ExpectProductOf(MultiSI& X, MultiSI& Y, const std::string& what) {
    MultiSI P(X.N + Y.N);
    P.MulTran(X, Y);
    EXPECT_EQ(MuErr, 0) << what;
    ExpectProductByResidues(X, Y, P, what);
}

void ExpectExact(MultiSI& X, MultiSI& Y, const std::string& what) {
    const double dist = ConvolveOnce(X, Y, kernel::PlanTran(X.N, Y.N, 7));
    EXPECT_LT(dist, 0.25) << what << ": the rounding came too close to a half";
    std::cout << what << ": largest distance " << dist << "\n";
    ExpectProductOf(X, Y, what);
}

void ExpectWorstCases(std::mt19937_64& rng, Long xn, Long yn, Int16 wantDDSD) {
    ASSERT_EQ(kernel::PlanTran(xn, yn, 7).digits, wantDDSD);
    ForEachWorstCase(rng, xn, yn, yn / 2, 1, ExpectExact);
    ForEachBalancedWorstCase(rng, xn, yn, wantDDSD, ExpectExact);
}

// The residues themselves on a product short enough for GMP: they agree
// with the product GMP confirms and see one digit off by one unit.
TEST_F(MulBig, ResiduesConfirmAProductAndSeeAWrongDigit) {
    MultiSI X, Y, P(4501);
    RandomMulti(rng, 3001, X, true);
    Nines(1500, Y);
    Y.S = 1;
    P.Mul(X, Y);
    Mpz x, y, want, got;
    ToMpz(X, x);
    ToMpz(Y, y);
    mpz_mul(want, x, y);
    ToMpz(P, got);
    ASSERT_EQ(mpz_cmp(got, want), 0);
    ExpectProductByResidues(X, Y, P, "the product");
    P.V[1234] += P.V[1234] < 9999999 ? 1 : -1;
    EXPECT_EQ(ResidueMismatches(X, Y, P), 4);
}

TEST_F(MulBig, SixAndFiveDigitElementsAtTheirLimits) {
    // ceil(7 * 548 / 6) + ceil(7 * 549 / 6) - 1 = 1 280 and
    // ceil(7 * 35108 / 5) + ceil(7 * 35109 / 5) - 1 = 98 304 elements.
    EXPECT_EQ(kernel::PlanTran(548, 549, 7).n0, kTranElementLimit[6]);
    ExpectWorstCases(rng, 548, 549, 6);
    EXPECT_EQ(kernel::PlanTran(35108, 35109, 7).n0, kTranElementLimit[5]);
    ExpectWorstCases(rng, 35108, 35109, 5);
}

TEST_F(MulBig, FourDigitElementsAtTheirLimit) {
    // ceil(7 * 1797558 / 4) + ceil(7 * 1797560 / 4) - 1 = 6 291 456 elements.
    const kernel::TranPlan p = kernel::PlanTran(1797558, 1797560, 7);
    EXPECT_EQ(p.n0, kTranElementLimit[4]);
    ExpectWorstCases(rng, 1797558, 1797560, 4);
}

TEST_F(MulBig, ThreeDigitElementsFromTheTopOfFour) {
    // 12 582 913 decimal digits per operand, 8 388 609 elements of 3 digits.
    ExpectWorstCases(rng, 1797559, 1797559, 3);
}

// At the longest transform, 2^29 elements of 3 digits, where 3 digits per
// element still hold: the square of groups of digits all 500 (elements
// -500 and -499), whose convolution values are the largest (a product of two operands needs
// twice the memory, over 9 GB, for the same values).
TEST_F(MulBig, ThreeDigitElementsAtTheLongestTransform) {
    const Long xn = 115043766;
    ASSERT_EQ(kernel::PlanTran(xn, xn, 7).n, kMaxTranLength);
    ASSERT_EQ(kernel::PlanTran(xn + 1, xn + 1, 7).n, 0);
    MultiSI X;
    FromGroups(xn, 3, [](std::int64_t) { return 500; }, X);
    ExpectExact(X, X, "elements -h squared " + std::to_string(xn));
}

// The largest balanced operand length whose whole transform is at most n
// elements long (the length grows with the operands).
Long LargestBalanced(std::int64_t n) {
    Long lo = 1, hi = 1 << 26;
    while (lo < hi) {
        const Long mid = lo + (hi - lo + 1) / 2;
        if (kernel::PlanTran(mid, mid, 7).n <= n)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

// A product of a shorter operand near `xn` digits by a 2 ... 16 times as
// long one whose pieces have the transform length n, made exact; false
// when none of those tried is cut into pieces of that length.
bool ExpectPiecesOfLength(std::mt19937_64& rng, std::int64_t n, Long xn) {
    for (Long f : {2, 3, 4, 6, 8, 16}) {
        for (Long step = 1; step < 64; ++step) {
            const Long a = xn - step * (xn / 64);
            const kernel::PiecePlan p = kernel::PlanPieces(a, f * a, 7);
            if (p.pieces < 2 || p.n != n) continue;
            MultiSI X, Y;
            RandomMulti(rng, a, X, true);
            RandomMulti(rng, f * a, Y, true);
            ExpectProductOf(X, Y, "1 : " + std::to_string(f) + " in " + std::to_string(p.pieces) +
                                      " pieces, length " + std::to_string(n));
            return true;
        }
    }
    return false;
}

// At every transform length from 2 to 2^24, 2^k, 3 2^k and 5 2^k: the
// longest balanced product of that length, made as one transform (random
// high digits), and from 2^12 on (the pieces of the shortest products that
// are cut) a product of a shorter by a longer operand cut into pieces of
// that length.  Every power of two is planned, whole and in pieces; a few
// lengths 3 2^k and 5 2^k are not (a length just above the limit of an
// element size, which the next size's elements overshoot), and are made
// where some product plans them.
TEST_F(MulBig, ExactAtEveryTransformLength) {
    // A power of two just above the top of an element size may be planned
    // for no product: the mixed length below it holds the top of the size,
    // and the next size's shortest products already need the mixed length
    // above it (2^23 between 4 and 3 digits per element).
    std::vector<std::int64_t> unplanned;
    for (int k = 1; k <= 24; ++k) {
        for (std::int64_t r : {1, 3, 5}) {
            const std::int64_t n = r << k;
            if (n > (std::int64_t(1) << 24)) continue;
            const Long xn = LargestBalanced(n);
            MultiSI X, Y;
            const bool whole = kernel::PlanTran(xn, xn, 7).n == n;
            if (whole) {
                ASSERT_EQ(kernel::PlanPieces(xn, xn, 7).pieces, 1) << n;
                RandomMulti(rng, xn, X, true);
                RandomMulti(rng, xn, Y, true);
                ExpectProductOf(X, Y, "whole, length " + std::to_string(n));
            }
            const bool cut = n >= 4096 && ExpectPiecesOfLength(rng, n, xn);
            if (r == 1 && !whole && !cut) unplanned.push_back(n);
        }
    }
    EXPECT_LE(unplanned.size(), 1u) << "powers of two no product takes, the first " << unplanned[0];
}

// Pieces whose element sequences are just below the limit of 4 digits per
// element (6 291 456): the shorter operand fills 3 145 727 elements, each
// piece of the longer 3 145 723 (6 291 449 in all), with all nines, high
// random digits and the balanced elements that load them most.
TEST_F(MulBig, FourDigitPiecesJustBelowTheirLimit) {
    const Long shortN = 1797558;  // ceil(7 * 1797558 / 4) = 3 145 727 elements
    const Long longN = 2 * 1797556;
    const kernel::PiecePlan p = kernel::PlanPieces(shortN, longN, 7);
    ASSERT_EQ(p.pieces, 2);
    ASSERT_EQ(p.digits, 4);
    ASSERT_EQ(p.n, 3 << 21);
    const std::int64_t n0 = (7 * std::int64_t(shortN) + 3) / 4 + 7 * std::int64_t(p.pieceDigits) / 4 - 1;
    EXPECT_LE(n0, kTranElementLimit[4]);
    EXPECT_GT(n0, kTranElementLimit[4] - 10);
    MultiSI X, Y;
    Nines(shortN, X);
    Nines(longN, Y);
    ExpectProductOf(X, Y, "nines");
    RandomMulti(rng, shortN, X, true);
    RandomMulti(rng, longN, Y, true);
    ExpectProductOf(X, Y, "high digits");
    ForEachBalancedWorstCase(rng, shortN, longN, 4,
                             [](MultiSI& A, MultiSI& B, const std::string& what) {
                                 if (A.V != B.V) ExpectProductOf(A, B, what);
                             });
}

}  // namespace
