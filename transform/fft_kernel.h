// The transform kernel: complex FFT, transforms of real sequences and FFT
// convolution over 1-based arrays, as one generic implementation.
//
// Kernel<E, I, Tw, Policy> is parameterised by
//   E      the element type of the arrays (float or double),
//   I      the index type of the interface (16-bit or 32-bit signed),
//   Tw     the precision in which twiddle factors are computed (double or
//          long double); they are rounded once to double for use,
//   Policy the reporting policy: Check(text, counter, limit) is called at the
//          check points and returns true when the routine must stop at once;
//          Aborted() tells, after a nested routine returned, whether to stop;
//          Fatal(text) ends the program.  kPolls = false removes the check
//          points entirely.
//
// Conventions (shared by every routine):
//   * arrays are 1-based; complex element k (0-based) of an interleaved array
//     has its real part at index 2k + 1 and its imaginary part at 2k + 2;
//   * four1 with isign = +1 computes X_k = sum_j x_j e^{+2 pi i jk/nn}, with
//     isign = -1 the conjugate transform; nothing is normalised;
//   * realft packs F_0 at index 1 and the real F_n at index 2;
//   * every length is a power of two (not verified).
//
// This header depends on nothing but the standard library (and the compiler's
// vector intrinsics when they are enabled), so that a program can carry the
// kernel without the multi-precision library.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#if defined(__AVX2__) && defined(__FMA__) && !defined(FFTK_NO_SIMD)
#include <immintrin.h>
#define FFTK_AVX2 1
#else
#define FFTK_AVX2 0
#endif
#if FFTK_AVX2 && defined(__AVX512F__)
#define FFTK_AVX512 1
#else
#define FFTK_AVX512 0
#endif

namespace fftk {

using Idx = std::ptrdiff_t;

// Transforms are done in cache-sized blocks of this many complex points (at
// most): every stage whose butterflies stay inside a block runs block by block
// before the larger stages, which run depth-first.  The choice is between
// fewer passes over memory (larger) and staying in the first-level cache
// (smaller).
inline constexpr int kBlockLog = 11;

// Bit reversal swaps tiles of 2^kTileBits x 2^kTileBits complex points, so
// that each cache line is loaded once; shorter arrays use the plain loop.
inline constexpr int kTileBits = 4;

// Counters at the check points are multiples of this.
inline constexpr Idx kPollEvery = 1000;

inline int Log2(Idx n) {
    int t = 0;
    while ((Idx(1) << t) < n) ++t;
    return t;
}

inline std::uint32_t ReverseBits(std::uint32_t v, int bits) {
    std::uint32_t r = 0;
    for (int b = 0; b < bits; ++b) {
        r = (r << 1) | (v & 1u);
        v >>= 1;
    }
    return r;
}

// ------------------------------------------------------------------ twiddles
// exp(+2 pi i j / 2^p), evaluated in Tw precision and rounded once to double.
template <class Tw>
inline void Twiddle(Idx j, int p, double* out) {
    const Tw pi = std::acos(Tw(-1));
    const Tw a = Tw(2) * pi * Tw(j) / Tw(std::ldexp(1.0, p));
    out[0] = double(std::cos(a));
    out[1] = double(std::sin(a));
}

// The twiddles of a transform of m = 2^p points, exp(2 pi i j/m) for
// 0 <= j < m, as the product of two factors hi[j >> lb] * lo[j & (2^lb - 1)],
// each rounded once from Tw precision.  Size O(sqrt m); error about one unit
// in the last place, and no error accumulates along j.
template <class Tw>
struct SplitTable {
    int lb = 0;
    Idx mask = 0;
    std::vector<double> hi, lo;  // interleaved complex

    explicit SplitTable(int p) {
        lb = (p + 1) / 2;
        mask = (Idx(1) << lb) - 1;
        const Idx nlo = Idx(1) << lb, nhi = (Idx(1) << p) >> lb;
        lo.resize(2 * nlo);
        hi.resize(2 * (nhi > 0 ? nhi : 1));
        for (Idx b = 0; b < nlo; ++b) Twiddle<Tw>(b, p, &lo[2 * b]);
        for (Idx a = 0; a < nhi; ++a) Twiddle<Tw>(a << lb, p, &hi[2 * a]);
    }

    void At(Idx j, double& re, double& im) const {
        const double* h = &hi[2 * (j >> lb)];
        const double* l = &lo[2 * (j & mask)];
        re = h[0] * l[0] - h[1] * l[1];
        im = h[0] * l[1] + h[1] * l[0];
    }
};

// The twiddles of a radix-4 level beyond the block size, m = 2^p points and
// q = m/4 butterflies: for r = 1, 2, 3 the factor w^{rj} of butterfly j
// (w = exp(2 pi i/m)) is hi[r][j >> lb] * lo[r][j & (2^lb - 1)] with
// hi[r][a] = w^{r a 2^lb} and lo[r][b] = w^{rb}, each rounded once from Tw
// precision.  Over a run of 2^lb consecutive butterflies the three hi
// factors stay fixed and the lo factors are contiguous, so the twiddles are
// formed two at a time in vector registers.  Size O(sqrt m).
template <class Tw>
struct CombineTable {
    int lb = 0;
    Idx nlo = 0, nhi = 0;
    std::vector<double> hi[3], lo[3];  // interleaved complex

    explicit CombineTable(int p) {
        const Idx q = (Idx(1) << p) / 4;
        lb = (p - 1) / 2;
        if (lb < 1) lb = 1;
        nlo = Idx(1) << lb;
        if (nlo > q) nlo = q;
        nhi = q / nlo;
        for (int r = 0; r < 3; ++r) {
            lo[r].resize(2 * nlo);
            hi[r].resize(2 * nhi);
            for (Idx b = 0; b < nlo; ++b) Twiddle<Tw>((r + 1) * b, p, &lo[r][2 * b]);
            for (Idx a = 0; a < nhi; ++a) Twiddle<Tw>((r + 1) * (a * nlo), p, &hi[r][2 * a]);
        }
    }
};

// The twiddles of the recombination of a real transform whose n = 2^t
// complex points lie in bit-reversed order.  Position p = 2^j + x (j >= 1,
// x < 2^(j-1)) holds point k = rev_t(p); with x = xh 2^b + xl (xl < 2^b),
// k = 2^(t-1-j) + rev_(t-b)(xh) + 2^(t-b) rev_b(xl), so that w^k, w =
// exp(2 pi i / 2n), is hi[first[j] + xh] * lo[xl] with hi = w^(2^(t-1-j) +
// rev_(t-b)(xh)) and lo = w^(2^(t-b) rev_b(xl)), each rounded once from Tw
// precision, as in SplitTable.  Over a run of 2^b positions the hi factor
// stays fixed and the lo factors are contiguous.  Size O(sqrt n).
template <class Tw>
struct RevTable {
    int b = 0;
    Idx mask = 0;
    std::vector<Idx> first;    // index into hi of block j's first factor
    std::vector<double> hi, lo;  // interleaved complex

