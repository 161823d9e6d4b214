// Real convolution transforms of the lengths between the powers of two:
// 2n reals with n = r M complex points, r = 3 or 5 and M = 2^t, beside
// r = 1 (the power of two of fft_kernel.h, which these routines then run).
//
// The forward transform: a decimation-in-frequency pass of radix r takes
// the points j, j + M, ..., j + (r - 1) M (j < M) through the r-point
// transform and multiplies its output s by w^{sj}, w = exp(2 pi i / n);
// that leaves r independent blocks of M points, block s at s M, each then
// transformed by the kernel's four1rev (bit-reversed output, no bit
// reversal): block s holds X_{rk+s} at position rev(k).  The real
// recombination pairs X_K with X_{n-K}: block 0 with itself exactly as
// the kernel's RecombineRev of length M (its twiddles exp(2 pi i rk / 2n)
// are exp(2 pi i k / 2M)), block s with block r - s, position p with
// position M - 1 - p (the reversal of the complement is the complement of
// the reversal), twiddle exp(2 pi i (r rev(p) + s) / 2n).  The packed
// spectrum keeps F_0 and F_n at indices 1 and 2 (block 0's point 0).  The
// inverse is the mirror: the inverse recombination, four1rev(-1) of each
// block, and the decimation-in-time pass of radix r with conjugate roots
// and twiddles, giving n times the reals.
//
// The convolutions (convolve, convolvespectrum, autoconvolve) walk the
// spectrum once after the complex transforms: pair by pair, in registers,
// they recombine, multiply and recombine back, with the operations of the
// forward recombinations, the product of the packed spectra
// (Kernel::mulpacked) and the inverse recombination made one after
// another, the same values to within their roundings (the plain steps
// round the recombination's sums in another order, and a point may be
// multiplied in a vector where the product pass took it plainly).
//
// Arrays are 1-based as in fft_kernel.h; twiddles are computed in Tw
// precision and rounded once, from tables of O(sqrt M) size.  Every n is
// one of the lengths offered, MixedRadix(n) != 0 (not verified).
#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include "fft_kernel.h"

namespace fftk {

// exp(+2 pi i j / den), evaluated in Tw precision and rounded once to
// double.
template <class Tw>
inline void TwiddleOver(Idx j, Idx den, double* out) {
    const Tw pi = std::acos(Tw(-1));
    const Tw a = Tw(2) * pi * Tw(j % den) / Tw(den);
    out[0] = double(std::cos(a));
    out[1] = double(std::sin(a));
}

// The odd factor r of a length n = r 2^t offered here (1, 3 or 5), or 0
// for any other n.
inline int MixedRadix(Idx n) {
    if (n < 1) return 0;
    while (n % 2 == 0) n /= 2;
    return n == 1 || n == 3 || n == 5 ? int(n) : 0;
}

// The twiddles of the radix-r pass over r blocks of M = 2^t points:
// w^{sj} (w = exp(2 pi i / rM), 1 <= s < r, j < M) is
// hi[s - 1][j >> lb] * lo[s - 1][j & mask], each factor rounded once from
// Tw precision, as in SplitTable.  Over a run of 2^lb consecutive j the
// high factors stay fixed and the low ones are contiguous.
template <class Tw>
struct RadixTable {
    int lb = 0;
    Idx mask = 0;
    std::vector<double> hi[4], lo[4];  // interleaved complex

