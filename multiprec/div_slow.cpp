// Schoolbook long division in base 10^7.
#include <cmath>

#include "internal.h"
#include "multiprec.h"
#include "progress.h"

// Q = U / D and R = U mod D by schoolbook long division.
//
// Contract: U and R may be the same number; Q must differ from R and from D.
// Q and R are enlarged when their storage is too small.  The divisor is
// scaled in place by a one-digit factor so that its top digit is at least
// Base / 2, which makes each trial quotient digit at most two too large; the
// scaling is undone before every return, the abort path included, without a
// keyboard poll, so D always keeps its value.  Quotient truncated toward
// zero, remainder with the dividend's sign.
void IpDivSlow(MultiSI& U, MultiSI& D, MultiSI& Q, MultiSI& R) {
    const Sign us = U.S;
    const Sign ds = D.S;
    // Out of memory (reported by NMax): both results are left zero.
    auto noMemory = [&]() {
        Q.Clear();
        R.Clear();
    };

    if (D.N == 1) {
        // A one-digit divisor (zero included) is the single-digit division.
        internal::Reserve(Q, U.N);
        Q.SetTo(U);
        float d = D.V[0];
        if (D.S != 0 && d != 0) d = -d;
        float K = 0;
        IpDiv1(Q, d, K);
        if (!internal::Reserve(R, 1)) {
            noMemory();
            return;
        }
        R.S = K < 0 ? 1 : 0;
        R.V[0] = std::fabs(K);
        R.N = 1;
        return;
    }

    if (R.V != U.V) {
        if (!internal::Reserve(R, U.N)) {
            noMemory();
            return;
        }
        R.SetTo(U);
    }
    if (R.N < D.N) {
        internal::Reserve(Q, 1);
        Q.Clear();
        return;
    }

    const Long dn = D.N;
    const Long qn = R.N - dn + 1;
    if (!internal::Reserve(Q, qn)) {
        noMemory();
        return;
    }
    Q.N = qn;
    Long j = R.N;
    Mu1Digit* r = R.V;
    Mu1Digit* d = D.V;
    r[R.N] = 0;
    d[dn] = 0;

    // Normalisation: scale both so that the top divisor digit is large.
    double V1 = d[dn - 1];
    double V2 = d[dn - 2];
    const float D1 = static_cast<float>(std::floor(Base / (V1 + 1)));
    if (D1 > 1) {
        float K = 0;
        IpMul1(D1, D, K);
        V1 = d[dn - 1];
        V2 = d[dn - 2];
        IpMul1(D1, R, K);
        if (K != 0) r[j] = K;
        r = R.V;
    }
    auto undoScaling = [&]() {
        if (D1 > 1) {
            kernel::DivDigit(R.V, R.N, D1);
            R.Norm();
            kernel::DivDigit(D.V, D.N, D1);
        }
    };

    const double B = Base;
    Progress progress("Integer Divide: ");
    while (j >= dn) {
        // Trial digit from the two leading remainder digits, refined with the
        // second divisor digit.
        const double T0 = r[j] * B + r[j - 1];
        double QH = (r[j] == V1) ? static_cast<double>(MaxDigit) : std::floor(T0 / V1);
        while (V2 * QH > (T0 - QH * V1) * B + r[j - 2]) QH -= 1;

        // Multiply and subtract over dn + 1 digits.  The carry carries a bias
        // of Base, and BSMB keeps every T non-negative; a final carry of
        // MaxDigit means the remainder went below zero.
        const Long base = j - dn;
        double K = B;
        for (Long i = 0; i <= dn; ++i) {
            const double T = r[base + i] - d[i] * QH + K + BSMB;
            double rem;
            K = digits::Split(T, rem);
            r[base + i] = static_cast<Mu1Digit>(rem);
        }
        Q.V[base] = static_cast<Mu1Digit>(QH);

        if (K == MaxDigit) {
            // One too many: add the divisor back once.
            Q.V[base] = static_cast<Mu1Digit>(QH - 1);
            double C = 0;
            for (Long i = 0; i <= dn; ++i) {
                double T = static_cast<double>(d[i]) + r[base + i] + C;
                if (T >= B) {
                    T -= B;
                    C = 1;
                } else {
                    C = 0;
                }
                r[base + i] = static_cast<Mu1Digit>(T);
            }
        }
        --j;

        if (progress.Check(R.N - j, R.N - dn + 1)) {
            undoScaling();
            Q.Clear();
            R.Clear();
            return;
        }
    }

    Q.S = ((us != 0) != (ds != 0)) ? 1 : 0;
    R.S = us;
    Q.Norm();
    R.Norm();
    undoScaling();
    R.Norm();
}
