// Single-digit multiplication, division and addition, and the conversions to
// and from reals, against GMP.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform_testing.h"
#include "gmp_ref.h"

namespace {

// Results of the one-digit operations are compared with GMP as decimal text, or with values worked
// out by hand where overflow, zero, division by zero or an abort is the point. Operands start as
// decimal strings or random digits, pass through the library call, and come back through
// RefDecimal, while GMP computes the same operation on its own copy. SetUp calls InitMulti before
// each test body. The scripted console records messages and supplies keys, so a test can also
// check what was reported, and MuErr and MuAbort carry state between calls within a test.
class Digit1Test : public ::testing::Test {
protected:
    void SetUp() override { InitMulti(); }
    platform::testing::ScriptedConsole console;
    // The seed is fixed and gtest builds a new fixture for each test, so the random operands do
    // not depend on which other tests ran.
    std::mt19937_64 rng{7771};
};

// The text is parsed by GMP and then converted, so these tests do not rely on the library's own
// decimal input.
void SetDecimal(MultiSI& X, const char* dec) {
    Mpz z(dec);
    ToMulti(z, X);
}

std::string Ref(mpz_srcptr z) {
    Mpz copy;
    mpz_set(copy, z);
    return copy.str();
}

// Digits run from 0 to 9999999 in base 10^7. Each value here is below 2^24, so a float holds it
// exactly, as it does its negative.
const float kDigits[] = {1, 2, 7, 10, 9999999, 4096, 1234567, 3};

TEST_F(Digit1Test, MultiplyByOneDigitMatchesGmp) {
    for (Long n : {1, 2, 5, 100, 2500}) {
        for (float d : kDigits) {
            for (float sign : {1.0f, -1.0f}) {
                MultiSI x;
                RandomMulti(rng, n, x, d == 9999999);
                x.S = static_cast<Sign>(rng() & 1);
                Mpz zx, want;
                ToMpz(x, zx);
                mpz_mul_si(want, zx, static_cast<long>(d * sign));
                SCOPED_TRACE(::testing::Message() << n << " digits by " << d * sign);

                // An n-digit number times one digit needs at most n + 1 digits, so this capacity
                // rules out overflow.
                MultiSI r(n + 1);
                r.Mul1(x, d * sign);
                EXPECT_EQ(RefDecimal(r), Ref(want));
                EXPECT_TRUE(IsNormalised(r));

                // The kernel takes |D| and works on the magnitude alone.
                MultiUI u(n + 1);
                u.SetTo(x);
                // A carry is never negative, so -1 shows whether the kernel wrote K at all.
                float K = -1;
                IpMul1(d * sign, u, K);
                EXPECT_EQ(K, 0);
                mpz_abs(want, want);
                MultiSI view;
                // The view borrows u's digits so that RefDecimal can read them as a signed number.
                // Its pointer must be cleared before the scope ends, leaving u as the sole holder
                // of the buffer.
                view.N = u.N;
                view.M = u.M;
                view.V = u.V;
                EXPECT_EQ(RefDecimal(view), Ref(want));
                view.V = nullptr;
            }
        }
    }
    EXPECT_EQ(MuErr, 0);
    EXPECT_EQ(console.Output(), "");
}

TEST_F(Digit1Test, ProductThatDoesNotFitKeepsTheLowDigits) {
    MultiSI x(2);
    x.SetTo1(9999999);
    float K = -1;
    IpMul1(9999999, x, K);  // 99 999 980 000 001
    EXPECT_EQ(K, 0);
    ASSERT_EQ(x.N, 2);
    EXPECT_EQ(x.V[0], 1);
    EXPECT_EQ(x.V[1], 9999998);

    MultiSI y(1);
    y.SetTo1(9999999);
    IpMul1(9999999, y, K);
    // With room for one digit, the upper half of 99 999 980 000 001 comes back in K and nothing is
    // printed. The RMul1 call below meets the same overflow but reports it and sets MuErr, still
    // keeping the sign and the low digit.
    EXPECT_EQ(K, 9999998);
    EXPECT_EQ(y.N, 1);
    EXPECT_EQ(y.V[0], 1);
    EXPECT_EQ(console.Output(), "");

    MultiSI z(1);
    z.SetTo1(-9999999);
    z.RMul1(9999999);
    EXPECT_EQ(console.Output(), "One digit multiply overflow, continuing...\n");
    EXPECT_EQ(MuErr, 1);
    EXPECT_EQ(RefDecimal(z), "-1");

    // A longer product: N = M and the value modulo Base^M.
    MultiSI w, big;
    SetDecimal(big, "987654321098765432109876543");
    w.NMax(3);
    w.Mul1(big, -8765432);
    Mpz zb, want, mod;
    ToMpz(big, zb);
    mpz_mul_si(want, zb, -8765432);
    // 10^21 is Base^3, matching the capacity of 3. The full product has 34 decimal digits, or five
    // base digits, so the top two are dropped. mpz_tdiv_r keeps the dividend's sign, which agrees
    // with truncating a magnitude and leaving its sign alone.
    mpz_ui_pow_ui(mod, 10, 21);
    mpz_tdiv_r(want, want, mod);
    EXPECT_EQ(w.N, 3);
    EXPECT_EQ(RefDecimal(w), Ref(want));
}

TEST_F(Digit1Test, MultiplyingByZeroOrMultiplyingZeroGivesAProperZero) {
    MultiSI x, r(5);
    SetDecimal(x, "-123456789012345678");
    r.Mul1(x, 0);
    EXPECT_TRUE(r.ZTest());
    EXPECT_EQ(r.S, 0);
    EXPECT_TRUE(IsNormalised(r));
    // Negative zero as the multiplier must not leave a sign on the result, since a proper zero has
    // S = 0.
    x.RMul1(-0.0f);
    EXPECT_TRUE(x.ZTest());
    EXPECT_EQ(x.S, 0);

    MultiSI z(3);
    z.RMul1(-3);
    EXPECT_TRUE(z.ZTest());
    EXPECT_EQ(z.S, 0);
    EXPECT_EQ(MuErr, 0);
}

// The remainder takes the dividend's sign: -23 / 7 gives -3 and -2, because 7 * -3 - 2 = -23. In
// the long case 9999999 * 10000001000000 is 10^20 - 10^6, which leaves 999999.
TEST_F(Digit1Test, DivisionTruncatesTowardZero) {
    struct Case {
        const char* u;
        float d;
        const char* q;
        float r;
    } cases[] = {
        {"-23", 7, "-3", -2},
        {"23", -7, "-3", 2},
        {"-23", -7, "3", -2},
        {"-5", 7, "0", -5},
        {"14", -7, "-2", 0},
        {"-14", 7, "-2", 0},
        {"99999999999999999999", 9999999, "10000001000000", 999999},
        {"100000000000000", 1, "100000000000000", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.u << " / " << c.d);
        MultiSI u, q(5);
        SetDecimal(u, c.u);
        float R = 99;
        q.Div1QR(u, c.d, R);
        EXPECT_EQ(RefDecimal(q), c.q);
        EXPECT_EQ(R, c.r);
        EXPECT_TRUE(IsNormalised(q));

        float R1 = 99;
        u.Mod1(c.d, R1);  // the remainder alone, this unchanged
        EXPECT_EQ(R1, c.r);
        EXPECT_EQ(RefDecimal(u), c.u);

        // This comes last because it replaces u with the quotient; the checks above still need the
        // dividend.
        u.RDiv1(c.d);
        EXPECT_EQ(RefDecimal(u), c.q);
    }
    EXPECT_EQ(MuErr, 0);
}

TEST_F(Digit1Test, DivisionByOneDigitMatchesGmp) {
    for (Long n : {1, 3, 64, 3000}) {
        for (float d : kDigits) {
            for (float sign : {1.0f, -1.0f}) {
                MultiSI u;
                RandomMulti(rng, n, u, d == 9999999);
                u.S = static_cast<Sign>(rng() & 1);
                Mpz zu, zd, q, r;
                ToMpz(u, zu);
                mpz_set_si(zd, static_cast<long>(d * sign));
                mpz_tdiv_qr(q, r, zu, zd);
                SCOPED_TRACE(::testing::Message() << n << " digits by " << d * sign);

                MultiSI t(n);
                float R = 99;
                t.Div1QR(u, d * sign, R);
                EXPECT_EQ(RefDecimal(t), Ref(q));
                // The remainder's magnitude is below the divisor's, hence below 2^24, so the
                // conversion to float is exact and equality is a fair test.
                EXPECT_EQ(R, static_cast<float>(mpz_get_si(r)));
                EXPECT_TRUE(IsNormalised(t));

                float R1 = 99;
                u.Mod1(d * sign, R1);
                EXPECT_EQ(R1, R);

                t.Div1(u, d * sign);
                EXPECT_EQ(RefDecimal(t), Ref(q));
                // The in-place form overwrites its dividend, so it works on a copy and u stays
                // intact.
                t.SetTo(u);
                t.RDiv1QR(d * sign, R);
                EXPECT_EQ(RefDecimal(t), Ref(q));
            }
        }
    }
    EXPECT_EQ(MuErr, 0);
}

TEST_F(Digit1Test, DivisionByZeroIsReportedAndLeavesTheDividend) {
    MultiSI u, t(4);
    SetDecimal(u, "-12345678901234");
    float R = 5;
    u.RDiv1QR(0, R);
    EXPECT_EQ(console.Output(), "Cannot divide by zero, continuing...\n");
    EXPECT_EQ(MuErr, 1);
    EXPECT_EQ(R, 0);
    EXPECT_EQ(RefDecimal(u), "-12345678901234");

    // R is set to a nonzero value before each call that returns it, so reading 0 proves that the
    // failed division wrote it.
    R = 5;
    t.Div1QR(u, 0, R);  // this holds the copy of U
    EXPECT_EQ(RefDecimal(t), "-12345678901234");
    EXPECT_EQ(R, 0);
    R = 5;
    u.Mod1(0, R);
    EXPECT_EQ(R, 0);
    u.RDiv1(0);
    EXPECT_EQ(RefDecimal(u), "-12345678901234");
    std::string four;
    // One message for each of the four calls: RDiv1QR, Div1QR, Mod1 and RDiv1. The console output
    // accumulates over the whole test.
    for (int i = 0; i < 4; ++i) four += "Cannot divide by zero, continuing...\n";
    EXPECT_EQ(console.Output(), four);
}

TEST_F(Digit1Test, DivisionPollsTheInterruptOnceAndStopsOnAbort) {
    MultiSI u;
    RandomMulti(rng, 2000, u);
    const long before = console.Polls();
    float R;
    u.RDiv1QR(3, R);
    EXPECT_EQ(console.Polls() - before, 1);

    // Escape, then Escape at the menu: the quotient becomes zero.
    RandomMulti(rng, 2000, u);
    // A negative dividend makes the later check on S meaningful: the abort must clear the sign as
    // well as the digits.
    u.S = 1;
    console.QueueKey(27);
    console.QueueKey(27, 1000000);  // not typed ahead: read by the menu
    R = 9;
    u.RDiv1QR(7, R);
    EXPECT_EQ(MuAbort, 1);
    EXPECT_TRUE(u.ZTest());
    EXPECT_EQ(u.S, 0);
    EXPECT_EQ(R, 0);

    // Once aborted, every later division returns zero at once.
    MultiSI v;
    SetDecimal(v, "123456789");
    // The true remainder of 123456789 by 10 is also 9, so only the abort path can turn R1 into 0.
    // MuAbort is still 1 from the division above.
    float R1 = 9;
    v.Mod1(10, R1);
    EXPECT_EQ(R1, 0);
    v.RDiv1(10);
    EXPECT_TRUE(v.ZTest());
}

TEST_F(Digit1Test, SetTo1KeepsTheLowDigitOfLargeValues) {
    struct Case {
        float d;
        float digit;
        Sign s;
    } cases[] = {
        {-7, 7, 1},
        {0, 0, 0},
        {9999999, 9999999, 0},
        {12345678, 2345678, 0},
        {-10000000, 0, 0},  // the low digit is 0: zero, not negative
        {1099511627776.0f, 1627776, 0},  // 2^40: a quotient of 109 951
        {-1099511627776.0f, 1627776, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        MultiSI x(3);
        x.SetTo1(123);
        // The number is negative before the call under test, so a sign left over from the old
        // value would show in the nonnegative cases.
        x.SetTo1(-4);
        x.SetTo1(c.d);
        EXPECT_EQ(x.N, 1);
        EXPECT_EQ(x.V[0], c.digit);
        EXPECT_EQ(x.S, c.s);
    }
    MultiSI e;  // an empty number is given its digit
    e.SetTo1(5);
    ASSERT_NE(e.V, nullptr);
    EXPECT_EQ(RefDecimal(e), "5");
    EXPECT_EQ(MuErr, 0);
    EXPECT_EQ(console.Output(), "");
}

// Get1 returns the lowest base digit with the number's sign, so -10000005 gives -5. GetD combines
// several low digits: 10^28 + 5 has its leading 1 in the fifth digit, which is ignored, leaving 5.
// The last case is -(2^53 + 1), which a double cannot hold, and it rounds to -2^53.
TEST_F(Digit1Test, ReadingBackAsRealsUsesTheLowDigits) {
    struct Case {
        const char* x;
        float get1;
        double getD;
    } cases[] = {
        {"0", 0, 0},
        {"-123", -123, -123},
        {"-10000005", -5, -10000005},
        {"10000000000000000000000000005", 5, 5},  // 10^28 + 5
        {"123456789012345", 9012345, 123456789012345.0},
        {"-9007199254740993", -4740993, -9007199254740992.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        MultiSI x;
        SetDecimal(x, c.x);
        float D1 = 99;
        x.Get1(D1);
        EXPECT_EQ(D1, c.get1);
        double Db = 99;
        x.GetD(Db);
        EXPECT_EQ(Db, c.getD);
    }
}

// The cases cover a change of sign (-5 + 7), a carry through full digits (10^20 - 1 plus 1), a
// borrow that shortens the number (-10^14 + 1 goes from three base digits to two), and
// cancellation to zero.
TEST_F(Digit1Test, AddingOneDigitMatchesGmp) {
    struct Case {
        const char* x;
        float d;
    } cases[] = {
        {"-5", 7},
        {"3", -5},
        {"99999999999999999999", 1},
        {"-100000000000000", 1},
        {"5", -5},
        {"0", -9999999},
        {"123456789", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << " + " << c.d);
        MultiSI x, r(5);
        SetDecimal(x, c.x);
        Mpz zx, want;
        ToMpz(x, zx);
        mpz_set_si(want, static_cast<long>(c.d));
        mpz_add(want, want, zx);
        r.Add1(x, c.d);
        EXPECT_EQ(RefDecimal(r), Ref(want));
        EXPECT_TRUE(IsNormalised(r));
        // The capacity is raised before the in-place addition, and the expected sum relies on NMax
        // keeping the value already in x.
        x.NMax(4);
        x.RAdd1(c.d);
        EXPECT_EQ(RefDecimal(x), Ref(want));
    }
    EXPECT_EQ(MuErr, 0);
}

}  // namespace
