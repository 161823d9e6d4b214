// Long division by a short divisor under a long quotient: schoolbook steps
// of two quotient digits each, with the carries of the running remainder
// deferred.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "internal.h"
#include "multiprec.h"
#include "progress.h"

namespace {

constexpr double kB = 1e7;

// Steps between two carry releases of the running remainder.  Between
// releases a digit takes at most this many subtractions of a two-digit
// step, each below 2e14 in magnitude, so it stays below 1.7e15 (its value
// after a release or as scaled from the dividend is below 5e13) and every
// sum the kernel forms stays an integer below 2^53.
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
// the digits end within (-2e8, 2e8) (a carry is below 1.7e8) and w[n - 1]
// takes the signed rest.  cy holds n words.
inline void ReleaseWide(double* __restrict w, double* __restrict cy, Long n) {
    for (Long i = 0; i + 1 < n; ++i) cy[i] = std::floor(w[i] * 1e-7);
    w[0] -= cy[0] * kB;
    for (Long i = 1; i + 1 < n; ++i) w[i] = w[i] - cy[i] * kB + cy[i - 1];
    w[n - 1] += cy[n - 2];
}

// w[i] -= lo dp[i + 1] + hi dp[i] for i < n: one two-digit step's product,
// without carries.
inline void Subtract(double* __restrict w, const double* __restrict dp, double lo, double hi,
                     Long n) {
    for (Long i = 0; i < n; ++i) w[i] -= lo * dp[i + 1] + hi * dp[i];
}

}  // namespace

