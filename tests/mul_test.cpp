// Multiplication: the size rule, the three methods against GMP (signs,
// zero, every aliasing form), overflow into a short destination, the
// transform's worst cases at the top of each element size, progress lines
// and the abort path.
#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "crossovers.h"
#include "fft_double.h"
#include "lanes.h"
#include "mul_dispatch.h"
#include "mul_internal.h"
#include "mul_kernels.h"
#include "progress.h"
#include "tran_kernels.h"
#include "platform_testing.h"
#include "gmp_ref.h"
#include "support/ref_checks.h"

namespace {

using Method = void (MultiSI::*)(MultiSI&, MultiSI&);
struct NamedMethod {
    const char* name;
    Method method;
};
const NamedMethod kMethods[] = {
    {"Mul", &MultiSI::Mul},
    {"MulSlow", &MultiSI::MulSlow},
    {"MulCon", &MultiSI::MulCon},
    {"MulTran", &MultiSI::MulTran},
};

class MulTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitMulti();
        MuErrRep = 1;
    }
    void TearDown() override {
        MuErr = 0;
        MuAbort = 0;
        platform::testing::FailAllocationsAfter(-1);
    }
    std::mt19937_64 rng{987654321};

    // A random operand of n digits with a random sign.
    void Random(Long n, MultiSI& X, bool high = false) {
        RandomMulti(rng, n, X, high);
        X.S = (rng() & 1) ? 1 : 0;
    }
};

void Set(MultiSI& X, const char* decimal) {
    Mpz z(decimal);
    ToMulti(z, X);
}

// ------------------------------------------------------------ the size rule

// Which method Mul chose (and the transform length), from the line a key
// press gives at the first check.
// yn = 0 asks for the square of X.
std::string ChosenMethod(Long xn, Long yn) {
    MultiSI X, Y, P(xn + (yn == 0 ? xn : yn));
    std::mt19937_64 rng(xn * 1000 + yn);
    RandomMulti(rng, xn, X);
    if (yn != 0) RandomMulti(rng, yn, Y);
    platform::testing::ScriptedConsole con;
    con.QueueKey('k', 0);
    P.Mul(X, yn == 0 ? X : Y);
    const std::string out = con.Output();
    if (out.rfind("Integer Multiply (Slow): ", 0) == 0) return "Slow";
    if (out.rfind("Integer Multiply (Con.): ", 0) == 0) return "Con";
    if (out.rfind("Integer Multiply (Kara.): ", 0) == 0) return "Kara";
    // The transform's first check is the placing of its first array, of
    // n + 1 elements (the last takes the top carry).
    const std::string alloc = "vector8: Allocated array[1..";
    if (out.rfind(alloc, 0) == 0)
        return "Tran " + std::to_string(std::stol(out.substr(alloc.size())) - 1);
    if (out.empty()) return "Short";  // the short product never checks
    return "? " + out;
}

TEST_F(MulTest, SizeRuleChoosesTheMethod) {
    struct Case {
        Long xn, yn;
        const char* want;
    };
    const Case cases[] = {
        {1, 1, "Slow"},         {6, 6, "Slow"},        {7, 6, "Con"},
        {9, 9, "Con"},          {10, 10, "Kara"},      {10, 31, "Kara"},
        {9, 22, "Con"},         {9, 23, "Kara"},       {3, 66, "Con"},
        {66, 3, "Con"},         {3, 67, "Kara"},       {2, 5000, "Con"},
        {19, 5000, "Kara"},     {399, 399, "Kara"},    {400, 400, "Tran 1024"},  {240, 90000, "Kara"},
        {245, 90000, "Kara"},   {256, 90000, "Tran 16384"}, {400, 2000, "Tran 4096"},
        {800, 1100, "Tran 3072"}, {1075, 1075, "Tran 3072"}, {1085, 1085, "Tran 3072"},
        {2200, 2200, "Tran 8192"}, {1000, 20000, "Tran 16384"},
        {1, 5000, "Con"},       {849, 0, "Kara"},      {850, 0, "Tran 2560"},  {1055, 0, "Tran 3072"},
        {64, 64, "Kara"},       {64, 0, "Kara"},       {65, 64, "Kara"},
        {3, 65, "Con"},
    };
    // On targets with vector lanes the convolution's and Karatsuba's
    // products of at most kMulShortUpTo digits a side are the short product.
    for (const Case& c : cases) {
        const bool slow = std::string(c.want) == "Slow" || c.want[0] == 'T';
        const bool isShort = !slow && kernel::MulIsShort(c.xn, c.yn == 0 ? c.xn : c.yn, c.yn == 0);
        EXPECT_EQ(ChosenMethod(c.xn, c.yn), isShort ? "Short" : c.want) << c.xn << " x " << c.yn;
    }
}

// The dispatcher's entry on digit spans: spans in the middle of a longer
// number (their neighbours must not be read), of each method's sizes and of
// nearly equal lengths, with signs, a square given as one span twice, and a
// span that is the destination's own digits.
TEST_F(MulTest, SpanEntryMultipliesSpansInsideLongerNumbers) {
    const std::pair<Long, Long> sizes[] = {{3, 4},      {8, 30},      {25, 25},    {360, 359},
                                           {1431, 1430}, {2500, 2400}, {6000, 100}};
    for (auto [xn, yn] : sizes) {
        MultiSI Z;
        RandomMulti(rng, xn + yn + 20, Z, true);
        for (Long i = 0; i < Z.N; ++i)
            if (Z.V[i] == 0) Z.V[i] = 1;  // no top zero inside a span
        const internal::Digits x{Z.V + 5, xn};
        const internal::Digits y{Z.V + 15 + xn, yn};
        MultiSI X, Y;
        X.NMax(xn);
        Y.NMax(yn);
        for (Long i = 0; i < xn; ++i) X.V[i] = x.v[i];
        for (Long i = 0; i < yn; ++i) Y.V[i] = y.v[i];
        X.N = xn;
        Y.N = yn;
        X.S = 0;
        Y.S = 1;
        Mpz zx, zy;
        ToMpz(X, zx);
        ToMpz(Y, zy);
        const std::string what = std::to_string(xn) + " x " + std::to_string(yn);
        MultiSI P(xn + yn + 1), Q(2 * xn + 1);
        internal::MulDigits(P, x, 0, y, 1);
        ExpectProduct(P, zx, zy, "spans " + what);
        internal::MulDigits(Q, x, 0, x, 0);
        ExpectProduct(Q, zx, zx, "square span " + what);
        // The destination's own digits as the first span.
        MultiSI D(xn + yn + 1);
        D.SetTo(X);
        internal::MulDigits(D, internal::DigitsOf(D), 0, y, 1);
        ExpectProduct(D, zx, zy, "span of the destination " + what);
    }
    EXPECT_EQ(MuErr, 0);
}

