// Integer square root by the digit-by-digit method on numbers: the kernel
// is kernel::SqrtRemDigits (kernels/sqrt_digits.cpp).
#include <algorithm>

#include "internal.h"
#include "kernels.h"
#include "multiprec.h"
#include "progress.h"

using internal::Reserve;

// this = floor(sqrt(X)), R = X - this^2, by pairs of digits.
//
// Contract: X may be this or R; this and R must be different numbers.  R is
// the working register: a copy of X padded to an even length 2n >= 4; this
// number receives the n + 1 digits of the root.  Storage that is too small
// for either is enlarged.  After an operator abort both are 0.
void MultiSI::SqRtRemSlow(MultiSI& X, MultiSI& R) {
    const Long xn = X.N;
    if (V == nullptr) NMax(std::max<Long>(3, xn / 2 + 1));
    if (&R == this || (R.V != nullptr && R.V == V)) {
        MuWriteErr("Cannot set same location to both square root and remainder, continuing...");
        return;
    }
    if (R.V != X.V) Reserve(R, xn);
    R.SetTo(X);
    Clear();
    if (R.S != 0) {
        MuWriteErr("Cannot take square root of negative number, continuing...");
        R.Clear();
        return;
    }
    if (M < 3) NMax(3);
    if (R.M < 4) R.NMax(4);
    if (V == nullptr || R.V == nullptr || M < 3 || R.M < 4) {
        Clear();  // out of memory, reported by NMax
        R.Clear();
        return;
    }

    // Pad R to an even length of at least four digits.
    if (R.N < 4) {
        for (Long i = R.N; i < 4; ++i) R.V[i] = 0;
        R.N = 4;
    }
    if (R.N % 2 != 0) {
        R.V[R.N] = 0;
        R.N += 1;
    }
    const Long n = R.N / 2;
    if (M < n) NMax(n + 1);  // the root's top digit, index n <= M, must exist
    if (M < n) {
        Clear();  // out of memory, reported by NMax
        R.Clear();
        return;
    }

    KeyHit = 0;
    Progress progress("Integer Square Root: ");
    if (!kernel::SqrtRemDigits(R.V, R.N, V, progress)) {
        Clear();
        R.Clear();
        return;
    }
    R.N = n + 1;
    R.Norm();
    N = n + 1;
    Norm();
}