    explicit RevTable(int t) {
        b = t > 2 ? (t - 1) / 2 : 1;
        mask = (Idx(1) << b) - 1;
        const int p = t + 1;  // w is a 2^(t+1)-th root of unity
        lo.resize(2 * (Idx(1) << b));
        for (Idx xl = 0; xl <= mask; ++xl)
            Twiddle<Tw>(Idx(ReverseBits(std::uint32_t(xl), b)) << (t - b), p, &lo[2 * xl]);
        first.assign(t > 0 ? t : 1, 0);
        Idx count = 0;
        for (int j = 1; j < t; ++j) {
            first[j] = count;
            const Idx half = Idx(1) << (j - 1);
            count += half > mask ? half >> b : 1;
        }
        hi.resize(2 * (count > 0 ? count : 1));
        for (int j = 1; j < t; ++j) {
            const Idx half = Idx(1) << (j - 1);
            const Idx nh = half > mask ? half >> b : 1;
            for (Idx xh = 0; xh < nh; ++xh) {
                const Idx k = (Idx(1) << (t - 1 - j)) + Idx(ReverseBits(std::uint32_t(xh), t - b));
                Twiddle<Tw>(k, p, &hi[2 * (first[j] + xh)]);
            }
        }
    }

    // w^k of the point at position 2^j + x.
    void At(int j, Idx x, double& re, double& im) const {
        const double* h = &hi[2 * (first[j] + (x >> b))];
        const double* l = &lo[2 * (x & mask)];
        re = h[0] * l[0] - h[1] * l[1];
        im = h[0] * l[1] + h[1] * l[0];
    }
};

// Tables of the radix-4 butterflies of a level that combines four blocks of
// q points into one of m = 4q points: t1[j] = w^j, t2[j] = w^{2j},
// t3[j] = w^{3j} for w = exp(2 pi i/m), j < q, each rounded directly from Tw.
// Only built for the levels inside a block, so the total stays small.
struct LevelTable {
    std::vector<double> t1, t2, t3;  // interleaved complex
};

template <class Tw>
struct Tables {
    static const SplitTable<Tw>& Split(int p) {
        static std::unique_ptr<SplitTable<Tw>> cache[64];
        if (!cache[p]) cache[p] = std::make_unique<SplitTable<Tw>>(p);
        return *cache[p];
    }

    static const RevTable<Tw>& Rev(int t) {
        static std::unique_ptr<RevTable<Tw>> cache[64];
        if (!cache[t]) cache[t] = std::make_unique<RevTable<Tw>>(t);
        return *cache[t];
    }

    static const CombineTable<Tw>& Combine(int p) {
        static std::unique_ptr<CombineTable<Tw>> cache[64];
        if (!cache[p]) cache[p] = std::make_unique<CombineTable<Tw>>(p);
        return *cache[p];
    }

