// The product past the longest transform: the split forced with short
// leaves and checked against GMP (balanced, unequal, squares, the worst
// digits, every aliasing form, short destinations), its failures and stops,
// and the sizes at which the library's limits send a product to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "crossovers.h"
#include "gmp_ref.h"
#include "mul_huge.h"
#include "mul_kernels.h"
#include "platform_testing.h"
#include "progress.h"
#include "support/lib_test.h"
#include "support/ref_checks.h"
#include "tran_kernels.h"

namespace {

class MulHugeTest : public LibTest<20270102> {
protected:
    // X of n digits: random, of high digits, or all nines.
    void Operand(int kind, Long n, MultiSI& X) {
        if (kind == 2)
            Nines(n, X);
        else
            RandomMulti(rng, n, X, kind == 1);
        X.S = 0;
    }
};

// P (of capacity P.M) = the product MulHuge returned as n.
void Settle(MultiSI& P, Long n) {
    P.N = std::max<Long>(1, std::min(n, P.M));
    P.S = 0;
    P.Norm();
}

struct SplitCase {
    Long xn, yn;
    std::int64_t leaf;  // the longest transform of a leaf
};

// Karatsuba's method over several levels (equal, odd and nearly equal
// lengths), the longer operand cut (a short one by a long one), and
// leaves short enough that the dispatcher makes them without a transform.
const SplitCase kSplits[] = {
    {4000, 4000, 1 << 10}, {3999, 4001, 1 << 11}, {5001, 2600, 1 << 11}, {300, 9000, 1 << 10},
    {7, 20000, 64},        {1200, 1199, 16},     {2, 3, 2},
};

TEST_F(MulHugeTest, SplitProductsEqualGmp) {
    for (const SplitCase& c : kSplits) {
        for (int kind = 0; kind < 3; ++kind) {
            const std::string what = std::to_string(c.xn) + " x " + std::to_string(c.yn) +
                                     " leaf " + std::to_string(c.leaf) + " kind " +
                                     std::to_string(kind);
            MultiSI X, Y;
            Operand(kind, c.xn, X);
            Operand(kind, c.yn, Y);
            ASSERT_FALSE(kernel::MulHugeLeaf(c.xn, c.yn, false, c.leaf)) << what;
            Mpz x, y;
            ToMpz(X, x);
            ToMpz(Y, y);
            Progress progress(nullptr);
            MultiSI P(c.xn + c.yn), S(2 * c.xn);
            Settle(P, kernel::MulHuge(P.V, P.M, X.V, c.xn, Y.V, c.yn, c.leaf, progress));
            ExpectProduct(P, x, y, what);
            Settle(S, kernel::MulHuge(S.V, S.M, X.V, c.xn, X.V, c.xn, c.leaf, progress));
            ExpectProduct(S, x, x, "square " + what);
        }
    }
    EXPECT_EQ(MuErr, 0);
}

// out over either operand, and a destination too short: the low digits
// and the full length.
TEST_F(MulHugeTest, OverlapAndShortDestination) {
    const Long xn = 3000, yn = 2500;
    const std::int64_t leaf = 1 << 10;
    MultiSI X, Y;
    Operand(1, xn, X);
    Operand(1, yn, Y);
    Mpz x, y;
    ToMpz(X, x);
    ToMpz(Y, y);
    Progress progress(nullptr);
    MultiSI Q(xn + yn), R(xn + yn);
    std::copy(X.V, X.V + xn, Q.V);
    Settle(Q, kernel::MulHuge(Q.V, Q.M, Q.V, xn, Y.V, yn, leaf, progress));
    ExpectProduct(Q, x, y, "over the first operand");
    std::copy(Y.V, Y.V + yn, R.V + 3);
    Settle(R, kernel::MulHuge(R.V, R.M, X.V, xn, R.V + 3, yn, leaf, progress));
    ExpectProduct(R, x, y, "over the second operand, shifted");
    MultiSI S(2 * xn);
    std::copy(X.V, X.V + xn, S.V);
    Settle(S, kernel::MulHuge(S.V, S.M, S.V, xn, S.V, xn, leaf, progress));
    ExpectProduct(S, x, x, "square in place");

    MultiSI T(xn + yn - 5);
    const Long n = kernel::MulHuge(T.V, T.M, X.V, xn, Y.V, yn, leaf, progress);
    EXPECT_EQ(n, xn + yn);  // high digits: the top digit is not zero
    Settle(T, n);
    Mpz low, mod, got;
    mpz_mul(low, x, y);
    mpz_ui_pow_ui(mod, 10, 7UL * T.M);
    mpz_tdiv_r(low, low, mod);
    ToMpz(T, got);
    EXPECT_EQ(mpz_cmp(got, low), 0);
    EXPECT_EQ(MuErr, 0);
}

// Each allocation of the split refused in turn (its leaves' included), and
// a stopped context: 0, the context stopped, the report of the product's
// memory given.
TEST_F(MulHugeTest, FailedAllocationOrStopGivesZero) {
    const Long xn = 1500, yn = 1400;
    MultiSI X, Y, P(xn + yn), Q(xn + yn);
    Operand(0, xn, X);
    Operand(0, yn, Y);
    int refused = 0;
    for (int k = 0;; ++k) {
        platform::testing::ScriptedConsole con;
        Progress progress(nullptr);
        platform::testing::FailAllocationsAfter(k);
        const Long n = kernel::MulHuge(P.V, P.M, X.V, xn, Y.V, yn, 1 << 9, progress);
        platform::testing::FailAllocationsAfter(-1);
        MuErr = 0;
        if (n != 0) break;
        ++refused;
        EXPECT_TRUE(progress.Stopped()) << k;
        EXPECT_NE(con.Output().find("not enough memory"), std::string::npos) << k;
    }
    EXPECT_GT(refused, 3);
    MuAbort = 1;
    Progress progress(nullptr);
    EXPECT_EQ(kernel::MulHuge(Q.V, Q.M, X.V, xn, Y.V, yn, 1 << 9, progress), 0);
    MuAbort = 0;
}

// The library's limits, counted without a digit: the longest square and
// balanced product that one transform holds are leaves, one digit more is
// not, and the split of the largest numbers ends in leaves within
// kHugeLeafLength.
TEST(MulHugeLimits, LeavesAtTheLongestTransform) {
    Long top = 1;  // the longest square a transform holds
    for (Long step = 1 << 29; step > 0; step /= 2)
        if (kernel::PlanTran(top + step, top + step, 7).n != 0) top += step;
    EXPECT_TRUE(kernel::MulHugeLeaf(top, top, true, kMaxTranLength));
    EXPECT_FALSE(kernel::MulHugeLeaf(top + 1, top + 1, true, kMaxTranLength));
    EXPECT_FALSE(kernel::MulHugeLeaf(top + 1, top + 1, false, kMaxTranLength));
    // 3 digits per element hold up to 2^29 reals: a square of 3 2^28
    // decimal digits a side (805 million).
    EXPECT_NEAR(14.0 * top, 3.0 * (1 << 29), 14.0);
    // The largest product of the counts halves down to leaves.
    Long n = MuMaxDigits / 2;
    int levels = 0;
    while (!kernel::MulHugeLeaf(n, n, false, kHugeLeafLength)) {
        n = (n + 1) / 2;
        ++levels;
    }
    EXPECT_LE(levels, 6);
    EXPECT_LE(kernel::PlanPieces(n, n, 7).n, kHugeLeafLength);
}

// The scratch of a Karatsuba product of a short operand by the longest
// one, counted in 64 bits: the sums (8 bytes a digit), the operands as
// words and the words of the release of the carries (16 bytes a digit).
TEST(MulHugeLimits, KaratsubaScratchOfTheLongestProduct) {
    const Long l = 2 * (MuMaxDigits / 2), s = 100;
    const std::size_t bytes = kernel::MulKaratsubaScratch(s, l);
    EXPECT_GE(bytes, std::size_t(28) * std::size_t(l));
    EXPECT_LE(bytes, std::size_t(29) * std::size_t(l));
}

}  // namespace