// Q = U / D and R = U mod D for divisors of at least two digits.
//
// Dividend and divisor are first scaled by one digit so that the divisor's
// top digit is at least Base / 2.  The quotient is then formed two digits at
// a time, from the top.  With the working remainder w (digits not kept in
// [0, Base)), the step at quotient position k takes q = round(T Base / Dt),
// T the remainder's top four digits (positions k + dn + 1 down to
// k + dn - 2) and Dt >= 5e20 the divisor's top three digits with the fourth
// as a fraction, subtracts q D B^k digit by digit without carries, and
// folds the top two digits into the third.  The estimate is within 0.1 of
// the remainder over D B^k (the digits left out of T, below 1.7e15 each,
// move it by under 1e-5, and the roundings of T and Dt by a few units of
// 1e-16 of q), so after
// each step |remainder| < 0.6 D B^k, every q lies in (-0.6 B^2 - 1, B^2] and
// splits as q = qh Base + ql with |qh| <= Base and |ql| <= Base / 2 + 1
// (the digits' products with a divisor digit then sum to under 2e14), and
// the top after the fold stays below 2e8 in magnitude.  The carries are released
// every kReleaseEvery steps.  At the end the remainder is brought into
// [0, D) by adding or subtracting D (once at most, by the bound above), the
// quotient's pairs take their carries, and the remainder is divided by the
// scale.
//
// Contract: as IpDivSlow (U and R may be the same number; Q must differ
// from R and from D; Q and R are enlarged when too small; D is never
// written).  One-digit divisors and dividends shorter than the divisor go to
// IpDivSlow.  The kernel polls every kReleaseEvery steps and writes the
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
    const Long qe = qn + (qn & 1);  // quotient positions, rounded up to pairs
    const Long rn = dn + qe;        // remainder positions: U and one or two zeros
    auto fail = [&]() {
        Q.Clear();
        R.Clear();
    };

    Progress stop("Integer Divide: ");
    // One block: four zeros, the remainder's rn digits, the quotient's qe,
    // four zeros, then 0, d[0 .. dn - 1], 0.  The zeros below the remainder
    // and the divisor let every step take the same five digits in registers
    // whatever dn is.
    const std::size_t words = static_cast<std::size_t>(4 + rn + qe + 4 + dn + 2 + dn);
    auto* block = static_cast<double*>(
        stop.AllocScratch(words * sizeof(double), "Integer Divide not enough memory, continuing..."));
    if (block == nullptr) {
        fail();
        return;
    }
    double* r = block + 4;
    double* qd = r + rn;  // every pair written by its step, then split
    double* dp = qd + qe + 4;
    double* cy = dp + dn + 2;
    std::fill(block, r, 0.0);
    std::fill(r + un, r + rn, 0.0);
    std::fill(qd + qe, dp + 1, 0.0);
    dp[dn + 1] = 0;
    // Both scaled by f = floor(Base / (top + 1)), which brings the divisor's
    // top digit to Base / 2 or more and keeps it at dn digits: the scaled
    // divisor with its carries, the dividend's digits as products below
    // 5e13 without them.
    const double f = std::floor(kB / (static_cast<double>(D.V[dn - 1]) + 1));
    {
        double cy = 0;
        for (Long i = 0; i < dn; ++i) {
            const double x = D.V[i] * f + cy;
            cy = FloorBase(x);
            dp[i + 1] = x - cy * kB;
        }
    }
    for (Long i = 0; i < un; ++i) r[i] = U.V[i] * f;
    const double* d = dp + 1;
    const double d1 = d[dn - 1], d2 = d[dn - 2], d3 = d[dn - 3], d4 = d[dn - 4], d5 = d[dn - 5];

    double Dt = (d1 * kB + d2) * kB;
    if (dn >= 3) Dt += d3;
    if (dn >= 4) Dt += d4 / kB;
    const double inv = kB / Dt;
    const double invB = inv * kB;

    // The step at k keeps the window's digits k + dn - 1 ... k + dn - 4 in
    // a, b, c, e for the next step (the top two after the fold are zero and
    // are not written back); the digits below go through memory.  They are
    // stored for the carry releases.
    Long steps = 0;
    Long k = qe - 2;
    double a = r[k + dn + 1], b = r[k + dn], c = r[k + dn - 1], e = r[k + dn - 2];
    for (;;) {
        double* w = r + k;
        // q = round(T inv), T = ((a B + b) B + c) B + e, with the last
        // product folded into the scale; its two halves are rounded apart,
        // so q = qh B + ql with |ql| <= Base / 2 + 1.
        const double top = a * kB + b;
        const double x = (top * kB + c) * invB + e * inv;
        const double q = std::rint(x);
        const double qh = std::rint(x * 1e-7);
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
            if (stop.Check(qe - k, qe)) {
                Progress::Free(block);
                fail();
                return;
            }
            if (k < 2) break;
            a = w[dn - 1];
            b = w[dn - 2];
            c = w[dn - 3];
            e = w[dn - 4];
        }
        k -= 2;
    }

    // The remainder into [0, D), the quotient moved to match.
    for (;;) {
        Release(r, dn);
        if (r[dn - 1] < 0) {
            for (Long i = 0; i < dn; ++i) r[i] += d[i];
            qd[0] -= 1;
            continue;
        }
        Long i = dn - 1;
        while (i > 0 && r[i] == d[i]) --i;
        if (r[i] < d[i]) break;
        for (Long j = 0; j < dn; ++j) r[j] -= d[j];
        qd[0] += 1;
    }
    // The quotient's pairs q (in (-B^2, B^2 + 1]) take their carries in
    // base B^2, without branches (q is negative about as often as not), and
    // then split into digits, each pair on its own.
    const double kB2 = kB * kB;
    double carry = 0;
    for (Long i = 0; i < qe; i += 2) {
        double x = qd[i] + carry;
        const double down = x < 0 ? 1.0 : 0.0;
        const double up = x >= kB2 ? 1.0 : 0.0;
        x += (down - up) * kB2;
        carry = up - down;
        qd[i] = x;
    }
    for (Long i = 0; i < qe; i += 2) {
        const double hi = FloorBase(qd[i]);
        qd[i + 1] = hi;
        qd[i] -= hi * kB;
    }

    // The remainder's scaling undone: digits of R f over f, from the top.
    {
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
    }

    if (!internal::Reserve(Q, qe) || !internal::Reserve(R, dn)) {
        Progress::Free(block);
        fail();
        return;
    }
    for (Long i = 0; i < qe; ++i) Q.V[i] = static_cast<Mu1Digit>(qd[i]);
    Q.N = qe;
    for (Long i = 0; i < dn; ++i) R.V[i] = static_cast<Mu1Digit>(r[i]);
    R.N = dn;
    Progress::Free(block);
    Q.S = ((us != 0) != (ds != 0)) ? 1 : 0;
    R.S = us;
    Q.Norm();
    R.Norm();
}