    static const LevelTable& Level(int p) {
        static std::unique_ptr<LevelTable> cache[kBlockLog + 1];
        if (!cache[p]) {
            auto t = std::make_unique<LevelTable>();
            const Idx q = (Idx(1) << p) / 4;
            t->t1.resize(2 * q);
            t->t2.resize(2 * q);
            t->t3.resize(2 * q);
            for (Idx j = 0; j < q; ++j) {
                Twiddle<Tw>(j, p, &t->t1[2 * j]);
                Twiddle<Tw>(2 * j, p, &t->t2[2 * j]);
                Twiddle<Tw>(3 * j, p, &t->t3[2 * j]);
            }
            cache[p] = std::move(t);
        }
        return *cache[p];
    }
};

// ------------------------------------------------------- complex arithmetic
// One complex element in scalar registers; twiddles are doubles, products are
// formed in double and rounded to the element type.
template <class E>
struct Scalar {
    static constexpr int W = 1;
    E re, im;
    static Scalar Load(const E* p) { return {p[0], p[1]}; }
    void Store(E* p) const {
        p[0] = re;
        p[1] = im;
    }
    friend Scalar operator+(Scalar a, Scalar b) { return {E(a.re + b.re), E(a.im + b.im)}; }
    friend Scalar operator-(Scalar a, Scalar b) { return {E(a.re - b.re), E(a.im - b.im)}; }
    template <bool Conj>
    static Scalar Mul(Scalar a, const double* w) {
        const double wi = Conj ? -w[1] : w[1];
        return {E(a.re * w[0] - a.im * wi), E(a.im * w[0] + a.re * wi)};
    }
    // a * (+i) when Neg is false, a * (-i) when it is true.
    template <bool Neg>
    static Scalar MulI(Scalar a) {
        if (Neg) return {a.im, E(-a.re)};
        return {E(-a.im), a.re};
    }
};

#if FFTK_AVX2
// Two complex doubles in one AVX register: (re0, im0, re1, im1).
struct Avx {
    static constexpr int W = 2;
    __m256d v;
    static Avx Load(const double* p) { return {_mm256_loadu_pd(p)}; }
    void Store(double* p) const { _mm256_storeu_pd(p, v); }
    friend Avx operator+(Avx a, Avx b) { return {_mm256_add_pd(a.v, b.v)}; }
    friend Avx operator-(Avx a, Avx b) { return {_mm256_sub_pd(a.v, b.v)}; }
    template <bool Conj>
    static Avx Mul(Avx a, const double* w) {
        return Mul<Conj>(a, _mm256_loadu_pd(w));
    }
    // a times the two complex factors in wv (conjugated when Conj is true).
    template <bool Conj>
    static Avx Mul(Avx a, __m256d wv) {
        const __m256d wr = _mm256_movedup_pd(wv);
        const __m256d wi = _mm256_permute_pd(wv, 0xF);
        const __m256d sw = _mm256_permute_pd(a.v, 0x5);
        if (Conj) return {_mm256_fmsubadd_pd(a.v, wr, _mm256_mul_pd(sw, wi))};
        return {_mm256_fmaddsub_pd(a.v, wr, _mm256_mul_pd(sw, wi))};
    }
    template <bool Neg>
    static Avx MulI(Avx a) {
        const __m256d sw = _mm256_permute_pd(a.v, 0x5);
        const __m256d mask = Neg ? _mm256_set_pd(-0.0, 0.0, -0.0, 0.0)
                                 : _mm256_set_pd(0.0, -0.0, 0.0, -0.0);
        return {_mm256_xor_pd(sw, mask)};
    }
};
template <class E>
struct Wide {
    using type = Scalar<E>;
};
template <>
struct Wide<double> {
    using type = Avx;
};
#else
template <class E>
struct Wide {
    using type = Scalar<E>;
};
#endif

// One radix-4 decimation-in-time butterfly: two radix-2 stages fused.  The
// four inputs are transforms of q points (in the order the bit reversal
// left them); the outputs form the transform of 4q points.  w1 = w^j goes with
// the third input, w2 = w^{2j} with the second, w3 = w^{3j} with the fourth.
template <class C, bool Inv, class E>
inline void Bfly4(E* a0, E* a1, E* a2, E* a3, const double* w1, const double* w2,
                  const double* w3) {
    const C x0 = C::Load(a0);
    const C x1 = C::template Mul<Inv>(C::Load(a1), w2);
    const C x2 = C::template Mul<Inv>(C::Load(a2), w1);
    const C x3 = C::template Mul<Inv>(C::Load(a3), w3);
    const C b0 = x0 + x1, b1 = x0 - x1, s = x2 + x3;
    const C d = C::template MulI<Inv>(x2 - x3);
    (b0 + s).Store(a0);
    (b1 + d).Store(a1);
    (b0 - s).Store(a2);
    (b1 - d).Store(a3);
}

// The transpose of Bfly4: the four points combined first, then the second,
// third and fourth outputs multiplied by w2, w1 and w3.  The transform is
// symmetric, so running the transposed stages in the reverse order gives
// the transform with its output in bit-reversed order, from inputs in
// natural order (decimation in frequency), and needs no bit reversal.
template <class C, bool Inv, class E>
inline void Bfly4T(E* a0, E* a1, E* a2, E* a3, const double* w1, const double* w2,
                   const double* w3) {
    const C x0 = C::Load(a0), x1 = C::Load(a1), x2 = C::Load(a2), x3 = C::Load(a3);
    const C p = x0 + x2, m = x0 - x2, q = x1 + x3;
    const C r = C::template MulI<Inv>(x1 - x3);
    (p + q).Store(a0);
    C::template Mul<Inv>(p - q, w2).Store(a1);
    C::template Mul<Inv>(m + r, w1).Store(a2);
    C::template Mul<Inv>(m - r, w3).Store(a3);
}

#if FFTK_AVX2
// Bfly4 on two adjacent butterflies whose twiddles are held in registers.
template <bool Inv>
inline void Bfly4(double* a0, double* a1, double* a2, double* a3, __m256d w1, __m256d w2,
                  __m256d w3) {
    const Avx x0 = Avx::Load(a0);
    const Avx x1 = Avx::Mul<Inv>(Avx::Load(a1), w2);
    const Avx x2 = Avx::Mul<Inv>(Avx::Load(a2), w1);
    const Avx x3 = Avx::Mul<Inv>(Avx::Load(a3), w3);
    const Avx b0 = x0 + x1, b1 = x0 - x1, s = x2 + x3;
    const Avx d = Avx::MulI<Inv>(x2 - x3);
    (b0 + s).Store(a0);
    (b1 + d).Store(a1);
    (b0 - s).Store(a2);
    (b1 - d).Store(a3);
}

template <bool Inv>
inline void Bfly4T(double* a0, double* a1, double* a2, double* a3, __m256d w1, __m256d w2,
                   __m256d w3) {
    const Avx x0 = Avx::Load(a0), x1 = Avx::Load(a1), x2 = Avx::Load(a2), x3 = Avx::Load(a3);
    const Avx p = x0 + x2, m = x0 - x2, q = x1 + x3;
    const Avx r = Avx::MulI<Inv>(x1 - x3);
    (p + q).Store(a0);
    Avx::Mul<Inv>(p - q, w2).Store(a1);
    Avx::Mul<Inv>(m + r, w1).Store(a2);
    Avx::Mul<Inv>(m - r, w3).Store(a3);
}

// The two complex products lo[0] * h and lo[1] * h, with h = (hr, hi)
// repeated in both halves of hv.
inline __m256d TwiddlePair(const double* lo, __m256d hv) {
    return Avx::Mul<false>(Avx::Load(lo), hv).v;
}
#endif

// ------------------------------------------------- lanes of the single passes
// The passes that walk an array once (the recombination of a real
// transform, the products of spectra) on W complex doubles per register.
// Every operation rounds as its scalar counterpart does: a complex product
// is one multiplication and one fma per part, sums and differences one
// rounding each, and the scaling by 1/2 is exact.
#if FFTK_AVX2
struct Lanes2 {
    static constexpr int W = 2;
    using V = __m256d;
    static V Load(const double* p) { return _mm256_loadu_pd(p); }
    static void Store(double* p, V v) { _mm256_storeu_pd(p, v); }
    static V Set1(double x) { return _mm256_set1_pd(x); }
    static V Add(V a, V b) { return _mm256_add_pd(a, b); }
    static V Sub(V a, V b) { return _mm256_sub_pd(a, b); }
    static V Scale(V a, V s) { return _mm256_mul_pd(a, s); }
    // The complex points in reverse order.
    static V Rev(V a) { return _mm256_permute2f128_pd(a, a, 0x01); }
    static V Conj(V a) { return _mm256_xor_pd(a, _mm256_set_pd(-0.0, 0.0, -0.0, 0.0)); }
    static V MulI(V a) { return Avx::MulI<false>(Avx{a}).v; }
    // a * w, or a * conj(w) when Conj is true.
    template <bool Conj>
    static V Mul(V a, V w) {
        return Avx::Mul<Conj>(Avx{a}, w).v;
    }
    // The squares (re^2 - im^2, (2 im) re): the real parts as in a complex
    // product, the imaginary parts as one rounded product of 2 im and re.
    static V Sqr(V a) {
        const V re = _mm256_movedup_pd(a), im = _mm256_permute_pd(a, 0xF);
        const V twice = _mm256_blend_pd(a, _mm256_add_pd(a, a), 0xA);   // (re, 2 im)
        const V imOrZero = _mm256_blend_pd(im, _mm256_setzero_pd(), 0xA);  // (im, 0)
        return _mm256_fmaddsub_pd(twice, re, _mm256_mul_pd(imOrZero, im));
    }
    // lo[0 .. W) * h, with h the complex number at hp.
    static V Twiddles(const double* lo, const double* hp) {
        return TwiddlePair(lo, _mm256_broadcast_pd(reinterpret_cast<const __m128d*>(hp)));
    }
};
#endif

#if FFTK_AVX512
struct Lanes4 {
    static constexpr int W = 4;
    using V = __m512d;
    static V Load(const double* p) { return _mm512_loadu_pd(p); }
    static void Store(double* p, V v) { _mm512_storeu_pd(p, v); }
    static V Set1(double x) { return _mm512_set1_pd(x); }
    static V Add(V a, V b) { return _mm512_add_pd(a, b); }
    static V Sub(V a, V b) { return _mm512_sub_pd(a, b); }
    static V Scale(V a, V s) { return _mm512_mul_pd(a, s); }
    // The permutes are written in their masked forms, all lanes selected:
    // the plain forms start from an undefined register, which GCC 12 takes
    // for a read of an uninitialised value.
    static V Rev(V a) { return _mm512_mask_shuffle_f64x2(a, 0xFF, a, a, 0x1B); }
    static V Swap(V a) { return _mm512_mask_permute_pd(a, 0xFF, a, 0x55); }
    static V Neg(V a, __mmask8 m) { return _mm512_mask_sub_pd(a, m, _mm512_setzero_pd(), a); }
    static V Conj(V a) { return Neg(a, 0xAA); }
    static V MulI(V a) { return Neg(Swap(a), 0x55); }
    template <bool Conj>
    static V Mul(V a, V w) {
        const V wr = _mm512_mask_movedup_pd(w, 0xFF, w);
        const V wi = _mm512_mask_permute_pd(w, 0xFF, w, 0xFF);
        const V sw = Swap(a);
        if (Conj) return _mm512_fmsubadd_pd(a, wr, _mm512_mul_pd(sw, wi));
        return _mm512_fmaddsub_pd(a, wr, _mm512_mul_pd(sw, wi));
    }
    static V Sqr(V a) {
        const V re = _mm512_mask_movedup_pd(a, 0xFF, a);
        const V im = _mm512_mask_permute_pd(a, 0xFF, a, 0xFF);
        const V twice = _mm512_mask_add_pd(a, 0xAA, a, a);         // (re, 2 im)
        const V imOrZero = _mm512_maskz_mov_pd(0x55, im);         // (im, 0)
        return _mm512_fmaddsub_pd(twice, re, _mm512_mul_pd(imOrZero, im));
    }
    static V Twiddles(const double* lo, const double* hp) {
        const V h = _mm512_set_pd(hp[1], hp[0], hp[1], hp[0], hp[1], hp[0], hp[1], hp[0]);
        return Mul<false>(Load(lo), h);
    }
};
using PassLanes = Lanes4;
#elif FFTK_AVX2
using PassLanes = Lanes2;
#endif

// ---------------------------------------------------------------- the kernel
template <class E, class I, class Tw, class Policy>
struct Kernel {
    using C = typename Wide<E>::type;

