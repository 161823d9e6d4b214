// The schoolbook division kernel on digit spans (see kernels.h for the
// conventions of spans and checks).
#pragma once

#include "kernels.h"

namespace kernel {

// q[0 .. rn - dn] = floor(r / d) and r = r mod d, for the dividend
// r[0 .. rn] (rn + 1 digits, rn >= dn; the top slot r[rn] may be 0) and the
// divisor d[0 .. dn) (dn >= 2), normalised: d[dn - 1] >= Base / 2, which
// makes each trial quotient digit (from the top two remainder digits,
// refined with d[dn - 2]) at most one too large, so a step adds the divisor
// back at most once.  r must be below d * Base^(rn - dn + 1), so that every
// quotient digit is below Base (so it is when r is a number of rn digits
// scaled by the factor that normalised d).  The remainder is left in
// r[0 .. dn), with r[dn .. rn] zero.  q, r and d are apart; d is only read.
// One check of `progress` after each quotient digit, the work done counted
// as the digits found of rn - dn + 1.  Returns false after a stop, with r
// and q of no meaning.
bool DivSchoolbook(Mu1Digit* r, Long rn, const Mu1Digit* d, Long dn, Mu1Digit* q,
                   Progress& progress);

}  // namespace kernel
