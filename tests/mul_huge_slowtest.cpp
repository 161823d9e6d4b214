// The square of a number of 10^9 decimal digits, all nines (every element
// of the transform's leaves at its largest), past the longest transform:
// through the class method, which splits it (MulHuge), checked by its
// residues modulo four primes near 2^64.  About 3.6 GB of memory (the
// operand, its square, the sums and their square at the first levels and
// one leaf's array of 2^27 reals); some two minutes on two cores.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>

#include "crossovers.h"
#include "mul_huge.h"
#include "support/lib_test.h"
#include "support/ref_checks.h"
#include "support/residues.h"

namespace {

using MulHugeSlow = LibTest<20270103>;

TEST_F(MulHugeSlow, SquareOfABillionNines) {
    const Long n = 142857143;  // 10^9 + 1 decimal digits
    ASSERT_FALSE(kernel::MulHugeLeaf(n, n, true, kMaxTranLength));
    MultiSI X;
    Nines(n, X);
    MultiSI P(2 * n);
    ASSERT_NE(P.V, nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    P.Mul(X, X);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - t0;
    std::cout << "square of " << n << " nines: " << took.count() << " s\n";
    ASSERT_EQ(MuErr, 0);
    EXPECT_EQ(P.N, 2 * n);
    ExpectProductByResidues(X, X, P, "square of nines");
    // (10^k - 1)^2 = 10^2k - 2 10^k + 1: digits 1, then zeros, 9999998,
    // then nines.
    EXPECT_EQ(P.V[0], 1);
    EXPECT_EQ(P.V[n - 1], 0);
    EXPECT_EQ(P.V[n], 9999998);
    EXPECT_EQ(P.V[2 * n - 1], 9999999);
}

}  // namespace
