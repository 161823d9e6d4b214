// Integer square root: the size dispatcher and the in-place and root-only forms.
#include "crossovers.h"
#include "internal.h"
#include "multiprec.h"

void MultiSI::SqRtRem(MultiSI& X, MultiSI& R) {
    if (X.N > kSqrtFastAbove) {
        SqRtRemFast(X, R);
    } else {
        SqRtRemSlow(X, R);
    }
}

void MultiSI::RSqRtRem(MultiSI& R) { SqRtRem(*this, R); }

// The root alone: the Newton method then skips the remainder whenever its
// estimate decides the root by itself.
void MultiSI::SqRoot(MultiSI& X) {
    if (X.N > kSqrtFastAbove) {
        internal::SqRootFast(*this, X);
        return;
    }
    MultiSI RL(X.N);
    SqRtRem(X, RL);
}

void MultiSI::RSqRt() { SqRoot(*this); }
