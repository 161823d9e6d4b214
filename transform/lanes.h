// The vector lane type of the numeric code: Lanes<W> is W doubles side by
// side, with the handful of operations the transform and the digit kernels
// use, so that a loop is written once over Lanes<W> and built for each
// width the target has.
//
//   * Lanes<1> is a plain double, always built; it is what a target without
//     vector units runs, and the reference the wider widths are tested
//     against.
//   * Lanes<4> (__m256d) is built where the target has AVX2 and FMA.
//   * Lanes<8> (__m512d) is built where the target has AVX-512F.
//
// Lanes<kWidest> is the widest the target has.  Every operation is the
// lane-wise one of its name; Fma(a, b, c) is a b + c and Fnma(a, b, c) is
// c - a b, each with one rounding where the target has the instruction (all
// widths above 1).  On a target without it the plain lane rounds the
// product and the sum apart: a caller whose exactness rests on one rounding
// uses ExactFnma, which is exact under its stated bound on every target.
//
// Beyond the lane-wise operations every width has the integer views that
// the digit kernels need: lanes that hold integers to and from 64-bit
// integers (StoreInt64 below 2^63 in magnitude, LoadInt64 exact below
// 2^53), and comparisons that give a bit mask, lane k in bit k (GeMask,
// EqMask), with Select to keep the lanes of a mask.  The
// widths of more than one lane also see their lanes as pairs, a complex
// number each with its real part in the even lane (DupEven, DupOdd,
// SwapPairs, ReversePairs, BroadcastPair, FmaddSub, FmsubAdd); the plain
// width has no pairs: a complex number there is two plain values.  The
// widest, Lanes<8>, moves its four pairs as points besides (LowPoints,
// HighPoints, EvenPoints, OddPoints, BroadcastQuad, TransposePoints), for
// the transform's smallest stages.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "intrinsics.h"

