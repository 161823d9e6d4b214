// Newton iterations without division: the reciprocal and the inverse square
// root of a digit span, each to a stated precision with a stated error
// bound.
#include <cstring>

#include "crossovers.h"
#include "div_kernels.h"
#include "mul_kernels.h"
#include "newton_kernels.h"

// ------------------------------------------------------------ Newton

namespace {

// The precision a Newton step to p starts from: ceil(p / 2) + 1 digits, so
// that the square of the starting error, at most 2 units of B^-p', stays
// below a hundredth of a unit of B^-p.
constexpr Long StartOf(Long p) { return (p + 1) / 2 + 1; }

// The chain of precisions from p down to the direct one, highest first (at
// most one entry per halving of a 31-bit precision, and the direct one).
struct Chain {
    Long p[40];
    int n = 0;

    Chain(Long top, Long directBelow) {
        while (top > directBelow) {
            p[n++] = top;
            top = StartOf(top);
        }
        p[n++] = top;
    }
    Long Direct() const { return p[n - 1]; }
};

// dst[0 .. len) = floor(x B^(len - scale)) for the span x[0 .. xn) read as
// x / B^scale, the digits above x's top written as zeros.
void Head(Mu1Digit* dst, Long len, const Mu1Digit* x, Long xn, Long scale) {
    const Long up = len - scale;
    Long out = 0;
    for (; out < up; ++out) dst[out] = 0;
    for (Long i = up < 0 ? -up : 0; i < xn && out < len; ++i) dst[out++] = x[i];
    for (; out < len; ++out) dst[out] = 0;
}

// q = floor(B^e / d) for the span d[0 .. dn) (2 <= dn <= e, top digit not
// zero), d normalised in place; work holds e + 2 digits.  q has room for
// e - dn + 2 digits.  Returns q's length, or 0 after a stop.
Long DivideIntoPower(Mu1Digit* q, Long e, Mu1Digit* d, Long dn, Mu1Digit* work,
                     kernel::Progress& progress) {
    // The factor that brings the divisor's top digit to Base / 2 or above
    // brings the power's one digit along.
    const double f = static_cast<double>(static_cast<long>(digits::kBase / (d[dn - 1] + 1.0)));
    if (f > 1) {
        [[maybe_unused]] const double carry = kernel::MulDigit(d, dn, f);
        KERNEL_ASSERT(carry == 0);
    }
    std::memset(work, 0, sizeof(Mu1Digit) * (e + 2));
    work[e] = static_cast<Mu1Digit>(f);
    if (!kernel::DivSchoolbook(work, e + 1, d, dn, q, progress)) return 0;
    return kernel::Length(q, e - dn + 2);
}

// Z = B^K - Z for the magnitude z[0 .. zn) (room for K + 1 digits), as a
// magnitude and a sign: returns the length, sets neg.
Long PowerMinus(Mu1Digit* z, Long zn, Long K, bool& neg) {
    neg = zn > K;
    if (neg) {
        // Z >= B^K: -(Z - B^K).
        kernel::SubBorrow(z + K, zn - K, 1);
        const Long n = kernel::Length(z, zn);
        if (n == 1 && z[0] == 0) neg = false;
        return n;
    }
    for (Long i = zn; i < K; ++i) z[i] = 0;
    Long i = 0;
    while (i < K && z[i] == 0) ++i;
    if (i == K) {
        // Z = 0 gives B^K.
        z[K] = 1;
        return K + 1;
    }
    z[i] = static_cast<Mu1Digit>(digits::kBase - z[i]);
    for (++i; i < K; ++i) z[i] = static_cast<Mu1Digit>(digits::kMaxDigit - z[i]);
    return kernel::Length(z, K);
}

// r = r B^s + (neg ? -c : c) for r > |c|, c[0 .. cn) (cn = 0: c = 0); r has
// room for its new length and one digit more.  Returns the length of r.
Long ShiftAndAdd(Mu1Digit* r, Long rn, Long s, const Mu1Digit* c, Long cn, bool neg) {
    std::memmove(r + s, r, sizeof(Mu1Digit) * rn);
    std::memset(r, 0, sizeof(Mu1Digit) * s);
    if (cn == 0) return rn + s;
    bool rNeg = false;
    return kernel::AddSigned(r, rn + s, rNeg, c, cn, neg);
}

// The part of w[0 .. wn) from digit `from` up as a span: its length, 0 when
// that part is zero.
Long Above(const Mu1Digit* w, Long wn, Long from) {
    if (wn <= from) return 0;
    const Long n = kernel::Length(w + from, wn - from);
    return n == 1 && w[from] == 0 ? 0 : n;
}

}  // namespace

