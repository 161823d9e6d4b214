// The multiplication dispatcher on numbers and its wrappers.
#include "internal.h"
#include "mul_dispatch.h"
#include "mul_internal.h"
#include "multiprec.h"

void internal::MulDigits(MultiSI& dest, const Digits& x, Sign xs, const Digits& y, Sign ys) {
    const Sign sign = ((xs != 0) != (ys != 0)) ? 1 : 0;
    switch (kernel::MulMethodFor(x.n, y.n, x.v == y.v && x.n == y.n)) {
        case kernel::MulMethod::kRows:
            MulRowsInto(dest, x, y, sign);
            return;
        case kernel::MulMethod::kConvolution:
            MulConRows(dest, x, y, sign, kConReleaseRows);
            return;
        case kernel::MulMethod::kKaratsuba:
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
