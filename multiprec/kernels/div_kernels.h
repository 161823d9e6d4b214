// The division kernels on digit spans (see kernels.h for the conventions of
// spans and checks).
#pragma once

#include <cstddef>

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

// The same for a divisor that need not be normalised (d[dn - 1] != 0), the
// dividend r[0 .. rn) of rn digits with the slot r[rn] its own: dividend
// and divisor are scaled by f = floor(Base / (d[dn - 1] + 1)), which brings
// the divisor's top digit to Base / 2 or more and keeps it at dn digits,
// divided by DivSchoolbook, and the remainder scaled back.  d is scaled in
// place and holds its value again on every return, a stop included (the
// scaling back does not poll).  Checks, spans and results as DivSchoolbook.
bool DivSchoolbookScaled(Mu1Digit* r, Long rn, Mu1Digit* d, Long dn, Mu1Digit* q,
                         Progress& progress);

// Scratch of DivShort for a dividend of un digits and a divisor of dn
// digits, in bytes.
std::size_t DivShortScratch(Long un, Long dn);

// q[0 .. un - dn + 1) = floor(u / d) and r[0 .. dn) = u mod d, both with
// their top zeros written, by schoolbook steps of two quotient digits with
// deferred carries (see div_short.cpp for the bounds), for 2 <= dn <= un
// and d[dn - 1] != 0 (d need not be normalised).
//
// u and d are only read, and only before q and r are first written, so q or
// r may be u.  q and r are apart from each other and from d.  scratch holds
// DivShortScratch(un, dn) bytes aligned for double (its contents do not
// matter).  `progress` is checked every 8 steps (16 quotient digits), its
// count being the quotient positions done.  `moved` receives the count of
// the final add-back or subtraction steps (the bound of the estimate keeps
// it at 1).  Returns false after a stop, with q and r of no meaning.
bool DivShort(Mu1Digit* q, Mu1Digit* r, const Mu1Digit* u, Long un, const Mu1Digit* d, Long dn,
              void* scratch, Progress& progress, Long& moved);

}  // namespace kernel
