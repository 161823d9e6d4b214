// Powers, greatest common divisor and factorial against GMP: plain and
// modulo a global modulus, negative bases and exponents, operands shared
// with the result, the size the power operator gives its result, the error
// messages, the gcd trace and the operator abort.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform_testing.h"
#include "gmp_ref.h"
#include "gcd_half.h"
#include "gcd_lehmer.h"
#include "progress.h"
#include "support/gcd_check.h"

namespace {

class PowersTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitMulti();
        MuMaxW = 0;
    }
    void TearDown() override {
        MuMB.Clear();
        MuAbort = 0;
        MuErr = 0;
    }
    platform::testing::ScriptedConsole console;
    std::mt19937_64 rng{20260517};
};

void SetDecimal(MultiSI& X, const std::string& dec) {
    Mpz z(dec.c_str());
    ToMulti(z, X);
}

void SetLong(MultiSI& X, long v) {
    Mpz z(v);
    ToMulti(z, X);
}

std::string Decimal(const Mpz& z) { return z.str(); }

// base^e reduced with the library's truncating rule: the remainder of the
// magnitude, negative for a negative base and an odd exponent.  m = 0 means
// no reduction.
void RefPower(const Mpz& base, unsigned long e, const Mpz& m, Mpz& out) {
    if (mpz_sgn(m.get()) == 0) {
        mpz_pow_ui(out, base, e);
        return;
    }
    Mpz mag, mm;
    mpz_abs(mag, base);
    mpz_abs(mm, m);
    Mpz ez(static_cast<long>(e));
    mpz_powm(out, mag, ez, mm);
    if (mpz_sgn(base.get()) < 0 && (e & 1) != 0) mpz_neg(out, out);
}

// The full form of a number of 1 followed by `zeros` zeros, with commas every
// five places from the right and the count of places.
std::string PowerOfTenText(int zeros) {
    const int places = zeros + 1;
    std::string s = "1";
    for (int left = zeros; left > 0; --left) {
        if (left % 5 == 0) s += ',';
        s += '0';
    }
    return s + " (" + std::to_string(places) + ")";
}

TEST_F(PowersTest, PowerMatchesGmp) {
    struct Case {
        const char* base;
        long exp;
    };
    const Case cases[] = {
        {"2", 10},          {"-2", 3},           {"7", 0},           {"-7", 0},
        {"3", 1},           {"-3", 2},           {"9999999", 2},     {"9999999", 3},
        {"10000000", 5},    {"-123456789", 7},   {"2", 1000},        {"-5", 4097},
        {"12345678901234567890", 33},            {"3", 65535},
    };
    for (const Case& c : cases) {
        MultiSI B, P;
        SetDecimal(B, c.base);
        SetLong(P, c.exp);
        MultiSI R;
        R >>= B ^ P;
        Mpz b(c.base), want, got;
        mpz_pow_ui(want, b, static_cast<unsigned long>(c.exp));
        ToMpz(R, got);
        EXPECT_EQ(Decimal(got), Decimal(want)) << c.base << "^" << c.exp;
        EXPECT_TRUE(IsNormalised(R)) << c.base << "^" << c.exp;
        EXPECT_EQ(MuErr, 0) << c.base << "^" << c.exp;
    }
    // Long random bases, with products through every multiplication method.
    for (Long n : {3, 40, 700}) {
        for (unsigned long e : {2ul, 5ul, 6ul}) {
            MultiSI B, P;
            RandomMulti(rng, n, B);
            B.S = (e & 1) ? 1 : 0;
            SetLong(P, static_cast<long>(e));
            MultiSI R;
            R >>= B ^ P;
            Mpz b, want, got;
            ToMpz(B, b);
            mpz_pow_ui(want, b, e);
            ToMpz(R, got);
            EXPECT_EQ(mpz_cmp(got, want), 0) << n << " digits ^" << e;
            EXPECT_EQ(MuErr, 0);
        }
    }
}

// The base, the exponent or both may be the result.
TEST_F(PowersTest, OperandsSharedWithResult) {
    MultiSI B(10), P(10);
    SetLong(B, -3);
    SetLong(P, 5);
    B.RPowMB(P);
    Long v = 0;
    EXPECT_EQ(v <<= B, -243);

    SetLong(B, 6);
    P.PowMB(B, P);
    EXPECT_EQ(v <<= P, 7776);

    MultiSI X(10);
    SetLong(X, 3);
    X.PowMB(X, X);
    EXPECT_EQ(v <<= X, 27);
    EXPECT_EQ(MuErr, 0);
}

// Negative exponents give the integer part of B^P; the operator's size rule
// gives a negative count for them, and the result still has a digit.
TEST_F(PowersTest, NegativeExponentsAndUnitBases) {
    struct Case {
        long base, exp, want;
    };
    const Case cases[] = {{-1, 5, -1}, {-1, -4, 1}, {-1, -3, -1}, {1, -7, 1},
                          {2, -1, 0},  {-3, -2, 0}, {9999999, -123456789, 0},
                          {1, 0, 1},   {-1, 0, 1}};
    for (const Case& c : cases) {
        MultiSI B, P;
        SetLong(B, c.base);
        SetLong(P, c.exp);
        MultiSI R;
        R >>= B ^ P;
        Long v = 0;
        EXPECT_EQ(v <<= R, c.want) << c.base << "^" << c.exp;
        EXPECT_GE(R.M, 1);
        EXPECT_TRUE(IsNormalised(R));
        MultiSI D;
        D >>= B ^ static_cast<double>(c.exp);
        EXPECT_EQ(v <<= D, c.want) << c.base << "^" << c.exp << " (double)";
        EXPECT_GE(D.M, 1);
    }
    EXPECT_EQ(MuErr, 0);
    EXPECT_EQ(console.Output(), "");
}

