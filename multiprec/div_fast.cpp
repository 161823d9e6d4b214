// Long division by a Newton-iterated reciprocal of the divisor.
#include <algorithm>

#include "internal.h"
#include "multiprec.h"

using internal::Reserve;
using internal::View;

// Q = U / D and R = U mod D through a reciprocal M ~ Base^(pl + D.N) / D whose
// precision pl doubles with each Newton step M <- M + M (1 - D M), a product
// of the dividend's head by M, and one exact correction by the schoolbook
// kernel.
//
// Contract: as IpDivSlow (U and R may be the same number; Q and R are
// enlarged when too small; D keeps its value).  Short divisors and short
// quotients go to IpDivSlow.  The kernel works on the magnitudes through
// views and applies the signs at the end.  After an operator abort Q and R
// are 0.  With a seed the kernel starts from the reciprocal kept there and
// leaves the new one in it; a kept reciprocal that proves unsuitable (the
// quotient estimate more than a digit off) makes the kernel start afresh.
namespace {

void DivFast(MultiSI& U, MultiSI& D, MultiSI& Q, MultiSI& R, internal::RecipSeed* seed) {
    if (D.N <= 2 || U.N - D.N <= 2) {
        if (seed != nullptr) seed->valid = false;
        IpDivSlow(U, D, Q, R);
        return;
    }
    const Sign us = U.S;
    const Sign ds = D.S;
    const Long diff = U.N - D.N;

    // After an operator abort, or when a temporary could not be had, both
    // results are zero.
    internal::ErrorWatch errors;
    auto aborted = [&]() {
        Q.Clear();
        R.Clear();
    };
    auto stop = [&]() { return MuAbort != 0 || errors.Failed(); };

    View Uv(U, U.N, true);
    View Dv(D, D.N, true);
    MultiSI& u = Uv.n;
    MultiSI& d = Dv.n;

    // Starting reciprocal: a kept one, less two digits of its precision for
    // the change of divisor, or one from the top digits of D by the
    // schoolbook kernel.
    Long pl = 5;
    if (diff < 5) pl = diff + 1;
    MultiSI M;
    MultiSI E;
    const Long kept =
        (seed != nullptr && seed->valid) ? std::min(seed->e - d.N, seed->dn) - 2 : 0;
    const bool seeded = kept >= pl;
    if (seeded) {
        // Start at the precision from which plain doublings end exactly at
        // diff + 1: a last step that gains only a few digits would cost as
        // much as a full one.
        pl = diff + 1;
        while (pl > kept) pl = (pl + 1) / 2;
        M >>= seed->M;
        internal::ShiftDown(M, seed->e - d.N - pl);
        seed->valid = false;
        E.NMax(5);
    } else {
        const Long j = std::min(pl + 1, d.N);
        View DL(d, j);
        E.NMax(pl + j + 1);
        if (stop()) return aborted();
        E.N = pl + j + 1;
        E.V[pl + j] = 1;
        M.NMax(pl + 12);
        IpDivSlow(E, DL.n, M, E);
        E.NMax(5);
    }
    if (stop()) return aborted();

    // Newton steps M <- M + M (1 - D M), scaled: with DL the top j digits of
    // D and M ~ Base^(po + j) / DL, the error Er = Base^(po + j) - M DL is
    // about as long as DL (its top po digits cancel), and the correction
    // M Er is needed only to the pl - po digits it adds, so Er is cut to
    // those first.  These two products replace the square M^2 and the
    // longer product of its head by DL.
    while (diff >= pl) {
        const Long po = pl;
        pl = 2 * pl;
        if (diff < pl) pl = diff + 1;
        const Long j = std::min(pl + 1, d.N);
        MultiSI Er;
        {
            View DL(d, j);
            MultiSI MD(M.N + j);
            MD.Mul(M, DL.n);
            MultiSI Unit;
            Unit.NMax(po + j + 1);
            if (stop()) return aborted();
            Unit.N = po + j + 1;
            Unit.V[po + j] = 1;
            Er.NMax(std::max(MD.N, Unit.N) + 1);
            Er.Sub(Unit, MD);
        }
        if (stop()) return aborted();
        const Long keep = pl - po + 3;
        const Long cut = Er.N > keep ? Er.N - keep : 0;
        internal::ShiftDown(Er, cut);
        MultiSI C(M.N + Er.N);
        C.Mul(M, Er);
        Er.NMax(0);
        internal::ShiftDown(C, 2 * po + j - pl - cut);
        if (stop() || !internal::ShiftUp(M, pl - po) || !Reserve(M, std::max(M.N, C.N) + 2))
            return aborted();
        M.RAdd(C);
        if (stop()) return aborted();
    }

    // Quotient head: the top diff + 1 digits of U times M, less pl + 1 digits.
    MultiSI QL;
    {
        View UL(u, diff + 1);
        QL.NMax(UL.n.N + M.N + 1);
        QL.Mul(UL.n, M);
    }
    if (seed != nullptr) {
        seed->M >>= M;
        seed->e = pl + d.N;
        seed->dn = d.N;
        seed->valid = true;
    }
    M.NMax(0);
    if (stop()) {
        if (seed != nullptr) seed->valid = false;
        aborted();
        return;
    }
    internal::ShiftDown(QL, pl + 1);

    // Exact correction: RL = U - D QL, then a short schoolbook division of RL.
    // The product is formed in full: RL decides whether a kept reciprocal
    // suited this divisor, and a bad one can leave RL of any length.
    MultiSI RL(std::max(d.N + QL.N, u.N) + 1);
    RL.Mul(d, QL);
    if (stop()) return aborted();
    RL.Sub(u, RL);
    if (seeded && RL.N > d.N + 1) {
        // The kept reciprocal did not suit this divisor: start afresh rather
        // than correct a long way by the schoolbook kernel.
        seed->valid = false;
        QL.NMax(0);
        RL.NMax(0);
        DivFast(U, D, Q, R, nullptr);
        return;
    }
    Reserve(QL, QL.N + 2);
    if (stop()) return aborted();
    if (RL.Comp(d) >= 0) {
        IpDivSlow(RL, d, E, RL);
        QL.RAdd(E);
    } else if (RL.S != 0) {
        RL.S = 0;
        IpDivSlow(RL, d, E, RL);
        QL.RSub(E);
        if (!RL.ZTest()) {
            RL.Sub(d, RL);
            QL.RAdd1(-1.0f);
        }
    }
    if (stop()) return aborted();

    Reserve(Q, QL.N);
    Reserve(R, RL.N);
    if (stop()) return aborted();
    Q.SetTo(QL);
    QL.NMax(0);
    R.SetTo(RL);
    Q.S = ((us != 0) != (ds != 0)) ? 1 : 0;
    R.S = us;
    Q.Norm();
    R.Norm();
}

}  // namespace

void IpDivFast(MultiSI& U, MultiSI& D, MultiSI& Q, MultiSI& R) { DivFast(U, D, Q, R, nullptr); }

void internal::IpDivFastSeeded(MultiSI& U, MultiSI& D, MultiSI& Q, MultiSI& R, RecipSeed& seed) {
    DivFast(U, D, Q, R, &seed);
}