TEST_F(MulTest, TransformPlanFollowsTheElementSizeTable) {
    struct Case {
        Long n;
        Int16 DDSD;
        std::int64_t n0, len;
    };
    const Case cases[] = {
        {1, 7, 1, 2},
        {9, 6, 21, 32},
        {548, 6, 1279, 1280},
        {549, 5, 1537, 2048},
        {35108, 5, 98303, 98304},
        {35109, 4, 122881, 131072},
        {1797558, 4, 6291453, 6291456},
        {1797559, 3, 8388609, 10485760},
        {57521883, 3, 268435453, 268435456},
    };
    for (const Case& c : cases) {
        const kernel::TranPlan p = kernel::PlanTran(c.n, c.n, 7);
        EXPECT_EQ(p.digits, c.DDSD) << c.n;
        if (c.n0 != 0) {
            EXPECT_EQ(p.n0, c.n0) << c.n;
            EXPECT_EQ(p.n, c.len) << c.n;
        }
    }
    const kernel::TranPlan p = kernel::PlanTran(9, 8, 7);
    EXPECT_EQ(p.digits, 7);
    EXPECT_EQ(p.n0, 16);
    EXPECT_EQ(p.n, 16);
    // Beyond 2^29 elements the kernel's 32-bit lengths cannot hold the
    // transform: the plan has no length (3 digits per element hold up to
    // there).
    EXPECT_EQ(kernel::PlanTran(115043766, 115043766, 7).n, 1 << 29);
    EXPECT_EQ(kernel::PlanTran(115043767, 115043767, 7).n, 0);
}

// -------------------------------------------------------- exact products

TEST_F(MulTest, EveryMethodMatchesGmpOnRandomOperands) {
    const std::pair<Long, Long> sizes[] = {{1, 1},   {1, 2},    {2, 1},   {3, 5},
                                           {6, 6},   {7, 6},    {8, 9},   {9, 9},
                                           {13, 60}, {60, 60},  {100, 3}, {219, 219},
                                           {300, 700}, {687, 687}, {688, 688}, {1500, 1400}};
    for (const NamedMethod& m : kMethods) {
        for (auto [xn, yn] : sizes) {
            if (m.method == &MultiSI::MulSlow && xn * yn > 100000) continue;
            for (bool high : {false, true}) {
                MultiSI X, Y, P(xn + yn);
                Random(xn, X, high);
                Random(yn, Y, high);
                Mpz x, y;
                ToMpz(X, x);
                ToMpz(Y, y);
                (P.*m.method)(X, Y);
                ExpectProduct(P, x, y,
                              std::string(m.name) + " " + std::to_string(xn) + " x " +
                                  std::to_string(yn) + (high ? " high" : ""));
            }
        }
    }
    EXPECT_EQ(MuErr, 0);
}

// T = a copy of `from` in a vector of capacity cap.
void Fresh(MultiSI& T, const MultiSI& from, Long cap) {
    T.NMax(cap);
    for (Long i = 0; i < from.N; ++i) T.V[i] = from.V[i];
    T.N = from.N;
    T.S = from.S;
}

// X0 * Y0 by `method` into either operand, into the one operand of a
// square, and as a square into a separate destination, directly and
// through a view that shares X's vector.
void ExpectEveryAliasingForm(Method method, const MultiSI& X0, const MultiSI& Y0,
                             const std::string& what) {
    const Long xn = X0.N, yn = Y0.N;
    Mpz x, y;
    ToMpz(X0, x);
    ToMpz(Y0, y);
    MultiSI X, Y, P(2 * xn);
    Fresh(X, X0, xn + yn);
    Fresh(Y, Y0, yn);
    (X.*method)(X, Y);
    ExpectProduct(X, x, y, what + " dest = X");
    Fresh(X, X0, xn);
    Fresh(Y, Y0, xn + yn);
    (Y.*method)(X, Y);
    ExpectProduct(Y, x, y, what + " dest = Y");
    Fresh(X, X0, 2 * xn);
    (X.*method)(X, X);
    ExpectProduct(X, x, x, what + " dest = X = Y");
    Fresh(X, X0, xn);
    (P.*method)(X, X);
    ExpectProduct(P, x, x, what + " square");
    Mpz after;
    ToMpz(X, after);
    EXPECT_EQ(mpz_cmp(after, x), 0) << what << " operand kept";
    MultiSI Xv;  // a view sharing X's vector counts as X
    Xv.N = X.N;
    Xv.M = X.M;
    Xv.V = X.V;
    Xv.S = X.S;
    (P.*method)(X, Xv);
    Xv.V = nullptr;
    ExpectProduct(P, x, x, what + " square through a view");
}

TEST_F(MulTest, EveryAliasingFormGivesTheSameDigits) {
    for (const NamedMethod& m : kMethods) {
        for (auto [xn, yn] : {std::pair<Long, Long>{4, 3}, {40, 25}, {700, 690}}) {
            if (m.method == &MultiSI::MulSlow && xn > 100) continue;
            MultiSI X0, Y0;
            Random(xn, X0);
            Random(yn, Y0);
            ExpectEveryAliasingForm(m.method, X0, Y0, std::string(m.name) + " " + std::to_string(xn));
        }
    }
}

TEST_F(MulTest, WrappersMultiplyAndSquareInPlace) {
    MultiSI A, B, P(80);
    Random(30, A);
    Random(40, B);
    Mpz a, b;
    ToMpz(A, a);
    ToMpz(B, b);
    P.Sq(A);
    ExpectProduct(P, a, a, "Sq");
    A.NMax(70);
    A.RMul(B);
    ExpectProduct(A, a, b, "RMul");
    Mpz ab;
    mpz_mul(ab, a, b);
    A.NMax(140);
    A.RSq();
    ExpectProduct(A, ab, ab, "RSq");
}