    RadixTable(int r, int t) {
        lb = (t + 1) / 2;
        mask = (Idx(1) << lb) - 1;
        const Idx m = Idx(1) << t, den = r * m, nhi = m >> lb;
        for (int s = 1; s < r; ++s) {
            lo[s - 1].resize(2 * (mask + 1));
            hi[s - 1].resize(2 * (nhi > 0 ? nhi : 1));
            for (Idx b = 0; b <= mask; ++b) TwiddleOver<Tw>(s * b, den, &lo[s - 1][2 * b]);
            for (Idx a = 0; a < nhi; ++a) TwiddleOver<Tw>(s * (a << lb), den, &hi[s - 1][2 * a]);
        }
    }
};

// The twiddles of the recombination of block s with block r - s
// (1 <= s < r / 2), M = 2^t points each: position p = xh 2^b + xl
// (xl < 2^b) holds point K = r rev_t(p) + s, rev_t(p) = rev_(t-b)(xh) +
// 2^(t-b) rev_b(xl), so that exp(2 pi i K / 2rM) is
// hi[s - 1][xh] * lo[xl] with hi = exp(2 pi i (s + r rev_(t-b)(xh)) / 2rM)
// and lo = exp(2 pi i rev_b(xl) / 2^(b+1)), each rounded once from Tw
// precision.  Over a run of 2^b positions the high factor stays fixed and
// the low ones are contiguous.
template <class Tw>
struct CrossTable {
    int b = 0;
    Idx mask = 0;
    std::vector<double> hi[2], lo;  // interleaved complex

    CrossTable(int r, int t) {
        b = (t + 1) / 2;
        mask = (Idx(1) << b) - 1;
        lo.resize(2 * (mask + 1));
        for (Idx xl = 0; xl <= mask; ++xl)
            TwiddleOver<Tw>(Idx(ReverseBits(std::uint32_t(xl), b)), Idx(2) << b, &lo[2 * xl]);
        const Idx nh = (Idx(1) << t) >> b, den = 2 * r * (Idx(1) << t);
        for (int s = 1; 2 * s < r; ++s) {
            hi[s - 1].resize(2 * nh);
            for (Idx xh = 0; xh < nh; ++xh) {
                const Idx k = Idx(ReverseBits(std::uint32_t(xh), t - b));
                TwiddleOver<Tw>(s + r * k, den, &hi[s - 1][2 * xh]);
            }
        }
    }
};

// The tables by radix (3 or 5) and log2 of the block length, made once.
template <class Tw>
struct MixedTables {
    static const RadixTable<Tw>& Radix(int r, int t) {
        static std::unique_ptr<RadixTable<Tw>> cache[2][64];
        auto& slot = cache[r == 5][t];
        if (!slot) slot = std::make_unique<RadixTable<Tw>>(r, t);
        return *slot;
    }
    static const CrossTable<Tw>& Cross(int r, int t) {
        static std::unique_ptr<CrossTable<Tw>> cache[2][64];
        auto& slot = cache[r == 5][t];
        if (!slot) slot = std::make_unique<CrossTable<Tw>>(r, t);
        return *slot;
    }
};

// The real constants of the r-point transforms: cos and sin of 2 pi / r
// and of 4 pi / r, rounded once from Tw precision.
template <class Tw, int R>
struct RootsOf {
    double c1, s1, c2, s2;
    RootsOf() {
        double w[2];
        TwiddleOver<Tw>(1, R, w);
        c1 = w[0];
        s1 = w[1];
        TwiddleOver<Tw>(2, R, w);
        c2 = w[0];
        s2 = w[1];
    }
    static const RootsOf& Get() {
        static const RootsOf roots;
        return roots;
    }
};

// The r-point transform of x[0 .. r) in place (R = 3 or 5, complex type
// C): X_s = sum_j x_j z^{js}, z = exp(2 pi i / R), conjugated when Inv.
template <class C, int R, bool Inv, class Tw>
inline void PointTransform(C (&x)[R]) {
    const RootsOf<Tw, R>& k = RootsOf<Tw, R>::Get();
    if constexpr (R == 3) {
        const C t = x[1] + x[2];
        const C u = C::Scale(C::template MulI<Inv>(x[1] - x[2]), C::Splat(k.s1));
        const C m = x[0] - C::Scale(t, C::Splat(0.5));
        x[0] = x[0] + t;
        x[1] = m + u;
        x[2] = m - u;
    } else {
        const C t1 = x[1] + x[4], t2 = x[2] + x[3];
        const C d1 = C::template MulI<Inv>(x[1] - x[4]), d2 = C::template MulI<Inv>(x[2] - x[3]);
        const C a1 = x[0] + C::Scale(t1, C::Splat(k.c1)) + C::Scale(t2, C::Splat(k.c2));
        const C a2 = x[0] + C::Scale(t1, C::Splat(k.c2)) + C::Scale(t2, C::Splat(k.c1));
        const C b1 = C::Scale(d1, C::Splat(k.s1)) + C::Scale(d2, C::Splat(k.s2));
        const C b2 = C::Scale(d1, C::Splat(k.s2)) - C::Scale(d2, C::Splat(k.s1));
        x[0] = x[0] + t1 + t2;
        x[1] = a1 + b1;
        x[4] = a1 - b1;
        x[2] = a2 + b2;
        x[3] = a2 - b2;
    }
}

template <class E, class Tw, class Policy, class Tuning, int W = lanes::kWidest>
struct Mixed {
    using K = Kernel<E, Tw, Policy, Tuning, W>;
    using S = typename K::S;
    using P = typename K::P;