TEST_F(PowersTest, ZeroBase) {
    struct Case {
        long exp;
        const char* message;
    };
    const Case cases[] = {{5, ""},
                          {0, "Cannot raise zero to the zero power\n"},
                          {-1, "Cannot raise zero to a negative power\n"}};
    for (const Case& c : cases) {
        MuErr = 0;
        console.ClearOutput();
        MultiSI B, P, R(3);
        SetLong(B, 0);
        SetLong(P, c.exp);
        SetLong(R, 77);
        R.PowMB(B, P);
        EXPECT_TRUE(R.ZTest()) << c.exp;
        EXPECT_EQ(R.S, 0);
        EXPECT_EQ(console.Output(), c.message) << c.exp;
        EXPECT_EQ(MuErr, c.message[0] != '\0' ? 1 : 0) << c.exp;
    }
    // The flag is set even when the report is not printed.
    MuErr = 0;
    MuErrRep = 0;
    console.ClearOutput();
    MultiSI B, R;
    SetLong(B, 0);
    R >>= B ^ 0.0;
    EXPECT_TRUE(R.ZTest());
    EXPECT_EQ(MuErr, 1);
    EXPECT_EQ(console.Output(), "");
}

// 10^255: the operator gives the result 1 * 255 digits, the value has 37
// digits and is written with its 256 places.
TEST_F(PowersTest, TenToThe255) {
    MultiSI B, P;
    SetLong(B, 10);
    SetLong(P, 255);
    MultiSI R;
    R >>= B ^ P;
    EXPECT_EQ(R.M, 255);
    EXPECT_EQ(R.N, 37);
    Mpz want, got;
    mpz_ui_pow_ui(want, 10, 255);
    ToMpz(R, got);
    EXPECT_EQ(mpz_cmp(got, want), 0);
    std::ostringstream out;
    R.Writ(out);
    EXPECT_EQ(out.str(), PowerOfTenText(255));

    MultiSI D;
    D >>= B ^ 255.0;
    EXPECT_EQ(D.M, 255);
    ToMpz(D, got);
    EXPECT_EQ(mpz_cmp(got, want), 0);
    EXPECT_EQ(MuErr, 0);
}

// The double exponent is rounded; the result is sized for the rounded
// exponent, so a p that rounds up still gets every digit.
TEST_F(PowersTest, DoubleExponentIsRounded) {
    struct Case {
        const char* base;
        double p;
        unsigned long rounded;
    };
    const Case cases[] = {{"2", 10.0, 10}, {"9999999", 2.6, 3}, {"-9999999", 4.7, 5},
                          {"123456789012345", 1.5, 2}, {"5", 0.4, 0}};
    for (const Case& c : cases) {
        MultiSI B;
        SetDecimal(B, c.base);
        MultiSI R;
        R >>= B ^ c.p;
        Mpz b(c.base), want, got;
        mpz_pow_ui(want, b, c.rounded);
        ToMpz(R, got);
        EXPECT_EQ(Decimal(got), Decimal(want)) << c.base << "^" << c.p;
        EXPECT_EQ(MuErr, 0) << c.base << "^" << c.p;
    }
}

// Without a modulus the operator caps the result at MMax digits; a power
// that needs more is reported by the multiplication and keeps its low digits.
TEST_F(PowersTest, SizeCappedByMMax) {
    MMax = 10;
    MultiSI B, P;
    SetLong(B, 9999999);
    SetLong(P, 12);
    MultiSI R;
    R >>= B ^ P;
    EXPECT_EQ(R.M, 10);
    EXPECT_EQ(MuErr, 1);

    // An exponent of 71 places: its count is longer than any machine integer.
    MuErr = 0;
    MultiSI Huge;
    SetDecimal(Huge, "1" + std::string(70, '0'));
    MultiSI One;
    SetLong(One, 1);
    R >>= One ^ Huge;
    Long v = 0;
    EXPECT_EQ(v <<= R, 1);
    EXPECT_EQ(R.M, 10);
    EXPECT_EQ(MuErr, 0);
}