    // ---- bit reversal: complex element k moves to the bit-reversed k.
    // Check points where (i + 1) of the real index i = 2k + 1 is a multiple
    // of 1000, that is after every 500 complex elements.
    static bool BitReverse(E* p, Idx nn, Policy& pol) {
        const long long n = 2LL * nn;
        const int t = Log2(nn);
        const Idx half = kPollEvery / 2;
        if (t < 2 * kTileBits) {
            // Short arrays: a cached list of the pairs to exchange.
            const std::vector<std::uint32_t>& pairs = SwapList(t);
            Idx nextPoll = half;
            for (std::size_t k = 0; k < pairs.size(); k += 2) {
                const Idx i = pairs[k], j = pairs[k + 1];
                const E r = p[2 * i], m = p[2 * i + 1];
                p[2 * i] = p[2 * j];
                p[2 * i + 1] = p[2 * j + 1];
                p[2 * j] = r;
                p[2 * j + 1] = m;
                if (Policy::kPolls && i + 1 >= nextPoll) {
                    const Idx mark = (i + 1) / half * half;
                    nextPoll = mark + half;
                    if (pol.Check("four1: bit-reversal section, i = ", 2LL * mark, n))
                        return false;
                }
            }
            return true;
        }
        // Index bits (a, b, c) with a and c of kTileBits bits go to
        // (rev c, rev b, rev a): the tile of middle b and the tile of middle
        // rev b exchange, each transposed with reversed rows and columns.
        // Both tiles pass through local buffers, so every row is read and
        // written whole (rows lie a power of two apart and would otherwise
        // evict each other from the cache).
        constexpr int s = kTileBits;
        constexpr Idx T = Idx(1) << s;
        const int mb = t - 2 * s, hs = t - s;
        alignas(64) E bufA[2 * T * T], bufB[2 * T * T];
        Idx rev[T];
        for (Idx k = 0; k < T; ++k) rev[k] = ReverseBits(std::uint32_t(k), s);
        // The row copies are written out as fixed-size register moves: as a
        // plain loop the compiler turns each into a library call.
        auto load = [&](Idx mid, E* buf) {
            for (Idx a = 0; a < T; ++a) {
                const E* src = p + 2 * ((a << hs) | (mid << s));
                CopyRow<2 * T>(src, buf + 2 * T * a);
            }
        };
        auto store = [&](Idx mid, const E* buf) {
            for (Idx r = 0; r < T; ++r) {
                E* dst = p + 2 * ((r << hs) | (mid << s));
                const E* col = buf + 2 * rev[r];
                for (Idx k = 0; k < T; ++k) {
                    dst[2 * k] = col[2 * T * rev[k]];
                    dst[2 * k + 1] = col[2 * T * rev[k] + 1];
                }
            }
        };
        // The rows of a tile lie far apart and miss the cache: those of the
        // pair after next are requested ahead.
        auto prefetch = [&](Idx mid) {
            for (Idx a = 0; a < T; ++a) {
                const char* row = reinterpret_cast<const char*>(p + 2 * ((a << hs) | (mid << s)));
                for (std::size_t c = 0; c < 2 * T * sizeof(E); c += 64) __builtin_prefetch(row + c, 1);
            }
        };
        constexpr Idx kAhead = 2;
        Idx done = 0, nextPoll = half;
        for (Idx b = 0; b < (Idx(1) << mb); ++b) {
            const Idx br = ReverseBits(std::uint32_t(b), mb);
            if (b + kAhead < (Idx(1) << mb)) {
                const Idx bn = b + kAhead, bnr = ReverseBits(std::uint32_t(bn), mb);
                if (bnr >= bn) {
                    prefetch(bn);
                    prefetch(bnr);
                }
            }
            if (br > b) {
                load(b, bufA);
                load(br, bufB);
                store(br, bufA);
                store(b, bufB);
            } else if (br == b) {
                load(b, bufA);
                store(b, bufA);
            }
            done += T * T;
            if (Policy::kPolls && done >= nextPoll) {
                const Idx mark = done / half * half;
                nextPoll = mark + half;
                if (pol.Check("four1: bit-reversal section, i = ", 2LL * mark, n)) return false;
            }
        }
        return true;
    }

    template <Idx K>
    static void CopyRow(const E* src, E* dst) {
#if FFTK_AVX2
        if constexpr (sizeof(E) == 8 && K % 4 == 0) {
            for (Idx c = 0; c < K; c += 4)
                _mm256_storeu_pd(reinterpret_cast<double*>(dst) + c,
                                 _mm256_loadu_pd(reinterpret_cast<const double*>(src) + c));
            return;
        }
#endif
        E tmp[K];
        for (Idx c = 0; c < K; ++c) tmp[c] = src[c];
        for (Idx c = 0; c < K; ++c) dst[c] = tmp[c];
    }

    // The exchanges of the bit reversal of 2^t points, i < rev(i), in
    // ascending i; only used for short transforms.
    static const std::vector<std::uint32_t>& SwapList(int t) {
        static std::unique_ptr<std::vector<std::uint32_t>> cache[2 * kTileBits];
        if (!cache[t]) {
            auto v = std::make_unique<std::vector<std::uint32_t>>();
            for (std::uint32_t i = 0; i < (1u << t); ++i) {
                const std::uint32_t j = ReverseBits(i, t);
                if (i < j) {
                    v->push_back(i);
                    v->push_back(j);
                }
            }
            cache[t] = std::move(v);
        }
        return *cache[t];
    }

    // ---- butterfly stages, after the bit reversal.
    template <bool Inv>
    struct Stages {
        E* p;
        Idx nn;
        Idx L;   // block size in complex points
        int s0;  // 2 when log2 nn is odd: a radix-2 stage comes first
        Policy& pol;

        bool Last(Idx base, Idx m) const { return base + m == nn; }

        bool StageDone(Idx m) {
            return pol.Check("four1: istep = ", 2LL * m, 2LL * nn);
        }

