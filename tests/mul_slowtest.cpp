// The transform at the top of its large element sizes: 4 digits per element
// with a product sequence just below 1 048 576 elements, and 3 digits per
// element at a few million digits.  Each case is convolved at the planned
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

}  // namespace
