// u - e * d for a short factor e: exact column sums in doubles, subtracted
// from u and carried into digits in the same pass.
#include "submul_thin.h"

#include <cstdint>
#include <cstring>

namespace {

// Eight columns at a time (one AVX-512 vector, two AVX2 ones, or whatever
// the target has: the compiler lowers these types).
typedef double V8 __attribute__((vector_size(64)));
typedef float F8 __attribute__((vector_size(32)));
using M8 = decltype(V8{} < V8{});

constexpr double kB = digits::kBase;
constexpr double kInvB = digits::kInvBase;
// (x + kRound) - kRound is x rounded to the nearest integer for |x| < 2^51.
constexpr double kRound = 6755399441055744.0;

inline V8 Nearest(V8 x) { return (x + kRound) - kRound; }

inline V8 Load(const double* p) {
    V8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline V8 LoadDigits(const Mu1Digit* p) {
    F8 f;
    std::memcpy(&f, p, sizeof f);
    return __builtin_convertvector(f, V8);
}

inline void StoreDigits(Mu1Digit* p, V8 v) {
    const F8 f = __builtin_convertvector(v, F8);
    std::memcpy(p, &f, sizeof f);
}

// The values one column down: lane 0 from prev's lane 7, lanes 1 ... 7 from
// cur's lanes 0 ... 6.
inline V8 FromBelow(V8 cur, V8 prev) {
    return __builtin_shufflevector(prev, cur, 7, 8, 9, 10, 11, 12, 13, 14);
}

// What one block of eight columns hands to the next: each pass's carries.
struct Carry {
    V8 h1{}, h2{}, g{};
};

// The digits of eight columns from their exact sums acc, |acc| < 2^51.
//   acc = h1 B + l1 with h1 the nearest integer to acc / B (its estimate by
//     the rounded reciprocal), so |l1| <= B / 2 + 1 and |h1| <= |acc| / B + 1;
//   v = l1 + h1 of the column below; v = h2 B + l2 in the same way, so
//     |h2| <= |v| / B + 1, which is at most en + 2 for the column sums of
//     SubMulThin, and |l2| <= B / 2 + 1;
//   w = l2 + h2 of the column below lies in (-B / 2 - en - 4, B / 2 + en + 4):
//     a column with w < 0 takes B and lends 1 (g = -1), so the digit is
//     w - g B + g of the column below.
// That digit lies in [0, B) except when w = 0 meets a borrow: it is then
// -1, and the lanes where it is are returned for the caller to carry on.
// Over a run of columns the value is kept: with h1, h2 and g of the run's
// top column k, sum acc_i B^i = sum w_i B^i + (h1 + h2) B^(k + 1) and
// sum digit_i B^i = sum w_i B^i - g B^(k + 1).
inline M8 Release(V8 acc, Carry& c, V8& digit) {
    const V8 h1 = Nearest(acc * kInvB);
    const V8 v = (acc - h1 * kB) + FromBelow(h1, c.h1);
    const V8 h2 = Nearest(v * kInvB);
    const V8 w = (v - h2 * kB) + FromBelow(h2, c.h2);
    const V8 g = __builtin_convertvector(w < 0, V8);  // -1 where w borrows
    digit = w - g * kB + FromBelow(g, c.g);
    c = Carry{h1, h2, g};
    return digit < 0;
}

}  // namespace

int kernel::SubMulThin(Mu1Digit* r, const Mu1Digit* u, Long un, const Mu1Digit* e, Long en,
                       const Mu1Digit* d, Long dn, double* dd) {
    KERNEL_ASSERT(en >= 1 && en <= kSubMulThinUpTo && dn >= 1 && un >= en + dn - 1);
    KERNEL_ASSERT(r == u || Apart(r, un, u, un));
    KERNEL_ASSERT(Apart(r, un, e, en) && Apart(r, un, d, dn));
    KERNEL_ASSERT(AreDigits(u, un) && AreDigits(e, en) && AreDigits(d, dn));
    // dd[off + i] = d[i], zero for -(en - 1) <= i < 0 and dn <= i < dn + en + 8:
    // column k takes d[k - j] for j = 0 ... en - 1, and the last block of
    // eight columns reads up to k = un + 6 <= dn + en + 5.
    const Long off = en - 1;
    for (Long i = 0; i < off; ++i) dd[i] = 0;
    for (Long i = 0; i < dn; ++i) dd[off + i] = d[i];
    for (Long i = 0; i < en + 8; ++i) dd[off + dn + i] = 0;
    const double* dz = dd + off;
    double ed[kSubMulThinUpTo];
    for (Long j = 0; j < en; ++j) ed[j] = e[j];

    // Column k holds u_k - sum_j e_j d_(k - j): every partial sum is an
    // integer of magnitude below en (B - 1)^2 + B < 2^53, exact in a double.
    Carry c;
    M8 bad{};
    Long i = 0;
    for (; i + 32 <= un; i += 32) {
        V8 a0 = LoadDigits(u + i), a1 = LoadDigits(u + i + 8);
        V8 a2 = LoadDigits(u + i + 16), a3 = LoadDigits(u + i + 24);
        const double* p = dz + i;
        for (Long j = 0; j < en; ++j, --p) {
            const double x = ed[j];
            a0 -= x * Load(p);
            a1 -= x * Load(p + 8);
            a2 -= x * Load(p + 16);
            a3 -= x * Load(p + 24);
        }
        V8 digit;
        bad |= Release(a0, c, digit);
        StoreDigits(r + i, digit);
        bad |= Release(a1, c, digit);
        StoreDigits(r + i + 8, digit);
        bad |= Release(a2, c, digit);
        StoreDigits(r + i + 16, digit);
        bad |= Release(a3, c, digit);
        StoreDigits(r + i + 24, digit);
    }
    for (; i + 8 <= un; i += 8) {
        V8 a = LoadDigits(u + i);
        const double* p = dz + i;
        for (Long j = 0; j < en; ++j, --p) a -= ed[j] * Load(p);
        V8 digit;
        bad |= Release(a, c, digit);
        StoreDigits(r + i, digit);
    }
    int top = 7;  // the lane of column un - 1 in the last block
    if (i < un) {
        // The last block, partial: lanes past un - 1 read u as zero, and
        // their columns hold no product term; their digits are not kept.
        const int n = static_cast<int>(un - i);
        F8 f{};
        std::memcpy(&f, u + i, sizeof(Mu1Digit) * n);
        V8 a = __builtin_convertvector(f, V8);
        const double* p = dz + i;
        for (Long j = 0; j < en; ++j, --p) a -= ed[j] * Load(p);
        V8 digit;
        const V8 lane = {0, 1, 2, 3, 4, 5, 6, 7};
        bad |= Release(a, c, digit) & (lane < static_cast<double>(n));
        for (int k = 0; k < n; ++k) r[i + k] = static_cast<Mu1Digit>(digit[k]);
        top = n - 1;
    }

    // sum_(k < un) digit_k B^k = u - e d - (h1 + h2) B^un + g B^un, h1, h2
    // and g (as a borrow of 0 or 1) of column un - 1.  Digits of -1 take
    // their borrow here, a pass that random operands need about once in
    // Base^-1 blocks; its borrow out adds to g.
    double borrow = -c.g[top] - (c.h1[top] + c.h2[top]);
    bool any = false;
    for (int k = 0; k < 8; ++k) any |= bad[k] != 0;
    if (any) {
        int b = 0;
        for (Long k = 0; k < un; ++k) {
            int t = static_cast<int>(r[k]) - b;
            b = t < 0;
            if (b != 0) t += digits::kBaseInt;
            r[k] = static_cast<Mu1Digit>(t);
        }
        borrow += b;
    }
    // |u - e d| < B^un: the digits hold it modulo B^un, and what is left
    // over is its sign.
    KERNEL_ASSERT(borrow == 0 || borrow == 1);
    return borrow != 0 ? 1 : 0;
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
