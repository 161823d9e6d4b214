// The product of short operands in double precision, with no scratch from
// the caller and no set-up: the column sums by fused multiply-adds, the
// carries released in registers' widths, everything on the stack.
//
// With at most kMulShortMost digits a side each column sum is below
// kMulShortMost (Base - 1)^2 < 2^53: every product of two digits, and every
// partial sum, is an integer that a double holds exactly, so the sums come
// out exact whatever the order of the additions.  Each sum is then split
// s = a Base^2 + b Base + c (a below 2^53 / Base^2 < 91); the digit
// d = c + b' + a'' (b' and a'' from the sums one and two places below) is
// below 2 Base + 91, and e = d mod Base + (d' div Base) below Base + 2; the
// rare e of Base or more hands a 1 up.  The passes run over whole
// registers of lanes (the arrays padded with zeros to a multiple of the
// width: no remainder loops to set up), and the release in one pass over
// the sums, the places below taken from the registers before, not through
// memory.
#include <cmath>
#include <cstdint>
#include <utility>

#include "crossovers.h"
#include "kara.h"
#include "lanes.h"
#include "mul_kernels.h"

namespace kernel {
namespace {

// The lanes of cur moved up s places (s < W), the top s lanes of p below
// them.
template <int W, int s, class V>
V ShiftIn(V p, V cur);
#if defined(__AVX512F__)
template <int W, int s, class V>
    requires(W == 8)
V ShiftIn(V p, V cur) {
    return _mm512_castsi512_pd(
        _mm512_alignr_epi64(_mm512_castpd_si512(cur), _mm512_castpd_si512(p), 8 - s));
}
#endif
#if defined(__AVX2__)
template <int W, int s, class V>
    requires(W == 4)
V ShiftIn(V p, V cur) {
    const __m256d t = _mm256_permute2f128_pd(p, cur, 0x21);  // p2 p3 c0 c1
    if constexpr (s == 2) return t;
    return _mm256_shuffle_pd(t, cur, 0x5);  // p3 c0 c1 c2
}
#endif

#if defined(__AVX512F__)
// The mask of the first `count` of eight lanes (none for count <= 0).
inline __mmask16 FirstLanes(Long count) {
    return static_cast<__mmask16>(count >= 8 ? 0xFF : count <= 0 ? 0 : (1u << count) - 1);
}
#endif

template <int W>
struct Short {
    using L = lanes::Lanes<W>;
    using V = typename L::V;
    // The sums' places and the two carry places above them, rounded up to
    // whole pairs of registers.
    static constexpr Long kPlaces = (2 * kMulShortMost + 1 + 4 * W) / (4 * W) * (4 * W);
    // x is read at k - j for every row j of a register of places k: it
    // stands at kLead in a zero-padded copy.
    static constexpr Long kLead = (kMulShortMost + W - 1) / W * W + 6 * W;

    // floor(t / D) for an integer t, |t| < 2^53, or one off near a
    // multiple of D: t times the double nearest 1 / D, floored.
    static V Quotient(V t, double inverse) { return L::Floor(L::Mul(t, L::Set(inverse))); }

    // The lanes of the places `s` (1 or 2) below those of cur, in the run
    // of registers pp, p, cur (p the one just below cur).
    template <int s>
    static V Below(V pp, V p, V cur) {
        static_assert(s == 1 || s == 2);
        if constexpr (W == 1) {
            (void)cur;
            return s == 1 ? p : pp;
        } else {
            (void)pp;
            return ShiftIn<W, s>(p, cur);
        }
    }

    // d[0 .. total) = the digits p[0 .. count) in double, zeros after them
    // (total a multiple of W, at least count).
    static void Widen(double* d, const Mu1Digit* p, Long count, Long total) {
        Long i = 0;
#if defined(__AVX512F__)
        if constexpr (W == 8) {
            // Masked loads: no lane past count is read.
            for (; i < total; i += W)
                _mm512_store_pd(d + i, _mm512_cvtps_pd(_mm512_castps512_ps256(
                                           _mm512_maskz_loadu_ps(FirstLanes(count - i), p + i))));
            return;
        }
#endif
        for (; i + W <= count; i += W) L::Store(d + i, L::LoadDigits(p + i));
        for (; i < count; ++i) d[i] = p[i];
        for (; i < total; ++i) d[i] = 0;
    }