        // Stages of one block of L points starting at complex index base.
        void Block(Idx base) {
            E* b = p + 2 * base;
            Idx q;
            if (s0 == 2) {
                for (Idx k = 0; k < L; k += 2) {
                    E* x = b + 2 * k;
                    const E r0 = x[0], i0 = x[1];
                    x[0] = r0 + x[2];
                    x[1] = i0 + x[3];
                    x[2] = r0 - x[2];
                    x[3] = i0 - x[3];
                }
                q = 2;
            } else {
                for (Idx k = 0; k + 4 <= L; k += 4) {
                    E* x = b + 2 * k;
                    using S = Scalar<E>;
                    const S x0 = S::Load(x), x1 = S::Load(x + 2), x2 = S::Load(x + 4),
                            x3 = S::Load(x + 6);
                    // All twiddles of the first two stages are 1 and +-i.
                    const S c0 = x0 + x1, c1 = x0 - x1, c2 = x2 + x3;
                    const S d = S::template MulI<Inv>(x2 - x3);
                    (c0 + c2).Store(x);
                    (c1 + d).Store(x + 2);
                    (c0 - c2).Store(x + 4);
                    (c1 - d).Store(x + 6);
                }
                q = 4;
            }
            for (; 4 * q <= L; q *= 4) {
                const LevelTable& tab = Tables<Tw>::Level(Log2(4 * q));
                for (Idx k = 0; k < L; k += 4 * q) {
                    E* x = b + 2 * k;
                    for (Idx j = 0; j < q; j += C::W)
                        Bfly4<C, Inv>(x + 2 * j, x + 2 * (j + q), x + 2 * (j + 2 * q),
                                      x + 2 * (j + 3 * q), &tab.t1[2 * j], &tab.t2[2 * j],
                                      &tab.t3[2 * j]);
                }
            }
        }

        // The two stages that combine the four quarters of a block of m
        // points beyond the block size (transposed when kT: the same
        // twiddles into the transposed butterflies); twiddles from the split
        // table, built a chunk at a time.
        template <bool kT>
        void Combine(Idx base, Idx m) {
#if FFTK_AVX2
            if constexpr (C::W == 2) {
                CombineWide<kT>(base, m);
                return;
            }
#endif
            const Idx q = m / 4;
            const SplitTable<Tw>& tab = Tables<Tw>::Split(Log2(m));
            constexpr Idx kChunk = 64;
            alignas(32) double w1[2 * kChunk], w2[2 * kChunk], w3[2 * kChunk];
            E* x = p + 2 * base;
            for (Idx j0 = 0; j0 < q; j0 += kChunk) {
                const Idx len = q - j0 < kChunk ? q - j0 : kChunk;
                for (Idx j = 0; j < len; ++j) {
                    tab.At(j0 + j, w1[2 * j], w1[2 * j + 1]);
                    tab.At(2 * (j0 + j), w2[2 * j], w2[2 * j + 1]);
                    tab.At(3 * (j0 + j), w3[2 * j], w3[2 * j + 1]);
                }
                for (Idx j = 0; j < len; j += C::W) {
                    const Idx k = j0 + j;
                    E* x0 = x + 2 * k;
                    E* x1 = x + 2 * (k + q);
                    E* x2 = x + 2 * (k + 2 * q);
                    E* x3 = x + 2 * (k + 3 * q);
                    if constexpr (kT) {
                        Bfly4T<C, Inv>(x0, x1, x2, x3, &w1[2 * j], &w2[2 * j], &w3[2 * j]);
                    } else {
                        Bfly4<C, Inv>(x0, x1, x2, x3, &w1[2 * j], &w2[2 * j], &w3[2 * j]);
                    }
                }
            }
        }

#if FFTK_AVX2
        // Combine of double elements: twiddles from the level's CombineTable,
        // formed in registers right before their butterflies.
        template <bool kT>
        void CombineWide(Idx base, Idx m) {
            const Idx q = m / 4;
            const CombineTable<Tw>& tab = Tables<Tw>::Combine(Log2(m));
            double* x0 = p + 2 * base;
            double* x1 = x0 + 2 * q;
            double* x2 = x1 + 2 * q;
            double* x3 = x2 + 2 * q;
            const double* l1 = tab.lo[0].data();
            const double* l2 = tab.lo[1].data();
            const double* l3 = tab.lo[2].data();
            for (Idx a = 0; a < tab.nhi; ++a) {
                const __m256d h1 = _mm256_broadcast_pd(
                    reinterpret_cast<const __m128d*>(&tab.hi[0][2 * a]));
                const __m256d h2 = _mm256_broadcast_pd(
                    reinterpret_cast<const __m128d*>(&tab.hi[1][2 * a]));
                const __m256d h3 = _mm256_broadcast_pd(
                    reinterpret_cast<const __m128d*>(&tab.hi[2][2 * a]));
                const Idx j0 = a * tab.nlo;
                for (Idx b = 0; b < tab.nlo; b += 2) {
                    const Idx k = 2 * (j0 + b);
                    if constexpr (kT) {
                        Bfly4T<Inv>(x0 + k, x1 + k, x2 + k, x3 + k, TwiddlePair(l1 + 2 * b, h1),
                                    TwiddlePair(l2 + 2 * b, h2), TwiddlePair(l3 + 2 * b, h3));
                    } else {
                        Bfly4<Inv>(x0 + k, x1 + k, x2 + k, x3 + k, TwiddlePair(l1 + 2 * b, h1),
                                   TwiddlePair(l2 + 2 * b, h2), TwiddlePair(l3 + 2 * b, h3));
                    }
                }
            }
        }
#endif

        // Block, transposed: its levels from the largest down, then the
        // first stage (both first stages are their own transposes but for
        // the places of +-i).
        void BlockT(Idx base) {
            E* b = p + 2 * base;
            const Idx q0 = s0 == 2 ? 2 : 4;
            Idx top = q0;
            while (4 * top <= L) top *= 4;
            for (Idx q = top / 4; q >= q0; q /= 4) {
                const LevelTable& tab = Tables<Tw>::Level(Log2(4 * q));
                for (Idx k = 0; k < L; k += 4 * q) {
                    E* x = b + 2 * k;
                    for (Idx j = 0; j < q; j += C::W)
                        Bfly4T<C, Inv>(x + 2 * j, x + 2 * (j + q), x + 2 * (j + 2 * q),
                                       x + 2 * (j + 3 * q), &tab.t1[2 * j], &tab.t2[2 * j],
                                       &tab.t3[2 * j]);
                }
            }
            if (s0 == 2) {
                for (Idx k = 0; k < L; k += 2) {
                    E* x = b + 2 * k;
                    const E r0 = x[0], i0 = x[1];
                    x[0] = r0 + x[2];
                    x[1] = i0 + x[3];
                    x[2] = r0 - x[2];
                    x[3] = i0 - x[3];
                }
            } else {
                for (Idx k = 0; k + 4 <= L; k += 4) {
                    E* x = b + 2 * k;
                    using S = Scalar<E>;
                    const S x0 = S::Load(x), x1 = S::Load(x + 2), x2 = S::Load(x + 4),
                            x3 = S::Load(x + 6);
                    const S pp = x0 + x2, m = x0 - x2, q = x1 + x3;
                    const S r = S::template MulI<Inv>(x1 - x3);
                    (pp + q).Store(x);
                    (pp - q).Store(x + 2);
                    (m + r).Store(x + 4);
                    (m - r).Store(x + 6);
                }
            }
        }

