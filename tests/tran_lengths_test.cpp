// The transform at the lengths between the powers of two, 3 2^k and 5 2^k
// reals (transform/fft_mixed.h): its spectrum against a direct sum at
// every lane width, the convolutions of one pass over the spectrum against
// the passes one after another, the planner's lengths, and products at
// each kind of length (whole, squared, in pieces) against GMP.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "crossovers.h"
#include "fft_double.h"
#include "fft_mixed.h"
#include "gmp_ref.h"
#include "multiprec.h"
#include "platform_testing.h"
#include "progress.h"
#include "support/ref_checks.h"
#include "tran_kernels.h"
#include "support/kernel_policy.h"

namespace {

template <int W>
using MixedAt = fftk::Mixed<double, long double, NoReport, LibraryTuning, W>;

long Reversed(long k, int bits) {
    long r = 0;
    for (int b = 0; b < bits; ++b) r = (r << 1) | ((k >> b) & 1);
    return r;
}

// The complex index at which the packed spectrum of n = r M points keeps
// F_K (0 < K < n): block K mod r, position rev(K / r).
long PositionOf(long K, long r, long m) {
    int t = 0;
    while ((1L << t) < m) ++t;
    return (K % r) * m + Reversed(K / r, t);
}

using Cx = std::complex<long double>;

// F_K = sum_j x_j exp(2 pi i jK / 2n) of the 2n reals x[1 ... 2n], for
// K = 0 ... n, in extended precision.
std::vector<Cx> RealDft(const std::vector<double>& x, long n) {
    const long nr = 2 * n;
    const long double pi = std::acos(-1.0L);
    std::vector<Cx> root(nr);
    for (long m = 0; m < nr; ++m) root[m] = std::polar(1.0L, 2 * pi * m / nr);
    std::vector<Cx> f(n + 1);
    for (long K = 0; K <= n; ++K) {
        Cx sum = 0;
        long m = 0;  // j K mod 2n
        for (long j = 0; j < nr; ++j) {
            sum += static_cast<long double>(x[j + 1]) * root[m];
            m = (m + K) % nr;
        }
        f[K] = sum;
    }
    return f;
}

std::vector<double> RandomReals(std::mt19937& rng, long count) {
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<double> d(count + 1);
    for (long i = 1; i <= count; ++i) d[i] = u(rng);
    return d;
}

// The spectrum of W lanes at each kind and a range of block lengths (from
// one point, through the short blocks that the vector loops leave to the
// plain ones, to beyond the radix-4 levels of one cache block) against the
// direct sum, and its inverse back to n times the reals.
template <int W>
void ExpectSpectraOfWidth() {
    std::mt19937 rng(W);
    NoReport quiet;
    for (long r : {1L, 3L, 5L}) {
        for (long m : {1L, 2L, 4L, 8L, 16L, 32L, 128L, 512L}) {
            const long n = r * m;
            const std::vector<double> x = RandomReals(rng, 2 * n);
            const std::vector<Cx> f = RealDft(x, n);
            std::vector<double> d = x;
            MixedAt<W>::spectrum(d.data(), n, quiet);
            const double tol = 1e-14 * std::sqrt(2.0 * n) * (std::log2(2.0 * n) + 2) * 4;
            const std::string what = "W " + std::to_string(W) + ", n = " + std::to_string(r) +
                                     " x " + std::to_string(m);
            EXPECT_NEAR(d[1], f[0].real(), tol) << what;
            EXPECT_NEAR(d[2], f[n].real(), tol) << what;
            for (long K = 1; K < n; ++K) {
                const long p = PositionOf(K, r, m);
                ASSERT_NEAR(d[2 * p + 1], f[K].real(), tol) << what << ", K = " << K;
                ASSERT_NEAR(d[2 * p + 2], f[K].imag(), tol) << what << ", K = " << K;
            }
            MixedAt<W>::inverse(d.data(), n, quiet);
            for (long i = 1; i <= 2 * n; ++i) ASSERT_NEAR(d[i] / n, x[i], tol) << what << ", i = " << i;
        }
    }
}

TEST(MixedTransform, SpectrumIsTheRealTransformInBlockOrderAtEveryWidth) {
    ExpectSpectraOfWidth<1>();
    if constexpr (lanes::kWidest >= 4) ExpectSpectraOfWidth<4>();
    if constexpr (lanes::kWidest >= 8) ExpectSpectraOfWidth<8>();
}

// The convolutions of one pass over the spectrum against the forward
// spectra, their product (mulpacked) and the inverse, at each kind and at
// lengths within one cache block and beyond it, for W lanes: the same
// operations in another order, so the same values to within a few units
// of the last place of the largest.
template <int W>
void ExpectFusedConvolutionsOfWidth() {
    using M = MixedAt<W>;
    std::mt19937 rng(100 + W);
    NoReport quiet;
    for (long r : {1L, 3L, 5L}) {
        for (long m : {1L, 2L, 8L, 64L, 4096L}) {
            const long n = r * m;
            const std::vector<double> a = RandomReals(rng, 2 * n), b = RandomReals(rng, 2 * n);
            std::vector<double> sa = a, sb = b;
            M::spectrum(sa.data(), n, quiet);
            M::spectrum(sb.data(), n, quiet);
            std::vector<double> product = sa, square = sa;
            M::K::mulpacked(product.data(), sb.data(), 2 * n, quiet);
            M::K::mulpacked(square.data(), sa.data(), 2 * n, quiet);
            M::inverse(product.data(), n, quiet);
            M::inverse(square.data(), n, quiet);
            std::vector<double> fused = a, other = b, withSpectrum = a, self = a;
            M::convolve(fused.data(), other.data(), n, quiet);
            M::convolvespectrum(withSpectrum.data(), sb.data(), n, quiet);
            M::autoconvolve(self.data(), n, quiet);
            const double tol = 1e-15 * 2 * n;
            const std::string what = "W " + std::to_string(W) + ", n = " + std::to_string(r) +
                                     " x " + std::to_string(m);
            for (long i = 1; i <= 2 * n; ++i) {
                ASSERT_NEAR(fused[i], product[i], tol) << what << ", i = " << i;
                ASSERT_NEAR(withSpectrum[i], product[i], tol) << what << ", i = " << i;
                ASSERT_NEAR(self[i], square[i], tol) << what << ", i = " << i;
            }
        }
    }
}

TEST(MixedTransform, OnePassConvolutionsGiveThePassesValuesAtEveryWidth) {
    ExpectFusedConvolutionsOfWidth<1>();
    if constexpr (lanes::kWidest >= 4) ExpectFusedConvolutionsOfWidth<4>();
    if constexpr (lanes::kWidest >= 8) ExpectFusedConvolutionsOfWidth<8>();
}

// The cyclic convolution of small integers is exact at each kind: the
// library's entry points against the direct cyclic sums.
TEST(MixedTransform, LibraryConvolutionsAreExactCyclicSums) {
    InitMulti();
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> digit(0, 999);
    Progress progress(nullptr);
    for (long nr : {6L, 10L, 24L, 40L, 3L * 512, 5L * 512}) {
        std::vector<double> a(nr + 1), b(nr + 1);
        for (long i = 1; i <= nr; ++i) {
            a[i] = digit(rng);
            b[i] = digit(rng);
        }
        std::vector<double> want(nr + 1, 0.0), wantSquare(nr + 1, 0.0);
        for (long i = 0; i < nr; ++i)
            for (long j = 0; j < nr; ++j) {
                want[(i + j) % nr + 1] += a[i + 1] * b[j + 1];
                wantSquare[(i + j) % nr + 1] += a[i + 1] * a[j + 1];
            }
        std::vector<double> product = a, other = b, square = a, withSpectrum = a, spec = b;
        kernel::ConvolveReal(product.data(), other.data(), nr, progress);
        kernel::AutoConvolve(square.data(), nr, progress);
        kernel::RealFtRev(spec.data(), nr / 2, 1, progress);
        kernel::ConvolveWithSpectrum(withSpectrum.data(), spec.data(), nr, progress);
        for (long i = 1; i <= nr; ++i) {
            ASSERT_EQ(std::nearbyint(product[i]), want[i]) << nr << " " << i;
            ASSERT_EQ(std::nearbyint(withSpectrum[i]), want[i]) << nr << " " << i;
            ASSERT_EQ(std::nearbyint(square[i]), wantSquare[i]) << nr << " " << i;
        }
    }
}

// The passes of a mixed length check as the kernel's do: a key at any of
// their check points gives one line of the radix pass, the blocks' stages
// or the recombination, and a stop at any of them stops the convolution
// without a line.
TEST(MixedTransform, EveryCheckPointGivesItsLineAndStops) {
    InitMulti();
    platform::testing::ScriptedConsole con;
    const long n = 5L << 14;
    std::vector<double> a(n + 1), b(n + 1);
    for (long i = 1; i <= n; ++i) {
        a[i] = (i * 37) % 101;
        b[i] = (i * 53) % 103;
    }
    auto run = [&] {
        std::vector<double> x = a, y = b;
        Progress progress(nullptr);
        kernel::ConvolveReal(x.data(), y.data(), n, progress);
        return progress.Stopped();
    };
    const long start = con.Polls();
    ASSERT_FALSE(run());
    const long checks = con.Polls() - start;
    ASSERT_GT(checks, 20);
    const std::regex line(
        "(four1: radix pass, j = [1-9][0-9]*000 of 8192|four1: istep = [1-9][0-9]* of 16384|"
        "realft: separate and recombine transforms, i = [1-9][0-9]*000 of 20480)\n");
    bool radix = false, across = false;
    for (long k = 0; k < checks; ++k) {
        con.ClearOutput();
        con.QueueKey('k', con.Polls() + k);
        ASSERT_FALSE(run());
        const std::string out = con.Output();
        ASSERT_TRUE(std::regex_match(out, line)) << k << ": " << out;
        radix = radix || out.rfind("four1: radix", 0) == 0;
        across = across || out.find("i = 20000 of") != std::string::npos;
    }
    EXPECT_TRUE(radix && across);
    con.ClearOutput();
    for (long k : {1L, checks / 3, checks - 1, checks}) {
        MuAbort = 0;
        Progress::StopAtCheck(k);
        EXPECT_TRUE(run()) << k;
        Progress::StopAtCheck(0);
    }
    MuAbort = 0;
    EXPECT_EQ(con.Output(), "");
}

// ------------------------------------------------------------ the planner

long OddPart(std::int64_t n) {
    while (n % 2 == 0) n /= 2;
    return static_cast<long>(n);
}

// Balanced products from a few thousand digits to the longest transform:
// every plan's length is an offered one, holds the product's elements and
// stays within the kernel's lengths, is never longer than the power of two
// that holds them, and all three kinds are planned.
TEST(MixedLengths, PlansTakeAnOfferedLengthThatHoldsTheProduct) {
    bool seen[6] = {};
    for (Long xn = 1000; xn < 80000000; xn += xn / 7) {
        const kernel::TranPlan p = kernel::PlanTran(xn, xn, 7);
        if (p.n == 0) {
            EXPECT_GT(p.n0, kMaxTranLength) << xn;
            continue;
        }
        std::int64_t pow2 = 2;
        while (pow2 < p.n0) pow2 *= 2;
        const long r = OddPart(p.n);
        ASSERT_TRUE(r == 1 || r == 3 || r == 5) << xn << ": " << p.n;
        EXPECT_GE(p.n, p.n0) << xn;
        EXPECT_LE(p.n, pow2) << xn;
        EXPECT_LE(p.n, kMaxTranLength) << xn;
        EXPECT_LE(p.n0, kTranElementLimit[p.digits]) << xn;
        seen[r] = true;
    }
    EXPECT_TRUE(seen[1] && seen[3] && seen[5]);
}

// --------------------------------------------------- products against GMP

class MixedProducts : public ::testing::Test {
protected:
    void SetUp() override {
        InitMulti();
        MuErr = 0;
    }
    std::mt19937_64 rng{31415};