TEST_F(PowersTest, PowerModulo) {
    const char* moduli[] = {"7", "1", "-10", "10000019", "99999999999999999999999999999999977",
                            "1000000000000000000000"};
    const char* bases[] = {"2", "-3", "5", "123456789", "-98765432109876543210",
                           "340282366920938463463374607431768211457"};
    const unsigned long exps[] = {0, 1, 2, 3, 17, 255, 65537, 1000003};
    for (const char* m : moduli) {
        SetDecimal(MuMB, m);
        const Mpz mz(m);
        for (const char* b : bases) {
            for (unsigned long e : exps) {
                MultiSI B, P;
                SetDecimal(B, b);
                SetLong(P, static_cast<long>(e));
                MultiSI R;
                R >>= B ^ P;
                EXPECT_EQ(R.M, 2 * MuMB.N) << b << "^" << e << " mod " << m;
                Mpz bz(b), want, got;
                RefPower(bz, e, mz, want);
                ToMpz(R, got);
                EXPECT_EQ(Decimal(got), Decimal(want)) << b << "^" << e << " mod " << m;
                EXPECT_TRUE(IsNormalised(R));
                EXPECT_EQ(MuErr, 0) << b << "^" << e << " mod " << m;
            }
        }
    }
    // A modulus of many digits: the squares need twice its length.
    MultiSI Mod;
    RandomMulti(rng, 120, Mod);
    MuMB.NMax(120);
    MuMB.SetTo(Mod);
    Mpz mz;
    ToMpz(MuMB, mz);
    MultiSI B, P;
    RandomMulti(rng, 200, B);
    B.S = 1;
    SetLong(P, 123457);
    MultiSI R;
    R >>= B ^ P;
    Mpz bz, want, got;
    ToMpz(B, bz);
    RefPower(bz, 123457, mz, want);
    ToMpz(R, got);
    EXPECT_EQ(mpz_cmp(got, want), 0);
    EXPECT_EQ(MuErr, 0);
}

// A power whose working memory runs out part way, at every allocation in
// turn: no crash, and either the exact power or zero with MuErr set; every
// temporary is released.  The exponent of an exact power is tried beside
// the modular one and beside a base that is the result.
TEST_F(PowersTest, FailedAllocationGivesZero) {
    MuErrRep = 0;
    Mpz want;
    mpz_ui_pow_ui(want, 7, 100000);
    bool completed = false;
    for (long allowed = 0; allowed < 200 && !completed; ++allowed) {
        MuErr = 0;
        const std::size_t live = platform::LiveBytes();
        {
            MultiSI B, P, R, C(12100);
            SetLong(B, 7);
            SetLong(P, 100000);
            C.SetTo(B);
            platform::testing::FailAllocationsAfter(allowed);
            R >>= B ^ P;
            C.RPowMB(P);
            platform::testing::FailAllocationsAfter(-1);
            Mpz got, gotInPlace;
            ToMpz(R, got);
            ToMpz(C, gotInPlace);
            if (MuErr == 0) {
                EXPECT_EQ(mpz_cmp(got, want), 0) << allowed;
                EXPECT_EQ(mpz_cmp(gotInPlace, want), 0) << allowed;
                completed = true;
            } else {
                EXPECT_TRUE(mpz_sgn(got.get()) == 0 || mpz_cmp(got, want) == 0) << allowed;
                EXPECT_TRUE(mpz_sgn(gotInPlace.get()) == 0 || mpz_cmp(gotInPlace, want) == 0)
                    << allowed;
            }
        }
        EXPECT_EQ(platform::LiveBytes(), live) << allowed;
    }
    EXPECT_TRUE(completed);

    SetDecimal(MuMB, "99999999999999999999999999999999977");
    for (long allowed = 0; allowed < 8; ++allowed) {
        MultiSI B, P, R;
        SetLong(B, 7);
        SetLong(P, 100000);
        platform::testing::FailAllocationsAfter(allowed);
        R >>= B ^ P;
        platform::testing::FailAllocationsAfter(-1);
        Mpz got;
        ToMpz(R, got);
        if (MuErr != 0) {
            EXPECT_EQ(mpz_sgn(got.get()), 0) << allowed;
        }
    }
}

TEST_F(PowersTest, GcdMatchesGmp) {
    struct Case {
        long a, b, want;
    };
    const Case cases[] = {{12, 18, 6}, {-12, 18, 6}, {12, -18, 6}, {0, -5, 5},
                          {-5, 0, 5},  {0, 0, 0},    {17, 5, 1},   {9999999, 10000000, 1}};
    MuErrRep = 0;
    for (const Case& c : cases) {
        MultiSI A, B, G;
        SetLong(A, c.a);
        SetLong(B, c.b);
        G.GCD(A, B);
        Long v = 0;
        EXPECT_EQ(v <<= G, c.want) << c.a << ", " << c.b;
        EXPECT_TRUE(IsNormalised(G));
        EXPECT_EQ(v <<= A, c.a);
        EXPECT_EQ(v <<= B, c.b);
    }
    for (auto [an, bn] : {std::pair<Long, Long>{5, 3}, {60, 60}, {400, 150}}) {
        MultiSI A, B, C, G;
        RandomMulti(rng, an, A);
        RandomMulti(rng, bn, B);
        RandomMulti(rng, 20, C);
        A.S = 1;
        // A common factor of 20 digits, so the gcd is long.
        A >>= A * C;
        B >>= B * C;
        G.GCD(A, B);
        Mpz a, b, want, got;
        ToMpz(A, a);
        ToMpz(B, b);
        mpz_gcd(want, a, b);
        ToMpz(G, got);
        EXPECT_EQ(mpz_cmp(got, want), 0) << an << " and " << bn << " digits";
        EXPECT_TRUE(IsNormalised(G));
    }
    EXPECT_EQ(MuErr, 0);
}