    // ---- the complex part

    // The radix-R pass over the n = R M points of data: forward (Inv
    // false) the decimation in frequency, the twiddles after the R-point
    // transforms; inverse the decimation in time, conjugate twiddles
    // before them.  Checks every kPollEvery columns j.
    template <int R, bool Inv>
    static bool RadixPass(E* data, Idx m, Policy& pol) {
        const RadixTable<Tw>& tab = MixedTables<Tw>::Radix(R, Log2(m));
        E* z = data + 1;
        auto step = [&](auto type, Idx j) FFTK_INLINE {
            using T = typename decltype(type)::type;
            T x[R];
            typename T::Tw w[R];
            for (int s = 0; s < R; ++s) x[s] = T::Load(z + 2 * (j + s * m));
            for (int s = 1; s < R; ++s)
                w[s] = T::Twiddles(&tab.lo[s - 1][2 * (j & tab.mask)],
                                   T::LoadHi(&tab.hi[s - 1][2 * (j >> tab.lb)]));
            if constexpr (Inv)
                for (int s = 1; s < R; ++s) x[s] = T::template Mul<true>(x[s], w[s]);
            PointTransform<T, R, Inv, Tw>(x);
            if constexpr (!Inv)
                for (int s = 1; s < R; ++s) x[s] = T::template Mul<false>(x[s], w[s]);
            for (int s = 0; s < R; ++s) x[s].Store(z + 2 * (j + s * m));
        };
        const bool wide = m >= P::kPoints && tab.mask + 1 >= P::kPoints;
        return K::Spread(1, m, 1, 0, "four1: radix pass, j = ", m, pol,
                          [&](Idx lo, Idx hi) { K::Grouped(lo - 1, hi, wide, step); });
    }

    template <bool Inv>
    static bool RadixPass(E* data, int r, Idx m, Policy& pol) {
        return r == 3 ? RadixPass<3, Inv>(data, m, pol) : RadixPass<5, Inv>(data, m, pol);
    }

    // The complex transform of n = r M points into r blocks in bit-reversed
    // order (isign = 1), or back from them (isign = -1).  False after a
    // stop.
    static bool Complex(E* data, Idx n, int isign, Policy& pol) {
        const int r = MixedRadix(n);
        if (r == 1) {
            K::four1rev(data, n, isign, pol);
            return !pol.Aborted();
        }
        const Idx m = n / r;
        if (isign == 1 && !RadixPass<false>(data, r, m, pol)) return false;
        for (int s = 0; s < r; ++s) {
            K::four1rev(data + 2 * s * m, m, isign, pol);
            if (pol.Aborted()) return false;
        }
        return isign == 1 || RadixPass<true>(data, r, m, pol);
    }

