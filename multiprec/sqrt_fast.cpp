// Integer square root by the Newton (Heron) method on growing windows of X.
#include <algorithm>

#include "internal.h"
#include "multiprec.h"

using internal::Reserve;
using internal::View;

// this = floor(sqrt(X)), R = X - this^2.
//
// Contract: X may be this or R; this and R must be different numbers.  The
// root of the top 11 or 12 digits seeds YL ~ sqrt(X) / Base^ys; each step
// doubles the digits aimed at (pl) with YL <- (YL + XL / YL) / 2 on the top
// pl + po + 2 digits XL of X, moving YL to the quotient's scale first; the
// last step reaches the units.  An exact correction loop then makes
// R = X - Y^2 satisfy 0 <= R <= 2Y.  Short or negative X go to the
// digit-by-digit method.  After an operator abort the root and R are 0.
void MultiSI::SqRtRemFast(MultiSI& X, MultiSI& R) {
    if (&R == this || (R.V != nullptr && R.V == V)) {
        MuWriteErr("Cannot set same location to both square root and remainder, continuing...");
        return;
    }
    Long pl = 5;
    Long ps = 2 * pl + 2;
    if (X.N % 2 != 0) ps = 11;
    if (X.N < ps || X.S != 0) {
        SqRtRemSlow(X, R);
        return;
    }

    // After an operator abort, or when a temporary could not be had, root
    // and remainder are zero.
    internal::ErrorWatch errors;
    auto aborted = [&]() {
        Clear();
        R.Clear();
    };
    auto stop = [&]() { return MuAbort != 0 || errors.Failed(); };

    // Seed: the digit-by-digit root of the top ps digits.
    MultiSI YL(pl + 2);
    {
        View XL(X, ps);
        MultiSI RL(ps);
        YL.SqRtRemSlow(XL.n, RL);
    }
    if (stop()) return aborted();
    Long ys = (X.N - ps) / 2;
    // The reciprocal of the last divisor, kept for the next step's division,
    // and the scale ys of YL when it was made.
    internal::RecipSeed seed;
    Long seedYs = ys;

    while (X.N / 2 >= pl) {
        const Long po = pl;
        pl = 2 * pl;
        if (X.N / 2 < pl) pl = X.N / 2 + 1;
        const Long j = std::min(pl + po + 2, X.N);
        const Long xs = X.N - j;

        MultiSI Q;
        {
            View XL(X, j);
            Q.NMax(std::max<Long>(XL.n.N + 1 - YL.N, 1));
            MultiSI RL(XL.n.N);
            if (internal::UseFastKernel(XL.n, YL)) {
                // YL is the last divisor moved by Base^(seedYs - ys).
                seed.e += seedYs - ys;
                internal::IpDivFastSeeded(XL.n, YL, Q, RL, seed);
                seedYs = ys;
            } else {
                seed.valid = false;
                IpDivSlow(XL.n, YL, Q, RL);
            }
        }
        if (stop()) return aborted();
        const Long qs = xs - ys;
        if (ys > qs) {
            if (!internal::ShiftUp(YL, ys - qs)) return aborted();
            ys = qs;
        }
        if (ys < qs) FatalErr("ys < qs in MultiSI::SqRtRemFast()");
        if (!Reserve(YL, std::max(YL.N, Q.N) + 1)) return aborted();
        YL.RAdd(Q);
        Q.NMax(0);
        YL.RDiv1(2.0f);
        if (stop()) return aborted();
        if (ys < 0) {
            internal::ShiftDown(YL, -ys);
            ys = 0;
        }
    }
    if (YL.ZTest()) YL.SetTo1(1.0f);  // keeps the correction below away from 0 / 0

    // Exact correction with T = 2Y and RL = X - Y^2.
    MultiSI RL;
    MultiSI T;
    {
        MultiSI XL(2 * YL.N);
        XL.Mul(YL, YL);
        RL.NMax(std::max(X.N, XL.N) + 1);
        RL.Sub(X, XL);
    }
    T.NMax(std::max(YL.N, X.N / 2 + 1) + 2);
    T.Add(YL, YL);
    if (stop()) return aborted();
    Int16 adjusted = 0;
    MultiSI Dc;
    MultiSI TD;
    while (RL.S != 0 || RL.Comp(T) > 0) {
        adjusted = 1;
        if (RL.S != 0) {
            // Y too large: Y decreases by D = floor(|RL| / 2Y) + 1.
            if (T.N > RL.N) {
                Dc.NMax(1);
                Dc.Clear();
            } else {
                RL.S = 0;
                Dc.NMax(RL.N + 2 - T.N);
                Dc.Divi(RL, T);
                RL.S = 1;
            }
            Dc.RAdd1(1.0f);
            T.RSub(Dc);
            TD.NMax(T.N + Dc.N);
            TD.Mul(T, Dc);
            RL.RAdd(TD);
            T.RSub(Dc);
        } else {
            // Y too small: Y increases by D = floor(RL / 2Y).
            Dc.NMax(RL.N + 2 - T.N);
            Dc.Divi(RL, T);
            T.RAdd(Dc);
            TD.NMax(T.N + Dc.N);
            TD.Mul(T, Dc);
            RL.RSub(TD);
            T.RAdd(Dc);
        }
        const bool productLost = TD.ZTest() && !Dc.ZTest();
        TD.NMax(1);
        if (stop()) return aborted();
        if (productLost) break;  // a failed product would repeat forever
    }
    Dc.NMax(0);
    TD.NMax(0);
    if (adjusted) YL.Div1(T, 2.0f);
    T.NMax(0);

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
