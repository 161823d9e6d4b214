// Integer square root by the Newton iteration for the inverse square root,
// with no division, and one exact correction.
#include <cstring>

#include "crossovers.h"
#include "mul_kernels.h"
#include "newton_kernels.h"
#include "watch.h"

namespace {

// The shape of a root of an xn-digit radicand: m = ceil(xn / 2) root
// digits, the inverse root to h digits, L digits of the radicand for the
// first estimate, t digits below it.
struct Shape {
    Long m, pad, h, L, t;

    explicit Shape(Long xn)
        : m((xn + 1) / 2),
          pad(2 * m - xn),
          h((m + 1) / 2 + 1),
          L(h + 4 < 2 * m ? h + 4 : 2 * m),
          t(m - h - 1) {}

    // The work of the estimate beside the inverse root's h + 3 digits.
    Long EstimateWork(Long xn) const {
        const Long inv = kernel::InvSqrtScratch(xn, h);
        return inv > m + h + 12 ? inv : m + h + 12;
    }
    // The work of the remainder and of the correction: R (room for the
    // whole square's length), then T = 2Y; the low-digit remainder's square
    // and product from digit m + 8 on, over T, which is formed after them.
    Long RemainderRoom() const { return 2 * m + 12; }
    Long LowFrom() const { return m + 8; }
    Long RemainderWork() const {
        const Long rt = RemainderRoom() + m + 6, low = LowFrom() + 2 * m + 16;
        return rt > low ? rt : low;
    }
};

const Mu1Digit kOne = 1;

// The estimate Yf ~ B sqrt(X), one digit below the units, into y (returned
// length), with r ~ B^h / sqrt(x) (rl digits) and work of m + h + 12 digits:
//   y0 = floor(Xt r / B^(L - 1)) ~ B^(h + 1) sqrt(x), from the top L digits
//   Xt of x = X / B^2m: Y0 = y0 B^t is within a relative 2.11 B^-h of
//   sqrt(X);
//   Yf = Y0 B + B (X - Y0^2) r / (2 B^(h + m)), the residual cut to its
//   digits from B^(m - 3) up: the Newton error is below
//   4.6 B^(m + 1 - 2h) <= 4.6 / B (2h >= m + 2), the cut residual adds
//   0.51 / B and the truncation less than 1, so |Yf - B sqrt(X)| < 1.01.
// y has room for m + 3 digits.
Long Estimate(Mu1Digit* y, const Mu1Digit* x, Long xn, const Shape& s, const Mu1Digit* r,
              Long rl, Mu1Digit* w, kernel::Progress& progress) {
    const Long cap = s.m + s.h + 12;
    const Long xtn = s.L - s.pad;
    Long wn = kernel::Mul(w, cap, x + (xn - xtn), xtn, r, rl, progress);
    if (wn == 0) return 0;
    // y = y0 B^(t + 1), y0 read from its place.
    const Long y0n = wn - (s.L - 1);
    std::memset(y, 0, sizeof(Mu1Digit) * (s.t + 1));
    std::memcpy(y + s.t + 1, w + s.L - 1, sizeof(Mu1Digit) * y0n);
    const Mu1Digit* y0 = y + s.t + 1;
    // The residual X - y0^2 B^2t from B^(m - 3) = B^(2t + 2h - m - 1) up.
    wn = kernel::Mul(w, cap, y0, y0n, y0, y0n, progress);
    if (wn == 0) return 0;
    bool neg = true;
    wn = kernel::AddSigned(w, wn, neg, x + 2 * s.t, xn - 2 * s.t, false);
    const Long cut = 2 * s.h - s.m - 1;
    Long cn = wn > cut ? kernel::Length(w + cut, wn - cut) : 0;
    if (cn == 1 && w[cut] == 0) cn = 0;
    if (cn != 0) {
        // The correction term (residual r) / (2 B^(h + 2)).
        wn = kernel::Mul(w, cap, w + cut, cn, r, rl, progress);
        if (wn == 0) return 0;
        cn = wn > s.h + 2 ? wn - (s.h + 2) : 0;
        if (cn != 0) kernel::Halve(w + s.h + 2, cn);
    }
    const Long yn = s.t + 1 + y0n;
    if (cn == 0) return yn;
    bool yNeg = false;
    return kernel::AddSigned(y, yn, yNeg, w + s.h + 2, kernel::Length(w + s.h + 2, cn), neg);
}

// R = X - Y^2 mod B^K, K = n + 2, for the Y of n digits within 1.2 of
// sqrt(X) (so |R| < 3 B^n), as the representative between -B^K / 2 and
// B^K / 2, into R (returned length; rNeg its sign).  With Y = Y0 + Y1 B^h
// and h = ceil(K / 2), Y^2 = Y0^2 + 2 Y0 Y1 B^h mod B^K: a square and a
// product of about half length in place of Karatsuba's three half squares
// (their core forms each cross product once, so a half product costs about
// 1.4 half squares).  w holds 2K + 8 digits.
Long RemainderFromLowDigits(Mu1Digit* R, bool& rNeg, const Mu1Digit* x, const Mu1Digit* y, Long n,
                            Mu1Digit* w, kernel::Progress& progress) {
    const Long K = n + 2;
    const Long h = (K + 1) / 2;  // 2h >= K: Y1^2 B^2h vanishes modulo B^K
    const Long y0n = kernel::Length(y, h);
    Mu1Digit* S = w;              // Y0^2, then Y^2 mod B^K: K + 2 digits
    Mu1Digit* P = w + K + 2;      // Y0 Y1: n + 2 digits
    Long sn = kernel::Mul(S, K + 2, y, y0n, y, y0n, progress);
    Long pn = sn == 0 ? 0 : kernel::Mul(P, n + 2, y, y0n, y + h, n - h, progress);
    if (pn == 0) return 0;
    // S = Y0^2 + 2 Y0 Y1 B^h mod B^K.
    if (pn > K - h) pn = K - h;
    const int k = kernel::AddN(P, P, pn);
    if (pn < K - h) P[pn++] = static_cast<Mu1Digit>(k);
    for (Long i = sn; i < K; ++i) S[i] = 0;
    kernel::AddCarry(S + h + pn, K - h - pn, kernel::AddN(S + h, P, pn));
    // (X mod B^K) - (Y^2 mod B^K), then its representative.
    std::memcpy(R, x, sizeof(Mu1Digit) * K);
    rNeg = false;
    Long rn = kernel::AddSigned(R, kernel::Length(R, K), rNeg, S, kernel::Length(S, K), true);
    if (rn == K && R[K - 1] >= digits::kBase / 2) {
        // R - B^K for R >= 0, R + B^K for R < 0: B^K - |R| of the other sign.
        Long i = 0;
        while (R[i] == 0) ++i;
        R[i] = static_cast<Mu1Digit>(digits::kBase - R[i]);
        for (++i; i < K; ++i) R[i] = static_cast<Mu1Digit>(digits::kMaxDigit - R[i]);
        rn = kernel::Length(R, K);
        rNeg = !rNeg;
    }
    return rn;
}

// The exact correction of the root y[0 .. yn) by R = X - Y^2 (rn digits,
// sign rNeg) and T = 2Y in t: Y moves by one while R < 0 or R > 2Y.
// Returns the steps made; y and R are left corrected.
Long Correct(Mu1Digit* y, Long& yn, Mu1Digit* R, Long& rn, bool& rNeg, Mu1Digit* t) {
    std::memcpy(t, y, sizeof(Mu1Digit) * yn);
    const int carry = kernel::AddN(t, t, yn);
    t[yn] = static_cast<Mu1Digit>(carry);
    Long tn = yn + carry;
    bool tNeg = false;
    const Mu1Digit two = 2;
    Long steps = 0;
    while (rNeg) {
        // Y too large: Y - 1, R + 2Y - 1.
        rn = kernel::AddSigned(R, rn, rNeg, t, tn, false);
        rn = kernel::AddSigned(R, rn, rNeg, &kOne, 1, true);
        tn = kernel::AddSigned(t, tn, tNeg, &two, 1, true);
        ++steps;
    }
    while (kernel::Compare(R, rn, t, tn) > 0) {
        // Y too small: Y + 1, R - 2Y - 1.
        rn = kernel::AddSigned(R, rn, rNeg, t, tn, true);
        rn = kernel::AddSigned(R, rn, rNeg, &kOne, 1, true);
        tn = kernel::AddSigned(t, tn, tNeg, &two, 1, false);
        ++steps;
    }
    if (steps != 0) {
        std::memcpy(y, t, sizeof(Mu1Digit) * tn);
        kernel::Halve(y, tn);
        yn = kernel::Length(y, tn);
    }
    return steps;
}

// R = X - Y^2 for the root y[0 .. yn) into w (returned length, rNeg its
// sign): from the square's low digits below the transform's lengths, else
// from the whole square.  w holds RemainderRoom digits, low the low-digit
// method's 2 (yn + 2) + 8.
Long Remainder(Mu1Digit* w, bool& rNeg, const Mu1Digit* x, Long xn, const Mu1Digit* y, Long yn,
               Mu1Digit* low, kernel::Progress& progress) {
    if (yn < kLowRemainderBelow) return RemainderFromLowDigits(w, rNeg, x, y, yn, low, progress);
    const Long wn = kernel::Mul(w, 2 * yn + 1, y, yn, y, yn, progress);
    if (wn == 0) return 0;
    rNeg = true;
    return kernel::AddSigned(w, wn, rNeg, x, xn, false);
}

}  // namespace