// Operands of every shape the Lehmer rounds meet: random of equal and of
// neighbouring lengths, far apart in length, equal, coprime neighbours, one
// zero, a long common factor, Fibonacci neighbours, signs.
TEST_F(PowersTest, GcdOfLongOperandsMatchesGmp) {
    MuErrRep = 0;
    gmp_randstate_t state;
    gmp_randinit_mt(state);
    gmp_randseed_ui(state, 20261224);
    auto random = [&](Mpz& z, unsigned long bits) { mpz_urandomb(z, state, bits); };
    for (auto [abits, bbits] : {std::pair<unsigned long, unsigned long>{70, 70}, {100, 90},
                                {700, 700}, {3000, 2990}, {20000, 20000}, {20000, 300},
                                {5000, 40}}) {
        Mpz a, b;
        random(a, abits);
        random(b, bbits);
        ExpectGcdMatches(a, b, "random " + std::to_string(abits) + "/" + std::to_string(bbits));
        ExpectGcdMatches(b, a, "random, swapped " + std::to_string(abits));
    }
    // Equal lengths, the first operand the smaller with its top digit small
    // and the second's large: the leading bits of both must fit the round's
    // words (the first step's quotient is 0).
    for (unsigned long digits : {3, 4, 5, 40}) {
        Mpz small, large;
        mpz_ui_pow_ui(small, 10, 7 * (digits - 1));
        random(large, 40);
        mpz_add(small, small, large);
        mpz_ui_pow_ui(large, 10, 7 * digits);
        mpz_sub_ui(large, large, 12345);
        ExpectGcdMatches(small, large, "top digits 1 and 9999999, " + std::to_string(digits));
    }
    Mpz a, b, c, zero;
    random(a, 30000);
    ExpectGcdMatches(a, a, "equal");
    mpz_add_ui(b, a, 1);
    ExpectGcdMatches(a, b, "neighbours");
    ExpectGcdMatches(a, zero, "one zero");
    ExpectGcdMatches(zero, a, "zero first");
    random(c, 20000);
    random(b, 9000);
    mpz_mul(a, a, c);
    mpz_mul(b, b, c);
    ExpectGcdMatches(a, b, "long common factor");
    mpz_neg(a, a);
    ExpectGcdMatches(a, b, "negative operand");
    FibonacciPair(20000, a, b);
    ExpectGcdMatches(a, b, "Fibonacci neighbours");
    mpz_mul(a, a, c);
    mpz_mul(b, b, c);
    ExpectGcdMatches(b, a, "Fibonacci neighbours times a common factor");
    gmp_randclear(state);
    EXPECT_EQ(MuErr, 0);
}

// Operands long enough for the half-gcd reductions, at lengths on both
// sides of its switches and of the recursion's levels: random of equal and
// of neighbouring lengths, far apart, one a multiple of the other, a common
// factor of half the length, Fibonacci neighbours (every quotient 1, the
// most steps), and pairs whose early quotients are long.
TEST_F(PowersTest, GcdOfHalfGcdLengthsMatchesGmp) {
    MuErrRep = 0;
    gmp_randstate_t state;
    gmp_randinit_mt(state);
    gmp_randseed_ui(state, 20270102);
    auto random = [&](Mpz& z, unsigned long bits) { mpz_urandomb(z, state, bits); };
    for (unsigned long bits : {60000ul, 69800ul, 72000ul, 140000ul, 300000ul, 1000000ul}) {
        Mpz a, b;
        random(a, bits);
        random(b, bits);
        ExpectGcdMatches(a, b, "random " + std::to_string(bits));
        random(b, bits - 20);
        ExpectGcdMatches(b, a, "neighbouring lengths " + std::to_string(bits));
        random(b, bits / 3);
        ExpectGcdMatches(a, b, "a third of the length " + std::to_string(bits));
    }
    Mpz a, b, c;
    random(b, 200000);
    random(c, 30000);
    mpz_mul(a, b, c);
    ExpectGcdMatches(a, b, "a multiple");
    mpz_mul_ui(a, b, 3);
    ExpectGcdMatches(b, a, "three times");
    random(c, 100000);
    random(a, 100000);
    mpz_mul(a, a, c);
    random(b, 100000);
    mpz_mul(b, b, c);
    ExpectGcdMatches(a, b, "common factor of 100 000 bits");
    FibonacciPair(300000, a, b);
    ExpectGcdMatches(a, b, "Fibonacci neighbours of 62 700 decimal places");
    mpz_mul(a, a, c);
    mpz_mul(b, b, c);
    ExpectGcdMatches(a, b, "Fibonacci neighbours times a common factor");
    // A quotient of 200 bits in the middle of the steps, and one of 10 bits
    // after every few hundred: steps the half-gcd leaves to divisions.
    FibonacciPair(20000, a, b);
    random(c, 200);
    mpz_mul(c, c, a);
    mpz_add(c, c, b);
    Mpz d;
    random(d, 200000);
    mpz_mul(a, c, d);
    mpz_add(a, a, a);
    mpz_add_ui(a, a, 1);
    mpz_mul(b, c, d);
    ExpectGcdMatches(a, b, "long quotient inside");
    gmp_randclear(state);
    EXPECT_EQ(MuErr, 0);
}

