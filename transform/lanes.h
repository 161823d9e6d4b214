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
#pragma once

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
    static V Rint(V x) { return std::nearbyint(x); }
    static V Min(V a, V b) { return a < b ? a : b; }
    static V Max(V a, V b) { return a > b ? a : b; }
    static V Abs(V x) { return std::fabs(x); }
    static double Sum(V x) { return x; }
    static void Transpose(V (&)[1]) {}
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