    // got, the length the product kernel returned into P, must be a
    // product (not a request to make it again with fewer digits per
    // element, which would hide a transform that lost precision), equal to
    // GMP's.
    static void ExpectProduct(const MultiSI& X, const MultiSI& Y, MultiSI& P, Long got,
                              const std::string& what) {
        ASSERT_GT(got, 0) << what;
        P.N = got;
        P.S = X.S != Y.S ? 1 : 0;
        P.Norm();
        Mpz x, y, want, have;
        ToMpz(X, x);
        ToMpz(Y, y);
        mpz_mul(want, x, y);
        ToMpz(P, have);
        EXPECT_EQ(mpz_cmp(have, want), 0) << what;
    }
    static void ExpectWhole(const MultiSI& X, const MultiSI& Y, const std::string& what) {
        const kernel::TranPlan plan = kernel::PlanTran(X.N, Y.N, 7);
        MultiSI P(X.N + Y.N);
        Progress progress(nullptr);
        const Long got = kernel::MulTranWhole(P.V, P.M, X.V, X.N, Y.V, Y.N, plan, progress);
        ExpectProduct(X, Y, P, got, what);
    }
};

// The largest balanced operand whose planned transform is n reals long,
// or 0 when no balanced product plans that length.
Long LargestPlanning(std::int64_t n) {
    Long found = 0;
    for (Long xn = 1; xn < 2000000; xn += std::max<Long>(1, xn / 64)) {
        if (kernel::PlanTran(xn, xn, 7).n > n) break;
        if (kernel::PlanTran(xn, xn, 7).n == n) found = xn;
    }
    while (found > 0 && kernel::PlanTran(found + 1, found + 1, 7).n == n) ++found;
    return found;
}

// For each kind and length from kTranMixedFrom up to 5 2^17 reals: the
// longest balanced product planned at that length (high random digits,
// and all nines squared), exact without a redo; and a product of a shorter
// by a twice as long operand cut into pieces of a mixed length.
TEST_F(MixedProducts, ExactAtEveryMixedLengthWholeSquaredAndInPieces) {
    int planned = 0, cut = 0;
    for (std::int64_t r : {3, 5}) {
        for (std::int64_t n = r * 2; n <= 5 * (std::int64_t(1) << 17); n *= 2) {
            if (n < kTranMixedFrom) continue;
            const Long xn = LargestPlanning(n);
            if (xn == 0) continue;
            ++planned;
            const std::string what = "length " + std::to_string(n);
            MultiSI X, Y;
            RandomMulti(rng, xn, X, true);
            RandomMulti(rng, xn, Y, true);
            ExpectWhole(X, Y, what);
            Nines(xn, X);
            ExpectWhole(X, X, what + " nines squared");
            for (Long a = xn / 2; a > xn / 8; a -= std::max<Long>(1, xn / 64)) {
                const kernel::PiecePlan p = kernel::PlanPieces(a, 2 * a, 7);
                if (p.pieces < 2 || OddPart(p.n) == 1) continue;
                MultiSI A, B, Q(3 * a);
                RandomMulti(rng, a, A, true);
                RandomMulti(rng, 2 * a, B, true);
                Progress progress(nullptr);
                const Long got = kernel::MulTranPieces(Q.V, Q.M, A.V, a, B.V, 2 * a, p, progress);
                ExpectProduct(A, B, Q, got, "pieces of length " + std::to_string(p.n));
                ++cut;
                break;
            }
        }
    }
    EXPECT_GE(planned, 6);
    EXPECT_GE(cut, 3);
    EXPECT_EQ(MuErr, 0);
}

}  // namespace
