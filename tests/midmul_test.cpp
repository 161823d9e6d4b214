// The mid-size products: Karatsuba's method against GMP on both sides of
// its core size, its depth limit and the dispatcher's crossovers, squares,
// every aliasing form and cut-up longer operands; its overflow, progress,
// abort and memory paths; and the schoolbook row kernel on raw buffers
// with a guard digit past the output.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "gmp_ref.h"
#include "mul_internal.h"
#include "mul_kernels.h"
#include "platform_testing.h"
#include "progress.h"
#include "support/ref_checks.h"

namespace {

class MidMulTest : public ::testing::Test {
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
    std::mt19937_64 rng{5550123};

    void Random(Long n, MultiSI& X, bool high = false) {
        RandomMulti(rng, n, X, high);
        X.S = (rng() & 1) ? 1 : 0;
    }
};

std::string Sizes(Long xn, Long yn) { return std::to_string(xn) + " x " + std::to_string(yn); }

// Lengths around the core size (128; squares 192), odd halves, nearly equal lengths
// (the shorter operand's high half a digit or two long), a shorter operand
// of exactly half the longer or less (pieces, with a short last piece, below
// and above the core size), and the dispatcher's crossovers (10, 600 and
// 2 200 digits), each by MulKara and by Mul, with random digits and with
// digits from the top of the range.
TEST_F(MidMulTest, KaratsubaMatchesGmp) {
    const std::pair<Long, Long> sizes[] = {
        {1, 1},      {1, 9},      {10, 10},    {10, 30},     {10, 31},     {20, 500},
        {63, 63},    {64, 64},    {127, 127},  {128, 127},   {128, 128},   {129, 128},
        {143, 143},  {257, 255},  {360, 359},  {1431, 1430}, {1431, 1429}, {255, 128},
        {256, 128},  {257, 129},  {257, 128},  {383, 127},   {1000, 127},  {1000, 128},
        {200, 1401}, {333, 1000}, {600, 9000}, {5000, 130},  {1429, 1429}, {2100, 2100},
        {2200, 2201},
    };
    for (auto [xn, yn] : sizes) {
        for (bool high : {false, true}) {
            MultiSI X, Y;
            Random(xn, X, high);
            Random(yn, Y, high);
            Mpz x, y;
            ToMpz(X, x);
            ToMpz(Y, y);
            MultiSI P(xn + yn), Q(xn + yn);
            MulKara(P, X, Y);
            ExpectProduct(P, x, y, "MulKara " + Sizes(xn, yn));
            MulKara(P, Y, X);
            ExpectProduct(P, x, y, "MulKara, swapped " + Sizes(xn, yn));
            Q.Mul(X, Y);
            ExpectProduct(Q, x, y, "Mul " + Sizes(xn, yn));
        }
    }
    // All nines: the largest sums at every level, squares on both sides of
    // the square core and unequal lengths.
    auto nines = [](Long n, MultiSI& X) {
        X.NMax(n);
        for (Long i = 0; i < n; ++i) X.V[i] = 9999999;
        X.N = n;
        X.S = 0;
    };
    for (Long n : {64, 127, 128, 191, 192, 193, 700, 3000}) {
        MultiSI X;
        nines(n, X);
        Mpz x;
        ToMpz(X, x);
        MultiSI P(2 * n);
        MulKara(P, X, X);
        ExpectProduct(P, x, x, "all nines " + std::to_string(n));
    }
    for (auto [xn, yn] : {std::pair<Long, Long>{1431, 1430}, {3000, 1500}, {3000, 1501}, {3000, 127}}) {
        MultiSI X, Y;
        nines(xn, X);
        nines(yn, Y);
        Mpz x, y;
        ToMpz(X, x);
        ToMpz(Y, y);
        MultiSI P(xn + yn);
        MulKara(P, X, Y);
        ExpectProduct(P, x, y, "all nines " + Sizes(xn, yn));
    }
    EXPECT_EQ(MuErr, 0);
}

// Squares and every sharing of the destination with the operands, by
// MulKara and through Mul below and above the square crossover.
TEST_F(MidMulTest, SquaresAndAliasing) {
    for (Long n : {40, 127, 128, 191, 192, 300, 1790, 1800}) {
        MultiSI X, Y;
        Random(n, X);
        Random(n - 3, Y);
        Mpz x, y;
        ToMpz(X, x);
        ToMpz(Y, y);
        MultiSI S(2 * n);
        S.Mul(X, X);
        ExpectProduct(S, x, x, "square " + std::to_string(n));
        MultiSI A(2 * n);
        A.SetTo(X);
        MulKara(A, A, A);
        ExpectProduct(A, x, x, "in-place square " + std::to_string(n));
        MultiSI B(2 * n), C(2 * n);
        B.SetTo(X);
        MulKara(B, B, Y);
        ExpectProduct(B, x, y, "destination is X " + std::to_string(n));
        C.SetTo(Y);
        MulKara(C, X, C);
        ExpectProduct(C, x, y, "destination is Y " + std::to_string(n));
        MultiSI D(2 * n);
        D.SetTo(X);
        D.RSq();
        ExpectProduct(D, x, x, "RSq " + std::to_string(n));
    }
    // A zero operand gives zero of sign 0.
    MultiSI Z, X, P(400);
    Z.NMax(1);
    Z.Clear();
    Random(300, X);
    X.S = 1;
    MulKara(P, X, Z);
    EXPECT_TRUE(P.ZTest());
    EXPECT_EQ(P.S, 0);
}

// A destination too short keeps the low digits, with the report.
TEST_F(MidMulTest, OverflowKeepsTheLowDigits) {
    platform::testing::ScriptedConsole con;
    MultiSI X, Y;
    Random(100, X);
    Random(90, Y);
    Mpz x, y, want, got, low;
    ToMpz(X, x);
    ToMpz(Y, y);
    MultiSI P(150);
    MulKara(P, X, Y);
    mpz_mul(want, x, y);
    mpz_abs(want, want);
    mpz_ui_pow_ui(low, 10, 7 * 150);
    mpz_mod(want, want, low);
    ToMpz(P, got);
    mpz_abs(got, got);
    EXPECT_EQ(mpz_cmp(got, want), 0);
    EXPECT_EQ(MuErr, 1);
    EXPECT_EQ(con.Output(), "MulKara: Multiplication overflow, continuing...\n");
}

// A key press gives one progress line; an abort leaves zero; scratch that
// cannot be had is reported and leaves zero, with nothing left allocated.
TEST_F(MidMulTest, ProgressAbortAndMemory) {
    MultiSI X, Y, P(3000);
    Random(1500, X);
    Random(1400, Y);
    {
        platform::testing::ScriptedConsole con;
        con.QueueKey('k', 0);
        MulKara(P, X, Y);
        EXPECT_EQ(con.Output().rfind("Integer Multiply (Kara.): ", 0), 0u) << con.Output();
        EXPECT_EQ(con.Output().find('\n'), con.Output().size() - 1);
        Mpz x, y;
        ToMpz(X, x);
        ToMpz(Y, y);
        ExpectProduct(P, x, y, "with a progress line");
    }
    {
        platform::testing::ScriptedConsole con;
        con.QueueKey(27, 3);
        con.QueueKey(27, 1000000);
        MulKara(P, X, Y);
        EXPECT_EQ(MuAbort, 1);
        EXPECT_TRUE(P.ZTest());
        MuAbort = 0;
    }
    {
        // Operands whose scratch is too large for the stack.
        MultiSI A, B;
        Random(2100, A);
        Random(2000, B);
        P.NMax(4100);
        platform::testing::ScriptedConsole con;
        const std::size_t live = platform::LiveBytes();
        platform::testing::FailAllocationsAfter(0);
        MulKara(P, A, B);
        platform::testing::FailAllocationsAfter(-1);
        EXPECT_EQ(con.Output(), "Integer Multiplication (Kara.) not enough memory, continuing...\n");
        EXPECT_EQ(MuErr, 1);
        EXPECT_TRUE(P.ZTest());
        EXPECT_EQ(platform::LiveBytes(), live);
    }
}

// The row kernel writes exactly the positions below outLen: the guard digit
// at out[outLen] survives, the digits written are the product's lowest,
// and the returned length is the full product's.
TEST_F(MidMulTest, RowKernelStaysInItsBuffer) {
    constexpr Mu1Digit kGuard = 1234567;
    for (auto [xn, yn] : {std::pair<Long, Long>{1, 1}, {5, 3}, {40, 40}, {61, 7}}) {
        MultiSI X, Y;
        RandomMulti(rng, xn, X, true);
        RandomMulti(rng, yn, Y, true);
        Mpz x, y, want;
        ToMpz(X, x);
        ToMpz(Y, y);
        mpz_mul(want, x, y);
        MultiSI W;
        ToMulti(want, W);
        const Long full = W.N;
        for (Long outLen : {xn + yn, xn + yn - 1, Long{1}, Long{0}}) {
            std::vector<Mu1Digit> out(static_cast<std::size_t>(outLen) + 1, 7777777);
            out[static_cast<std::size_t>(outLen)] = kGuard;
            Progress progress("Integer Multiply (Slow): ");
            const Long p = kernel::MulRows(out.data(), outLen, X.V, xn, Y.V, yn, progress);
            EXPECT_EQ(out[static_cast<std::size_t>(outLen)], kGuard) << Sizes(xn, yn) << " in " << outLen;
            if (outLen >= full) {
                EXPECT_EQ(p, full) << Sizes(xn, yn);
            } else {
                EXPECT_GT(p, outLen) << Sizes(xn, yn) << " in " << outLen;
            }
            // The low digits written are the product's.
            for (Long i = 0; i < outLen && i < full; ++i)
                EXPECT_EQ(out[static_cast<std::size_t>(i)], W.V[i])
                    << Sizes(xn, yn) << " digit " << i << " in " << outLen;
        }
    }
}

}  // namespace
