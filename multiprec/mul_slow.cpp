// Schoolbook multiplication: one row of digit products per digit of the
// shorter operand, the carry propagated along the row as it is formed.
#include <utility>

#include "digits.h"
#include "mul_internal.h"
#include "mul_kernels.h"
#include "progress.h"

Long kernel::MulRows(Mu1Digit* out, Long outLen, const Mu1Digit* x, Long xn, const Mu1Digit* y,
                     Long yn, Progress& progress) {
    KERNEL_ASSERT(xn >= yn && yn >= 1 && outLen >= 0);
    KERNEL_ASSERT(Apart(out, outLen, x, xn) && Apart(out, outLen, y, yn));
    KERNEL_ASSERT(AreDigits(x, xn) && AreDigits(y, yn));
    // Row 0 adds into the positions below xn; every higher position is first
    // written by the assignment of a row's last carry.
    const Long first = outLen < xn ? outLen : xn;
    for (Long i = 0; i < first; ++i) out[i] = 0;

    Long p = 0;
    double K = 0;
    for (Long j = 0; j < yn; ++j) {
        const double d = y[j];
        K = 0;
        p = j;
        for (Long i = 0; i < xn; ++i, ++p) {
            if (p >= outLen) {
                ++p;  // the rest of the row does not fit
                break;
            }
            double r;
            K = digits::Split(x[i] * d + out[p] + K, r);
            out[p] = static_cast<Mu1Digit>(r);
        }
        if (p < outLen) out[p] = static_cast<Mu1Digit>(K);
        if (progress.Check(j + 1, yn)) return 0;
    }
    if (K != 0) ++p;
    return p;
}

// dest = x * y.  The destination keeps its capacity M: a product that needs
// more digits keeps its low M digits and is reported as an overflow.  When
// the destination shares its digits with an operand, that operand is copied
// once first.
void MulRowsInto(MultiSI& dest, const internal::Digits& x, const internal::Digits& y, Sign sign) {
    if ((x.n == 1 && x.v[0] == 0) || (y.n == 1 && y.v[0] == 0)) {
        dest.Clear();  // a zero product fits any destination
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
    KeyHit = 0;
    Progress progress("Integer Multiply (Slow): ");
    const Long p = kernel::MulRows(dest.V, dest.M, xv, xn, yv, yn, progress);
    SettleProduct(dest, p, sign, "MulSlow: Multiplication overflow, continuing...");
}

void MultiSI::MulSlow(MultiSI& X, MultiSI& Y) {
    const Sign sign = ((X.S != 0) != (Y.S != 0)) ? 1 : 0;
    MulRowsInto(*this, internal::DigitsOf(X), internal::DigitsOf(Y), sign);
}
