// Schoolbook long division in base 10^7: the class method over the
// schoolbook kernel (kernels/div_schoolbook.cpp).
#include <cmath>

#include "div_kernels.h"
#include "internal.h"
#include "multiprec.h"
#include "progress.h"

namespace {

// Q = U / D and R = U mod D for a one-digit divisor (zero included), by
// the single-digit division.  Without memory for R (reported by NMax) both
// are left zero.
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
// (reported by NMax) both are left zero.  The kernel scales the divisor in
// place by a one-digit factor so that its top digit is at least Base / 2,
// and undoes the scaling before every return, the stop included, without a
// keyboard poll, so D always keeps its value.  Quotient truncated toward
// zero, remainder with the dividend's sign.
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
    // R's vector has a slot above its capacity, so R.V[rn] is its own.
    Progress progress("Integer Divide: ");
    if (!kernel::DivSchoolbookScaled(R.V, rn, D.V, dn, Q.V, progress)) {
        Q.Clear();
        R.Clear();
        return;
    }
    Q.N = rn - dn + 1;
    R.N = dn;
    Q.S = ((us != 0) != (ds != 0)) ? 1 : 0;
    R.S = us;
    Q.Norm();
    R.Norm();
}