namespace lanes {

// True when the target fuses multiply and add in one instruction.
#if defined(__FMA__) || defined(__ARM_FEATURE_FMA) || defined(__aarch64__)
inline constexpr bool kHasFma = true;
#else
inline constexpr bool kHasFma = false;
#endif

template <int W>
struct Lanes;

template <>
struct Lanes<1> {
    using V = double;
    static constexpr int kWidth = 1;
    static V Set(double x) { return x; }
    static V Zero() { return 0.0; }
    static V Load(const double* p) { return *p; }
    static void Store(double* p, V x) { *p = x; }
    static V LoadDigits(const float* p) { return *p; }
    static void StoreDigits(float* p, V x) { *p = static_cast<float>(x); }
    static V Add(V a, V b) { return a + b; }
    static V Sub(V a, V b) { return a - b; }
    static V Mul(V a, V b) { return a * b; }
    static V Fma(V a, V b, V c) {
        if constexpr (kHasFma) {
            return std::fma(a, b, c);
        } else {
            return a * b + c;
        }
    }
    static V Fnma(V a, V b, V c) {
        if constexpr (kHasFma) {
            return std::fma(-a, b, c);
        } else {
            return c - a * b;
        }
    }
    static V Floor(V x) { return std::floor(x); }
    static V Rint(V x) {
#if (defined(__x86_64__) || defined(__i386__)) && !defined(__SSE4_1__)
        // Without SSE4.1 nearbyint is a library call.  Below 2^52 in
        // magnitude the sum with +-2^52 has no fraction bits: it is rounded
        // to the nearest integer, ties to even, and the difference is exact;
        // from 2^52 on every double is an integer (or not a number).
        constexpr double kNoFraction = 4503599627370496.0;  // 2^52
        if (!(std::fabs(x) < kNoFraction)) return x;
        const double s = std::copysign(kNoFraction, x);
        return std::copysign((x + s) - s, x);
#else
        return std::nearbyint(x);
#endif
    }
    static V Min(V a, V b) { return a < b ? a : b; }
    static V Max(V a, V b) { return a > b ? a : b; }
    static V Abs(V x) { return std::fabs(x); }
    static double Sum(V x) { return x; }
    static void Transpose(V (&)[1]) {}
    static V Xor(V a, V b) {
        return std::bit_cast<double>(std::bit_cast<std::uint64_t>(a) ^ std::bit_cast<std::uint64_t>(b));
    }
    static void StoreInt64(std::int64_t* p, V x) { *p = static_cast<std::int64_t>(x); }
    static V LoadInt64(const std::int64_t* p) { return static_cast<double>(*p); }
    static unsigned GeMask(V a, V b) { return a >= b ? 1u : 0u; }
    static unsigned EqMask(V a, V b) { return a == b ? 1u : 0u; }
    static V Select(unsigned bits, V x) { return (bits & 1u) != 0 ? x : 0.0; }
};

#if defined(__AVX2__) && defined(__FMA__)
template <>
struct Lanes<4> {
    using V = __m256d;
    static constexpr int kWidth = 4;
    static V Set(double x) { return _mm256_set1_pd(x); }
    static V Zero() { return _mm256_setzero_pd(); }
    static V Load(const double* p) { return _mm256_loadu_pd(p); }
    static void Store(double* p, V x) { _mm256_storeu_pd(p, x); }
    static V LoadDigits(const float* p) { return _mm256_cvtps_pd(_mm_loadu_ps(p)); }
    static void StoreDigits(float* p, V x) { _mm_storeu_ps(p, _mm256_cvtpd_ps(x)); }
    static V Add(V a, V b) { return _mm256_add_pd(a, b); }
    static V Sub(V a, V b) { return _mm256_sub_pd(a, b); }
    static V Mul(V a, V b) { return _mm256_mul_pd(a, b); }
    static V Fma(V a, V b, V c) { return _mm256_fmadd_pd(a, b, c); }
    static V Fnma(V a, V b, V c) { return _mm256_fnmadd_pd(a, b, c); }
    static V Floor(V x) { return _mm256_floor_pd(x); }
    static V Rint(V x) { return _mm256_round_pd(x, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }
    static V Min(V a, V b) { return _mm256_min_pd(a, b); }
    static V Max(V a, V b) { return _mm256_max_pd(a, b); }
    static V Abs(V x) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), x); }
    static double Sum(V x) {
        const __m128d h = _mm_add_pd(_mm256_castpd256_pd128(x), _mm256_extractf128_pd(x, 1));
        return _mm_cvtsd_f64(_mm_add_sd(h, _mm_unpackhi_pd(h, h)));
    }
    // The 4 x 4 tile r[i][j] into r[j][i].
    static void Transpose(V (&r)[4]) {
        const V t0 = _mm256_unpacklo_pd(r[0], r[1]), t1 = _mm256_unpackhi_pd(r[0], r[1]);
        const V t2 = _mm256_unpacklo_pd(r[2], r[3]), t3 = _mm256_unpackhi_pd(r[2], r[3]);
        r[0] = _mm256_permute2f128_pd(t0, t2, 0x20);
        r[1] = _mm256_permute2f128_pd(t1, t3, 0x20);
        r[2] = _mm256_permute2f128_pd(t0, t2, 0x31);
        r[3] = _mm256_permute2f128_pd(t1, t3, 0x31);
    }
    static V Xor(V a, V b) { return _mm256_xor_pd(a, b); }
    // The conversions of 64-bit lanes come with AVX-512DQ.  Here integers
    // below 2^51 in magnitude go through the sum with 1.5 2^52, whose low
    // bits they are (the usual case by far); a vector with a larger one goes
    // lane by lane.
    static void StoreInt64(std::int64_t* p, V x) {
        const V magic = _mm256_set1_pd(6755399441055744.0);  // 1.5 2^52
        if (_mm256_movemask_pd(_mm256_cmp_pd(Abs(x), _mm256_set1_pd(0x1p51), _CMP_LT_OQ)) == 0xF) {
            const __m256i bits = _mm256_sub_epi64(_mm256_castpd_si256(_mm256_add_pd(x, magic)),
                                                  _mm256_castpd_si256(magic));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), bits);
            return;
        }
        alignas(32) double t[4];
        _mm256_store_pd(t, x);
        for (int k = 0; k < 4; ++k) p[k] = static_cast<std::int64_t>(t[k]);
    }
    static V LoadInt64(const std::int64_t* p) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i limit = _mm256_set1_epi64x(std::int64_t(1) << 51);
        const __m256i out = _mm256_or_si256(_mm256_cmpgt_epi64(v, limit),
                                            _mm256_cmpgt_epi64(_mm256_sub_epi64(_mm256_setzero_si256(), limit), v));
        if (_mm256_testz_si256(out, out)) {
            const V magic = _mm256_set1_pd(6755399441055744.0);
            return _mm256_sub_pd(_mm256_castsi256_pd(_mm256_add_epi64(v, _mm256_castpd_si256(magic))), magic);
        }
        return _mm256_set_pd(static_cast<double>(p[3]), static_cast<double>(p[2]),
                             static_cast<double>(p[1]), static_cast<double>(p[0]));
    }
    static unsigned GeMask(V a, V b) {
        return static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(a, b, _CMP_GE_OQ)));
    }
    static unsigned EqMask(V a, V b) {
        return static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(a, b, _CMP_EQ_OQ)));
    }
    static V Select(unsigned bits, V x) {
        const __m256i bit = _mm256_set_epi64x(8, 4, 2, 1);
        const __m256i on = _mm256_and_si256(_mm256_set1_epi64x(static_cast<long long>(bits)), bit);
        return _mm256_and_pd(_mm256_castsi256_pd(_mm256_cmpeq_epi64(on, bit)), x);
    }
    static V DupEven(V a) { return _mm256_movedup_pd(a); }
    static V DupOdd(V a) { return _mm256_permute_pd(a, 0xF); }
    static V SwapPairs(V a) { return _mm256_permute_pd(a, 0x5); }
    static V ReversePairs(V a) { return _mm256_permute2f128_pd(a, a, 0x01); }
    static V BroadcastPair(const double* p) {
        return _mm256_broadcast_pd(reinterpret_cast<const __m128d*>(p));
    }
    // a b - c in the even lanes and a b + c in the odd ones, one rounding
    // each; FmsubAdd the other way round.
    static V FmaddSub(V a, V b, V c) { return _mm256_fmaddsub_pd(a, b, c); }
    static V FmsubAdd(V a, V b, V c) { return _mm256_fmsubadd_pd(a, b, c); }
};
#endif