        // Run, transposed: the stages that join the four quarters first,
        // then the quarters.  The check after each level comes where the
        // last block of the level ends, as in Run.
        bool RunT(Idx base, Idx m) {
            if (m == L) {
                BlockT(base);
                if (Policy::kPolls && Last(base, m) && StageDone(m)) return false;
                return true;
            }
            Combine<true>(base, m);
            if (Policy::kPolls && Last(base, m) && StageDone(m)) return false;
            for (int k = 0; k < 4; ++k)
                if (!RunT(base + k * (m / 4), m / 4)) return false;
            return true;
        }

        // Depth-first: the four quarters, then the two stages that join them.
        bool Run(Idx base, Idx m) {
            if (m == L) {
                Block(base);
                if (Policy::kPolls && Last(base, m) && StageDone(m)) return false;
                return true;
            }
            for (int k = 0; k < 4; ++k)
                if (!Run(base + k * (m / 4), m / 4)) return false;
            Combine<false>(base, m);
            if (Policy::kPolls && Last(base, m) && StageDone(m)) return false;
            return true;
        }
    };

    // In-place complex transform of nn points (2 nn reals at data[1...]).
    static void four1(E* data, Idx nn, int isign, Policy& pol) {
        if (nn < 2) return;
        E* p = data + 1;
        if (!BitReverse(p, nn, pol)) return;
        const int t = Log2(nn);
        const int s0 = (t % 2) ? 2 : 1;
        Idx L = s0;
        while (L * 4 <= nn && Log2(L * 4) <= kBlockLog) L *= 4;
        if (isign < 0) {
            Stages<true> st{p, nn, L, s0, pol};
            st.Run(0, nn);
        } else {
            Stages<false> st{p, nn, L, s0, pol};
            st.Run(0, nn);
        }
    }

    // four1 without the bit reversal, for convolutions: isign = +1 leaves
    // the transform in bit-reversed order (the transposed stages in reverse
    // order), isign = -1 takes its input in that order.
    static void four1rev(E* data, Idx nn, int isign, Policy& pol) {
        if (nn < 2) return;
        E* p = data + 1;
        const int t = Log2(nn);
        const int s0 = (t % 2) ? 2 : 1;
        Idx L = s0;
        while (L * 4 <= nn && Log2(L * 4) <= kBlockLog) L *= 4;
        if (isign < 0) {
            Stages<true> st{p, nn, L, s0, pol};
            st.Run(0, nn);
        } else {
            Stages<false> st{p, nn, L, s0, pol};
            st.RunT(0, nn);
        }
    }

    // Runs body(lo, hi) over [first, last] in chunks that end where the
    // counter map(i) is a multiple of 1000, calling the check after each
    // such chunk.  Returns false when the check asks to stop.
    template <class Body, class Count>
    static bool Chunked(Idx first, Idx last, Idx step, Count count, const char* text,
                        long long limit, Policy& pol, Body body) {
        if (!Policy::kPolls) {
            body(first, last);
            return true;
        }
        Idx i = first;
        while (i <= last) {
            // Next index whose counter is a multiple of 1000.
            Idx stop = i;
            while (stop <= last && count(stop) % kPollEvery != 0) stop += step;
            if (stop > last) {
                body(i, last);
                return true;
            }
            body(i, stop);
            if (pol.Check(text, count(stop), limit)) return false;
            i = stop + step;
        }
        return true;
    }

    // Transforms of two real sequences of n points by one complex transform.
    static void twofft(const E* data1, const E* data2, E* fft1, E* fft2, Idx n, Policy& pol) {
        if (n < 1) return;
        const bool go = Chunked(
            1, n, 1, [](Idx j) { return j; },
            "twoft: Pack the 2 real arrays into 1 complex array, j = ", n, pol,
            [&](Idx lo, Idx hi) {
                for (Idx j = lo; j <= hi; ++j) {
                    fft1[2 * j - 1] = data1[j];
                    fft1[2 * j] = data2[j];
                }
            });
        if (!go) return;
        four1(fft1, n, 1, pol);
        if (pol.Aborted()) return;
        const Idx nn2 = 2 + n + n, nn3 = nn2 + 1;
        fft2[1] = fft1[2];
        fft1[2] = fft2[2] = E(0);
        Chunked(
            3, n + 1, 2, [](Idx j) { return j + 1; }, "twoft: Separate the two transforms, j = ",
            n, pol, [&](Idx lo, Idx hi) {
                for (Idx j = lo; j <= hi; j += 2) {
                    const E rep = E(0.5) * (fft1[j] + fft1[nn2 - j]);
                    const E rem = E(0.5) * (fft1[j] - fft1[nn2 - j]);
                    const E aip = E(0.5) * (fft1[j + 1] + fft1[nn3 - j]);
                    const E aim = E(0.5) * (fft1[j + 1] - fft1[nn3 - j]);
                    fft1[j] = rep;
                    fft1[j + 1] = aim;
                    fft1[nn2 - j] = rep;
                    fft1[nn3 - j] = -aim;
                    fft2[j] = aip;
                    fft2[j + 1] = -rem;
                    fft2[nn2 - j] = aip;
                    fft2[nn3 - j] = rem;
                }
            });
    }

