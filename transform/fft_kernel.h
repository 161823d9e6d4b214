// The transform kernel: complex FFT, transforms of real sequences and FFT
// convolution over 1-based arrays, as one generic implementation.
//
// Kernel<E, Tw, Policy, Tuning, W> is parameterised by
//   E      the element type of the arrays (float or double),
//   Tw     the precision in which twiddle factors are computed (double or
//          long double); they are rounded once to double for use,
//   Policy the reporting policy: Check(text, counter, limit) is called at the
//          check points and returns true when the routine must stop at once;
//          Aborted() tells, after a nested routine returned, whether to stop;
//          Fatal(text) reports a fault of the caller's arguments: it ends the
//          program, or it makes Aborted() and every later Check true, after
//          which the routine returns at once.  kPolls = false removes the
//          check points entirely.  A policy may also give threads (see
//          Threaded below): the complex transforms then run their stages
//          and bit reversal on them,
//   Tuning the sizes of the cache blocks (kBlockLog) and of the bit
//          reversal's tiles (kTileBits), which the instance chooses,
//   W      the lane width of the vector loops (lanes.h): the widest the
//          target has by default; W = 1 builds the plain loops alone.
//
// Conventions (shared by every routine):
//   * arrays are 1-based; complex element k (0-based) of an interleaved array
//     has its real part at index 2k + 1 and its imaginary part at 2k + 2;
//   * four1 with isign = +1 computes X_k = sum_j x_j e^{+2 pi i jk/nn}, with
//     isign = -1 the conjugate transform; nothing is normalised;
//   * realft packs F_0 at index 1 and the real F_n at index 2;
//   * every length is a power of two (not verified).
//
// This header depends on nothing but the standard library and the lane
// type, so that a program can carry the kernel without the multi-precision
// library.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <concepts>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "lanes.h"

// The lambdas of the passes that walk an array are inlined into their
// loops: called once a group of points, their calls cost more than they do.
#if defined(__GNUC__)
#define FFTK_INLINE __attribute__((always_inline))
#else
#define FFTK_INLINE
#endif

namespace fftk {

using Idx = std::ptrdiff_t;

// Counters at the check points are multiples of this.
inline constexpr Idx kPollEvery = 1000;

// A policy with threads.  Threads(points) is the count for a complex
// transform of that many points (1 keeps it on the calling thread, exactly
// as without threads); For(count, chunk, threads, body, poll) runs
// body(lo, hi) over the units [0, count) in chunks of `chunk` units on that
// many threads, the calling thread one of them and the only one that calls
// poll(done) (after each of its chunks, done the end of that chunk, the
// policy's checks made there); it returns false when a poll said stop,
// after the chunks begun have ended.  The bodies touch only their units'
// elements and the tables built before the loop.
template <class P>
concept Threaded = requires(P& p, Idx n) {
    { p.Threads(n) } -> std::convertible_to<int>;
};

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
};

// Tables of the radix-4 butterflies of a level that combines four blocks of
// q points into one of m = 4q points: t1[j] = w^j, t2[j] = w^{2j},
// t3[j] = w^{3j} for w = exp(2 pi i/m), j < q, each rounded directly from Tw.
// Only built for the levels inside a block (Tuning::kBlockLog) and the
// levels up to Tuning::kFullTwiddleLog, so the total stays small.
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
        static std::unique_ptr<LevelTable> cache[64];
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
// Every loop of the kernel is written once over a complex type C that holds
// C::kPoints consecutive complex points of an interleaved array:
//   * Scalar<E>, one point of E (float or double) in two plain values: the
//     plain width, built on every target;
//   * Packed<W>, W / 2 points of double in one lanes::Lanes<W> value (W = 4
//     where the target has AVX2 and FMA, W = 8 where it has AVX-512F).
// Twiddles are doubles: a C::Tw holds the factors of C's points, and C::Hi
// one factor made ready to multiply the factors of a run of points
// (C::Twiddles).  C::Real is what scales C's points.

// One point in scalar registers; twiddle products are formed in double and
// rounded to the element type.
template <class E>
struct Scalar {
    static constexpr int kPoints = 1;
    struct Tw {
        double re, im;
    };
    using Hi = Tw;
    using Real = E;
    E re, im;

    static Scalar Load(const E* p) { return {p[0], p[1]}; }
    void Store(E* p) const {
        p[0] = re;
        p[1] = im;
    }
    static Tw LoadTw(const double* p) { return {p[0], p[1]}; }
    static Hi LoadHi(const double* p) { return {p[0], p[1]}; }
    static Real Splat(double x) { return E(x); }
    // lo[0] * h.
    static Tw Twiddles(const double* lo, Hi h) {
        return {h.re * lo[0] - h.im * lo[1], h.re * lo[1] + h.im * lo[0]};
    }

    friend Scalar operator+(Scalar a, Scalar b) { return {E(a.re + b.re), E(a.im + b.im)}; }
    friend Scalar operator-(Scalar a, Scalar b) { return {E(a.re - b.re), E(a.im - b.im)}; }
    // a * w, or a * conj(w) when Conj is true.
    template <bool Conj>
    static Scalar Mul(Scalar a, Tw w) {
        const double wi = Conj ? -w.im : w.im;
        return {E(a.re * w.re - a.im * wi), E(a.im * w.re + a.re * wi)};
    }
    // a * (+i) when Neg is false, a * (-i) when it is true.
    template <bool Neg>
    static Scalar MulI(Scalar a) {
        if (Neg) return {a.im, E(-a.re)};
        return {E(-a.im), a.re};
    }
    static Scalar Scale(Scalar a, Real s) { return {a.re * s, a.im * s}; }
    // The square (re^2 - im^2, 2 re im).
    static Scalar Sqr(Scalar a) { return {a.re * a.re - a.im * a.im, E(2) * a.re * a.im}; }

    // The recombination of a real transform's pair a = X_k, b = X_{n-k}
    // (the point at b mirrors the one at a): with h1 = (a + conj b) / 2 and
    // h2 = c2 i (a - conj b), c2 = -1/2 forward and 1/2 inverse, a becomes
    // h1 + w h2 and b becomes conj(h1 - w h2), w = exp(+-2 pi i k / 2n)
    // (conjugated for the inverse).  Each part is rounded once from double.
    template <bool Inv>
    static void Recombine(E* a, E* b, Tw w) {
        const E c1 = E(0.5), c2 = Inv ? E(0.5) : E(-0.5);
        const double wr = w.re, wi = Inv ? -w.im : w.im;
        const E h1r = c1 * (a[0] + b[0]);
        const E h1i = c1 * (a[1] - b[1]);
        const E h2r = -c2 * (a[1] + b[1]);
        const E h2i = c2 * (a[0] - b[0]);
        a[0] = E(h1r + wr * h2r - wi * h2i);
        a[1] = E(h1i + wr * h2i + wi * h2r);
        b[0] = E(h1r - wr * h2r + wi * h2i);
        b[1] = E(-h1i + wr * h2i + wi * h2r);
    }
};