#if defined(__AVX512F__)
template <>
struct Lanes<8> {
    using V = __m512d;
    static constexpr int kWidth = 8;
    static V Set(double x) { return _mm512_broadcastsd_pd(_mm_set_sd(x)); }
    static V Zero() { return _mm512_setzero_pd(); }
    static V Load(const double* p) { return _mm512_loadu_pd(p); }
    static void Store(double* p, V x) { _mm512_storeu_pd(p, x); }
    static V LoadDigits(const float* p) { return _mm512_cvtps_pd(_mm256_loadu_ps(p)); }
    static void StoreDigits(float* p, V x) { _mm256_storeu_ps(p, _mm512_cvtpd_ps(x)); }
    static V Add(V a, V b) { return _mm512_add_pd(a, b); }
    static V Sub(V a, V b) { return _mm512_sub_pd(a, b); }
    static V Mul(V a, V b) { return _mm512_mul_pd(a, b); }
    static V Fma(V a, V b, V c) { return _mm512_fmadd_pd(a, b, c); }
    static V Fnma(V a, V b, V c) { return _mm512_fnmadd_pd(a, b, c); }
    static V Floor(V x) { return _mm512_roundscale_pd(x, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }
    static V Rint(V x) { return _mm512_roundscale_pd(x, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }
    static V Min(V a, V b) { return _mm512_min_pd(a, b); }
    static V Max(V a, V b) { return _mm512_max_pd(a, b); }
    static V Abs(V x) { return _mm512_abs_pd(x); }
    static double Sum(V x) { return _mm512_reduce_add_pd(x); }
    // The 8 x 8 tile r[i][j] into r[j][i].
    static void Transpose(V (&r)[8]) {
        V t[8], u[8];
        for (int i = 0; i < 8; i += 2) {
            t[i] = _mm512_unpacklo_pd(r[i], r[i + 1]);
            t[i + 1] = _mm512_unpackhi_pd(r[i], r[i + 1]);
        }
        for (int h = 0; h < 8; h += 4) {
            for (int o = 0; o < 2; ++o) {
                u[h + o] = _mm512_shuffle_f64x2(t[h + o], t[h + o + 2], 0x88);
                u[h + o + 2] = _mm512_shuffle_f64x2(t[h + o], t[h + o + 2], 0xDD);
            }
        }
        // u[k]: columns k and k + 4 of rows 0-3, u[k + 4] those of rows 4-7.
        for (int k = 0; k < 4; ++k) {
            r[k] = _mm512_shuffle_f64x2(u[k], u[k + 4], 0x88);
            r[k + 4] = _mm512_shuffle_f64x2(u[k], u[k + 4], 0xDD);
        }
    }
    static V Xor(V a, V b) {
        return _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(a), _mm512_castpd_si512(b)));
    }
    static void StoreInt64(std::int64_t* p, V x) {
#if defined(__AVX512DQ__)
        _mm512_storeu_si512(p, _mm512_cvttpd_epi64(x));
#else
        alignas(64) double t[8];
        _mm512_store_pd(t, x);
        for (int k = 0; k < 8; ++k) p[k] = static_cast<std::int64_t>(t[k]);
#endif
    }
    static V LoadInt64(const std::int64_t* p) {
#if defined(__AVX512DQ__)
        return _mm512_cvtepi64_pd(_mm512_loadu_si512(p));
#else
        alignas(64) double t[8];
        for (int k = 0; k < 8; ++k) t[k] = static_cast<double>(p[k]);
        return _mm512_load_pd(t);
#endif
    }
    static unsigned GeMask(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_GE_OQ); }
    static unsigned EqMask(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_EQ_OQ); }
    static V Select(unsigned bits, V x) { return _mm512_maskz_mov_pd(static_cast<__mmask8>(bits), x); }
    // The permutes are written in their masked forms, all lanes selected:
    // the plain forms start from an undefined register, which GCC 12 takes
    // for a read of an uninitialised value.
    static V DupEven(V a) { return _mm512_mask_movedup_pd(a, 0xFF, a); }
    static V DupOdd(V a) { return _mm512_mask_permute_pd(a, 0xFF, a, 0xFF); }
    static V SwapPairs(V a) { return _mm512_mask_permute_pd(a, 0xFF, a, 0x55); }
    static V ReversePairs(V a) { return _mm512_mask_shuffle_f64x2(a, 0xFF, a, a, 0x1B); }
    static V BroadcastPair(const double* p) {
        return _mm512_castps_pd(_mm512_broadcast_f32x4(_mm_castpd_ps(_mm_loadu_pd(p))));
    }
    static V FmaddSub(V a, V b, V c) { return _mm512_fmaddsub_pd(a, b, c); }
    static V FmsubAdd(V a, V b, V c) { return _mm512_fmsubadd_pd(a, b, c); }
    // The four pairs of a vector as points 0-3: (a0, a1, b0, b1),
    // (a2, a3, b2, b3), (a0, a0, a2, a2), (a1, a1, a3, a3), and the four
    // pairs at p twice, (p0, p1, p0, p1).
    static V LowPoints(V a, V b) { return _mm512_shuffle_f64x2(a, b, 0x44); }
    static V HighPoints(V a, V b) { return _mm512_shuffle_f64x2(a, b, 0xEE); }
    static V EvenPoints(V a) { return _mm512_shuffle_f64x2(a, a, 0xA0); }
    static V OddPoints(V a) { return _mm512_shuffle_f64x2(a, a, 0xF5); }
    static V BroadcastQuad(const double* p) { return _mm512_broadcast_f64x4(_mm256_loadu_pd(p)); }
    // The 4 x 4 tile of points r[i] point j into r[j] point i.
    static void TransposePoints(V (&r)[4]) {
        const V t0 = LowPoints(r[0], r[1]), t1 = HighPoints(r[0], r[1]);
        const V t2 = LowPoints(r[2], r[3]), t3 = HighPoints(r[2], r[3]);
        r[0] = _mm512_shuffle_f64x2(t0, t2, 0x88);
        r[1] = _mm512_shuffle_f64x2(t0, t2, 0xDD);
        r[2] = _mm512_shuffle_f64x2(t1, t3, 0x88);
        r[3] = _mm512_shuffle_f64x2(t1, t3, 0xDD);
    }
};
inline constexpr int kWidest = 8;
#elif defined(__AVX2__) && defined(__FMA__)
inline constexpr int kWidest = 4;
#else
inline constexpr int kWidest = 1;
#endif