    // Pairs k, n - k of a transform of n complex points recombined into (or
    // back from) the packed transform of 2n reals.
    static bool Recombine(E* data, Idx n, bool inverse, Policy& pol) {
        const E c1 = E(0.5), c2 = inverse ? E(0.5) : E(-0.5);
        const Idx np3 = 2 * n + 3;
        const SplitTable<Tw>* tab = n >= 4 ? &Tables<Tw>::Split(Log2(2 * n)) : nullptr;
        auto pair = [&](Idx i) {
            double wr, wi;
            tab->At(i - 1, wr, wi);
            if (inverse) wi = -wi;
            const Idx i1 = i + i - 1, i2 = i1 + 1, i3 = np3 - i2, i4 = i3 + 1;
            const E h1r = c1 * (data[i1] + data[i3]);
            const E h1i = c1 * (data[i2] - data[i4]);
            const E h2r = -c2 * (data[i2] + data[i4]);
            const E h2i = c2 * (data[i1] - data[i3]);
            data[i1] = E(h1r + wr * h2r - wi * h2i);
            data[i2] = E(h1i + wr * h2i + wi * h2r);
            data[i3] = E(h1r - wr * h2r + wi * h2i);
            data[i4] = E(-h1i + wr * h2i + wi * h2r);
        };
        return Chunked(
            2, n / 2, 1, [](Idx i) { return i; },
            "realft: separate and recombine transforms, i = ", n / 2, pol,
            [&](Idx lo, Idx hi) {
                Idx i = lo;
#if FFTK_AVX2
                if constexpr (sizeof(E) == sizeof(double)) {
                    // Pair i takes complex point k = i - 1 and its mirror
                    // n - k.  Whole vectors start at k a multiple of W, so
                    // their twiddles share one high factor of the table.
                    constexpr Idx W = PassLanes::W;
                    if (n >= 4 * W) {
                        for (; i <= hi && (i - 1) % W != 0; ++i) pair(i);
                        const Idx end = i + (hi + 1 - i) / W * W;
                        if (inverse)
                            RecombineWide<PassLanes, true>(data, n, i - 1, end - 1, *tab);
                        else
                            RecombineWide<PassLanes, false>(data, n, i - 1, end - 1, *tab);
                        i = end;
                    }
                }
#endif
                for (; i <= hi; ++i) pair(i);
            });
    }

#if FFTK_AVX2
    // Recombine's pairs (k, n - k) for k0 <= k < k1, W points a step; k0 and
    // k1 are multiples of W.  With h1 = (a + conj b) / 2 and
    // h2 = c2 i (a - conj b) of a = X_k and b = X_{n-k}, the pair becomes
    // h1 + w h2 and conj(h1 - w h2), w = exp(+-2 pi i k / 2n), as in the
    // scalar pair (its three roundings per part: the product, the fma, the
    // sum).
    template <class L, bool Inv>
    static void RecombineWide(double* data, Idx n, Idx k0, Idx k1, const SplitTable<Tw>& tab) {
        using V = typename L::V;
        constexpr Idx W = L::W;
        double* p = data + 1;
        const V half = L::Set1(0.5), c2 = L::Set1(Inv ? 0.5 : -0.5);
        for (Idx k = k0; k < k1; k += W) {
            const V w = L::Twiddles(&tab.lo[2 * (k & tab.mask)], &tab.hi[2 * (k >> tab.lb)]);
            double* pa = p + 2 * k;
            double* pb = p + 2 * (n - k - (W - 1));
            const V a = L::Load(pa);
            const V bc = L::Conj(L::Rev(L::Load(pb)));
            const V h1 = L::Scale(L::Add(a, bc), half);
            const V h2 = L::Scale(L::MulI(L::Sub(a, bc)), c2);
            const V t = L::template Mul<Inv>(h2, w);
            L::Store(pa, L::Add(h1, t));
            L::Store(pb, L::Rev(L::Conj(L::Sub(h1, t))));
        }
    }
#endif

    // Transform of 2n real values (n complex points), packed; isign = -1
    // transforms a packed spectrum back, giving n times the reals.
    static void realft(E* data, Idx n, int isign, Policy& pol) {
        if (isign == 1) {
            four1(data, n, 1, pol);
            if (pol.Aborted()) return;
            if (!Recombine(data, n, false, pol)) return;
            const E h1r = data[1];
            data[1] = h1r + data[2];
            data[2] = h1r - data[2];
        } else {
            if (!Recombine(data, n, true, pol)) return;
            const E h1r = data[1];
            data[1] = E(0.5) * (h1r + data[2]);
            data[2] = E(0.5) * (h1r - data[2]);
            four1(data, n, -1, pol);
        }
    }

    // Recombine for a transform whose n complex points lie in bit-reversed
    // order.  The pair (k, n - k) lies at positions p = 2^j + x and its
    // mirror 2^(j+1) - 1 - x of block [2^j, 2^(j+1)) (x < 2^(j-1)); the
    // recombination of a pair gives the same values whichever of the two
    // points is taken first with its own twiddle (w^(n-k) = -conj(w^k)), so
    // each pair is formed from the point at p.  Point 0 is left to the
    // caller and point n/2 (position 1) is left alone, as in Recombine.  The
    // check points come after the same numbers of pairs as Recombine's.
    static bool RecombineRev(E* data, Idx n, bool inverse, Policy& pol) {
        if (n < 4) return Recombine(data, n, inverse, pol);
        const int t = Log2(n);
        const RevTable<Tw>& tab = Tables<Tw>::Rev(t);
        const E c1 = E(0.5), c2 = inverse ? E(0.5) : E(-0.5);
        E* z = data + 1;
        auto pair = [&](int j, Idx x) {
            double wr, wi;
            tab.At(j, x, wr, wi);
            if (inverse) wi = -wi;
            E* a = z + 2 * ((Idx(1) << j) + x);
            E* b = z + 2 * ((Idx(2) << j) - 1 - x);
            const E h1r = c1 * (a[0] + b[0]);
            const E h1i = c1 * (a[1] - b[1]);
            const E h2r = -c2 * (a[1] + b[1]);
            const E h2i = c2 * (a[0] - b[0]);
            a[0] = E(h1r + wr * h2r - wi * h2i);
            a[1] = E(h1i + wr * h2i + wi * h2r);
            b[0] = E(h1r - wr * h2r + wi * h2i);
            b[1] = E(-h1i + wr * h2i + wi * h2r);
        };
        // Pairs are counted as Recombine counts them: the c-th pair done is
        // its i = c + 1.
        Idx done = 0;
        for (int j = 1; j < t; ++j) {
            const Idx half = Idx(1) << (j - 1);
            const bool go = Chunked(
                done + 2, done + 1 + half, 1, [](Idx i) { return i; },
                "realft: separate and recombine transforms, i = ", n / 2, pol,
                [&](Idx lo, Idx hi) {
                    Idx x = lo - done - 2;
                    const Idx xe = hi - done - 1;
#if FFTK_AVX2
                    if constexpr (sizeof(E) == sizeof(double)) {
                        constexpr Idx W = PassLanes::W;
                        if (half >= W && tab.mask + 1 >= W) {
                            for (; x < xe && x % W != 0; ++x) pair(j, x);
                            const Idx end = x + (xe - x) / W * W;
                            if (inverse)
                                RecombineRevWide<PassLanes, true>(data, j, x, end, tab);
                            else
                                RecombineRevWide<PassLanes, false>(data, j, x, end, tab);
                            x = end;
                        }
                    }
#endif
                    for (; x < xe; ++x) pair(j, x);
                });
            if (!go) return false;
            done += half;
        }
        return true;
    }

#if FFTK_AVX2
    // RecombineRev's pairs of block j for x0 <= x < x1, W a step; x0 and x1
    // are multiples of W.  The arithmetic of RecombineWide.
    template <class L, bool Inv>
    static void RecombineRevWide(double* data, int j, Idx x0, Idx x1, const RevTable<Tw>& tab) {
        using V = typename L::V;
        constexpr Idx W = L::W;
        double* z = data + 1;
        const V half = L::Set1(0.5), c2 = L::Set1(Inv ? 0.5 : -0.5);
        const double* hi = &tab.hi[2 * tab.first[j]];
        for (Idx x = x0; x < x1; x += W) {
            const V w = L::Twiddles(&tab.lo[2 * (x & tab.mask)], &hi[2 * (x >> tab.b)]);
            double* pa = z + 2 * ((Idx(1) << j) + x);
            double* pb = z + 2 * ((Idx(2) << j) - x - W);
            const V a = L::Load(pa);
            const V bc = L::Conj(L::Rev(L::Load(pb)));
            const V h1 = L::Scale(L::Add(a, bc), half);
            const V h2 = L::Scale(L::MulI(L::Sub(a, bc)), c2);
            const V t = L::template Mul<Inv>(h2, w);
            L::Store(pa, L::Add(h1, t));
            L::Store(pb, L::Rev(L::Conj(L::Sub(h1, t))));
        }
    }
#endif

