// The transform kernel in both variants: the library's (double elements in
// bytes8 slots, keyboard polling) and the single-precision one of Spekto1.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <complex>
#include <cstdint>
#include <iterator>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "crossovers.h"
#include "fft_kernel.h"
#include "lanes.h"
#include "fft_single.h"
#include "fft.h"
#include "fft_double.h"
#include "multiprec.h"
#include "platform_testing.h"
#include "progress.h"
#include "support/kernel_policy.h"

namespace {

// Adapters: 1-based arrays held in std::vector (index 0 unused).
struct Extended {
    using E = double;
    // Largest error allowed, relative to the size of the values involved.
    static constexpr double kTol = 1e-13;
    // The direct-sum test runs up to 2^12 = 4096 complex points. DirectDft costs nn^2 steps, about
    // 17 million at that size for each sign, so raising this by one makes the largest case four
    // times slower.
    static constexpr int kMaxLog = 12;
    // Views the doubles as the library's 8-byte slots without copying, which needs bytes8 to have
    // the size of a double. The pointer is to element 0, so the kernel's index 1 falls on v[1].
    static bytes8* B(std::vector<E>& v) { return reinterpret_cast<bytes8*>(v.data()); }
    // nn counts complex points: the real part of point k is d[2k + 1] and its imaginary part d[2k
    // + 2], so d needs 2 * nn + 1 elements.
    static void Four1(std::vector<E>& d, long nn, int isign) {
        four1(B(d), static_cast<Long>(nn), static_cast<Int16>(isign));
    }
    // n is half the number of real values: d[1 ... 2n] is transformed in place.
    static void Realft(std::vector<E>& d, long n, int isign) {
        realft(B(d), static_cast<Long>(n), static_cast<Int16>(isign));
    }
    static void Twofft(std::vector<E>& d1, std::vector<E>& d2, std::vector<E>& f1,
                       std::vector<E>& f2, long n) {
        twofft(B(d1), B(d2), B(f1), B(f2), static_cast<Long>(n));
    }
    static void Convlv(std::vector<E>& data, long n, std::vector<E>& respns, long m, int isign,
                       std::vector<E>& ans) {
        // The library's convlv takes its work array from the caller, whereas the single-precision
        // one has no such argument. It has 2n elements besides the unused index 0, as ans does.
        std::vector<E> fft(2 * n + 1);
        convlv(B(data), static_cast<Long>(n), B(respns), static_cast<Long>(m),
               static_cast<Int16>(isign), B(ans), B(fft));
    }
    // Becomes part of a death-test pattern, where each unescaped dot matches any character, a dot
    // included.
    static const char* FatalHeader() { return "Fatal run-time error..."; }
};

// The same interface over the float kernel. Its routines share their names with the library's and
// are told apart by the pointer type, float* against bytes8*.
struct Single {
    using E = float;
    // About 17 times float's epsilon of 1.19e-7. The tests scale it by the length or by the size
    // of the results.
    static constexpr double kTol = 2e-6;
    // Counts are narrowed to int16_t on the way in, so they must not pass 32767. 2^10 points, that
    // is 2048 floats, stay well below.
    static constexpr int kMaxLog = 10;
    using I = std::int16_t;
    static void Four1(std::vector<E>& d, long nn, int isign) {
        four1(d.data(), static_cast<I>(nn), static_cast<I>(isign));
    }
    static void Realft(std::vector<E>& d, long n, int isign) {
        realft(d.data(), static_cast<I>(n), static_cast<I>(isign));
    }
    static void Twofft(std::vector<E>& d1, std::vector<E>& d2, std::vector<E>& f1,
                       std::vector<E>& f2, long n) {
        twofft(d1.data(), d2.data(), f1.data(), f2.data(), static_cast<I>(n));
    }
    static void Convlv(std::vector<E>& data, long n, std::vector<E>& respns, long m, int isign,
                       std::vector<E>& ans) {
        convlv(data.data(), static_cast<I>(n), respns.data(), static_cast<I>(m),
               static_cast<I>(isign), ans.data());
    }
    static const char* FatalHeader() { return "Transform kernel run-time error..."; }
};

using Cx = std::complex<long double>;

// X_k = sum_j x_j e^{isign 2 pi i jk/nn}, in extended precision.  The nn
// roots of unity are computed once; term j of X_k takes root jk mod nn.
std::vector<Cx> DirectDft(const std::vector<Cx>& x, int isign) {
    const long nn = static_cast<long>(x.size());
    const long double pi = std::acos(-1.0L);
    // root[m] already carries the sign of isign in its angle, so the summation below is the same
    // for both directions.
    std::vector<Cx> root(nn);
    for (long m = 0; m < nn; ++m) {
        const long double a = isign * 2 * pi * static_cast<long double>(m) / nn;
        root[m] = Cx(std::cos(a), std::sin(a));
    }
    std::vector<Cx> out(nn);
    for (long k = 0; k < nn; ++k) {
        long double re = 0, im = 0;
        long m = 0;  // j * k mod nn
        for (long j = 0; j < nn; ++j) {
            const Cx& w = root[m];
            re += x[j].real() * w.real() - x[j].imag() * w.imag();
            im += x[j].real() * w.imag() + x[j].imag() * w.real();
            // m and k are both below nn, so their sum is below 2 * nn and one subtraction reduces
            // it. For nn = 8 and k = 3, m runs 0, 3, 6, 1, 4, 7, 2, 5. Stepping this way also
            // avoids forming the product j * k.
            m += k;
            if (m >= nn) m -= nn;
        }
        out[k] = Cx(re, im);
    }
    return out;
}

// The fixture is instantiated once per adapter. GoogleTest builds a new fixture object for each
// test, so rng starts from the same seed every time and the data do not depend on which tests ran
// before.
template <class V>
class FftKernel : public ::testing::Test {
protected:
    void SetUp() override { InitMulti(); }
    using E = typename V::E;
    std::mt19937 rng{12345};
    // Returns count + 1 elements with v[0] left at zero, to suit the 1-based kernels. The draws
    // are made in double and then narrowed, so both variants get the same numbers up to rounding
    // to E.
    std::vector<E> Random(long count, double lo = -1, double hi = 1) {
        std::uniform_real_distribution<double> d(lo, hi);
        std::vector<E> v(count + 1);
        for (long i = 1; i <= count; ++i) v[i] = static_cast<E>(d(rng));
        return v;
    }
};

using Variants = ::testing::Types<Extended, Single>;
TYPED_TEST_SUITE(FftKernel, Variants);

TYPED_TEST(FftKernel, Four1SmallCases) {
    using V = TypeParam;
    // A transform of one point is the point itself, so the values must come back exactly and no
    // tolerance is allowed.
    std::vector<typename V::E> one{0, 3.5f, -2};
    V::Four1(one, 1, 1);
    EXPECT_EQ(one[1], 3.5f);
    EXPECT_EQ(one[2], -2);

    for (int isign : {1, -1}) {
        // With x_0 = 1 and x_1 = 2 the results are 1 + 2 = 3 and 1 - 2 = -1. The only root
        // involved besides 1 is -1, which is its own conjugate, so both signs agree.
        std::vector<typename V::E> two{0, 1, 0, 2, 0};
        V::Four1(two, 2, isign);
        EXPECT_NEAR(two[1], 3, V::kTol);
        EXPECT_NEAR(two[2], 0, V::kTol);
        EXPECT_NEAR(two[3], -1, V::kTol);
        EXPECT_NEAR(two[4], 0, V::kTol);
    }

    // A unit at x_1 gives the powers of e^{+2 pi i/4}: 1, i, -1, -i; the
    // inverse sign gives their conjugates.
    for (int isign : {1, -1}) {
        // The 1 stands at index 3 = 2 * 1 + 1, the real part of x_1.
        std::vector<typename V::E> d{0, 0, 0, 1, 0, 0, 0, 0, 0};
        V::Four1(d, 4, isign);
        const double want[8] = {1, 0, 0, 1.0 * isign, -1, 0, 0, -1.0 * isign};
        for (int i = 0; i < 8; ++i) EXPECT_NEAR(d[i + 1], want[i], 4 * V::kTol) << i;
    }
}

TYPED_TEST(FftKernel, Four1MatchesDirectSumAndInverts) {
    using V = TypeParam;
    for (int t = 0; t <= V::kMaxLog; ++t) {
        const long nn = 1L << t;
        for (int isign : {1, -1}) {
            auto d = this->Random(2 * nn);
            std::vector<Cx> x(nn);
            for (long k = 0; k < nn; ++k) x[k] = Cx(d[2 * k + 1], d[2 * k + 2]);
            const std::vector<Cx> want = DirectDft(x, isign);
            // The kernel works in place, so d is kept untouched as the reference for the round
            // trip.
            auto got = d;
            V::Four1(got, nn, isign);
            // Errors grow like sqrt(nn) times the rounding unit; the bound
            // allows for log factors.
            const double tol = V::kTol * std::sqrt(double(nn)) * (t + 1);
            // The bound for nn = 1024 in single precision is 2e-6 * 32 * 11, about 7e-4. For nn =
            // 4096 in double it is 1e-13 * 64 * 13, about 8e-11.
            double worst = 0;
            for (long k = 0; k < nn; ++k)
                worst = std::max<double>(
                    worst, std::abs(want[k] - Cx(got[2 * k + 1], got[2 * k + 2])));
            EXPECT_LE(worst, tol) << "nn = " << nn << ", isign = " << isign;

            // Neither direction divides by the length: forward followed by backward gives nn times
            // the input, hence the division by nn in the comparison.
            V::Four1(got, nn, -isign);
            worst = 0;
            for (long i = 1; i <= 2 * nn; ++i)
                worst = std::max<double>(worst, std::fabs(got[i] / nn - d[i]));
            EXPECT_LE(worst, tol) << "round trip, nn = " << nn;
        }
    }
}

TYPED_TEST(FftKernel, RealftPacksTheRealTransformAndInverts) {
    using V = TypeParam;
    // The transform of eight reals has real values at both ends of its half spectrum, and they
    // share the first pair. F_0 = 1 + 2 + ... + 8 = 36 goes to e[1], and F_4 = 1 - 2 + 3 - ... - 8
    // = -4 goes to e[2].
    std::vector<typename V::E> e{0, 1, 2, 3, 4, 5, 6, 7, 8};
    V::Realft(e, 4, 1);
    EXPECT_NEAR(e[1], 36, 8 * V::kTol);
    EXPECT_NEAR(e[2], -4, 8 * V::kTol);
    V::Realft(e, 4, -1);
    // The way back gives n times the input, here 4 * i, not 2n times as a complex transform of the
    // same 2n values would.
    for (int i = 1; i <= 8; ++i) EXPECT_NEAR(e[i], 4.0 * i, 32 * V::kTol);

    // With n = 1 there are just two real values, so the packed result is the pair F_0 and F_1 and
    // the loop over k below is empty.
    for (long n : {1L, 2L, 8L, 64L, 512L}) {
        auto d = this->Random(2 * n);
        std::vector<Cx> x(2 * n);
        for (long j = 0; j < 2 * n; ++j) x[j] = d[j + 1];
        // Only F_0 to F_n are compared. The input is real, so the remaining values are conjugates
        // of these, and realft does not store them.
        const std::vector<Cx> F = DirectDft(x, 1);
        auto got = d;
        V::Realft(got, n, 1);
        const double tol = V::kTol * std::sqrt(2.0 * n) * 12;
        EXPECT_NEAR(got[1], double(F[0].real()), tol) << n;
        EXPECT_NEAR(got[2], double(F[n].real()), tol) << n;
        for (long k = 1; k < n; ++k) {
            EXPECT_NEAR(got[2 * k + 1], double(F[k].real()), tol) << n << " k " << k;
            EXPECT_NEAR(got[2 * k + 2], double(F[k].imag()), tol) << n << " k " << k;
        }
        V::Realft(got, n, -1);
        for (long i = 1; i <= 2 * n; ++i) EXPECT_NEAR(got[i] / n, d[i], tol) << n;
    }
}

TYPED_TEST(FftKernel, TwofftGivesBothTransforms) {
    using V = TypeParam;
    const long n = 128;
    auto a = this->Random(n), b = this->Random(n);
    std::vector<typename V::E> f1(2 * n + 1), f2(2 * n + 1);
    V::Twofft(a, b, f1, f2, n);
    for (auto* src : {&a, &b}) {
        // The reference is a plain complex transform with the real sequence in the odd elements
        // and zeros as imaginary parts. Both f1 and f2 must hold the full n complex points in the
        // same layout, not half a spectrum.
        std::vector<typename V::E> c(2 * n + 1, 0);
        for (long j = 1; j <= n; ++j) c[2 * j - 1] = (*src)[j];
        V::Four1(c, n, 1);
        // The address tells which input is being checked, so f1 is paired with a and f2 with b.
        const auto& f = src == &a ? f1 : f2;
        for (long i = 1; i <= 2 * n; ++i) EXPECT_NEAR(f[i], c[i], 40 * V::kTol) << i;
    }
}

struct ConvCase {
    const char* what;
    std::vector<double> data, respns;
    // With 0 the response is used as it stands, all n values in cyclic order. Otherwise it is the
    // length of a short response, whose later elements are ignored.
    long m;
    std::vector<double> want;  // ans[1 ... n]
};

TYPED_TEST(FftKernel, ConvlvCases) {
    using V = TypeParam;
    using E = typename V::E;
    // The first two results are polynomial products that do not wrap: in the third place of
    // "plain", 3 * 5 + 2 * 6 + 1 * 7 = 34, and in "longer runs" 5 + 4 - 1 = 8 values just fill n =
    // 8. In "wrap-around" the value at index 3 is delayed by one and lands at 4 mod 4 = 0.
    const ConvCase cases[] = {
        {"plain", {1, 2, 3, 4, 0, 0, 0, 0}, {5, 6, 7, 0, 0, 0, 0, 0}, 0,
         {5, 16, 34, 52, 45, 28, 0, 0}},
        {"longer runs", {1, 2, 3, 4, 5, 0, 0, 0}, {6, 7, 8, 9, 0, 0, 0, 0}, 0,
         {6, 19, 40, 70, 100, 94, 76, 45}},
        {"wrap-around", {0, 0, 0, 1}, {0, 1, 0, 0}, 0, {1, 0, 0, 0}},
        // m = 3: lag 0 = 1, lag +1 = 2, lag -1 = 3 (moved to index n).
        {"short response", {1, 0, 0, 0, 0, 0, 0, 2}, {1, 2, 3, 9, 9, 9, 9, 9}, 3,
         {1 + 2 * 2, 2, 0, 0, 0, 0, 2 * 3, 2 + 3}},
    };
    for (const ConvCase& c : cases) {
        const long n = static_cast<long>(c.data.size());
        // ans needs 2n elements besides index 0, although the convolution itself is only its first
        // n.
        std::vector<E> data(n + 1), respns(n + 1), ans(2 * n + 1);
        for (long i = 0; i < n; ++i) {
            data[i + 1] = static_cast<E>(c.data[i]);
            respns[i + 1] = static_cast<E>(c.respns[i]);
        }
        V::Convlv(data, n, respns, c.m, 1, ans);
        for (long i = 0; i < n; ++i) EXPECT_NEAR(ans[i + 1], c.want[i], 1e-4) << c.what << " " << i;
        // A short response is rearranged in the caller's array: respns[3] moves to respns[8], and
        // indices 3 to 7 are zeroed. The 9s in the case show that whatever stood there has no
        // influence, and a caller cannot reuse the array as the same short response.
        if (c.m == 3) {
            EXPECT_EQ(respns[n], 3) << "lag -1 moved to the top";
            for (long i = 3; i < n; ++i) EXPECT_EQ(respns[i], 0) << "index " << i;
        }
    }
}

TYPED_TEST(FftKernel, DeconvolutionUndoesConvolution) {
    using V = TypeParam;
    using E = typename V::E;
    const long n = 8;
    // The data are the result of the "plain" case above, so dividing by the spectrum of 5, 6, 7
    // must return 1, 2, 3, 4. That spectrum must have no zero, as convlv ends the program on one;
    // at the root -1, for example, it is 5 - 6 + 7 = 6.
    std::vector<E> data{0, 5, 16, 34, 52, 45, 28, 0, 0}, respns{0, 5, 6, 7, 0, 0, 0, 0, 0};
    std::vector<E> ans(2 * n + 1);
    V::Convlv(data, n, respns, 0, -1, ans);
    const double want[8] = {1, 2, 3, 4, 0, 0, 0, 0};
    for (long i = 0; i < n; ++i) EXPECT_NEAR(ans[i + 1], want[i], 1e-4) << i;
}

TYPED_TEST(FftKernel, ConvlvMatchesDirectCyclicSum) {
    using V = TypeParam;
    using E = typename V::E;
    const long n = 512;
    auto data = this->Random(n, 0, 1), respns = this->Random(n, 0, 1);
    std::vector<E> ans(2 * n + 1);
    // The direct sum reads these copies, so nothing convlv does to its arguments can reach the
    // reference.
    auto d = data, r = respns;
    V::Convlv(data, n, respns, 0, 1, ans);
    double worst = 0;
    for (long k = 0; k < n; ++k) {
        long double s = 0;
        // Adding n before the remainder keeps the index from going negative: for k = 2 and j = 5
        // it is 509, then 1 more for the 1-based array.
        for (long j = 0; j < n; ++j) s += (long double)d[j + 1] * r[(k - j + n) % n + 1];
        worst = std::max<double>(worst, std::fabs(double(s) - ans[k + 1]));
    }
    // In single precision this allows 2e-6 * 512 * 8, about 0.008, on sums that average near 512 /
    // 4 = 128.
    EXPECT_LE(worst, V::kTol * n * 8);
}

TYPED_TEST(FftKernel, ConvlvFaultsEndTheProgram) {
    using V = TypeParam;
    using E = typename V::E;
    // In this style the child runs the test binary afresh up to the death test. A plain fork would
    // carry over only the calling thread of a process that may have others.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string header = std::string(V::FatalHeader()) + "\n";
    auto run = [](int isign, bool zeroResponse) {
        std::vector<E> data{0, 1, 2, 3, 4}, respns{0, 1, 1, 0, 0}, ans(9);
        // With all-zero responses the spectrum is zero at every point, so the division asked for
        // by isign = -1 cannot be done. An isign of 0 is neither of the two directions and must be
        // refused whatever the data.
        if (zeroResponse)
            for (auto& r : respns) r = 0;
        V::Convlv(data, 4, respns, 0, isign, ans);
    };
    EXPECT_EXIT(run(0, false), ::testing::ExitedWithCode(1),
                header + "No meaning for ISIGN in CONVLV\n\\.\\.\\.now exiting to system\\.\\.\\.");
    EXPECT_EXIT(run(-1, true), ::testing::ExitedWithCode(1),
                header + "Deconvolving at response zero in CONVLV\n");
}

// ---- the library's transforms for convolutions, without bit reversal

long Reversed(long k, int bits) {
    // Takes the bits of k from the lowest up and pushes each into r from the right, so the lowest
    // ends on top. For k = 3 and bits = 3, r goes 1, 3, 6, that is 011 becomes 110.
    long r = 0;
    for (int b = 0; b < bits; ++b) r = (r << 1) | ((k >> b) & 1);
    return r;
}

// RealFtRev gives realft's packed spectrum with its complex points in
// bit-reversed order and takes it back from that order: lengths below,
// at and above the block of 2048 points, both parities of log2 n (the
// first stage is radix 2 or 4), and the short blocks of the recombination
// that the vector path leaves to the scalar one.
TEST(FftReversed, ForwardIsRealftInBitReversedOrderAndInverts) {
    InitMulti();
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> u(-1, 1);
    for (long n : {1L, 2L, 4L, 8L, 16L, 32L, 64L, 2048L, 4096L, 8192L, 16384L}) {
        // t ends as log2 n, the number of index bits to reverse, and also scales the tolerance
        // with the number of stages.
        int t = 0;
        while ((1L << t) < n) ++t;
        std::vector<double> d(2 * n + 1);
        for (long i = 1; i <= 2 * n; ++i) d[i] = u(rng);
        auto want = d, got = d;
        realft(Extended::B(want), static_cast<Long>(n), 1);
        Progress progress(nullptr);
        kernel::RealFtRev(got.data(), static_cast<Long>(n), 1, progress);
        const double tol = 1e-14 * std::sqrt(2.0 * n) * (t + 2) * 4;
        // The pair of real end values sits at position 0, whose reversal is 0 as well, so it is
        // compared in place.
        double worst = std::max(std::fabs(got[1] - want[1]), std::fabs(got[2] - want[2]));
        for (long k = 1; k < n; ++k) {
            // For n = 8 and k = 1, p is 4: the point that realft leaves in elements 3 and 4 is
            // expected in elements 9 and 10.
            const long p = Reversed(k, t);
            worst = std::max({worst, std::fabs(got[2 * p + 1] - want[2 * k + 1]),
                              std::fabs(got[2 * p + 2] - want[2 * k + 2])});
        }
        EXPECT_LE(worst, tol) << "forward, n = " << n;
        // The inverse starts directly from the reversed order left by the forward call, and like
        // realft's it returns n times the input.
        kernel::RealFtRev(got.data(), static_cast<Long>(n), -1, progress);
        worst = 0;
        for (long i = 1; i <= 2 * n; ++i) worst = std::max(worst, std::fabs(got[i] / n - d[i]));
        EXPECT_LE(worst, tol) << "round trip, n = " << n;
    }
}

// ---- the lane operations of the transform and its conversions

// The integer views of W lanes against the plain conversions, on values
// below and above 2^51, where the widths without 64-bit conversions change
// their method, and the masks of the comparisons.
template <int W>
void ExpectIntegerLanes() {
    using L = lanes::Lanes<W>;
    // The critical values are 2^51 - 1 and 2^51 on either side of the change, 2^52 + 1, 2^53 - 1
    // and the negative -(2^51 + 1). There are 16 values, a multiple of 1, 4 and 8, so no tail is
    // left out at the widths tested; keep that when adding one.
    const double values[] = {0.0, 1.0, 9999999.0, 2251799813685247.0, 2251799813685248.0,
                             4503599627370497.0, 9007199254740991.0, -5.0, -2251799813685249.0,
                             123456789012.0, 3.0, 7.0, 0x1p62, -1.0, 42.0, 1e15};
    for (std::size_t at = 0; at + W <= std::size(values); at += W) {
        // The buffers hold eight lanes, the widest case, and are aligned to 64 bytes for it. The
        // table of values has no such alignment, so Load also runs on plain double addresses.
        alignas(64) std::int64_t ints[8];
        L::StoreInt64(ints, L::Load(values + at));
        alignas(64) double back[8];
        L::Store(back, L::LoadInt64(ints));
        for (int k = 0; k < W; ++k) {
            EXPECT_EQ(ints[k], static_cast<std::int64_t>(values[at + k])) << W << " " << at + k;
            // The way back is checked only below 2^53. This leaves out 2^62, for which just the
            // conversion to an integer is tested.
            if (std::fabs(values[at + k]) < 0x1p53) {
                EXPECT_EQ(back[k], values[at + k]) << W;
            }
        }
        const typename L::V v = L::Load(values + at), ten = L::Set(1e7);
        // Bit k of a mask stands for lane k. In the first vector of width 8, lanes 3 to 6 reach
        // 1e7 while 9999999 in lane 2 does not, so ge is 0x78.
        unsigned ge = 0, eq = 0;
        for (int k = 0; k < W; ++k) {
            ge |= values[at + k] >= 1e7 ? 1u << k : 0u;
            eq |= values[at + k] == 3.0 ? 1u << k : 0u;
        }
        EXPECT_EQ(L::GeMask(v, ten), ge) << W;
        EXPECT_EQ(L::EqMask(v, L::Set(3.0)), eq) << W;
        // Select keeps the lanes whose bit is set and zeroes the others.
        L::Store(back, L::Select(ge, v));
        for (int k = 0; k < W; ++k) EXPECT_EQ(back[k], (ge >> k & 1) ? values[at + k] : 0.0) << W;
    }
}

// The pairs of W lanes (complex numbers) against their definitions.
template <int W>
void ExpectPairLanes() {
    using L = lanes::Lanes<W>;
    // The inputs are small multiples of 1/4, so even the fused products are exact and lanes can be
    // compared for equality. Values within each array differ, so a lane taken from the wrong place
    // shows up.
    alignas(64) double a[8], b[8], c[8], got[8];
    for (int k = 0; k < 8; ++k) {
        a[k] = 1.25 * k - 3;
        b[k] = 0.5 + k;
        c[k] = 7.0 - k;
    }
    const typename L::V x = L::Load(a), y = L::Load(b), z = L::Load(c);
    auto expect = [&](typename L::V v, auto want, const char* what) {
        L::Store(got, v);
        for (int k = 0; k < W; ++k) EXPECT_EQ(got[k], want(k)) << what << " lane " << k << ", W " << W;
    };
    expect(L::DupEven(x), [&](int k) { return a[k & ~1]; }, "DupEven");
    expect(L::DupOdd(x), [&](int k) { return a[k | 1]; }, "DupOdd");
    expect(L::SwapPairs(x), [&](int k) { return a[k ^ 1]; }, "SwapPairs");
    // The order of the pairs is reversed but not the order inside a pair: for W = 4 the lanes come
    // from 2, 3, 0, 1, so real parts stay in even lanes.
    expect(L::ReversePairs(x), [&](int k) { return a[(W - 2 - (k & ~1)) | (k & 1)]; }, "ReversePairs");
    expect(L::BroadcastPair(b + 2), [&](int k) { return b[2 + (k & 1)]; }, "BroadcastPair");
    // Even lanes subtract c and odd lanes add it, the sign pattern of a complex product: ac - bd
    // in the real part, ad + bc in the imaginary one. FmsubAdd below has the opposite signs, as a
    // product with a conjugate needs.
    expect(L::FmaddSub(x, y, z),
           [&](int k) { return (k & 1) ? std::fma(a[k], b[k], c[k]) : std::fma(a[k], b[k], -c[k]); },
           "FmaddSub");
    expect(L::FmsubAdd(x, y, z),
           [&](int k) { return (k & 1) ? std::fma(a[k], b[k], -c[k]) : std::fma(a[k], b[k], c[k]); },
           "FmsubAdd");
    // The only bit set in -0.0 is the sign, so the exclusive or negates each lane.
    expect(L::Xor(x, L::Set(-0.0)), [&](int k) { return -a[k]; }, "Xor");
    if constexpr (W == 8) {
        // Point p of a vector is its lanes 2p and 2p + 1.
        auto point = [](const double* v, int p, int k) { return v[2 * p + (k & 1)]; };
        expect(L::LowPoints(x, y), [&](int k) { return k < 4 ? a[k] : b[k - 4]; }, "LowPoints");
        expect(L::HighPoints(x, y), [&](int k) { return k < 4 ? a[k + 4] : b[k]; }, "HighPoints");
        // Each chosen point fills two places: the points of the result are 0, 0, 2, 2 here and 1,
        // 1, 3, 3 for OddPoints.
        expect(L::EvenPoints(x), [&](int k) { return point(a, k / 4 * 2, k); }, "EvenPoints");
        expect(L::OddPoints(x), [&](int k) { return point(a, k / 4 * 2 + 1, k); }, "OddPoints");
        expect(L::BroadcastQuad(c + 2), [&](int k) { return c[2 + k % 4]; }, "BroadcastQuad");
        // The value 10 * i + k names its row and lane. After the transposition r[j] holds point j
        // of each row: lanes 4 and 5 of r[1] come from row 2, lanes 2 and 3, and are 22 and 23.
        alignas(64) double tile[4][8];
        typename L::V r[4];
        for (int i = 0; i < 4; ++i) {
            for (int k = 0; k < 8; ++k) tile[i][k] = 10.0 * i + k;
            r[i] = L::Load(tile[i]);
        }
        L::TransposePoints(r);
        for (int j = 0; j < 4; ++j)
            expect(r[j], [&](int k) { return point(tile[k / 2], j, k); }, "TransposePoints");
    }
}

TEST(Lanes, IntegerViewsMasksAndPairsAtEveryWidth) {
    ExpectIntegerLanes<1>();
    // The calls in a discarded branch do not instantiate the helpers, so their bodies are not
    // compiled for a width the target lacks. The pair tests start at 4 because a single lane
    // cannot hold a pair.
    if constexpr (lanes::kWidest >= 4) {
        ExpectIntegerLanes<4>();
        ExpectPairLanes<4>();
    }
    if constexpr (lanes::kWidest >= 8) {
        ExpectIntegerLanes<8>();
        ExpectPairLanes<8>();
    }
    // The plain rounding is nearbyint's, zeros' signs and ties included.
    for (double v : {-0.3, 0.5, 1.5, 2.5, -2.5, -0.0, 4503599627370497.0, 2251799813685247.5, 1e300,
                     -7.49999999999999911}) {
        const double r = lanes::Lanes<1>::Rint(v);
        EXPECT_EQ(r, std::nearbyint(v)) << v;
        // Equality alone would miss a lost sign, as -0.0 == 0.0: -0.3 must round to -0.0. Ties go
        // to the even neighbour, 0.5 to 0 and 2.5 to 2.
        EXPECT_EQ(std::signbit(r), std::signbit(std::nearbyint(v))) << v;
    }
    EXPECT_TRUE(std::isnan(lanes::Lanes<1>::Rint(std::nan(""))));
}

// The plain loops of the library's transform, which a target without
// vector lanes runs, against its widest: every routine of a product,
// lengths within one block (of odd and even log: the fused first levels of
// both kinds, levels in pairs and alone) and beyond it (the combining
// stages, with whole twiddles and with twiddles of two factors), with the
// packed spectra of the two multiplied and squared.
using PlainKernel = fftk::Kernel<double, long double, NoReport, LibraryTuning, 1>;

TEST(FftReversed, PlainLanesGiveTheWidestLanesTransforms) {
    InitMulti();
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1, 1);
    NoReport quiet;
    Progress progress(nullptr);
    for (long n : {8L, 32L, 64L, 1024L, 8192L, 32768L, 65536L}) {
        std::vector<double> a(2 * n + 1), b(2 * n + 1);
        for (long i = 1; i <= 2 * n; ++i) {
            a[i] = u(rng);
            b[i] = u(rng);
        }
        auto check = [&](const std::vector<double>& plain, const std::vector<double>& wide,
                         double scale, const char* what) {
            double worst = 0;
            for (long i = 1; i <= 2 * n; ++i) worst = std::max(worst, std::fabs(plain[i] - wide[i]));
            EXPECT_LE(worst, 1e-13 * scale) << what << ", n = " << n;
        };
        auto plain = a, wide = a;
        PlainKernel::four1(plain.data(), n, 1, quiet);
        kernel::Four1(wide.data(), n, 1, progress);
        check(plain, wide, std::sqrt(double(n)), "four1");
        plain = a, wide = a;
        // The backward transform is given the random values themselves, since any 2n reals form a
        // valid packed spectrum.
        PlainKernel::realft(plain.data(), n, -1, quiet);
        kernel::RealFt(wide.data(), n, -1, progress);
        check(plain, wide, std::sqrt(double(n)), "realft back");
        auto pb = b, wb = b;
        plain = a, wide = a;
        // Both factors are transformed into reversed order, multiplied point by point into the
        // first and transformed back from that order. The order cancels out only because both
        // spectra and the inverse share it.
        PlainKernel::realftrev(plain.data(), n, 1, quiet);
        PlainKernel::realftrev(pb.data(), n, 1, quiet);
        PlainKernel::mulpacked(plain.data(), pb.data(), 2 * n, quiet);
        PlainKernel::realftrev(plain.data(), n, -1, quiet);
        kernel::RealFtRev(wide.data(), n, 1, progress);
        kernel::RealFtRev(wb.data(), n, 1, progress);
        kernel::MulSpectra(wide.data(), wb.data(), 2 * n, progress);
        kernel::RealFtRev(wide.data(), n, -1, progress);
        check(plain, wide, std::sqrt(double(n)), "convolution");
        plain = a, wide = a;
        PlainKernel::autoconvolve(plain.data(), 2 * n, quiet);
        kernel::AutoConvolve(wide.data(), 2 * n, progress);
        check(plain, wide, std::sqrt(double(n)), "square");
    }
}

