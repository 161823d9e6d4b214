// Integer square root by the Newton method on numbers: the kernel is
// kernel::SqrtNewton (kernels/sqrt_newton.cpp).
#include "internal.h"
#include "multiprec.h"
#include "newton_kernels.h"
#include "progress.h"

using internal::Has;

namespace {

// YL = floor(sqrt(X)) and, when RL is given, RL = X - YL^2, for X.N >= 8,
// X >= 0, in numbers of their own.  False after an operator abort or a
// failed allocation (reported).
bool NewtonRoot(MultiSI& X, MultiSI& YL, MultiSI* RL) {
    const Long m = (X.N + 1) / 2;
    const Long need = kernel::SqrtNewtonScratch(X.N);
    MultiUI work;
    work.NMax(need);
    YL.NMax(m + 3);
    if (RL != nullptr) RL->NMax(m + 3);
    if (!Has(work, need) || !Has(YL, m + 3) || (RL != nullptr && !Has(*RL, m + 3))) return false;
    Progress stop("Integer Square Root: ");
    Long rn = 0;
    if (!kernel::SqrtNewton(YL.V, YL.N, RL != nullptr ? RL->V : nullptr, rn, X.V, X.N, work.V, stop))
        return false;
    YL.S = 0;
    if (RL != nullptr) {
        RL->N = rn;
        RL->S = 0;
    }
    return true;
}

// Hands the result T over to X: by copy into a number with room for it,
// else by exchange, which needs no memory.
void HandResult(MultiSI& X, MultiSI& T) {
    if (X.V == nullptr || X.M < T.N) {
        X >>= T;
    } else {
        X <<= T;
    }
}

}  // namespace

// this = floor(sqrt(X)), R = X - this^2, by the Newton method.
//
// Contract: X may be this or R; this and R must be different numbers.  Short
// or negative X go to the digit-by-digit method.  After an operator abort,
// or when memory could not be had (MuErr set), the root and R are 0.
void MultiSI::SqRtRemFast(MultiSI& X, MultiSI& R) {
    if (&R == this || (R.V != nullptr && R.V == V)) {
        MuWriteErr("Cannot set same location to both square root and remainder, continuing...");
        return;
    }
    if (X.N < 8 || X.S != 0) {
        SqRtRemSlow(X, R);
        return;
    }
    MultiSI YL, RL;
    if (!NewtonRoot(X, YL, &RL)) {
        Clear();
        R.Clear();
        return;
    }
    // X has been read completely.
    HandResult(R, RL);
    HandResult(*this, YL);
}

void internal::SqRootFast(MultiSI& self, MultiSI& X) {
    if (X.N < 8 || X.S != 0) {
        MultiSI RL(X.N);
        self.SqRtRem(X, RL);
        return;
    }
    MultiSI YL;
    if (!NewtonRoot(X, YL, nullptr)) {
        self.Clear();
        return;
    }
    HandResult(self, YL);
}
