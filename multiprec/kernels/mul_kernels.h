// The product kernels of the schoolbook and Karatsuba methods, on digit
// spans (see kernels.h for the conventions of spans and checks).
#pragma once

#include <cstddef>
#include <cstdint>

#include "crossovers.h"
#include "kernels.h"

namespace kernel {

// ------------------------------------------------------------ schoolbook

// out[0 .. outLen) = the low outLen digits of x[0 .. xn) * y[0 .. yn)
// (xn >= yn >= 1) by rows: row j adds x * y[j] at position j, its carry
// propagated along the row as it is formed.  Positions at or above outLen
// are never written, out[outLen] included.  out is apart from x and y.
// One check of `progress` after each row.  Returns the length of the full
// product, xn + yn - 1 or xn + yn (more than outLen when it did not fit),
// or 0 when the progress stopped it (out then holds a partial sum).
Long MulRows(Mu1Digit* out, Long outLen, const Mu1Digit* x, Long xn, const Mu1Digit* y, Long yn,
             Progress& progress);

// ------------------------------------------------------------ short

// out[0 .. min(outLen, xn + yn)) = x[0 .. xn) * y[0 .. yn) for
// 1 <= xn, yn <= kMulShortMost, by column sums in double precision and a
// release of their carries in the width of the target's lanes, on the
// stack; or for a longer operand of n digits, ceil(n / 2) <= kMulShortMost,
// and a shorter one of more than ceil(n / 2), by one step of Karatsuba's
// method over three such sums.  x == y with xn == yn is a square, whose
// sums form each product of two different digits once below
// kMulShortHalvesBelow digits.  out may overlap x and y: it is written
// only at the end, and nothing at or above outLen.  It neither polls nor
// allocates: a product of these lengths takes less time than a check
// point.  Returns the length
// of the product, xn + yn - 1 or xn + yn (more than outLen when it did not
// fit).
Long MulShort(Mu1Digit* out, Long outLen, const Mu1Digit* x, Long xn, const Mu1Digit* y, Long yn);

// ------------------------------------------------------------ Karatsuba

// Scratch of the Karatsuba product of xn by yn digits, in bytes.
std::size_t MulKaratsubaScratch(Long xn, Long yn);

// The same result as MulConvolution, by Karatsuba's method: the exact
// convolution sums are formed as a polynomial product in 64-bit integers,
// each half-size level making three products of half length instead of
// four, and the carries are released at the end.  Unequal lengths are
// halved at the longer operand's middle (the shorter one's high half being
// shorter again); a shorter operand of at most half the longer's length
// multiplies pieces of the longer one.  x == y with xn == yn is a square,
// whose core forms each product of two different digits once.  1 <= xn, yn
// and min(xn, yn) <= kKaratsubaMaxShort.  scratch holds MulKaratsubaScratch
// bytes, aligned for 64-bit integers (its contents do not matter).  out may
// overlap x and y: it is written only at the end.  `progress` is checked
// after each schoolbook core product (below 128 digits a side, 192 for a
// square, or up to 255 by fewer than 128; longer only past eight halvings,
// for shorter operands of more than 32 000 digits), its count of the work
// done being the core products done.  Returns the length of the product, or
// 0 after a stop, with out untouched.
Long MulKaratsuba(Mu1Digit* out, Long outLen, const Mu1Digit* x, Long xn, const Mu1Digit* y,
                  Long yn, void* scratch, Progress& progress);

// ------------------------------------------------------------ dispatcher

// out[0 .. outLen) = the low outLen digits of x[0 .. xn) * y[0 .. yn)
// (xn, yn >= 1, each with its top digit not zero unless it is the single
// digit 0), by the method the sizes call for (crossovers.h); x == y with
// xn == yn is a square.  out may overlap x and y: it is written only at the
// end.  The product takes its scratch from `progress` and polls it.
// Returns the length of the product, xn + yn - 1 or xn + yn (more than
// outLen when it did not fit, its low outLen digits then written), or 0
// after a stop or a failed allocation, with out of no meaning.  A product
// beyond the longest transform is split (MulHuge, mul_huge.h).
Long Mul(Mu1Digit* out, Long outLen, const Mu1Digit* x, Long xn, const Mu1Digit* y, Long yn,
         Progress& progress);

}  // namespace kernel