// ---- the library's variant: keyboard, progress lines, abort
//
// On one thread, whose check points these are (the threaded transform's
// checks and stops are tested with the threads).

class FftPolling : public ::testing::Test {
protected:
    void SetUp() override {
        InitMulti();
        MuSetThreads(1);
    }
    // Sets the thread count back to 0, so the limit of one thread does not carry over into later
    // tests of the same process.
    void TearDown() override { MuSetThreads(0); }
    // 65536 complex points are 131072 reals, the total that four1's lines show. The recombination
    // counts to half the points, 32768.
    static constexpr long kNn = 1L << 16;
    std::vector<double> Data() {
        std::vector<double> d(2 * kNn + 1);
        for (long i = 1; i <= 2 * kNn; ++i) d[i] = (i * 37) % 101;
        return d;
    }
    static bytes8* B(std::vector<double>& v) { return reinterpret_cast<bytes8*>(v.data()); }
};

TEST_F(FftPolling, KeyDuringLongFour1GivesOneProgressLine) {
    platform::testing::ScriptedConsole con;
    con.QueueKey('a', 3);
    auto d = Data();
    four1(B(d), kNn, 1);
    const std::string out = con.Output();
    EXPECT_TRUE(std::regex_match(out, std::regex("four1: bit-reversal section, i = [1-9][0-9]*000 of 131072\n")))
        << out;
    // An ordinary key only asks for a line: it must not set the abort flag, and the pending key
    // must be used up.
    EXPECT_EQ(MuAbort, 0);
    EXPECT_EQ(KeyHit, 0);

    // A key at the last check point names the last stage.
    const long start = con.Polls();
    four1(B(d), kNn, 1);
    // An unkeyed run measures how many polls one transform makes. Polls are counted from zero, so
    // the last one of the next run has the number con.Polls() + checks - 1.
    const long checks = con.Polls() - start;
    con.ClearOutput();
    con.QueueKey('b', con.Polls() + checks - 1);
    four1(B(d), kNn, 1);
    EXPECT_EQ(con.Output(), "four1: istep = 131072 of 131072\n");
}