// ------------------------------------------------------------ inverse root

namespace {

// The work span of a step to pk digits from p1 for an x of 2m digits.
Long InvSqrtStepWork(Long twoM, Long p1, Long pk) {
    const Long L = pk + 4 < twoM ? pk + 4 : twoM;
    const Long a = L + 2 * p1 + 6, b = p1 + pk + 10;
    return a > b ? a : b;
}

// Direct: s = floor(sqrt(floor(x B^2q))), r = floor(B^(P + q) / s) with
// q = P + 3; s is within 1.01 of the exact root of x B^2q, so r is within
// 1 + 1.01 B^(P + 2 - q) of B^P x^-1/2.  Work: 5P + 15 digits.
Long InvSqrtDirect(Mu1Digit* r, const Mu1Digit* x, Long xn, Long twoM, Long P, Mu1Digit* work,
                   kernel::Progress& progress) {
    const Long q = P + 3;
    Mu1Digit* rad = work;     // 2q digits
    Mu1Digit* s = rad + 2 * q;  // q + 1
    Head(rad, 2 * q, x, xn, twoM);
    if (!kernel::SqrtRemDigits(rad, 2 * q, s, progress)) return 0;
    return DivideIntoPower(r, P + q, s, q, s + q + 1, progress);
}

// A Newton step r <- r + r (1 - x r^2) / 2 from p1 to pk digits:
//   L = min(pk + 4, 2m) digits of x, Xt = floor(x B^L);
//   F = B^(L + 2p1) - Xt r^2, exact, with |F| <= 2.1 * 2 B^(L + p1);
//   Ft = F / B^f truncated, f = L + 2p1 - pk - 2;
//   r = r B^(pk - p1) + (r Ft) / (2 B^(p1 + 2)), truncated.
// The neglected parts: x cut to L digits (B^(pk + 3 - L) / 2 units), the
// square of the starting error (1.5 * 4 B^(pk + 1 - 2p1), 2p1 >= pk + 2),
// F cut to Ft (1.01 B^(f + 1 + pk - L - 2p1) units) and the two truncations
// (1 unit): the result is within 1.1 units.  w holds r^2, then Xt r^2 and F
// in place, then r Ft in place.  Returns the new length of r, 0 after a stop.
Long InvSqrtStep(Mu1Digit* r, Long rn, const Mu1Digit* x, Long xn, Long twoM, Long p1, Long pk,
                 Mu1Digit* w, kernel::Progress& progress) {
    const Long cap = InvSqrtStepWork(twoM, p1, pk);
    const Long L = pk + 4 < twoM ? pk + 4 : twoM;
    const Long drop = twoM - L;
    Long wn = kernel::Mul(w, cap, r, rn, r, rn, progress);
    if (wn != 0) wn = kernel::Mul(w, cap, x + drop, xn - drop, w, wn, progress);
    if (wn == 0) return 0;
    KERNEL_ASSERT(wn < cap);
    bool neg = false;
    wn = PowerMinus(w, wn, L + 2 * p1, neg);
    const Long f = L + 2 * p1 - pk - 2;
    const Long ftn = Above(w, wn, f);
    Long cn = 0;
    if (ftn != 0) {
        wn = kernel::Mul(w, cap, r, rn, w + f, ftn, progress);
        if (wn == 0) return 0;
        KERNEL_ASSERT(wn <= cap);
        cn = Above(w, wn, p1 + 2);
        if (cn != 0) kernel::Halve(w + p1 + 2, cn);
        cn = Above(w, wn, p1 + 2);
    }
    return ShiftAndAdd(r, rn, pk - p1, w + p1 + 2, cn, neg);
}

}  // namespace

Long kernel::InvSqrtScratch(Long xn, Long p) {
    const Chain chain(p, kRootDirectBelow);
    const Long direct = 5 * chain.Direct() + 15;
    if (chain.n == 1) return direct;
    const Long step = InvSqrtStepWork(xn + (xn & 1), chain.p[1], p);
    return step > direct ? step : direct;
}

Long kernel::InvSqrtApprox(Mu1Digit* r, const Mu1Digit* x, Long xn, Long p, Mu1Digit* scratch,
                           Progress& progress) {
    KERNEL_ASSERT(xn >= 1 && p >= 1 && x[xn - 1] != 0);
    KERNEL_ASSERT(Apart(r, p + 3, x, xn) && Apart(scratch, InvSqrtScratch(xn, p), x, xn) &&
                  Apart(scratch, InvSqrtScratch(xn, p), r, p + 3));
    const Long twoM = xn + (xn & 1);
    const Chain chain(p, kRootDirectBelow);
    Long rn = InvSqrtDirect(r, x, xn, twoM, chain.Direct(), scratch, progress);
    for (int k = chain.n - 1; k-- > 0 && rn != 0;) {
        const Long p1 = chain.p[k + 1];
        const Long pk = chain.p[k];
        // The progress line counts the digits reached so far.
        if (pk >= kCheckFrom && progress.Check(p1, p)) return 0;
        rn = InvSqrtStep(r, rn, x, xn, twoM, p1, pk, scratch, progress);
    }
    return rn;
}