using Wide = Lanes<kWidest>;

// c - a b for a and b whose exact product p = a b and the result c - p are
// both representable in double below 2^53 (an integer quotient times the
// base, a digit times a digit): then one rounding of the product loses
// nothing, and fused or not the result is exact.  The name says why a
// plain multiply and subtract is enough here, where a library call for the
// fused operation would cost a function call per lane on targets without
// the instruction.
template <int W>
inline typename Lanes<W>::V ExactFnma(typename Lanes<W>::V a, typename Lanes<W>::V b,
                                      typename Lanes<W>::V c) {
    if constexpr (kHasFma) {
        return Lanes<W>::Fnma(a, b, c);
    } else {
        return Lanes<W>::Sub(c, Lanes<W>::Mul(a, b));
    }
}

// The exact product a b = hi + lo of two doubles (hi the rounded product),
// by the fused instruction where there is one and by Veltkamp's split and
// Dekker's product elsewhere (exact for products far from overflow and
// underflow, as every product of digits and carries here is).
inline double TwoProduct(double a, double b, double& lo) {
    const double hi = a * b;
    if constexpr (kHasFma) {
        lo = std::fma(a, b, -hi);
    } else {
        constexpr double kSplit = 134217729.0;  // 2^27 + 1
        const double ca = kSplit * a, cb = kSplit * b;
        const double ah = ca - (ca - a), al = a - ah;
        const double bh = cb - (cb - b), bl = b - bh;
        lo = ((ah * bh - hi) + ah * bl + al * bh) + al * bl;
    }
    return hi;
}

}  // namespace lanes