    // ---- the pairs of the recombination

    // Every pair of the recombination of n = r M points but the packed one
    // (point 0) and, when M >= 2, block 0's point 1, which pairs with
    // itself: op(type, a, b, w) as in Kernel::RevPairs, block 0's pairs
    // first, in its order, then those of the blocks s and r - s for
    // s = 1 ... (r - 1) / 2.  The check points follow the count of pairs,
    // their lines "of n / 2".  False when a check asks to stop.
    template <class Op>
    static bool Pairs(Idx n, Policy& pol, Op op) {
        const int r = MixedRadix(n);
        const Idx m = n / r;
        if (m >= 4 && !K::RevPairs(m, n / 2, pol, op)) return false;
        if (r == 1) return true;
        const int t = Log2(m);
        const CrossTable<Tw>& tab = MixedTables<Tw>::Cross(r, t);
        const bool wide = m >= P::kPoints && tab.mask + 1 >= P::kPoints;
        Idx done = m / 2;  // the count of block 0's last pair
        for (int s = 1; 2 * s < r; ++s) {
            const double* hi = tab.hi[s - 1].data();
            const Idx a0 = s * m, b0 = (r - s + 1) * m;
            auto step = [&](auto type, Idx p) FFTK_INLINE {
                using T = typename decltype(type)::type;
                const typename T::Tw w =
                    T::Twiddles(&tab.lo[2 * (p & tab.mask)], T::LoadHi(&hi[2 * (p >> tab.b)]));
                op(type, a0 + p, b0 - p - T::kPoints, w);
            };
            const bool go = K::Spread(
                done + 1, done + m, 1, 0, "realft: separate and recombine transforms, i = ", n / 2,
                pol, [&](Idx lo, Idx hi) { K::Grouped(lo - done - 1, hi - done, wide, step); });
            if (!go) return false;
            done += m;
        }
        return true;
    }

    // The recombination of every pair (Pairs) of the array at z (0-based).
    template <bool Inv>
    static bool Recombine(E* z, Idx n, Policy& pol) {
        return Pairs(n, pol, [z](auto type, Idx a, Idx b, auto w) FFTK_INLINE {
            using T = typename decltype(type)::type;
            T::template Recombine<Inv>(z + 2 * a, z + 2 * b, w);
        });
    }

    // ---- real transforms

    // The packed spectrum of the 2n reals of data (n = r M complex points,
    // r = 1, 3 or 5), the complex points in the order above, F_0 at index 1
    // and the real F_n at index 2.  For r = 1 it is Kernel::realftrev's.
    static void spectrum(E* data, Idx n, Policy& pol) {
        if (!Complex(data, n, 1, pol)) return;
        if (!Recombine<false>(data + 1, n, pol)) return;
        Pack(data);
    }

    // The inverse of spectrum: n times the 2n reals.
    static void inverse(E* data, Idx n, Policy& pol) {
        if (!Recombine<true>(data + 1, n, pol)) return;
        Unpack(data);
        Complex(data, n, -1, pol);
    }

    // ---- convolutions of 2n reals, in place in x

    // The cyclic convolution of x and y (y left holding its complex
    // transform).
    static void convolve(E* x, E* y, Idx n, Policy& pol) {
        if (!Complex(x, n, 1, pol) || !Complex(y, n, 1, pol)) return;
        if (MultiplyPairs<With::kOperand>(x, y, n, pol)) Complex(x, n, -1, pol);
    }

    // The cyclic convolution of x with the reals whose packed spectrum
    // (spectrum's output) is spec.
    static void convolvespectrum(E* x, const E* spec, Idx n, Policy& pol) {
        if (!Complex(x, n, 1, pol)) return;
        if (MultiplyPairs<With::kSpectrum>(x, spec, n, pol)) Complex(x, n, -1, pol);
    }

