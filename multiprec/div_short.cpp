// Long division by a short divisor under a long quotient: schoolbook steps
// of two quotient digits each, with the carries of the running remainder
// deferred.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "crossovers.h"
#include "div_kernels.h"
#include "internal.h"
#include "multiprec.h"
#include "progress.h"

namespace {

constexpr double kB = 1e7;

// Steps between two carry releases of the running remainder.  Between
// releases a digit takes at most this many subtractions of a two-digit
// step, each below 2e14 in magnitude, so it stays below 1.7e15 (its value
// after a release is below 2e8, as scaled from the dividend below 5e13) and
// every sum the kernel forms stays an integer below 2^53.
constexpr Long kReleaseEvery = 8;

// floor(x / Base) for an integer-valued x with |x| < 2^53.  The product by
// 1e-7 is within one unit of the quotient, and the check of x - c Base
// (exact) corrects that unit.
inline double FloorBase(double x) {
    double c = std::floor(x * 1e-7);
    const double r = x - c * kB;
    if (r < 0) {
        c -= 1;
    } else if (r >= kB) {
        c += 1;
    }
    return c;
}

// Carries of w[0 .. n - 2] released upward: those digits end in [0, Base)
// and w[n - 1] takes the signed rest; the value is unchanged.
inline void Release(double* w, Long n) {
    for (Long i = 0; i + 1 < n; ++i) {
        const double c = FloorBase(w[i]);
        w[i] -= c * kB;
        w[i + 1] += c;
    }
}

// The carries of w[0 .. n - 2] moved up all at once: each digit gives the
// carry of its own value (floor(w[i] / Base), possibly one low or high) to
// the next, so no carry waits for the one below.  The value is unchanged;
// for digits below 9e15 in magnitude they end within (-1e9, 1e9), and
// w[n - 1] takes the signed rest.  cy holds n words.
inline void ReleaseWide(double* __restrict w, double* __restrict cy, Long n) {
    if (n < 2) return;
    for (Long i = 0; i + 1 < n; ++i) cy[i] = std::floor(w[i] * 1e-7);
    w[0] -= cy[0] * kB;
    for (Long i = 1; i + 1 < n; ++i) w[i] = w[i] - cy[i] * kB + cy[i - 1];
    w[n - 1] += cy[n - 2];
}

// w[i] -= lo dp[i + 1] + hi dp[i] for i < n: one two-digit step's product,
// without carries, four digits at a time: for n not a multiple of four the
// last group also writes up to three digits above w[n - 1] (the caller
// keeps no value there that it reads back before storing it again).
typedef double Four __attribute__((vector_size(32), aligned(8)));
inline void Subtract(double* __restrict w, const double* __restrict dp, double lo, double hi,
                     Long n) {
    const Four l = {lo, lo, lo, lo}, h = {hi, hi, hi, hi};
    for (Long i = 0; i < n; i += 4) {
        Four x, d0, d1;
        __builtin_memcpy(&x, w + i, sizeof x);
        __builtin_memcpy(&d0, dp + i, sizeof d0);
        __builtin_memcpy(&d1, dp + i + 1, sizeof d1);
        x -= l * d1 + h * d0;
        __builtin_memcpy(w + i, &x, sizeof x);
    }
}

// The scaled divisor and the constants of the step's estimate.
struct Divisor {
    const double* dp;  // 0, d[0 .. dn - 1], 0, with four zero words below
    const double* d;   // dp + 1
    Long dn;
    double f;          // the scale of divisor and dividend
    double d1, d2, d3, d4, d5;
    double inv, invB;
};

// The layout of the scratch, in doubles: four zeros, the divisor 0, d[0 ..
// dn - 1], 0, the carries of a release (dn words), four zeros, the running
// remainder (rn = dn + qe positions), the quotient pairs (qe positions, the
// quotient's qn = un - dn + 1 digits rounded up to pairs).
struct Plan {
    Long qe, rn;
    std::size_t words;
};
Plan MakePlan(Long un, Long dn) {
    Plan p;
    const Long qn = un - dn + 1;
    p.qe = qn + (qn & 1);
    p.rn = dn + p.qe;
    p.words = static_cast<std::size_t>(4 + dn + 2 + dn + 4 + p.rn + p.qe);
    return p;
}

// The steps of the division, with the running remainder in r[0 .. rn)
// (four zero words below it) and the quotient pairs written to q[0, 2, ...
// qe - 2].  With the working remainder w (digits not kept in [0, Base)),
// the step at quotient position k takes q = round(T Base / Dt), T the
// remainder's top four digits (positions k + dn + 1 down to k + dn - 2) and
// Dt >= 5e20 the divisor's top three digits with the fourth as a fraction,
// subtracts q D B^k digit by digit without carries, and folds the top two
// digits into the third.  The estimate is within 0.1 of the remainder over
// D B^k (the digits left out of T, below 1.7e15 each, move it by under
// 1e-5, and the roundings of T and Dt by a few units of 1e-16 of q), so
// after each step |remainder| < 0.6 D B^k, every q lies in
// (-0.6 B^2 - 1, B^2] and splits as q = qh Base + ql with |qh| <= Base and
// |ql| <= Base / 2 + 1 (the digits' products with a divisor digit then sum
// to under 2e14), and the top after the fold stays below 2e8 in magnitude.
// The start needs the remainder below D B^qe.  The carries are released
// every kReleaseEvery steps (all at once; the last time exactly), with a
// check of `stop`.  False after a stop.
bool Steps(double* r, double* qd, const Divisor& v, Long qe, double* cy, Progress& stop) {
    const Long dn = v.dn;
    const double* dp = v.dp;
    const double d1 = v.d1, d2 = v.d2, d3 = v.d3, d4 = v.d4, d5 = v.d5;
    const double inv = v.inv, invB = v.invB;
    const double invh = inv * 1e-7, invBh = invB * 1e-7;  // for x / Base
    // The window's digits k + dn - 1 ... k + dn - 4 stay in a, b, c, e for
    // the next step (the top two after the fold are zero and are not
    // written back); the digits below go through memory.  They are stored
    // for the carry releases.
    Long k = qe - 2;
    double a = r[k + dn + 1], b = r[k + dn], c = r[k + dn - 1], e = r[k + dn - 2];
    Long steps = 0;
    for (;;) {
        double* w = r + k;
        // q = round(T inv), T = ((a B + b) B + c) B + e, with the last
        // product folded into the scale; qh = round(T inv / B) is formed
        // beside it, so q = qh B + ql with |ql| <= Base / 2 + 1.
        const double top = a * kB + b;
        const double t3 = top * kB + c;
        const double q = std::rint(t3 * invB + e * inv);
        const double qh = std::rint(t3 * invBh + e * invh);
        const double ql = q - qh * kB;
        qd[k] = q;
        // Digit k + i takes ql d[i] + qh d[i - 1] off.
        const double ab = top - qh * d1;
        const double c1 = c - ql * d1 - qh * d2;
        const double e1 = e - ql * d2 - qh * d3;
        const double f1 = w[dn - 3] - ql * d3 - qh * d4;
        const double g1 = w[dn - 4] - ql * d4 - qh * d5;
        Subtract(w, dp, ql, qh, dn - 4);
        a = ab * kB + c1;  // the fold
        b = e1;
        c = f1;
        e = g1;
        if (++steps % kReleaseEvery == 0 || k < 2) {
            w[dn - 1] = a;
            w[dn - 2] = b;
            w[dn - 3] = c;
            w[dn - 4] = e;
            if (k < 2) {
                Release(w, dn);
            } else {
                ReleaseWide(w, cy, dn);
            }
            if (stop.Check(qe - k, qe)) return false;
            if (k < 2) break;
            a = w[dn - 1];
            b = w[dn - 2];
            c = w[dn - 3];
            e = w[dn - 4];
        }
        k -= 2;
    }
    return true;
}

// GCC otherwise packs the window's digits into vector lanes, whose shuffles
// then lie on the chain of every step.
#if defined(__GNUC__) && !defined(__clang__)
#define KEEP_SCALAR __attribute__((optimize("no-tree-slp-vectorize", "no-tree-vectorize")))
#else
#define KEEP_SCALAR
#endif

// Steps for a divisor of exactly N digits (the same arithmetic as Steps,
// in the same order of digits), with the whole working window, positions
// k ... k + N + 1, held in registers: nothing a step writes is read back
// from memory, so the steps are bound by the chain of the estimate alone.
// A step shifts the window down by two places; the two dividend digits that
// enter at the bottom are read from r, which the steps never write, and the
// remainder is written back only at the end (to r[0 .. N)).  The digit
// bounds are those of Steps: the digits still take at most kReleaseEvery
// subtractions between two carry releases.
template <int N>
KEEP_SCALAR bool StepsFixed(double* r, double* qd, const Divisor& v, Long qe, Progress& stop) {
    static_assert(N >= 2, "two-digit divisors at least");
    // dl[i + 1] = d[i] for i = -1 ... N - 1 (zero below d[0]).
    double dl[N + 1];
    dl[0] = 0;
    for (int i = 0; i < N; ++i) dl[i + 1] = v.d[i];
    const double inv = v.inv, invB = v.invB, invBB = invB * kB;
    const double invh = inv * 1e-7, invBh = invB * 1e-7, invBBh = invBB * 1e-7;
    Long k = qe - 2;
    double x[N + 2];  // x[i] = digit k + i of the working remainder
    for (int i = 0; i < N + 2; ++i) x[i] = r[k + i];
    // The estimate's top (x[N + 1] Base + x[N], exact) is carried from step
    // to step, so that a step's chain runs: the estimate, the split of q,
    // the subtraction at digit k + N - 1, the fold and this top.  The
    // estimate is top Base inv_B + (x[N - 1] inv_B + x[N - 2] inv): the
    // top's product is exact inside the fma, and the bracket, below 1e9 in
    // magnitude, is formed beside the chain; its roundings and that of
    // Base inv_B move q by under 0.02, as do those of Steps.
    double top = x[N + 1] * kB + x[N];
    Long steps = 0;
    for (;;) {
        const double low = std::fma(x[N - 1], invB, x[N - 2] * inv);
        const double lowh = std::fma(x[N - 1], invBh, x[N - 2] * invh);
        const double q = std::rint(std::fma(top, invBB, low));
        const double qh = std::rint(std::fma(top, invBBh, lowh));
        const double ql = std::fma(-qh, kB, q);
        qd[k] = q;
        // Digit k + i takes ql d[i] + qh d[i - 1] off (each partial result
        // an integer below 2^53, so exact in any order); the top two fold
        // into digit k + N - 1, which becomes the top of the next window.
        const double ab = std::fma(-qh, dl[N], top);
        double y[N];
#pragma GCC unroll 32
        for (int i = 0; i < N; ++i) y[i] = std::fma(-ql, dl[i + 1], std::fma(-qh, dl[i], x[i]));
        const double fold = std::fma(ab, kB, y[N - 1]);
        x[N + 1] = fold;
#pragma GCC unroll 32
        for (int i = N - 2; i >= 0; --i) x[i + 2] = y[i];
        top = std::fma(fold, kB, x[N]);
        if (++steps % kReleaseEvery == 0 || k < 2) {
            // The window's digits k ... k + N - 1 (the two above are zero)
            // release their carries, all at once as ReleaseWide does, or
            // exactly at the end.
            if (k < 2) {
                for (int i = 0; i < N; ++i) r[k + i] = x[i + 2];
                Release(r + k, N);
                if (stop.Check(qe - k, qe)) return false;
                break;
            }
            double cy[N];
#pragma GCC unroll 32
            for (int i = 0; i + 1 < N; ++i) cy[i] = std::floor(x[i + 2] * 1e-7);
            x[2] -= cy[0] * kB;
#pragma GCC unroll 32
            for (int i = 1; i + 1 < N; ++i) x[i + 2] = x[i + 2] - cy[i] * kB + cy[i - 1];
            x[N + 1] += cy[N - 2];
            top = x[N + 1] * kB + x[N];
            if (stop.Check(qe - k, qe)) return false;
        }
        k -= 2;
        x[1] = r[k + 1];
        x[0] = r[k];
    }
    return true;
}

// The steps by the register-resident kernel for divisors of up to
// kDivShortRegistersUpTo digits, by Steps above that.
template <int... Ns>
bool StepsBy(std::integer_sequence<int, Ns...>, double* r, double* qd, const Divisor& v, Long qe,
             Progress& stop, bool& done) {
    bool ok = true;
    done = ((v.dn == Ns + 2 ? (ok = StepsFixed<Ns + 2>(r, qd, v, qe, stop), true) : false) || ...);
    return ok;
}
bool RunSteps(double* r, double* qd, const Divisor& v, Long qe, double* cy, Progress& stop) {
    bool done = false;
    const bool ok = StepsBy(std::make_integer_sequence<int, kDivShortRegistersUpTo - 1>(), r, qd,
                            v, qe, stop, done);
    if (done) return ok;
    return Steps(r, qd, v, qe, cy, stop);
}

// The end of one division: the remainder r into [0, D) (at most one
// add-back or subtraction of D by the bound of the steps), the quotient
// moved to match, the quotient's pairs q[0, 2, ...] split into the digits
// q[0 .. qe), and the remainder's scale undone (r[0 .. dn) then holds the
// true remainder's digits).  Returns the count of add-backs and
// subtractions.
Long Settle(double* r, double* q, Long qe, const Divisor& v) {
    const Long dn = v.dn;
    const double* d = v.d;
    Long moved = 0;
    for (;;) {
        Release(r, dn);
        if (r[dn - 1] < 0) {
            for (Long i = 0; i < dn; ++i) r[i] += d[i];
            q[0] -= 1;
            ++moved;
            continue;
        }
        Long i = dn - 1;
        while (i > 0 && r[i] == d[i]) --i;
        if (r[i] < d[i]) break;
        for (Long j = 0; j < dn; ++j) r[j] -= d[j];
        q[0] += 1;
        ++moved;
    }
    // The quotient's pairs q (in (-B^2, B^2 + 1]) take their carries in
    // base B^2 and split into their two digits in one pass: each pair
    // passes its own carry (floor(x / B^2), -1, 0 or 1, at worst one off
    // near B^2) to the next, without a branch (q is negative about as often
    // as not), which leaves every pair in [-1, B^2] and its digits, the low
    // one in [0, B), the high one in [-1, B].  On the rare pair left out of
    // [0, B^2) the digits take their carries one by one.
    const double kB2 = kB * kB;
    double below = 0;
    bool out = false;
    for (Long i = 0; i < qe; i += 2) {
        const double x = q[i];
        const double c = std::floor(x * 1e-14);
        const double y = x - c * kB2 + below;
        below = c;
        out |= (y < 0) | (y >= kB2);
        double hi = std::floor(y * 1e-7);
        const double lo = y - hi * kB;
        hi += (lo >= kB ? 1.0 : 0.0) - (lo < 0 ? 1.0 : 0.0);
        q[i + 1] = hi;
        q[i] = y - hi * kB;
    }
    // The top pair's own carry (1 when its estimate was B^2 and a borrow
    // comes from below) is made up by the pass one by one.
    if (out || below != 0) {
        double carry = 0;
        for (Long i = 0; i < qe; ++i) {
            double x = q[i] + carry;
            carry = 0;
            if (x < 0 || x >= kB) {
                carry = x < 0 ? -1.0 : 1.0;
                x -= carry * kB;
            }
            q[i] = x;
        }
        below += carry;
    }
    KERNEL_ASSERT(below == 0);  // the quotient fits its qe positions
    // The remainder's scaling undone: digits of R f over f, from the top.
    const double f = v.f;
    double rem = 0;
    for (Long i = dn - 1; i >= 0; --i) {
        const double x = r[i] + rem * kB;
        double qq = std::floor(x / f);
        rem = x - qq * f;
        if (rem < 0) {
            qq -= 1;
            rem += f;
        } else if (rem >= f) {
            qq += 1;
            rem -= f;
        }
        r[i] = qq;
    }
    return moved;
}

}  // namespace