// W / 2 points of double side by side.  Every operation rounds as its
// scalar counterpart does in double but for the fused steps: a complex
// product is one multiplication and one fma per part, sums and differences
// one rounding each, and the sign changes and the scalings by 1/2 exact.
template <int W>
struct Packed {
    using L = lanes::Lanes<W>;
    using V = typename L::V;
    static constexpr int kPoints = W / 2;
    using Tw = V;
    // A factor with its real part in every lane, its imaginary part in
    // every lane of the other: a product by it needs no permutes of it.
    struct Hi {
        V re, im;
    };
    using Real = V;
    V v;

    static Packed Load(const double* p) { return {L::Load(p)}; }
    void Store(double* p) const { L::Store(p, v); }
    static Tw LoadTw(const double* p) { return L::Load(p); }
    static Hi LoadHi(const double* p) { return {L::Set(p[0]), L::Set(p[1])}; }
    static Real Splat(double x) { return L::Set(x); }
    // lo[0 .. kPoints) * h.
    static Tw Twiddles(const double* lo, Hi h) { return Mul<false>(Load(lo), h).v; }

    friend Packed operator+(Packed a, Packed b) { return {L::Add(a.v, b.v)}; }
    friend Packed operator-(Packed a, Packed b) { return {L::Sub(a.v, b.v)}; }
    template <bool Conj>
    static Packed Mul(Packed a, Tw w) {
        return Mul<Conj>(a, Hi{L::DupEven(w), L::DupOdd(w)});
    }
    template <bool Conj>
    static Packed Mul(Packed a, Hi w) {
        const V t = L::Mul(L::SwapPairs(a.v), w.im);
        return {Conj ? L::FmsubAdd(a.v, w.re, t) : L::FmaddSub(a.v, w.re, t)};
    }
    // (re, im) i = (-im, re) and (re, im) (-i) = (im, -re).
    template <bool Neg>
    static Packed MulI(Packed a) {
        static constexpr double kSigns[2] = {Neg ? 0.0 : -0.0, Neg ? -0.0 : 0.0};
        return {L::Xor(L::SwapPairs(a.v), L::BroadcastPair(kSigns))};
    }
    static Packed Conj(Packed a) {
        static constexpr double kSigns[2] = {0.0, -0.0};
        return {L::Xor(a.v, L::BroadcastPair(kSigns))};
    }
    // The points in reverse order.
    static Packed Rev(Packed a) { return {L::ReversePairs(a.v)}; }
    static Packed Scale(Packed a, Real s) { return {L::Mul(a.v, s)}; }
    // The squares: the real parts as in a complex product, the imaginary
    // parts as one rounded product of 2 im and re.
    static Packed Sqr(Packed a) {
        static constexpr double kTwiceIm[2] = {1.0, 2.0}, kImOnly[2] = {1.0, 0.0};
        const V twice = L::Mul(a.v, L::BroadcastPair(kTwiceIm));              // (re, 2 im)
        const V im = L::DupOdd(a.v);
        const V imOrZero = L::Mul(im, L::BroadcastPair(kImOnly));              // (im, 0)
        return {L::FmaddSub(twice, L::DupEven(a.v), L::Mul(imOrZero, im))};
    }

    // Scalar::Recombine on kPoints pairs: a holds the points k ... k + kPoints
    // - 1, b their mirrors n - k - kPoints + 1 ... n - k in ascending order.
    template <bool Inv>
    static void Recombine(double* a, double* b, Tw w) {
        const V half = L::Set(0.5), c2 = L::Set(Inv ? 0.5 : -0.5);
        const Packed x = Load(a), bc = Conj(Rev(Load(b)));
        const Packed h1 = Scale(x + bc, half);
        const Packed h2 = Scale(MulI<false>(x - bc), c2);
        const Packed t = Mul<Inv>(h2, w);
        (h1 + t).Store(a);
        Rev(Conj(h1 - t)).Store(b);
    }
};

// The complex types of a kernel of elements E at lane width W: Pass, the
// widest, for the passes that walk an array once (the recombination of a
// real transform, the products of spectra) and for every level of
// butterflies whose runs of points it divides; Stage, of two points a
// register, for the levels whose runs it alone divides (a block of odd log
// starts with a level of two points).
template <class E, int W>
struct ComplexTypes {
    static constexpr bool kPacked = std::is_same_v<E, double> && W >= 4;
    using Stage = std::conditional_t<kPacked, Packed<4>, Scalar<E>>;
    using Pass = std::conditional_t<kPacked, Packed<W>, Scalar<E>>;
};

// One radix-4 decimation-in-time butterfly: two radix-2 stages fused.  The
// four inputs are transforms of q points (in the order the bit reversal
// left them); the outputs form the transform of 4q points.  w1 = w^j goes with
// the third input, w2 = w^{2j} with the second, w3 = w^{3j} with the fourth.
// In registers, the outputs in place of the inputs.
template <class C, bool Inv>
inline void Bfly4(C& x0, C& x1, C& x2, C& x3, typename C::Tw w1, typename C::Tw w2, typename C::Tw w3) {
    x1 = C::template Mul<Inv>(x1, w2);
    x2 = C::template Mul<Inv>(x2, w1);
    x3 = C::template Mul<Inv>(x3, w3);
    const C b0 = x0 + x1, b1 = x0 - x1, s = x2 + x3;
    const C d = C::template MulI<Inv>(x2 - x3);
    x0 = b0 + s;
    x1 = b1 + d;
    x2 = b0 - s;
    x3 = b1 - d;
}

// The transpose of Bfly4: the four points combined first, then the second,
// third and fourth outputs multiplied by w2, w1 and w3.  The transform is
// symmetric, so running the transposed stages in the reverse order gives
// the transform with its output in bit-reversed order, from inputs in
// natural order (decimation in frequency), and needs no bit reversal.
template <class C, bool Inv>
inline void Bfly4T(C& x0, C& x1, C& x2, C& x3, typename C::Tw w1, typename C::Tw w2, typename C::Tw w3) {
    const C p = x0 + x2, m = x0 - x2, q = x1 + x3;
    const C r = C::template MulI<Inv>(x1 - x3);
    x0 = p + q;
    x1 = C::template Mul<Inv>(p - q, w2);
    x2 = C::template Mul<Inv>(m + r, w1);
    x3 = C::template Mul<Inv>(m - r, w3);
}

