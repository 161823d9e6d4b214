// The multiplication dispatcher and its wrappers.
#include "multiprec.h"

namespace {

// Products of fewer digit pairs than this go by rows (MulSlow): no
// accumulator array to set up.
constexpr float kSlowBelowProd = 40;

// Below this ratio X.N * Y.N / (X.N + Y.N) the accumulated sums (MulCon)
// beat the transform; from it on MulTran takes over.
constexpr RealPlus kTranFromRatio = 344;

}  // namespace

// this = X * Y, the method chosen by the operands' sizes.
void MultiSI::Mul(MultiSI& X, MultiSI& Y) {
    const float prod = static_cast<float>(static_cast<double>(X.N) * static_cast<double>(Y.N));
    if (prod < kSlowBelowProd) {
        MulSlow(X, Y);
        return;
    }
    const Long sum = X.N + Y.N;
    if (static_cast<RealPlus>(prod) / sum < kTranFromRatio)
        MulCon(X, Y);
    else
        MulTran(X, Y);
}

void MultiSI::RMul(MultiSI& X) { Mul(*this, X); }

void MultiSI::Sq(MultiSI& X) { Mul(X, X); }

void MultiSI::RSq() { Mul(*this, *this); }
