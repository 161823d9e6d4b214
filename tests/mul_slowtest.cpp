// The transform at the top of its large element sizes: 4 digits per element
// with a product sequence just below 1 048 576 elements, and 3 digits per
// element at a few million digits; the same for the pieces of a long
// product; and a product at every transform length up to 2^24.  Each case is convolved at the planned
// element size with the rounding guard reporting its largest distance, so a
// kernel that loses precision shows here even where MulTran's redo would
// hide it, and the product through MulTran is compared with GMP.
#include <gtest/gtest.h>

#include <iostream>
#include <random>
#include <string>

#include "mul_internal.h"
#include "gmp_ref.h"
#include "support/ref_checks.h"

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

// X * Y convolved once at the planned element size; returns the largest
// distance of a convolution value from its integer (P holds the product
// when it is below the guard).
double ConvolveOnce(MultiSI& X, MultiSI& Y, MultiSI& P) {
    const TranPlan plan = PlanTran(X.N, Y.N, 7);
    const Long n = static_cast<Long>(plan.n);
    bytes8* ans = vector8(1, 2 * n);
    bytes8* fft = vector8(1, 2 * n);
    EXPECT_NE(ans, nullptr);
    EXPECT_NE(fft, nullptr);
    double dist = 1;
    if (ans != nullptr && fft != nullptr) {
        FftGenDat(X, ans, n, plan.DDSD);
        if (X.V == Y.V) {
            autoconvlv(ans, n);
        } else {
            FftGenDat(Y, ans + n, n, plan.DDSD);
            convlv(ans, n, ans + n, 0, 1, ans, fft);
        }
        FftStoDatGuarded(P, ans, n, plan.DDSD, 0.25, &dist);
    }
    free_vector8(fft, 1, 2 * n);
    free_vector8(ans, 1, 2 * n);
    return dist;
}

void ExpectExact(MultiSI& X, MultiSI& Y, const std::string& what) {
    Mpz x, y, want, got;
    ToMpz(X, x);
    ToMpz(Y, y);
    mpz_mul(want, x, y);
    MultiSI P(X.N + Y.N);
    const double dist = ConvolveOnce(X, Y, P);
    EXPECT_LT(dist, 0.25) << what << ": the rounding came too close to a half";
    std::cout << what << ": largest distance " << dist << "\n";
    P.Clear();
    P.MulTran(X, Y);
    ToMpz(P, got);
    EXPECT_EQ(mpz_cmp(got, want), 0) << what;
    EXPECT_TRUE(IsNormalised(P)) << what;
}

void ExpectWorstCases(std::mt19937_64& rng, Long xn, Long yn, Int16 wantDDSD) {
    ASSERT_EQ(PlanTran(xn, yn, 7).DDSD, wantDDSD);
    ForEachWorstCase(rng, xn, yn, yn / 2, 1, ExpectExact);
}

TEST_F(MulBig, FourDigitElementsJustBelowTheirLimit) {
    // 2 * ceil(7 * 299593 / 4) - 1 = 1 048 575 elements.
    const TranPlan p = PlanTran(299593, 299593, 7);
    EXPECT_EQ(p.n0, 1048575);
    ExpectWorstCases(rng, 299593, 299593, 4);
}

TEST_F(MulBig, ThreeDigitElementsAtAFewMillionDigits) {
    // 3 150 000 decimal digits per operand, 2 100 000 elements of 3 digits.
    ExpectWorstCases(rng, 450000, 450000, 3);
}

// The largest balanced operand length whose whole transform is at most n
// elements long (the length grows with the operands).
Long LargestBalanced(std::int64_t n) {
    Long lo = 1, hi = 1 << 26;
    while (lo < hi) {
        const Long mid = lo + (hi - lo + 1) / 2;
        if (PlanTran(mid, mid, 7).n <= n)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

void ExpectProductOf(MultiSI& X, MultiSI& Y, const std::string& what) {
    Mpz x, y, want, got;
    ToMpz(X, x);
    ToMpz(Y, y);
    mpz_mul(want, x, y);
    MultiSI P(X.N + Y.N);
    P.MulTran(X, Y);
    ToMpz(P, got);
    EXPECT_EQ(mpz_cmp(got, want), 0) << what;
    EXPECT_TRUE(IsNormalised(P)) << what;
}

// At every transform length from 2 to 2^24: the longest balanced product
// of that length, made as one transform (random high digits), and from
// 2^15 on a product of a shorter and a twice as long operand cut into
// pieces of that length.
TEST_F(MulBig, ExactAtEveryTransformLength) {
    for (int k = 1; k <= 24; ++k) {
        const std::int64_t n = std::int64_t(1) << k;
        const Long xn = LargestBalanced(n);
        MultiSI X, Y;
        if (PlanTran(xn, xn, 7).n == n) {
            ASSERT_EQ(PlanPieces(xn, xn, 7).pieces, 1) << n;
            RandomMulti(rng, xn, X, true);
            RandomMulti(rng, xn, Y, true);
            ExpectProductOf(X, Y, "whole, length " + std::to_string(n));
        } else {
            ADD_FAILURE() << "no balanced product has the transform length " << n;
        }
        if (k < 15) continue;
        bool cut = false;
        for (Long step = 1; step < 64 && !cut; ++step) {
            const Long a = xn - step * (xn / 64);
            const PiecePlan p = PlanPieces(a, 2 * a, 7);
            if (p.pieces < 2 || p.n != n) continue;
            RandomMulti(rng, a, X, true);
            RandomMulti(rng, 2 * a, Y, true);
            ExpectProductOf(X, Y, "in " + std::to_string(p.pieces) + " pieces, length " + std::to_string(n));
            cut = true;
        }
        EXPECT_TRUE(cut) << "no 1 : 2 product is cut into pieces of length " << n;
    }
}

// Pieces whose element sequences are just below the limit of 4 digits per
// element (1 048 576): the shorter operand fills 349 526 elements, each
// piece of the longer 699 048 (1 048 573 in all), with all nines and high
// random digits.
TEST_F(MulBig, FourDigitPiecesJustBelowTheirLimit) {
    const Long shortN = 199729;  // ceil(7 * 199729 / 4) = 349 526 elements
    const Long longN = 2 * 399456;
    const PiecePlan p = PlanPieces(shortN, longN, 7);
    ASSERT_EQ(p.pieces, 2);
    ASSERT_EQ(p.DDSD, 4);
    ASSERT_EQ(p.n, 1 << 20);
    const std::int64_t n0 = (7 * std::int64_t(shortN) + 3) / 4 + 7 * std::int64_t(p.pieceDigits) / 4 - 1;
    EXPECT_LE(n0, 1048576);
    EXPECT_GT(n0, 1048500);
    MultiSI X, Y;
    Nines(shortN, X);
    Nines(longN, Y);
    ExpectProductOf(X, Y, "nines");
    RandomMulti(rng, shortN, X, true);
    RandomMulti(rng, longN, Y, true);
    ExpectProductOf(X, Y, "high digits");
}

}  // namespace