// The seam stops the transform at any of its checks, which are exactly its
// key tests: armed at the last it fires, one further it never does, and a
// stopped transform writes no line.
TEST_F(FftPolling, SeamStopsTheTransformAtItsKeyTests) {
    platform::testing::ScriptedConsole con;
    auto d = Data();
    const long start = con.Polls();
    four1(B(d), kNn, 1);
    const long checks = con.Polls() - start;
    ASSERT_GT(checks, 10);
    for (long k : {1L, checks / 2, checks, checks + 1}) {
        MuAbort = 0;
        // A stop leaves MuAbort set, so the flag is cleared before each run. For k = checks + 1
        // the stop is still pending when four1 returns, and the call with 0 below disarms it
        // before it can hit a later transform.
        Progress::StopAtCheck(k);
        four1(B(d), kNn, 1);
        Progress::StopAtCheck(0);
        EXPECT_EQ(MuAbort, k <= checks ? 1 : 0) << k;
    }
    MuAbort = 0;
    EXPECT_EQ(con.Output(), "");
}

// The recombination of RealFtRev writes the lines of realft's, at the same
// counts, and both directions stop at every check.
TEST_F(FftPolling, ReversedTransformRecombinesWithRealftsLines) {
    platform::testing::ScriptedConsole con;
    // Returns the recombination's lines and the number of checks in a run. It repeats the whole
    // transform once for each check, on fresh data, with one key queued for that check.
    auto recombineLines = [&](bool reversed, int isign) {
        auto d = Data();
        Progress progress(nullptr);
        auto run = [&] {
            if (reversed)
                kernel::RealFtRev(d.data(), kNn, isign, progress);
            else
                realft(B(d), kNn, static_cast<Int16>(isign));
        };
        const long start = con.Polls();
        run();
        const long checks = con.Polls() - start;
        // A key at each check in turn, one run each: the recombination's
        // lines in the order of its checks.
        std::string lines;
        for (long k = 0; k < checks; ++k) {
            con.ClearOutput();
            con.QueueKey('k', con.Polls() + k);
            d = Data();
            run();
            const std::string out = con.Output();
            // Keeps only output that begins with "realft: ". A key that falls in the complex
            // transform prints other lines, which are not expected to agree between the two
            // orders.
            if (out.rfind("realft: ", 0) == 0) lines += out;
        }
        return std::make_pair(lines, checks);
    };
    for (int isign : {1, -1}) {
        const std::string plain = recombineLines(false, isign).first;
        // The number of checks is taken from the reversed transform itself, because the stops
        // below have to fall on its own first, middle and last check.
        const auto [rev, revChecks] = recombineLines(true, isign);
        EXPECT_EQ(rev, plain) << isign;
        EXPECT_NE(rev.find("realft: separate and recombine transforms, i = 32000 of 32768\n"),
                  std::string::npos);
        for (long k : {1L, revChecks / 2, revChecks}) {
            MuAbort = 0;
            auto d = Data();
            Progress progress(nullptr);
            Progress::StopAtCheck(k);
            kernel::RealFtRev(d.data(), kNn, isign, progress);
            Progress::StopAtCheck(0);
            EXPECT_EQ(MuAbort, 1) << k;
        }
        MuAbort = 0;
    }
}