// A stop at checks spread over the half-gcd reductions of long operands
// gives zero and keeps no memory; past the last check the true gcd.
TEST_F(PowersTest, HalfGcdStoppedAtAnyCheckGivesZero) {
    MuErrRep = 0;
    Mpz a, b, want;
    FibonacciPair(400000, a, b);
    mpz_gcd(want, a, b);
    int stops = 0;
    for (long k : {1L, 3L, 20L, 150L, 1000L, 5000L, 30000L, 100000000L}) {
        MuAbort = 0;
        const std::size_t live = platform::LiveBytes();
        {
            MultiSI A, B, G;
            ToMulti(a, A);
            ToMulti(b, B);
            Progress::StopAtCheck(k);
            G.GCD(A, B);
            Progress::StopAtCheck(0);
            Mpz got;
            ToMpz(G, got);
            if (MuAbort == 0) {
                EXPECT_EQ(mpz_cmp(got, want), 0) << k;
            } else {
                EXPECT_EQ(mpz_sgn(got.get()), 0) << k;
                ++stops;
            }
        }
        EXPECT_EQ(platform::LiveBytes(), live) << k;
    }
    EXPECT_GE(stops, 6);
    MuAbort = 0;
    EXPECT_EQ(MuErr, 0);
}

// One half-gcd reduction on its own: a pair of the same gcd, neither
// longer than about half the input (the steps of the leading halves and
// their margin lose a few digits), for random pairs, Fibonacci neighbours
// and a pair with a long common factor; and no reduction at all when the
// first quotient is long.
TEST_F(PowersTest, HalfGcdReduceHalvesThePair) {
    gmp_randstate_t state;
    gmp_randinit_mt(state);
    gmp_randseed_ui(state, 4242);
    Progress stop(nullptr);
    auto reduce = [&](const Mpz& a, const Mpz& b, const std::string& what) {
        MultiSI X, Y;
        ToMulti(a, X);
        ToMulti(b, Y);
        const Long n = std::max(X.N, Y.N);
        const kernel::HalfGcdResult r = kernel::HalfGcdReduce(X.V, X.N, Y.V, Y.N, stop);
        Mpz x, y, before, after;
        ToMpz(X, x);
        ToMpz(Y, y);
        mpz_gcd(before, a, b);
        mpz_gcd(after, x, y);
        EXPECT_EQ(mpz_cmp(before, after), 0) << what;
        EXPECT_TRUE(IsNormalised(X) && IsNormalised(Y)) << what;
        return std::pair<kernel::HalfGcdResult, Long>{r, std::max(X.N, Y.N) - n / 2};
    };
    for (unsigned long bits : {2000ul, 30000ul, 300000ul}) {
        Mpz a, b;
        mpz_urandomb(a, state, bits);
        mpz_urandomb(b, state, bits);
        const auto [r, over] = reduce(a, b, "random " + std::to_string(bits));
        EXPECT_EQ(r, kernel::HalfGcdResult::kReduced);
        EXPECT_LE(over, 8) << bits;
    }
    Mpz a, b, c;
    FibonacciPair(200000, a, b);
    EXPECT_LE(reduce(a, b, "Fibonacci").second, 8);
    mpz_urandomb(c, state, 100000);
    mpz_mul(a, a, c);
    mpz_mul(b, b, c);
    reduce(a, b, "common factor");
    mpz_urandomb(b, state, 100000);
    mpz_mul_2exp(a, b, 300);
    mpz_add_ui(a, a, 1);
    EXPECT_EQ(reduce(a, b, "long quotient").first, kernel::HalfGcdResult::kUnchanged);
    gmp_randclear(state);
}

// Long operands are traced one line per Lehmer round: every line is still
// "step remainder" of the plain method, the steps increase, and the last
// line is the final zero at the plain method's count of steps.
TEST_F(PowersTest, GcdTraceOfLongOperands) {
    Mpz a, b;
    FibonacciPair(700, a, b);
    mpz_mul_ui(a, a, 1234567);
    mpz_mul_ui(b, b, 1234567);
    // The plain remainders, by GMP.
    std::vector<std::string> remainders;
    {
        // The first step reduces the first operand, a < b: quotient 0.
        Mpz x, y, r;
        mpz_set(x, a);
        mpz_set(y, b);
        for (;;) {
            mpz_tdiv_r(r, x, y);
            MultiSI R;
            ToMulti(r, R);
            std::ostringstream line;
            R.WritLn(line);
            remainders.push_back(line.str());
            if (mpz_sgn(r.get()) == 0) break;
            mpz_set(x, y);
            mpz_set(y, r);
        }
    }
    MultiSI A, B, G;
    ToMulti(a, A);
    ToMulti(b, B);
    G.GCD(A, B);
    std::istringstream out(console.Output());
    std::string line;
    ASSERT_TRUE(std::getline(out, line));
    EXPECT_EQ(line, "");
    long last = 0;
    int lines = 0;
    while (std::getline(out, line)) {
        const std::size_t space = line.find(' ');
        ASSERT_NE(space, std::string::npos) << line;
        const long step = std::stol(line.substr(0, space));
        ASSERT_GT(step, last);
        ASSERT_LE(step, static_cast<long>(remainders.size()));
        EXPECT_EQ(line.substr(space + 1) + "\n", remainders[step - 1]) << "step " << step;
        last = step;
        ++lines;
    }
    EXPECT_EQ(last, static_cast<long>(remainders.size()));
    EXPECT_LT(lines, static_cast<int>(remainders.size()) / 4) << "rounds of many steps";
    Mpz want, got;
    mpz_gcd(want, a, b);
    ToMpz(G, got);
    EXPECT_EQ(mpz_cmp(got, want), 0);
}

