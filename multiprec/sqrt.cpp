// Integer square root: the size dispatcher and the in-place and root-only forms.
#include "internal.h"
#include "multiprec.h"

// Radicands with more digits than this (about 450 decimal digits) go to the
// Newton method; up to it the digit-by-digit method, quadratic but free of
// allocation, is the faster (measured: the two meet near 70 digits).
static constexpr Long kSqrtFastAbove = 64;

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