TEST_F(FftPolling, EscapeThenEscapeAbortsEveryLevel) {
    platform::testing::ScriptedConsole con;
    // 27 is the code of Escape. The first key arrives at the sixth poll or thereabouts and opens
    // the menu; the second is queued far beyond the polls of the run, so that the transform does
    // not take it as a key of its own.
    con.QueueKey(27, 5);
    con.QueueKey(27, 1000000);  // read by the menu
    auto d = Data();
    std::vector<double> fft(2 * kNn + 1);
    // The data are the first half of d, the response is the second half, and the answer overwrites
    // both. The numbers do not matter here, only the abort flag and the console output.
    convlv(B(d), kNn, B(d) + kNn, 0, 1, B(d), B(fft));
    EXPECT_EQ(MuAbort, 1);
    const std::string out = con.Output();
    EXPECT_NE(out.find("To Abort Computation Press ESCAPE Key;"), std::string::npos) << out;
    EXPECT_NE(out.find("Computation aborted by operator!"), std::string::npos) << out;
    // No progress line follows the abort: every routine returned at once.
    EXPECT_EQ(out.find(" of "), std::string::npos) << out;
}

TEST_F(FftPolling, Vector8IsZeroFilledAndReportsOnAKey) {
    platform::testing::ScriptedConsole con;
    // Both bounds are inclusive and the returned pointer is indexed by them, v[1] to v[100].
    // free_vector8 is given the same bounds.
    bytes8* v = vector8(1, 100);
    ASSERT_NE(v, nullptr);
    for (Long i = 1; i <= 100; ++i) EXPECT_EQ(v[i].v, 0.0);
    free_vector8(v, 1, 100);
    EXPECT_EQ(con.Output(), "");

    // The key is due at the very next poll, so a single allocation is enough to meet it.
    con.QueueKey('x', con.Polls());
    v = vector8(1, 100);
    free_vector8(v, 1, 100);
    EXPECT_EQ(con.Output(), "vector8: Allocated array[1..100]\n");

    // With 0 the next allocation already fails, and vector8 must answer with null. The setting
    // lasts until -1 lifts it, which has to happen before later code allocates through the same
    // layer.
    platform::testing::FailAllocationsAfter(0);
    EXPECT_EQ(vector8(1, 100), nullptr);
    platform::testing::FailAllocationsAfter(-1);
    free_vector8(nullptr, 1, 100);  // a null array is skipped
}

}  // namespace