// An abort during a long gcd ends it with zero, without a message.
TEST_F(PowersTest, GcdAbortGivesZero) {
    MuErrRep = 0;
    Mpz a, b;
    FibonacciPair(60000, a, b);
    MultiSI A, B, G;
    ToMulti(a, A);
    ToMulti(b, B);
    console.QueueKey(27, 5);
    console.QueueKey(27, 1000000);
    G.GCD(A, B);
    EXPECT_EQ(MuAbort, 1);
    EXPECT_TRUE(G.ZTest());
    EXPECT_EQ(MuErr, 0);
}

// Memory that runs out at every allocation in turn: the exact gcd, also
// when only the side-by-side pair could not be had (the rounds then run on
// the numbers themselves), or zero with MuErr set; nothing is kept.
TEST_F(PowersTest, GcdWithFailedAllocations) {
    MuErrRep = 0;
    Mpz a, b, c, want;
    FibonacciPair(3000, a, b);
    mpz_set_str(c, "123456789012345678901234567890123456789", 10);
    mpz_mul(a, a, c);
    mpz_mul(b, b, c);
    mpz_gcd(want, a, b);
    int exact = 0;
    for (long allowed = 0; allowed < 12; ++allowed) {
        MuErr = 0;
        const std::size_t live = platform::LiveBytes();
        {
            MultiSI A, B, G(1);
            ToMulti(a, A);
            ToMulti(b, B);
            platform::testing::FailAllocationsAfter(allowed);
            G.GCD(A, B);
            platform::testing::FailAllocationsAfter(-1);
            Mpz got;
            ToMpz(G, got);
            if (MuErr == 0) {
                EXPECT_EQ(mpz_cmp(got, want), 0) << allowed;
                ++exact;
            } else {
                EXPECT_EQ(mpz_sgn(got.get()), 0) << allowed;
            }
        }
        EXPECT_EQ(platform::LiveBytes(), live) << allowed;
    }
    EXPECT_GT(exact, 0);
    MuErr = 0;
}

// The same in the half-gcd reductions of long operands: memory that runs
// out after some of their many allocations gives zero with MuErr set, and
// nothing is kept.
TEST_F(PowersTest, HalfGcdWithFailedAllocations) {
    MuErrRep = 0;
    Mpz a, b, c, want;
    FibonacciPair(400000, a, b);
    mpz_set_str(c, "123456789012345678901234567890123456789", 10);
    mpz_mul(a, a, c);
    mpz_mul(b, b, c);
    mpz_gcd(want, a, b);
    for (long allowed : {4, 10, 30, 100, 300, 1000, 3000, 10000, 1000000}) {
        MuErr = 0;
        const std::size_t live = platform::LiveBytes();
        {
            MultiSI A, B, G(1);
            ToMulti(a, A);
            ToMulti(b, B);
            platform::testing::FailAllocationsAfter(allowed);
            G.GCD(A, B);
            platform::testing::FailAllocationsAfter(-1);
            Mpz got;
            ToMpz(G, got);
            if (MuErr == 0) {
                EXPECT_EQ(mpz_cmp(got, want), 0) << allowed;
            } else {
                EXPECT_EQ(mpz_sgn(got.get()), 0) << allowed;
            }
            // The reductions make far more than a hundred allocations.
            if (allowed <= 100) EXPECT_NE(MuErr, 0) << allowed;
            if (allowed == 1000000) EXPECT_EQ(MuErr, 0);
        }
        EXPECT_EQ(platform::LiveBytes(), live) << allowed;
    }
    MuErr = 0;
}

// One round on the pair (A, B) held in parts side by side, in the target's
// lanes or in plain doubles: the steps of the leading digits, and the pair
// (r0, r1) after them.
void ExpectRoundInParts(MultiSI& A, MultiSI& B, int steps, const Mpz& r0, const Mpz& r1, bool plain,
                        const std::string& what) {
    const Long n = A.N;
    std::vector<double> scratch(kernel::LehmerLanes::Words(n));
    kernel::LehmerLanes lanes;
    lanes.Load(A.V, A.N, B.V, B.N, scratch.data());
    const kernel::Cofactors m = plain ? lanes.RoundIn<1>() : lanes.Round();
    EXPECT_EQ(m.steps, steps) << what;
    MultiSI X(n), Y(n);
    lanes.Store(X.V, Y.V);
    X.N = lanes.XN();
    Y.N = lanes.YN();
    if (Y.N == 0) Y.Clear();
    Mpz gx, gy;
    ToMpz(X, gx);
    ToMpz(Y, gy);
    EXPECT_EQ(mpz_cmp(gx, r0), 0) << what;
    EXPECT_EQ(mpz_cmp(gy, r1), 0) << what;
    EXPECT_TRUE(IsNormalised(X) && IsNormalised(Y)) << what;
}

