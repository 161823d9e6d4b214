// The schoolbook product of numbers, over the row kernel
// (kernels/mul_rows.cpp).
#include <utility>

#include "mul_internal.h"
#include "mul_kernels.h"
#include "mul_wrap.h"

// dest = x * y.  The destination keeps its capacity M: a product that needs
// more digits keeps its low M digits and is reported as an overflow.  When
// the destination shares its digits with an operand, that operand is copied
// once first.
void MulRowsInto(MultiSI& dest, const internal::Digits& x, const internal::Digits& y, Sign sign) {
    if (product::HasZero(x, y)) {
        dest.Clear();
        return;
    }

    // Operand digits; a private copy of the operand the destination shares.
    MultiSI copy;
    const Mu1Digit* xv = x.v;
    const Mu1Digit* yv = y.v;
    Long xn = x.n, yn = y.n;
    const bool square = x.v == y.v && x.n == y.n;
    const bool shared = dest.V == x.v || dest.V == y.v;
    if (shared) {
        const internal::Digits& s = dest.V == x.v ? x : y;
        copy.NMax(s.n);
        if (copy.V == nullptr) {
            dest.Clear();  // out of memory, reported by NMax
            return;
        }
        for (Long i = 0; i < s.n; ++i) copy.V[i] = s.v[i];
        if (dest.V == x.v) xv = copy.V;
        if (dest.V == y.v) yv = copy.V;
    }
    if (square) {
        yv = xv;  // a square: both operands read the same (possibly copied) digits
        yn = xn;
    } else if (xn < yn) {
        std::swap(xv, yv);
        std::swap(xn, yn);
    }
    static constexpr product::Method kSlow{"Integer Multiply (Slow): ", nullptr,
                                           "MulSlow: Multiplication overflow, continuing..."};
    product::RunKernel(dest, sign, kSlow, 0, false, [&](void*, Progress& progress) {
        return kernel::MulRows(dest.V, dest.M, xv, xn, yv, yn, progress);
    });
}

void MultiSI::MulSlow(MultiSI& X, MultiSI& Y) {
    const Sign sign = ((X.S != 0) != (Y.S != 0)) ? 1 : 0;
    MulRowsInto(*this, internal::DigitsOf(X), internal::DigitsOf(Y), sign);
}
