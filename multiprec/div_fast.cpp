// Long division by a Newton reciprocal of the divisor, quotient block by
// quotient block: the class methods over the block kernel
// (kernels/div_blocks.cpp).
#include "div_kernels.h"
#include "internal.h"
#include "multiprec.h"
#include "progress.h"

using internal::Reserve;

namespace {

// Q = |U| / |D| and, when R is not null, R = |U| mod |D| (magnitudes, their
// lengths and signs left to the caller), for D.N >= 3 and U.N >= D.N + 3:
// the reciprocal of D to the kernel's precision, then the kernel on the
// numbers' digits.  Q may be U when R is null, and R may be U.  False after
// a stop or a failed allocation (MuErr set).
bool DivideByBlocks(MultiSI& U, MultiSI& D, MultiSI& Q, MultiSI* R) {
    const Long un = U.N;
    const Long dn = D.N;
    Progress stop("Integer Divide: ");
    MultiSI I;
    if (!internal::RecipApprox(internal::DigitsOf(D), kernel::DivBlocksPrecision(un, dn), I, stop))
        return false;
    const Long words = static_cast<Long>(kernel::DivBlocksScratch(un, dn));
    MultiUI work(words);
    if (!internal::Has(work, words) || !Reserve(Q, un - dn + 2) || (R != nullptr && !Reserve(*R, dn)))
        return false;
    return kernel::DivBlocks(Q.V, R != nullptr ? R->V : nullptr, U.V, un, D.V, dn, I.V, I.N, work.V,
                             stop);
}

}  // namespace

// Q = U / D and R = U mod D by the reciprocal method.
//
// Contract: as IpDivSlow (U and R may be the same number; Q and R are
// enlarged when too small; D keeps its value and is never written).  Short
// divisors and short quotients go to IpDivSlow.  The kernel works on the
// magnitudes and the signs are applied at the end.  After an operator abort,
// or when memory could not be had (MuErr set), Q and R are 0.
void IpDivFast(MultiSI& U, MultiSI& D, MultiSI& Q, MultiSI& R) {
    if (D.N <= 2 || U.N - D.N <= 2) {
        IpDivSlow(U, D, Q, R);
        return;
    }
    const Sign us = U.S;
    const Sign ds = D.S;
    const Long qn = U.N - D.N + 1;
    const Long dn = D.N;
    if (!DivideByBlocks(U, D, Q, &R)) {
        Q.Clear();
        R.Clear();
        return;
    }
    Q.N = qn;
    R.N = dn;
    Q.S = ((us != 0) != (ds != 0)) ? 1 : 0;
    R.S = us;
    Q.Norm();
    R.Norm();
}

bool internal::DivFastQuotient(MultiSI& U, MultiSI& D, MultiSI& Q) {
    if (D.N <= 2 || U.N - D.N <= 2) return false;
    const Sign sign = ((U.S != 0) != (D.S != 0)) ? 1 : 0;
    const Long qn = U.N - D.N + 1;
    if (!DivideByBlocks(U, D, Q, nullptr)) {
        Q.Clear();
        return true;
    }
    Q.N = qn;
    Q.S = sign;
    Q.Norm();
    return true;
}
