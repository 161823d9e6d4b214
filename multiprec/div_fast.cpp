// Long division by a Newton reciprocal of the divisor, quotient block by
// quotient block.
#include <algorithm>
#include <cstring>

#include "internal.h"
#include "watch.h"
#include "multiprec.h"
#include "progress.h"

using internal::Has;
using internal::Reserve;

namespace {

// Quotients of about the divisor's length and at least this many digits go
// in two blocks of half the length.
constexpr Long kHalfBlocksFrom = 2000;

// The shortest quotient block of a long quotient.
constexpr Long kBlockAtLeast = 64;

// Q = |U| / |D| and R = |U| mod |D| for dn >= 3 and un >= dn + 3, on digit
// spans.  The quotient's qn = un - dn + 1 digits are formed in blocks of at
// most k = min(qn, dn) digits, from the top: with the reciprocal
// I ~ B^(k + 1) / d to k + 1 digits (RecipApprox, within 1.1 units) and the
// running remainder A = R' B^k' + the next k' digits of U (A < D B^k'), the
// block estimate floor(At I / B^(k + 4)), At = floor(A / B^(dn - 3)), is
// within 1.02 of A / D, so the exact correction of each block,
// R = A - q D, moves q by at most 2.  The cost is the reciprocal (about 2.5
// products of k digits) and two products of k by dn digits per block.
//
// Without R (quotient only) the last block's estimate is taken with one
// digit more, floor(At I / B^(k + 3)), which is within 2.11 of B A / D; when
// that digit lies in 3 ... B - 4 it decides the block for certain, and the
// last remainder, a product of k by dn digits, is never formed.
// False after a stop or a failed allocation.
bool DivBlocks(const internal::Digits& u, const internal::Digits& d, MultiSI& Q, MultiSI* R,
               Progress& stop) {
    internal::ErrorWatch errors;
    auto failed = [&]() { return stop.Stopped() || errors.Failed(); };
    const Long un = u.n;
    const Long dn = d.n;
    const Long qn = un - dn + 1;
    // A quotient about as long as the divisor goes in two halves: the
    // reciprocal to half the length costs half as much, and the two
    // half-length blocks cost less than the full one saved.
    Long k = std::min(qn, dn);
    if (k >= kHalfBlocksFrom && 4 * qn >= 3 * dn && 2 * qn <= 3 * dn) k = (k + 1) / 2;
    // A short divisor under a long quotient: blocks longer than the divisor,
    // so that the fixed cost of a block is shared by more digits.
    if (k < kBlockAtLeast) k = std::min(qn, kBlockAtLeast);
    const Long p = k + 1;

    MultiSI I;
    if (!internal::RecipApprox(d, p, I, stop)) return false;

    MultiSI Dv;  // a header onto the divisor's digits
    Dv.V = const_cast<Mu1Digit*>(d.v);
    Dv.N = Dv.M = dn;
    Dv.S = 0;
    struct Release {
        MultiSI& h;
        ~Release() { h.V = nullptr; }
    } release{Dv};

    Q.NMax(qn + 1);
    if (!Has(Q, qn)) return false;
    std::memset(Q.V, 0, sizeof(Mu1Digit) * qn);
    Q.N = qn;
    Q.S = 0;

    // The running remainder starts as the top dn - 1 digits of U (< D).
    MultiSI A;
    A.NMax(dn + k + 2);
    if (!Has(A, dn + k + 1)) return false;
    Long pos = un - (dn - 1);  // digits of U not yet brought down
    std::memcpy(A.V, u.v + pos, sizeof(Mu1Digit) * (dn - 1));
    A.N = dn - 1;
    A.S = 0;
    A.MultiUI::Norm();
    const Long blocks = (pos + k - 1) / k;
    Long block = 0;
    Long worst = 0;
    MultiSI QB, P;
    while (pos > 0) {
        if (stop.Check(block, blocks)) return false;
        const Long kb = pos - k * ((pos - 1) / k);  // the first block takes the odd part
        pos -= kb;
        // A = A B^kb + U[pos ... pos + kb - 1].
        if (A.ZTest()) A.N = 0;
        std::memmove(A.V + kb, A.V, sizeof(Mu1Digit) * A.N);
        std::memcpy(A.V, u.v + pos, sizeof(Mu1Digit) * kb);
        A.N += kb;
        A.MultiUI::Norm();
        // The block estimate.
        {
            // The top A.N - (dn - 3) digits of A.
            const internal::Digits At{A.V + (dn - 3), A.N - (dn - 3)};
            if (A.N <= dn - 3) {
                QB.NMax(1);
                QB.Clear();
            } else {
                if (!internal::MulEven(QB, At, I, stop)) return false;
                if (pos == 0 && R == nullptr) {
                    internal::ShiftDown(QB, p + 2);
                    const double below = QB.V[0];
                    internal::ShiftDown(QB, 1);
                    if (below >= 3 && below <= Base - 4 && !failed()) {
                        for (Long i = 0; i < QB.N && i < qn; ++i) Q.V[i] = QB.V[i];
                        kernel::Watch([&](kernel::Corrections& c) {
                            c.division = worst;
                            c.lastBlockChecked = false;
                        });
                        Q.Norm();
                        return true;
                    }
                } else {
                    internal::ShiftDown(QB, p + 3);
                }
            }
        }
        if (pos == 0) I.NMax(0);  // the last block: the reciprocal is done with
        if (failed()) return false;
        // R = A - q D, corrected to 0 <= R < D.
        if (!internal::MulEven(P, QB, Dv, stop)) return false;
        if (failed() || !Reserve(A, std::max(A.N, P.N) + 2)) return false;
        A.RSub(P);
        Long steps = 0;
        while (A.S != 0) {
            A.RAdd(Dv);
            QB.RAdd1(-1.0f);
            ++steps;
        }
        while (A.Comp(Dv) >= 0) {
            A.RSub(Dv);
            QB.RAdd1(1.0f);
            ++steps;
        }
        worst = std::max(worst, steps);
        if (failed()) return false;
        for (Long i = 0; i < QB.N && pos + i < qn; ++i) Q.V[pos + i] = QB.V[i];
        ++block;
    }
    kernel::Watch([&](kernel::Corrections& c) {
        c.division = worst;
        c.lastBlockChecked = true;
    });
    Q.Norm();
    if (R == nullptr) return !failed();
    if (!Reserve(*R, A.N)) return false;
    R->SetTo(A);
    return !failed();
}

}  // namespace

