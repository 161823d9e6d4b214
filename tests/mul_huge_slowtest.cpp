// Squares of numbers of 10^9 decimal digits, past the longest transform,
// through the class method, which splits them (MulHuge), checked by their
// residues modulo four primes near 2^64: all nines, and all groups of three
// places 500 (the elements of the 3-digit leaves at -10^3 / 2, the inputs
// that load the balanced transform most).  At most 4.3 GB of memory (the
// operand, its square, the sums and their square at the first levels and
// one leaf's array of 2^28 reals); 37 s on two cores.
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

constexpr Long kDigits = 142857143;  // 10^9 + 1 decimal digits

// P = X^2 by the class method, timed.
void Square(MultiSI& X, MultiSI& P, const char* what) {
    const auto t0 = std::chrono::steady_clock::now();
    P.Mul(X, X);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - t0;
    std::cout << "square of " << X.N << " digits, " << what << ": " << took.count() << " s\n";
}

// One test, the two squares one after the other: each takes the memory
// stated above, and ctest would run two tests side by side.
TEST_F(MulHugeSlow, SquaresOfABillionPlaces) {
    const Long n = kDigits;
    ASSERT_FALSE(kernel::MulHugeLeaf(n, n, true, kMaxTranLength));
    {
        MultiSI X;
        Nines(n, X);
        MultiSI P(2 * n);
        ASSERT_NE(P.V, nullptr);
        Square(X, P, "nines");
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
    MultiSI X;
    FromGroups(n, 3, [](std::int64_t) { return 500; }, X);
    MultiSI P(2 * n);
    ASSERT_NE(P.V, nullptr);
    Square(X, P, "groups 500");
    ASSERT_EQ(MuErr, 0);
    ExpectProductByResidues(X, X, P, "square of groups 500");
}

}  // namespace
