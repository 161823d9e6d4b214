// Integer square root by the Newton iteration for the inverse square root,
// with no division, and one exact correction.
#include <algorithm>

#include "crossovers.h"
#include "internal.h"
#include "watch.h"
#include "multiprec.h"
#include "progress.h"

using internal::Has;
using internal::Reserve;

namespace {

// Res = x - Res, signed, for the span x of a magnitude (its top digit not
// zero) and Res >= 0: the larger of the two is found from the top digit
// down, and the smaller subtracted from it.  False when Res could not be
// enlarged.
bool SubFromSpan(const internal::Digits& x, MultiSI& Res) {
    const Long n = std::max(x.n, Res.N);
    if (!Reserve(Res, n + 2)) return false;
    Mu1Digit* y = Res.V;
    for (Long i = Res.N; i < n; ++i) y[i] = 0;
    int c = 0;  // the sign of x - Res
    for (Long i = n - 1; i >= 0 && c == 0; --i) {
        const Mu1Digit xi = i < x.n ? x.v[i] : 0;
        if (xi != y[i]) c = xi > y[i] ? 1 : -1;
    }
    if (c < 0) {
        // Res - x, then the sign turned.
        const int borrow = kernel::SubN(y, x.v, x.n);
        kernel::SubBorrow(y + x.n, n - x.n, borrow);
        Res.S = 1;
    } else {
        // x - Res into Res's digits (x.n = n here, Res being at most x).
        // In 32-bit integers and without a branch on the borrow, which
        // is as likely set as not.
        int borrow = 0;
        for (Long i = 0; i < n; ++i) {
            const int t = static_cast<int>(x.v[i]) - static_cast<int>(y[i]) - borrow;
            borrow = t < 0;
            y[i] = static_cast<Mu1Digit>(t + borrow * digits::kBaseInt);
        }
        Res.S = 0;
    }
    Res.N = n;
    Res.Norm();
    return true;
}

// Z = B^K - Z for a magnitude 0 < Z < B^K (Z.N <= K), in place.
void ComplementToPower(MultiSI& Z, Long K) {
    for (Long i = Z.N; i < K; ++i) Z.V[i] = 0;
    Long i = 0;
    while (Z.V[i] == 0) ++i;
    Z.V[i] = static_cast<Mu1Digit>(Base - Z.V[i]);
    for (++i; i < K; ++i) Z.V[i] = static_cast<Mu1Digit>(MaxDigit - Z.V[i]);
    Z.N = K;
    Z.MultiUI::Norm();
}

// Square roots below this many digits have their remainder formed from the
// low K = n + 2 digits of the square only: with Y = Y0 + Y1 B^h and
// h = ceil(K / 2), Y^2 = Y0^2 + 2 Y0 Y1 B^h mod B^K, a square and a product
// of about half length in place of Karatsuba's three half squares (their
// core forms each cross product once, so a half product costs about 1.4 half
// squares).  Longer squares go to the transform, where no such saving holds.
constexpr Long kLowRemainderBelow = kKaraNeverFrom;

// R = X - Y^2 for a Y of n digits within 1.2 of sqrt(X) (so |R| < 3 B^n):
// from the square's low K = n + 2 digits, R being the representative of
// (X - Y^2) mod B^K between -B^K / 2 and B^K / 2.  False when memory could
// not be had or the products stopped.
bool RemainderFromLowDigits(MultiSI& X, MultiSI& Y, MultiSI& R, const Progress& stop) {
    const Long n = Y.N;
    const Long K = n + 2;
    const Long h = (K + 1) / 2;  // 2h >= K: Y1^2 B^2h vanishes modulo B^K
    internal::Digits y0{Y.V, h};
    while (y0.n > 1 && y0.v[y0.n - 1] == 0) --y0.n;
    const internal::Digits y1{Y.V + h, n - h};
    MultiSI S, P;
    S.NMax(std::max(2 * h, K) + 2);
    P.NMax(n + h + 2);
    R.NMax(std::max(X.N, K) + 2);
    if (!Has(S, std::max(2 * h, K) + 1) || !Has(P, n + h + 1) || !Has(R, K + 1)) return false;
    internal::MulDigits(S, y0, 0, y0, 0);
    internal::MulDigits(P, y0, 0, y1, 0);
    if (stop.Stopped() || MuErr != 0) return false;
    // 2 Y0 Y1 B^h mod B^K, added to Y0^2, mod B^K.
    if (P.N > K - h) {
        P.N = K - h;
        P.Norm();
    }
    P.RAdd(P);
    if (!P.ZTest() && !internal::ShiftUp(P, h)) return false;  // a zero stays one digit
    if (P.N > K) {
        P.N = K;
        P.Norm();
    }
    S.RAdd(P);
    if (S.N > K) {
        S.N = K;
        S.Norm();
    }
    // (X mod B^K) - (Y^2 mod B^K), then its representative.
    for (Long i = 0; i < K; ++i) R.V[i] = X.V[i];
    R.N = K;
    R.S = 0;
    R.Norm();
    R.RSub(S);
    if (R.N == K && R.V[K - 1] >= Base / 2) {
        const Sign s = R.S;
        ComplementToPower(R, K);
        R.S = s == 0 ? 1 : 0;
        R.Norm();
    }
    return MuErr == 0;
}

// Y = floor(sqrt(X)) and, when R is given, R = X - Y^2, for X.N >= 8,
// X >= 0.  With m = ceil(X.N / 2) root digits and x = X / B^2m:
//   1. r ~ B^h / sqrt(x) to h = ceil(m / 2) + 1 digits (InvSqrtApprox:
//      within 1.1 units, a relative error below 1.1 B^-h);
//   2. y0 = floor(Xt r / B^(L - 1)) ~ B^(h + 1) sqrt(x), from the top
//      L = h + 4 digits Xt of x: Y0 = y0 B^t, t = m - h - 1, is within a
//      relative 2.11 B^-h of sqrt(X);
//   3. Yf = Y0 B + B (X - Y0^2) r / (2 B^(h + m)), the residual cut to its
//      digits from B^(m - 3) up, is B sqrt(X) with one digit below the units:
//      the Newton error is below 4.6 B^(m + 1 - 2h) <= 4.6 / B (2h >= m + 2),
//      the cut residual adds 0.51 / B and the truncation less than 1, so
//      |Yf - B sqrt(X)| < 1.01;
//   4. when the digit below the units lies in 2 ... B - 3, floor(Yf / B) is
//      the root for certain; otherwise, and whenever R is wanted, R = X - Y^2
//      with Y = floor(Yf / B) and the exact correction, which moves Y by at
//      most 1.
// The full-length work is a product and a square of half length, a product
// of about half length, and the final square only when the remainder is
// needed.  False after an operator abort or a failed allocation.
bool NewtonRoot(MultiSI& X, MultiSI& YL, MultiSI* R, MultiSI& RL) {
    internal::ErrorWatch errors;
    Progress stop("Integer Square Root: ");
    auto failed = [&]() { return stop.Stopped() || errors.Failed(); };

    const internal::Digits x = internal::DigitsOf(X);
    const Long m = (X.N + 1) / 2;
    const Long pad = 2 * m - X.N;
    const Long h = (m + 1) / 2 + 1;
    const Long L = std::min<Long>(h + 4, 2 * m);
    const Long t = m - h - 1;

    MultiSI r;
    if (!internal::InvSqrtApprox(x, h, r, stop)) return false;

    // y0 ~ B^(h + 1) sqrt(x).
    {
        const internal::Digits Xt{X.V + (X.N - (L - pad)), L - pad};
        YL.NMax(Xt.n + r.N + 1);
        if (failed() || !internal::MulEven(YL, Xt, r, stop)) return false;
        internal::ShiftDown(YL, L - 1);
    }
    if (failed()) return false;

    // The residual X - y0^2 B^2t from B^(m - 3) up, and the correction term.
    {
        MultiSI Res;
        Res.NMax(std::max(2 * YL.N, m - h + 8 + r.N) + 2);  // y0^2, then the correction
        if (failed() || !Has(Res, 2 * YL.N)) return false;
        Res.Mul(YL, YL);
        if (failed()) return false;
        if (!SubFromSpan(internal::Digits{X.V + 2 * t, X.N - 2 * t}, Res)) return false;
        internal::ShiftDown(Res, 2 * h - m - 1);  // B^(m - 3) = B^(2t + 2h - m - 1)
        if (failed() || !internal::MulEven(Res, Res, r, stop)) return false;  // the correction term
        r.NMax(0);
        internal::ShiftDown(Res, h + 2);
        internal::Halve(Res.V, Res.N);  // no poll
        Res.Norm();
        if (failed() || !internal::ShiftUp(YL, t + 1) || !Reserve(YL, std::max(YL.N, Res.N) + 2))
            return false;
        YL.RAdd(Res);
    }
    if (failed() || stop.Check(1, 1)) return false;
    const double below = YL.V[0];
    internal::ShiftDown(YL, 1);
    kernel::Watch([](kernel::Corrections& c) {
        c.root = 0;
        c.rootChecked = false;
    });
    if (R == nullptr && below >= 2 && below <= Base - 3) return true;

    // Exact correction with RL = X - Y^2 and T = 2Y.
    kernel::Watch([](kernel::Corrections& c) { c.rootChecked = true; });
    if (YL.N < kLowRemainderBelow) {
        if (failed() || !RemainderFromLowDigits(X, YL, RL, stop) || failed()) return false;
    } else {
        RL.NMax(std::max(2 * YL.N, X.N) + 2);
        if (failed() || !Has(RL, 2 * YL.N)) return false;
        RL.Mul(YL, YL);
        if (failed()) return false;
        RL.Sub(X, RL);
    }
    MultiSI T;
    T.NMax(YL.N + 2);
    if (failed() || !Has(T, YL.N + 1)) return false;
    T.Add(YL, YL);
    Long steps = 0;
    while (RL.S != 0) {
        // Y too large: Y - 1, R + 2Y - 1.
        RL.RAdd(T);
        RL.RAdd1(-1.0f);
        T.RAdd1(-2.0f);
        ++steps;
        if (failed()) return false;
    }
    while (RL.Comp(T) > 0) {
        // Y too small: Y + 1, R - 2Y - 1.
        RL.RSub(T);
        RL.RAdd1(-1.0f);
        T.RAdd1(2.0f);
        ++steps;
        if (failed()) return false;
    }
    kernel::Watch([&](kernel::Corrections& c) { c.root = steps; });
    if (steps != 0) {
        YL.SetTo(T);
        internal::Halve(YL.V, YL.N);
        YL.Norm();
    }
    return !failed();
}

}  // namespace

// this = floor(sqrt(X)), R = X - this^2, by NewtonRoot.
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
    if (!NewtonRoot(X, YL, &R, RL)) {
        Clear();
        R.Clear();
        return;
    }
    // Hand the results over: by copy into numbers with room for them, else
    // by exchange, which needs no memory (X has been read completely).
    if (R.V == nullptr || R.M < RL.N) {
        R >>= RL;
    } else {
        R <<= RL;
    }
    if (V == nullptr || M < YL.N) {
        *this >>= YL;
    } else {
        *this <<= YL;
    }
}

void internal::SqRootFast(MultiSI& self, MultiSI& X) {
    if (X.N < 8 || X.S != 0) {
        MultiSI RL(X.N);
        self.SqRtRem(X, RL);
        return;
    }
    MultiSI YL, RL;
    if (!NewtonRoot(X, YL, nullptr, RL)) {
        self.Clear();
        return;
    }
    RL.NMax(0);
    if (self.V == nullptr || self.M < YL.N) {
        self >>= YL;
    } else {
        self <<= YL;
    }
}
