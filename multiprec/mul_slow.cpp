// Schoolbook multiplication: one row of digit products per digit of the
// shorter operand, the carry propagated along the row as it is formed.
#include <cmath>
#include <utility>

#include "multiprec.h"
#include "platform.h"

// this = X * Y.  The destination keeps its capacity M: a product that needs
// more digits keeps its low M digits and is reported as an overflow.  When
// the destination shares its vector with an operand, that operand is copied
// once first.
void MultiSI::MulSlow(MultiSI& X, MultiSI& Y) {
    const Sign sign = ((X.S != 0) != (Y.S != 0)) ? 1 : 0;
    if ((X.N == 1 && X.V[0] == 0) || (Y.N == 1 && Y.V[0] == 0)) {
        Clear();  // a zero product fits any destination
        return;
    }

    // Operand digits; a private copy of the operand the destination shares.
    MultiSI copy;
    const Mu1Digit* xv = X.V;
    const Mu1Digit* yv = Y.V;
    Long xn = X.N, yn = Y.N;
    if (V == X.V) {
        copy.NMax(X.N);
        copy.SetTo(X);
        xv = copy.V;
    } else if (V == Y.V) {
        copy.NMax(Y.N);
        copy.SetTo(Y);
        yv = copy.V;
    }
    if ((V == X.V || V == Y.V) && copy.V == nullptr) {
        Clear();  // out of memory, reported by NMax
        return;
    }
    if (X.V == Y.V) {
        yv = xv;  // a square: both operands read the same (possibly copied) digits
        yn = xn;
    } else if (xn < yn) {
        std::swap(xv, yv);
        std::swap(xn, yn);
    }
    S = sign;

    const Long first = M < xn ? M : xn;
    for (Long i = 0; i < first; ++i) V[i] = 0;
    KeyHit = 0;

    Long p = 0;
    Mu1Digit K = 0;
    for (Long j = 0; j < yn; ++j) {
        const Mu2Digit y = yv[j];
        K = 0;
        p = j;
        for (Long i = 0; i < xn; ++i, ++p) {
            if (p >= M) {
                ++p;  // the rest of the row does not fit
                break;
            }
            const Mu2Digit T = xv[i] * y + V[p] + K;
            K = static_cast<Mu1Digit>(std::floor(T / Base));
            V[p] = static_cast<Mu1Digit>(T - K * Base);
        }
        if (p < M) V[p] = K;
        MuInterrupt();
        if (MuAbort) {
            Clear();
            return;
        }
        if (KeyHit) {
            platform::Console() << "Integer Multiply (Slow): "
                                << std::floor(100.0 * (j + 1) / yn) << " Percent done\n";
            KeyHit = 0;
        }
    }
    if (K != 0) ++p;
    if (p > M) {
        p = M;
        MuWriteErr("MulSlow: Multiplication overflow, continuing...");
    }
    N = p;
    Norm();
}