    // The cyclic convolution of x with itself.
    static void autoconvolve(E* x, Idx n, Policy& pol) {
        if (!Complex(x, n, 1, pol)) return;
        if (MultiplyPairs<With::kItself>(x, x, n, pol)) Complex(x, n, -1, pol);
    }

    // What the points of x are multiplied by: the transform of another
    // operand, still to be recombined; a packed spectrum, read only; x
    // itself.
    enum class With { kOperand, kSpectrum, kItself };

    // From the complex transforms of x (and y) to the inverse complex
    // transform of the product of their packed spectra, divided by n: the
    // packed pair and the point that pairs with itself first, then pair by
    // pair, in registers, the forward recombination of x (and of y), the
    // products at both points and the inverse recombination.  False after
    // a stop.
    template <With kWith>
    static bool MultiplyPairs(E* x, const E* y, Idx n, Policy& pol) {
        const E scale = E(1) / E(n);
        Pack(x);
        const bool packY = kWith == With::kOperand;
        const E y1 = packY ? y[1] + y[2] : y[1], y2 = packY ? y[1] - y[2] : y[2];
        x[1] = x[1] * y1 * scale;
        x[2] = x[2] * y2 * scale;
        Unpack(x);
        E* zx = x + 1;
        const E* zy = y + 1;
        if (n / MixedRadix(n) >= 2) {
            S a = S::Load(zx + 2);
            a = Product<S, kWith>(a, S::Load(zy + 2), scale);
            a.Store(zx + 2);
        }
        return Pairs(n, pol, [=](auto type, Idx a, Idx b, auto w) FFTK_INLINE {
            using T = typename decltype(type)::type;
            T xa = T::Load(zx + 2 * a), xb = Mirror(T::Load(zx + 2 * b));
            T ya = T::Load(zy + 2 * a), yb = Mirror(T::Load(zy + 2 * b));
            Recombined<false>(xa, xb, w);
            if constexpr (kWith == With::kOperand) Recombined<false>(ya, yb, w);
            xa = Product<T, kWith>(xa, ya, scale);
            xb = Product<T, kWith>(xb, yb, scale);
            Recombined<true>(xa, xb, w);
            xa.Store(zx + 2 * a);
            Mirror(xb).Store(zx + 2 * b);
        });
    }

    // The points of a mirror in the order of the points they pair with,
    // conjugated (and back: the map is its own inverse).
    template <class T>
    static T Mirror(T v) {
        if constexpr (T::kPoints == 1)
            return T{v.re, -v.im};
        else
            return T::Conj(T::Rev(v));
    }

    // The recombination of T::Recombine in registers: a the points, bc
    // their mirrors through Mirror, each part formed by the same
    // operations.
    template <bool Inv, class T>
    static void Recombined(T& a, T& bc, typename T::Tw w) {
        const T h1 = T::Scale(a + bc, T::Splat(0.5));
        const T h2 = T::Scale(T::template MulI<false>(a - bc), T::Splat(Inv ? 0.5 : -0.5));
        const T t = T::template Mul<Inv>(h2, w);
        a = h1 + t;
        bc = h1 - t;
    }

    // a times o (squared for kItself), times scale, as Kernel::Spectra
    // forms it.
    template <class T, With kWith>
    static T Product(T a, T o, E scale) {
        T p;
        if constexpr (kWith == With::kItself) {
            p = T::Sqr(a);
        } else if constexpr (T::kPoints == 1) {
            p = T::template Mul<false>(a, typename T::Tw{o.re, o.im});
        } else {
            p = T::template Mul<false>(a, o.v);
        }
        return T::Scale(p, T::Splat(scale));
    }

    static void Pack(E* data) {
        const E h1r = data[1];
        data[1] = h1r + data[2];
        data[2] = h1r - data[2];
    }
    static void Unpack(E* data) {
        const E h1r = data[1];
        data[1] = E(0.5) * (h1r + data[2]);
        data[2] = E(0.5) * (h1r - data[2]);
    }
};

}  // namespace fftk