std::size_t kernel::DivShortScratch(Long un, Long dn) {
    return MakePlan(un, dn).words * sizeof(double);
}

bool kernel::DivShort(Mu1Digit* q, Mu1Digit* r, const Mu1Digit* u, Long un, const Mu1Digit* d,
                      Long dn, void* scratch, Progress& progress, Long& moved) {
    KERNEL_ASSERT(dn >= 2 && un >= dn && d[dn - 1] != 0);
    KERNEL_ASSERT(AreDigits(u, un) && AreDigits(d, dn));
    KERNEL_ASSERT(Apart(q, un - dn + 1, r, dn) && Apart(q, un - dn + 1, d, dn) &&
                  Apart(r, dn, d, dn));
    const Plan p = MakePlan(un, dn);
    const Long qn = un - dn + 1;
    moved = 0;

    // The divisor scaled by f = floor(Base / (top + 1)), which brings its
    // top digit to Base / 2 or more and keeps it at dn digits; the dividend
    // scaled by f as digit products below 5e13, without carries.  The zeros
    // below the divisor and the remainder let every step take the same five
    // digits in registers whatever dn is.
    double* s = static_cast<double*>(scratch);
    double* dp = s + 4;
    std::fill(s, dp, 0.0);
    Divisor v;
    v.dp = dp;
    v.d = dp + 1;
    v.dn = dn;
    v.f = std::floor(kB / (static_cast<double>(d[dn - 1]) + 1));
    {
        double cy = 0;
        dp[0] = 0;
        for (Long i = 0; i < dn; ++i) {
            const double x = d[i] * v.f + cy;
            cy = FloorBase(x);
            dp[i + 1] = x - cy * kB;
        }
        dp[dn + 1] = 0;
    }
    const double* dd = v.d;
    v.d1 = dd[dn - 1];
    v.d2 = dd[dn - 2];
    v.d3 = dd[dn - 3];
    v.d4 = dd[dn - 4];
    v.d5 = dd[dn - 5];
    double Dt = (v.d1 * kB + v.d2) * kB;
    if (dn >= 3) Dt += v.d3;
    if (dn >= 4) Dt += v.d4 / kB;
    v.inv = kB / Dt;
    v.invB = v.inv * kB;
    double* cy = dp + dn + 2;
    double* w = cy + dn + 4;
    std::fill(w - 4, w, 0.0);
    double* qd = w + p.rn;
    for (Long i = 0; i < un; ++i) w[i] = u[i] * v.f;
    std::fill(w + un, w + p.rn, 0.0);

    if (!RunSteps(w, qd, v, p.qe, cy, progress)) return false;
    moved = Settle(w, qd, p.qe, v);
    for (Long i = 0; i < qn; ++i) q[i] = static_cast<Mu1Digit>(qd[i]);
    for (Long i = 0; i < dn; ++i) r[i] = static_cast<Mu1Digit>(w[i]);
    return true;
}