    // out[0 .. n) = E[0 .. n).
    static void Copy(Mu1Digit* out, const float* E, Long n) {
        Long k = 0;
#if defined(__AVX512F__)
        if constexpr (W == 8) {
            for (; k < n; k += W)
                _mm512_mask_storeu_ps(out + k, FirstLanes(n - k),
                                      _mm512_castps256_ps512(_mm256_load_ps(E + k)));
            return;
        }
#endif
        for (; k + W <= n; k += W) L::StoreDigits(out + k, L::LoadDigits(E + k));
        for (; k < n; ++k) out[k] = E[k];
    }

    // S[0 .. places) = the column sums of x * y (zero above the product),
    // places a multiple of 4W, by blocks of four registers of places.  The
    // register b of a block at k takes from the row j the W digits of x
    // from k + bW - j: the same register of digits as the register b + 1
    // takes from the row j + W.  So the rows go in steps of W, the four
    // registers of digits handed up one place at each step and one new one
    // loaded, which leaves four products to a load (and a broadcast of
    // y_j); at eight lanes two sets of sums take the rows of two
    // neighbouring residues mod W, so that eight chains of additions run
    // side by side (at four lanes one set: sixteen registers hold no
    // more).  Rows
    // outside the product read zeros, of x or of y, both padded.
    static void Sums(double* S, Long places, const Mu1Digit* x, Long xn, const Mu1Digit* y, Long yn) {
        constexpr int kSets = W == 8 ? 2 : 1;
        alignas(64) double xp[kLead + kPlaces + 6 * W];
        alignas(64) double yd[kMulShortMost + 2 * W];
        for (Long i = 0; i < kLead; i += W) L::Store(xp + i, L::Zero());
        Widen(xp + kLead, x, xn, places + 6 * W);
        Widen(yd, y, yn, (yn + W - 1) / W * W + W);
        const double* xw = xp + kLead;
        for (Long k = 0; k < places; k += 4 * W) {
            const Long jFrom = k - xn + 1 > 0 ? k - xn + 1 : 0;
            const Long jTo = k + 4 * W - 1 < yn - 1 ? k + 4 * W - 1 : yn - 1;
            V s[kSets][4];
            for (auto& set : s)
                for (V& v : set) v = L::Zero();
            for (Long rho = 0; rho < W; rho += kSets) {
                V w[kSets][4];
                Long j = jFrom / W * W + rho;
                for (int t = 0; t < kSets; ++t)
                    for (int b = 0; b < 4; ++b) w[t][b] = L::Load(xw + k + b * W - j - t);
                for (; j <= jTo + kSets - 1; j += W) {
                    for (int t = 0; t < kSets; ++t) {
                        const V yj = L::Set(yd[j + t]);
                        for (int b = 0; b < 4; ++b) s[t][b] = L::Fma(w[t][b], yj, s[t][b]);
                        w[t][3] = w[t][2], w[t][2] = w[t][1], w[t][1] = w[t][0];
                        w[t][0] = L::Load(xw + k - j - t - W);
                    }
                }
            }
            for (int b = 0; b < 4; ++b) {
                V sum = s[0][b];
                if constexpr (kSets == 2) sum = L::Add(sum, s[1][b]);
                L::Store(S + k + b * W, sum);
            }
        }
    }

    // The weights of the lanes of a row that crosses the diagonal at lane
    // d: w[2W + t - d] for lane t, 0 below d, 1/2 at d, 1 above.
    struct Weights {
        double w[4 * W + 1];
    };
    static constexpr Weights MakeWeights() {
        Weights t{};
        for (int i = 0; i <= 4 * W; ++i) t.w[i] = i < 2 * W ? 0.0 : i == 2 * W ? 0.5 : 1.0;
        return t;
    }

