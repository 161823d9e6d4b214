// The lengths 3 2^k and 5 2^k at the top of every element size: for each
// size D of the table kTranElementLimit and each kind, the transform of
// that kind that holds the longest product the table allows at D (its
// element sequence at the limit), made with the worst operands (all nines,
// their square, unequal nines, high random digits).  Each is convolved as
// the product convolves it, with the rounding reporting its largest
// distance ("largest distance" lines), which must stay within the guard,
// and made as a product at that length, exact: against GMP, and by
// residues for the longest (3 digits per element), where GMP's decimal
// text would take far longer than the products.
#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "crossovers.h"
#include "fft_double.h"
#include "gmp_ref.h"
#include "progress.h"
#include "support/ref_checks.h"
#include "support/residues.h"
#include "tran_kernels.h"

namespace {

class MixedAtTheLimits : public ::testing::Test {
protected:
    void SetUp() override {
        InitMulti();
        MuErr = 0;
        MuAbort = 0;
    }
    std::mt19937_64 rng{20270102};
};

// The largest distance of a convolution value from its integer when X * Y
// is convolved once by the plan, as the whole product convolves it.
double ConvolveOnce(const MultiSI& X, const MultiSI& Y, const kernel::TranPlan& plan) {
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
        kernel::ConvolveReal(fx.data(), fy.data(), n, progress);
    }
    double dist = 1;
    kernel::TranRoundAndCarry(fx.data() + 1, n, plan.digits, dist);
    return dist;
}

// X * Y made by MulTranWhole at the plan, which must not ask for a redo,
// and checked against GMP or by residues.
void ExpectProductAt(const MultiSI& X, const MultiSI& Y, const kernel::TranPlan& plan, bool byGmp,
                     const std::string& what) {
    MultiSI P(X.N + Y.N);
    Progress progress(nullptr);
    const Long got = kernel::MulTranWhole(P.V, P.M, X.V, X.N, Y.V, Y.N, plan, progress);
    ASSERT_GT(got, 0) << what << ": the product asked to be made again";
    P.N = got;
    P.S = 0;
    P.Norm();
    if (!byGmp) {
        ExpectProductByResidues(X, Y, P, what);
        return;
    }
    Mpz x, y, want, have;
    ToMpz(X, x);
    ToMpz(Y, y);
    mpz_mul(want, x, y);
    ToMpz(P, have);
    EXPECT_EQ(mpz_cmp(have, want), 0) << what;
}

// The longest balanced operand whose product's element sequence at D
// digits per element is at most the table's limit.
Long LongestAt(Int16 D) {
    Long lo = 1, hi = Long(1) << 27;
    while (lo < hi) {
        const Long mid = lo + (hi - lo + 1) / 2;
        if (2 * kernel::TranElements(mid, D) - 1 <= kTranElementLimit[D])
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

// The shortest length r 2^k (at least 2r) that holds n0 elements.
std::int64_t KindAtLeast(std::int64_t r, std::int64_t n0) {
    std::int64_t n = 2 * r;
    while (n < n0) n *= 2;
    return n;
}

TEST_F(MixedAtTheLimits, EveryElementSizeAtEachKind) {
    int sizes = 0;
    for (Int16 D = 7; D >= 2; --D) {
        if (kTranElementLimit[D] > kMaxTranLength) continue;
        const Long xn = LongestAt(D);
        for (std::int64_t r : {3, 5}) {
            const std::int64_t n0 = 2 * kernel::TranElements(xn, D) - 1;
            const kernel::TranPlan plan{D, n0, KindAtLeast(r, n0)};
            if (plan.n > kMaxTranLength) continue;
            ++sizes;
            const bool byGmp = D > 3;
            ForEachWorstCase(rng, xn, xn, xn / 2, 1, [&](MultiSI& X, MultiSI& Y, const std::string& name) {
                const std::string what = name + ", " + std::to_string(D) + " digits per element, " +
                                         std::to_string(plan.n0) + " elements, length " +
                                         std::to_string(r) + " x " + std::to_string(plan.n / r);
                const double dist = ConvolveOnce(X, Y, plan);
                EXPECT_LE(dist, kRedoDistance) << what;
                std::cout << what << ": largest distance " << dist << "\n";
                ExpectProductAt(X, Y, plan, byGmp, what);
            });
        }
    }
    EXPECT_GE(sizes, 2);
    EXPECT_EQ(MuErr, 0);
}

}  // namespace