// Bfly4 (Bfly4T when kT) on the points at a0 ... a3.
template <class C, bool Inv, bool kT, class E>
inline void Bfly4At(E* a0, E* a1, E* a2, E* a3, typename C::Tw w1, typename C::Tw w2, typename C::Tw w3) {
    C x0 = C::Load(a0), x1 = C::Load(a1), x2 = C::Load(a2), x3 = C::Load(a3);
    if constexpr (kT)
        Bfly4T<C, Inv>(x0, x1, x2, x3, w1, w2, w3);
    else
        Bfly4<C, Inv>(x0, x1, x2, x3, w1, w2, w3);
    x0.Store(a0);
    x1.Store(a1);
    x2.Store(a2);
    x3.Store(a3);
}

// ---------------------------------------------------------------- the kernel
// The log of the largest level beyond the block size whose twiddles come
// whole from a LevelTable (Tuning::kFullTwiddleLog where the tuning gives
// it, else none): above it they are formed from the CombineTable's factors.
template <class Tuning>
constexpr int FullTwiddleLog() {
    if constexpr (requires { Tuning::kFullTwiddleLog; })
        return Tuning::kFullTwiddleLog;
    else
        return 0;
}

template <class E, class Tw, class Policy, class Tuning, int W = lanes::kWidest>
struct Kernel {
    using S = Scalar<E>;
    using C = typename ComplexTypes<E, W>::Stage;
    using P = typename ComplexTypes<E, W>::Pass;
    static constexpr int kBlockLog = Tuning::kBlockLog;
    static constexpr int kTileBits = Tuning::kTileBits;
    static constexpr int kFullTwiddleLog = FullTwiddleLog<Tuning>();

    // ---- bit reversal: complex element k moves to the bit-reversed k.
    // Check points where (i + 1) of the real index i = 2k + 1 is a multiple
    // of 1000, that is after every 500 complex elements.
    static bool BitReverse(E* p, Idx nn, Policy& pol) {
        if (Log2(nn) < 2 * kTileBits) return BitReverseShort(p, nn, pol);
        return BitReverseTiles(p, nn, pol);
    }

