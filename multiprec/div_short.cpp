// Long division by a short divisor under a long quotient: schoolbook steps
// of two quotient digits each, with the carries of the running remainder
// deferred.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#if defined(__AVX2__) && defined(__FMA__)
#include "intrinsics.h"
#endif

#include "crossovers.h"
#include "div_kernels.h"
#include "internal.h"
#include "watch.h"
#include "multiprec.h"
#include "progress.h"

namespace {

constexpr double kB = 1e7;

// Steps between two carry releases of the running remainder.  Between
// releases a digit takes at most this many subtractions of a two-digit
// step, each below 2e14 in magnitude, so it stays below 1.7e15 (its value
// after a release is below 2e8, as scaled from the dividend below 5e13) and
// every sum the kernel forms stays an integer below 2^53.
constexpr Long kReleaseEvery = 8;

// floor(x / Base) for an integer-valued x with |x| < 2^53.  The product by
// 1e-7 is within one unit of the quotient, and the check of x - c Base
// (exact) corrects that unit.
inline double FloorBase(double x) {
    double c = std::floor(x * 1e-7);
    const double r = x - c * kB;
    if (r < 0) {
        c -= 1;
    } else if (r >= kB) {
        c += 1;
    }
    return c;
}

// Carries of w[0 .. n - 2] released upward: those digits end in [0, Base)
// and w[n - 1] takes the signed rest; the value is unchanged.
inline void Release(double* w, Long n) {
    for (Long i = 0; i + 1 < n; ++i) {
        const double c = FloorBase(w[i]);
        w[i] -= c * kB;
        w[i + 1] += c;
    }
}

// The carries of w[0 .. n - 2] moved up all at once: each digit gives the
// carry of its own value (floor(w[i] / Base), possibly one low or high) to
// the next, so no carry waits for the one below.  The value is unchanged;
// for digits below 9e15 in magnitude they end within (-1e9, 1e9), and
// w[n - 1] takes the signed rest.  cy holds n words.
inline void ReleaseWide(double* __restrict w, double* __restrict cy, Long n) {
    if (n < 2) return;
    for (Long i = 0; i + 1 < n; ++i) cy[i] = std::floor(w[i] * 1e-7);
    w[0] -= cy[0] * kB;
    for (Long i = 1; i + 1 < n; ++i) w[i] = w[i] - cy[i] * kB + cy[i - 1];
    w[n - 1] += cy[n - 2];
}

// w[i] -= lo dp[i + 1] + hi dp[i] for i < n: one two-digit step's product,
// without carries, four digits at a time: for n not a multiple of four the
// last group also writes up to three digits above w[n - 1] (the caller
// keeps no value there that it reads back before storing it again).
typedef double Four __attribute__((vector_size(32), aligned(8)));
inline void Subtract(double* __restrict w, const double* __restrict dp, double lo, double hi,
                     Long n) {
    const Four l = {lo, lo, lo, lo}, h = {hi, hi, hi, hi};
    for (Long i = 0; i < n; i += 4) {
        Four x, d0, d1;
        __builtin_memcpy(&x, w + i, sizeof x);
        __builtin_memcpy(&d0, dp + i, sizeof d0);
        __builtin_memcpy(&d1, dp + i + 1, sizeof d1);
        x -= l * d1 + h * d0;
        __builtin_memcpy(w + i, &x, sizeof x);
    }
}

// The scaled divisor and the constants of the step's estimate.
struct Divisor {
    const double* dp;  // 0, d[0 .. dn - 1], 0, with four zero words below
    const double* d;   // dp + 1
    Long dn;
    double f;          // the scale of divisor and dividend
    double d1, d2, d3, d4, d5;
    double inv, invB;
};

// The layout of the scratch, in doubles: four zeros, the divisor 0, d[0 ..
// dn - 1], 0, the carries of a release (dn words), four zeros, the running
// remainder (rn = dn + qe positions), the quotient pairs (qe positions, the
// quotient's qn = un - dn + 1 digits rounded up to pairs).
struct Plan {
    Long qe, rn;
    std::size_t words;
};
Plan MakePlan(Long un, Long dn) {
    Plan p;
    const Long qn = un - dn + 1;
    p.qe = qn + (qn & 1);
    p.rn = dn + p.qe;
    p.words = static_cast<std::size_t>(4 + dn + 2 + dn + 4 + p.rn + p.qe);
    return p;
}

// The steps of the division, with the running remainder in r[0 .. rn)
// (four zero words below it) and the quotient pairs written to q[0, 2, ...
// qe - 2].  With the working remainder w (digits not kept in [0, Base)),
// the step at quotient position k takes q = round(T Base / Dt), T the
// remainder's top four digits (positions k + dn + 1 down to k + dn - 2) and
// Dt >= 5e20 the divisor's top three digits with the fourth as a fraction,
// subtracts q D B^k digit by digit without carries, and folds the top two
// digits into the third.  The estimate is within 0.1 of the remainder over
// D B^k (the digits left out of T, below 1.7e15 each, move it by under
// 1e-5, and the roundings of T and Dt by a few units of 1e-16 of q), so
// after each step |remainder| < 0.6 D B^k, every q lies in
// (-0.6 B^2 - 1, B^2] and splits as q = qh Base + ql with |qh| <= Base and
// |ql| <= Base / 2 + 1 (the digits' products with a divisor digit then sum
// to under 2e14), and the top after the fold stays below 2e8 in magnitude.
// The start needs the remainder below D B^qe.  The carries are released
// every kReleaseEvery steps (all at once; the last time exactly), with a
// check of `stop`.  False after a stop.
bool Steps(double* r, double* qd, const Divisor& v, Long qe, double* cy, kernel::Progress& stop) {
    const Long dn = v.dn;
    const double* dp = v.dp;
    const double d1 = v.d1, d2 = v.d2, d3 = v.d3, d4 = v.d4, d5 = v.d5;
    const double inv = v.inv, invB = v.invB;
    const double invh = inv * 1e-7, invBh = invB * 1e-7;  // for x / Base
    // The window's digits k + dn - 1 ... k + dn - 4 stay in a, b, c, e for
    // the next step (the top two after the fold are zero and are not
    // written back); the digits below go through memory.  They are stored
    // for the carry releases.
    Long k = qe - 2;
    double a = r[k + dn + 1], b = r[k + dn], c = r[k + dn - 1], e = r[k + dn - 2];
    Long steps = 0;
    for (;;) {
        double* w = r + k;
        // q = round(T inv), T = ((a B + b) B + c) B + e, with the last
        // product folded into the scale; qh = round(T inv / B) is formed
        // beside it, so q = qh B + ql with |ql| <= Base / 2 + 1.
        const double top = a * kB + b;
        const double t3 = top * kB + c;
        const double q = std::rint(t3 * invB + e * inv);
        const double qh = std::rint(t3 * invBh + e * invh);
        const double ql = q - qh * kB;
        qd[k] = q;
        // Digit k + i takes ql d[i] + qh d[i - 1] off.
        const double ab = top - qh * d1;
        const double c1 = c - ql * d1 - qh * d2;
        const double e1 = e - ql * d2 - qh * d3;
        const double f1 = w[dn - 3] - ql * d3 - qh * d4;
        const double g1 = w[dn - 4] - ql * d4 - qh * d5;
        Subtract(w, dp, ql, qh, dn - 4);
        a = ab * kB + c1;  // the fold
        b = e1;
        c = f1;
        e = g1;
        if (++steps % kReleaseEvery == 0 || k < 2) {
            w[dn - 1] = a;
            w[dn - 2] = b;
            w[dn - 3] = c;
            w[dn - 4] = e;
            if (k < 2) {
                Release(w, dn);
            } else {
                ReleaseWide(w, cy, dn);
            }
            if (stop.Check(qe - k, qe)) return false;
            if (k < 2) break;
            a = w[dn - 1];
            b = w[dn - 2];
            c = w[dn - 3];
            e = w[dn - 4];
        }
        k -= 2;
    }
    return true;
}

// GCC otherwise packs the window's digits into vector lanes, whose shuffles
// then lie on the chain of every step.
#if defined(__GNUC__) && !defined(__clang__)
#define KEEP_SCALAR __attribute__((optimize("no-tree-slp-vectorize", "no-tree-vectorize")))
#else
#define KEEP_SCALAR
#endif

// Steps for a divisor of exactly N digits (the same arithmetic as Steps,
// in the same order of digits), with the whole working window, positions
// k ... k + N + 1, held in registers: nothing a step writes is read back
// from memory, so the steps are bound by the chain of the estimate alone.
// A step shifts the window down by two places; the two dividend digits that
// enter at the bottom are read from r, which the steps never write, and the
// remainder is written back only at the end (to r[0 .. N)).  The digit
// bounds are those of Steps: the digits still take at most kReleaseEvery
// subtractions between two carry releases.
template <int N>
KEEP_SCALAR bool StepsFixed(double* r, double* qd, const Divisor& v, Long qe, kernel::Progress& stop) {
    static_assert(N >= 2, "two-digit divisors at least");
    // dl[i + 1] = d[i] for i = -1 ... N - 1 (zero below d[0]).
    double dl[N + 1];
    dl[0] = 0;
    for (int i = 0; i < N; ++i) dl[i + 1] = v.d[i];
    const double inv = v.inv, invB = v.invB, invBB = invB * kB;
    const double invh = inv * 1e-7, invBh = invB * 1e-7, invBBh = invBB * 1e-7;
    Long k = qe - 2;
    double x[N + 2];  // x[i] = digit k + i of the working remainder
    for (int i = 0; i < N + 2; ++i) x[i] = r[k + i];
    // The estimate's top (x[N + 1] Base + x[N], exact) is carried from step
    // to step, so that a step's chain runs: the estimate, the split of q,
    // the subtraction at digit k + N - 1, the fold and this top.  The
    // estimate is top Base inv_B + (x[N - 1] inv_B + x[N - 2] inv): the
    // top's product is exact inside the fma, and the bracket, below 1e9 in
    // magnitude, is formed beside the chain; its roundings and that of
    // Base inv_B move q by under 0.02, as do those of Steps.
    double top = x[N + 1] * kB + x[N];
    Long steps = 0;
    for (;;) {
        const double low = std::fma(x[N - 1], invB, x[N - 2] * inv);
        const double lowh = std::fma(x[N - 1], invBh, x[N - 2] * invh);
        const double q = std::rint(std::fma(top, invBB, low));
        const double qh = std::rint(std::fma(top, invBBh, lowh));
        const double ql = std::fma(-qh, kB, q);
        qd[k] = q;
        // Digit k + i takes ql d[i] + qh d[i - 1] off (each partial result
        // an integer below 2^53, so exact in any order); the top two fold
        // into digit k + N - 1, which becomes the top of the next window.
        const double ab = std::fma(-qh, dl[N], top);
        double y[N];
#pragma GCC unroll 32
        for (int i = 0; i < N; ++i) y[i] = std::fma(-ql, dl[i + 1], std::fma(-qh, dl[i], x[i]));
        const double fold = std::fma(ab, kB, y[N - 1]);
        x[N + 1] = fold;
#pragma GCC unroll 32
        for (int i = N - 2; i >= 0; --i) x[i + 2] = y[i];
        top = std::fma(fold, kB, x[N]);
        if (++steps % kReleaseEvery == 0 || k < 2) {
            // The window's digits k ... k + N - 1 (the two above are zero)
            // release their carries, all at once as ReleaseWide does, or
            // exactly at the end.
            if (k < 2) {
                for (int i = 0; i < N; ++i) r[k + i] = x[i + 2];
                Release(r + k, N);
                if (stop.Check(qe - k, qe)) return false;
                break;
            }
            double cy[N];
#pragma GCC unroll 32
            for (int i = 0; i + 1 < N; ++i) cy[i] = std::floor(x[i + 2] * 1e-7);
            x[2] -= cy[0] * kB;
#pragma GCC unroll 32
            for (int i = 1; i + 1 < N; ++i) x[i + 2] = x[i + 2] - cy[i] * kB + cy[i - 1];
            x[N + 1] += cy[N - 2];
            top = x[N + 1] * kB + x[N];
            if (stop.Check(qe - k, qe)) return false;
        }
        k -= 2;
        x[1] = r[k + 1];
        x[0] = r[k];
    }
    return true;
}

// The steps by the register-resident kernel for divisors of up to
// kDivShortRegistersUpTo digits, by Steps above that.
template <int... Ns>
bool StepsBy(std::integer_sequence<int, Ns...>, double* r, double* qd, const Divisor& v, Long qe,
             kernel::Progress& stop, bool& done) {
    bool ok = true;
    done = ((v.dn == Ns + 2 ? (ok = StepsFixed<Ns + 2>(r, qd, v, qe, stop), true) : false) || ...);
    return ok;
}
bool RunSteps(double* r, double* qd, const Divisor& v, Long qe, double* cy, kernel::Progress& stop) {
    bool done = false;
    const bool ok = StepsBy(std::make_integer_sequence<int, kDivShortRegistersUpTo - 1>(), r, qd,
                            v, qe, stop, done);
    if (done) return ok;
    return Steps(r, qd, v, qe, cy, stop);
}

// The remainder r of one division into [0, D) (at most one add-back or
// subtraction of D by the bound of the steps), the quotient's lowest pair
// *q0 moved to match, and the remainder's scale undone (r[0 .. dn) then
// holds the true remainder's digits).  Returns the count of add-backs and
// subtractions.
Long SettleRemainder(double* r, double* q0, const Divisor& v) {
    const Long dn = v.dn;
    const double* d = v.d;
    Long moved = 0;
    for (;;) {
        Release(r, dn);
        if (r[dn - 1] < 0) {
            for (Long i = 0; i < dn; ++i) r[i] += d[i];
            *q0 -= 1;
            ++moved;
            continue;
        }
        Long i = dn - 1;
        while (i > 0 && r[i] == d[i]) --i;
        if (r[i] < d[i]) break;
        for (Long j = 0; j < dn; ++j) r[j] -= d[j];
        *q0 += 1;
        ++moved;
    }
    // Digits of R f over f, from the top.
    const double f = v.f;
    double rem = 0;
    for (Long i = dn - 1; i >= 0; --i) {
        const double x = r[i] + rem * kB;
        double qq = std::floor(x / f);
        rem = x - qq * f;
        if (rem < 0) {
            qq -= 1;
            rem += f;
        } else if (rem >= f) {
            qq += 1;
            rem -= f;
        }
        r[i] = qq;
    }
    return moved;
}

// The quotient's digits q[0 .. qe) (position i at q[i stride]), each in
// [-1, Base], take their carries one by one; `below` is the carry already
// out of the top, which must come to 0 with the pass's own.
void CarryDigits(double* q, Long qe, Long stride, double below) {
    double carry = 0;
    for (Long i = 0; i < qe; ++i) {
        double x = q[i * stride] + carry;
        carry = 0;
        if (x < 0 || x >= kB) {
            carry = x < 0 ? -1.0 : 1.0;
            x -= carry * kB;
        }
        q[i * stride] = x;
    }
    below += carry;
    KERNEL_ASSERT(below == 0);  // the quotient fits its qe positions
    static_cast<void>(below);
}

// The quotient's pairs q[0, 2, ...] (in (-B^2, B^2 + 1]; position i at
// q[i stride]) split into the digits q[0 .. qe).  The pairs take their
// carries in base B^2 and split into their two digits in one pass: each
// pair passes its own carry (floor(x / B^2), -1, 0 or 1, at worst one off
// near B^2) to the next, without a branch (q is negative about as often as
// not), which leaves every pair in [-1, B^2] and its digits, the low one
// in [0, B), the high one in [-1, B].  On the rare pair left out of
// [0, B^2) the digits take their carries one by one, which also makes up
// the top pair's own carry (1 when its estimate was B^2 and a borrow comes
// from below).
void SplitPairs(double* q, Long qe, Long stride) {
    const double kB2 = kB * kB;
    double below = 0;
    bool out = false;
    for (Long i = 0; i < qe; i += 2) {
        const double x = q[i * stride];
        const double c = std::floor(x * 1e-14);
        const double y = x - c * kB2 + below;
        below = c;
        out |= (y < 0) | (y >= kB2);
        double hi = std::floor(y * 1e-7);
        const double lo = y - hi * kB;
        hi += (lo >= kB ? 1.0 : 0.0) - (lo < 0 ? 1.0 : 0.0);
        q[(i + 1) * stride] = hi;
        q[i * stride] = y - hi * kB;
    }
    if (out || below != 0) CarryDigits(q, qe, stride, below);
}

// The end of one division: remainder and quotient settled, the quotient's
// pairs split into digits.  Returns the count of add-backs and
// subtractions.
Long Settle(double* r, double* q, Long qe, const Divisor& v) {
    const Long moved = SettleRemainder(r, q, v);
    SplitPairs(q, qe, 1);
    return moved;
}

// The divisor d scaled by f = floor(Base / (top + 1)), which brings its top
// digit to Base / 2 or more and keeps it at dn digits, written to s[4 ...]
// as 0, d f, 0 after four zeros (the zeros below let every step take the
// same five digits in registers whatever dn is), with the constants of the
// step's estimate.  Uses DivisorWords(dn) words of s.
Long DivisorWords(Long dn) { return 4 + dn + 2; }
Divisor ScaleDivisor(const Mu1Digit* d, Long dn, double* s) {
    double* dp = s + 4;
    std::fill(s, dp, 0.0);
    Divisor v;
    v.dp = dp;
    v.d = dp + 1;
    v.dn = dn;
    v.f = std::floor(kB / (static_cast<double>(d[dn - 1]) + 1));
    double cy = 0;
    dp[0] = 0;
    for (Long i = 0; i < dn; ++i) {
        const double x = d[i] * v.f + cy;
        cy = FloorBase(x);
        dp[i + 1] = x - cy * kB;
    }
    dp[dn + 1] = 0;
    const double* dd = v.d;
    v.d1 = dd[dn - 1];
    v.d2 = dd[dn - 2];
    v.d3 = dd[dn - 3];
    v.d4 = dd[dn - 4];
    v.d5 = dd[dn - 5];
    double Dt = (v.d1 * kB + v.d2) * kB;
    if (dn >= 3) Dt += v.d3;
    if (dn >= 4) Dt += v.d4 / kB;
    v.inv = kB / Dt;
    v.invB = v.inv * kB;
    return v;
}

// One division, its steps one after another.
bool DivideAlone(Mu1Digit* q, Mu1Digit* r, const Mu1Digit* u, Long un, const Mu1Digit* d,
                 Long dn, double* s, kernel::Progress& progress, Long& moved) {
    const Plan p = MakePlan(un, dn);
    const Long qn = un - dn + 1;
    const Divisor v = ScaleDivisor(d, dn, s);
    // The dividend scaled by f as digit products below 5e13, without
    // carries.
    double* cy = s + DivisorWords(dn);
    double* w = cy + dn + 4;
    std::fill(w - 4, w, 0.0);
    double* qd = w + p.rn;
    for (Long i = 0; i < un; ++i) w[i] = u[i] * v.f;
    std::fill(w + un, w + p.rn, 0.0);

    if (!RunSteps(w, qd, v, p.qe, cy, progress)) return false;
    moved = Settle(w, qd, p.qe, v);
    for (Long i = 0; i < qn; ++i) q[i] = static_cast<Mu1Digit>(qd[i]);
    for (Long i = 0; i < dn; ++i) r[i] = static_cast<Mu1Digit>(w[i]);
    return true;
}

#if defined(__AVX2__) && defined(__FMA__)
#define DIV_SHORT_LANES 1

// ------------------------------------------------------------------ lanes
// A long quotient's steps are bound by the latency of the estimate's chain,
// not by the arithmetic, so the dividend is cut into as many pieces as a
// vector has lanes, and the pieces are divided side by side, one per lane,
// by exactly the steps of StepsFixed.  The pieces are then joined from the
// top: with c the remainder carried down into a piece of m digits U_p
// (U_p = q_p D + r_p), (c B^m + U_p) / D = q_p + Z + e, where
// Z = floor(c B^m / D) and e = 1 when (c B^m mod D) + r_p >= D.  Z is formed
// in blocks of s digits from Y = floor(B^s / D) and rho = B^s mod D: from
// x_0 = c, x_j B^s = (x_j Y + w_j) D + x_(j+1) with x_j rho = w_j D + x_(j+1),
// so block j is z_j = x_j Y + w_j < B^s (x_j < D).  Only the small
// divisions of x_j rho by D follow one another; the products x_j Y are
// vector work of dn multiply-adds per digit.

#if defined(__AVX512F__)
struct Lanes {
    using V = __m512d;
    static constexpr Long kWidth = 8;
    static V Set(double x) { return _mm512_broadcastsd_pd(_mm_set_sd(x)); }
    static V Load(const double* p) { return _mm512_loadu_pd(p); }
    static void Store(double* p, V x) { _mm512_storeu_pd(p, x); }
    static V Fma(V a, V b, V c) { return _mm512_fmadd_pd(a, b, c); }    // a b + c
    static V Fnma(V a, V b, V c) { return _mm512_fnmadd_pd(a, b, c); }  // c - a b
    static V Mul(V a, V b) { return _mm512_mul_pd(a, b); }
    static V Add(V a, V b) { return _mm512_add_pd(a, b); }
    static V Rint(V x) {
        return _mm512_roundscale_pd(x, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    }
    static V Floor(V x) { return _mm512_roundscale_pd(x, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }
    static V Min(V a, V b) { return _mm512_min_pd(a, b); }
    static V Max(V a, V b) { return _mm512_max_pd(a, b); }
    static V LoadDigits(const Mu1Digit* p) { return _mm512_cvtps_pd(_mm256_loadu_ps(p)); }
    static void StoreDigits(Mu1Digit* p, V x) { _mm256_storeu_ps(p, _mm512_cvtpd_ps(x)); }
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
#else
struct Lanes {
    using V = __m256d;
    static constexpr Long kWidth = 4;
    static V Set(double x) { return _mm256_set1_pd(x); }
    static V Load(const double* p) { return _mm256_loadu_pd(p); }
    static void Store(double* p, V x) { _mm256_storeu_pd(p, x); }
    static V Fma(V a, V b, V c) { return _mm256_fmadd_pd(a, b, c); }    // a b + c
    static V Fnma(V a, V b, V c) { return _mm256_fnmadd_pd(a, b, c); }  // c - a b
    static V Mul(V a, V b) { return _mm256_mul_pd(a, b); }
    static V Add(V a, V b) { return _mm256_add_pd(a, b); }
    static V Rint(V x) { return _mm256_round_pd(x, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }
    static V Floor(V x) { return _mm256_floor_pd(x); }
    static V Min(V a, V b) { return _mm256_min_pd(a, b); }
    static V Max(V a, V b) { return _mm256_max_pd(a, b); }
    static V LoadDigits(const Mu1Digit* p) { return _mm256_cvtps_pd(_mm_loadu_ps(p)); }
    static void StoreDigits(Mu1Digit* p, V x) { _mm_storeu_ps(p, _mm256_cvtpd_ps(x)); }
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
constexpr Long kW = Lanes::kWidth;

// The lanes' dividend, scaled by f, row by row: row i holds digit i of
// every lane (lane l's digits are u[l m ...], m of them, the top lane's
// `top`; zero above).  The steps read it from the top down through a ring
// of 16 rows, made from u 16 rows at a time, mostly by tile transposes.
struct Rows {
    const Mu1Digit* u;
    Long m, top;
    double f;
    double* ring;  // 16 kW words

    double Digit(Long l, Long i) const {
        const Long len = l + 1 < kW ? m : top;
        return i < len ? u[l * m + i] * f : 0.0;
    }
    Lanes::V At(Long i) const {
        alignas(64) double row[kW];
        for (Long l = 0; l < kW; ++l) row[l] = Digit(l, i);
        return Lanes::Load(row);
    }
    // Rows [lo, hi) into the ring (rows below 0 are not made).
    void Fill(Long lo, Long hi) {
        using L = Lanes;
        Long i = std::max<Long>(lo, 0);
        const L::V fv = L::Set(f);
        for (; i < hi; ++i) {
            if (i + kW <= std::min(hi, top)) {
                L::V t[kW];
                for (Long l = 0; l < kW; ++l) t[l] = L::LoadDigits(u + l * m + i);
                L::Transpose(t);
                for (Long j = 0; j < kW; ++j) L::Store(ring + ((i + j) & 15) * kW, L::Mul(t[j], fv));
                i += kW - 1;
                continue;
            }
            double* row = ring + (i & 15) * kW;
            for (Long l = 0; l < kW; ++l) row[l] = Digit(l, i);
        }
    }
    const double* Row(Long i) const { return ring + (i & 15) * kW; }
};

// The steps of StepsFixed<N>, operation for operation, on kW divisions at
// once: the dividend's rows come from `rows`, and the quotient pair of
// position k of lane l goes to qd[(k / 2) kW + l].  The remainders are left
// unreleased in rem[0 .. N kW) for SettleRemainder.  False after a stop.
template <int N>
bool StepsLanes(Rows& rows, double* qd, double* rem, const Divisor& v, Long qe, Long total,
                kernel::Progress& stop) {
    using L = Lanes;
    using V = L::V;
    V dl[N + 1];
    for (int i = 0; i < N; ++i) dl[i + 1] = L::Set(v.d[i]);
    const V B = L::Set(kB), tenth7 = L::Set(1e-7);
    const double invBB = v.invB * kB;
    const V inv = L::Set(v.inv), invB = L::Set(v.invB), invBBv = L::Set(invBB);
    const V invh = L::Set(v.inv * 1e-7), invBh = L::Set(v.invB * 1e-7);
    const V invBBh = L::Set(invBB * 1e-7);
    Long k = qe - 2;
    V x[N + 2];
    for (int i = 0; i < N + 2; ++i) x[i] = rows.At(k + i);
    rows.Fill(k - 14, k);  // the rows of the steps before the first release
    V top = L::Fma(x[N + 1], B, x[N]);
    Long steps = 0;
    for (;;) {
        const V low = L::Fma(x[N - 1], invB, L::Mul(x[N - 2], inv));
        const V lowh = L::Fma(x[N - 1], invBh, L::Mul(x[N - 2], invh));
        const V q = L::Rint(L::Fma(top, invBBv, low));
        const V qh = L::Rint(L::Fma(top, invBBh, lowh));
        const V ql = L::Fnma(qh, B, q);
        L::Store(qd + k / 2 * kW, q);
        const V ab = L::Fnma(qh, dl[N], top);
        V y[N];
        y[0] = L::Fnma(ql, dl[1], x[0]);
#pragma GCC unroll 32
        for (int i = 1; i < N; ++i) y[i] = L::Fnma(ql, dl[i + 1], L::Fnma(qh, dl[i], x[i]));
        const V fold = L::Fma(ab, B, y[N - 1]);
        x[N + 1] = fold;
#pragma GCC unroll 32
        for (int i = N - 2; i >= 0; --i) x[i + 2] = y[i];
        top = L::Fma(fold, B, x[N]);
        if (++steps % kReleaseEvery == 0 || k < 2) {
            if (k < 2) {
                for (int i = 0; i < N; ++i) L::Store(rem + i * kW, x[i + 2]);
                return !stop.Check(qe - k, total);
            }
            V cy[N];
#pragma GCC unroll 32
            for (int i = 0; i + 1 < N; ++i) cy[i] = L::Floor(L::Mul(x[i + 2], tenth7));
            x[2] = L::Fnma(cy[0], B, x[2]);
#pragma GCC unroll 32
            for (int i = 1; i + 1 < N; ++i) x[i + 2] = L::Add(L::Fnma(cy[i], B, x[i + 2]), cy[i - 1]);
            x[N + 1] = L::Add(x[N + 1], cy[N - 2]);
            top = L::Fma(x[N + 1], B, x[N]);
            if (stop.Check(qe - k, total)) return false;
            rows.Fill(k - 16, k);
        }
        k -= 2;
        x[1] = L::Load(rows.Row(k + 1));
        x[0] = L::Load(rows.Row(k));
    }
}

template <int... Ns>
bool LaneStepsBy(std::integer_sequence<int, Ns...>, Rows& rows, double* qd, double* rem,
                 const Divisor& v, Long qe, Long total, kernel::Progress& stop) {
    bool ok = false;
    static_cast<void>(
        ((v.dn == Ns + 2 ? (ok = StepsLanes<Ns + 2>(rows, qd, rem, v, qe, total, stop), true) : false) ||
         ...));
    return ok;
}

// SplitPairs on every lane at once, from the pairs qd[(i / 2) kW + l] of
// qe positions straight into lane l's digits q[l m ...]: m of them for the
// lanes below the top (zero from qe on), inTop for the top lane.  A lane
// with a pair left out of [0, B^2) is split again on its own into tmp (qe
// words), with its carries one by one.
void SplitPairsLanes(const double* qd, Long qe, Mu1Digit* q, Long m, Long inTop, double* tmp) {
    using L = Lanes;
    using V = L::V;
    const V B = L::Set(kB), B2 = L::Set(kB * kB), tenth7 = L::Set(1e-7), tenth14 = L::Set(1e-14);
    V below = L::Set(0), lo = L::Set(0), hi = L::Set(0);
    auto length = [&](Long l) { return l + 1 < kW ? std::min(m, qe) : inTop; };
    V t[kW];
    Long filled = 0, at = 0;  // rows in t, and the digit position of t[0]
    for (Long i = 0; i < qe; i += 2) {
        const V x = L::Load(qd + i / 2 * kW);
        const V c = L::Floor(L::Mul(x, tenth14));
        const V y = L::Add(L::Fnma(c, B2, x), below);
        below = c;
        lo = L::Min(lo, y);
        hi = L::Max(hi, y);
        // The high digit floor(y / B), its product estimate corrected by
        // the low digit's own floor (the low part lies in (-B, 2B)).
        V h = L::Floor(L::Mul(y, tenth7));
        h = L::Add(h, L::Floor(L::Mul(L::Fnma(h, B, y), tenth7)));
        t[filled++] = L::Fnma(h, B, y);
        t[filled++] = h;
        if (filled < kW) continue;
        L::Transpose(t);
        for (Long l = 0; l < kW; ++l) {
            Mu1Digit* ql = q + l * m + at;
            const Long n = length(l) - at;
            if (n >= kW) {
                L::StoreDigits(ql, t[l]);
            } else if (n > 0) {
                alignas(64) double row[kW];
                L::Store(row, t[l]);
                for (Long j = 0; j < n; ++j) ql[j] = static_cast<Mu1Digit>(row[j]);
            }
        }
        filled = 0;
        at += kW;
    }
    for (Long j = 0; j < filled; ++j) {  // the last rows, digit at + j of every lane
        alignas(64) double row[kW];
        L::Store(row, t[j]);
        for (Long l = 0; l < kW; ++l)
            if (at + j < length(l)) q[l * m + at + j] = static_cast<Mu1Digit>(row[l]);
    }
    for (Long l = 0; l + 1 < kW; ++l) std::fill(q + l * m + std::min(m, qe), q + (l + 1) * m, 0.0f);
    double bl[kW], lw[kW], hw[kW];
    L::Store(bl, below);
    L::Store(lw, lo);
    L::Store(hw, hi);
    for (Long l = 0; l < kW; ++l) {
        if (lw[l] >= 0 && hw[l] < kB * kB && bl[l] == 0) continue;
        for (Long i = 0; i < qe; i += 2) tmp[i] = qd[i / 2 * kW + l];
        SplitPairs(tmp, qe, 1);
        for (Long i = 0; i < length(l); ++i) q[l * m + i] = static_cast<Mu1Digit>(tmp[i]);
    }
}

// Digits a[0 .. n - 1) into [0, Base) with the value unchanged, a[n - 1]
// taking the rest, for integers 0 <= a[i] < 4e15: two carry passes all at
// once (after them every digit is below Base + 17), then the serial pass
// where a digit is still out of range.
// cy holds n + 1 words.
void Normalize(double* __restrict a, double* __restrict cy, Long n) {
    using L = Lanes;
    const L::V B = L::Set(kB), tenth7 = L::Set(1e-7);
    double* c = cy + 1;  // c[-1] = 0 is the carry into a[0]
    cy[0] = 0;
    for (int pass = 0; pass < 2; ++pass) {
        Long i = 0;
        for (; i + kW <= n - 1; i += kW) L::Store(c + i, L::Floor(L::Mul(L::Load(a + i), tenth7)));
        for (; i < n - 1; ++i) c[i] = std::floor(a[i] * 1e-7);
        for (i = 0; i + kW <= n - 1; i += kW)
            L::Store(a + i, L::Add(L::Fnma(L::Load(c + i), B, L::Load(a + i)), L::Load(c + i - 1)));
        for (; i < n - 1; ++i) a[i] = a[i] - c[i] * kB + c[i - 1];
        a[n - 1] += c[n - 2];
    }
    L::V lo = L::Set(0), hi = L::Set(0);
    Long i = 0;
    for (; i + kW <= n - 1; i += kW) {
        const L::V x = L::Load(a + i);
        lo = L::Min(lo, x);
        hi = L::Max(hi, x);
    }
    bool out = false;
    for (; i < n - 1; ++i) out |= (a[i] < 0) | (a[i] >= kB);
    double l4[kW], h4[kW];
    L::Store(l4, lo);
    L::Store(h4, hi);
    for (Long j = 0; j < kW; ++j) out |= (l4[j] < 0) | (h4[j] >= kB);
    if (out) Release(a, n);
}

// The sizes of a division by lanes: kW pieces of m = k s digits (the top
// one the rest, at most m), each divided as a number of m digits.
struct LanePlan {
    Long m, k, s;   // piece length, blocks per piece, block length
    Long qe;        // quotient positions of a lane
    Long ny;        // digits of Y = floor(B^s / D), at most B^(s - dn + 1)
    Long subBytes;  // scratch of the small divisions
    // Offsets in doubles from the scratch's start.
    Long qd, ring, tmp, rem, laneR, acc, yd, acy, prod, sub, floats;
    Long words;
    // Offsets in floats from `floats`.
    Long y, rho, bs, t, xs, ws;
};

LanePlan MakeLanePlan(Long un, Long dn) {
    LanePlan p;
    const Long m0 = (un + kW - 1) / kW;
    p.k = (m0 + kDivShortLaneBlock - 1) / kDivShortLaneBlock;
    p.s = (m0 + p.k - 1) / p.k;
    p.m = p.k * p.s;
    const Long qnl = p.m - dn + 1;
    p.qe = qnl + (qnl & 1);
    p.ny = p.s - dn + 2;
    p.subBytes = static_cast<Long>(std::max(MakePlan(p.s + 1, dn).words, MakePlan(2 * dn, dn).words) *
                                   sizeof(double));
    Long at = DivisorWords(dn);
    auto take = [&at](Long words) {
        const Long from = at;
        at += words;
        return from;
    };
    p.qd = take(p.qe / 2 * kW);
    p.ring = take(16 * kW);
    p.tmp = take(p.qe);
    p.rem = take(dn * kW);
    p.laneR = take(dn * kW);
    p.acc = take(p.s + dn + 1 + kW);
    p.yd = take(p.s + 2 * dn + 1 + kW);
    p.acy = take(p.s + dn + 2);
    p.prod = take(2 * dn);
    p.sub = take(p.subBytes / static_cast<Long>(sizeof(double)));
    p.floats = at;
    at = 0;  // the floats, counted in floats
    p.y = take(p.s - dn + 2);
    p.rho = take(dn);
    p.bs = take(p.s + 1);
    p.t = take(2 * dn);
    p.xs = take((p.k + 1) * dn);
    p.ws = take(p.k * (dn + 1));
    p.words = p.floats + (at + 1) / 2;
    return p;
}

bool UseLanes(Long un, Long dn) {
    return dn <= kDivShortRegistersUpTo && un - dn + 1 >= kDivShortLanesFrom;
}

// x[0 .. dn) rho[0 .. dn) into t[0 .. 2 dn) (digits), through the columns
// col[0 .. 2 dn) (each below dn Base^2, exact).
void MulSmall(const Mu1Digit* x, const Mu1Digit* rho, Long dn, double* col, Mu1Digit* t) {
    std::fill(col, col + 2 * dn, 0.0);
    for (Long a = 0; a < dn; ++a)
        for (Long b = 0; b < dn; ++b) col[a + b] += static_cast<double>(x[a]) * rho[b];
    Release(col, 2 * dn);
    for (Long i = 0; i < 2 * dn; ++i) t[i] = static_cast<Mu1Digit>(col[i]);
}

// The joins of the pieces, on the scratch laid out by the plan.
class Joins {
public:
    Joins(const LanePlan& p, const Mu1Digit* d, Long dn, double* s)
        : p_(p), d_(d), dn_(dn), s_(s), fl_(reinterpret_cast<Mu1Digit*>(s + p.floats)) {}

    // Y and rho from B^s / D, and Y's digits as doubles, Yd[j] = Y[j], with
    // zeros at j < 0 and j >= ny as far as the column products reach.
    bool Prepare(kernel::Progress& quiet) {
        Mu1Digit* bs = fl_ + p_.bs;
        std::fill(bs, bs + p_.s, 0.0f);
        bs[p_.s] = 1;
        Long mv = 0;
        if (!DivideAlone(fl_ + p_.y, fl_ + p_.rho, bs, p_.s + 1, d_, dn_, s_ + p_.sub, quiet, mv))
            return false;
        double* Yd = s_ + p_.yd + dn_;
        std::fill(Yd - dn_, Yd + p_.s + dn_ + 1 + kW, 0.0);
        for (Long j = 0; j < p_.ny; ++j) Yd[j] = fl_[p_.y + j];
        return true;
    }

    // The remainder carried down into the next piece, c (dn digits, below D).
    Mu1Digit* Carried() { return fl_ + p_.xs; }

    // Piece l's digits q_l (in piece[0 .. m)) become those of (c B^m + U_l)
    // / D, with r_l (rl, dn digits) the piece's own remainder, and c the
    // remainder carried down out of it.  False after a stop.
    bool Join(Mu1Digit* piece, const double* rl, kernel::Progress& quiet) {
        if (!CarrySequence(quiet)) return false;
        const double e = AddRemainder(rl);
        AddBlocks(piece, e);
        Mu1Digit* xs = fl_ + p_.xs;
        std::copy(xs + p_.k * dn_, xs + (p_.k + 1) * dn_, xs);
        return true;
    }

private:
    // x_(j+1) and w_j from x_j rho = w_j D + x_(j+1), j = 0 ... k - 1, from
    // x_0 = c.
    bool CarrySequence(kernel::Progress& quiet) {
        Mu1Digit* xs = fl_ + p_.xs;
        Mu1Digit* ws = fl_ + p_.ws;
        Long mv = 0;
        for (Long j = 0; j < p_.k; ++j) {
            MulSmall(xs + j * dn_, fl_ + p_.rho, dn_, s_ + p_.prod, fl_ + p_.t);
            if (!DivideAlone(ws + j * (dn_ + 1), xs + (j + 1) * dn_, fl_ + p_.t, 2 * dn_, d_, dn_,
                             s_ + p_.sub, quiet, mv))
                return false;
        }
        return true;
    }

    // x_k + r_l into x_k, less D when it reaches D; returns e, 1 then.
    double AddRemainder(const double* rl) {
        Mu1Digit* c = fl_ + p_.xs + p_.k * dn_;
        double carry = 0;
        for (Long i = 0; i < dn_; ++i) {
            const double x = c[i] + rl[i] + carry;
            carry = x >= kB ? 1 : 0;
            c[i] = static_cast<Mu1Digit>(x - carry * kB);
        }
        Long i = dn_ - 1;
        while (i > 0 && c[i] == d_[i]) --i;
        if (carry == 0 && c[i] < d_[i]) return 0;
        double borrow = 0;
        for (Long j = 0; j < dn_; ++j) {
            const double x = c[j] - d_[j] - borrow;
            borrow = x < 0 ? 1 : 0;
            c[j] = static_cast<Mu1Digit>(x + borrow * kB);
        }
        return 1;
    }

    // piece += Z + e, block by block from the bottom, block j (from the top)
    // being x_j Y + w_j.
    void AddBlocks(Mu1Digit* piece, double e) {
        using L = Lanes;
        const Long dn = dn_, n = p_.s + dn + 1;
        double* acc = s_ + p_.acc;
        const double* Yd = s_ + p_.yd + dn;
        double carry = e;
        for (Long j = p_.k - 1; j >= 0; --j) {
            Mu1Digit* out = piece + (p_.k - 1 - j) * p_.s;
            for (Long a = 0; a < p_.s; ++a) acc[a] = out[a];
            std::fill(acc + p_.s, acc + n + kW, 0.0);
            const Mu1Digit* w = fl_ + p_.ws + j * (dn + 1);
            for (Long a = 0; a <= dn; ++a) acc[a] += w[a];
            acc[0] += carry;
            // Column c takes x[a] Y[c - a] for every a, kW columns at a time.
            const Mu1Digit* x = fl_ + p_.xs + j * dn;
            L::V xa[kDivShortRegistersUpTo];
            for (Long a = 0; a < dn; ++a) xa[a] = L::Set(x[a]);
            for (Long c = 0; c < n; c += kW) {
                L::V sum = L::Load(acc + c);
                for (Long a = 0; a < dn; ++a) sum = L::Fma(xa[a], L::Load(Yd + c - a), sum);
                L::Store(acc + c, sum);
            }
            Normalize(acc, s_ + p_.acy, n);
            for (Long a = 0; a < p_.s; ++a) out[a] = static_cast<Mu1Digit>(acc[a]);
            carry = acc[p_.s];
            KERNEL_ASSERT(carry <= 1 && acc[n - 1] == (n - 1 == p_.s ? carry : 0));
        }
        KERNEL_ASSERT(carry == 0);  // the piece's quotient fits its m digits
    }

    const LanePlan& p_;
    const Mu1Digit* d_;
    Long dn_;
    double* s_;
    Mu1Digit* fl_;
};

bool DivideLanes(Mu1Digit* q, Mu1Digit* r, const Mu1Digit* u, Long un, const Mu1Digit* d,
                 Long dn, double* s, kernel::Progress& progress, Long& moved) {
    const LanePlan p = MakeLanePlan(un, dn);
    const Long qn = un - dn + 1;
    const Divisor v = ScaleDivisor(d, dn, s);
    double* QD = s + p.qd;  // the quotient pairs
    double* laneR = s + p.laneR;
    kernel::Quiet quiet(progress);  // the small divisions poll only

    // Lane l takes the dividend's digits l m ... l m + m - 1 (the top lane
    // the rest), scaled by f.  The steps read u; q and r are written only
    // after them.  The top lane's digits: un / kW - (kW - 1) k at least,
    // far more than dn for quotients from kDivShortLanesFrom on.
    const Long top = un - (kW - 1) * p.m;
    KERNEL_ASSERT(top >= dn && top <= p.m);
    Rows rows{u, p.m, top, v.f, s + p.ring};
    // The progress counts the steps as the first half of the work and the
    // joins as the second.
    const Long total = 2 * p.qe;
    double* rem = s + p.rem;  // the lanes' remainders side by side
    if (!LaneStepsBy(std::make_integer_sequence<int, kDivShortRegistersUpTo - 1>(), rows, QD, rem, v,
                     p.qe, total, progress))
        return false;
    moved = 0;
    for (Long l = 0; l < kW; ++l) {
        double* rl = laneR + l * dn;
        for (Long i = 0; i < dn; ++i) rl[i] = rem[i * kW + l];
        moved = std::max(moved, SettleRemainder(rl, QD + l, v));
    }
    // Lane l's quotient to q[l m ...]: m digits (its top ones zero), the top
    // lane's up to q's end.
    SplitPairsLanes(QD, p.qe, q, p.m, qn - (kW - 1) * p.m, s + p.tmp);

    // The joins, from the top.
    Joins joins(p, d, dn, s);
    if (!joins.Prepare(quiet)) return false;
    Mu1Digit* c = joins.Carried();
    for (Long i = 0; i < dn; ++i) c[i] = static_cast<Mu1Digit>(laneR[(kW - 1) * dn + i]);
    for (Long l = kW - 2; l >= 0; --l) {
        if (!joins.Join(q + l * p.m, laneR + l * dn, quiet)) return false;
        if (progress.Check(p.qe + p.qe * (kW - 1 - l) / (kW - 1), total)) return false;
    }
    std::copy(c, c + dn, r);
    return true;
}
#endif  // AVX2 and FMA

}  // namespace

std::size_t kernel::DivShortScratch(Long un, Long dn) {
#if defined(DIV_SHORT_LANES)
    if (UseLanes(un, dn)) return MakeLanePlan(un, dn).words * sizeof(double);
#endif
    return MakePlan(un, dn).words * sizeof(double);
}

bool kernel::DivShort(Mu1Digit* q, Mu1Digit* r, const Mu1Digit* u, Long un, const Mu1Digit* d,
                      Long dn, void* scratch, Progress& progress, Long& moved) {
    KERNEL_ASSERT(dn >= 2 && un >= dn && d[dn - 1] != 0);
    KERNEL_ASSERT(AreDigits(u, un) && AreDigits(d, dn));
    KERNEL_ASSERT(Apart(q, un - dn + 1, r, dn) && Apart(q, un - dn + 1, d, dn) &&
                  Apart(r, dn, d, dn));
    moved = 0;
    double* s = static_cast<double*>(scratch);
#if defined(DIV_SHORT_LANES)
    if (UseLanes(un, dn)) return DivideLanes(q, r, u, un, d, dn, s, progress, moved);
#endif
    return DivideAlone(q, r, u, un, d, dn, s, progress, moved);
}


// Q = U / D and R = U mod D for divisors of at least two digits, by
// kernel::DivShort.
//
// Contract: as IpDivSlow (U and R may be the same number; Q must differ
// from R and from D; Q and R are enlarged when too small; D is never
// written).  One-digit divisors and dividends shorter than the divisor go to
// IpDivSlow.  The kernel polls every eight steps and writes the
// "Integer Divide: " progress line.  After an operator abort, or when memory
// could not be had (MuErr set), Q and R are 0.
void IpDivShort(MultiSI& U, MultiSI& D, MultiSI& Q, MultiSI& R) {
    if (D.N < 2 || U.N < D.N) {
        IpDivSlow(U, D, Q, R);
        return;
    }
    const Sign us = U.S;
    const Sign ds = D.S;
    const Long un = U.N;
    const Long dn = D.N;
    const Long qn = un - dn + 1;
    auto fail = [&]() {
        Q.Clear();
        R.Clear();
    };
    Progress stop("Integer Divide: ");
    void* scratch = stop.AllocScratch(kernel::DivShortScratch(un, dn),
                                      "Integer Divide not enough memory, continuing...");
    if (scratch == nullptr) {
        fail();
        return;
    }
    // The results' storage before the work: U's digits are read before the
    // kernel writes Q or R, and a vector Q or R already has is kept.
    if (!internal::Reserve(Q, qn + 1) || !internal::Reserve(R, dn)) {
        Progress::Release(scratch);
        fail();
        return;
    }
    Long moved = 0;
    if (!kernel::DivShort(Q.V, R.V, U.V, un, D.V, dn, scratch, stop, moved)) {
        Progress::Release(scratch);
        fail();
        return;
    }
    Progress::Release(scratch);
    kernel::Watch([&](kernel::Corrections& c) { c.shortDivision = moved; });
    Q.N = qn;
    R.N = dn;
    Q.S = ((us != 0) != (ds != 0)) ? 1 : 0;
    R.S = us;
    Q.Norm();
    R.Norm();
}
