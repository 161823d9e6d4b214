// Newton iterations without division: the reciprocal and the inverse square
// root of a digit span, each to a stated precision with a stated error bound.
#include <vector>

#include "internal.h"
#include "multiprec.h"
#include "progress.h"

namespace internal {

namespace {

// Precisions at or below these are computed directly by the schoolbook
// kernels (for the inverse root a root of about 2 (p + 3) digits and a short
// division, for the reciprocal a short division); above them every Newton
// step roughly doubles the precision.  Measured on roots of 10 000 and
// 14 000 decimal digits: 8 is 4 to 8 % faster than 16 for the inverse root,
// whose quadratic start costs more than the short Newton steps it saves.
constexpr Long kRootDirectBelow = 8;
constexpr Long kRecipDirectBelow = 16;

// The precision a Newton step to p starts from: ceil(p / 2) + 1 digits, so
// that the square of the starting error, at most 2 units of B^-p', stays
// below a hundredth of a unit of B^-p.
constexpr Long StartOf(Long p) { return (p + 1) / 2 + 1; }

// The chain of precisions from the direct one up to p, highest first.
std::vector<Long> Chain(Long p, Long directBelow) {
    std::vector<Long> chain;
    while (p > directBelow) {
        chain.push_back(p);
        p = StartOf(p);
    }
    chain.push_back(p);
    return chain;
}

// Newton steps to fewer digits than this are too short for a check point of
// their own: the keyboard test would cost more than the step.
constexpr Long kCheckFrom = 64;

// Z = B^K - Z in place (signed); false when the memory could not be had.
bool PowMinus(MultiSI& Z, Long K) {
    if (!Reserve(Z, K + 2)) return false;
    const Sign s = Z.S;
    Z.S = 0;
    // |Z| against B^K: below it when it has at most K digits.
    const bool below = s != 0 || Z.N <= K;
    if (s != 0) {
        // B^K + |Z|.
        for (Long i = Z.N; i <= K; ++i) Z.V[i] = 0;
        if (Z.N < K + 1) Z.N = K + 1;
        Long i = K;
        for (;;) {
            if (Z.V[i] < MaxDigit) {
                Z.V[i] += 1;
                break;
            }
            Z.V[i] = 0;
            ++i;
            if (i >= Z.N) {
                Z.V[i] = 1;
                Z.N = i + 1;
                break;
            }
        }
        Z.S = 0;
        Z.Norm();
        return true;
    }
    if (below) {
        // B^K - Z, 0 < Z < B^K (Z = 0 gives B^K).
        for (Long i = Z.N; i < K; ++i) Z.V[i] = 0;
        Long i = 0;
        while (i < K && Z.V[i] == 0) ++i;
        if (i == K) {
            Z.V[K] = 1;
            Z.N = K + 1;
            Z.S = 0;
            return true;
        }
        Z.V[i] = static_cast<Mu1Digit>(Base - Z.V[i]);
        for (++i; i < K; ++i) Z.V[i] = static_cast<Mu1Digit>(MaxDigit - Z.V[i]);
        Z.N = K;
        Z.S = 0;
        Z.Norm();
        return true;
    }
    // Z >= B^K: -(Z - B^K).
    Long i = K;
    while (Z.V[i] == 0) {
        Z.V[i] = MaxDigit;
        ++i;
    }
    Z.V[i] -= 1;
    Z.Norm();
    Z.S = Z.ZTest() ? 0 : 1;
    return true;
}

bool ProductInto(MultiSI& dst, MultiSI& a, MultiSI& b, const Progress& stop) { return MulEven(dst, a, b, stop); }

bool Square(MultiSI& dst, MultiSI& a, const Progress& stop) { return ProductInto(dst, a, a, stop); }

// The value floor(X / B^(2m - L)) of a span of xn digits, as a number of its
// own (shifted up when L > 2m); 2m is xn rounded up to even.
bool Head(const Digits& x, Long L, Long twoM, MultiSI& out) {
    if (L >= twoM) {
        const Long up = L - twoM;
        out.NMax(x.n + up + 1);
        if (!Has(out, x.n + up)) return false;
        for (Long i = 0; i < up; ++i) out.V[i] = 0;
        for (Long i = 0; i < x.n; ++i) out.V[up + i] = x.v[i];
        out.N = x.n + up;
    } else {
        const Long drop = twoM - L;
        const Long n = x.n - drop;
        out.NMax(n + 1);
        if (!Has(out, n)) return false;
        for (Long i = 0; i < n; ++i) out.V[i] = x.v[drop + i];
        out.N = n;
    }
    out.S = 0;
    out.MultiUI::Norm();
    return true;
}

}  // namespace

bool MulEven(MultiSI& dst, MultiSI& a, MultiSI& b, const Progress& stop) {
    if (!Reserve(dst, a.N + b.N + 1)) return false;
    dst.Mul(a, b);
    return !stop.Stopped();
}

bool MulEven(MultiSI& dst, const Digits& a, MultiSI& b, const Progress& stop) {
    Digits t = a;
    while (t.n > 1 && t.v[t.n - 1] == 0) --t.n;
    // b's digits are taken after the reserve, which may move them when b is dst.
    if (!Reserve(dst, t.n + b.N + 1)) return false;
    MulDigits(dst, t, 0, DigitsOf(b), b.S);
    return !stop.Stopped();
}

bool InvSqrtApprox(const Digits& x, Long p, MultiSI& r, Progress& stop) {
    const Long twoM = x.n + (x.n & 1);
    const std::vector<Long> chain = Chain(p, kRootDirectBelow);
    ErrorWatch errors;
    auto failed = [&]() { return stop.Stopped() || errors.Failed(); };

    // Direct: s = floor(sqrt(floor(x B^2q))), r = floor(B^(P + q) / s) with
    // q = P + 3; s is within 1.01 of the exact root of x B^2q, so r is within
    // 1 + 1.01 B^(P + 2 - q) of B^P x^-1/2.
    {
        const Long P = chain.back();
        const Long q = P + 3;
        MultiSI Xq, s, Rq, E;
        if (!Head(x, 2 * q, twoM, Xq)) return false;
        s.NMax(q + 2);
        Rq.NMax(2 * q + 2);
        s.SqRtRemSlow(Xq, Rq);
        Xq.NMax(0);
        Rq.NMax(0);
        E.NMax(P + q + 2);
        if (failed() || !Has(E, P + q + 1)) return false;
        for (Long i = 0; i < P + q; ++i) E.V[i] = 0;
        E.V[P + q] = 1;
        E.N = P + q + 1;
        r.NMax(p + 6);  // room for the last step: no reallocation on the way
        IpDivSlow(E, s, r, E);
        if (failed()) return false;
    }

    // Newton steps r <- r + r (1 - x r^2) / 2 from p' to p digits:
    //   L = min(p + 4, 2m) digits of x, Xt = floor(x B^L);
    //   F = B^(L + 2p') - Xt r'^2, exact, with |F| <= 2.1 * 2 B^(L + p');
    //   Ft = F / B^f truncated, f = L + 2p' - p - 2;
    //   r = r' B^(p - p') + (r' Ft) / (2 B^(p' + 2)), truncated.
    // The neglected parts: x cut to L digits (B^(p + 3 - L) / 2 units), the
    // square of the starting error (1.5 * 4 B^(p + 1 - 2p'), 2p' >= p + 2),
    // F cut to Ft (1.01 B^(f + 1 + p - L - 2p') units) and the two
    // truncations (1 unit): the result is within 1.1 units.
    // One work number for every step, sized for the last: r'^2, then
    // Xt r'^2 and F in place, then r' Ft in place.
    MultiSI W;
    W.NMax(std::min<Long>(p + 4, twoM) + 2 * (StartOf(p) + 3) + 4);
    if (failed() || !Has(W, 4)) return false;
    for (std::size_t k = chain.size() - 1; k-- > 0;) {
        const Long p1 = chain[k + 1];
        const Long pk = chain[k];
        // The progress line counts the digits reached so far.
        if (pk >= kCheckFrom && stop.Check(p1, chain.front())) return false;
        const Long L = std::min<Long>(pk + 4, twoM);
        if (!Square(W, r, stop)) return false;
        if (L >= twoM) {
            MultiSI Xt;
            if (!Head(x, L, twoM, Xt) || !ProductInto(W, Xt, W, stop)) return false;
        } else {
            if (!MulEven(W, Digits{x.v + (twoM - L), x.n - (twoM - L)}, W, stop)) return false;
        }
        if (failed() || !PowMinus(W, L + 2 * p1)) return false;
        ShiftDown(W, L + 2 * p1 - pk - 2);
        if (!ProductInto(W, r, W, stop)) return false;
        ShiftDown(W, p1 + 2);
        internal::Halve(W.V, W.N);  // no poll
        W.Norm();
        if (failed() || !ShiftUp(r, pk - p1) || !Reserve(r, std::max(r.N, W.N) + 2)) return false;
        r.RAdd(W);
        if (failed()) return false;
    }
    return true;
}

bool RecipApprox(const Digits& d, Long p, MultiSI& I, Progress& stop) {
    const std::vector<Long> chain = Chain(p, kRecipDirectBelow);
    ErrorWatch errors;
    auto failed = [&]() { return stop.Stopped() || errors.Failed(); };

    // Direct: I = floor(B^(P + q) / Dq), Dq = floor(d B^q), q = P + 3: within
    // 1 + B^(P + 2 - q) of B^P / d.
    {
        const Long P = chain.back();
        const Long q = P + 3;
        MultiSI Dq, E;
        if (!Head(d, q, d.n, Dq)) return false;
        E.NMax(P + q + 2);
        if (failed() || !Has(E, P + q + 1)) return false;
        for (Long i = 0; i < P + q; ++i) E.V[i] = 0;
        E.V[P + q] = 1;
        E.N = P + q + 1;
        I.NMax(p + 6);
        IpDivSlow(E, Dq, I, E);
        if (failed()) return false;
    }

    // Newton steps I <- I + I (1 - d I) from p' to p digits:
    //   L = min(p + 3, dn) digits of d, Dt = floor(d B^L);
    //   F = B^(L + p') - Dt I', exact, |F| <= 1.1 * 2 B^L;
    //   Ft = F / B^f truncated, f = max(L + p' - p - 2, 0);
    //   I = I' B^(p - p') + (I' Ft) / B^(L + 2p' - p - f), truncated.
    // Neglected: d cut to L digits (B^(p + 2 - L) units), the square of the
    // starting error (4 B^(p + 1 - 2p')), F cut (1.01 B^(f + 1 + p - L - p'))
    // and the truncation (1 unit): within 1.1 units.
    // One work number for every step, sized for the last: Dt I', F in
    // place, then I' Ft in place.
    MultiSI W;
    W.NMax(std::min<Long>(p + 3, d.n) + StartOf(p) + (p + 4) + 8);
    if (failed() || !Has(W, 4)) return false;
    for (std::size_t k = chain.size() - 1; k-- > 0;) {
        const Long p1 = chain[k + 1];
        const Long pk = chain[k];
        // The progress line counts the digits reached so far.
        if (pk >= kCheckFrom && stop.Check(p1, chain.front())) return false;
        const Long L = std::min<Long>(pk + 3, d.n);
        if (!MulEven(W, Digits{d.v + (d.n - L), L}, I, stop)) return false;
        if (failed() || !PowMinus(W, L + p1)) return false;
        // A short divisor (L < p + 3) leaves fewer digits of F than the
        // correction needs: F is then taken whole (f = 0).
        const Long f = std::max<Long>(L + p1 - pk - 2, 0);
        ShiftDown(W, f);
        if (!ProductInto(W, I, W, stop)) return false;
        const Long down = L + 2 * p1 - pk - f;
        if (down >= 0) {
            ShiftDown(W, down);
        } else if (!ShiftUp(W, -down)) {
            return false;
        }
        if (failed() || !ShiftUp(I, pk - p1) || !Reserve(I, std::max(I.N, W.N) + 2)) return false;
        I.RAdd(W);
        if (failed()) return false;
    }
    return true;
}

}  // namespace internal
