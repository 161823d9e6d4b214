// Integer square root: the size dispatcher and the in-place and root-only forms.
#include "multiprec.h"

// Radicands with more digits than this go to the Newton method; up to it the
// digit-by-digit method, quadratic but free of allocation, is the faster.
static constexpr Long kSqrtFastAbove = 2024;

void MultiSI::SqRtRem(MultiSI& X, MultiSI& R) {
    if (X.N > kSqrtFastAbove) {
        SqRtRemFast(X, R);
    } else {
        SqRtRemSlow(X, R);
    }
}

void MultiSI::RSqRtRem(MultiSI& R) { SqRtRem(*this, R); }

void MultiSI::SqRoot(MultiSI& X) {
    MultiSI RL(X.N);
    SqRtRem(X, RL);
}

void MultiSI::RSqRt() { SqRoot(*this); }