TEST_F(MulTest, SignsZeroAndCarries) {
    for (const NamedMethod& m : kMethods) {
        const std::string name = m.name;
        struct Case {
            const char *x, *y;
        };
        const Case cases[] = {
            {"-123456789", "987654321"},
            {"123456789", "-987654321"},
            {"-123456789", "-987654321"},
            {"0", "-5"},
            {"-5", "0"},
            {"-99999999999999999999999999999999", "0"},
            {"9999999", "9999999"},
            {"2", "3"},
            {"3", "4"},
        };
        for (const Case& c : cases) {
            MultiSI X, Y, P(8);
            Set(X, c.x);
            Set(Y, c.y);
            (P.*m.method)(X, Y);
            ExpectProduct(P, Mpz(c.x), Mpz(c.y), name + " " + c.x + " * " + c.y);
        }
        MultiSI X, P(2);
        Set(X, "9999999");
        (P.*m.method)(X, X);
        EXPECT_EQ(P.N, 2) << name;
        EXPECT_EQ(P.V[0], 1) << name;
        EXPECT_EQ(P.V[1], 9999998) << name;
        // A zero product needs one digit only, whatever the operands' lengths.
        MultiSI Z, W, Q(1);
        Set(Z, "0");
        Set(W, "-1234567890123456789012345678901234567890");
        (Q.*m.method)(W, Z);
        EXPECT_EQ(MuErr, 0) << name;
        EXPECT_EQ(Q.N, 1);
        EXPECT_EQ(Q.S, 0);
    }
}

TEST_F(MulTest, AllNinesFullCarryChain) {
    // (10^(7k) - 1)^2 = 10^(14k) - 2 * 10^(7k) + 1.
    for (const NamedMethod& m : kMethods) {
        MultiSI X, P(40);
        Nines(20, X);
        (P.*m.method)(X, X);
        ASSERT_EQ(P.N, 40) << m.name;
        EXPECT_EQ(P.V[0], 1) << m.name;
        for (Long i = 1; i < 20; ++i) EXPECT_EQ(P.V[i], 0) << m.name << " " << i;
        EXPECT_EQ(P.V[20], 9999998) << m.name;
        for (Long i = 21; i < 40; ++i) EXPECT_EQ(P.V[i], 9999999) << m.name << " " << i;
    }
}

TEST_F(MulTest, ConvolutionReleasesCarriesOnAnyPeriod) {
    // Short release periods reach the periodic release with small operands,
    // including a row count that is a multiple of the period.
    for (Long period : {1, 2, 3, 7, 12}) {
        for (auto [xn, yn] : {std::pair<Long, Long>{20, 12}, {30, 14}, {5, 24}}) {
            MultiSI X, Y, P(xn + yn);
            Random(xn, X, true);
            Random(yn, Y, true);
            Mpz x, y;
            ToMpz(X, x);
            ToMpz(Y, y);
            MulConRows(P, X, Y, period);
            ExpectProduct(P, x, y, "period " + std::to_string(period));
        }
    }
}

// ------------------------------------------- transform worst cases by size

// All-nines operands, unequal all-nines, squares, high random digits and
// the balanced elements that load the transform most at the top of an
// element size, through MulTran directly.
void ExpectWorstCases(std::mt19937_64& rng, Long xn, Long yn, Int16 wantDDSD) {
    ASSERT_EQ(kernel::PlanTran(xn, yn, 7).digits, wantDDSD) << xn << " x " << yn;
    auto check = [](MultiSI& X, MultiSI& Y, const std::string& what) {
        Mpz x, y;
        ToMpz(X, x);
        ToMpz(Y, y);
        MultiSI P(X.N + Y.N);
        P.MulTran(X, Y);
        ExpectProduct(P, x, y, what);
    };
    ForEachWorstCase(rng, xn, yn, yn > 1 ? yn - 1 : 1, 3, check);
    if (wantDDSD < 7) ForEachBalancedWorstCase(rng, xn, yn, wantDDSD, check);
}

TEST_F(MulTest, TransformIsExactAtTheTopOfEachElementSize) {
    // n0 = 16 (7 digits), 1 280 (6), 98 304 (5), the limits.
    ExpectWorstCases(rng, 8, 9, 7);
    ExpectWorstCases(rng, 548, 549, 6);
    ExpectWorstCases(rng, 35108, 35109, 5);
    ExpectWorstCases(rng, 3000, 67217, 5);
}

// ------------------------------------------------ long products in pieces

TEST_F(MulTest, LongProductsAreCutIntoPiecesWhereThatIsCheaper) {
    struct Case {
        Long shortN, longN;
        Long pieces;
        Int16 DDSD;
        std::int64_t n;
    };
    const Case cases[] = {
        // A whole transform below 2^13 elements is never cut, though two
        // pieces would halve it; one that no cut shortens enough stays whole.
        {500, 1500, 1, 5, 3072},
        {3000, 6000, 1, 5, 16384},
        // A very thin product in the most pieces.
        {256, 90000, 8, 5, 16384},
        // 1 : 2 in a whole transform of 3 2^14, which two pieces of 2^15
        // would not beat.
        {10000, 20000, 1, 5, 49152},
        // Each piece's sequence is 42 000 + 56 301 - 1 = 98 300 elements,
        // at the top of 5 digits per element, in 3 2^15.
        {30000, 80430, 2, 5, 98304},
        // A balanced product that fills 90 % of its transform stays whole.
        {67408, 67408, 1, 4, 262144},
    };
    for (const Case& c : cases) {
        const kernel::PiecePlan p = kernel::PlanPieces(c.shortN, c.longN, 7);
        EXPECT_EQ(p.pieces, c.pieces) << c.shortN << " x " << c.longN;
        EXPECT_EQ(p.digits, c.DDSD) << c.shortN << " x " << c.longN;
        EXPECT_EQ(p.n, c.n) << c.shortN << " x " << c.longN;
        if (p.pieces > 1) {
            // Whole elements in every piece, and every digit in a piece.
            EXPECT_EQ(p.pieceDigits % p.digits, 0);
            EXPECT_GE(p.pieces * p.pieceDigits, c.longN);
            EXPECT_LT((p.pieces - 1) * p.pieceDigits, c.longN);
        }
    }
}

