// The multiplication dispatcher on numbers and its wrappers.
#include "internal.h"
#include "mul_dispatch.h"
#include "mul_internal.h"
#include "mul_kernels.h"
#include "mul_wrap.h"
#include "multiprec.h"

namespace {

// dest = x * y by the short product, which needs no stop context and no
// scratch; a product longer than dest's capacity keeps its low digits with
// the `overflow` report of the method the sizes would take otherwise.
void MulShortInto(MultiSI& dest, const internal::Digits& x, const internal::Digits& y, Sign sign,
                  const char* overflow) {
    if (product::HasZero(x, y)) {
        dest.Clear();
        return;
    }
    KeyHit = 0;
    SettleProduct(dest, kernel::MulShort(dest.V, dest.M, x.v, x.n, y.v, y.n), sign, overflow);
}

}  // namespace

void internal::MulDigits(MultiSI& dest, const Digits& x, Sign xs, const Digits& y, Sign ys) {
    const Sign sign = ((xs != 0) != (ys != 0)) ? 1 : 0;
    switch (kernel::MulMethodFor(x.n, y.n, x.v == y.v && x.n == y.n)) {
        case kernel::MulMethod::kRows:
            MulRowsInto(dest, x, y, sign);
            return;
        case kernel::MulMethod::kConvolution:
            if (kernel::MulIsShort(x.n, y.n, x.v == y.v && x.n == y.n)) {
                MulShortInto(dest, x, y, sign, "MulCon: Multiplication overflow, continuing...");
                return;
            }
            MulConRows(dest, x, y, sign, kConReleaseRows);
            return;
        case kernel::MulMethod::kKaratsuba:
            if (kernel::MulIsShort(x.n, y.n, x.v == y.v && x.n == y.n)) {
                MulShortInto(dest, x, y, sign, "MulKara: Multiplication overflow, continuing...");
                return;
            }
            MulKaraInto(dest, x, y, sign);
            return;
        case kernel::MulMethod::kTransform:
            MulTranInto(dest, x, y, sign);
            return;
    }
}

// this = X * Y, the method chosen by the operands' sizes.
void MultiSI::Mul(MultiSI& X, MultiSI& Y) {
    internal::MulDigits(*this, internal::DigitsOf(X), X.S, internal::DigitsOf(Y), Y.S);
}

void MultiSI::RMul(MultiSI& X) { Mul(*this, X); }

void MultiSI::Sq(MultiSI& X) { Mul(X, X); }

void MultiSI::RSq() { Mul(*this, *this); }
