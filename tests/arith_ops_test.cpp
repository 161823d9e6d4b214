// Arithmetic operators: values against GMP, result storage, the hand-over of
// results and the documented small cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "platform_testing.h"
#include "gmp_ref.h"

namespace {

// Checks the operator forms of the arithmetic, including sqrt, by doing the same calculation in
// GMP and comparing integers. Results reach their target through >>=, which exchanges storage, so
// the tests also check the capacity the target ends up with and that ProtV is null at the end.
// SetUp clears the error and abort flags before each test, so a nonzero MuErr comes from the test
// itself.
class ArithOpsTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitMulti();
        MuErr = 0;
        MuAbort = 0;
    }
    std::mt19937_64 rng{99};
};

void FromText(MultiSI& X, const char* decimal) {
    Mpz z(decimal);
    ToMulti(z, X);
}

TEST_F(ArithOpsTest, ValuesAndStorageMatchGmp) {
    struct Size {
        Long a, b;
    };
    const Size sizes[] = {{1, 1}, {3, 1}, {1, 3}, {12, 5}, {700, 690}, {2100, 900}, {5000, 5000}};
    for (const Size& s : sizes) {
        for (int signs = 0; signs < 4; ++signs) {
            MultiSI A, B;
            RandomMulti(rng, s.a, A);
            RandomMulti(rng, s.b, B);
            // Bit 0 of signs is the sign of A and bit 1 that of B, so the four rounds cover each
            // combination.
            A.S = signs & 1;
            B.S = (signs >> 1) & 1;
            Mpz a, b, want, got;
            ToMpz(A, a);
            ToMpz(B, b);
            const std::string what = std::to_string(s.a) + "," + std::to_string(s.b) + " signs " +
                                     std::to_string(signs);
            const Long sumDigits = std::max(s.a, s.b) + 1;

            MultiSI T;
            T >>= A + B;
            mpz_add(want, a, b);
            ToMpz(T, got);
            EXPECT_EQ(mpz_cmp(got, want), 0) << "+ " << what;
            // T takes over the result's vector, so M is the size the operator allocated, whatever
            // T held before.
            EXPECT_EQ(T.M, sumDigits);
            T >>= A - B;
            mpz_sub(want, a, b);
            ToMpz(T, got);
            EXPECT_EQ(mpz_cmp(got, want), 0) << "- " << what;
            EXPECT_EQ(T.M, sumDigits);
            T >>= A * B;
            mpz_mul(want, a, b);
            ToMpz(T, got);
            EXPECT_EQ(mpz_cmp(got, want), 0) << "* " << what;
            EXPECT_EQ(T.M, s.a + s.b);
            T >>= A / B;
            // Division truncates toward zero and the remainder takes the dividend's sign, hence
            // the tdiv functions and not the flooring ones.
            mpz_tdiv_q(want, a, b);
            ToMpz(T, got);
            EXPECT_EQ(mpz_cmp(got, want), 0) << "/ " << what;
            EXPECT_EQ(T.M, s.a);
            T >>= A % B;
            mpz_tdiv_r(want, a, b);
            ToMpz(T, got);
            EXPECT_EQ(mpz_cmp(got, want), 0) << "% " << what;
            // The remainder's storage follows the dividend, even when the divisor is shorter.
            EXPECT_EQ(T.M, s.a);
            T >>= -A;
            mpz_neg(want, a);
            ToMpz(T, got);
            EXPECT_EQ(mpz_cmp(got, want), 0) << "unary - " << what;
            EXPECT_TRUE(IsNormalised(T));
            // The operands are left as they were.
            ToMpz(A, got);
            EXPECT_EQ(mpz_cmp(got, a), 0);
            ToMpz(B, got);
            EXPECT_EQ(mpz_cmp(got, b), 0);
        }
        MultiSI A;
        RandomMulti(rng, s.a + s.b, A);
        Mpz a, want, got;
        ToMpz(A, a);
        MultiSI T;
        T >>= sqrt(A);
        mpz_sqrt(want, a);
        ToMpz(T, got);
        EXPECT_EQ(mpz_cmp(got, want), 0) << "sqrt " << s.a + s.b;
    }
    EXPECT_EQ(MuErr, 0);
    // Each result above was taken by a >>=, so no vector may remain held here.
    EXPECT_EQ(ProtV, nullptr);
}

TEST_F(ArithOpsTest, DocumentedCases) {
    platform::testing::ScriptedConsole con;
    MultiSI x, y, t;
    FromText(x, "-7");
    FromText(y, "2");
    t >>= x / y;
    // -7 = 2 * (-3) + (-1); flooring would give -4 and 1.
    EXPECT_EQ(RefDecimal(t), "-3");
    t >>= x % y;
    EXPECT_EQ(RefDecimal(t), "-1");

    MultiSI a, b;
    FromText(a, "1234567890123456789012345678901234567890123456789012345678901234567890");
    FromText(b, "98765432109876");
    // 70 decimals make ten digits of seven and 14 make two, which confirms the intended operand
    // lengths.
    ASSERT_EQ(a.N, 10);
    ASSERT_EQ(b.N, 2);
    t >>= a % b;
    Mpz za, zb, want;
    ToMpz(a, za);
    ToMpz(b, zb);
    mpz_tdiv_r(want, za, zb);
    EXPECT_EQ(RefDecimal(t), want.str());

    MultiSI z(1);
    t >>= -z;
    EXPECT_TRUE(t.ZTest());
    // Negating zero must not produce a negative zero.
    EXPECT_EQ(t.S, 0);

    FromText(x, "100000000000000");  // 10^14
    t >>= sqrt(x);
    // The root is 10^7, one more than the largest digit, so it is stored as the digits 0 and 1.
    ASSERT_EQ(t.N, 2);
    EXPECT_EQ(t.V[1], 1);
    EXPECT_EQ(t.V[0], 0);
    t >>= sqrt(z);
    EXPECT_TRUE(t.ZTest());
    EXPECT_EQ(con.Output(), "");
    EXPECT_EQ(MuErr, 0);
}

// The statements of the juggler step: results move by exchange, and the old
// vectors are freed once (the sanitizer build checks the frees).
TEST_F(ArithOpsTest, JugglerStatements) {
    MultiSI x, x2;
    RandomMulti(rng, 3000, x);
    // The base is even, so the odd low digit makes the whole number odd, the case in which a
    // juggler step takes the root of the cube.
    x.V[0] = 48443;
    Mpz ref, ref2;
    ToMpz(x, ref);
    x2 >>= x * x;
    // x is both operand and target: the cube must be complete before the old vector is given up.
    x >>= x * x2;
    // Releases the square's storage before the root is taken.
    x2 &= 0;
    EXPECT_EQ(x2.V, nullptr);
    x >>= sqrt(x);
    mpz_pow_ui(ref2, ref, 3);
    // mpz_sqrt rounds down, so ref becomes the integer part of the cube's root.
    mpz_sqrt(ref, ref2);
    Mpz got;
    ToMpz(x, got);
    EXPECT_EQ(mpz_cmp(got, ref), 0);
    // The exchanged vector must serve as an ordinary operand again, here twice in one product.
    x >>= x * x;
    mpz_mul(ref, ref, ref);
    ToMpz(x, got);
    EXPECT_EQ(mpz_cmp(got, ref), 0);
    EXPECT_EQ(ProtV, nullptr);
}

}  // namespace
