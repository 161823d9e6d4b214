// The lengths 3 2^k and 5 2^k at the top of every element size: for each
// size D of the table kTranElementLimit and each kind, the transform of
// that kind that holds the longest product the table allows at D (its
// element sequence at the limit, or at kMixedTestedUpTo for 3 digits), made
// with the worst operands: for the balanced elements of 2 to 6 digits those
// whose elements are all about 10^D / 2 (ForEachBalancedWorstCase), for 7
// digits all nines, their square, unequal nines, high random digits.  Each is convolved as
// the product convolves it, with the rounding reporting its largest
// distance ("largest distance" lines), which must stay within the guard,
// and made as a product at that length, exact: against GMP, and by
// residues for the longest (3 digits per element), where GMP's decimal
// text would take far longer than the products.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "support/convolve_once.h"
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

// The element sequences measured here go up to this length: 3 digits per
// element hold up to the longest transform, whose products of a few
// gigabytes are measured at the power of two alone (mul_slowtest).
constexpr std::int64_t kMixedTestedUpTo = std::int64_t(3) << 23;

// The longest balanced operand whose product's element sequence at D
// digits per element is at most the table's limit and `most`.
Long LongestAt(Int16 D, std::int64_t most) {
    const std::int64_t limit = std::min(kTranElementLimit[D], most);
    Long lo = 1, hi = Long(1) << 27;
    while (lo < hi) {
        const Long mid = lo + (hi - lo + 1) / 2;
        if (2 * kernel::TranElements(mid, D) - 1 <= limit)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

// The plan of the longest square of equal operands at D digits per element
// that the planner makes at a length of kind r (r 2^k) within the table's
// limit and `most`; n = 0 when it makes none of that kind.
kernel::TranPlan TopOfKind(Int16 D, std::int64_t r, std::int64_t most, Long& xn) {
    std::int64_t bound = std::min(kTranElementLimit[D], most);
    while (bound > 2 * r) {
        xn = LongestAt(D, bound);
        const kernel::TranPlan plan = kernel::PlanTranAt(xn, xn, D);
        if (plan.n % r == 0) return plan;
        // The longest length of kind r below the planned one.
        std::int64_t below = r;
        while (2 * below < plan.n) below *= 2;
        bound = std::min(bound - 1, below);
    }
    return kernel::TranPlan{D, 0, 0};
}

TEST_F(MixedAtTheLimits, EveryElementSizeAtEachKind) {
    int sizes = 0;
    for (Int16 D = 6; D >= 3; --D) {
        for (std::int64_t r : {3, 5}) {
            Long xn = 0;
            const kernel::TranPlan plan = TopOfKind(D, r, kMixedTestedUpTo, xn);
            if (plan.n == 0) continue;
            ++sizes;
            const bool byGmp = D > 3;
            const auto check = [&](MultiSI& X, MultiSI& Y, const std::string& name) {
                const std::string what = name + ", " + std::to_string(D) + " digits per element, " +
                                         std::to_string(plan.n0) + " elements, length " +
                                         std::to_string(r) + " x " + std::to_string(plan.n / r);
                const double dist = ConvolveOnce(X, Y, plan);
                // The table keeps the largest distance within a quarter of
                // the guard.
                EXPECT_LE(dist, kRedoDistance / 4) << what;
                std::cout << what << ": largest distance " << dist << "\n";
                ExpectProductAt(X, Y, plan, byGmp, what);
            };
            ForEachBalancedWorstCase(rng, xn, xn, D, check);
        }
    }
    EXPECT_GE(sizes, 7);
    EXPECT_EQ(MuErr, 0);
}

}  // namespace