// The pieces at the top of their element size: all nines, high random
// digits with signs, the balanced elements that load them most (the
// squares aside), both operand orders and the destination shared with
// either operand.
TEST_F(MulTest, PiecesAreExactAtTheTopOfTheirElementSize) {
    const Long shortN = 30000, longN = 80430;
    const kernel::PiecePlan plan = kernel::PlanPieces(shortN, longN, 7);
    ASSERT_EQ(plan.pieces, 2);
    ASSERT_EQ(plan.digits, 5);
    auto check = [](MultiSI& X, MultiSI& Y, const std::string& what) {
        Mpz x, y;
        ToMpz(X, x);
        ToMpz(Y, y);
        MultiSI P(X.N + Y.N);
        P.MulTran(X, Y);
        ExpectProduct(P, x, y, what);
        P.MulTran(Y, X);
        ExpectProduct(P, x, y, what + ", swapped");
        MultiSI A, B;
        A.SetTo(X);
        A.NMax(X.N + Y.N);
        A.MulTran(A, Y);
        ExpectProduct(A, x, y, what + ", into the shorter");
        B.SetTo(Y);
        B.NMax(X.N + Y.N);
        B.MulTran(X, B);
        ExpectProduct(B, x, y, what + ", into the longer");
    };
    MultiSI X, Y;
    Nines(shortN, X);
    Nines(longN, Y);
    check(X, Y, "nines");
    for (int r = 0; r < 2; ++r) {
        Random(shortN, X, true);
        Random(longN, Y, true);
        check(X, Y, "high digits");
    }
    ForEachBalancedWorstCase(rng, shortN, longN, plan.digits,
                             [&](MultiSI& A, MultiSI& B, const std::string& what) {
                                 if (A.V != B.V) check(A, B, what);
                             });
    // A longer operand whose top piece is short, and one with zero pieces.
    Random(shortN, X);
    Random(longN - plan.pieceDigits / 2, Y);
    check(X, Y, "short top piece");
    for (Long i = 0; i < plan.pieceDigits; ++i) Y.V[i] = 0;
    check(X, Y, "zero low pieces");
}

TEST_F(MulTest, SevenDigitElementRoundingIsGuarded) {
    // The square of this operand rounds one convolution value of the 7-digit
    // transform to the wrong integer when twiddles are rounded to double.
    const float digits[8] = {9883881, 9999999, 9999731, 9997655,
                             9999999, 9999106, 9999999, 9726600};
    MultiSI X(8);
    for (int i = 0; i < 8; ++i) X.V[i] = digits[i];
    X.N = 8;
    Mpz x;
    ToMpz(X, x);
    ASSERT_EQ(kernel::PlanTran(8, 8, 7).digits, 7);
    MultiSI P(16);
    P.MulTran(X, X);
    ExpectProduct(P, x, x, "square through MulTran");
    MultiSI Y(8);
    Y.SetTo(X);
    P.MulTran(X, Y);
    ExpectProduct(P, x, x, "product of equal values through MulTran");
    X.NMax(16);
    X.MulTran(X, X);
    ExpectProduct(X, x, x, "in place");
}

// ------------------------------------------------ the transform's kernels

// The widths of the conversions' vector loops: the target's widest, and
// the plain loops, which every target runs.
std::vector<int> Widths() {
    std::vector<int> w{1};
    if (lanes::kWidest != 1) w.push_back(lanes::kWidest);
    return w;
}

// A 0-based array of n elements with the slot below it that the 1-based
// transform routines take (e - 1) and one above for the top carry.
struct Elements {
    explicit Elements(Long n) : slots(static_cast<std::size_t>(n) + 2, 0.0) {}
    double* e() { return slots.data() + 1; }
    double& operator[](Long k) { return slots[static_cast<std::size_t>(k) + 1]; }
    std::vector<double> slots;
};

// e[0 .. n) rounded and carried at `width`, then stored into P (which has
// room for it); returns the distance the rounding reported.
double RoundAndStore(Elements& e, Long n, Int16 D, MultiSI& P, int width) {
    double dist = 1;
    const Long size = kernel::TranRoundAndCarry(e.e(), n, D, dist, width);
    Progress progress(nullptr);
    Long length = 0;
    EXPECT_TRUE(kernel::TranStoDat(P.V, P.M, e.e(), size, D, n, length, progress));
    EXPECT_LE(length, P.M);
    P.N = std::max<Long>(length, 1);
    P.S = 0;
    return dist;
}

TEST_F(MulTest, SevenDigitConvolutionIsCheckedExactly) {
    MultiSI X, Y;
    Random(8, X, true);
    Random(8, Y, true);
    const kernel::TranPlan p = kernel::PlanTran(8, 8, 7);
    ASSERT_EQ(p.digits, 7);
    const Long n = static_cast<Long>(p.n);
    Elements fx(n), fy(n);
    Progress progress(nullptr);
    ASSERT_TRUE(kernel::TranGenDat(X.V, X.N, fx.e(), n, 7, progress));
    ASSERT_TRUE(kernel::TranGenDat(Y.V, Y.N, fy.e(), n, 7, progress));
    kernel::RealFtRev(fx.e() - 1, n / 2, 1, progress);
    kernel::RealFtRev(fy.e() - 1, n / 2, 1, progress);
    kernel::MulSpectra(fx.e() - 1, fy.e() - 1, n, progress);
    kernel::RealFtRev(fx.e() - 1, n / 2, -1, progress);
    EXPECT_TRUE(kernel::TranExactSums(X.V, X.N, Y.V, Y.N, fx.e(), p.n0));
    // One value off by a whole unit rounds cleanly but is caught.
    fx[8] += 1.0;
    EXPECT_FALSE(kernel::TranExactSums(X.V, X.N, Y.V, Y.N, fx.e(), p.n0));
}

// v = the value of e[0 .. n) read as elements of D digits, of any sign.
void ElementsValue(Elements& e, Long n, Int16 D, Mpz& v) {
    mpz_set_ui(v, 0);
    for (Long k = n; k-- > 0;) {
        mpz_mul_ui(v, v, static_cast<unsigned long>(std::pow(10.0, D)));
        const double d = e[k];
        if (d >= 0)
            mpz_add_ui(v, v, static_cast<unsigned long>(d));
        else
            mpz_sub_ui(v, v, static_cast<unsigned long>(-d));
    }
}

