// The multiplication dispatcher, its entry on digit spans and its wrappers.
#include <cmath>
#include <cstring>

#include "crossovers.h"
#include "internal.h"
#include "mul_internal.h"
#include "mul_kernels.h"
#include "multiprec.h"

namespace {

// True when Karatsuba's method beats the transform for a shorter operand of
// s digits and a longer one of l (see crossovers.h).
bool KaratsubaBeatsTransform(Long s, Long l, bool square) {
    if (s <= kKaraAlwaysUpTo) return true;
    if (s >= kKaraNeverFrom) return false;
    const double cost = std::pow(static_cast<double>(s), 0.585) * l / (static_cast<double>(l) + s);
    if (square) return cost < kKaraSquareCostBelow;
    return cost < (3 * s > 2 * l ? kKaraCostBelow : kKaraThinCostBelow);
}

enum class Method { kRows, kConvolution, kKaratsuba, kTransform };

// The method for a product of xn by yn digits.
Method MethodFor(Long xn, Long yn, bool square) {
    const float prod = static_cast<float>(static_cast<double>(xn) * static_cast<double>(yn));
    if (prod < kSlowBelowProd) return Method::kRows;
    const Long s = xn < yn ? xn : yn;
    const Long l = xn < yn ? yn : xn;
    if (s < kKaraFromShort && (s < kKaraThinFrom || static_cast<double>(prod) < kKaraFromArea))
        return Method::kConvolution;
    return KaratsubaBeatsTransform(s, l, square) ? Method::kKaratsuba : Method::kTransform;
}

}  // namespace

void internal::MulDigits(MultiSI& dest, const Digits& x, Sign xs, const Digits& y, Sign ys) {
    const Sign sign = ((xs != 0) != (ys != 0)) ? 1 : 0;
    const bool square = x.v == y.v && x.n == y.n;
    switch (MethodFor(x.n, y.n, square)) {
        case Method::kRows:
            MulRowsInto(dest, x, y, sign);
            return;
        case Method::kConvolution:
            MulConRows(dest, x, y, sign, kConReleaseRows);
            return;
        case Method::kKaratsuba:
            MulKaraInto(dest, x, y, sign);
            return;
        case Method::kTransform:
            break;
    }
    // The transform takes whole numbers: views onto the spans, whose vectors
    // are let go before the views end.
    MultiSI hx, hy;
    hx.V = const_cast<Mu1Digit*>(x.v);
    hx.N = hx.M = x.n;
    hx.S = xs;
    hy.V = const_cast<Mu1Digit*>(y.v);
    hy.N = hy.M = y.n;
    hy.S = ys;
    struct Release {
        MultiSI& a;
        MultiSI& b;
        ~Release() { a.V = b.V = nullptr; }
    } release{hx, hy};
    dest.MulTran(hx, square ? hx : hy);
}

// The dispatcher on spans, for the kernels above the products, over the
// dispatcher on numbers until the transform product is a kernel of its own.
Long kernel::Mul(Mu1Digit* out, Long outLen, const Mu1Digit* x, Long xn, const Mu1Digit* y,
                 Long yn, kernel::Progress& progress) {
    if (progress.Stopped()) return 0;
    internal::ErrorWatch watch;
    MultiSI p(xn + yn);
    if (p.V == nullptr) return 0;
    internal::MulDigits(p, internal::Digits{x, xn}, 0, internal::Digits{y, yn}, 0);
    if (watch.Failed() || MuAbort != 0) return 0;
    const Long n = p.V[xn + yn - 1] != 0 ? xn + yn : xn + yn - 1;
    std::memcpy(out, p.V, sizeof(Mu1Digit) * (n < outLen ? n : outLen));
    return n;
}

// this = X * Y, the method chosen by the operands' sizes.
void MultiSI::Mul(MultiSI& X, MultiSI& Y) {
    if (MethodFor(X.N, Y.N, X.V == Y.V) == Method::kTransform) {
        MulTran(X, Y);
    } else {
        internal::MulDigits(*this, internal::DigitsOf(X), X.S, internal::DigitsOf(Y), Y.S);
    }
}

void MultiSI::RMul(MultiSI& X) { Mul(*this, X); }

void MultiSI::Sq(MultiSI& X) { Mul(X, X); }

void MultiSI::RSq() { Mul(*this, *this); }
