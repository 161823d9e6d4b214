// The product past the longest transform: both operands split, the pieces'
// products transform products of their own (see kernels.h for the
// conventions of spans and checks).
#pragma once

#include <cstdint>

#include "kernels.h"

namespace kernel {

// True when the transform product of xn by yn digits (a square when
// `square`) is made with transforms of at most leafLength reals: in one
// transform, or, not for a square, in the pieces of PlanPieces.
bool MulHugeLeaf(Long xn, Long yn, bool square, std::int64_t leafLength);

// out[0 .. min(outLen, length)) = the low digits of x[0 .. xn) * y[0 .. yn)
// (xn, yn >= 1, top digits not zero unless the number is the single digit
// 0; x == y with xn == yn is a square) for products of any length.  A
// product that MulHugeLeaf admits is made by the dispatcher (Mul); a longer
// one is split at h = ceil(max(xn, yn) / 2) digits: when both operands are
// longer than h, by Karatsuba's method (x0 y0, x1 y1 and (x0 + x1)(y0 + y1),
// the last less the first two added at h: three products of about h by h
// digits), else the longer operand alone (two products of the shorter by
// h digits), and so on down until each product is admitted.  Every leaf is
// a product of the dispatcher with its own guard (the transform product's
// kRedoDistance and redo), so the result is exact.  leafLength is at most
// kMaxTranLength (kHugeLeafLength in the library; tests pass short lengths
// to force the split).  Scratch: the product itself when out is shorter
// than xn + yn or overlaps x or y (out may overlap them: it is then written
// after the last leaf), and at each level of Karatsuba's method the two
// sums and their product, 4h + 4 digits, all through `progress` (a failed
// allocation reported with kTranNoMemory).  The leaves check `progress`.
// Returns the length of the product, xn + yn - 1 or xn + yn (more than
// outLen when it did not fit), or 0 after a stop or a failed allocation,
// with out of no meaning.
Long MulHuge(Mu1Digit* out, Long outLen, const Mu1Digit* x, Long xn, const Mu1Digit* y, Long yn,
             std::int64_t leafLength, Progress& progress);

}  // namespace kernel