// The elements of fewer than 7 digits are balanced: all below the top one
// in [-10^D / 2, 10^D / 2], the top one (the last written) in [0, 10^D],
// with the value of the operand (cut to the array when it is longer);
// elements of 7 digits lie in [0, 10^7).  Operands of whole groups and of
// a tail, random, of high digits, all nines, and of groups of digits
// alternately 10^D / 2 and 10^D / 2 - 1, whose elements are alternately
// -10^D / 2 and 10^D / 2, the ends of the range.
TEST_F(MulTest, ConversionGivesBalancedElements) {
    Progress progress(nullptr);
    for (Int16 D = 1; D <= 7; ++D) {
        const std::int64_t P = static_cast<std::int64_t>(std::pow(10.0, D)), h = P / 2;
        const auto alternating = [h](std::int64_t k) { return k % 2 == 0 ? h : h - 1; };
        for (Long xn : {1L, 2L, 7L, 45L, 1500L}) {
            const Long ne = static_cast<Long>(kernel::TranElements(xn, D));
            for (int kind = 0; kind < 4; ++kind) {
                MultiSI X;
                if (kind < 2) Random(xn, X, kind == 1);
                if (kind == 2) Nines(xn, X);
                if (kind == 3) FromGroups(xn, D, alternating, X);
                X.S = 0;
                Mpz x, mod, got;
                ToMpz(X, x);
                for (Long n : {ne + 3, ne, std::max<Long>(ne - 5, 1)}) {
                    SCOPED_TRACE(std::to_string(D) + " digits, " + std::to_string(xn) + " digits of kind " +
                                 std::to_string(kind) + ", n = " + std::to_string(n));
                    Elements e(n);
                    ASSERT_TRUE(kernel::TranGenDat(X.V, xn, e.e(), n, D, progress));
                    const Long top = std::min(ne, n) - 1;
                    for (Long k = 0; k < n; ++k) {
                        const double lo = k < top && D < 7 ? -h : 0;
                        const double hi = k > top ? 0 : k == top ? P : D < 7 ? h : P - 1;
                        ASSERT_TRUE(e[k] >= lo && e[k] <= hi) << k << ": " << e[k];
                        if (kind == 3 && D < 7 && k < top) {
                            ASSERT_EQ(e[k], k % 2 == 0 ? -h : h) << k;
                        }
                    }
                    ElementsValue(e, n, D, got);
                    mpz_ui_pow_ui(mod, 10, static_cast<unsigned long>(D) * n);
                    mpz_tdiv_r(mod, x, mod);
                    EXPECT_EQ(mpz_cmp(got, mod), 0);
                }
            }
        }
    }
}

// The rounding of values of either sign: a borrow from the bottom through
// every part of the array leaves the elements below the top all 10^D - 1
// and the top zero, which is not in use; a value whose top is negative
// cannot be a product, and its distance is NaN.
TEST_F(MulTest, RoundingCarriesNegativeValues) {
    for (int width : Widths()) {
        SCOPED_TRACE("width " + std::to_string(width));
        Elements e(256);
        e[0] = -1.0;
        e[191] = 1.0;
        double dist = 1;
        ASSERT_EQ(kernel::TranRoundAndCarry(e.e(), 256, 5, dist, width), 191);
        EXPECT_EQ(dist, 0.0);
        for (Long k = 0; k < 191; ++k) ASSERT_EQ(e[k], 99999.0) << k;
        Elements f(256);
        f[0] = 5.0;
        f[150] = -1.0;
        kernel::TranRoundAndCarry(f.e(), 256, 5, dist, width);
        EXPECT_TRUE(std::isnan(dist));
    }
}

// A product planned with far more digits per element than its length
// allows rounds wrongly: the exact sums of 7-digit elements (all nines) and
// the distance of the others (every group of digits 10^D / 2, balanced
// elements -10^D / 2 and then 1 - 10^D / 2, eight times the length of the
// limit) refuse it and leave the output as it
// was, and the product with its redo, planned by the table, is exact.
TEST_F(MulTest, WholeProductRefusesAnOverloadedRounding) {
    for (auto [xn, D] : {std::pair<Long, Int16>{80, 7}, {4388, 6}, {280868, 5}}) {
        ASSERT_EQ(kernel::PlanTranAt(xn, xn, D).n0, D == 7 ? 159 : 8 * kTranElementLimit[D] - 1);
        MultiSI X, Y;
        const std::int64_t h = static_cast<std::int64_t>(std::pow(10.0, D)) / 2;
        for (MultiSI* Z : {&X, &Y}) {
            if (D == 7)
                Nines(xn, *Z);
            else
                FromGroups(xn, D, [h](std::int64_t) { return h; }, *Z);
        }
        Mpz x;
        ToMpz(X, x);
        const kernel::TranPlan plan = kernel::PlanTranAt(xn, xn, D);
        for (const MultiSI* y : {&Y, &X}) {
            const std::string what = std::to_string(xn) + (y == &X ? " squared" : "");
            std::vector<Mu1Digit> out(2 * xn, 5.0f);
            Progress progress(nullptr);
            EXPECT_EQ(kernel::MulTranWhole(out.data(), 2 * xn, X.V, xn, y->V, xn, plan, progress),
                      kernel::kTranRedo)
                << what;
            EXPECT_EQ(std::count(out.begin(), out.end(), 5.0f), 2 * xn) << what;
            MultiSI P(2 * xn);
            const Long n = kernel::MulTransform(P.V, P.M, X.V, xn, y->V, xn, progress);
            ASSERT_GT(n, 0) << what;
            P.N = n;
            P.Norm();
            ExpectProduct(P, x, x, what);
        }
    }
}

// The distance of the rounding is that of the value farthest from an
// integer; the rounded values are stored.
TEST_F(MulTest, RoundingReportsItsDistance) {
    for (int width : Widths()) {
        Elements e(4);
        e[0] = 3.4;
        e[1] = 1.0;
        MultiSI P(3);
        EXPECT_NEAR(RoundAndStore(e, 4, 7, P, width), 0.4, 1e-12);
        e[0] = 3.1;
        e[1] = 1.0;
        EXPECT_NEAR(RoundAndStore(e, 4, 7, P, width), 0.1, 1e-12);
        EXPECT_EQ(P.N, 2);
        EXPECT_EQ(P.V[0], 3);
        EXPECT_EQ(P.V[1], 1);
    }
}