    // S[0 .. places) = the column sums of x^2 (n digits), places a
    // multiple of 2W: each product of two different digits is formed once
    // and doubled.  The row j adds x_j x_(k - j) to the place k where
    // k - j > j, and half of x_j^2 at k = 2j: every lane for the rows below
    // the pair of registers' diagonal, for the rows that cross it the
    // lanes weighted 0, 1/2 and 1 (half-integers below 2^52, exact).
    static void SquareSums(double* S, Long places, const Mu1Digit* x, Long n) {
        static constexpr Weights kWeights = MakeWeights();
        alignas(64) double xp[kLead + kPlaces + 2 * W];
        for (Long i = 0; i < kLead; i += W) L::Store(xp + i, L::Zero());
        Widen(xp + kLead, x, n, places);
        const double* xw = xp + kLead;
        for (Long k = 0; k < places; k += 2 * W) {
            const Long jFrom = k - n + 1 > 0 ? k - n + 1 : 0;
            const Long jCross = k / 2 > jFrom ? k / 2 : jFrom;  // the first crossing row
            const Long jEnd = (k + 2 * W - 1) / 2 < n - 1 ? (k + 2 * W - 1) / 2 + 1 : n;
            const double* xk = xw + k;
            V lo0 = L::Zero(), hi0 = L::Zero(), lo1 = L::Zero(), hi1 = L::Zero();
            Long j = jFrom;
            for (; j + 1 < jCross; j += 2) {
                const V y0 = L::Set(xw[j]), y1 = L::Set(xw[j + 1]);
                lo0 = L::Fma(L::Load(xk - j), y0, lo0);
                hi0 = L::Fma(L::Load(xk + W - j), y0, hi0);
                lo1 = L::Fma(L::Load(xk - j - 1), y1, lo1);
                hi1 = L::Fma(L::Load(xk + W - j - 1), y1, hi1);
            }
            if (j < jCross) {
                const V y0 = L::Set(xw[j]);
                lo0 = L::Fma(L::Load(xk - j), y0, lo0);
                hi0 = L::Fma(L::Load(xk + W - j), y0, hi0);
                ++j;
            }
            for (; j < jEnd; ++j) {
                const V y0 = L::Set(xw[j]);
                const double* weight = kWeights.w + 2 * W - (2 * j - k);
                lo0 = L::Fma(L::Mul(L::Load(xk - j), L::Load(weight)), y0, lo0);
                hi0 = L::Fma(L::Mul(L::Load(xk + W - j), L::Load(weight + W)), y0, hi0);
            }
            const V two = L::Set(2.0);
            L::Store(S + k, L::Mul(two, L::Add(lo0, lo1)));
            L::Store(S + k + W, L::Mul(two, L::Add(hi0, hi1)));
        }
    }

    static Long Product(Mu1Digit* out, Long outLen, const Mu1Digit* x, Long xn, const Mu1Digit* y,
                        Long yn) {
        const Long size = xn + yn - 1;
        const Long places = PlacesOf(size);
        alignas(64) double S[kPlaces];
        if (x == y && xn == yn && xn < kMulShortHalvesBelow) {
            SquareSums(S, places, x, xn);
        } else {
            Sums(S, places, x, xn, y, yn);
        }
        alignas(64) float E[kPlaces];
        if (!Release(E, S, places)) [[unlikely]]
            Settle(E, places);
        Copy(out, E, outLen < size + 1 ? outLen : size + 1);
        return E[size] != 0 ? size + 1 : size;
    }

    static constexpr Long PlacesOf(Long size) { return (size + 2 + 4 * W - 1) / (4 * W) * (4 * W); }

    // One subtractive step of Karatsuba's method over the short sums, for
    // h = ceil(xn / 2) <= kMulShortMost < xn and h < yn <= xn: with
    // x = x0 + x1 t^h and y likewise, x y = x0 y0 + (x0 y0 + x1 y1 +
    // (x0 - x1)(y1 - y0)) t^h + x1 y1 t^2h (for a square the middle is
    // x0^2 + x1^2 - (x0 - x1)^2, its three parts formed as products).  The differences are digits of either
    // sign, below Base in magnitude, so every sum of the three products
    // stays exact in double; they are joined in 64-bit integers (the
    // middle's sums pass 2^53) and released as Karatsuba's kernel releases
    // its own.
    static Long Karatsuba(Mu1Digit* out, Long outLen, const Mu1Digit* x, Long xn,
                          const Mu1Digit* y, Long yn) {
        const bool square = x == y && xn == yn;
        const Long h = (xn + 1) / 2, lx = xn - h, ly = yn - h;
        alignas(64) float dx[kMulShortMost], dy[kMulShortMost];
        for (Long i = 0; i < h; ++i) dx[i] = x[i] - (i < lx ? x[h + i] : 0.0f);
        for (Long i = 0; i < h; ++i) dy[i] = (i < ly ? y[h + i] : 0.0f) - y[i];
        alignas(64) double low[kPlaces], high[kPlaces], mid[kPlaces];
        Sums(low, PlacesOf(2 * h - 1), x, h, y, h);
        Sums(high, PlacesOf(lx + ly - 1), x + h, lx, y + h, ly);
        Sums(mid, PlacesOf(2 * h - 1), dx, h, square ? dx : dy, h);
        const Long size = xn + yn - 1;
        const Long highSize = lx + ly - 1;
        alignas(64) std::int64_t c[4 * kMulShortMost];
        for (Long k = 0; k < 2 * h - 1; ++k) c[k] = static_cast<std::int64_t>(low[k]);
        c[2 * h - 1] = 0;
        for (Long k = 0; k < highSize; ++k) c[2 * h + k] = static_cast<std::int64_t>(high[k]);
        const std::int64_t sign = square ? -1 : 1;
        for (Long k = 0; k < 2 * h - 1; ++k) {
            const std::int64_t hk = k < highSize ? static_cast<std::int64_t>(high[k]) : 0;
            c[h + k] += static_cast<std::int64_t>(low[k]) + hk + sign * static_cast<std::int64_t>(mid[k]);
        }
        std::uint32_t work[kara::ReleaseWords(4 * kMulShortMost)];
        return kara::ReleaseCarries<kara::kWidest>(out, outLen, reinterpret_cast<std::uint64_t*>(c),
                                                  size, work);
    }