// ------------------------------------------------------------ reciprocal

namespace {

Long RecipStepWork(Long dn, Long p1, Long pk) {
    const Long L = pk + 3 < dn ? pk + 3 : dn;
    return L + 2 * p1 + 8;
}

// Direct: r = floor(B^(P + q) / Dq), Dq = floor(d B^q), q = P + 3: within
// 1 + B^(P + 2 - q) of B^P / d.  Work: 3P + 8 digits.
Long RecipDirect(Mu1Digit* r, const Mu1Digit* d, Long dn, Long P, Mu1Digit* work,
                 kernel::Progress& progress) {
    const Long q = P + 3;
    Head(work, q, d, dn, dn);
    return DivideIntoPower(r, P + q, work, q, work + q, progress);
}

// A Newton step r <- r + r (1 - d r) from p1 to pk digits:
//   L = min(pk + 3, dn) digits of d, Dt = floor(d B^L);
//   F = B^(L + p1) - Dt r, exact, |F| <= 1.1 * 2 B^L;
//   Ft = F / B^f truncated, f = max(L + p1 - pk - 2, 0);
//   r = r B^(pk - p1) + (r Ft) / B^(L + 2p1 - pk - f), truncated.
// Neglected: d cut to L digits (B^(pk + 2 - L) units), the square of the
// starting error (4 B^(pk + 1 - 2p1)), F cut (1.01 B^(f + 1 + pk - L - p1))
// and the truncation (1 unit): within 1.1 units.  A short divisor
// (L < pk + 3) leaves fewer digits of F than the correction needs: F is
// then taken whole (f = 0).  w holds Dt r, F in place, then r Ft in place.
Long RecipStep(Mu1Digit* r, Long rn, const Mu1Digit* d, Long dn, Long p1, Long pk, Mu1Digit* w,
               kernel::Progress& progress) {
    const Long cap = RecipStepWork(dn, p1, pk);
    const Long L = pk + 3 < dn ? pk + 3 : dn;
    Long wn = kernel::Mul(w, cap, d + (dn - L), L, r, rn, progress);
    if (wn == 0) return 0;
    KERNEL_ASSERT(wn < cap);
    bool neg = false;
    wn = PowerMinus(w, wn, L + p1, neg);
    const Long f = L + p1 - pk - 2 > 0 ? L + p1 - pk - 2 : 0;
    const Long down = L + 2 * p1 - pk - f;  // at least 2, as 2p1 >= pk + 2
    const Long ftn = Above(w, wn, f);
    Long cn = 0;
    if (ftn != 0) {
        wn = kernel::Mul(w, cap, r, rn, w + f, ftn, progress);
        if (wn == 0) return 0;
        KERNEL_ASSERT(wn <= cap);
        cn = Above(w, wn, down);
    }
    return ShiftAndAdd(r, rn, pk - p1, w + down, cn, neg);
}

}  // namespace

Long kernel::RecipScratch(Long dn, Long p) {
    const Chain chain(p, kRecipDirectBelow);
    const Long direct = 3 * chain.Direct() + 8;
    if (chain.n == 1) return direct;
    const Long step = RecipStepWork(dn, chain.p[1], p);
    return step > direct ? step : direct;
}

Long kernel::RecipApprox(Mu1Digit* r, const Mu1Digit* d, Long dn, Long p, Mu1Digit* scratch,
                         Progress& progress) {
    KERNEL_ASSERT(dn >= 1 && p >= 1 && d[dn - 1] != 0);
    KERNEL_ASSERT(Apart(r, p + 3, d, dn) && Apart(scratch, RecipScratch(dn, p), d, dn) &&
                  Apart(scratch, RecipScratch(dn, p), r, p + 3));
    const Chain chain(p, kRecipDirectBelow);
    Long rn = RecipDirect(r, d, dn, chain.Direct(), scratch, progress);
    for (int k = chain.n - 1; k-- > 0 && rn != 0;) {
        const Long p1 = chain.p[k + 1];
        const Long pk = chain.p[k];
        if (pk >= kCheckFrom && progress.Check(p1, p)) return 0;
        rn = RecipStep(r, rn, d, dn, p1, pk, scratch, progress);
    }
    return rn;
}
