// Integer square root by the Newton iteration for the inverse square root,
// with no division, and one exact correction.
#include <algorithm>

#include "internal.h"
#include "multiprec.h"
#include "progress.h"

using internal::Has;
using internal::Reserve;

namespace internal {
Corrections g_corrections;
}

// this = floor(sqrt(X)), R = X - this^2.
//
// Contract: X may be this or R; this and R must be different numbers.  With
// m = ceil(X.N / 2) root digits and x = X / B^2m:
//   1. r ~ B^h / sqrt(x) to h = ceil(m / 2) + 1 digits (InvSqrtApprox:
//      within 1.1 units, relative error below 1.1 B^-h);
//   2. y0 = floor(Xt r / B^(L - 1)) ~ B^(h + 1) sqrt(x), from the top
//      L = h + 4 digits Xt of x: Y0 = y0 B^t, t = m - h - 1, is within a
//      relative 2.2 B^-h of sqrt(X);
//   3. Y = Y0 + (X - Y0^2) r / (2 B^(h + m)), the residual cut to its digits
//      from B^(m - 2) up: the error of Y is below 4.9 B^(m - 2h) (2h >= m + 2)
//      plus the truncations, less than 1.01 units in all;
//   4. R = X - Y^2 and the exact correction, which moves Y by at most 2.
// The full-length work is a product and a square of half length, a product
// of about half length and the final square.  Short or negative X go to the
// digit-by-digit method.  After an operator abort, or when memory could not
// be had (MuErr set), the root and R are 0.
void MultiSI::SqRtRemFast(MultiSI& X, MultiSI& R) {
    if (&R == this || (R.V != nullptr && R.V == V)) {
        MuWriteErr("Cannot set same location to both square root and remainder, continuing...");
        return;
    }
    if (X.N < 8 || X.S != 0) {
        SqRtRemSlow(X, R);
        return;
    }
    internal::ErrorWatch errors;
    Progress stop("Integer Square Root: ");
    auto aborted = [&]() {
        Clear();
        R.Clear();
    };
    auto failed = [&]() { return stop.Stopped() || errors.Failed(); };

    const internal::Digits x = internal::DigitsOf(X);
    const Long m = (X.N + 1) / 2;
    const Long pad = 2 * m - X.N;
    const Long h = (m + 1) / 2 + 1;
    const Long L = std::min<Long>(h + 4, 2 * m);
    const Long t = m - h - 1;

    MultiSI r;
    if (!internal::InvSqrtApprox(x, h, r, stop)) return aborted();

    // y0 ~ B^(h + 1) sqrt(x).
    MultiSI YL;
    {
        internal::View Xt(X, L - pad);
        YL.NMax(Xt.n.N + r.N + 1);
        if (failed() || !Has(YL, Xt.n.N + r.N)) return aborted();
        YL.Mul(Xt.n, r);
        internal::ShiftDown(YL, L - 1);
    }
    if (failed()) return aborted();

    // Residual X - y0^2 B^2t, from B^(m - 2) up, and the correction term.
    {
        MultiSI Res;
        Res.NMax(2 * YL.N + 2);
        if (failed() || !Has(Res, 2 * YL.N)) return aborted();
        Res.Mul(YL, YL);
        if (failed()) return aborted();
        {
            internal::View Xh(X, X.N - 2 * t);
            if (!Reserve(Res, std::max(Res.N, Xh.n.N) + 2)) return aborted();
            Res.Sub(Xh.n, Res);
        }
        internal::ShiftDown(Res, 2 * h - m);  // B^(m - 2) = B^(2t + 2h - m)
        MultiSI C;
        C.NMax(Res.N + r.N + 1);
        if (failed() || !Has(C, Res.N + r.N)) return aborted();
        C.Mul(Res, r);
        Res.NMax(0);
        r.NMax(0);
        internal::ShiftDown(C, h + 2);
        C.RDiv1(2.0f);
        if (failed() || !internal::ShiftUp(YL, t) || !Reserve(YL, std::max(YL.N, C.N) + 2))
            return aborted();
        YL.RAdd(C);
    }
    if (failed()) return aborted();
    if (stop.Check(1, 1)) return aborted();

    // Exact correction with RL = X - Y^2 and T = 2Y.
    MultiSI RL;
    RL.NMax(std::max(2 * YL.N, X.N) + 2);
    if (failed() || !Has(RL, 2 * YL.N)) return aborted();
    RL.Mul(YL, YL);
    if (failed()) return aborted();
    RL.Sub(X, RL);
    MultiSI T;
    T.NMax(YL.N + 2);
    if (failed() || !Has(T, YL.N + 1)) return aborted();
    T.Add(YL, YL);
    Long steps = 0;
    while (RL.S != 0) {
        // Y too large: Y - 1, R + 2Y - 1.
        RL.RAdd(T);
        RL.RAdd1(-1.0f);
        T.RAdd1(-2.0f);
        ++steps;
        if (failed()) return aborted();
    }
    while (RL.Comp(T) > 0) {
        // Y too small: Y + 1, R - 2Y - 1.
        RL.RSub(T);
        RL.RAdd1(-1.0f);
        T.RAdd1(2.0f);
        ++steps;
        if (failed()) return aborted();
    }
    internal::g_corrections.root = steps;
    if (steps != 0) YL.Div1(T, 2.0f);
    T.NMax(0);
    if (failed()) return aborted();

    // Hand the results over: by exchange into empty numbers, else by copy.
    if (R.V == nullptr) {
        R >>= RL;
    } else {
        if (R.V != X.V) Reserve(R, RL.N);
        R <<= RL;
    }
    if (V == nullptr) {
        *this >>= YL;
    } else {
        Reserve(*this, YL.N);
        *this <<= YL;
    }
}
