// u - e * d for a short factor e, the work of a division whose quotient is
// much shorter than its divisor: the product's columns summed exactly in
// doubles and subtracted from u in the same pass (see kernels.h for the
// conventions of spans).
#pragma once

#include <cstddef>

#include "crossovers.h"
#include "kernels.h"

namespace kernel {

// Scratch of SubMulThin, in doubles: a window of d converted, with zeros
// on both sides (the same for every dn).
inline std::size_t SubMulThinScratch(Long en, Long /*dn*/) {
    return static_cast<std::size_t>(kSubMulThinWindow + en + 16);
}

// r[0 .. rn) = the low rn digits of (u - e * d) mod Base^un for u[0 .. un),
// e[0 .. en) and d[0 .. dn), with 1 <= en <= kSubMulThinUpTo, dn >= 1,
// un >= en + dn - 1, un - kSubMulThinUpTo < rn <= un, and
// |u - e d| < Base^un.  The digits from rn up are found but not stored (a
// remainder below Base^rn needs none of them).  Returns the borrow out of
// the top: 1 when u < e d (the digits then those of u - e d + Base^un),
// else 0.  r is u or apart from it; e and d are only read, and apart from
// r.  dd holds SubMulThinScratch(en, dn) doubles (its contents do not
// matter).  No check: the cost is about en * un / 8 vector products.
int SubMulThin(Mu1Digit* r, Long rn, const Mu1Digit* u, Long un, const Mu1Digit* e, Long en,
               const Mu1Digit* d, Long dn, double* dd);

// True when u[0 .. un) >= e[0 .. en) * d[0 .. dn) (sizes as SubMulThin).
// The columns are taken from the top and the comparison ends as soon as
// the columns below cannot change it, which is after two or three columns
// unless u - e d is small against Base^(dn - 1).
bool NotBelowProduct(const Mu1Digit* u, Long un, const Mu1Digit* e, Long en, const Mu1Digit* d,
                     Long dn);

}  // namespace kernel

namespace kernel {

// e[0 .. n) = floor(u / d) for u[0 .. 2n) and d[0 .. n] with
// 2 <= n <= kSubMulThinUpTo and d[n] != 0 (d need not be normalised): the
// quotient has n digits, since u < B^(2n) <= d B^n.  Schoolbook steps of
// one quotient digit on 64-bit integers whose carries are left in place,
// the digit taken from the remainder's top three positions in doubles, and
// an exact correction at the end.  e is apart from u and d; u and d are only
// read.  No check: the cost is about n^2 integer products.
void DivTopSmall(const Mu1Digit* u, const Mu1Digit* d, Long n, Mu1Digit* e);

}  // namespace kernel