    // realft for convolutions: the forward transform (isign = 1) leaves the
    // packed spectrum with its n complex points in bit-reversed order (F_0
    // and F_n still at indices 1 and 2), the inverse takes it in that
    // order.  A pointwise product of two such spectra, followed by the
    // inverse, gives the same convolution as with realft, without the bit
    // reversals.
    static void realftrev(E* data, Idx n, int isign, Policy& pol) {
        if (isign == 1) {
            four1rev(data, n, 1, pol);
            if (pol.Aborted()) return;
            if (!RecombineRev(data, n, false, pol)) return;
            const E h1r = data[1];
            data[1] = h1r + data[2];
            data[2] = h1r - data[2];
        } else {
            if (!RecombineRev(data, n, true, pol)) return;
            const E h1r = data[1];
            data[1] = E(0.5) * (h1r + data[2]);
            data[2] = E(0.5) * (h1r - data[2]);
            four1rev(data, n, -1, pol);
        }
    }

    // Cyclic convolution (isign = 1) or deconvolution (isign = -1) of data by
    // respns into ans[1 ... n]; fft is a separate workspace of 2n elements.
    // data and respns may lie inside ans.
    static void convlv(E* data, Idx n, E* respns, Idx m, int isign, E* ans, E* fft,
                       Policy& pol) {
        if (m > 0) {
            for (Idx i = 1; i <= (m - 1) / 2; ++i) respns[n + 1 - i] = respns[m + 1 - i];
            for (Idx i = (m + 3) / 2; i <= n - (m - 1) / 2; ++i) respns[i] = E(0);
        }
        twofft(data, respns, fft, ans, n, pol);
        if (pol.Aborted()) return;
        const Idx no2 = n >> 1;
        if (isign != 1 && isign != -1) pol.Fatal("No meaning for ISIGN in CONVLV");
        const bool go = Chunked(
            2, n + 2, 2, [](Idx i) { return i; }, "spekto: Multiply FFTs to convolve, i = ", n,
            pol, [&](Idx lo, Idx hi) {
                if (isign == 1) {
                    const E scale = E(1) / E(no2);
                    for (Idx i = lo; i <= hi; i += 2) {
                        const E dum = ans[i - 1];
                        ans[i - 1] = (fft[i - 1] * dum - fft[i] * ans[i]) * scale;
                        ans[i] = (fft[i] * dum + fft[i - 1] * ans[i]) * scale;
                    }
                } else {
                    for (Idx i = lo; i <= hi; i += 2) {
                        const E mag2 = ans[i - 1] * ans[i - 1] + ans[i] * ans[i];
                        if (mag2 == E(0)) pol.Fatal("Deconvolving at response zero in CONVLV");
                        const E dum = ans[i - 1];
                        ans[i - 1] = (fft[i - 1] * dum + fft[i] * ans[i]) / mag2 / E(no2);
                        ans[i] = (fft[i] * dum - fft[i - 1] * ans[i]) / mag2 / E(no2);
                    }
                }
            });
        if (!go) return;
        ans[2] = ans[n + 1];
        realft(ans, no2, -1, pol);
    }

    // data = data * other / (n / 2) for two packed transforms of n reals
    // (realft's forward output), in place: followed by realft's inverse it
    // gives the cyclic convolution of the two real sequences.
    static void mulpacked(E* data, const E* other, Idx n, Policy& pol) {
        const Idx no2 = n >> 1;
        const E scale = E(1) / E(no2);
        auto point = [&](Idx i) {
            const E re = data[i - 1], im = data[i];
            const E ore = other[i - 1], oim = other[i];
            data[i - 1] = (re * ore - im * oim) * scale;
            data[i] = (re * oim + im * ore) * scale;
        };
        Chunked(
            2, n, 2, [](Idx i) { return i; }, "spekto: Multiply FFTs to convolve, i = ", n, pol,
            [&](Idx lo, Idx hi) {
                Idx i = lo;
                if (i == 2) {
                    data[1] = data[1] * other[1] * scale;
                    data[2] = data[2] * other[2] * scale;
                    i += 2;
                }
#if FFTK_AVX2
                if constexpr (sizeof(E) == sizeof(double))
                    i = SpectraWide<false>(data, other, i, hi, scale, point);
#endif
                for (; i <= hi; i += 2) point(i);
            });
    }

    // The cyclic convolution of data (n reals at data[1 ...]) with itself, in
    // place: one forward real transform, the squared spectrum, one inverse.
    static void autoconvolve(E* data, Idx n, Policy& pol) {
        const Idx no2 = n >> 1;
        realftrev(data, no2, 1, pol);
        if (pol.Aborted()) return;
        const E scale = E(1) / E(no2);
        auto point = [&](Idx i) {
            const E re = data[i - 1], im = data[i];
            data[i - 1] = (re * re - im * im) * scale;
            data[i] = (E(2) * re * im) * scale;
        };
        const bool go = Chunked(
            2, n, 2, [](Idx i) { return i; }, "spekto: Multiply FFTs to convolve, i = ", n, pol,
            [&](Idx lo, Idx hi) {
                Idx i = lo;
                if (i == 2) {
                    data[1] = data[1] * data[1] * scale;
                    data[2] = data[2] * data[2] * scale;
                    i += 2;
                }
#if FFTK_AVX2
                if constexpr (sizeof(E) == sizeof(double))
                    i = SpectraWide<true>(data, data, i, hi, scale, point);
#endif
                for (; i <= hi; i += 2) point(i);
            });
        if (!go) return;
        realftrev(data, no2, -1, pol);
    }

#if FFTK_AVX2
    // The points i, i + 2, ... <= hi (the complex point i / 2 - 1 of the
    // packed spectra) of mulpacked or autoconvolve, W complex points a step
    // from the first multiple of W on; returns the first point not done.
    // The same roundings as the scalar point: a product and an fma for the
    // real part, a product and an fma (a product of 2 re and im for a
    // square) for the imaginary part, then the scaling.
    template <bool Square, class Point>
    static Idx SpectraWide(double* data, const double* other, Idx i, Idx hi, double scale,
                           Point& point) {
        using L = PassLanes;
        using V = typename L::V;
        constexpr Idx W = L::W;
        for (; i <= hi && (i / 2 - 1) % W != 0; i += 2) point(i);
        const V sc = L::Set1(scale);
        for (; i + 2 * (W - 1) <= hi; i += 2 * W) {
            const V a = L::Load(data + i - 1);
            V p;
            if constexpr (Square)
                p = L::Sqr(a);
            else
                p = L::template Mul<false>(a, L::Load(other + i - 1));
            L::Store(data + i - 1, L::Scale(p, sc));
        }
        return i;
    }
#endif
};

}  // namespace fftk