    // E[0 .. places) = numbers of the sums' value, place by place: each sum
    // s = a Base^2 + b Base + c (the quotients floored from below 2^53, so
    // exact whatever their rounding; c and b may stray a little below 0 or
    // above Base), then d = c + b' + a'' and e = d - o Base + o' with
    // o = floor(d / Base) (' marking the place below).  Returns true when
    // every e is a digit, as it is but for sums within a few units of a
    // multiple of Base or Base^2.
    static bool Release(float* E, const double* S, Long places) {
        const V base = L::Set(digits::kBase), base2 = L::Set(digits::kBase * digits::kBase);
        V bp = L::Zero(), ap = L::Zero(), app = L::Zero(), op = L::Zero(), opp = L::Zero();
        V bpp = L::Zero();
        unsigned outside = 0;  // the lanes whose e is no digit
        for (Long k = 0; k < places; k += W) {
            const V sum = L::Load(S + k);
            const V a = Quotient(sum, 1e-14);
            const V r = L::Fnma(a, base2, sum);
            const V b = Quotient(r, digits::kInvBase);
            const V c = L::Fnma(b, base, r);
            const V d = L::Add(L::Add(c, Below<1>(bpp, bp, b)), Below<2>(app, ap, a));
            const V o = Quotient(d, digits::kInvBase);
            const V e = L::Add(L::Fnma(o, base, d), Below<1>(opp, op, o));
            outside |= L::GeMask(e, base) | (~L::GeMask(e, L::Zero()) & ((1u << W) - 1));
            L::StoreDigits(E + k, e);
            bpp = bp, bp = b, app = ap, ap = a, opp = op, op = o;
        }
        return outside == 0;
    }

    // The numbers E[0 .. places) (exact integers in float, of magnitude
    // below 2^24, their value that of a product) made digits by one pass
    // of carries.
    static void Settle(float* E, Long places) {
        double carry = 0;
        for (Long k = 0; k < places; ++k) {
            const double t = E[k] + carry;
            double q = std::floor(t * digits::kInvBase);
            double r = t - q * digits::kBase;
            if (r < 0) {
                r += digits::kBase;
                q -= 1;
            } else if (r >= digits::kBase) {
                r -= digits::kBase;
                q += 1;
            }
            E[k] = static_cast<float>(r);
            carry = q;
        }
        KERNEL_ASSERT(carry == 0);
    }
};

}  // namespace

Long MulShort(Mu1Digit* out, Long outLen, const Mu1Digit* x, Long xn, const Mu1Digit* y, Long yn) {
    KERNEL_ASSERT(xn >= 1 && yn >= 1 && outLen >= 0);
    KERNEL_ASSERT(AreDigits(x, xn) && AreDigits(y, yn));
    using S = Short<lanes::kWidest>;
    if (xn < yn) {
        std::swap(x, y);
        std::swap(xn, yn);
    }
    if (xn <= kMulShortMost) return S::Product(out, outLen, x, xn, y, yn);
    KERNEL_ASSERT((xn + 1) / 2 <= kMulShortMost && yn > (xn + 1) / 2);
    return S::Karatsuba(out, outLen, x, xn, y, yn);
}

}  // namespace kernel
