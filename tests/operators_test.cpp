// The assignment, exchange, resizing, comparison and conversion operators.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform_testing.h"
#include "gmp_ref.h"

namespace {

// These tests check the compound operators of MultiSI against GMP: a value is loaded from decimal
// text or at random, an operator runs, and the result is compared as decimal text or with what GMP
// computes. Many checks also read the fields directly: V is the digit storage, M its size in
// digits, N the digits in use, and S is 1 for a negative value. The expected numbers follow from
// seven decimal places per digit. InitMulti runs before each test body, and the scripted console
// member captures what the operators print.
class OperatorsTest : public ::testing::Test {
protected:
    void SetUp() override { InitMulti(); }
    platform::testing::ScriptedConsole console;
};

// Loads X through GMP, so no MultiSI parsing is involved. An X built with a size keeps it, as the
// M checks after the exchange show, while one built without storage receives some.
void SetDecimal(MultiSI& X, const char* dec) {
    Mpz z(dec);
    ToMulti(z, X);
}

TEST_F(OperatorsTest, ExchangeSwapsEverythingWithoutCopying) {
    MultiSI x(9), y(3);
    SetDecimal(x, "-123456789012345");
    SetDecimal(y, "42");
    VPtr xv = x.V, yv = y.V;
    x >>= y;
    EXPECT_EQ(x.V, yv);
    EXPECT_EQ(y.V, xv);
    EXPECT_EQ(RefDecimal(x), "42");
    EXPECT_EQ(RefDecimal(y), "-123456789012345");
    EXPECT_EQ(x.M, 3);
    EXPECT_EQ(y.M, 9);
    EXPECT_EQ(x.N, 1);
    EXPECT_EQ(y.N, 3);
    EXPECT_EQ(y.S, 1);
    EXPECT_EQ(x.S, 0);

    // Exchanging an object with itself must leave both its pointer and its value intact.
    x >>= x;
    EXPECT_EQ(x.V, yv);
    EXPECT_EQ(RefDecimal(x), "42");
}

TEST_F(OperatorsTest, ExchangeWithATemporaryHandsTheOldStorageToIt) {
    MultiSI x;
    SetDecimal(x, "98765432109876");
    std::size_t before = platform::LiveBytes();
    // The temporary lives until the end of this full expression, so its destructor has already run
    // when the checks below read the live byte count.
    x >>= MultiSI(5);  // the temporary frees x's old digits
    EXPECT_EQ(x.M, 5);
    EXPECT_EQ(RefDecimal(x), "0");
    EXPECT_LT(platform::LiveBytes(), before + 4 * 6);
}

TEST_F(OperatorsTest, CopyAssignmentSizesTheStorageToTheValue) {
    MultiSI x(50), y;
    SetDecimal(x, "-1234567890123456");
    y |= x;
    EXPECT_EQ(RefDecimal(y), "-1234567890123456");
    EXPECT_EQ(y.M, 3);
    EXPECT_NE(y.V, x.V);

    // Source and destination are one object here, so the digits must survive the storage shrinking
    // from 50 to 3.
    x |= x;  // trims to the digits in use
    EXPECT_EQ(x.M, 3);
    EXPECT_EQ(RefDecimal(x), "-1234567890123456");

    MultiSI five(8);
    five |= 5;
    EXPECT_EQ(five.N, 1);
    EXPECT_EQ(five.M, 1);
    EXPECT_EQ(RefDecimal(five), "5");
    five |= -7;
    EXPECT_EQ(RefDecimal(five), "-7");
}

TEST_F(OperatorsTest, ResizeFreesAndKeepsTheLowDigits) {
    MultiSI x, y;
    SetDecimal(x, "-12345678901234567890");
    // The value splits into digits 123456, 7890123 and 4567890; keeping the low two leaves
    // 78901234567890, and the sign stays.
    x &= 2;
    EXPECT_EQ(x.M, 2);
    EXPECT_EQ(x.N, 2);
    Mpz low;
    mpz_set_str(low, "-78901234567890", 10);
    EXPECT_EQ(RefDecimal(x), low.str());

    x &= 0;
    EXPECT_EQ(x.V, nullptr);
    EXPECT_EQ(x.N, 0);
    EXPECT_EQ(x.M, 0);
    EXPECT_EQ(x.S, 0);
    SetDecimal(y, "31415926535");
    // The destination has no storage after the resize to 0, so the assignment has to obtain some.
    x |= y;
    EXPECT_EQ(RefDecimal(x), "31415926535");

    // A negative size acts like 0.
    x &= -5;
    EXPECT_EQ(x.M, 0);
    EXPECT_EQ(x.V, nullptr);
}

TEST_F(OperatorsTest, CopyIntoExistingStorage) {
    MultiSI x(5), y, empty;
    SetDecimal(y, "1234567890123456789");
    x <<= y;
    EXPECT_EQ(RefDecimal(x), "1234567890123456789");
    EXPECT_EQ(x.M, 5);

    empty <<= y;  // no storage: gets exactly y's digits
    EXPECT_EQ(empty.M, 3);
    EXPECT_EQ(RefDecimal(empty), "1234567890123456789");

    MultiSI small(2);
    // Three digits go into room for two: the top digit 12345 is dropped, MuErr becomes 1 and the
    // low 14 decimals remain.
    small <<= y;
    EXPECT_EQ(RefDecimal(small), "67890123456789");
    EXPECT_EQ(MuErr, 1);
    EXPECT_EQ(console.Output(), "SetTo overflow, continuing...\n");
}

TEST_F(OperatorsTest, AssignFromALong) {
    MultiSI x(4);
    x <<= 1234567890123L;
    EXPECT_EQ(RefDecimal(x), "1234567890123");
    // The lowest 32-bit value, whose magnitude does not fit a signed 32-bit integer.
    x <<= -2147483648L;
    EXPECT_EQ(RefDecimal(x), "-2147483648");
    x <<= 0L;
    EXPECT_EQ(RefDecimal(x), "0");
    EXPECT_TRUE(IsNormalised(x));
}

TEST_F(OperatorsTest, ComparisonsFollowTheSignedOrder) {
    // 9999999 is the largest one-digit value and 10000000 the smallest with two, so this pair is
    // decided by length. Among negatives the longer number is the smaller.
    const char* values[] = {"-10000000000000", "-9999999", "-1", "0", "1", "9999999", "10000000",
                            "123456789012345678901"};
    for (const char* a : values) {
        for (const char* b : values) {
            SCOPED_TRACE(testing::Message() << a << " vs " << b);
            MultiSI x, y;
            SetDecimal(x, a);
            SetDecimal(y, b);
            Mpz za(a), zb(b);
            int c = mpz_cmp(za, zb);
            EXPECT_EQ(x < y, c < 0 ? 1 : 0);
            EXPECT_EQ(x > y, c > 0 ? 1 : 0);
            EXPECT_EQ(x >= y, c >= 0 ? 1 : 0);
            EXPECT_EQ(x <= y, c <= 0 ? 1 : 0);
            EXPECT_EQ(x == y, c == 0 ? 1 : 0);
            EXPECT_EQ(x != y, c != 0 ? 1 : 0);
        }
        MultiSI x;
        SetDecimal(x, a);
        bool zero = std::string(a) == "0";
        // Here ~ is a test for nonzero, not a bitwise complement.
        EXPECT_EQ(~x, zero ? 0 : 1) << a;
        EXPECT_EQ(!x, zero ? 1 : 0) << a;
    }
}

TEST_F(OperatorsTest, ConversionToA32BitInteger) {
    struct Case {
        const char* value;
        Long expected;
    } cases[] = {
        {"-1234567890", -1234567890}, {"0", 0},           {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1}, {"9999999", 9999999},
        // Beyond 32 bits the conversion saturates.
        {"99999999999999", 2147483647}, {"-99999999999999", -2147483647 - 1},
    };
    for (const Case& c : cases) {
        MultiSI x;
        SetDecimal(x, c.value);
        // 17 is none of the expected results, so a conversion that left L unwritten would show.
        Long L = 17;
        Long& r = (L <<= x);
        EXPECT_EQ(L, c.expected) << c.value;
        EXPECT_EQ(&r, &L);
    }
}

TEST_F(OperatorsTest, ArithmeticAssignmentsAgreeWithGmp) {
    std::mt19937_64 rng(77);
    for (int round = 0; round < 20; ++round) {
        MultiSI a, b;
        RandomMulti(rng, 1 + round % 7, a);
        RandomMulti(rng, 1 + round % 3, b);
        // Rounds 0 to 3 already give all four sign combinations, for example both negative in
        // round 3.
        if (round % 2) a.S = 1;
        if (round % 3 == 0) b.S = 1;
        Mpz za, zb, want;
        ToMpz(a, za);
        ToMpz(b, zb);
        SCOPED_TRACE(testing::Message() << za.str() << " op " << zb.str());

        MultiSI r(20);
        // Each operator overwrites r, so a is copied in again before the next one.
        r <<= a;
        r += b;
        mpz_add(want, za, zb);
        EXPECT_EQ(RefDecimal(r), want.str());
        r <<= a;
        r -= b;
        mpz_sub(want, za, zb);
        EXPECT_EQ(RefDecimal(r), want.str());
        r <<= a;
        r *= b;
        mpz_mul(want, za, zb);
        EXPECT_EQ(RefDecimal(r), want.str());
        r <<= a;
        r /= b;
        // Division truncates toward zero and the remainder takes the dividend's sign: -7 by 2
        // gives -3 and -1.
        mpz_tdiv_q(want, za, zb);
        EXPECT_EQ(RefDecimal(r), want.str());
        r <<= a;
        r %= b;
        mpz_tdiv_r(want, za, zb);
        EXPECT_EQ(RefDecimal(r), want.str());
        r <<= a;
        ++r;
        mpz_add_ui(want, za, 1);
        EXPECT_EQ(RefDecimal(r), want.str());
        r <<= a;
        --r;
        mpz_sub_ui(want, za, 1);
        EXPECT_EQ(RefDecimal(r), want.str());
    }
    MultiSI zero(2);
    --zero;
    EXPECT_EQ(RefDecimal(zero), "-1");
    // Going from -1 up to zero must also clear the sign, since zero is kept with S at 0.
    ++zero;
    EXPECT_EQ(RefDecimal(zero), "0");
    EXPECT_EQ(zero.S, 0);
    EXPECT_EQ(MuErr, 0);
}

}  // namespace
