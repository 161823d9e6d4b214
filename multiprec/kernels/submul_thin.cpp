// u - e * d for a short factor e: exact column sums in doubles, subtracted
// from u and carried into digits in the same pass.
#include "submul_thin.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "crossovers.h"

namespace {

// A block of kL columns: one vector of doubles (the compiler lowers these
// types to the target's registers).
#if defined(__AVX512F__)
constexpr int kL = 8;
#elif defined(__AVX__)
constexpr int kL = 4;
#else
constexpr int kL = 2;
#endif
typedef double V __attribute__((vector_size(8 * kL)));
typedef float F __attribute__((vector_size(4 * kL)));

// The columns of d converted at a time, a multiple of four blocks.
constexpr Long kWindow = kSubMulThinWindow;
static_assert(kWindow % (4 * kL) == 0);

constexpr double kB = digits::kBase;
constexpr double kInvB = digits::kInvBase;
// (x + kRound) - kRound is x rounded to the nearest integer for |x| < 2^51.
constexpr double kRound = 6755399441055744.0;
// floor(y) is the integer nearest to y - kBelowHalf whenever y lies more
// than 2^-30 away from the next integer above and its error is under 2^-30.
constexpr double kBelowHalf = 0.5 - 0x1p-30;

inline V Nearest(V x) { return (x + kRound) - kRound; }

// floor(x) in P (a double or a 64-bit integer) for |x| < 2^53: the
// truncation to a 64-bit integer, one less for a negative x with a
// fraction.  The conversion is one instruction on every target, where
// std::floor can be a library call.
template <typename P>
inline P FloorToInt(double x) {
    const std::int64_t t = static_cast<std::int64_t>(x);
    return static_cast<P>(static_cast<double>(t) > x ? t - 1 : t);
}

inline V LoadDigits(const Mu1Digit* p) {
    F f;
    std::memcpy(&f, p, sizeof f);
    return __builtin_convertvector(f, V);
}

inline void StoreDigits(Mu1Digit* p, V v) {
    const F f = __builtin_convertvector(v, F);
    std::memcpy(p, &f, sizeof f);
}

// The values one column down: lane 0 from prev's top lane, the others from
// cur's lanes below them.
inline V FromBelow(V cur, V prev) {
#if defined(__AVX512F__)
    return __builtin_shufflevector(prev, cur, 7, 8, 9, 10, 11, 12, 13, 14);
#elif defined(__AVX__)
    return __builtin_shufflevector(prev, cur, 3, 4, 5, 6);
#else
    return __builtin_shufflevector(prev, cur, 1, 2);
#endif
}

// What one block of columns hands to the next: each pass's carries.
struct Carry {
    V h1{}, h2{};
};

// The digits of a block of columns from their exact sums acc, which lie in
// (-en (B - 1)^2, B) for en <= kSubMulThinUpTo (so |acc / B| < 2^51):
//   acc = h1 B + l1 with h1 the nearest integer to acc / B (its estimate by
//     the rounded reciprocal, within 10^-6 of it), so |l1| <= B / 2 + 1 and
//     -en B <= h1 <= 1;
//   v = l1 + h1 of the column below, -en B - B / 2 - 2 <= v <= B / 2 + 2;
//   v = h2 B + w0 with h2 = floor(v / B), taken as the integer nearest to
//     v / B - 1/2 + 2^-30: the rounded v / B is within 10^-12 of v / B, and
//     for an integer v = h B + m, 0 <= m < B, the shifted value lies in
//     h + [-1/2 + 2^-30, 1/2 - 10^-7 + 2^-30], so w0 lies in [0, B) and
//     -en - 1 <= h2 <= 0;
//   w = w0 + h2 of the column below, in [-en - 1, B).
// w is the digit except where it is below 0, which needs a small w0 meeting
// a borrow (about en times in B for random operands; never where the
// columns cancel exactly, as the top ones of a remainder do): the caller
// watches the extremes and then carries w once more.  Over
// a run of columns the value is kept: with h1, h2 of the run's top column k,
// sum acc_i B^i = sum w_i B^i + (h1 + h2) B^(k + 1).
inline V Release(V acc, Carry& c) {
    const V h1 = Nearest(acc * kInvB);
    const V v = (acc - h1 * kB) + FromBelow(h1, c.h1);
    const V h2 = Nearest(v * kInvB - kBelowHalf);
    const V w = (v - h2 * kB) + FromBelow(h2, c.h2);
    c = Carry{h1, h2};
    return w;
}

inline V Min(V a, V b) { return a < b ? a : b; }
inline V Max(V a, V b) { return a > b ? a : b; }

inline V Load(const double* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The columns of u - e d as they are released: e's digits as doubles, d's
// converted a window of kWindow columns at a time (z[k - w0] = d_k for the
// window's first column w0, for w0 - (en - 1) <= k < w0 + kWindow + kL, 0
// outside 0 <= k < dn: column k takes d_(k - j) for j = 0 ... en - 1, and
// a block at k reads up to k + kL - 1), the carries between blocks and the
// extremes of the digits written.  Column k holds u_k - sum_j e_j d_(k - j):
// every partial sum is an integer of magnitude below en (B - 1)^2 + B <
// 2^53, exact in a double.  The window stays in the first-level cache, so
// d is read once, as floats, and never stored as doubles in full.
struct Columns {
    const Mu1Digit* d;
    Long dn, un;
    double* z;  // the window, from its column w0 - (en - 1)
    Long w0 = 0;
    double ed[kSubMulThinUpTo];
    Long en;
    Carry c;
    V lo{}, hi{};

    Columns(const Mu1Digit* e, Long en, const Mu1Digit* d, Long dn, Long un, double* dd)
        : d(d), dn(dn), un(un), z(dd), en(en) {
        for (Long j = 0; j < en; ++j) ed[j] = e[j];
    }

    // The window from column w on, as far as the columns of u reach.
    void Slide(Long w) {
        w0 = w;
        const Long first = w - (en - 1);
        const Long n = std::min((en - 1) + kWindow + kL, un + kL - first);
        const Long from = first < 0 ? -first : 0;
        const Long to = std::clamp(dn - first, from, n);
        for (Long k = 0; k < from; ++k) z[k] = 0;
        for (Long k = from; k < to; ++k) z[k] = d[first + k];
        for (Long k = to; k < n; ++k) z[k] = 0;
    }

    // d_k in the window, for column k of the window's blocks.
    const double* At(Long k) const { return z + (en - 1) + (k - w0); }

    // a less the products of the kL columns from k on; two sums per
    // column (even and odd j) halve the chain of products.
    V Sums(Long k, V a) const {
        const double* p = At(k);
        V b{};
        Long j = 0;
        for (; j + 2 <= en; j += 2, p -= 2) {
            a -= ed[j] * Load(p);
            b -= ed[j + 1] * Load(p - 1);
        }
        if (j < en) a -= ed[j] * Load(p);
        return a + b;
    }

    // The digits of a block's sums, their extremes kept.
    V Digits(V sums) {
        const V w = Release(sums, c);
        lo = Min(lo, w);
        hi = Max(hi, w);
        return w;
    }
};

// Where the digits of the columns go: column k to at[k - from].
struct Out {
    Mu1Digit* at;
    Long from;
    Mu1Digit* operator()(Long k) const { return at + (k - from); }
};

// Four blocks of columns at a time from column i on, while they fit below
// `end` (in the window): their sums side by side, so that four chains of
// products overlap.  Returns the first column left.
Long FourBlocks(Columns& s, Out r, const Mu1Digit* u, Long i, Long end) {
    for (; i + 4 * kL <= end; i += 4 * kL) {
        V a0 = LoadDigits(u + i), a1 = LoadDigits(u + i + kL);
        V a2 = LoadDigits(u + i + 2 * kL), a3 = LoadDigits(u + i + 3 * kL);
        V b0{}, b1{}, b2{}, b3{};
        const double* p = s.At(i);
        Long j = 0;
        for (; j + 2 <= s.en; j += 2, p -= 2) {
            const double x = s.ed[j], y = s.ed[j + 1];
            a0 -= x * Load(p);
            a1 -= x * Load(p + kL);
            a2 -= x * Load(p + 2 * kL);
            a3 -= x * Load(p + 3 * kL);
            b0 -= y * Load(p - 1);
            b1 -= y * Load(p - 1 + kL);
            b2 -= y * Load(p - 1 + 2 * kL);
            b3 -= y * Load(p - 1 + 3 * kL);
        }
        if (j < s.en) {
            const double x = s.ed[j];
            a0 -= x * Load(p);
            a1 -= x * Load(p + kL);
            a2 -= x * Load(p + 2 * kL);
            a3 -= x * Load(p + 3 * kL);
        }
        const V w0 = Release(a0 + b0, s.c), w1 = Release(a1 + b1, s.c);
        const V w2 = Release(a2 + b2, s.c), w3 = Release(a3 + b3, s.c);
        s.lo = Min(Min(s.lo, Min(w0, w1)), Min(w2, w3));
        s.hi = Max(Max(s.hi, Max(w0, w1)), Max(w2, w3));
        Mu1Digit* o = r(i);
        StoreDigits(o, w0);
        StoreDigits(o + kL, w1);
        StoreDigits(o + 2 * kL, w2);
        StoreDigits(o + 3 * kL, w3);
    }
    return i;
}

// The whole blocks of columns from i on below `end`, the window slid over
// them.  Returns the first column left.
Long Blocks(Columns& s, Out r, const Mu1Digit* u, Long i, Long end) {
    while (i + kL <= end) {
        if (i >= s.w0 + kWindow) s.Slide(i);
        const Long stop = end < s.w0 + kWindow ? end : s.w0 + kWindow;
        i = FourBlocks(s, r, u, i, stop);
        for (; i + kL <= stop; i += kL) StoreDigits(r(i), s.Digits(s.Sums(i, LoadDigits(u + i))));
    }
    return i;
}

// The last block, partial, from column i < un on: lanes past un - 1 read u
// as zero, and their columns hold no product term; their values are not
// kept.  Returns the lane of column un - 1.
int PartialBlock(Columns& s, Out r, const Mu1Digit* u, Long i, Long un) {
    if (i >= s.w0 + kWindow) s.Slide(i);
    const int n = static_cast<int>(un - i);
    F f{};
    std::memcpy(&f, u + i, sizeof(Mu1Digit) * n);
    const V w = Release(s.Sums(i, __builtin_convertvector(f, V)), s.c);
    Mu1Digit* o = r(i);
    for (int k = 0; k < n; ++k) {
        s.lo[0] = w[k] < s.lo[0] ? w[k] : s.lo[0];
        s.hi[0] = w[k] > s.hi[0] ? w[k] : s.hi[0];
        o[k] = static_cast<Mu1Digit>(w[k]);
    }
    return n - 1;
}

// One more carry pass over the digits x[0 .. n) from the carry k1 in;
// returns the carry out.
int CarryPass(Mu1Digit* x, Long n, int k1) {
    for (Long k = 0; k < n; ++k) {
        int t = static_cast<int>(x[k]) + k1;
        k1 = t < 0 ? -1 : (t >= digits::kBaseInt ? 1 : 0);
        t -= k1 * digits::kBaseInt;
        x[k] = static_cast<Mu1Digit>(t);
    }
    return k1;
}

// The borrow out of the top of the columns, their digits in r[0 .. rn) and
// then in t[0 .. tn), column un - 1 in lane `top` of the last block.
// sum_(k < un) w_k B^k = u - e d - (h1 + h2) B^un, h1 and h2 of column
// un - 1.  When some w is below 0, the digits take one more carry pass
// (w + carry in [-en - 2, B), so one B at most), and its borrow out joins
// h1 + h2.
int Borrow(const Columns& s, Mu1Digit* r, Long rn, Mu1Digit* t, Long tn, int top) {
    double carry = s.c.h1[top] + s.c.h2[top];
    bool allDigits = true;
    for (int k = 0; k < kL; ++k) allDigits = allDigits && s.lo[k] >= 0 && s.hi[k] < kB;
    if (!allDigits) carry += CarryPass(t, tn, CarryPass(r, rn, 0));
    // |u - e d| < B^un: the digits hold it modulo B^un, and what is left
    // over is its sign, a carry of 0 or -1.
    KERNEL_ASSERT(carry == 0 || carry == -1);
    return carry != 0 ? 1 : 0;
}

}  // namespace

int kernel::SubMulThin(Mu1Digit* r, Long rn, const Mu1Digit* u, Long un, const Mu1Digit* e, Long en,
                       const Mu1Digit* d, Long dn, double* dd) {
    KERNEL_ASSERT(en >= 1 && en <= kSubMulThinUpTo && dn >= 1 && un >= en + dn - 1);
    KERNEL_ASSERT(rn <= un && un - rn < kSubMulThinUpTo);
    KERNEL_ASSERT(r == u || Apart(r, rn, u, un));
    KERNEL_ASSERT(Apart(r, rn, e, en) && Apart(r, rn, d, dn));
    KERNEL_ASSERT(AreDigits(u, un) && AreDigits(e, en) && AreDigits(d, dn));
    Columns s(e, en, d, dn, un, dd);
    s.Slide(0);
    // The whole blocks below rn straight into r, the columns from there on
    // into a tail, whose low part then goes to r.
    const Long split = rn - rn % kL;
    Long i = Blocks(s, Out{r, 0}, u, 0, split);
    Mu1Digit tail[kSubMulThinUpTo + 2 * kL];
    const Out t{tail, split};
    i = Blocks(s, t, u, i, un);
    const int top = i < un ? PartialBlock(s, t, u, i, un) : kL - 1;
    std::memcpy(r + split, tail, sizeof(Mu1Digit) * (rn - split));
    return Borrow(s, r, rn, tail + (rn - split), un - rn, top);
}

bool kernel::NotBelowProduct(const Mu1Digit* u, Long un, const Mu1Digit* e, Long en,
                             const Mu1Digit* d, Long dn) {
    KERNEL_ASSERT(en >= 1 && en <= kSubMulThinUpTo && dn >= 1 && un >= en + dn - 1);
    // With x the value of the columns from k up, over B^k, the columns below
    // add their share of u, in [0, B^k), and take their share of e d, in
    // [0, en (B - 1) B^k): u >= e d once x >= en (B - 1), u < e d once
    // x < 0.  Undecided, 0 <= x < en (B - 1), and the next x stays within
    // en B^2 + B in magnitude, far inside 64 bits.
    const std::int64_t decided = static_cast<std::int64_t>(en) * (digits::kBaseInt - 1);
    std::int64_t x = 0;
    for (Long k = un - 1; k >= 0; --k) {
        const Long jlo = k - (dn - 1) > 0 ? k - (dn - 1) : 0;
        const Long jhi = k < en - 1 ? k : en - 1;
        double col = 0;  // exact: at most en products below 1e14
        for (Long j = jlo; j <= jhi; ++j) col += static_cast<double>(e[j]) * d[k - j];
        x = x * digits::kBaseInt + static_cast<std::int64_t>(u[k]) - static_cast<std::int64_t>(col);
        if (x >= decided) return true;
        if (x < 0) return false;
    }
    return true;
}

namespace {

// The steps of DivTopSmall on positions of type P: 64-bit integers, or
// doubles where every position and fold stays an exact integer below 2^53
// (M + 1.1 B^2 < 2^53 for n <= kTopInDoublesUpTo).  r[0 .. 2n] holds u
// (r[2n] = 0) and dv[0 .. n] d; q[0 .. n) receives the quotient's digits,
// each possibly out of [0, B), and r the remainder, possibly a little out
// of [0, d).
template <class P>
void TopSteps(P* r, const P* dv, Long n, P* q) {
    constexpr P B = digits::kBaseInt;
    // d over B^(n - 1), to a relative 10^-14: d[n] >= 1 makes it >= B.
    const double dt = (dv[n] * kB + dv[n - 1]) + dv[n - 2] * kInvB;
    const double invDt = 1.0 / dt;
    // Step k (k = n - 1 ... 0) takes the window of positions k ... k + n
    // (nothing is left above k + n), of value W, whose exact quotient is
    // y = W / (d B^k).  Its digit q = floor(T / dt), T the value of the top
    // three positions over B^(k + n - 1), lies within 0.05 of floor(y):
    //   * the positions are kept below M = (n + 3) 1.1 B^2 in magnitude (see
    //     below), so T's terms stay below 1.2 10^21 and its roundings below
    //     3 10^5, under 0.03 units of q once divided by dt >= B;
    //   * the positions left out of T add under M / B^3 < 10^-5 to it, dt
    //     differs from d / B^(n - 1) by a relative 10^-14, and the roundings
    //     of dt, 1 / dt and T / dt move q by a relative 10^-15 (q < 1.1 B).
    // The step subtracts q d B^k without carries, which leaves the window's
    // value V in [-0.05, 1.05) d B^k: the next exact quotient lies in
    // (-0.05 B, 1.05 B), so |q| <= 1.05 B + 1 and |q d_i| < 1.06 B^2.  The
    // top two positions then hold (V - L) / B^(k + n - 1), L the value below
    // them (under M B^(k + n - 1) / (B - 1)), less than 1.1 B^2 in magnitude:
    // folded into the lower one, exactly (r[t] B is that less r[t - 1],
    // inside 64 bits).  A position holds a digit or a fold (below 1.1 B^2)
    // and takes at most n + 1 products: below M.  The digits q may lie out
    // of [0, B), and the last remainder a little out of [0, d): the exact
    // correction of SettleTop settles both.
    // The chain from one digit to the next runs through the top three
    // positions, kept in registers (x0 = r[t], x1 = r[t - 1], x2 = r[t - 2]);
    // the array takes the same updates off the chain.
    P x0 = r[2 * n - 1], x1 = r[2 * n - 2], x2 = r[2 * n - 3];
    for (Long k = n - 1; k >= 0; --k) {
        const Long t = k + n;
        const P below = t >= 3 ? r[t - 3] : 0;  // before this step's update
        const double T = (static_cast<double>(x0) * kB + static_cast<double>(x1)) +
                         static_cast<double>(x2) * kInvB;
        const P qk = FloorToInt<P>(T * invDt);
        for (Long i = 0; i <= n; ++i) r[k + i] -= qk * dv[i];
        const P top = (x1 - qk * dv[n - 1]) + (x0 - qk * dv[n]) * B;
        r[t - 1] = top;
        r[t] = 0;
        x0 = top;
        x1 = x2 - qk * dv[n - 2];
        x2 = n >= 3 ? below - qk * dv[n - 3] : below;
        q[k] = qk;
    }
}

// The remainder r[0 .. n) of TopSteps into [0, d): each step adds or takes
// d once and moves the quotient's lowest digit by one.  Its sign (and that
// of r - d) from the top: with |r_i| + d_i < m = M + B for every position,
// the positions below i add less than m / (B - 1) units of B^i.
template <class P>
void SettleTop(P* r, const P* dv, Long n, P* q) {
    const std::int64_t m = (n + 3) * 120000000000000LL;
    const std::int64_t decided = m / (digits::kBaseInt - 1) + 1;
    auto sign = [&](P minusD) {
        std::int64_t x = 0;  // below decided B + m < 2^62
        for (Long i = n; i >= 0; --i) {
            x = x * digits::kBaseInt + static_cast<std::int64_t>(r[i] - minusD * dv[i]);
            if (x >= decided) return 1;
            if (x <= -decided) return -1;
        }
        return x > 0 ? 1 : (x < 0 ? -1 : 0);
    };
    while (sign(0) < 0) {
        for (Long i = 0; i <= n; ++i) r[i] += dv[i];
        q[0] -= 1;
    }
    while (sign(1) >= 0) {
        for (Long i = 0; i <= n; ++i) r[i] -= dv[i];
        q[0] += 1;
    }
}

template <class P>
void TopSmall(const Mu1Digit* u, const Mu1Digit* d, Long n, Mu1Digit* e) {
    P r[2 * kSubMulThinUpTo + 2], dv[kSubMulThinUpTo + 1], q[kSubMulThinUpTo];
    for (Long i = 0; i < 2 * n; ++i) r[i] = static_cast<P>(u[i]);
    r[2 * n] = 0;
    for (Long i = 0; i <= n; ++i) dv[i] = static_cast<P>(d[i]);
    TopSteps(r, dv, n, q);
    SettleTop(r, dv, n, q);
    // The quotient's digits, carried: 0 <= E < B^n.
    constexpr std::int64_t Bi = digits::kBaseInt;
    std::int64_t c = 0;
    for (Long k = 0; k < n; ++k) {
        std::int64_t x = static_cast<std::int64_t>(q[k]) + c;
        c = 0;
        if (x < 0 || x >= Bi) [[unlikely]] {
            c = x >= 0 ? x / Bi : -((-x + Bi - 1) / Bi);
            x -= c * Bi;
        }
        e[k] = static_cast<Mu1Digit>(x);
    }
    KERNEL_ASSERT(c == 0);
}

}  // namespace

void kernel::DivTopSmall(const Mu1Digit* u, const Mu1Digit* d, Long n, Mu1Digit* e) {
    KERNEL_ASSERT(n >= 2 && n <= kSubMulThinUpTo && d[n] != 0);
    KERNEL_ASSERT(AreDigits(u, 2 * n) && AreDigits(d, n + 1));
    if (n <= kTopInDoublesUpTo) {
        TopSmall<double>(u, d, n, e);
    } else {
        TopSmall<std::int64_t>(u, d, n, e);
    }
}
