// The division kernels on digit spans (see kernels.h for the conventions of
// spans and checks).
#pragma once

#include <cstddef>

#include "kernels.h"

namespace kernel {

// ------------------------------------------------------------ schoolbook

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

// ------------------------------------------------------------ by a reciprocal

// The precision p of the reciprocal DivBlocks takes for a dividend of un
// digits and a divisor of dn: I ~ B^p / d, with d read as d / B^dn (1 / B <=
// d < 1), B^p < I <= B^(p + 1) and |I - B^p / d| < 1.1, as the Newton
// reciprocal gives it.
Long DivBlocksPrecision(Long un, Long dn);

// Scratch of DivBlocks for un by dn digits, in digits.
std::size_t DivBlocksScratch(Long un, Long dn);

// q[0 .. un - dn + 1) = floor(u / d) and, when r is not null,
// r[0 .. dn) = u mod d (its top zeros written), for u[0 .. un) and
// d[0 .. dn) without top zeros, dn >= 3 and un >= dn + 3, by quotient
// blocks from the top, each estimated from the reciprocal inv[0 .. invN)
// (DivBlocksPrecision(un, dn) = p, invN = p + 1 or p + 2, its top digit not
// zero) and corrected by the exact remainder (see div_blocks.cpp for the
// bounds; the watch notes the largest correction).  Without r the last
// block skips its remainder when its estimate decides it.  The products go
// through kernel::Mul.  u, d and inv are only read; q or r may be u (each
// is written only where u has been read), and are apart from each other,
// from d, inv and scratch, which holds DivBlocksScratch(un, dn) digits (its
// contents do not matter).  One check of `progress` at the start of each
// block, the work counted in blocks, and the products' own polls.  Returns
// false after a stop or a failed allocation of a product, with q and r of
// no meaning.
bool DivBlocks(Mu1Digit* q, Mu1Digit* r, const Mu1Digit* u, Long un, const Mu1Digit* d, Long dn,
               const Mu1Digit* inv, Long invN, Mu1Digit* scratch, Progress& progress);

// ------------------------------------------------------------ short quotients

// The precision of the reciprocal DivShortQuotient takes for un by dn
// digits, that of d's top un - dn + 2 digits as DivBlocksPrecision reads
// them; 0 when it takes none (quotients of up to
// kDivShortQuotientChunkedUpTo digits).
Long DivShortQuotientPrecision(Long un, Long dn);

// Where DivShortQuotient leaves the remainder: none, in a span apart from
// u, or over u's own digits.
enum class Remainder { kNone, kApart, kOverU };

// Scratch of DivShortQuotient, in bytes (0: none), for the remainder left
// as `remainder` says.
std::size_t DivShortQuotientScratch(Long un, Long dn, Remainder remainder);

// q[0 .. qn) = floor(u / d), qn = un - dn + 1, and, when r is not null,
// r[0 .. dn) = u mod d (its top zeros written), for a quotient much shorter
// than the divisor (1 <= qn, dn >= qn + 1), u[0 .. un) and d[0 .. dn)
// without top zeros: the quotient estimated from the operands' top digits
// and corrected by at most one (see div_shortq.cpp for the bound; the watch
// notes the correction): in steps of up to kSubMulThinUpTo digits, each by
// one pass of exact column sums, for quotients of up to
// kDivShortQuotientChunkedUpTo digits (the quotient alone of up to
// kSubMulThinUpTo digits by the sign of u - e d from its top columns, with
// no remainder formed); longer ones
// in one estimate by DivBlocks, with the reciprocal inv[0 .. invN) of d's
// top qn + 1 digits to DivShortQuotientPrecision(un, dn) (null when that is
// 0), corrected by one product through kernel::Mul.  d and inv are only
// read, u too unless r is u (u[dn .. un) then keeps no meaning); r is u or
// apart from it (r then needs only dn digits: no work area of u's length
// is taken from it), q may be u when r is null, and both are apart from
// each other, from d, inv and scratch, which holds
// DivShortQuotientScratch(un, dn, where r is) bytes aligned for double (its
// contents do not matter).  Checks of `progress` between the steps (the
// count the quotient digits found) or those of DivBlocks and the
// products.  Returns false after a stop or a failed allocation of a
// product, with q and r of no meaning.
bool DivShortQuotient(Mu1Digit* q, Mu1Digit* r, const Mu1Digit* u, Long un, const Mu1Digit* d, Long dn,
                      const Mu1Digit* inv, Long invN, void* scratch, Progress& progress);

// ------------------------------------------------------------ short divisors

// Scratch of DivShort for a dividend of un digits and a divisor of dn
// digits, in bytes.
std::size_t DivShortScratch(Long un, Long dn);

// q[0 .. un - dn + 1) = floor(u / d) and r[0 .. dn) = u mod d, both with
// their top zeros written, by schoolbook steps of two quotient digits with
// deferred carries (see div_steps.h for the bounds), for 2 <= dn <= un
// and d[dn - 1] != 0 (d need not be normalised).  Long quotients under the
// shortest divisors go in pieces side by side (div_pieces.h).
//
// u and d are only read, and only before q and r are first written, so q or
// r may be u.  q and r are apart from each other and from d.  scratch holds
// DivShortScratch(un, dn) bytes aligned for double (its contents do not
// matter).  `progress` is checked every kReleaseEvery = 8 steps (16
// quotient digits), its count being the quotient positions done (in pieces
// the steps count as the work's first half and the joins as its second).
// `moved` receives the count of
// the final add-back or subtraction steps (the bound of the estimate keeps
// it at 1).  Returns false after a stop, with q and r of no meaning.
bool DivShort(Mu1Digit* q, Mu1Digit* r, const Mu1Digit* u, Long un, const Mu1Digit* d, Long dn,
              void* scratch, Progress& progress, Long& moved);

}  // namespace kernel