// The rounding step alone on crafted convolution values: long runs of
// elements that a carry must cross (also from one part of the array into
// the next and out of the top), and large random values, for element sizes
// with and without whole groups of base digits, at every width.
TEST_F(MulTest, StoringCarriesEveryValueIntoPlace) {
    struct Case {
        const char* what;
        Int16 DDSD;
        Long n;
        std::function<double(Long j, std::mt19937_64&)> value;  // of element j - 1
    };
    const Case cases[] = {
        {"nines with carries across the parts", 4, 256,
         [](Long j, std::mt19937_64&) { return j % 64 == 0 ? 19999.0 : 9999.0; }},
        {"nines of 3 digits into the top", 3, 1024,
         [](Long j, std::mt19937_64&) { return j == 1 ? 1000.0 : 999.0; }},
        {"large values of 4 digits", 4, 4096,
         [](Long, std::mt19937_64& g) { return double(g() >> 14); }},
        {"large values of 3 digits", 3, 2048,
         [](Long, std::mt19937_64& g) { return double(g() >> 16); }},
        {"large values of 5 digits", 5, 1024,
         [](Long, std::mt19937_64& g) { return double(g() >> 13); }},
        {"short array", 4, 16, [](Long j, std::mt19937_64&) { return j * 123456.0; }},
        // Values up to 2^53 spread over the most parts of their size; odd
        // lengths end inside a step of eight elements.
        {"values up to 2^53 of 7 digits", 7, 45,
         [](Long, std::mt19937_64& g) { return double(g() >> 11); }},
        {"values up to 2^53 of 6 digits", 6, 77,
         [](Long, std::mt19937_64& g) { return double(g() >> 11); }},
        {"values up to 2^53 of 5 digits", 5, 100,
         [](Long, std::mt19937_64& g) { return double(g() >> 11); }},
        {"values up to 2^53 of 3 digits", 3, 129,
         [](Long, std::mt19937_64& g) { return double(g() >> 11); }},
        {"nines of 6 digits carried by every element", 6, 99,
         [](Long j, std::mt19937_64&) { return j == 1 ? 1999999.0 : 999999.0; }},
        {"nines of 7 digits after a large value", 7, 50,
         [](Long j, std::mt19937_64&) { return j == 5 ? 9007199254740992.0 : 9999999.0; }},
        // Either sign (balanced elements), the top value keeping it positive.
        {"either sign up to 2^52, 4 digits", 4, 4096,
         [](Long j, std::mt19937_64& g) { return j == 3072 ? 0x1p52 : double(g() >> 11) - 0x1p52; }},
        {"either sign up to 2^52, 6 digits", 6, 99,
         [](Long j, std::mt19937_64& g) { return j == 74 ? 0x1p52 : double(g() >> 11) - 0x1p52; }},
        {"either sign below 1 000, 3 digits", 3, 1024,
         [](Long j, std::mt19937_64& g) { return j == 768 ? 1.0 : double(g() % 1999) - 999.0; }},
    };
    for (const Case& c : cases) {
        for (int width : Widths()) {
            SCOPED_TRACE(std::string(c.what) + ", width " + std::to_string(width));
            // The top quarter empty as in a product.
            Elements e(c.n);
            Mpz want, term, scale;
            for (Long j = 1; j <= c.n; ++j) {
                e[j - 1] = j <= 3 * c.n / 4 ? c.value(j, rng) : 0.0;
                mpz_ui_pow_ui(scale, 10, static_cast<unsigned long>(c.DDSD) * (j - 1));
                mpz_set_d(term, e[j - 1]);
                mpz_addmul(want, term, scale);
            }
            MultiSI P(static_cast<Long>(c.n * c.DDSD / 7 + 4));
            EXPECT_EQ(RoundAndStore(e, c.n, c.DDSD, P, width), 0.0);
            Mpz got;
            ToMpz(P, got);
            EXPECT_EQ(mpz_cmp(got, want), 0);
            EXPECT_TRUE(IsNormalised(P));
        }
    }
}

// The rounding's distance is the largest over every element, in the blocks
// of the eight parts and in their tails alike, and a NaN anywhere makes it
// NaN: 200 elements in use (on the plain width, parts of 25 with blocks
// of 8 up to element 24 of each; the long arrays of the vector lanes are
// tried in tran_round_test).
TEST_F(MulTest, RoundingDistanceCoversEveryElement) {
    const Long n = 256;
    for (int width : Widths()) {
        for (Long at : {1L, 9L, 60L, 150L, 199L, 200L}) {
            for (double bad : {0.4, std::nan("")}) {
                Elements e(n);
                for (Long j = 1; j <= 200; ++j) e[j - 1] = double(j * 7919 % 9999 + 1);
                e[at - 1] = std::isnan(bad) ? bad : e[at - 1] + bad;
                double dist = 0;
                kernel::TranRoundAndCarry(e.e(), n, 4, dist, width);
                if (std::isnan(bad))
                    EXPECT_TRUE(std::isnan(dist)) << at << ", width " << width;
                else
                    EXPECT_NEAR(dist, 0.4, 1e-9) << at << ", width " << width;
            }
        }
    }
}

// A carry that runs through every element of a full array lands in the one
// slot above it, for every element size the rounding cuts in parts.
TEST_F(MulTest, CarryOutOfAFullArrayLandsInTheSlotAbove) {
    for (int width : Widths()) {
        for (Int16 D = 2; D <= 7; ++D) {
            for (Long n : {8L, 13L, 64L}) {
                SCOPED_TRACE(std::to_string(D) + " digits, n = " + std::to_string(n) + ", width " +
                             std::to_string(width));
                const double top = std::pow(10.0, D) - 1;
                Elements e(n);
                for (Long j = 0; j < n; ++j) e[j] = j == 0 ? top + 1 : top;
                e[n] = -1;  // not read: the carry is written there
                MultiSI P(static_cast<Long>((n + 1) * D / 7 + 2));
                RoundAndStore(e, n, D, P, width);
                EXPECT_EQ(e[n], 1.0);
                // The value is 10^(D n) exactly.
                Mpz got, want;
                ToMpz(P, got);
                mpz_ui_pow_ui(want, 10, static_cast<unsigned long>(D) * n);
                EXPECT_EQ(mpz_cmp(got, want), 0);
            }
        }
    }
}

// Adding a piece's elements into digits at every width: random digits,
// nines that one carry crosses (through the blocks of sixteen groups and
// out of the top), and elements beyond the destination, whose low digits
// stay right when the overflow is reported.
TEST_F(MulTest, AddingDigitsCarriesIntoPlace) {
    struct Case {
        const char* what;
        Int16 D;
        Long size, outLen;
        bool nines;  // nines in the destination and 10^D - 1 in every element
    };
    const Case cases[] = {
        {"random, 5 digits", 5, 700, 600, false},  {"random, 7 digits", 7, 300, 320, false},
        {"random, 2 digits", 2, 1001, 400, false}, {"nines, 4 digits", 4, 700, 420, true},
        {"nines, 3 digits", 3, 650, 300, true},    {"nines, 6 digits", 6, 333, 300, true},
    };
    for (const Case& c : cases) {
        for (int width : Widths()) {
            SCOPED_TRACE(std::string(c.what) + ", width " + std::to_string(width));
            MultiSI P(c.outLen);
            const double limit = std::pow(10.0, c.D);
            Elements e(c.size);
            Mpz want, term, scale, mod;
            for (Long k = 0; k < c.size; ++k) {
                e[k] = c.nines ? limit - 1 : std::floor(std::ldexp(double(rng() >> 11), -53) * limit);
                mpz_ui_pow_ui(scale, 10, static_cast<unsigned long>(c.D) * k);
                mpz_set_d(term, e[k]);
                mpz_addmul(want, term, scale);
            }
            for (Long i = 0; i < c.outLen; ++i) P.V[i] = c.nines ? 9999999.0f : float(rng() % 10000000);
            P.N = c.outLen;
            P.Norm();
            ToMpz(P, term);
            mpz_add(want, want, term);
            mpz_ui_pow_ui(mod, 10, 7UL * c.outLen);
            const bool wantOverflow = mpz_cmp(want, mod) >= 0;
            mpz_tdiv_r(want, want, mod);
            bool overflow = false;
            Progress progress(nullptr);
            ASSERT_TRUE(kernel::TranAddDigits(P.V, c.outLen, e.e(), c.size, c.D, 1 << 20, overflow,
                                              progress, width));
            EXPECT_EQ(overflow, wantOverflow);
            P.N = c.outLen;
            P.Norm();
            Mpz got;
            ToMpz(P, got);
            EXPECT_EQ(mpz_cmp(got, want), 0);
        }
    }
}

