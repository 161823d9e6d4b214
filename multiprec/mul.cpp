// The multiplication dispatcher and its wrappers.
#include <cmath>

#include "crossovers.h"
#include "mul_kernels.h"
#include "multiprec.h"

namespace {

// True when Karatsuba's method beats the transform for a shorter operand of
// s digits and a longer one of l (see crossovers.h).
bool KaratsubaBeatsTransform(Long s, Long l, bool square) {
    if (s <= kKaraAlwaysUpTo) return true;
    if (s >= kKaraNeverFrom) return false;
    const double cost = std::pow(static_cast<double>(s), 0.585) * l / (static_cast<double>(l) + s);
    return cost < (square ? kKaraSquareCostBelow : kKaraCostBelow);
}

}  // namespace

// this = X * Y, the method chosen by the operands' sizes.
void MultiSI::Mul(MultiSI& X, MultiSI& Y) {
    const float prod = static_cast<float>(static_cast<double>(X.N) * static_cast<double>(Y.N));
    if (prod < kSlowBelowProd) {
        MulSlow(X, Y);
        return;
    }
    const Long s = X.N < Y.N ? X.N : Y.N;
    const Long l = X.N < Y.N ? Y.N : X.N;
    if (s < kKaraFromShort && (s < kKaraFromShortBalanced || l > kBalancedLonger * s)) {
        MulCon(X, Y);
    } else if (KaratsubaBeatsTransform(s, l, X.V == Y.V)) {
        MulKara(*this, X, Y);
    } else {
        MulTran(X, Y);
    }
}

void MultiSI::RMul(MultiSI& X) { Mul(*this, X); }

void MultiSI::Sq(MultiSI& X) { Mul(X, X); }

void MultiSI::RSq() { Mul(*this, *this); }
