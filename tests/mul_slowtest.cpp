// The transform at the top of its element sizes: 6, 5 and 4 digits per
// element at their limits, 3 digits per element from the top of 4 on and
// at the longest transform; the same for the pieces of a long product; and
// a product at every transform length up to 2^24.  Each case at the top of a size is convolved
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

// Primes 2^64 - c.  A product whose residues are the products of its
// operands' residues modulo each of them is right: one wrong digit, off by
// d with 0 < |d| < Base at digit i, changes the value by d Base^i, which no
// prime above Base divides; several wrong digits go unseen only when they
// cancel modulo all four at once.
constexpr std::uint64_t kResidueC[4] = {59, 83, 95, 179};

// t mod 2^64 - c, for t below 2^112.
std::uint64_t Reduce(unsigned __int128 t, std::uint64_t c) {
    const std::uint64_t p = 0 - c;
    while ((t >> 64) != 0) t = (t >> 64) * c + static_cast<std::uint64_t>(t);
    std::uint64_t r = static_cast<std::uint64_t>(t);
    return r >= p ? r - p : r;
}

// The residues of the magnitude of X, by Horner's rule from the top, two
// digits (below 10^14) a step.
std::vector<std::uint64_t> Residues(const MultiSI& X) {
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
int ResidueMismatches(const MultiSI& X, const MultiSI& Y, const MultiSI& P) {
    const std::vector<std::uint64_t> x = Residues(X), y = Residues(Y), p = Residues(P);
    int wrong = 0;
    for (int k = 0; k < 4; ++k)
        wrong += Reduce(static_cast<unsigned __int128>(x[k]) * y[k], kResidueC[k]) != p[k];
    return wrong;
}

// P = X * Y checked by residues, with P normalised, every digit a digit,
// and the sign of the product.
void ExpectProductByResidues(const MultiSI& X, const MultiSI& Y, const MultiSI& P,
                             const std::string& what) {
    ASSERT_TRUE(kernel::AreDigits(P.V, P.N)) << what;
    EXPECT_TRUE(IsNormalised(P)) << what;
    EXPECT_EQ(P.S, (X.S != 0) != (Y.S != 0) ? 1 : 0) << what;
    EXPECT_EQ(ResidueMismatches(X, Y, P), 0) << what;
}

void ExpectProductOf(MultiSI& X, MultiSI& Y, const std::string& what) {
    MultiSI P(X.N + Y.N);
    P.MulTran(X, Y);
    EXPECT_EQ(MuErr, 0) << what;
    ExpectProductByResidues(X, Y, P, what);
}

// The largest distance of a convolution value from its integer when X * Y
// is convolved once at the planned element size, as the whole product
// convolves it.
double ConvolveOnce(MultiSI& X, MultiSI& Y) {
    const kernel::TranPlan plan = kernel::PlanTran(X.N, Y.N, 7);
    const Long n = static_cast<Long>(plan.n);
    const bool square = X.V == Y.V;
    // One slot below each array for the 1-based view, one above for the
    // top carry.
    std::vector<double> fx(static_cast<std::size_t>(n) + 2), fy(square ? 0 : fx.size());
    Progress progress(nullptr);
    EXPECT_TRUE(kernel::TranGenDat(X.V, X.N, fx.data() + 1, n, plan.digits, progress));
    if (square) {
        kernel::AutoConvolve(fx.data(), n, progress);
    } else {
        EXPECT_TRUE(kernel::TranGenDat(Y.V, Y.N, fy.data() + 1, n, plan.digits, progress));
        kernel::RealFtRev(fx.data(), n / 2, 1, progress);
        kernel::RealFtRev(fy.data(), n / 2, 1, progress);
        kernel::MulSpectra(fx.data(), fy.data(), n, progress);
        kernel::RealFtRev(fx.data(), n / 2, -1, progress);
    }
    double dist = 1;
    kernel::TranRoundAndCarry(fx.data() + 1, n, plan.digits, dist);
    return dist;
}

void ExpectExact(MultiSI& X, MultiSI& Y, const std::string& what) {
    const double dist = ConvolveOnce(X, Y);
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
    // ceil(7 * 658 / 6) + ceil(7 * 659 / 6) - 1 = 1 536 and
    // ceil(7 * 35108 / 5) + ceil(7 * 35109 / 5) - 1 = 98 304 elements.
    EXPECT_EQ(kernel::PlanTran(658, 659, 7).n0, kTranElementLimit[6]);
    ExpectWorstCases(rng, 658, 659, 6);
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

// At every transform length from 2 to 2^24: the longest balanced product
// of that length, made as one transform (random high digits), and from
// 2^12 on (the pieces of the shortest products that are cut) a product of
// a shorter and a twice as long operand cut into pieces of that length.
TEST_F(MulBig, ExactAtEveryTransformLength) {
    for (int k = 1; k <= 24; ++k) {
        const std::int64_t n = std::int64_t(1) << k;
        const Long xn = LargestBalanced(n);
        MultiSI X, Y;
        if (kernel::PlanTran(xn, xn, 7).n == n) {
            ASSERT_EQ(kernel::PlanPieces(xn, xn, 7).pieces, 1) << n;
            RandomMulti(rng, xn, X, true);
            RandomMulti(rng, xn, Y, true);
            ExpectProductOf(X, Y, "whole, length " + std::to_string(n));
        } else {
            ADD_FAILURE() << "no balanced product has the transform length " << n;
        }
        if (k < 12) continue;
        bool cut = false;
        for (Long step = 1; step < 64 && !cut; ++step) {
            const Long a = xn - step * (xn / 64);
            const kernel::PiecePlan p = kernel::PlanPieces(a, 2 * a, 7);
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
// element (6 291 456): the shorter operand fills 3 145 727 elements, each
// piece of the longer 3 145 723 (6 291 449 in all), with all nines, high
// random digits and the balanced elements that load them most.
TEST_F(MulBig, FourDigitPiecesJustBelowTheirLimit) {
    const Long shortN = 1797558;  // ceil(7 * 1797558 / 4) = 3 145 727 elements
    const Long longN = 2 * 1797556;
    const kernel::PiecePlan p = kernel::PlanPieces(shortN, longN, 7);
    ASSERT_EQ(p.pieces, 2);
    ASSERT_EQ(p.digits, 4);
    ASSERT_EQ(p.n, 1 << 23);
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