// The product dispatcher on spans: each method's sizes, in pieces too, with
// the output apart, over the first operand's own digits, a square, and an
// output shorter than the product (its low digits, and a length beyond it).
TEST_F(MulTest, SpanDispatcherMultipliesAnyLayout) {
    const std::pair<Long, Long> sizes[] = {{3, 4},       {8, 30},     {25, 25},
                                           {1431, 1430}, {2500, 2400}, {10000, 26810}};
    for (auto [xn, yn] : sizes) {
        const std::string what = std::to_string(xn) + " x " + std::to_string(yn);
        MultiSI X, Y;
        Random(xn, X, true);
        Random(yn, Y, true);
        X.S = Y.S = 0;
        Mpz x, y;
        ToMpz(X, x);
        ToMpz(Y, y);
        auto settle = [](MultiSI& P, Long n) {
            EXPECT_GT(n, 0);
            P.N = std::min(n, P.M);
            P.S = 0;
            P.Norm();
        };
        Progress progress(nullptr);
        MultiSI P(xn + yn);
        settle(P, kernel::Mul(P.V, P.M, X.V, xn, Y.V, yn, progress));
        ExpectProduct(P, x, y, "apart " + what);
        MultiSI Q(xn + yn);
        for (Long i = 0; i < xn; ++i) Q.V[i] = X.V[i];
        settle(Q, kernel::Mul(Q.V, Q.M, Q.V, xn, Y.V, yn, progress));
        ExpectProduct(Q, x, y, "over the first operand " + what);
        MultiSI S(2 * xn);
        settle(S, kernel::Mul(S.V, S.M, X.V, xn, X.V, xn, progress));
        ExpectProduct(S, x, x, "square " + what);
        MultiSI T(xn + yn - 3);
        const Long n = kernel::Mul(T.V, T.M, X.V, xn, Y.V, yn, progress);
        EXPECT_GT(n, T.M) << what;
        settle(T, n);
        Mpz low, mod, got;
        mpz_mul(low, x, y);
        mpz_ui_pow_ui(mod, 10, 7UL * T.M);
        mpz_tdiv_r(low, low, mod);
        ToMpz(T, got);
        EXPECT_EQ(mpz_cmp(got, low), 0) << "low digits " << what;
    }
    EXPECT_EQ(MuErr, 0);
}

// A stopped context or a refused allocation gives 0, for every method that
// takes memory from the heap (scratch beyond kMulStackScratch bytes); the
// shorter products of the same methods need none.
TEST_F(MulTest, SpanDispatcherStopsOnAFailedAllocationOrAStop) {
    for (auto [xn, yn] : {std::pair<Long, Long>{8, 30}, {25, 25}, {60, 60}}) {
        MultiSI X, Y, P(xn + yn);
        Random(xn, X);
        Random(yn, Y);
        Mpz x, y;
        ToMpz(X, x);
        ToMpz(Y, y);
        Progress progress(nullptr);
        platform::testing::FailAllocationsAfter(0);
        P.N = kernel::Mul(P.V, P.M, X.V, xn, Y.V, yn, progress);
        platform::testing::FailAllocationsAfter(-1);
        P.S = X.S != Y.S ? 1 : 0;
        ExpectProduct(P, x, y, "no heap " + std::to_string(xn));
    }
    for (auto [xn, yn] : {std::pair<Long, Long>{2, 6000}, {200, 20000}, {1500, 1500}}) {
        MultiSI X, Y, P(xn + yn);
        Random(xn, X);
        Random(yn, Y);
        {
            platform::testing::ScriptedConsole con;
            Progress progress(nullptr);
            platform::testing::FailAllocationsAfter(0);
            EXPECT_EQ(kernel::Mul(P.V, P.M, X.V, xn, Y.V, yn, progress), 0) << xn;
            platform::testing::FailAllocationsAfter(-1);
            EXPECT_TRUE(progress.Stopped()) << xn;
            EXPECT_NE(con.Output().find("not enough memory"), std::string::npos) << xn;
        }
        MuErr = 0;
        MuAbort = 1;
        Progress progress(nullptr);
        EXPECT_EQ(kernel::Mul(P.V, P.M, X.V, xn, Y.V, yn, progress), 0) << xn;
        MuAbort = 0;
    }
}

// --------------------------------------------------------------- overflow

TEST_F(MulTest, OverflowKeepsLowDigitsOrZero) {
    struct Case {
        Method method;
        const char* message;
        bool keepsLowDigits;
    };
    const Case cases[] = {
        {&MultiSI::MulSlow, "MulSlow: Multiplication overflow, continuing...\n", true},
        {&MultiSI::MulCon, "MulCon: Multiplication overflow, continuing...\n", true},
        {&MultiSI::MulTran, "FftStoDat: Multiplication overflow, continuing...\n", false},
    };
    for (const Case& c : cases) {
        for (Int16 rep : {1, 0}) {
            MuErr = 0;
            MuErrRep = rep;
            // A product with a non-zero top carry into one digit too few.
            MultiSI X, Y, P(12 + 9 - 1);
            Random(12, X, true);
            Random(9, Y, true);
            Mpz x, y, full, low;
            ToMpz(X, x);
            ToMpz(Y, y);
            mpz_mul(full, x, y);
            platform::testing::ScriptedConsole con;
            (P.*c.method)(X, Y);
            EXPECT_EQ(MuErr, 1) << c.message;
            EXPECT_EQ(con.Output(), rep ? c.message : "") << c.message;
            if (c.keepsLowDigits) {
                Mpz mod, got;
                mpz_ui_pow_ui(mod, 10, 7 * 20);
                mpz_tdiv_r(low, full, mod);
                ToMpz(P, got);
                EXPECT_EQ(mpz_cmp(got, low), 0) << c.message;
            } else {
                EXPECT_EQ(P.N, 1) << c.message;
                EXPECT_EQ(P.V[0], 0) << c.message;
                EXPECT_EQ(P.S, 0) << c.message;
            }
            EXPECT_TRUE(IsNormalised(P));
        }
    }
}