// ============================================================ integer lanes
//
// IntLanes<W> is W unsigned 64-bit integers side by side, with the
// operations of the exact convolution sums (the Karatsuba kernel's cores and
// the release of its carries), so that those loops too are written once and
// built for each width the target has.
//
//   * IntLanes<1> is a plain std::uint64_t, always built, and the reference
//     of the wider widths.
//   * IntLanes<2> (__m128i) is built on every x86-64 target (SSE2): its
//     32 x 32 -> 64-bit multiply is what a baseline target has for these
//     sums, which the compiler does not find in a plain 64-bit product.
//   * IntLanes<4> (__m256i) where the target has AVX2.
//   * IntLanes<8> (__m512i) where it has AVX-512F.
//
// IntLanes<kIntWidest> is the widest the target has.  The operations:
//   Zero(), Set(x) (x in every lane), Load(p) and Store(p, v) (unaligned);
//   StoreFirst(p, v, count): lanes 0 ... count - 1 to p (0 <= count <= W),
//   nothing written past them;
//   Add(a, b) modulo 2^64;
//   MulLow32(a, b): the full 64-bit product of the low 32 bits of a and b;
//   KeepFrom(v, first): v with the lanes below `first` zeroed (any int:
//   none when first <= 0, all when first >= W);
//   DivRem<D, kBits>(t, r): q = floor(t / D) and r = t - q D for lanes
//   t < 2^kBits (DivisionBy states the bounds of D and kBits);
//   StoreLow32(p, v): the low 32 bits of each lane to p[0 .. W).

