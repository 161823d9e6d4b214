// The choice of the product method by the operands' sizes, shared by the
// dispatcher on spans (kernel::Mul) and the one on numbers (MultiSI::Mul).
#pragma once

#include "types.h"

namespace kernel {

enum class MulMethod { kRows, kConvolution, kKaratsuba, kTransform };

// The method for a product of xn by yn digits (xn, yn >= 1), a square when
// `square`, by the crossovers of crossovers.h ("products").
MulMethod MulMethodFor(Long xn, Long yn, bool square);

// True when a product of xn by yn digits (a square when `square`) that
// MulMethodFor gives to the convolution sums or to Karatsuba's method
// takes the short product (MulShort) instead, on a target with vector
// lanes: both operands of at most kMulShortUpTo digits
// (kMulShortSquareUpTo for a square), or a longer one of at most
// kMulShortKaraUpTo (for a square from kMulShortKaraSquareFrom to
// kMulShortKaraSquareUpTo) and a shorter one of more than half its
// length, where the lanes are kMulShortKaraWidth wide.
bool MulIsShort(Long xn, Long yn, bool square);

}  // namespace kernel
