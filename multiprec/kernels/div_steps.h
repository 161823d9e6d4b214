// The parts of the deferred-carry short division (kernel::DivShort) shared
// by its one-piece form (div_deferred.cpp) and its form in pieces side by
// side (div_pieces.cpp): the scaled divisor, the carry releases, the steps
// of a divisor held in registers, written once over the lane type, and the
// settling of a division's end.
//
// A step at quotient position k takes q = round(T Base / Dt), T the working
// remainder's top four digits (positions k + dn + 1 down to k + dn - 2) and
// Dt >= 5e20 the divisor's top three digits with the fourth as a fraction,
// subtracts q D B^k digit by digit without carries, and folds the top two
// digits into the third.  The estimate is within 0.1 of the remainder over
// D B^k (the digits left out of T, below 1.7e15 each, move it by under
// 1e-5, and the roundings of T and Dt, fused or not, by a few units of
// 1e-16 of q, so under 0.05), so after each step |remainder| < 0.6 D B^k,
// every q lies in (-0.6 B^2 - 1, B^2] and splits as q = qh Base + ql with
// |qh| <= Base and |ql| <= Base / 2 + 1 (the digits' products with a
// divisor digit then sum to under 2e14), and the top after the fold stays
// below 2e8 in magnitude.  The start needs the remainder below D B^qe.  The
// carries are released every kReleaseEvery steps (crossovers.h).
#pragma once

#include <cmath>
#include <cstddef>

#include "crossovers.h"
#include "kernels.h"
#include "lanes.h"

namespace kernel::deferred {

// The scaled divisor and the constants of the step's estimate.
struct Divisor {
    const double* dp;  // 0, d[0 .. dn - 1], 0, with four zero words below, kPad above
    const double* d;   // dp + 1
    Long dn;
    double f;  // the scale of divisor and dividend
    double d1, d2, d3, d4, d5;
    double inv, invB;
};

// Zero words past the scaled divisor (and past a running remainder), which
// the widest subtraction of a step reads (and writes) beyond it.
inline constexpr Long kPad = 8;

// The words of scratch the scaled divisor takes.
inline Long DivisorWords(Long dn) { return 4 + dn + 2 + kPad; }

// The divisor d scaled by f = floor(Base / (top + 1)), which brings its top
// digit to Base / 2 or more and keeps it at dn digits, written to s[4 ...]
// as 0, d f, 0 after four zeros and before kPad (the zeros below let every
// step take the same five digits in registers whatever dn is), with the
// constants of the step's estimate.  Uses DivisorWords(dn) words of s.
Divisor ScaleDivisor(const Mu1Digit* d, Long dn, double* s);

// Carries of w[0 .. n - 2] released upward, one after another: those digits
// end in [0, Base) and w[n - 1] takes the signed rest; the value is
// unchanged.  For integers below 2^53 in magnitude.
inline void Release(double* w, Long n) {
    for (Long i = 0; i + 1 < n; ++i) {
        double digit;
        w[i + 1] += digits::Split(w[i], digit);
        w[i] = digit;
    }
}

// The remainder r of one division into [0, D) (at most one add-back or
// subtraction of D by the bound of the steps), the quotient's lowest pair
// *q0 moved to match, and the remainder's scale undone (r[0 .. dn) then
// holds the true remainder's digits).  Returns the count of add-backs and
// subtractions.
Long SettleRemainder(double* r, double* q0, const Divisor& v);

// The quotient's pairs q[0, 2, ...] (in (-B^2, B^2 + 1]; position i at
// q[i stride]) split into the digits q[0 .. qe), the carries taken.
void SplitPairs(double* q, Long qe, Long stride);

// The scratch of one division, in doubles (see DivideAlone).
struct Plan {
    Long qe, rn;
    std::size_t words;
};
Plan MakePlan(Long un, Long dn);

// One division as kernel::DivShort, its steps one after another; s holds
// MakePlan(un, dn).words doubles.
bool DivideAlone(Mu1Digit* q, Mu1Digit* r, const Mu1Digit* u, Long un, const Mu1Digit* d, Long dn,
                 double* s, Progress& progress, Long& moved);

// ------------------------------------------------------------ the steps in registers

// GCC otherwise packs the window's digits of one lane into vector lanes,
// whose shuffles then lie on the chain of every step.
#if defined(__GNUC__) && !defined(__clang__)
#define DEFERRED_KEEP_SCALAR __attribute__((optimize("no-tree-slp-vectorize", "no-tree-vectorize")))
#else
#define DEFERRED_KEEP_SCALAR
#endif

// The nearest integer to each lane of x, |x| < 2^51: the rounding
// instruction where the target has one; on x86-64 targets without it
// (before SSE4.1) x + 1.5 2^52 - 1.5 2^52, the sum rounded to a whole
// number in the default rounding mode, two additions where Lanes<1>::Rint
// would be a library call and std::rint a longer sequence.
template <int W>
inline typename lanes::Lanes<W>::V Nearest(typename lanes::Lanes<W>::V x) {
#if defined(__x86_64__) && !defined(__SSE4_1__)
    if constexpr (W == 1) {
        constexpr double kRound = 6755399441055744.0;  // 1.5 2^52
        return (x + kRound) - kRound;
    }
#endif
    return lanes::Lanes<W>::Rint(x);
}

// The constants of the estimate on W lanes: q = round(top inv_BB + (x[N - 1]
// inv_B + x[N - 2] inv)), qh the same over Base.
template <int W>
struct Estimate {
    using V = typename lanes::Lanes<W>::V;
    V inv, invB, invBB, invh, invBh, invBBh;

