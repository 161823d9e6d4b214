// Arithmetic between a number and one digit, and conversions to and from
// machine reals.  The digit work is the one-digit kernels'
// (kernels/digit1.cpp); the methods settle signs, zero divisors and the
// operator poll around them.
#include <cmath>

#include "kernels.h"
#include "multiprec.h"
#include "progress.h"

// ------------------------------------------------------------ magnitudes

// X = X * |D| in place; K = carry out of the top (0 when the product fitted).
// When the product needs more than X.M digits, X keeps its low M digits with
// N = M and K holds the digit that did not fit.  No normalisation: the
// product of a normalised number by a non-zero digit is normalised already.
void IpMul1(float D, MultiUI& X, float& K) {
    const double k = kernel::MulDigit(X.V, X.N, std::fabs(static_cast<Mu2Digit>(D)));
    K = static_cast<float>(k);
    if (k == 0) return;
    ++X.N;
    if (X.N <= X.M) {
        X.V[X.N - 1] = static_cast<Mu1Digit>(k);
        K = 0;
    } else {
        X.N = X.M;
    }
}

// U = U / D truncated toward zero, normalised; R = remainder with the sign
// of U (0 after an error or an abort).  Polls the operator interrupt once,
// before the loop; an abort leaves U zero.  A zero divisor is reported and
// leaves U unchanged.
void IpDiv1(MultiSI& U, float D, float& R) {
    R = 0;
    if (D == 0) {
        MuWriteErr("Cannot divide by zero, continuing...");
        return;
    }
    if (Progress(nullptr).Poll()) {
        U.Clear();
        return;
    }
    const double r = kernel::DivDigit(U.V, U.N, std::fabs(static_cast<Mu2Digit>(D)));
    R = static_cast<float>(U.S != 0 && r != 0 ? -r : r);
    U.S = (U.S != 0) != (D < 0) ? 1 : 0;
    U.Norm();
}

// A value of D1 of Base or more keeps only its low digit.  A low digit of 0
// is zero and never negative.
void MultiSI::SetTo1(float D1) {
    if (V == nullptr) {
        NMax(1);
        if (V == nullptr) return;
    }
    const Mu2Digit a = std::fabs(static_cast<Mu2Digit>(D1));
    const Mu2Digit low = a < Base ? a : a - Base * std::floor(a / Base);
    N = 1;
    V[0] = static_cast<Mu1Digit>(low);
    S = D1 < 0 && low != 0 ? 1 : 0;
}

void MultiSI::Get1(float& D1) {
    D1 = V[0];
    if (S != 0 && D1 != 0) D1 = -D1;
}

// The value of the four lowest digits (below 10^28), with the sign.
void MultiSI::GetD(double& Db) {
    Db = V[0];
    double T = Base;
    for (Long i = 1; i < N && i < 4; ++i) {
        Db = V[i] * T + Db;
        T = T * Base;
    }
    if (S != 0 && Db != 0) Db = -Db;
}

void MultiSI::RAdd1(float D1) {
    MultiSI DL(1);
    DL.SetTo1(D1);
    RAdd(DL);
}

void MultiSI::Add1(MultiSI& X, float D1) {
    SetTo(X);
    RAdd1(D1);
}

// A multiplier of 0 gives a proper zero, and so does any product of zero:
// zero is never negative.
void MultiSI::RMul1(float D1) {
    if (D1 == 0) {
        Clear();
        return;
    }
    S = (S != 0) != (D1 < 0) ? 1 : 0;
    float K;
    IpMul1(D1, *this, K);
    if (K > 0) MuWriteErr("One digit multiply overflow, continuing...");
    if (N == 1 && V[0] == 0) S = 0;
}

void MultiSI::Mul1(MultiSI& X, float D1) {
    SetTo(X);
    RMul1(D1);
}

void MultiSI::RDiv1(float D1) {
    float RL;
    IpDiv1(*this, D1, RL);
}

void MultiSI::Div1(MultiSI& U, float D1) {
    SetTo(U);
    RDiv1(D1);
}

// The remainder of this / D1 with the sign of this; this is not changed.
// The same checks as IpDiv1 (zero divisor, one interrupt poll, abort gives
// 0), but the remainder is run over the digits without building a quotient,
// so no copy of the number is needed.
void MultiSI::Mod1(float D1, float& R1) {
    R1 = 0;
    if (D1 == 0) {
        MuWriteErr("Cannot divide by zero, continuing...");
        return;
    }
    if (Progress(nullptr).Poll()) return;
    const double r = kernel::ModDigit(V, N, std::fabs(static_cast<Mu2Digit>(D1)));
    R1 = static_cast<float>(S != 0 && r != 0 ? -r : r);
}

void MultiSI::RDiv1QR(float D1, float& R1) { IpDiv1(*this, D1, R1); }

void MultiSI::Div1QR(MultiSI& U, float D1, float& R1) {
    SetTo(U);
    IpDiv1(*this, D1, R1);
}