Long kernel::SqrtNewtonScratch(Long xn) {
    const Shape s(xn);
    const Long estimate = s.h + 3 + s.EstimateWork(xn);
    return estimate > s.RemainderWork() ? estimate : s.RemainderWork();
}

bool kernel::SqrtNewton(Mu1Digit* y, Long& yn, Mu1Digit* rem, Long& remN, const Mu1Digit* x,
                        Long xn, Mu1Digit* scratch, Progress& progress) {
    KERNEL_ASSERT(xn >= 8 && x[xn - 1] != 0);
    const Shape s(xn);
    KERNEL_ASSERT(Apart(y, s.m + 3, x, xn) && Apart(scratch, SqrtNewtonScratch(xn), x, xn) &&
                  Apart(scratch, SqrtNewtonScratch(xn), y, s.m + 3));
    KERNEL_ASSERT(rem == nullptr || (Apart(rem, s.m + 3, x, xn) && Apart(rem, s.m + 3, y, s.m + 3) &&
                                     Apart(rem, s.m + 3, scratch, SqrtNewtonScratch(xn))));
    Mu1Digit* r = scratch;  // the inverse root, h + 3 digits
    const Long rl = InvSqrtApprox(r, x, xn, s.h, r + s.h + 3, progress);
    if (rl == 0) return false;
    yn = Estimate(y, x, xn, s, r, rl, r + s.h + 3, progress);
    if (yn == 0 || progress.Check(1, 1)) return false;
    // The digit below the units decides the root for certain when it lies
    // in 2 ... B - 3; otherwise, and whenever R is wanted, R = X - Y^2 with
    // the exact correction, which moves Y by at most 1.
    const double below = y[0];
    if (yn == 1) {
        y[0] = 0;
    } else {
        std::memmove(y, y + 1, sizeof(Mu1Digit) * --yn);
    }
    Watch([](Corrections& c) {
        c.root = 0;
        c.rootChecked = false;
    });
    if (rem == nullptr && below >= 2 && below <= digits::kBase - 3) return true;
    Watch([](Corrections& c) { c.rootChecked = true; });
    Mu1Digit* R = scratch;
    bool rNeg = false;
    Long rn = Remainder(R, rNeg, x, xn, y, yn, R + s.LowFrom(), progress);
    if (rn == 0) return false;
    const Long steps = Correct(y, yn, R, rn, rNeg, R + s.RemainderRoom());
    Watch([&](Corrections& c) { c.root = steps; });
    if (rem != nullptr) {
        std::memcpy(rem, R, sizeof(Mu1Digit) * rn);
        remN = rn;
    }
    return true;
}