    explicit Estimate(const Divisor& v) {
        using L = lanes::Lanes<W>;
        const double invBB = v.invB * digits::kBase;
        inv = L::Set(v.inv);
        invB = L::Set(v.invB);
        this->invBB = L::Set(invBB);
        invh = L::Set(v.inv * digits::kInvBase);
        invBh = L::Set(v.invB * digits::kInvBase);
        invBBh = L::Set(invBB * digits::kInvBase);
    }
};

// One step on the window x[0 .. N + 2) of W divisions at once (x[i] =
// digit k + i of each working remainder, top = x[N + 1] Base + x[N]): sets
// q and shifts the window's digits up by two places, x[0] and x[1] left for
// the caller to load.  The estimate's top term is carried from step to step,
// so that a step's chain runs: the estimate, the split of q, the
// subtraction at digit k + N - 1, the fold and the next top.  Digit k + i
// takes ql d[i] + qh d[i - 1] off; each product is an integer below 2^53
// (a digit times a half of q), and so is every partial result, so each
// multiply and subtract is exact, fused or not.
template <int N, int W>
inline void Step(typename lanes::Lanes<W>::V (&x)[N + 2], typename lanes::Lanes<W>::V& top,
                 const typename lanes::Lanes<W>::V (&d)[N], const Estimate<W>& c,
                 typename lanes::Lanes<W>::V& q) {
    using L = lanes::Lanes<W>;
    using V = typename L::V;
    const V B = L::Set(digits::kBase), negB = L::Set(-digits::kBase);
    const V low = L::Fma(x[N - 1], c.invB, L::Mul(x[N - 2], c.inv));
    const V lowh = L::Fma(x[N - 1], c.invBh, L::Mul(x[N - 2], c.invh));
    q = Nearest<W>(L::Fma(top, c.invBB, low));
    const V qh = Nearest<W>(L::Fma(top, c.invBBh, lowh));
    const V ql = lanes::ExactFnma<W>(qh, B, q);
    const V ab = lanes::ExactFnma<W>(qh, d[N - 1], top);
    V y[N];
    y[0] = lanes::ExactFnma<W>(ql, d[0], x[0]);
#pragma GCC unroll 32
    for (int i = 1; i < N; ++i)
        y[i] = lanes::ExactFnma<W>(ql, d[i], lanes::ExactFnma<W>(qh, d[i - 1], x[i]));
    const V fold = lanes::ExactFnma<W>(ab, negB, y[N - 1]);  // ab Base + y[N - 1]
    x[N + 1] = fold;
#pragma GCC unroll 32
    for (int i = N - 2; i >= 0; --i) x[i + 2] = y[i];
    top = lanes::ExactFnma<W>(fold, negB, x[N]);
}

// The carries of the window's digits k ... k + N - 1 (x[2 .. N + 2); the
// two below are still to come) moved up all at once: each digit gives
// floor(x / Base) of its own value, possibly one off, to the next, so no
// carry waits for the one below; the top takes the rest.  Every product
// is exact (a carry below 2^28 times Base).
template <int N, int W>
inline void ReleaseWindow(typename lanes::Lanes<W>::V (&x)[N + 2], typename lanes::Lanes<W>::V& top) {
    using L = lanes::Lanes<W>;
    using V = typename L::V;
    const V B = L::Set(digits::kBase), negB = L::Set(-digits::kBase);
    const V invB = L::Set(digits::kInvBase);
    V cy[N];
#pragma GCC unroll 32
    for (int i = 0; i + 1 < N; ++i) cy[i] = L::Floor(L::Mul(x[i + 2], invB));
    x[2] = lanes::ExactFnma<W>(cy[0], B, x[2]);
#pragma GCC unroll 32
    for (int i = 1; i + 1 < N; ++i) x[i + 2] = L::Add(lanes::ExactFnma<W>(cy[i], B, x[i + 2]), cy[i - 1]);
    x[N + 1] = L::Add(x[N + 1], cy[N - 2]);
    top = lanes::ExactFnma<W>(x[N + 1], negB, x[N]);
}

// The steps for a divisor of exactly N digits on W divisions side by side
// (W = 1: one), with each whole working window, positions k ... k + N + 1,
// held in registers: nothing a step writes is read back from memory, so the
// steps are bound by the chain of the estimate alone.  The dividends' rows
// come from `io`: io.At(i) the row of digit i before the steps,
// io.Fill(lo, hi) makes rows lo .. hi - 1 ready for io.Row(i) (the steps
// ask for them kReleaseEvery steps ahead); io.Quotient(k, q) takes the pair
// of position k and io.Remainder(i, x) digit i of the remainders, left
// unreleased for SettleRemainder.  The digits take at most kReleaseEvery
// subtractions between two carry releases (all at once), each with a check
// of `stop`, its count the positions done of `total`.  False after a stop.
template <int N, int W, class Io>
DEFERRED_KEEP_SCALAR bool StepsInRegisters(Io& io, const Divisor& v, Long qe, Long total,
                                           Progress& stop) {
    static_assert(N >= 2, "two-digit divisors at least");
    using L = lanes::Lanes<W>;
    using V = typename L::V;
    V d[N];
    for (int i = 0; i < N; ++i) d[i] = L::Set(v.d[i]);
    const Estimate<W> c(v);
    Long k = qe - 2;
    V x[N + 2];
    for (int i = 0; i < N + 2; ++i) x[i] = io.At(k + i);
    io.Fill(k - 2 * kReleaseEvery + 2, k);  // the rows of the steps before the first release
    V top = lanes::ExactFnma<W>(x[N + 1], L::Set(-digits::kBase), x[N]);
    for (Long steps = 1;; ++steps) {
        V q;
        Step<N, W>(x, top, d, c, q);
        io.Quotient(k, q);
        if (k < 2) {
            for (int i = 0; i < N; ++i) io.Remainder(i, x[i + 2]);
            return !stop.Check(qe - k, total);
        }
        if (steps % kReleaseEvery == 0) {
            ReleaseWindow<N, W>(x, top);
            if (stop.Check(qe - k, total)) return false;
            io.Fill(k - 2 * kReleaseEvery, k);
        }
        k -= 2;
        x[1] = io.Row(k + 1);
        x[0] = io.Row(k);
    }
}

}  // namespace kernel::deferred
