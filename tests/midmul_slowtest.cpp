// Karatsuba's method at the longest shorter operand it takes: all nines,
// whose convolution sums are the largest the 64-bit sums must hold, and a
// longer operand cut into many pieces of that length.
#include <gtest/gtest.h>

#include "gmp_ref.h"
#include "mul_internal.h"
#include "mul_kernels.h"
#include "platform_testing.h"

namespace {

TEST(MidMulSlowTest, LongestShortOperand) {
    InitMulti();
    const Long n = kKaratsubaMaxShort;
    MultiSI X(n);
    for (Long i = 0; i < n; ++i) X.V[i] = 9999999;
    X.N = n;
    MultiSI Y(3 * n + 5);
    for (Long i = 0; i < 3 * n + 5; ++i) Y.V[i] = 9999999;
    Y.N = 3 * n + 5;
    Mpz x, y, want, got;
    ToMpz(X, x);
    ToMpz(Y, y);
    MultiSI P(4 * n + 5);
    MulKara(P, X, X);
    mpz_mul(want, x, x);
    ToMpz(P, got);
    EXPECT_EQ(mpz_cmp(got, want), 0) << "square";
    MulKara(P, Y, X);
    mpz_mul(want, y, x);
    ToMpz(P, got);
    EXPECT_EQ(mpz_cmp(got, want), 0) << "pieces";
    EXPECT_EQ(MuErr, 0);
}

}  // namespace