namespace lanes {

// The division of integers t < 2^kBits by the constant D through a
// multiply, for IntLanes<4> and IntLanes<8>, which have no integer
// division (the narrower widths divide in the integer unit):
// q0 = ((t >> kShift) kMul) >> kPost, all of it in 32 x 32-bit products,
// is floor(t / D) or one less, and one correction settles it.  With kMul
// the floor of 2^(kShift + kPost) / D, t / D - q0 is below
// 2^kShift / D + 2^(32 - kPost) + 1, which the bounds below keep under 2.
template <std::uint64_t D, int kBits>
struct DivisionBy {
    using U128 = unsigned __int128;
    static constexpr int kShift = kBits > 32 ? kBits - 32 : 0;
    static constexpr std::uint64_t MulFor(int post) {
        return static_cast<std::uint64_t>((U128{1} << (kShift + post)) / D);
    }
    static constexpr int PostShift() {
        int post = 0;
        while (MulFor(post + 1) < (std::uint64_t{1} << 32)) ++post;
        return post;
    }
    static constexpr int kPost = PostShift();
    static constexpr std::uint64_t kMul = MulFor(kPost);
    static constexpr std::uint32_t kLow = static_cast<std::uint32_t>(D);
    static constexpr std::uint32_t kHigh = static_cast<std::uint32_t>(D >> 32);
    static_assert(kBits <= 63 && D >= 2 && kPost >= 32);
    static_assert(static_cast<double>(std::uint64_t{1} << kShift) / static_cast<double>(D) +
                      1.0 / static_cast<double>(std::uint64_t{1} << (kPost - 32)) <
                  1.0);
    // The quotients stay below 2^32, the width of the multiply q D.
    static_assert((U128{D} << 32) >= (U128{1} << kBits));
};

template <int W>
struct IntLanes;

template <>
struct IntLanes<1> {
    using V = std::uint64_t;
    static constexpr int kWidth = 1;
    static V Zero() { return 0; }
    static V Set(std::uint64_t x) { return x; }
    static V Load(const std::uint64_t* p) { return *p; }
    static void Store(std::uint64_t* p, V x) { *p = x; }
    static void StoreFirst(std::uint64_t* p, V x, int count) {
        if (count > 0) *p = x;
    }
    static V Add(V a, V b) { return a + b; }
    static V MulLow32(V a, V b) {
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) *
               static_cast<std::uint32_t>(b);
    }
    static V KeepFrom(V x, int first) { return first <= 0 ? x : 0; }
    // The compiler's division by a constant.
    template <std::uint64_t D, int kBits>
    static V DivRem(V t, V& r) {
        const V q = t / D;
        r = t - q * D;
        return q;
    }
    static void StoreLow32(std::uint32_t* p, V x) { *p = static_cast<std::uint32_t>(x); }
};

#if defined(__SSE2__)
template <>
struct IntLanes<2> {
    using V = __m128i;
    static constexpr int kWidth = 2;
    static V Zero() { return _mm_setzero_si128(); }
    static V Set(std::uint64_t x) { return _mm_set1_epi64x(static_cast<long long>(x)); }
    static V Load(const std::uint64_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
    static void Store(std::uint64_t* p, V x) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x); }
    static void StoreFirst(std::uint64_t* p, V x, int count) {
        if (count >= 2) {
            Store(p, x);
        } else if (count == 1) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(p), x);
        }
    }
    static V Add(V a, V b) { return _mm_add_epi64(a, b); }
    static V MulLow32(V a, V b) { return _mm_mul_epu32(a, b); }
    static V KeepFrom(V x, int first) {
        if (first <= 0) return x;
        return first == 1 ? _mm_and_si128(x, _mm_set_epi64x(-1, 0)) : _mm_setzero_si128();
    }
    // The two lanes through the integer unit's division by a constant:
    // faster here than the multiply of the wider widths, which lacks a
    // 64-bit compare on this target.
    template <std::uint64_t D, int kBits>
    static V DivRem(V t, V& r) {
        const std::uint64_t t0 = static_cast<std::uint64_t>(_mm_cvtsi128_si64(t));
        const std::uint64_t t1 =
            static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(t, t)));
        const std::uint64_t q0 = t0 / D, q1 = t1 / D;
        r = _mm_set_epi64x(static_cast<long long>(t1 - q1 * D),
                           static_cast<long long>(t0 - q0 * D));
        return _mm_set_epi64x(static_cast<long long>(q1), static_cast<long long>(q0));
    }
    static void StoreLow32(std::uint32_t* p, V x) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p),
                         _mm_shuffle_epi32(x, _MM_SHUFFLE(3, 1, 2, 0)));
    }
};
#endif

