// Addition, subtraction and comparison, against GMP.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform_testing.h"
#include "gmp_ref.h"

namespace {

// Checks signed and unsigned addition, subtraction and comparison of numbers held as base 10^7
// digits in floats, lowest digit first. Random operands are converted to GMP integers, the
// operation is done on both sides and the decimal texts are compared; carries, overflows and signs
// get chosen operands. The fixture is built anew for each test, so each starts with an empty
// captured console and the same random sequence, and can assert an exact message or silence.
class AddTest : public ::testing::Test {
protected:
    void SetUp() override { InitMulti(); }
    platform::testing::ScriptedConsole console;
    std::mt19937_64 rng{20240601};
};

void SetDecimal(MultiSI& X, const char* dec) {
    Mpz z(dec);
    ToMulti(z, X);
}

void SetDigits(MultiSI& X, std::vector<float> digits) {
    // Storage is requested only when there is none or too little, so a capacity chosen by the
    // caller survives. N is taken from the list as it stands, so its last digit should not be zero
    // unless the number is a single 0.
    if (X.V == nullptr || X.M < static_cast<Long>(digits.size())) X.NMax(static_cast<Long>(digits.size()));
    for (std::size_t i = 0; i < digits.size(); ++i) X.V[i] = digits[i];
    X.N = static_cast<Long>(digits.size());
}

std::string Ref(mpz_srcptr z) {
    char* s = mpz_get_str(nullptr, 10, z);
    std::string out(s);
    void (*freefunc)(void*, size_t);
    // mpz_get_str allocates with GMP's current allocator, so the text must go back through the
    // matching free function, with its size including the terminating zero. The copy in out is
    // made first.
    mp_get_memory_functions(nullptr, nullptr, &freefunc);
    freefunc(s, out.size() + 1);
    return out;
}

// A random signed operand of n digits; every third one made of high digits
// so that long carry and borrow chains occur.
void RandomSigned(std::mt19937_64& rng, Long n, MultiSI& X, int k) {
    // The callers pass k for x and k + 1 for y, so three successive values of k give high digits
    // to x, to neither and to y.
    RandomMulti(rng, n, X, k % 3 == 0);
    // S is 1 for a negative number and 0 otherwise.
    X.S = (rng() & 1) ? 1 : 0;
}

TEST_F(AddTest, SignedSumsAndDifferencesMatchGmp) {
    const Long sizes[] = {1, 2, 3, 17, 500, 3000};
    int k = 0;
    for (Long nx : sizes) {
        for (Long ny : sizes) {
            // k runs on across the size pairs; the first three repetitions of each pair therefore
            // cover the three digit patterns, and the fourth is the cancelling case.
            for (int rep = 0; rep < 4; ++rep, ++k) {
                MultiSI x, y;
                RandomSigned(rng, nx, x, k);
                RandomSigned(rng, ny, y, k + 1);
                if (rep == 3) {  // equal magnitudes with opposite signs
                    // y was sized for ny digits, so it first needs room for x. The sign is flipped
                    // after the copy because SetTo brings x's sign along; the sum is then 0 and
                    // the difference 2x.
                    y.NMax(x.N);
                    y.SetTo(x);
                    y.S = 1 - x.S;
                }
                Mpz zx, zy, sum, diff;
                ToMpz(x, zx);
                ToMpz(y, zy);
                mpz_add(sum, zx, zy);
                mpz_sub(diff, zx, zy);
                SCOPED_TRACE(::testing::Message() << nx << " " << ny << " rep " << rep);

                // A sum of two numbers has at most one digit more than the longer one, so nothing
                // may overflow here.
                const Long room = (nx > ny ? nx : ny) + 1;
                MultiSI s(room), d(room);
                s.Add(x, y);
                d.Sub(x, y);
                EXPECT_EQ(RefDecimal(s), Ref(sum));
                EXPECT_EQ(RefDecimal(d), Ref(diff));
                EXPECT_TRUE(IsNormalised(s));
                EXPECT_TRUE(IsNormalised(d));

                MultiSI ra(room), rs(room);
                ra.SetTo(x);
                ra.RAdd(y);
                rs.SetTo(x);
                rs.RSub(y);
                EXPECT_EQ(RefDecimal(ra), Ref(sum));
                EXPECT_EQ(RefDecimal(rs), Ref(diff));
                EXPECT_TRUE(IsNormalised(rs));

                // The operands come back as they were, signs included.
                Mpz ax, ay;
                ToMpz(x, ax);
                ToMpz(y, ay);
                EXPECT_EQ(mpz_cmp(ax, zx), 0);
                EXPECT_EQ(mpz_cmp(ay, zy), 0);

                // mpz_cmp promises only the sign of its result, while Comp must return exactly -1,
                // 0 or 1, so the reference is reduced to that form.
                const int want = mpz_cmp(zx, zy);
                EXPECT_EQ(x.Comp(y), (want > 0) - (want < 0));
                const int wantAbs = mpz_cmpabs(zx, zy);
                EXPECT_EQ(x.AbComp(y), (wantAbs > 0) - (wantAbs < 0));
            }
        }
    }
    EXPECT_EQ(MuErr, 0);
    EXPECT_EQ(console.Output(), "");
}

TEST_F(AddTest, OperandsThatAreTheResultAreHandled) {
    for (int k = 0; k < 12; ++k) {
        MultiSI x, y;
        RandomSigned(rng, 1 + static_cast<Long>(rng() % 300), x, k);
        RandomSigned(rng, 1 + static_cast<Long>(rng() % 300), y, k + 1);
        Mpz zx, zy, want;
        ToMpz(x, zx);
        ToMpz(y, zy);
        SCOPED_TRACE(k);
        // Operands have at most 300 digits, so sums and doublings need at most 301.
        const Long room = 302;

        MultiSI r(room);
        r.SetTo(x);
        r.Add(r, y);  // X is this
        mpz_add(want, zx, zy);
        EXPECT_EQ(RefDecimal(r), Ref(want));

        // r is loaded afresh before each operation, since the previous one overwrote the operand
        // it held.
        r.SetTo(x);
        r.Add(y, r);  // Y is this
        EXPECT_EQ(RefDecimal(r), Ref(want));

        r.SetTo(x);
        r.Sub(r, y);
        mpz_sub(want, zx, zy);
        EXPECT_EQ(RefDecimal(r), Ref(want));

        r.SetTo(y);
        r.Sub(x, r);  // Y is this: X - Y, not Y - X
        EXPECT_EQ(RefDecimal(r), Ref(want));

        r.SetTo(x);
        r.RAdd(r);  // doubling in place
        mpz_add(want, zx, zx);
        EXPECT_EQ(RefDecimal(r), Ref(want));

        MultiSI d(room);
        d.Add(x, x);
        EXPECT_EQ(RefDecimal(d), Ref(want));

        r.SetTo(x);
        r.RSub(r);
        EXPECT_EQ(RefDecimal(r), "0");
        EXPECT_EQ(r.S, 0);
        d.Sub(x, x);
        EXPECT_EQ(RefDecimal(d), "0");
        EXPECT_EQ(d.S, 0);

        // Unsigned difference with the subtrahend as the result.
        MultiSI big(room), small(room);
        big.SetTo(x);
        small.SetTo(y);
        // The unsigned difference needs a minuend that is not the smaller one, so the two are
        // exchanged when |x| < |y|.
        if (big.AbComp(small) < 0) {
            MultiSI t(room);
            t.SetTo(big);
            big.SetTo(small);
            small.SetTo(t);
        }
        Mpz zb, zs;
        ToMpz(big, zb);
        ToMpz(small, zs);
        mpz_abs(zb, zb);
        mpz_abs(zs, zs);
        mpz_sub(want, zb, zs);
        small.MultiUI::Sub(big, small);
        // The sign copied in with the operand would otherwise show in the decimal text of an
        // unsigned result.
        small.S = 0;
        EXPECT_EQ(RefDecimal(small), Ref(want));
    }
    EXPECT_EQ(MuErr, 0);
}

TEST_F(AddTest, ANumberSharingTheVectorCountsAsTheSameNumber) {
    MultiSI x;
    SetDecimal(x, "123456789012345678");
    MultiSI view;  // a second header over x's digits
    view.N = x.N;
    view.M = x.M;
    view.V = x.V;
    view.S = x.S;
    MultiSI r(5);
    // Starting from 7 shows that the zero is really written and not left over from construction.
    r.SetTo1(7);
    r.Sub(x, view);
    EXPECT_EQ(RefDecimal(r), "0");
    x.RSub(view);
    EXPECT_EQ(RefDecimal(x), "0");
    // The digits belong to x; the view gives them up so that they are not released through both
    // headers.
    view.V = nullptr;
}

TEST_F(AddTest, CarriesAndBorrowsRunToTheFirstDigitThatAbsorbsThem) {
    const float m = 9999999;
    // The operation is y += x or y -= x. In the fifth row 0 - 1 gives m and a borrow, 0 - 1 - 1
    // gives m - 1 and a borrow, 7 - 1 gives 6, and the 2 is untouched.
    struct Case {
        std::vector<float> y, x;
        bool subtract;
        std::vector<float> want;
    } cases[] = {
        {{m}, {1}, false, {0, 1}},                        // grows by one digit
        {{m, m, 5, 8}, {1}, false, {0, 0, 6, 8}},         // stops at the first non-max digit
        {{m, m, m}, {1}, false, {0, 0, 0, 1}},            // all max: N grows
        {{0, 0, 1}, {1}, true, {m, m}},                   // 10^14 - 1: top digit dropped
        {{0, 0, 7, 2}, {1, 1}, true, {m, m - 1, 6, 2}},   // borrow stops at 7
        {{5, 0, 1}, {6, 0, 1}, false, {11, 0, 2}},
    };
    for (const Case& c : cases) {
        // Six digits leave room for every carry in the table, so growth is never cut off.
        MultiSI y(6), x(6);
        SetDigits(y, c.y);
        SetDigits(x, c.x);
        if (c.subtract) {
            y.MultiUI::RSub(x);
        } else {
            y.MultiUI::RAdd(x);
        }
        // Fatal on a mismatch, because the loop below reads as many digits as are wanted.
        ASSERT_EQ(y.N, static_cast<Long>(c.want.size()));
        for (std::size_t i = 0; i < c.want.size(); ++i) EXPECT_EQ(y.V[i], c.want[i]) << i;
    }
    EXPECT_EQ(MuErr, 0);
}

TEST_F(AddTest, IpAddReportsTheCarryThatDoesNotFit) {
    MultiUI y(1), x(1);
    y.V[0] = 9999999;
    x.V[0] = 1;
    // The impossible starting value shows that K is written. 9999999 + 1 leaves digit 0 and carry
    // 1, and y keeps its single digit.
    float K = -1;
    IpAdd(x, y, K);
    EXPECT_EQ(K, 1);
    EXPECT_EQ(y.N, 1);
    EXPECT_EQ(y.V[0], 0);
    EXPECT_EQ(console.Output(), "");  // IpAdd reports nothing itself

    MultiUI y2(2);
    y2.V[0] = 9999999;
    // With room for a second digit the same carry is stored in y2, so K comes back 0 and N grows
    // to 2.
    IpAdd(x, y2, K);
    EXPECT_EQ(K, 0);
    EXPECT_EQ(y2.N, 2);
}

TEST_F(AddTest, SumsThatDoNotFitKeepTheirLowDigits) {
    struct Case {
        const char* x;
        const char* y;
        Long capacity;
        const char* message;
    } cases[] = {
        // The sum needs one more digit than this has.
        {"99999999999999", "1", 2, "Addition overflow, continuing...\n"},
        {"99999999999999", "99999999999999", 2, "Addition overflow, continuing...\n"},
        // X has more digits than this can hold.
        {"5", "123456789012345678901234567", 2, "X too big to add, continuing...\n"},
        {"99999999999999", "1000000000000000000000", 2, "X too big to add, continuing...\n"},
        {"3", "70000000000000000000001", 1, "X too big to add, continuing...\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        console.ClearOutput();
        // Both the error flag and the captured text are cleared, so that each case is judged on
        // its own report.
        MuErr = 0;
        MultiSI t(c.capacity), x, y;
        SetDecimal(x, c.x);
        SetDecimal(y, c.y);
        // x fits the capacity in every row, so the one expected message comes from RAdd.
        t.SetTo(x);
        t.V[c.capacity] = 4242;  // the element past the capacity
        t.RAdd(y);
        EXPECT_EQ(console.Output(), c.message);
        EXPECT_EQ(MuErr, 1);
        Mpz zx, zy, want, mod;
        ToMpz(x, zx);
        ToMpz(y, zy);
        mpz_add(want, zx, zy);
        // A capacity of c digits keeps the sum modulo 10^(7c). 99999999999999 + 1 in two digits
        // leaves 0, and the last row in one digit leaves 3 + 1 = 4.
        mpz_ui_pow_ui(mod, 10, 7 * c.capacity);
        mpz_mod(want, want, mod);
        EXPECT_EQ(RefDecimal(t), Ref(want));
        EXPECT_TRUE(IsNormalised(t));
        // The marker is unchanged, so the lost carry was not stored beyond the last digit.
        EXPECT_EQ(t.V[c.capacity], 4242);
    }
}

TEST_F(AddTest, SignedDifferenceIntoTooSmallAResultStaysInsideIt) {
    // |X| > |Y| with more digits than the result holds: the copy of X is cut
    // and the difference is kept modulo the capacity.
    MultiSI x, y, t(2);
    SetDecimal(x, "12345678901234567890123456789012345");
    SetDecimal(y, "-98765432109876543210987654321");
    t.V[2] = 4242;
    t.Add(x, y);
    EXPECT_EQ(MuErr, 1);
    EXPECT_EQ(console.Output(), "SetTo overflow, continuing...\n");
    Mpz zx, zy, want, mod;
    ToMpz(x, zx);
    ToMpz(y, zy);
    mpz_add(want, zx, zy);
    mpz_ui_pow_ui(mod, 10, 14);
    // The low 14 decimals are 23456789012345 for x and 43210987654321 for |y|; their difference is
    // negative, and adding 10^14 gives 80245801358024.
    mpz_mod(want, want, mod);
    EXPECT_EQ(RefDecimal(t), Ref(want));
    EXPECT_EQ(t.V[2], 4242);

    // The same with the longer magnitude second, and in place.
    const std::string first = RefDecimal(t);
    t.Add(y, x);
    EXPECT_EQ(RefDecimal(t), first);
    MultiSI u(2);
    u.SetTo1(-5);
    u.V[2] = 4242;
    u.RAdd(x);
    // u held -5, so the expected value is x - 5, whose low 14 decimals are 23456789012340.
    mpz_sub_ui(want, zx, 5);
    mpz_mod(want, want, mod);
    EXPECT_EQ(RefDecimal(u), Ref(want));
    EXPECT_EQ(u.V[2], 4242);
}

TEST_F(AddTest, UnsignedSubtractionOfALargerNumberIsReported) {
    MultiSI a, b;
    SetDecimal(a, "5");
    SetDecimal(b, "10000000");
    // The qualified name selects the unsigned operation, for which 5 - 10000000 has no result; a
    // must keep its value.
    a.MultiUI::RSub(b);
    EXPECT_EQ(console.Output(), "Unsigned subtraction error, continuing...\n");
    EXPECT_EQ(MuErr, 1);
    EXPECT_EQ(RefDecimal(a), "5");

    console.ClearOutput();
    MultiSI r(3);
    r.MultiUI::Sub(a, b);  // the result holds the copy of X
    EXPECT_EQ(console.Output(), "Unsigned subtraction error, continuing...\n");
    EXPECT_EQ(RefDecimal(r), "5");
}

TEST_F(AddTest, ZeroResultsAreNeverNegative) {
    struct Case {
        const char* x;
        const char* y;
        bool subtract;
    } cases[] = {{"5", "-5", false}, {"-5", "-5", true}, {"-123456789012345", "123456789012345", false}};
    for (const Case& c : cases) {
        MultiSI x, y, r(4);
        SetDecimal(x, c.x);
        SetDecimal(y, c.y);
        // A negative starting value makes a sign left over from before visible when the result is
        // zero.
        r.SetTo1(-3);
        if (c.subtract) {
            r.Sub(x, y);
        } else {
            r.Add(x, y);
        }
        EXPECT_TRUE(r.ZTest());
        EXPECT_EQ(r.S, 0);
        r.SetTo(x);
        if (c.subtract) {
            r.RSub(y);
        } else {
            r.RAdd(y);
        }
        EXPECT_TRUE(r.ZTest());
        EXPECT_EQ(r.S, 0);
    }
    MultiSI z(1);
    // Changing the sign of zero must leave S at 0, while for 4 it toggles between 1 and 0.
    z.ChS();
    EXPECT_EQ(z.S, 0);
    z.SetTo1(4);
    z.ChS();
    EXPECT_EQ(z.S, 1);
    z.ChS();
    EXPECT_EQ(z.S, 0);
}

TEST_F(AddTest, ComparisonsOrderSignedValues) {
    struct Case {
        const char* a;
        const char* b;
        int comp;
    } cases[] = {
        {"-3", "-5", 1},   {"0", "-1", 1},   {"-1", "0", -1},  {"7", "7", 0},
        {"-7", "-7", 0},   {"-7", "7", -1},  {"10000000", "9999999", 1},
        {"-10000000", "-9999999", -1},       {"12345678901234", "12345678901235", -1},
    };
    for (const Case& c : cases) {
        MultiSI a, b;
        SetDecimal(a, c.a);
        SetDecimal(b, c.b);
        EXPECT_EQ(a.Comp(b), c.comp) << c.a << " vs " << c.b;
        // Exchanging the operands must negate the answer, and equal values stay 0.
        EXPECT_EQ(b.Comp(a), -c.comp) << c.b << " vs " << c.a;
    }
}

TEST_F(AddTest, SingleDigitTests) {
    MultiSI two;
    SetDigits(two, {0, 1});
    EXPECT_EQ(two.GT1(5), 1);  // two digits: greater whatever the low digit
    // The low digit is 0 but the value is 10^7, so neither EQ1 nor ZTest may look at that digit
    // alone.
    EXPECT_EQ(two.EQ1(0), 0);
    EXPECT_EQ(two.ZTest(), 0);
    MultiSI one;
    SetDecimal(one, "5");
    EXPECT_EQ(one.GT1(5), 0);
    EXPECT_EQ(one.GT1(4), 1);
    EXPECT_EQ(one.EQ1(5), 1);
    EXPECT_EQ(one.EQ1(4), 0);
    MultiSI zero(3);
    EXPECT_EQ(zero.ZTest(), 1);
    EXPECT_EQ(zero.EQ1(0), 1);
    EXPECT_EQ(zero.GT1(0), 0);
}

}  // namespace
