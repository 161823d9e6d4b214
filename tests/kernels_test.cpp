// The span kernels on raw buffers, against GMP: each output span sits
// between two guard slots that must stay untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "gmp_ref.h"
#include "kara.h"
#include "kernels.h"
#include "mul_internal.h"
#include "mul_kernels.h"
#include "platform_testing.h"
#include "support/guarded_buf.h"

namespace {

using guarded::Buf;
using guarded::kGuard;

void ToMpz(const Mu1Digit* x, Long n, Mpz& z) {
    mpz_set_ui(z, 0);
    for (Long i = n - 1; i >= 0; --i) {
        mpz_mul_ui(z, z, 10000000);
        mpz_add_ui(z, z, static_cast<unsigned long>(x[i]));
    }
}

// Random digits, or digits from the top of the range (long carry chains).
void Fill(std::mt19937_64& rng, Buf& b, bool high) {
    for (Long i = 0; i < b.size(); ++i) {
        const std::uint64_t r = rng() % 10000000;
        b[i] = static_cast<Mu1Digit>(high ? 9999999 - r % 3 : r);
    }
}

class KernelsTest : public ::testing::Test {
protected:
    void SetUp() override { InitMulti(); }
    void TearDown() override {
        Progress::StopAtCheck(0);
        MuAbort = 0;
    }
    platform::testing::ScriptedConsole console;
    std::mt19937_64 rng{4242};
};

// The value of the digits with the carry out on top, against GMP.
void ExpectValue(const Mu1Digit* y, Long n, int carry, const Mpz& want, const char* what) {
    Mpz got, top;
    ToMpz(y, n, got);
    mpz_ui_pow_ui(top, 10000000, static_cast<unsigned long>(n));
    if (carry) mpz_add(got, got, top);
    EXPECT_EQ(mpz_cmp(got, want), 0) << what << " on " << n << " digits";
}

TEST_F(KernelsTest, AddAndSubtractWithCarryAndBorrowOut) {
    for (Long n : {0, 1, 2, 7, 300}) {
        for (int k = 0; k < 6; ++k) {
            Buf x(n), y(n);
            Fill(rng, x, k % 2 == 0);
            Fill(rng, y, k % 3 == 0);
            Mpz zx, zy, want;
            ToMpz(x.span(), n, zx);
            ToMpz(y.span(), n, zy);

            mpz_add(want, zy, zx);
            int c = kernel::AddN(y.span(), x.span(), n);
            ExpectValue(y.span(), n, c, want, "AddN");

            // Back again: (y + x) - x = y, with the borrow cancelling the carry.
            const int b = kernel::SubN(y.span(), x.span(), n);
            EXPECT_EQ(b, c);
            ExpectValue(y.span(), n, 0, zy, "SubN");

            // A span that is both operands: doubled, then emptied.
            mpz_add(want, zy, zy);
            c = kernel::AddN(y.span(), y.span(), n);
            ExpectValue(y.span(), n, c, want, "AddN on itself");
            EXPECT_EQ(kernel::SubN(y.span(), y.span(), n), 0);
            ExpectValue(y.span(), n, 0, Mpz(0L), "SubN on itself");
            EXPECT_TRUE(x.GuardsHold() && y.GuardsHold());
        }
    }
}

TEST_F(KernelsTest, BorrowOutLeavesTheDifferencePlusAPowerOfTheBase) {
    Buf x(3), y(3);
    x[0] = 1;  // y = 0 - 1: all nines and a borrow
    EXPECT_EQ(kernel::SubN(y.span(), x.span(), 3), 1);
    for (Long i = 0; i < 3; ++i) EXPECT_EQ(y[i], 9999999);
    EXPECT_TRUE(y.GuardsHold());
}

TEST_F(KernelsTest, CarryAndBorrowRunsStopAtTheFirstDigitThatTakesThem) {
    struct Case {
        std::vector<float> in;
        bool add;
        std::vector<float> out;
        int k;
    };
    const Case cases[] = {
        {{9999999, 9999999, 5, 9999999}, true, {0, 0, 6, 9999999}, 0},
        {{9999999, 9999999}, true, {0, 0}, 1},
        {{0, 0, 5, 0}, false, {9999999, 9999999, 4, 0}, 0},
        {{0, 0}, false, {9999999, 9999999}, 1},
        {{}, true, {}, 1},
    };
    for (const Case& c : cases) {
        const Long n = static_cast<Long>(c.in.size());
        Buf y(n);
        for (Long i = 0; i < n; ++i) y[i] = c.in[static_cast<std::size_t>(i)];
        const int k = c.add ? kernel::AddCarry(y.span(), n, 1) : kernel::SubBorrow(y.span(), n, 1);
        EXPECT_EQ(k, c.k);
        for (Long i = 0; i < n; ++i) EXPECT_EQ(y[i], c.out[static_cast<std::size_t>(i)]) << i;
        EXPECT_EQ(c.add ? kernel::AddCarry(y.span(), n, 0) : kernel::SubBorrow(y.span(), n, 0), 0);
        EXPECT_TRUE(y.GuardsHold());
    }
}

TEST_F(KernelsTest, OneDigitMultiplyDivideAndRemainder) {
    for (Long n : {0, 1, 5, 400}) {
        for (double d : {0.0, 1.0, 7.0, 4096.0, 9999999.0, 10000000.0}) {
            Buf x(n);
            Fill(rng, x, d == 9999999.0);
            Mpz zx, want, got;
            ToMpz(x.span(), n, zx);

            mpz_mul_ui(want, zx, static_cast<unsigned long>(d));
            const double carry = kernel::MulDigit(x.span(), n, d);
            EXPECT_LT(carry, 10000001.0);
            ToMpz(x.span(), n, got);
            Mpz top;
            mpz_ui_pow_ui(top, 10000000, static_cast<unsigned long>(n));
            mpz_addmul_ui(got, top, static_cast<unsigned long>(carry));
            EXPECT_EQ(mpz_cmp(got, want), 0) << n << " digits times " << d;
            EXPECT_TRUE(x.GuardsHold());
        }
        for (double d : {1.0, 3.0, 9999999.0, 10000000.0, 16777216.0}) {
            Buf u(n);
            Fill(rng, u, false);
            Mpz zu, q, r, got;
            ToMpz(u.span(), n, zu);
            mpz_tdiv_qr_ui(q, r, zu, static_cast<unsigned long>(d));
            EXPECT_EQ(kernel::ModDigit(u.span(), n, d), static_cast<double>(mpz_get_ui(r)));
            EXPECT_EQ(kernel::DivDigit(u.span(), n, d), static_cast<double>(mpz_get_ui(r)));
            ToMpz(u.span(), n, got);
            EXPECT_EQ(mpz_cmp(got, q), 0) << n << " digits by " << d;
            EXPECT_TRUE(u.GuardsHold());
        }
    }
}

// The convolution kernel, its scratch taken as the class method takes it.
struct ConRun {
    Long length;
    bool guardsHold;
};

ConRun RunCon(Buf& out, Long outLen, const Mu1Digit* x, Long xn, const Mu1Digit* y, Long yn,
              Long release) {
    std::vector<std::uint64_t> scratch(kernel::MulConScratch(xn, yn) / 8 + 1, 0);
    Progress progress("Con: ");
    const Long n = kernel::MulConvolution(out.span(), outLen, x, xn, y, yn, release,
                                          scratch.data(), progress);
    return {n, out.GuardsHold()};
}

TEST_F(KernelsTest, ConvolutionProductMatchesGmpOnEveryReleasePeriod) {
    struct Case {
        Long xn, yn, release;
    };
    const Case cases[] = {
        {1, 1, kConReleaseRows}, {1, 9, kConReleaseRows}, {9, 1, 1},
        {40, 40, 3},             {250, 17, 1},            {17, 250, 7},
    };
    for (const Case& c : cases) {
        for (bool high : {false, true}) {
            Buf x(c.xn), y(c.yn), out(c.xn + c.yn);
            Fill(rng, x, high);
            Fill(rng, y, high);
            x[c.xn - 1] = 1 + std::floor(x[c.xn - 1] / 2);  // non-zero top digits
            y[c.yn - 1] = 1 + std::floor(y[c.yn - 1] / 2);
            Mpz zx, zy, want, got;
            ToMpz(x.span(), c.xn, zx);
            ToMpz(y.span(), c.yn, zy);
            mpz_mul(want, zx, zy);
            const ConRun run = RunCon(out, out.size(), x.span(), c.xn, y.span(), c.yn, c.release);
            EXPECT_TRUE(run.length == c.xn + c.yn || run.length == c.xn + c.yn - 1);
            ToMpz(out.span(), out.size(), got);
            EXPECT_EQ(mpz_cmp(got, want), 0) << c.xn << " x " << c.yn << " release " << c.release;
            EXPECT_EQ(mpz_sizeinbase(want, 10) > 7 * static_cast<std::size_t>(c.xn + c.yn - 1),
                      run.length == c.xn + c.yn);
            EXPECT_TRUE(run.guardsHold);
        }
    }
}

TEST_F(KernelsTest, ConvolutionIntoAShortOrOverlappingOutput) {
    Buf x(30), y(20);
    Fill(rng, x, true);
    Fill(rng, y, true);
    Mpz zx, zy, want, low, got, mod;
    ToMpz(x.span(), 30, zx);
    ToMpz(y.span(), 20, zy);
    mpz_mul(want, zx, zy);

    // Only the low 12 digits fit; the length tells that the rest did not.
    Buf shortOut(12);
    const ConRun run = RunCon(shortOut, 12, x.span(), 30, y.span(), 20, kConReleaseRows);
    EXPECT_EQ(run.length, 50);
    EXPECT_TRUE(run.guardsHold);
    mpz_ui_pow_ui(mod, 10000000, 12);
    mpz_mod(low, want, mod);
    ToMpz(shortOut.span(), 12, got);
    EXPECT_EQ(mpz_cmp(got, low), 0);

    // The output over the longer operand: it is written after the last row.
    Buf both(50);
    for (Long i = 0; i < 30; ++i) both[i] = x[i];
    const ConRun over = RunCon(both, 50, both.span(), 30, y.span(), 20, kConReleaseRows);
    EXPECT_EQ(over.length, 50);
    EXPECT_TRUE(over.guardsHold);
    ToMpz(both.span(), 50, got);
    EXPECT_EQ(mpz_cmp(got, want), 0);
}

TEST_F(KernelsTest, AStoppedConvolutionLeavesTheOutputUntouched) {
    Buf x(30), y(20), out(50);
    Fill(rng, x, false);
    Fill(rng, y, false);
    for (Long i = 0; i < 50; ++i) out[i] = 77;
    Progress::StopAtCheck(20);  // the last row's check
    const ConRun run = RunCon(out, 50, x.span(), 30, y.span(), 20, kConReleaseRows);
    EXPECT_EQ(run.length, 0);
    EXPECT_EQ(MuAbort, 1);
    for (Long i = 0; i < 50; ++i) EXPECT_EQ(out[i], 77) << i;
    EXPECT_TRUE(run.guardsHold);
}

// Karatsuba's kernel on raw buffers: equal and nearly equal lengths around
// the core size, a shorter operand of at most half the longer (pieces, below
// and above the core size), squares (one span for both operands) on both
// sides of the square core, the split in three on both sides of its switch
// (kKaraToomFrom; lengths of each residue modulo 3, a shorter operand of one
// digit more than two thirds, which takes it, and of exactly two thirds,
// which does not) up to the largest length it takes (6141) and one past
// it, each into an output of the full length and into one a digit short of
// it, with random digits and with digits at the base's top, where the sums
// of the split's parts come nearest their bounds; the guard slots stay, the
// digits written are the product's lowest, and the length returned is the
// full product's.
TEST_F(KernelsTest, KaratsubaProductStaysInItsBuffer) {
    struct Case {
        Long xn, yn;  // yn == 0: a square
    };
    constexpr Long T = kKaraToomFrom;
    constexpr Long kThirds = 2 * ((T + 3) / 3);  // two thirds of T + 1, rounded up
    const Case cases[] = {
        {127, 127},    {128, 127},    {129, 128},    {1431, 1430},      {257, 129},
        {255, 128},    {1000, 127},   {129, 300},    {127, 0},          {191, 0},
        {192, 0},      {193, 0},      {1430, 0},     {T - 1, T - 1},    {T, T},
        {T + 1, T + 1}, {T + 2, T},   {T + 1, kThirds + 1}, {T + 1, kThirds}, {2200, 2199},
        {6141, 6141},  {6142, 6142},  {T - 1, 0},    {T, 0},            {T + 1, 0},
        {2150, 0},     {6141, 0}};
    for (const Case& c : cases) {
        for (bool high : {false, true}) {
            const bool square = c.yn == 0;
            const Long yn = square ? c.xn : c.yn;
            Buf x(c.xn), y(yn);
            Fill(rng, x, high);
            Fill(rng, y, high);
            x[c.xn - 1] = 1 + std::floor(x[c.xn - 1] / 2);  // non-zero top digits
            y[yn - 1] = 1 + std::floor(y[yn - 1] / 2);
            const Mu1Digit* yv = square ? x.span() : y.span();
            Mpz zx, zy, want;
            ToMpz(x.span(), c.xn, zx);
            ToMpz(yv, yn, zy);
            mpz_mul(want, zx, zy);
            const Long full = static_cast<Long>((mpz_sizeinbase(want, 10) + 6) / 7);
            for (Long outLen : {c.xn + yn, full - 1}) {
                Buf out(outLen);
                std::vector<std::uint64_t> scratch(kernel::MulKaratsubaScratch(c.xn, yn) / 8 + 1);
                Progress progress("Kara: ");
                const Long n = kernel::MulKaratsuba(out.span(), outLen, x.span(), c.xn, yv, yn,
                                                    scratch.data(), progress);
                const std::string what = std::to_string(c.xn) + " x " + std::to_string(yn) +
                                         (square ? " square" : "") + " into " +
                                         std::to_string(outLen);
                EXPECT_EQ(n, full) << what;
                EXPECT_TRUE(out.GuardsHold()) << what;
                Mpz got, low, mod;
                ToMpz(out.span(), std::min(outLen, full), got);
                mpz_ui_pow_ui(mod, 10000000, static_cast<unsigned long>(outLen));
                mpz_mod(low, want, mod);
                EXPECT_EQ(mpz_cmp(got, low), 0) << what;
            }
        }
    }
}

// The base digits of z > 0.
Long BaseDigits(const Mpz& z) {
    Long n = static_cast<Long>((mpz_sizeinbase(z, 10) + 6) / 7);
    Mpz top;
    mpz_ui_pow_ui(top, 10000000, static_cast<unsigned long>(n - 1));
    return mpz_cmp(z, top) >= 0 ? n : n - 1;
}

// Digits of one of three kinds: random; all 9999999 (the largest sums and
// the longest carry chains); digits whose products fall on multiples of
// Base (where the floored quotients of the short product's release come
// out one off).
void FillKind(std::mt19937_64& rng, Buf& b, int kind) {
    const Mu1Digit round[] = {0, 1, 2, 5000000, 2000000, 9999999, 5, 4000000};
    for (Long i = 0; i < b.size(); ++i)
        b[i] = kind == 0 ? static_cast<Mu1Digit>(rng() % 10000000) : kind == 1 ? 9999999 : round[rng() % 8];
    b[b.size() - 1] = std::max<Mu1Digit>(b[b.size() - 1], 1);
}

// The short product of xn by yn digits of the kind against GMP, into a
// full output and one digit short of the product; for equal lengths also
// the square, written over its own operand.
void ExpectShortProduct(std::mt19937_64& rng, int kind, Long xn, Long yn) {
    Buf x(xn), y(yn);
    FillKind(rng, x, kind);
    FillKind(rng, y, kind);
    Mpz zx, zy, want, got, mod;
    ToMpz(x.span(), xn, zx);
    ToMpz(y.span(), yn, zy);
    mpz_mul(want, zx, zy);
    const Long full = BaseDigits(want);
    const std::string what = std::to_string(xn) + " x " + std::to_string(yn) + " kind " +
                             std::to_string(kind);
    for (Long outLen : {xn + yn, full - 1}) {
        Buf out(outLen);
        ASSERT_EQ(kernel::MulShort(out.span(), outLen, x.span(), xn, y.span(), yn), full) << what;
        ASSERT_TRUE(out.GuardsHold()) << what;
        ToMpz(out.span(), std::min(outLen, full), got);
        mpz_ui_pow_ui(mod, 10000000, static_cast<unsigned long>(outLen));
        mpz_mod(mod, want, mod);
        ASSERT_EQ(mpz_cmp(got, mod), 0) << what << " into " << outLen;
    }
    if (xn != yn) return;
    mpz_mul(want, zx, zx);
    const Long square = BaseDigits(want);
    std::vector<Mu1Digit> own(x.span(), x.span() + xn);
    own.resize(static_cast<std::size_t>(2 * xn));
    ASSERT_EQ(kernel::MulShort(own.data(), 2 * xn, own.data(), xn, own.data(), xn), square) << what;
    ToMpz(own.data(), square, got);
    ASSERT_EQ(mpz_cmp(got, want), 0) << what << " square over its operand";
}

// The short product at every pair of lengths up to kMulShortMost, and
// with one step of Karatsuba's method at every longer length up to twice
// that, by shorter operands from just over half its length (the shortest
// high half) to its own length.
TEST_F(KernelsTest, ShortProductMatchesGmpAtEveryLength) {
    for (int kind = 0; kind < 3; ++kind) {
        for (Long xn = 1; xn <= kMulShortMost; ++xn)
            for (Long yn = 1; yn <= kMulShortMost; ++yn) ExpectShortProduct(rng, kind, xn, yn);
        for (Long xn = kMulShortMost + 1; xn <= 2 * kMulShortMost; ++xn) {
            const Long h = (xn + 1) / 2;
            for (Long yn : {h + 1, h + 2, (h + xn) / 2, xn - 1, xn}) ExpectShortProduct(rng, kind, xn, yn);
        }
    }
}

// A stop at the first core product, of a square, of a product in pieces
// and of a product and a square split in three, returns 0 with the output
// untouched.
TEST_F(KernelsTest, AStoppedKaratsubaLeavesTheOutputUntouched) {
    for (auto [xn, yn] : {std::pair<Long, Long>{300, 0}, {1000, 130}, {900, 900}, {900, 0}}) {
        const Long ys = yn == 0 ? xn : yn;
        Buf x(xn), y(ys), out(xn + ys);
        Fill(rng, x, false);
        Fill(rng, y, false);
        for (Long i = 0; i < xn + ys; ++i) out[i] = 77;
        std::vector<std::uint64_t> scratch(kernel::MulKaratsubaScratch(xn, ys) / 8 + 1);
        Progress progress("Kara: ");
        MuAbort = 0;
        Progress::StopAtCheck(1);
        const Long n = kernel::MulKaratsuba(out.span(), xn + ys, x.span(), xn,
                                            yn == 0 ? x.span() : y.span(), ys, scratch.data(), progress);
        Progress::StopAtCheck(0);
        EXPECT_EQ(n, 0) << xn << " x " << ys;
        EXPECT_EQ(MuAbort, 1);
        for (Long i = 0; i < xn + ys; ++i) ASSERT_EQ(out[i], 77) << i;
        EXPECT_TRUE(out.GuardsHold());
    }
}

// The Karatsuba kernel's cores at the plain width and at the target's
// widest, against the schoolbook sums: lengths that fill no block, one
// block, and blocks with a part left over at every width, digits random and
// at the top of the 32-bit range the cores multiply (where a lane product
// needs all its 64 bits); each sum is written once, nothing past the last.
template <int W>
void ExpectCoresMatchSchoolbook(std::mt19937_64& rng) {
    const std::pair<Long, Long> shapes[] = {{1, 1}, {1, 9},   {2, 1},  {3, 3},   {5, 4},    {8, 8},
                                            {9, 7}, {17, 16}, {33, 2}, {40, 39}, {127, 127}};
    for (const auto& [n, m] : shapes) {
        for (bool high : {false, true}) {
            std::vector<std::uint32_t> x(static_cast<std::size_t>(n)),
                y(static_cast<std::size_t>(m));
            for (auto& d : x)
                d = high ? 0xFFFFFFFFu - static_cast<std::uint32_t>(rng() % 3)
                         : rng() % digits::kBaseU64;
            for (auto& d : y)
                d = high ? 0xFFFFFFFFu - static_cast<std::uint32_t>(rng() % 3)
                         : rng() % digits::kBaseU64;
            // The sums of 127 products of 32-bit digits overflow 64 bits:
            // both sides are modulo 2^64.
            std::vector<std::uint64_t> want(static_cast<std::size_t>(n + m), 0),
                square(2 * static_cast<std::size_t>(n), 0);
            for (Long i = 0; i < n; ++i) {
                for (Long j = 0; j < m; ++j) want[i + j] += std::uint64_t{x[i]} * y[j];
                for (Long j = 0; j < n; ++j) square[i + j] += std::uint64_t{x[i]} * x[j];
            }
            constexpr std::uint64_t kUnwritten = 0x5A5A5A5A5A5A5A5Aull;
            std::vector<std::uint64_t> r(static_cast<std::size_t>(2 * std::max(n, m) + 1),
                                         kUnwritten);
            std::vector<std::uint64_t> xp(static_cast<std::size_t>(kernel::kara::CoreWords(n, m)));
            const std::string what = "width " + std::to_string(W) + ", " + std::to_string(n) +
                                     " x " + std::to_string(m) + (high ? " high" : "");
            kernel::kara::Core<W>(r.data(), x.data(), n, y.data(), m, xp.data());
            for (Long i = 0; i < n + m - 1; ++i) ASSERT_EQ(r[i], want[i]) << what << " sum " << i;
            EXPECT_EQ(r[n + m - 1], kUnwritten) << what;
            std::fill(r.begin(), r.end(), kUnwritten);
            kernel::kara::CoreSquare<W>(r.data(), x.data(), n, xp.data());
            for (Long i = 0; i < 2 * n - 1; ++i)
                ASSERT_EQ(r[i], square[i]) << what << " square sum " << i;
            EXPECT_EQ(r[2 * n - 1], kUnwritten) << what;
        }
    }
}

TEST_F(KernelsTest, KaratsubaCoresMatchSchoolbookSumsAtEveryWidth) {
    ExpectCoresMatchSchoolbook<kernel::kara::kPlain>(rng);
    ExpectCoresMatchSchoolbook<kernel::kara::kWidest>(rng);
}

// The division of the lanes by the constants of the release, at both
// widths, against the integer division: at and around the multiples of
// the divisor (where the multiply's estimate falls one short), at the ends
// of the lanes' range and at random.
template <int W, std::uint64_t D, int kBits>
void ExpectLanesDivide(std::mt19937_64& rng) {
    using L = lanes::IntLanes<W>;
    const std::uint64_t top = (std::uint64_t(1) << kBits) - 1;
    std::vector<std::uint64_t> t = {0,     1,   D - 1,   D,           D + 1,          2 * D - 1,
                                    2 * D, top, top - 1, top / D * D, top / D * D - 1};
    for (int i = 0; i < 64; ++i) {
        const std::uint64_t k = rng() % (top / D);
        t.push_back(k * D + (i % 2 == 0 ? 0 : D - 1));
        t.push_back(rng() & top);
    }
    for (std::size_t i = 0; i + W <= t.size(); i += W) {
        std::uint64_t q[W], r[W];
        typename L::V rem;
        L::Store(q, L::template DivRem<D, kBits>(L::Load(t.data() + i), rem));
        L::Store(r, rem);
        for (int k = 0; k < W; ++k) {
            ASSERT_EQ(q[k], t[i + k] / D) << "width " << W << ": " << t[i + k] << " / " << D;
            ASSERT_EQ(r[k], t[i + k] % D) << "width " << W << ": " << t[i + k] << " mod " << D;
        }
    }
}

TEST_F(KernelsTest, IntegerLanesDivideExactlyAtEveryWidth) {
    constexpr std::uint64_t B = digits::kBaseU64;
    ExpectLanesDivide<kernel::kara::kPlain, B * B, 63>(rng);
    ExpectLanesDivide<kernel::kara::kWidest, B * B, 63>(rng);
    ExpectLanesDivide<kernel::kara::kPlain, B, 47>(rng);
    ExpectLanesDivide<kernel::kara::kWidest, B, 47>(rng);
}

// The release of the carries at both widths, against GMP's value of the
// sums: sums at the ends of the split (0, 2^63 - 1, just below and at
// multiples of Base and Base^2, where the estimated quotients are one
// short), random sums of every size, and runs of sums whose every digit
// hands a 1 up after the split; lengths with and without a part past the
// last full vector; outputs of the full length and a digit short.
template <int W>
void ExpectReleaseMatchesGmp(std::mt19937_64& rng) {
    constexpr std::uint64_t B = digits::kBaseU64, B2 = B * B;
    const std::uint64_t edges[] = {
        0,          1,          B - 1,          B,          B2 - 1,
        B2,         B2 + B - 1, 92233 * B2 - 1, 92233 * B2, (1ull << 63) - 1,
        B2 * 5 - B, B2 - B};
    for (Long size : {1L, 2L, 7L, 12L, 33L}) {
        for (int shape = 0; shape < 3; ++shape) {
            std::vector<std::uint64_t> s(static_cast<std::size_t>(size));
            for (Long i = 0; i < size; ++i) {
                s[i] = shape == 0
                           ? edges[(static_cast<std::size_t>(i) + rng() % 3) % std::size(edges)]
                       : shape == 1 ? rng() >> (1 + rng() % 40)
                                    : 2 * B2 - 1;  // d = 2 Base - 1 everywhere: each e is Base
            }
            // The value fits size + 1 digits, as a product's sums do.
            s[size - 1] %= B2 / 2;
            Mpz want, term;
            for (Long i = size - 1; i >= 0; --i) {
                mpz_mul_ui(want, want, B);
                mpz_set_ui(term, static_cast<unsigned long>(s[i]));
                mpz_add(want, want, term);
            }
            Mpz power(1L);
            Long full = 0;  // the digits of the value
            while (mpz_cmp(power, want) <= 0) {
                mpz_mul_ui(power, power, B);
                ++full;
            }
            for (Long outLen : {size + 1, size}) {
                Buf out(outLen);
                std::vector<std::uint32_t> work(
                    static_cast<std::size_t>(kernel::kara::ReleaseWords(size)));
                const Long n = kernel::kara::ReleaseCarries<W>(out.span(), outLen, s.data(), size,
                                                               work.data());
                const std::string what = "width " + std::to_string(W) + ", " +
                                         std::to_string(size) + " sums, shape " +
                                         std::to_string(shape);
                EXPECT_EQ(n, std::max<Long>(full, size)) << what;
                Mpz got, low, mod;
                ToMpz(out.span(), std::min(outLen, n), got);
                mpz_ui_pow_ui(mod, B, static_cast<unsigned long>(outLen));
                mpz_mod(low, want, mod);
                EXPECT_EQ(mpz_cmp(got, low), 0) << what << " into " << outLen;
                EXPECT_TRUE(out.GuardsHold()) << what;
            }
        }
    }
}

TEST_F(KernelsTest, KaratsubaCarryReleaseMatchesGmpAtEveryWidth) {
    ExpectReleaseMatchesGmp<kernel::kara::kPlain>(rng);
    ExpectReleaseMatchesGmp<kernel::kara::kWidest>(rng);
}

// x to the digits of b, which must hold it.
void FromMpz(const Mpz& x, Buf& b) {
    Mpz z;
    mpz_set(z, x);
    for (Long i = 0; i < b.size(); ++i) b[i] = static_cast<Mu1Digit>(mpz_fdiv_q_ui(z, z, 10000000));
    ASSERT_EQ(mpz_sgn(z.get()), 0);
}

// The digit-by-digit root on radicands of every kind: random, all nines, a
// square, the largest remainder below the next square, an odd length padded
// with a zero on top, and on four digits zero and one.
TEST_F(KernelsTest, DigitByDigitRootAndRemainderMatchGmp) {
    enum Shape { kRandom, kNines, kSquare, kBelowSquare, kPadded, kZero, kOne };
    for (Long n2 : {4, 6, 10, 40, 130}) {
        for (Shape shape : {kRandom, kNines, kSquare, kBelowSquare, kPadded, kZero, kOne}) {
            if ((shape == kZero || shape == kOne) && n2 != 4) continue;
            const Long n = n2 / 2;
            Buf r(n2), w(n + 1);
            Mpz x, y, want, rem;
            if (shape == kSquare || shape == kBelowSquare) {
                Buf half(n);
                Fill(rng, half, false);
                half[n - 1] = 1 + std::floor(half[n - 1] / 2);  // a top pair not zero
                ToMpz(half.span(), n, y);
                mpz_mul(x, y, y);
                if (shape == kBelowSquare) mpz_addmul_ui(x, y, 2);  // (y + 1)^2 - 1
                FromMpz(x, r);
            } else if (shape != kZero) {
                Fill(rng, r, shape == kNines);
                if (shape == kNines) {
                    for (Long i = 0; i < n2; ++i) r[i] = 9999999;
                } else if (shape == kPadded) {
                    r[n2 - 1] = 0;
                    r[n2 - 2] = 1;
                } else if (shape == kOne) {
                    for (Long i = 0; i < n2; ++i) r[i] = i == 0 ? 1 : 0;
                }
            }
            ToMpz(r.span(), n2, x);
            mpz_sqrtrem(want, rem, x);
            for (Long i = 0; i <= n; ++i) w[i] = 55;  // not read before written
            Progress progress("Root: ");
            ASSERT_TRUE(kernel::SqrtRemDigits(r.span(), n2, w.span(), progress));
            Mpz got, gotRem;
            ToMpz(w.span(), n + 1, got);
            ToMpz(r.span(), n + 1, gotRem);
            EXPECT_EQ(mpz_cmp(got, want), 0) << n2 << " digits, shape " << shape;
            EXPECT_EQ(mpz_cmp(gotRem, rem), 0) << n2 << " digits, shape " << shape;
            EXPECT_EQ(w[n], 0);
            for (Long i = n + 1; i < n2; ++i) EXPECT_EQ(r[i], 0) << i;
            EXPECT_TRUE(r.GuardsHold() && w.GuardsHold());
        }
    }
    EXPECT_TRUE(console.Output().empty());
}

// One check per pair of digits after the first: the last of them stops the
// root, and a seam armed one check further never fires.
TEST_F(KernelsTest, DigitByDigitRootChecksOncePerPairAfterTheFirst) {
    const Long n2 = 20;
    for (long k : {1L, 9L, 10L}) {
        MuAbort = 0;
        Buf r(n2), w(n2 / 2 + 1);
        Fill(rng, r, false);
        Progress progress("Root: ");
        Progress::StopAtCheck(k);
        const bool done = kernel::SqrtRemDigits(r.span(), n2, w.span(), progress);
        Progress::StopAtCheck(0);
        EXPECT_EQ(done, k > 9) << k;
        EXPECT_EQ(MuAbort, k > 9 ? 0 : 1) << k;
        EXPECT_TRUE(r.GuardsHold() && w.GuardsHold());
    }
}

#if defined(TREVALUX_CHECKS)
TEST(KernelsDeathTest, PreconditionsAreChecked) {
    std::vector<Mu1Digit> v(8, 1.0f);
    EXPECT_DEATH(kernel::AddN(v.data() + 1, v.data(), 4), "precondition");
    EXPECT_DEATH(kernel::DivDigit(v.data(), 4, 0.0), "precondition");
    EXPECT_DEATH(kernel::MulDigit(v.data(), 4, 2.5), "precondition");
    Progress progress(nullptr);
    EXPECT_DEATH(kernel::SqrtRemDigits(v.data(), 5, v.data() + 5, progress), "precondition");
    EXPECT_DEATH(kernel::SqrtRemDigits(v.data(), 4, v.data() + 3, progress), "precondition");
}
#endif

}  // namespace