// The two ways of making a Lehmer round, on the numbers themselves and on
// the pair held in parts side by side, give A a + B b and C a + D b for
// the cofactors of the leading digits, which are those of Euclid's steps.
TEST_F(PowersTest, LehmerRoundKernelsMatchGmp) {
    for (Long n : {3, 4, 5, 16, 17, 33, 100, 1001}) {
        for (int trial = 0; trial < 4; ++trial) {
            MultiSI A, B;
            RandomMulti(rng, n, A, trial == 3);
            RandomMulti(rng, n, B, trial == 3);
            if (A.AbComp(B) < 0) A >>= B;
            B.V[n - 1] = static_cast<Mu1Digit>(trial == 2 ? 0 : B.V[n - 1]);  // one shorter
            B.Norm();
            Mpz a, b;
            ToMpz(A, a);
            ToMpz(B, b);
            std::vector<Mu1Digit> x(A.V, A.V + n), y(n, 0);
            std::copy(B.V, B.V + B.N, y.begin());
            const kernel::Cofactors m = kernel::LehmerCofactors(x.data(), y.data(), n);
            const std::string what = std::to_string(n) + " digits, trial " + std::to_string(trial);
            ASSERT_GT(m.steps, 0) << what;
            // The steps are Euclid's: the quotients of the true numbers.
            Mpz r0, r1, q, t;
            mpz_set(r0, a);
            mpz_set(r1, b);
            for (int k = 0; k < m.steps; ++k) {
                mpz_tdiv_qr(q, t, r0, r1);
                mpz_set(r0, r1);
                mpz_set(r1, t);
            }
            kernel::LehmerCombine(x.data(), y.data(), n, m);
            MultiSI X(n), Y(n);
            std::copy(x.begin(), x.end(), X.V);
            std::copy(y.begin(), y.end(), Y.V);
            X.N = Y.N = n;
            X.Norm();
            Y.Norm();
            Mpz gx, gy;
            ToMpz(X, gx);
            ToMpz(Y, gy);
            EXPECT_EQ(mpz_cmp(gx, r0), 0) << what;
            EXPECT_EQ(mpz_cmp(gy, r1), 0) << what;

            // In the target's lanes and in plain doubles, which every build
            // has and a target without vector units runs.
            ExpectRoundInParts(A, B, m.steps, r0, r1, false, what + " in parts");
            ExpectRoundInParts(A, B, m.steps, r0, r1, true, what + " in plain parts");
        }
    }
}

TEST_F(PowersTest, GcdInPlace) {
    MuErrRep = 0;
    MultiSI X, Y;
    SetLong(X, -84);
    X.RGCD(X);
    Long v = 0;
    EXPECT_EQ(v <<= X, 84);

    SetLong(X, 84);
    SetLong(Y, -36);
    Y.RGCD(X);
    EXPECT_EQ(v <<= Y, 12);

    // A zero of one digit's capacity takes a gcd longer than itself whole.
    MultiSI Z(1), W;
    SetDecimal(W, "-123456789012345678901234567890");
    Z.RGCD(W);
    EXPECT_EQ(RefDecimal(Z), "123456789012345678901234567890");
    EXPECT_EQ(MuErr, 0);
}

TEST_F(PowersTest, GcdTrace) {
    MultiSI A, B, G;
    SetLong(A, 12);
    SetLong(B, 18);
    G.GCD(A, B);
    EXPECT_EQ(console.Output(), "\n1 12\n2 6\n3 0\n");

    // No trace when an operand is zero, nor when reports are off.
    console.ClearOutput();
    SetLong(A, 0);
    SetLong(B, 0);
    G.GCD(A, B);
    EXPECT_EQ(console.Output(), "");
    MuErrRep = 0;
    SetLong(A, 12);
    SetLong(B, 18);
    G.GCD(A, B);
    EXPECT_EQ(console.Output(), "");
    Long v = 0;
    EXPECT_EQ(v <<= G, 6);
}

// Factorials on both sides of the leaf size of the product tree, of the
// swing's switch (kSwingFrom) and of its levels, and up to 200 000!
// (973 351 places), in a separate destination and in place.
TEST_F(PowersTest, FactorialMatchesGmp) {
    for (unsigned long x : {0ul, 1ul, 2ul, 5ul, 12ul, 13ul, 17ul, 18ul, 19ul, 33ul, 34ul, 35ul, 100ul,
                            199ul, 200ul, 201ul, 399ul, 400ul, 401ul, 1000ul, 1023ul, 4097ul, 12345ul,
                            65537ul, 200000ul}) {
        MultiSI X, F(static_cast<Long>(x * 0.85 + 20));
        SetLong(X, static_cast<long>(x));
        F.FacMB(X);
        Mpz want, got;
        mpz_fac_ui(want, x);
        ToMpz(F, got);
        EXPECT_EQ(mpz_cmp(got, want), 0) << x << "!";
        EXPECT_TRUE(IsNormalised(F));
    }
    for (long x : {10L, 250L}) {
        MultiSI X(400);
        SetLong(X, x);
        X.RFacMB();
        Mpz want, got;
        mpz_fac_ui(want, static_cast<unsigned long>(x));
        ToMpz(X, got);
        EXPECT_EQ(mpz_cmp(got, want), 0) << x << "! in place";
    }
    EXPECT_EQ(MuErr, 0);
}

