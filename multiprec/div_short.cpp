// Long division by a short divisor under a long quotient: schoolbook steps
// of two quotient digits each, with the carries of the running remainder
// deferred.
#include <cmath>
#include <cstddef>

#include "internal.h"
#include "multiprec.h"
#include "progress.h"

namespace {

constexpr double kB = 1e7;

// Steps between two carry releases of the running remainder.  Between
// releases a digit takes at most this many subtractions of a two-digit
// step, each below 2e14 in magnitude, so it stays below 1.6e15 + Base and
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

// w[i] -= lo dp[i + 1] + hi dp[i] for i < n: one two-digit step's product,
// without carries.
inline void Subtract(double* __restrict w, const double* __restrict dp, double lo, double hi,
                     Long n) {
    for (Long i = 0; i < n; ++i) w[i] -= lo * dp[i + 1] + hi * dp[i];
}

}  // namespace

// Q = U / D and R = U mod D for divisors of at least two digits.
//
// The quotient is formed two digits at a time, from the top.  With the
// working remainder w (digits not kept in [0, Base)), the step at quotient
// position k takes q = round(T Base / Dt), T the remainder's top four digits
// (positions k + dn + 1 down to k + dn - 2) and Dt the divisor's top three
// digits with the fourth as a fraction, subtracts q D B^k digit by digit
// without carries, and folds the top two digits into the third.  The
// estimate is within 0.1 of the remainder over D B^k (the digits left out
// of T and Dt and the rounding of T move it by less than that), so after
// each step |remainder| < 0.6 D B^k, every q lies in (-0.6 B^2 - 1, B^2] and
// splits into a low digit in [0, Base) and a signed high one, and the top
// after the fold stays below 2e8 in magnitude.  The carries are released
// every kReleaseEvery steps.  At the end the remainder is brought into
// [0, D) by adding or subtracting D (once at most, by the bound above) and
// the quotient's digits take their carries.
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
    const std::size_t words = static_cast<std::size_t>(rn + qe + dn + 2);
    auto* block = static_cast<double*>(
        stop.Alloc(words * sizeof(double), "Integer Divide not enough memory, continuing..."));
    if (block == nullptr) {
        fail();
        return;
    }
    double* r = block;        // rn digits
    double* qd = r + rn;      // qe digits
    double* dp = qd + qe;     // 0, d[0 .. dn - 1], 0
    for (Long i = 0; i < un; ++i) r[i] = U.V[i];
    dp[0] = 0;
    for (Long i = 0; i < dn; ++i) dp[i + 1] = D.V[i];
    dp[dn + 1] = 0;
    const double* d = dp + 1;

    double Dt = (d[dn - 1] * kB + d[dn - 2]) * kB;
    if (dn >= 3) Dt += d[dn - 3];
    if (dn >= 4) Dt += d[dn - 4] / kB;
    const double inv = kB / Dt;

    Long steps = 0;
    for (Long k = qe - 2; k >= 0; k -= 2) {
        double* w = r + k;
        const double T = ((w[dn + 1] * kB + w[dn]) * kB + w[dn - 1]) * kB + w[dn - 2];
        const double q = std::rint(T * inv);
        const double qh = FloorBase(q);
        const double ql = q - qh * kB;
        qd[k] = ql;
        qd[k + 1] = qh;
        Subtract(w, dp, ql, qh, dn + 1);
        w[dn - 1] += (w[dn + 1] * kB + w[dn]) * kB;
        w[dn + 1] = 0;
        w[dn] = 0;
        if (++steps % kReleaseEvery == 0 || k < 2) {
            Release(w, dn);
            if (stop.Check(qe - k, qe)) {
                Progress::Free(block);
                fail();
                return;
            }
        }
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
    double c = 0;
    for (Long i = 0; i < qe; ++i) {
        const double x = qd[i] + c;
        c = FloorBase(x);
        qd[i] = x - c * kB;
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
