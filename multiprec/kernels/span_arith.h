// Arithmetic on digit spans that the Newton kernels, the square root and
// the gcd share: lengths, comparison, signed sums and halving (see
// kernels.h for the conventions of spans and checks).
#pragma once

#include "kernels.h"

namespace kernel {

// The length of x[0 .. n) without its top zeros, at least 1.
inline Long Length(const Mu1Digit* x, Long n) {
    while (n > 1 && x[n - 1] == 0) --n;
    return n;
}

// The sign of x - y for the magnitudes x[0 .. xn) and y[0 .. yn) (top zeros
// allowed): -1, 0 or 1.
int Compare(const Mu1Digit* x, Long xn, const Mu1Digit* y, Long yn);

// y = y + x for the signed numbers y (magnitude y[0 .. yn), negative when
// yNeg) and x (magnitude x[0 .. xn), negative when xNeg), yn, xn >= 1: y
// receives the magnitude of the sum, yNeg its sign (a zero is never
// negative), and the length of the sum is returned.  y has room for
// max(yn, xn) + 1 digits; x is apart from y.  When the magnitudes are
// subtracted, the smaller goes from the larger in 32-bit integers without a
// branch on the borrow.
Long AddSigned(Mu1Digit* y, Long yn, bool& yNeg, const Mu1Digit* x, Long xn, bool xNeg);

// v[0 .. n) = floor(v / 2) in place, n >= 1.  The base being even, digit i
// of the half is floor(v[i] / 2) plus Base / 2 when v[i + 1] is odd: no
// carry runs along the digits, and the loop vectorises (in 32-bit integers,
// which every target has in its vector unit).
void Halve(Mu1Digit* v, Long n);

}  // namespace kernel