// Memory that runs out at every allocation in turn in the swing and the
// product tree of 5000!: zero with MuErr set, or the exact factorial;
// nothing is kept.  An abort in the middle ends it with zero, silently.
TEST_F(PowersTest, FactorialWithFailedAllocationsOrAbort) {
    MuErrRep = 0;
    Mpz want;
    mpz_fac_ui(want, 5000);
    bool completed = false;
    for (long allowed = 0; allowed < 400 && !completed; ++allowed) {
        MuErr = 0;
        const std::size_t live = platform::LiveBytes();
        {
            MultiSI X, F(2400);
            SetLong(X, 5000);
            platform::testing::FailAllocationsAfter(allowed);
            F.FacMB(X);
            platform::testing::FailAllocationsAfter(-1);
            Mpz got;
            ToMpz(F, got);
            if (MuErr == 0) {
                EXPECT_EQ(mpz_cmp(got, want), 0) << allowed;
                completed = true;
            } else {
                EXPECT_EQ(mpz_sgn(got.get()), 0) << allowed;
            }
        }
        EXPECT_EQ(platform::LiveBytes(), live) << allowed;
    }
    EXPECT_TRUE(completed);
    MuErr = 0;

    MultiSI X, F(200000);
    SetLong(X, 200000);
    console.ClearOutput();
    console.QueueKey(27, console.Polls() + 20);
    console.QueueKey(27, console.Polls() + 1000000);
    F.FacMB(X);
    EXPECT_EQ(MuAbort, 1);
    EXPECT_TRUE(F.ZTest());
    EXPECT_EQ(MuErr, 0);
    EXPECT_EQ(console.Output().find("factorial"), std::string::npos);
    MuAbort = 0;
}

// A destination too short for the factorial keeps its low digits, with the
// multiplication's overflow report.
TEST_F(PowersTest, FactorialTooLongForDestination) {
    MuErrRep = 0;
    MultiSI X, F(5);
    SetLong(X, 100);
    F.FacMB(X);
    Mpz want, got, low;
    mpz_fac_ui(want, 100);
    mpz_ui_pow_ui(low, 10, 35);
    mpz_mod(want, want, low);
    ToMpz(F, got);
    EXPECT_EQ(mpz_cmp(got, want), 0);
    EXPECT_EQ(MuErr, 1);
}

TEST_F(PowersTest, FactorialModulo) {
    // The last modulus has 301 places: its products go past the leaf sizes.
    const std::string longModulus = "3" + std::string(300, '7');
    const char* moduli[] = {"1", "97", "1000003", "-1000003", "99999999999999999999999999999999977",
                            longModulus.c_str()};
    for (const char* m : moduli) {
        SetDecimal(MuMB, m);
        Mpz mz(m);
        mpz_abs(mz, mz);
        for (unsigned long x : {0ul, 1ul, 20ul, 96ul, 97ul, 1500ul, 5000ul}) {
            MultiSI X, F(MuMB.N + 2);
            SetLong(X, static_cast<long>(x));
            F.FacMB(X);
            Mpz want, got;
            mpz_fac_ui(want, x);
            mpz_mod(want, want, mz);
            ToMpz(F, got);
            EXPECT_EQ(Decimal(got), Decimal(want)) << x << "! mod " << m;
            EXPECT_EQ(MuErr, 0);
        }
    }
}

TEST_F(PowersTest, FactorialErrors) {
    struct Case {
        const char* x;
        const char* message;
    };
    const Case cases[] = {{"-1", "Cannot take factorial of number < zero\n"},
                          {"100000000000000", "Number too large for factorial function\n"}};
    for (const Case& c : cases) {
        MuErr = 0;
        console.ClearOutput();
        MultiSI X, F(4);
        SetDecimal(X, c.x);
        SetLong(F, 5);
        F.FacMB(X);
        EXPECT_TRUE(F.ZTest()) << c.x;
        EXPECT_EQ(console.Output(), c.message);
        EXPECT_EQ(MuErr, 1);
    }
}

// An abort stops both loops with zero and no message.  The largest factorial
// argument passes the size test: only the abort ends its loop.
TEST_F(PowersTest, AbortGivesZero) {
    MultiSI B, P;
    SetLong(B, 3);
    SetLong(P, 1000000);
    console.QueueKey(27, 5);
    console.QueueKey(27, 1000000);
    MultiSI R;
    R >>= B ^ P;
    EXPECT_EQ(MuAbort, 1);
    EXPECT_TRUE(R.ZTest());
    EXPECT_EQ(MuErr, 0);

    MuAbort = 0;
    console.ClearOutput();
    SetDecimal(MuMB, "1000003");
    MultiSI X, F(4);
    SetDecimal(X, "99999999999999");
    console.QueueKey(27, console.Polls() + 50);
    console.QueueKey(27, console.Polls() + 1000000);
    F.FacMB(X);
    EXPECT_EQ(MuAbort, 1);
    EXPECT_TRUE(F.ZTest());
    EXPECT_EQ(MuErr, 0);
    EXPECT_EQ(console.Output().find("factorial"), std::string::npos);
}

}  // namespace