// Q = U / D and R = U mod D for divisors of at least two digits, by
// kernel::DivShort.
//
// Contract: as IpDivSlow (U and R may be the same number; Q must differ
// from R and from D; Q and R are enlarged when too small; D is never
// written).  One-digit divisors and dividends shorter than the divisor go to
// IpDivSlow.  The kernel polls every eight steps and writes the
// "Integer Divide: " progress line.  After an operator abort, or when memory
// could not be had (MuErr set), Q and R are 0.
void IpDivShort(MultiSI& U, MultiSI& D, MultiSI& Q, MultiSI& R) {
    if (D.N < 2 || U.N < D.N) {
        IpDivSlow(U, D, Q, R);
        return;
    }
    const Sign us = U.S;
    const Sign ds = D.S;
    const Long un = U.N;
    const Long dn = D.N;
    const Long qn = un - dn + 1;
    auto fail = [&]() {
        Q.Clear();
        R.Clear();
    };
    Progress stop("Integer Divide: ");
    void* scratch = stop.AllocScratch(kernel::DivShortScratch(un, dn),
                                      "Integer Divide not enough memory, continuing...");
    if (scratch == nullptr) {
        fail();
        return;
    }
    // The results' storage before the work: U's digits are read before the
    // kernel writes Q or R, and a vector Q or R already has is kept.
    if (!internal::Reserve(Q, qn + 1) || !internal::Reserve(R, dn)) {
        Progress::Free(scratch);
        fail();
        return;
    }
    Long moved = 0;
    if (!kernel::DivShort(Q.V, R.V, U.V, un, D.V, dn, scratch, stop, moved)) {
        Progress::Free(scratch);
        fail();
        return;
    }
    Progress::Free(scratch);
    internal::g_corrections.shortDivision = moved;
    Q.N = qn;
    R.N = dn;
    Q.S = ((us != 0) != (ds != 0)) ? 1 : 0;
    R.S = us;
    Q.Norm();
    R.Norm();
}