TEST_F(MulTest, OverflowOfTheShortestProducts) {
    // A destination of one digit keeps the low digit of a two-digit product.
    MuErrRep = 0;
    for (Method m : {&MultiSI::MulSlow, &MultiSI::MulCon}) {
        MultiSI X, P(1);
        Set(X, "9999999");
        (P.*m)(X, X);
        EXPECT_EQ(P.N, 1);
        EXPECT_EQ(P.V[0], 1);
        EXPECT_EQ(MuErr, 1);
        MuErr = 0;
    }
    // The transform's own example: a 3-digit product into 2 digits.
    MultiSI A, B, P(2);
    Set(A, "99999990000001");
    Set(B, "3");
    MuErrRep = 1;
    platform::testing::ScriptedConsole con;
    P.MulTran(A, B);
    EXPECT_EQ(con.Output(), "FftStoDat: Multiplication overflow, continuing...\n");
    EXPECT_EQ(P.N, 1);
    EXPECT_EQ(P.V[0], 0);
}

TEST_F(MulTest, TransformReportsMemoryAndRespectsAnEarlierError) {
    MultiSI X, Y, P(1400);
    Random(700, X);
    Random(700, Y);
    {
        platform::testing::ScriptedConsole con;
        MuErr = 1;
        P.MulTran(X, Y);
        EXPECT_EQ(con.Output(), "");
        EXPECT_EQ(P.N, 1);
        EXPECT_EQ(P.V[0], 0);
    }
    const char* memory = "Integer Multiplication (Tran.) not enough memory, continuing...\n";
    // The one block that holds the arrays refused, for a whole transform
    // and for one in pieces.
    MultiSI X2, Y2, P2(36810);
    Random(10000, X2);
    Random(26810, Y2);
    for (MultiSI* dest : {&P, &P2}) {
        MultiSI& A = dest == &P ? X : X2;
        MultiSI& B = dest == &P ? Y : Y2;
        MuErr = 0;
        platform::testing::ScriptedConsole con;
        const std::size_t live = platform::LiveBytes();
        platform::testing::FailAllocationsAfter(0);
        dest->MulTran(A, B);
        platform::testing::FailAllocationsAfter(-1);
        EXPECT_EQ(con.Output(), memory) << B.N;
        EXPECT_EQ(MuErr, 1);
        EXPECT_EQ(dest->N, 1);
        EXPECT_EQ(dest->V[0], 0);
        EXPECT_EQ(platform::LiveBytes(), live) << "arrays freed";
    }
    MuErr = 0;
    platform::testing::ScriptedConsole con;
    MultiSI A, B, Q(8000);
    Random(4000, A);  // scratch beyond kMulStackScratch
    Random(4000, B);
    platform::testing::FailAllocationsAfter(0);
    Q.MulCon(A, B);
    platform::testing::FailAllocationsAfter(-1);
    EXPECT_EQ(con.Output(), "Integer Multiplication (Con.) not enough memory, continuing...\n");
    EXPECT_EQ(Q.N, 1);
    EXPECT_EQ(Q.V[0], 0);
}

// ------------------------------------------------------ progress and abort

TEST_F(MulTest, KeyPressGivesOneProgressLine) {
    struct Case {
        Method method;
        Long xn, yn;
        long atPoll;
        const char* want;
    };
    const Case cases[] = {
        // MulCon polls once per row of the shorter operand: the 50th of 100.
        {&MultiSI::MulCon, 200, 100, 49, "Integer Multiply (Con.): 50 Percent done\n"},
        {&MultiSI::MulSlow, 30, 8, 2, "Integer Multiply (Slow): 37 Percent done\n"},
        // After the two allocations, the conversion of a 4 000-digit operand
        // tests the keyboard at digits 0, 1000 and 2000 (5 digits per
        // element, one transform of length 12 288).
        {&MultiSI::MulTran, 4000, 4000, 3,
         "FftGenDat: Generating data, i = 1000 of 12288\n"},
    };
    for (const Case& c : cases) {
        MultiSI X, Y, P(c.xn + c.yn);
        Random(c.xn, X);
        Random(c.yn, Y);
        Mpz x, y;
        ToMpz(X, x);
        ToMpz(Y, y);
        platform::testing::ScriptedConsole con;
        con.QueueKey('p', c.atPoll);
        (P.*c.method)(X, Y);
        EXPECT_EQ(con.Output(), c.want);
        EXPECT_EQ(KeyHit, 0);
        ExpectProduct(P, x, y, c.want);
    }
}

TEST_F(MulTest, StoringStepHasItsOwnProgressLine) {
    MultiSI X, Y, P(8000);
    Random(4000, X);
    Random(4000, Y);
    platform::testing::ScriptedConsole con;
    P.MulTran(X, Y);
    const long polls = con.Polls();
    con.ClearOutput();
    // The storing step's check points (digits 0, 1000, 2000 ... 7000) are
    // the last polls of the product.
    con.QueueKey('p', con.Polls() + polls - 1);
    P.MulTran(X, Y);
    EXPECT_EQ(con.Output(), "FftStoDat: Storing result, i = 7000 of 12288\n");
}

TEST_F(MulTest, AbortLeavesZeroAndFreesEverything) {
    struct Case {
        Method method;
        Long xn, yn;
    };
    const Case cases[] = {
        {&MultiSI::MulSlow, 30, 20},
        {&MultiSI::MulCon, 200, 100},
        {&MultiSI::MulTran, 3000, 3000},
        {&MultiSI::MulTran, 10000, 26810},  // in pieces
        {&MultiSI::Mul, 20000, 20000},
    };
    for (const Case& c : cases) {
        MuAbort = 0;
        MultiSI X, Y, P(c.xn + c.yn);
        Random(c.xn, X);
        Random(c.yn, Y);
        const std::size_t live = platform::LiveBytes();
        platform::testing::ScriptedConsole con;
        con.QueueKey(27, 3);
        con.QueueKey(27, 100000000);  // taken by the menu
        (P.*c.method)(X, Y);
        EXPECT_EQ(MuAbort, 1) << c.xn;
        EXPECT_EQ(P.N, 1) << c.xn;
        EXPECT_EQ(P.V[0], 0) << c.xn;
        EXPECT_EQ(P.S, 0) << c.xn;
        EXPECT_EQ(platform::LiveBytes(), live) << c.xn;
        EXPECT_NE(con.Output().find("Computation aborted by operator!"), std::string::npos);
    }
}

}  // namespace
