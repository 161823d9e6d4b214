// Schoolbook long division in base 10^7.
#include <cmath>

#include "div_kernels.h"
#include "internal.h"
#include "multiprec.h"
#include "progress.h"

bool kernel::DivSchoolbook(Mu1Digit* r, Long rn, const Mu1Digit* d, Long dn, Mu1Digit* q,
                           Progress& progress) {
    KERNEL_ASSERT(dn >= 2 && rn >= dn && d[dn - 1] >= digits::kBase / 2);
    KERNEL_ASSERT(Apart(r, rn + 1, d, dn) && Apart(q, rn - dn + 1, r, rn + 1) &&
                  Apart(q, rn - dn + 1, d, dn));
    KERNEL_ASSERT(AreDigits(r, rn + 1) && AreDigits(d, dn));
    constexpr double B = digits::kBase;
    constexpr double kBias = B * B - B;  // with the carry's bias, keeps every T non-negative
    const double V1 = d[dn - 1];
    const double V2 = d[dn - 2];
    for (Long j = rn; j >= dn;) {
        // Trial digit from the two leading remainder digits, refined with the
        // second divisor digit.
        const double T0 = r[j] * B + r[j - 1];
        double QH = (r[j] == V1) ? static_cast<double>(digits::kMaxDigit) : std::floor(T0 / V1);
        while (V2 * QH > (T0 - QH * V1) * B + r[j - 2]) QH -= 1;

        // Multiply and subtract over dn + 1 digits.  The carry carries a bias
        // of Base, and kBias keeps every T non-negative; a final carry of
        // Base - 1 means the remainder went below zero.
        const Long base = j - dn;
        double K = B;
        double rem;
        for (Long i = 0; i < dn; ++i) {
            const double T = r[base + i] - d[i] * QH + K + kBias;
            K = digits::Split(T, rem);
            r[base + i] = static_cast<Mu1Digit>(rem);
        }
        K = digits::Split(r[j] + K + kBias, rem);
        r[j] = static_cast<Mu1Digit>(rem);
        q[base] = static_cast<Mu1Digit>(QH);

        if (K == digits::kMaxDigit) {
            // One too many: add the divisor back once.
            q[base] = static_cast<Mu1Digit>(QH - 1);
            double C = 0;
            for (Long i = 0; i <= dn; ++i) {
                double T = (i < dn ? static_cast<double>(d[i]) : 0.0) + r[base + i] + C;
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
        if (progress.Check(rn - j, rn - dn + 1)) return false;
    }
    return true;
}

namespace {

// Q = U / D and R = U mod D for a one-digit divisor (zero included), by the
// single-digit division.  Without memory for R (reported by NMax) both are
// left zero.
void DivByDigit(MultiSI& U, MultiSI& D, MultiSI& Q, MultiSI& R) {
    internal::Reserve(Q, U.N);
    Q.SetTo(U);
    float d = D.V[0];
    if (D.S != 0 && d != 0) d = -d;
    float K = 0;
    IpDiv1(Q, d, K);
    if (!internal::Reserve(R, 1)) {
        Q.Clear();
        R.Clear();
        return;
    }
    R.S = K < 0 ? 1 : 0;
    R.V[0] = std::fabs(K);
    R.N = 1;
}

}  // namespace

// Q = U / D and R = U mod D by schoolbook long division.
//
// Contract: U and R may be the same number; Q must differ from R and from D.
// Q and R are enlarged when their storage is too small; without the memory
// (reported by NMax) both are left zero.  The divisor is scaled in place by
// a one-digit factor so that its top digit is at least Base / 2, as the
// kernel needs; the scaling is undone before every return, the stop
// included, without a keyboard poll, so D always keeps its value.  Quotient
// truncated toward zero, remainder with the dividend's sign.
void IpDivSlow(MultiSI& U, MultiSI& D, MultiSI& Q, MultiSI& R) {
    if (D.N == 1) {
        DivByDigit(U, D, Q, R);
        return;
    }
    const Sign us = U.S;
    const Sign ds = D.S;
    if (R.V != U.V) {
        if (!internal::Reserve(R, U.N)) {
            Q.Clear();
            R.Clear();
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
    const Long rn = R.N;
    if (!internal::Reserve(Q, rn - dn + 1)) {
        Q.Clear();
        R.Clear();
        return;
    }
    Q.N = rn - dn + 1;
    R.V[rn] = 0;

    // Normalisation: scale both so that the top divisor digit is large; the
    // dividend's carry goes to its top slot.
    const float D1 = static_cast<float>(std::floor(Base / (D.V[dn - 1] + 1.0)));
    if (D1 > 1) {
        float K = 0;
        IpMul1(D1, D, K);
        IpMul1(D1, R, K);
        if (K != 0) R.V[rn] = K;
    }
    Progress progress("Integer Divide: ");
    const bool done = kernel::DivSchoolbook(R.V, rn, D.V, dn, Q.V, progress);
    if (D1 > 1) {
        if (done) {
            R.Norm();
            kernel::DivDigit(R.V, R.N, D1);
        }
        kernel::DivDigit(D.V, D.N, D1);
    }
    if (!done) {
        Q.Clear();
        R.Clear();
        return;
    }
    Q.S = ((us != 0) != (ds != 0)) ? 1 : 0;
    R.S = us;
    Q.Norm();
    R.Norm();
}
