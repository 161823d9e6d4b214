// Long division by a short divisor under a long quotient: schoolbook steps
// of two quotient digits each, with the carries of the running remainder
// deferred (see div_steps.h for the steps' bounds).  This file holds one
// division's steps and the kernel's entry; the long quotients under the
// shortest divisors go in pieces side by side (div_pieces.cpp).
#include <algorithm>
#include <cmath>
#include <utility>

#include "crossovers.h"
#include "div_steps.h"
#include "div_kernels.h"
#include "div_pieces.h"

namespace kernel::deferred {

namespace {

constexpr double kB = digits::kBase;

// The carries of w[0 .. n - 2] moved up all at once: each digit gives the
// carry of its own value (floor(w[i] / Base), possibly one low or high) to
// the next, so no carry waits for the one below.  The value is unchanged;
// for digits below 9e15 in magnitude they end within (-1e9, 1e9), and
// w[n - 1] takes the signed rest.  cy holds n words.
inline void ReleaseWide(double* __restrict w, double* __restrict cy, Long n) {
    if (n < 2) return;
    for (Long i = 0; i + 1 < n; ++i) cy[i] = std::floor(w[i] * digits::kInvBase);
    w[0] -= cy[0] * kB;
    for (Long i = 1; i + 1 < n; ++i) w[i] = w[i] - cy[i] * kB + cy[i - 1];
    w[n - 1] += cy[n - 2];
}

// w[i] -= lo dp[i + 1] + hi dp[i] for i < n: one two-digit step's product,
// without carries, W digits at a time (the widest lanes the target has: on
// AVX-512 eight lanes against four, measured 2027-01-02 on the processor of
// crossovers.h, BM_Divide ratios to GMP, medians of five: 1.57 against
// 1.73 under 143 divisor digits, 1.10 against 1.23 under 100, even under
// 72 and 17) (each product and partial result an
// integer below 2^53, exact fused or not; the product is formed before w is
// read, as w comes from the step before through memory): for n not a
// multiple of W the last group also reads dp and writes w up to W - 1 words
// past n (the caller keeps no value there that it reads back before storing
// it again).
template <int W>
inline void Subtract(double* __restrict w, const double* __restrict dp, double lo, double hi, Long n) {
    using L = lanes::Lanes<W>;
    const typename L::V l = L::Set(lo), h = L::Set(hi);
    for (Long i = 0; i < n; i += W) {
        const typename L::V p = L::Fma(h, L::Load(dp + i), L::Mul(l, L::Load(dp + i + 1)));
        L::Store(w + i, L::Sub(L::Load(w + i), p));
    }
}

// The steps for divisors longer than kDivShortRegistersUpTo digits, with
// the running remainder in r[0 .. rn) (four zero words below it, kPad above)
// and the quotient pairs written to qd[0, 2, ... qe - 2]: the window's top
// four digits, positions k + dn - 1 ... k + dn - 4, stay in a, b, c, e for
// the next step (the top two after the fold are zero and are not written
// back); the digits below go through memory.  They are stored for the carry
// releases every kReleaseEvery steps (all at once; the last time exactly),
// each with a check of `stop`.  False after a stop.
bool Steps(double* r, double* qd, const Divisor& v, Long qe, double* cy, Progress& stop) {
    const Long dn = v.dn;
    const double* dp = v.dp;
    const double d1 = v.d1, d2 = v.d2, d3 = v.d3, d4 = v.d4, d5 = v.d5;
    const double inv = v.inv, invB = v.invB;
    const double invh = inv * digits::kInvBase, invBh = invB * digits::kInvBase;  // for x / Base
    Long k = qe - 2;
    double a = r[k + dn + 1], b = r[k + dn], c = r[k + dn - 1], e = r[k + dn - 2];
    for (Long steps = 1;; ++steps, k -= 2) {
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
        Subtract<lanes::kWidest>(w, dp, ql, qh, dn - 4);
        a = ab * kB + c1;  // the fold
        b = e1;
        c = f1;
        e = g1;
        if (steps % kReleaseEvery == 0 || k < 2) {
            w[dn - 1] = a;
            w[dn - 2] = b;
            w[dn - 3] = c;
            w[dn - 4] = e;
            if (k < 2) {
                Release(w, dn);
                return !stop.Check(qe - k, qe);
            }
            ReleaseWide(w, cy, dn);
            if (stop.Check(qe - k, qe)) return false;
            a = w[dn - 1];
            b = w[dn - 2];
            c = w[dn - 3];
            e = w[dn - 4];
        }
    }
}

// The rows of one division for StepsInRegisters: the scaled dividend r, in
// which the remainder is left, and the quotient pairs qd[k].
struct Window {
    double* r;
    double* qd;
    double At(Long i) const { return r[i]; }
    double Row(Long i) const { return r[i]; }
    void Fill(Long, Long) {}
    void Quotient(Long k, double q) { qd[k] = q; }
    void Remainder(Long i, double x) { r[i] = x; }
};

// The steps by the register-resident kernel for divisors of up to
// kDivShortRegistersUpTo digits, by Steps above that.
template <int... Ns>
bool StepsBy(std::integer_sequence<int, Ns...>, Window& io, const Divisor& v, Long qe, Progress& stop,
             bool& done) {
    bool ok = true;
    done = ((v.dn == Ns + 2 ? (ok = StepsInRegisters<Ns + 2, 1>(io, v, qe, qe, stop), true) : false) ||
            ...);
    return ok;
}
bool RunSteps(double* r, double* qd, const Divisor& v, Long qe, double* cy, Progress& stop) {
    bool done = false;
    Window io{r, qd};
    const bool ok =
        StepsBy(std::make_integer_sequence<int, kDivShortRegistersUpTo - 1>(), io, v, qe, stop, done);
    if (done) return ok;
    return Steps(r, qd, v, qe, cy, stop);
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

}  // namespace

Divisor ScaleDivisor(const Mu1Digit* d, Long dn, double* s) {
    double* dp = s + 4;
    std::fill(s, s + DivisorWords(dn), 0.0);
    Divisor v;
    v.dp = dp;
    v.d = dp + 1;
    v.dn = dn;
    v.f = std::floor(kB / (static_cast<double>(d[dn - 1]) + 1));
    double cy = 0;
    for (Long i = 0; i < dn; ++i) cy = digits::Split(d[i] * v.f + cy, dp[i + 1]);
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
    // Digits of R f over f, from the top (nothing to do for f = 1).  Each
    // x = r_i + rem B lies below f B + B, so its quotient by the rounded
    // reciprocal of f is within 10^-8 of x / f and its floor off by at
    // most one, which the steps below settle: the multiplication keeps
    // a division's latency off the chain from one digit to the next.
    const double f = v.f;
    if (f == 1) return moved;
    const double invF = 1 / f;
    double rem = 0;
    for (Long i = dn - 1; i >= 0; --i) {
        const double x = r[i] + rem * kB;
        double qq = std::floor(x * invF);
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

// The pairs take their carries in base B^2 and split into their two digits
// in one pass: each pair passes its own carry (floor(x / B^2), -1, 0 or 1,
// at worst one off near B^2) to the next, without a branch (q is negative
// about as often as not), which leaves every pair in [-1, B^2] and its
// digits, the low one in [0, B), the high one in [-1, B].  On the rare pair
// left out of [0, B^2) the digits take their carries one by one, which also
// makes up the top pair's own carry (1 when its estimate was B^2 and a
// borrow comes from below).
void SplitPairs(double* q, Long qe, Long stride) {
    constexpr double kB2 = kB * kB, kInvB2 = digits::kInvBase * digits::kInvBase;
    double below = 0;
    bool out = false;
    for (Long i = 0; i < qe; i += 2) {
        const double x = q[i * stride];
        const double c = std::floor(x * kInvB2);
        const double y = x - c * kB2 + below;
        below = c;
        out |= (y < 0) | (y >= kB2);
        double hi = std::floor(y * digits::kInvBase);
        const double lo = y - hi * kB;
        hi += (lo >= kB ? 1.0 : 0.0) - (lo < 0 ? 1.0 : 0.0);
        q[(i + 1) * stride] = hi;
        q[i * stride] = y - hi * kB;
    }
    if (out || below != 0) CarryDigits(q, qe, stride, below);
}

// The layout of the scratch, in doubles: the scaled divisor (four zeros, 0,
// d[0 .. dn - 1], 0, kPad zeros), the carries of a release (dn words), four
// zeros, the running remainder (rn = dn + qe positions) and kPad words, the
// quotient pairs (qe positions, the quotient's qn = un - dn + 1 digits
// rounded up to pairs).
Plan MakePlan(Long un, Long dn) {
    Plan p;
    const Long qn = un - dn + 1;
    p.qe = qn + (qn & 1);
    p.rn = dn + p.qe;
    p.words = static_cast<std::size_t>(DivisorWords(dn) + dn + 4 + p.rn + kPad + p.qe);
    return p;
}

bool DivideAlone(Mu1Digit* q, Mu1Digit* r, const Mu1Digit* u, Long un, const Mu1Digit* d, Long dn,
                 double* s, Progress& progress, Long& moved) {
    const Plan p = MakePlan(un, dn);
    const Long qn = un - dn + 1;
    const Divisor v = ScaleDivisor(d, dn, s);
    // The dividend scaled by f as digit products below 5e13, without
    // carries.
    double* cy = s + DivisorWords(dn);
    double* w = cy + dn + 4;
    std::fill(w - 4, w, 0.0);
    double* qd = w + p.rn + kPad;
    for (Long i = 0; i < un; ++i) w[i] = u[i] * v.f;
    std::fill(w + un, w + p.rn + kPad, 0.0);

    if (!RunSteps(w, qd, v, p.qe, cy, progress)) return false;
    moved = SettleRemainder(w, qd, v);
    SplitPairs(qd, p.qe, 1);
    for (Long i = 0; i < qn; ++i) q[i] = static_cast<Mu1Digit>(qd[i]);
    for (Long i = 0; i < dn; ++i) r[i] = static_cast<Mu1Digit>(w[i]);
    return true;
}

}  // namespace kernel::deferred

namespace {

bool UsePieces(Long un, Long dn) {
    const Long from = dn <= kDivShortLanesTinyUpTo ? kDivShortLanesTinyFrom : kDivShortLanesFrom;
    return dn <= kDivShortRegistersUpTo && un - dn + 1 >= from;
}

}  // namespace

std::size_t kernel::DivShortScratch(Long un, Long dn) {
    if (UsePieces(un, dn)) return pieces::Scratch<lanes::kWidest>(un, dn);
    return deferred::MakePlan(un, dn).words * sizeof(double);
}

bool kernel::DivShort(Mu1Digit* q, Mu1Digit* r, const Mu1Digit* u, Long un, const Mu1Digit* d,
                      Long dn, void* scratch, Progress& progress, Long& moved) {
    KERNEL_ASSERT(dn >= 2 && un >= dn && d[dn - 1] != 0);
    KERNEL_ASSERT(AreDigits(u, un) && AreDigits(d, dn));
    KERNEL_ASSERT(Apart(q, un - dn + 1, r, dn) && Apart(q, un - dn + 1, d, dn) &&
                  Apart(r, dn, d, dn));
    moved = 0;
    double* s = static_cast<double*>(scratch);
    if (UsePieces(un, dn)) return pieces::Divide<lanes::kWidest>(q, r, u, un, d, dn, s, progress, moved);
    return deferred::DivideAlone(q, r, u, un, d, dn, s, progress, moved);
}