    // Short arrays: a cached list of the pairs to exchange.
    static bool BitReverseShort(E* p, Idx nn, Policy& pol) {
        const Idx half = kPollEvery / 2;
        const std::vector<std::uint32_t>& pairs = SwapList(Log2(nn));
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
                if (pol.Check("four1: bit-reversal section, i = ", 2LL * mark, 2LL * nn)) return false;
            }
        }
        return true;
    }

    // The tiles of the bit reversal of an array p of 2^t points: index bits
    // (a, b, c) with a and c of kTileBits bits go to (rev c, rev b, rev a),
    // so the tile of middle b and the tile of middle rev b exchange, each
    // transposed with reversed rows and columns.  Both tiles pass through
    // local buffers, so every row is read and written whole (rows lie a
    // power of two apart and would otherwise evict each other from the
    // cache).
    struct Tiles {
        static constexpr int s = kTileBits;
        static constexpr Idx T = Idx(1) << s;
        E* p;
        int hs;  // t - s: the shift of a row's index bits
        Idx rev[T];

        Tiles(E* data, int t) : p(data), hs(t - s) {
            for (Idx k = 0; k < T; ++k) rev[k] = ReverseBits(std::uint32_t(k), s);
        }
        E* Row(Idx a, Idx mid) const { return p + 2 * ((a << hs) | (mid << s)); }
        // The row copies are written out as fixed-size register moves: as a
        // plain loop the compiler turns each into a library call.
        void Load(Idx mid, E* buf) const {
            for (Idx a = 0; a < T; ++a) CopyRow<2 * T>(Row(a, mid), buf + 2 * T * a);
        }
        void Store(Idx mid, const E* buf) const {
            for (Idx r = 0; r < T; ++r) {
                E* dst = Row(r, mid);
                const E* col = buf + 2 * rev[r];
                for (Idx k = 0; k < T; ++k) {
                    dst[2 * k] = col[2 * T * rev[k]];
                    dst[2 * k + 1] = col[2 * T * rev[k] + 1];
                }
            }
        }
        // The rows of a tile lie far apart and miss the cache: they are
        // requested ahead.
        void Prefetch(Idx mid) const {
            for (Idx a = 0; a < T; ++a) {
                const char* row = reinterpret_cast<const char*>(Row(a, mid));
                for (std::size_t c = 0; c < 2 * T * sizeof(E); c += 64) __builtin_prefetch(row + c, 1);
            }
        }
    };

    // Long arrays, tile by tile, the rows of the pair after next requested
    // ahead; on the policy's threads, chunks of kTileChunk middles side by
    // side.
    static constexpr Idx kTileChunk = 16;

    static bool BitReverseTiles(E* p, Idx nn, Policy& pol) {
        const int t = Log2(nn);
        const Idx half = kPollEvery / 2;
        const Tiles tiles(p, t);
        constexpr Idx TT = Tiles::T * Tiles::T;
        const int mb = t - 2 * Tiles::s;
        if constexpr (Threaded<Policy>) {
            const int threads = pol.Threads(nn);
            if (threads > 1) {
                auto body = [&](Idx lo, Idx hi) {
                    alignas(64) E bufA[2 * Tiles::T * Tiles::T], bufB[2 * Tiles::T * Tiles::T];
                    for (Idx b = lo; b < hi; ++b) TilePair(tiles, b, hi, mb, bufA, bufB);
                };
                auto poll = [&](Idx done) {
                    return pol.Check("four1: bit-reversal section, i = ", 2LL * (done * TT / half * half),
                                     2LL * nn);
                };
                return pol.For(Idx(1) << mb, kTileChunk, threads, body, poll);
            }
        }
        alignas(64) E bufA[2 * TT], bufB[2 * TT];
        Idx done = 0, nextPoll = half;
        for (Idx b = 0; b < (Idx(1) << mb); ++b) {
            TilePair(tiles, b, Idx(1) << mb, mb, bufA, bufB);
            done += TT;
            if (Policy::kPolls && done >= nextPoll) {
                const Idx mark = done / half * half;
                nextPoll = mark + half;
                if (pol.Check("four1: bit-reversal section, i = ", 2LL * mark, 2LL * nn)) return false;
            }
        }
        return true;
    }

    // The tiles of middle b (of mb bits) and of its reverse exchanged, when
    // b is the smaller of the two, with the rows of the pair kAhead further
    // on requested when that is still below `end`.
    static void TilePair(const Tiles& tiles, Idx b, Idx end, int mb, E* bufA, E* bufB) {
        constexpr Idx kAhead = 2;
        const Idx br = ReverseBits(std::uint32_t(b), mb);
        if (b + kAhead < end) {
            const Idx bn = b + kAhead, bnr = ReverseBits(std::uint32_t(bn), mb);
            if (bnr >= bn) {
                tiles.Prefetch(bn);
                tiles.Prefetch(bnr);
            }
        }
        if (br > b) {
            tiles.Load(b, bufA);
            tiles.Load(br, bufB);
            tiles.Store(br, bufA);
            tiles.Store(b, bufB);
        } else if (br == b) {
            tiles.Load(b, bufA);
            tiles.Store(b, bufA);
        }
    }

    template <Idx K>
    static void CopyRow(const E* src, E* dst) {
        using L = lanes::Lanes<W>;
        if constexpr (std::is_same_v<E, double> && W > 1 && K % W == 0) {
            for (Idx c = 0; c < K; c += W) L::Store(dst + c, L::Load(src + c));
            return;
        }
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
        bool polls = true;  // false for the parts of a threaded transform

        bool Last(Idx base, Idx m) const { return polls && base + m == nn; }

        bool StageDone(Idx m) {
            return pol.Check("four1: istep = ", 2LL * m, 2LL * nn);
        }

        // Stages of one block of L points starting at complex index base:
        // the first levels, then the radix-4 levels upwards.
        void Block(Idx base) {
            E* b = p + 2 * base;
            Idx q = FirstLevels<false>(b);
            for (; 16 * q <= L; q *= 16) Levels2<false>(b, q);
            if (4 * q <= L) Level<false>(b, q);
        }

        // Block, transposed: its levels from the largest down, then the
        // first levels transposed.
        void BlockT(Idx base) {
            E* b = p + 2 * base;
            const Idx q0 = FirstQ();
            Idx top = q0;
            while (4 * top <= L) top *= 4;
            Idx q = top / 4;
            for (; q >= 4 * q0; q /= 16) Levels2<true>(b, q / 4);
            if (q >= q0) Level<true>(b, q);
            FirstLevels<true>(b);
        }

        // The radix-4 level of a block that combines its sub-blocks of q
        // points, its butterflies Bfly4 (Bfly4T when kT), on the widest
        // type whose points divide q.
        template <bool kT>
        void Level(E* b, Idx q) {
            const LevelTable& tab = Tables<Tw>::Level(Log2(4 * q));
            if (q % P::kPoints == 0)
                LevelOf<P, kT>(b, q, tab);
            else
                LevelOf<C, kT>(b, q, tab);
        }

        // The radix-4 levels of sub-blocks of q and of 4q points (kT: of 4q
        // and then of q, transposed) in one pass: 16 points a step.
        template <bool kT>
        void Levels2(E* b, Idx q) {
            const LevelTable& lo = Tables<Tw>::Level(Log2(4 * q));
            const LevelTable& hi = Tables<Tw>::Level(Log2(16 * q));
            if (q % P::kPoints == 0)
                Levels2Of<P, kT>(b, q, lo, hi);
            else
                Levels2Of<C, kT>(b, q, lo, hi);
        }

        template <class T, bool kT>
        void Levels2Of(E* b, Idx q, const LevelTable& lo, const LevelTable& hi) {
            for (Idx k = 0; k < L; k += 16 * q)
                for (Idx j = 0; j < q; j += T::kPoints) Radix16<T, kT>(b + 2 * (k + j), q, j, lo, hi);
        }

        // The 16 points x + i q (i = 4a + c) through the butterflies of
        // both levels at j: those of the lower level on each a, of the
        // higher on each c, the same operations as the levels apart.
        template <class T, bool kT>
        [[gnu::always_inline]] static void Radix16(E* x, Idx q, Idx j, const LevelTable& lo,
                                                   const LevelTable& hi) {
            T v[16];
            for (int i = 0; i < 16; ++i) v[i] = T::Load(x + 2 * q * i);
            auto lower = [&] {
                const typename T::Tw w1 = T::LoadTw(&lo.t1[2 * j]), w2 = T::LoadTw(&lo.t2[2 * j]),
                                     w3 = T::LoadTw(&lo.t3[2 * j]);
                for (int a = 0; a < 16; a += 4) Bfly<T, kT>(v[a], v[a + 1], v[a + 2], v[a + 3], w1, w2, w3);
            };
            auto higher = [&] {
                for (int c = 0; c < 4; ++c) {
                    const Idx i = 2 * (j + c * q);
                    Bfly<T, kT>(v[c], v[c + 4], v[c + 8], v[c + 12], T::LoadTw(&hi.t1[i]), T::LoadTw(&hi.t2[i]),
                                T::LoadTw(&hi.t3[i]));
                }
            };
            if constexpr (kT) {
                higher();
                lower();
            } else {
                lower();
                higher();
            }
            for (int i = 0; i < 16; ++i) v[i].Store(x + 2 * q * i);
        }

        template <class T, bool kT>
        [[gnu::always_inline]] static void Bfly(T& x0, T& x1, T& x2, T& x3, typename T::Tw w1,
                                                typename T::Tw w2, typename T::Tw w3) {
            if constexpr (kT)
                Bfly4T<T, Inv>(x0, x1, x2, x3, w1, w2, w3);
            else
                Bfly4<T, Inv>(x0, x1, x2, x3, w1, w2, w3);
        }

        template <class T, bool kT>
        void LevelOf(E* b, Idx q, const LevelTable& tab) {
            for (Idx k = 0; k < L; k += 4 * q) WholeTwiddles<T, kT>(b + 2 * k, q, tab, 0, q);
        }

        // The butterflies j0 <= j < j1 of the level that combines the four
        // quarters of q points from x, the twiddles whole from tab.
        template <class T, bool kT>
        static void WholeTwiddles(E* x, Idx q, const LevelTable& tab, Idx j0, Idx j1) {
            const double* t1 = tab.t1.data();
            const double* t2 = tab.t2.data();
            const double* t3 = tab.t3.data();
            for (Idx j = j0; j < j1; j += T::kPoints)
                Bfly4At<T, Inv, kT>(x + 2 * j, x + 2 * (j + q), x + 2 * (j + 2 * q), x + 2 * (j + 3 * q),
                                    T::LoadTw(t1 + 2 * j), T::LoadTw(t2 + 2 * j), T::LoadTw(t3 + 2 * j));
        }

        // The first levels are fused into one pass over the block where the
        // widest lanes hold four points and the block has 16 of them.
        bool Fused() const {
            if constexpr (P::kPoints == 4 && std::is_same_v<E, double>) return L >= 16;
            return false;
        }
        // The sub-block size after the first levels.
        Idx FirstQ() const {
            if (Fused()) return s0 == 2 ? 8 : 16;
            return s0 == 2 ? 2 : 4;
        }

        // The first levels of a block, whose twiddles are 1 and +-i (kT:
        // transposed, the last levels of BlockT): a radix-2 stage when
        // s0 == 2, else a radix-4 level, and when Fused, the radix-4 level
        // after it too.  Returns FirstQ().
        template <bool kT>
        Idx FirstLevels(E* b) {
            if constexpr (P::kPoints == 4 && std::is_same_v<E, double>) {
                if (Fused()) {
                    if (s0 == 2)
                        FusedLevels<kT, 2>(b);
                    else
                        FusedLevels<kT, 4>(b);
                    return FirstQ();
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
                return 2;
            }
            for (Idx k = 0; k + 4 <= L; k += 4) {
                E* x = b + 2 * k;
                FirstRadix4<S, kT>(x, x + 2, x + 4, x + 6);
            }
            return 4;
        }

        // The radix-4 butterfly whose twiddles are all 1 (both first
        // stages; kT transposed: the places of +-i exchanged), in registers
        // or on the points at a0 ... a3.
        template <class T, bool kT>
        static void FirstRadix4(T& x0, T& x1, T& x2, T& x3) {
            if constexpr (kT) {
                const T pp = x0 + x2, m = x0 - x2, q = x1 + x3;
                const T r = T::template MulI<Inv>(x1 - x3);
                x0 = pp + q;
                x1 = pp - q;
                x2 = m + r;
                x3 = m - r;
            } else {
                const T c0 = x0 + x1, c1 = x0 - x1, c2 = x2 + x3;
                const T d = T::template MulI<Inv>(x2 - x3);
                x0 = c0 + c2;
                x1 = c1 + d;
                x2 = c0 - c2;
                x3 = c1 - d;
            }
        }
        template <class T, bool kT>
        static void FirstRadix4(E* a0, E* a1, E* a2, E* a3) {
            T x0 = T::Load(a0), x1 = T::Load(a1), x2 = T::Load(a2), x3 = T::Load(a3);
            FirstRadix4<T, kT>(x0, x1, x2, x3);
            x0.Store(a0);
            x1.Store(a1);
            x2.Store(a2);
            x3.Store(a3);
        }

        // The fused first levels of the block at b, kQ the sub-blocks of the
        // radix-4 level among them (2: Fused2, 4: Fused4), with that level's
        // twiddles of the first kQ butterflies in registers.
        template <bool kT, int kQ, class T = P>
        void FusedLevels(E* b) const {
            using L8 = typename T::L;
            const LevelTable& tab = Tables<Tw>::Level(Log2(4 * kQ));
            auto load = [](const double* t) { return kQ == 2 ? L8::BroadcastQuad(t) : L8::Load(t); };
            const typename T::Tw w1 = load(tab.t1.data()), w2 = load(tab.t2.data()), w3 = load(tab.t3.data());
            for (Idx k = 0; k < L; k += 16) {
                if constexpr (kQ == 2)
                    Fused2<kT, T>(b + 2 * k, w1, w2, w3);
                else
                    Fused4<kT, T>(b + 2 * k, w1, w2, w3);
            }
        }

        // The two first radix-4 levels (s0 == 1) of 16 points at x in four
        // vectors of four points: the first level's butterflies on the
        // transposed tile (vector k then holds point k of each group of
        // four), the second's on the vectors as they lie.  The same
        // operations as the levels apart.
        template <bool kT, class T>
        [[gnu::always_inline]] static void Fused4(E* x, typename T::Tw w1, typename T::Tw w2,
                                                  typename T::Tw w3) {
            using L8 = typename T::L;
            typename T::V r[4];
            for (int k = 0; k < 4; ++k) r[k] = L8::Load(x + 8 * k);
            if constexpr (kT) SecondRadix4<true, T>(r, w1, w2, w3);
            L8::TransposePoints(r);
            T v[4] = {{r[0]}, {r[1]}, {r[2]}, {r[3]}};
            FirstRadix4<T, kT>(v[0], v[1], v[2], v[3]);
            for (int k = 0; k < 4; ++k) r[k] = v[k].v;
            L8::TransposePoints(r);
            if constexpr (!kT) SecondRadix4<false, T>(r, w1, w2, w3);
            for (int k = 0; k < 4; ++k) L8::Store(x + 8 * k, r[k]);
        }

        // Bfly4 (Bfly4T when kT) on the vectors r[0 .. 4) in registers.
        template <bool kT, class T>
        [[gnu::always_inline]] static void SecondRadix4(typename T::V (&r)[4], typename T::Tw w1, typename T::Tw w2,
                                 typename T::Tw w3) {
            T x[4] = {{r[0]}, {r[1]}, {r[2]}, {r[3]}};
            if constexpr (kT)
                Bfly4T<T, Inv>(x[0], x[1], x[2], x[3], w1, w2, w3);
            else
                Bfly4<T, Inv>(x[0], x[1], x[2], x[3], w1, w2, w3);
            for (int k = 0; k < 4; ++k) r[k] = x[k].v;
        }

        // The radix-2 stage and the radix-4 level of sub-blocks of 2 points
        // (s0 == 2) on 16 points at x: the radix-2 butterflies inside each
        // vector (its even points plus or minus its odd ones), the radix-4
        // butterflies on the vectors of points (0, 1, 8, 9), (2, 3, 10, 11),
        // (4, 5, 12, 13), (6, 7, 14, 15), the twiddles those of j = 0, 1 twice.
        template <bool kT, class T>
        [[gnu::always_inline]] static void Fused2(E* x, typename T::Tw w1, typename T::Tw w2,
                                                  typename T::Tw w3) {
            using L8 = typename T::L;
            static constexpr double kSigns[4] = {1.0, 1.0, -1.0, -1.0};
            const typename T::V sign = L8::BroadcastQuad(kSigns);
            typename T::V r[4];
            for (int k = 0; k < 4; ++k) r[k] = L8::Load(x + 8 * k);
            if constexpr (!kT)
                for (auto& v : r) v = L8::Fma(L8::OddPoints(v), sign, L8::EvenPoints(v));
            typename T::V a[4] = {L8::LowPoints(r[0], r[2]), L8::HighPoints(r[0], r[2]),
                                  L8::LowPoints(r[1], r[3]), L8::HighPoints(r[1], r[3])};
            SecondRadix4<kT, T>(a, w1, w2, w3);
            r[0] = L8::LowPoints(a[0], a[1]);
            r[1] = L8::LowPoints(a[2], a[3]);
            r[2] = L8::HighPoints(a[0], a[1]);
            r[3] = L8::HighPoints(a[2], a[3]);
            if constexpr (kT)
                for (auto& v : r) v = L8::Fma(L8::OddPoints(v), sign, L8::EvenPoints(v));
            for (int k = 0; k < 4; ++k) L8::Store(x + 8 * k, r[k]);
        }

        // The two stages that combine the four quarters of a block of m
        // points beyond the block size (transposed when kT: the same
        // twiddles into the transposed butterflies), with the twiddles of
        // the level's CombineTable formed right before their butterflies.
        template <bool kT>
        void Combine(Idx base, Idx m) {
            const CombineTable<Tw>& tab = Tables<Tw>::Combine(Log2(m));
            CombineRuns<kT>(base, m, tab, 0, tab.nhi);
        }

        // The butterflies of Combine in the runs a0 <= a < a1 of tab.nlo
        // consecutive butterflies that share their high factors, on the
        // widest type whose points divide a run.
        template <bool kT>
        void CombineRuns(Idx base, Idx m, const CombineTable<Tw>& tab, Idx a0, Idx a1) {
            if (tab.nlo % P::kPoints == 0)
                CombineRunsOf<P, kT>(base, m, tab, a0, a1);
            else
                CombineRunsOf<C, kT>(base, m, tab, a0, a1);
        }

        template <class T, bool kT>
        void CombineRunsOf(Idx base, Idx m, const CombineTable<Tw>& tab, Idx a0, Idx a1) {
            const Idx q = m / 4;
            if (Log2(m) <= kFullTwiddleLog) {
                WholeTwiddles<T, kT>(p + 2 * base, q, Tables<Tw>::Level(Log2(m)), a0 * tab.nlo, a1 * tab.nlo);
                return;
            }
            E* x0 = p + 2 * base;
            E* x1 = x0 + 2 * q;
            E* x2 = x1 + 2 * q;
            E* x3 = x2 + 2 * q;
            const double* l1 = tab.lo[0].data();
            const double* l2 = tab.lo[1].data();
            const double* l3 = tab.lo[2].data();
            for (Idx a = a0; a < a1; ++a) {
                const typename T::Hi h1 = T::LoadHi(&tab.hi[0][2 * a]);
                const typename T::Hi h2 = T::LoadHi(&tab.hi[1][2 * a]);
                const typename T::Hi h3 = T::LoadHi(&tab.hi[2][2 * a]);
                const Idx j0 = a * tab.nlo;
                for (Idx b = 0; b < tab.nlo; b += T::kPoints) {
                    const Idx k = 2 * (j0 + b);
                    const typename T::Tw w1 = T::Twiddles(l1 + 2 * b, h1);
                    const typename T::Tw w2 = T::Twiddles(l2 + 2 * b, h2);
                    const typename T::Tw w3 = T::Twiddles(l3 + 2 * b, h3);
                    Bfly4At<T, Inv, kT>(x0 + k, x1 + k, x2 + k, x3 + k, w1, w2, w3);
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

    // ---- the stages on the policy's threads.
    //
    // The transform (or two of the same length side by side, the second at
    // `second`) runs as nn / ms sub-transforms of ms points, each whole on
    // one thread as Stages makes it (without checks), and the levels above
    // ms each as one loop over its runs of butterflies that share their
    // high factors.  ms is the largest size of the depth-first order that
    // leaves each thread kPartsPerThread sub-transforms.  Every butterfly
    // computes what it computes on one thread, so the transform is the same
    // whatever the threads.  The calling thread checks after each of its
    // chunks and at the end of each level, with the line of that level's
    // check in Stages.
    static constexpr Idx kPartsPerThread = 4;
    static constexpr Idx kChunkButterflies = 4096;

    template <bool Inv>
    struct ThreadedStages {
        Stages<Inv> whole;  // the (first) transform, its checks made here
        int threads;
        E* second = nullptr;
        Idx ms = 0;

        Idx Count() const { return second != nullptr ? 2 : 1; }
        // The stages of transform k, without checks.
        Stages<Inv> Part(Idx k) const {
            return Stages<Inv>{k == 0 ? whole.p : second, whole.nn, whole.L, whole.s0, whole.pol, false};
        }
        bool StageDone(Idx m) { return whole.StageDone(m); }

        // The size of the sub-transforms, and every table the threads read
        // built here first.
        void Plan() {
            const Idx nn = whole.nn;
            ms = nn;
            while (ms > whole.L && Count() * (nn / ms) < kPartsPerThread * threads) ms /= 4;
            for (Idx q = whole.s0 == 2 ? 2 : 4; 4 * q <= whole.L; q *= 4) Tables<Tw>::Level(Log2(4 * q));
            for (Idx m = 4 * whole.L; m <= nn; m *= 4) {
                Tables<Tw>::Combine(Log2(m));
                if (Log2(m) <= kFullTwiddleLog) Tables<Tw>::Level(Log2(m));
            }
        }

        // The sub-transforms, Run's (or RunT's when kT).
        template <bool kT>
        bool Parts() {
            const Idx per = whole.nn / ms;
            auto body = [&](Idx lo, Idx hi) {
                for (Idx u = lo; u < hi; ++u) {
                    Stages<Inv> st = Part(u / per);
                    if constexpr (kT) st.RunT(u % per * ms, ms);
                    else st.Run(u % per * ms, ms);
                }
            };
            return whole.pol.For(Count() * per, 1, threads, body, [&](Idx) { return StageDone(ms); });
        }

        // The level that combines the quarters of every block of m points.
        template <bool kT>
        bool Level(Idx m) {
            const CombineTable<Tw>& tab = Tables<Tw>::Combine(Log2(m));
            const Idx runs = whole.nn / m * tab.nhi;  // of each transform
            auto body = [&](Idx lo, Idx hi) {
                while (lo < hi) {
                    const Idx r = lo % runs, a = r % tab.nhi, end = std::min<Idx>(tab.nhi, a + (hi - lo));
                    Part(lo / runs).template CombineRuns<kT>(r / tab.nhi * m, m, tab, a, end);
                    lo += end - a;
                }
            };
            const Idx chunk = std::max<Idx>(1, kChunkButterflies / tab.nlo);
            return whole.pol.For(Count() * runs, chunk, threads, body, [&](Idx) { return StageDone(m); });
        }

        // Run(0, nn): the sub-transforms, then the levels upwards.
        bool Run() {
            Plan();
            if (!Parts<false>() || StageDone(ms)) return false;
            for (Idx m = 4 * ms; m <= whole.nn; m *= 4)
                if (!Level<false>(m) || StageDone(m)) return false;
            return true;
        }

        // RunT(0, nn): the levels downwards, then the sub-transforms.
        bool RunT() {
            Plan();
            for (Idx m = whole.nn; m > ms; m /= 4)
                if (!Level<true>(m) || StageDone(m)) return false;
            return Parts<true>() && !StageDone(ms);
        }
    };

    // The stages of a transform of nn points at p (0-based), and of one at
    // `second` too unless it is null, after their bit reversal (Run), or
    // transposed (RunT when kT): on the policy's threads side by side, or
    // one after the other.
    template <bool Inv, bool kT>
    static void RunStages(E* p, E* second, Idx nn, Policy& pol) {
        const int t = Log2(nn);
        const int s0 = (t % 2) ? 2 : 1;
        Idx L = s0;
        while (L * 4 <= nn && Log2(L * 4) <= kBlockLog) L *= 4;
        Stages<Inv> st{p, nn, L, s0, pol};
        if constexpr (Threaded<Policy>) {
            const int threads = pol.Threads(nn);
            if (threads > 1 && nn > L) {
                ThreadedStages<Inv> ts{st, threads, second};
                if constexpr (kT) ts.RunT();
                else ts.Run();
                return;
            }
        }
        for (E* q : {p, second}) {
            if (q == nullptr || (q == second && pol.Aborted())) return;
            Stages<Inv> one{q, nn, L, s0, pol};
            if constexpr (kT) one.RunT(0, nn);
            else one.Run(0, nn);
        }
    }

    // In-place complex transform of nn points (2 nn reals at data[1...]).
    static void four1(E* data, Idx nn, int isign, Policy& pol) {
        if (nn < 2) return;
        E* p = data + 1;
        if (!BitReverse(p, nn, pol)) return;
        if (isign < 0) {
            RunStages<true, false>(p, nullptr, nn, pol);
        } else {
            RunStages<false, false>(p, nullptr, nn, pol);
        }
    }

    // four1 without the bit reversal, for convolutions: isign = +1 leaves
    // the transform in bit-reversed order (the transposed stages in reverse
    // order), isign = -1 takes its input in that order.
    static void four1rev(E* data, Idx nn, int isign, Policy& pol) { four1rev(data, nullptr, nn, isign, pol); }

    // four1rev of data and, unless it is null, of other (nn points each):
    // on the policy's threads the two side by side, else one after the other.
    static void four1rev(E* data, E* other, Idx nn, int isign, Policy& pol) {
        if (nn < 2) return;
        E* second = other != nullptr ? other + 1 : nullptr;
        if (isign < 0) {
            RunStages<true, false>(data + 1, second, nn, pol);
        } else {
            RunStages<false, true>(data + 1, second, nn, pol);
        }
    }

    // Runs body(lo, hi) over [first, last] (indices a step apart) in chunks
    // that end where the counter i + offset is a multiple of kPollEvery,
    // calling the check after each such chunk.  Returns false when the
    // check asks to stop.
    template <class Body>
    static bool Chunked(Idx first, Idx last, Idx step, Idx offset, const char* text,
                        long long limit, Policy& pol, Body body) {
        if (!Policy::kPolls) {
            body(first, last);
            return true;
        }
        Idx i = first;
        while (i <= last) {
            const Idx stop = NextCheck(i, step, offset);
            if (stop > last) {
                body(i, last);
                return true;
            }
            body(i, stop);
            if (pol.Check(text, stop + offset, limit)) return false;
            i = stop + step;
        }
        return true;
    }

    // Chunked for the passes whose body(lo, hi) touches only the elements of
    // its indices: on the policy's threads when it has them and the pass is
    // long, else Chunked itself.  The chunks are Chunked's, so that every
    // index is done by the same operations (the lanes of a group never
    // split differently) whatever the threads; the calling thread checks
    // after each of its chunks, at that chunk's last index.
    template <class Body>
    static bool Spread(Idx first, Idx last, Idx step, Idx offset, const char* text, long long limit,
                       Policy& pol, Body body) {
        if constexpr (Policy::kPolls && Threaded<Policy>) {
            const int threads = first <= last ? pol.Threads((last - first) / step + 1) : 1;
            const Idx stop = first <= last ? NextCheck(first, step, offset) : PTRDIFF_MAX;
            if (threads > 1 && stop < last) {
                // Chunk 0 ends at stop, chunk k > 0 at stop + k kPollEvery,
                // the last at `last`.
                const Idx chunks = (last - stop + kPollEvery - 1) / kPollEvery + 1;
                auto end = [&](Idx k) { return std::min<Idx>(last, stop + k * kPollEvery); };
                auto run = [&](Idx lo, Idx hi) {
                    for (Idx k = lo; k < hi; ++k) body(k == 0 ? first : end(k - 1) + step, end(k));
                };
                return pol.For(chunks, 1, threads, run, [&](Idx done) {
                    return end(done - 1) < last && pol.Check(text, end(done - 1) + offset, limit);
                });
            }
        }
        return Chunked(first, last, step, offset, text, limit, pol, body);
    }

    // The first index of i, i + step, ... whose counter index + offset
    // (not negative) is a multiple of kPollEvery, or one beyond every index
    // when there is none.
    static Idx NextCheck(Idx i, Idx step, Idx offset) {
        Idx stop = (i + offset + kPollEvery - 1) / kPollEvery * kPollEvery - offset;
        for (Idx t = 0; t < step; ++t, stop += kPollEvery)
            if ((stop - i) % step == 0) return stop;
        return PTRDIFF_MAX;
    }

    // Transforms of two real sequences of n points by one complex transform.
    static void twofft(const E* data1, const E* data2, E* fft1, E* fft2, Idx n, Policy& pol) {
        if (n < 1) return;
        const bool go = Chunked(
            1, n, 1, 0,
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
            3, n + 1, 2, 1, "twoft: Separate the two transforms, j = ",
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

    // Runs step(type, x) for x0 <= x < x1, x advancing by the points of the
    // type: the pass type over whole groups from the first multiple of its
    // points on when `wide`, the plain type for the rest.
    template <class Step>
    static void Grouped(Idx x0, Idx x1, bool wide, Step step) {
        Idx x = x0;
        if constexpr (P::kPoints > 1) {
            if (wide) {
                for (; x < x1 && x % P::kPoints != 0; ++x) step(std::type_identity<S>{}, x);
                for (; x + P::kPoints <= x1; x += P::kPoints) step(std::type_identity<P>{}, x);
            }
        }
        for (; x < x1; ++x) step(std::type_identity<S>{}, x);
    }

    // Pairs k, n - k of a transform of n complex points recombined into (or
    // back from) the packed transform of 2n reals.  A group of points from
    // a multiple of its size on shares one high factor of the table.
    template <bool Inv>
    static bool Recombine(E* data, Idx n, Policy& pol) {
        const SplitTable<Tw>* tab = n >= 4 ? &Tables<Tw>::Split(Log2(2 * n)) : nullptr;
        E* z = data + 1;
        auto step = [&](auto type, Idx k) FFTK_INLINE {
            using T = typename decltype(type)::type;
            const typename T::Tw w =
                T::Twiddles(&tab->lo[2 * (k & tab->mask)], T::LoadHi(&tab->hi[2 * (k >> tab->lb)]));
            T::template Recombine<Inv>(z + 2 * k, z + 2 * (n - k - (T::kPoints - 1)), w);
        };
        // Pair i takes complex point k = i - 1 and its mirror n - k.
        return Spread(
            2, n / 2, 1, 0,
            "realft: separate and recombine transforms, i = ", n / 2, pol,
            [&](Idx lo, Idx hi) { Grouped(lo - 1, hi, n >= 4 * P::kPoints, step); });
    }

    static bool Recombine(E* data, Idx n, bool inverse, Policy& pol) {
        return inverse ? Recombine<true>(data, n, pol) : Recombine<false>(data, n, pol);
    }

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
    template <bool Inv>
    static bool RecombineRev(E* data, Idx n, Policy& pol) {
        if (n < 4) return Recombine<Inv>(data, n, pol);
        E* z = data + 1;
        return RevPairs(n, n / 2, pol, [z](auto type, Idx a, Idx b, auto w) FFTK_INLINE {
            using T = typename decltype(type)::type;
            T::template Recombine<Inv>(z + 2 * a, z + 2 * b, w);
        });
    }

    // The pairs of RecombineRev for n >= 4 complex points, in its order:
    // op(type, a, b, w) for the T::kPoints points from complex index a on
    // (0-based) and their mirrors from b on, in ascending order (T the
    // type), with w the twiddles of the points at a.  Pairs are counted as
    // Recombine counts them, the c-th pair done being its i = c + 1: the
    // check points come at the same pairs, their lines "of `limit`".
    // Returns false when a check asks to stop.
    template <class Op>
    static bool RevPairs(Idx n, Idx limit, Policy& pol, Op op) {
        const int t = Log2(n);
        const RevTable<Tw>& tab = Tables<Tw>::Rev(t);
        Idx done = 0;
        for (int j = 1; j < t; ++j) {
            const Idx half = Idx(1) << (j - 1);
            const double* hi = &tab.hi[2 * tab.first[j]];
            auto step = [&](auto type, Idx x) FFTK_INLINE {
                using T = typename decltype(type)::type;
                const typename T::Tw w =
                    T::Twiddles(&tab.lo[2 * (x & tab.mask)], T::LoadHi(&hi[2 * (x >> tab.b)]));
                op(type, (Idx(1) << j) + x, (Idx(2) << j) - x - T::kPoints, w);
            };
            const bool wide = half >= P::kPoints && tab.mask + 1 >= P::kPoints;
            const bool go = Spread(
                done + 2, done + 1 + half, 1, 0,
                "realft: separate and recombine transforms, i = ", limit, pol,
                [&](Idx lo, Idx hi) { Grouped(lo - done - 2, hi - done - 1, wide, step); });
            if (!go) return false;
            done += half;
        }
        return true;
    }

    static bool RecombineRev(E* data, Idx n, bool inverse, Policy& pol) {
        return inverse ? RecombineRev<true>(data, n, pol) : RecombineRev<false>(data, n, pol);
    }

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
        if (isign != 1 && isign != -1) {
            pol.Fatal("No meaning for ISIGN in CONVLV");
            return;
        }
        const bool go = Chunked(
            2, n + 2, 2, 0, "spekto: Multiply FFTs to convolve, i = ", n,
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
                        if (mag2 == E(0)) {
                            pol.Fatal("Deconvolving at response zero in CONVLV");
                            return;
                        }
                        const E dum = ans[i - 1];
                        ans[i - 1] = (fft[i - 1] * dum + fft[i] * ans[i]) / mag2 / E(no2);
                        ans[i] = (fft[i] * dum - fft[i - 1] * ans[i]) / mag2 / E(no2);
                    }
                }
            });
        if (!go || pol.Aborted()) return;
        ans[2] = ans[n + 1];
        realft(ans, no2, -1, pol);
    }

    // The points i, i + 2, ... <= hi (the complex point i / 2 - 1 of the
    // packed spectra) of mulpacked or autoconvolve: data * other (data^2 for
    // a square), times scale.
    template <bool Square>
    static void Spectra(E* data, const E* other, Idx lo, Idx hi, E scale) {
        auto step = [&](auto type, Idx k) FFTK_INLINE {
            using T = typename decltype(type)::type;
            E* d = data + 1 + 2 * k;
            const T a = T::Load(d);
            T p;
            if constexpr (Square)
                p = T::Sqr(a);
            else
                p = T::template Mul<false>(a, T::LoadTw(other + 1 + 2 * k));
            T::Scale(p, T::Splat(scale)).Store(d);
        };
        Grouped(lo / 2 - 1, hi / 2, true, step);
    }

    // data = data * other / (n / 2) for two packed transforms of n reals
    // (realft's forward output), in place: followed by realft's inverse it
    // gives the cyclic convolution of the two real sequences.
    static void mulpacked(E* data, const E* other, Idx n, Policy& pol) {
        const E scale = E(1) / E(n >> 1);
        Chunked(
            2, n, 2, 0, "spekto: Multiply FFTs to convolve, i = ", n, pol,
            [&](Idx lo, Idx hi) {
                if (lo == 2) {
                    data[1] = data[1] * other[1] * scale;
                    data[2] = data[2] * other[2] * scale;
                    lo += 2;
                }
                Spectra<false>(data, other, lo, hi, scale);
            });
    }

    // The cyclic convolution of data (n reals at data[1 ...]) with itself, in
    // place: one forward real transform, the squared spectrum, one inverse.
    static void autoconvolve(E* data, Idx n, Policy& pol) {
        const Idx no2 = n >> 1;
        realftrev(data, no2, 1, pol);
        if (pol.Aborted()) return;
        const E scale = E(1) / E(no2);
        const bool go = Chunked(
            2, n, 2, 0, "spekto: Multiply FFTs to convolve, i = ", n, pol,
            [&](Idx lo, Idx hi) {
                if (lo == 2) {
                    data[1] = data[1] * data[1] * scale;
                    data[2] = data[2] * data[2] * scale;
                    lo += 2;
                }
                Spectra<true>(data, data, lo, hi, scale);
            });
        if (!go) return;
        realftrev(data, no2, -1, pol);
    }
};

}  // namespace fftk