#if defined(__AVX2__)
template <>
struct IntLanes<4> {
    using V = __m256i;
    static constexpr int kWidth = 4;
    static V Zero() { return _mm256_setzero_si256(); }
    static V Set(std::uint64_t x) { return _mm256_set1_epi64x(static_cast<long long>(x)); }
    static V Load(const std::uint64_t* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    static void Store(std::uint64_t* p, V x) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), x);
    }
    static void StoreFirst(std::uint64_t* p, V x, int count) {
        const V lanes =
            _mm256_cmpgt_epi64(_mm256_set1_epi64x(count), _mm256_setr_epi64x(0, 1, 2, 3));
        _mm256_maskstore_epi64(reinterpret_cast<long long*>(p), lanes, x);
    }
    static V Add(V a, V b) { return _mm256_add_epi64(a, b); }
    static V MulLow32(V a, V b) { return _mm256_mul_epu32(a, b); }
    static V KeepFrom(V x, int first) {
        const V keep =
            _mm256_cmpgt_epi64(_mm256_setr_epi64x(0, 1, 2, 3), _mm256_set1_epi64x(first - 1));
        return _mm256_and_si256(keep, x);
    }
    template <std::uint64_t D, int kBits>
    static V DivRem(V t, V& r) {
        using C = DivisionBy<D, kBits>;
        const V est = _mm256_mul_epu32(_mm256_srli_epi64(t, C::kShift), Set(C::kMul));
        V q = _mm256_srli_epi64(est, C::kPost);
        V qd = _mm256_mul_epu32(q, Set(C::kLow));
        if constexpr (C::kHigh != 0)
            qd = _mm256_add_epi64(qd, _mm256_slli_epi64(_mm256_mul_epu32(q, Set(C::kHigh)), 32));
        const V rem = _mm256_sub_epi64(t, qd);
        const V over = _mm256_cmpgt_epi64(rem, Set(D - 1));  // all ones where q0 was one short
        r = _mm256_sub_epi64(rem, _mm256_and_si256(over, Set(D)));
        q = _mm256_sub_epi64(q, over);
        return q;
    }
    static void StoreLow32(std::uint32_t* p, V x) {
        const V low = _mm256_permutevar8x32_epi32(x, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(low));
    }
};
#endif

#if defined(__AVX512F__)
template <>
struct IntLanes<8> {
    using V = __m512i;
    static constexpr int kWidth = 8;
    static V Zero() { return _mm512_setzero_si512(); }
    static V Set(std::uint64_t x) { return _mm512_set1_epi64(static_cast<long long>(x)); }
    static V Load(const std::uint64_t* p) { return _mm512_loadu_si512(p); }
    static void Store(std::uint64_t* p, V x) { _mm512_storeu_si512(p, x); }
    static void StoreFirst(std::uint64_t* p, V x, int count) {
        _mm512_mask_storeu_epi64(p, static_cast<__mmask8>((1u << count) - 1), x);
    }
    static V Add(V a, V b) { return _mm512_add_epi64(a, b); }
    // The zero-masked form: GCC 12 starts the plain one from an undefined
    // register, which its uninitialized-use check reports.
    static V MulLow32(V a, V b) { return _mm512_maskz_mul_epu32(0xFF, a, b); }
    static V KeepFrom(V x, int first) {
        if (first <= 0) return x;
        return _mm512_maskz_mov_epi64(static_cast<__mmask8>(first >= 8 ? 0 : 0xFFu << first), x);
    }
    template <std::uint64_t D, int kBits>
    static V DivRem(V t, V& r) {
        using C = DivisionBy<D, kBits>;
        const V est = MulLow32(_mm512_srli_epi64(t, C::kShift), Set(C::kMul));
        V q = _mm512_srli_epi64(est, C::kPost);
        V qd = MulLow32(q, Set(C::kLow));
        if constexpr (C::kHigh != 0)
            qd = _mm512_add_epi64(qd, _mm512_slli_epi64(MulLow32(q, Set(C::kHigh)), 32));
        const V rem = _mm512_sub_epi64(t, qd);
        const __mmask8 over = _mm512_cmpge_epu64_mask(rem, Set(D));  // where q0 was one short
        r = _mm512_mask_sub_epi64(rem, over, rem, Set(D));
        q = _mm512_mask_add_epi64(q, over, q, Set(1));
        return q;
    }
    static void StoreLow32(std::uint32_t* p, V x) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm512_cvtepi64_epi32(x));
    }
};
inline constexpr int kIntWidest = 8;
#elif defined(__AVX2__)
inline constexpr int kIntWidest = 4;
#elif defined(__SSE2__)
inline constexpr int kIntWidest = 2;
#else
inline constexpr int kIntWidest = 1;
#endif

}  // namespace lanes