// Q = U / D and R = U mod D by the reciprocal method.
//
// Contract: as IpDivSlow (U and R may be the same number; Q and R are
// enlarged when too small; D keeps its value and is never written).  Short
// divisors and short quotients go to IpDivSlow.  The kernel works on the
// magnitudes and applies the signs at the end.  After an operator abort, or
// when memory could not be had (MuErr set), Q and R are 0.
void IpDivFast(MultiSI& U, MultiSI& D, MultiSI& Q, MultiSI& R) {
    if (D.N <= 2 || U.N - D.N <= 2) {
        IpDivSlow(U, D, Q, R);
        return;
    }
    const Sign us = U.S;
    const Sign ds = D.S;
    Progress stop("Integer Divide: ");
    MultiSI QL, RL;
    if (!DivBlocks(internal::DigitsOf(U), internal::DigitsOf(D), QL, &RL, stop)) {
        Q.Clear();
        R.Clear();
        return;
    }
    if (!Reserve(Q, QL.N) || !Reserve(R, RL.N)) {
        Q.Clear();
        R.Clear();
        return;
    }
    Q.SetTo(QL);
    QL.NMax(0);
    R.SetTo(RL);
    Q.S = ((us != 0) != (ds != 0)) ? 1 : 0;
    R.S = us;
    Q.Norm();
    R.Norm();
}

bool internal::DivFastQuotient(MultiSI& U, MultiSI& D, MultiSI& Q) {
    if (D.N <= 2 || U.N - D.N <= 2) return false;
    const Sign sign = ((U.S != 0) != (D.S != 0)) ? 1 : 0;
    Progress stop("Integer Divide: ");
    MultiSI QL;
    if (!DivBlocks(internal::DigitsOf(U), internal::DigitsOf(D), QL, nullptr, stop) ||
        !Reserve(Q, QL.N)) {
        Q.Clear();
        return true;
    }
    Q.SetTo(QL);
    Q.S = sign;
    Q.Norm();
    return true;
}
