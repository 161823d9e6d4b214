// The division by a short divisor through the deferred-carry kernel
// (kernels/div_deferred.cpp): the class method over kernel::DivShort.
#include "context.h"
#include "div_kernels.h"
#include "internal.h"
#include "watch.h"
#include "multiprec.h"
#include "progress.h"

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
    Progress stop("Integer Divide: ");
    kernel::ScratchBlock scratch(stop, kernel::DivShortScratch(un, dn),
                                 "Integer Divide not enough memory, continuing...");
    // The results' storage before the work: U's digits are read before the
    // kernel writes Q or R, and a vector Q or R already has is kept.
    Long moved = 0;
    if (!scratch || !internal::Reserve(Q, un - dn + 2) || !internal::Reserve(R, dn) ||
        !kernel::DivShort(Q.V, R.V, U.V, un, D.V, dn, scratch.get(), stop, moved)) {
        Q.Clear();
        R.Clear();
        return;
    }
    kernel::Watch([&](kernel::Corrections& c) { c.shortDivision = moved; });
    Q.N = un - dn + 1;
    R.N = dn;
    Q.S = ((us != 0) != (ds != 0)) ? 1 : 0;
    R.S = us;
    Q.Norm();
    R.Norm();
}
