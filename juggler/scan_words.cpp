// The juggler step on machine integers.  Each root starts from a floating
// estimate, is refined by Newton steps taken on the exact residual v - r^2
// (converted to a double only to scale the correction), and is then settled
// by the exact test r^2 <= v < (r + 1)^2, moving r by one while it fails.

#include "scan_words.h"

#include <cmath>

namespace scanword {

namespace {

constexpr std::uint64_t kTop64 = ~std::uint64_t{0};
constexpr u128 kTop128 = ~u128{0};
constexpr double kTwo64 = 18446744073709551616.0;

std::uint64_t Low(u128 v) { return static_cast<std::uint64_t>(v); }
std::uint64_t High(u128 v) { return static_cast<std::uint64_t>(v >> 64); }

// A double as an integer (truncated toward zero), 0 for a negative one and
// Top from Top on; in two 64-bit halves, each converted exactly.
u128 FromDouble(double d, u128 Top) {
    if (!(d > 0)) return 0;
    if (d >= kTwo64 * kTwo64) return Top;
    const double high = std::floor(d / kTwo64);  // exact: a power of two divides
    const u128 v = (u128{static_cast<std::uint64_t>(high)} << 64) | static_cast<std::uint64_t>(d - high * kTwo64);
    return v > Top ? Top : v;
}

double ToDouble(u128 v) { return static_cast<double>(High(v)) * kTwo64 + static_cast<double>(Low(v)); }

// r moved by delta units (rounded toward zero), clamped to [0, Top].
u128 Moved(u128 r, double delta, u128 Top) {
    if (delta >= 0) {
        const u128 up = FromDouble(delta, Top);
        return Top - r < up ? Top : r + up;
    }
    const u128 down = FromDouble(-delta, Top);
    return r < down ? 0 : r - down;
}

// A number of K 64-bit words, least significant first.
template <int K>
struct Num {
    std::uint64_t w[K] = {};
};

Num<2> Words(u128 v) { return {{Low(v), High(v)}}; }

template <int A, int B>
Num<A + B> Mul(const Num<A>& a, const Num<B>& b) {
    Num<A + B> p;
    for (int i = 0; i < A; ++i) {
        std::uint64_t carry = 0;
        for (int j = 0; j < B; ++j) {
            const u128 t = u128{a.w[i]} * b.w[j] + p.w[i + j] + carry;
            p.w[i + j] = Low(t);
            carry = High(t);
        }
        p.w[i + B] = carry;
    }
    return p;
}

template <int K>
int Compare(const Num<K>& a, const Num<K>& b) {
    for (int i = K - 1; i >= 0; --i) {
        if (a.w[i] != b.w[i]) return a.w[i] < b.w[i] ? -1 : 1;
    }
    return 0;
}

template <int K>
bool IsZero(const Num<K>& a) {
    for (int i = 0; i < K; ++i)
        if (a.w[i] != 0) return false;
    return true;
}

template <int K>
double ToDouble(const Num<K>& a) {
    double d = 0;
    for (int i = K - 1; i >= 0; --i) d = d * kTwo64 + static_cast<double>(a.w[i]);
    return d;
}

// a += b (b of at most K words), the carry out of a returned.
template <int K, int L>
std::uint64_t Add(Num<K>& a, const Num<L>& b) {
    std::uint64_t carry = 0;
    for (int i = 0; i < K; ++i) {
        const u128 t = u128{a.w[i]} + (i < L ? b.w[i] : 0) + carry;
        a.w[i] = Low(t);
        carry = High(t);
    }
    return carry;
}

// a -= b (b of at most K words), the borrow out of a returned.
template <int K, int L>
std::uint64_t Subtract(Num<K>& a, const Num<L>& b) {
    std::uint64_t borrow = 0;
    for (int i = 0; i < K; ++i) {
        const u128 t = u128{a.w[i]} - (i < L ? b.w[i] : 0) - borrow;
        a.w[i] = Low(t);
        borrow = High(t) != 0 ? 1 : 0;
    }
    return borrow;
}

// a - b as a double.
template <int K>
double Difference(const Num<K>& a, const Num<K>& b) {
    const bool negative = Compare(a, b) < 0;
    Num<K> d = negative ? b : a;
    Subtract(d, negative ? a : b);
    const double m = ToDouble(d);
    return negative ? -m : m;
}

template <int K>
Num<K> Top() {
    Num<K> t;
    for (int i = 0; i < K; ++i) t.w[i] = kTop64;
    return t;
}

// A double as an integer (truncated toward zero), 0 for one below 1 and
// Top from 2^(64 K) on.  Its 53 significant bits are placed exactly.
template <int K>
Num<K> FromDouble(double d) {
    Num<K> v;
    if (!(d >= 1)) return v;
    int e = 0;
    const double m = std::frexp(d, &e);  // d = m 2^e, 1/2 <= m < 1
    if (e > 64 * K) return Top<K>();
    const auto mant = static_cast<std::uint64_t>(std::ldexp(m, 64));
    const int shift = e - 64;  // d = mant 2^shift
    if (shift <= 0) {
        v.w[0] = mant >> -shift;
        return v;
    }
    const int word = shift / 64, bit = shift % 64;
    v.w[word] = mant << bit;
    if (bit != 0) v.w[word + 1] = mant >> (64 - bit);  // word + 1 < K: e <= 64 K
    return v;
}

// r moved by delta units (rounded toward zero), clamped to [0, Top].
template <int K>
Num<K> Moved(Num<K> r, double delta) {
    if (delta >= 0) return Add(r, FromDouble<K>(delta)) != 0 ? Top<K>() : r;
    return Subtract(r, FromDouble<K>(-delta)) != 0 ? Num<K>{} : r;
}

// floor(sqrt(v)) of a number of 2K words, of K words.
template <int K>
Num<K> FloorRootOf(const Num<2 * K>& v) {
    Num<K> r = FromDouble<K>(std::sqrt(ToDouble(v)));
    Num<2 * K> sq = Mul(r, r);
    // Each Newton step on the exact residual gains the 52 bits of the
    // double that scales it: from the double's estimate a few steps reach
    // a root off by a unit or two.
    for (int step = 0; step < 8 && !IsZero(r); ++step) {
        const double delta = Difference(v, sq) / (2.0 * ToDouble(r));
        if (std::fabs(delta) < 2) break;
        r = Moved(r, delta);
        sq = Mul(r, r);
    }
    // (r - 1)^2 = r^2 - r - (r - 1) and (r + 1)^2 = r^2 + r + (r + 1).
    const Num<1> one = {{1}};
    while (Compare(sq, v) > 0) {
        Subtract(sq, r);
        Subtract(r, one);
        Subtract(sq, r);
    }
    while (Compare(r, Top<K>()) != 0) {
        Num<2 * K> next = sq;
        Num<K> up = r;
        Add(up, one);
        Add(next, r);
        Add(next, up);
        if (Compare(next, v) > 0) break;
        sq = next;
        r = up;
    }
    return r;
}

// x^3 in four words and true when it is below 2^256.
bool Cube(u128 x, Num<4>& c) {
    if (High(x) >= (std::uint64_t{1} << 22)) return false;  // x >= 2^86
    const Num<4> sq = Mul(Words(x), Words(x));             // below 2^172: three words
    const Num<5> cube = Mul(Num<3>{{sq.w[0], sq.w[1], sq.w[2]}}, Words(x));
    if (cube.w[4] != 0) return false;
    for (int i = 0; i < 4; ++i) c.w[i] = cube.w[i];
    return true;
}

// A term's words, K of them (the term below 2^(64 K)).
template <int K>
Num<K> Words(const Term& t) {
    const std::uint64_t all[5] = {Low(t.low), High(t.low), t.high[0], t.high[1], t.high[2]};
    Num<K> v;
    for (int i = 0; i < K && i < 5; ++i) v.w[i] = all[i];
    return v;
}

// A number below 2^320 as a term.
template <int K>
Term TermOf(const Num<K>& v) {
    std::uint64_t all[5] = {0, 0, 0, 0, 0};
    for (int i = 0; i < K && i < 5; ++i) all[i] = v.w[i];
    Term t;
    t.low = (u128{all[1]} << 64) | all[0];
    for (int i = 0; i < 3; ++i) t.high[i] = all[2 + i];
    return t;
}

// v / d into v, the remainder returned.
template <int K>
std::uint64_t DivideSmall(Num<K>& v, std::uint64_t d) {
    u128 rem = 0;
    for (int i = K - 1; i >= 0; --i) {
        const u128 cur = (rem << 64) | v.w[i];
        v.w[i] = static_cast<std::uint64_t>(cur / d);
        rem = cur % d;
    }
    return static_cast<std::uint64_t>(rem);
}

}  // namespace

std::uint64_t FloorRoot(std::uint64_t x) {
    std::uint64_t r = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(x)));
    if (r > 0xFFFFFFFFu) r = 0xFFFFFFFFu;
    while (r * r > x) --r;
    while (r < 0xFFFFFFFFu && (r + 1) * (r + 1) <= x) ++r;
    return r;
}

std::uint64_t FloorRoot(u128 x) {
    if (High(x) == 0) return FloorRoot(Low(x));
    u128 r = FromDouble(std::sqrt(ToDouble(x)), kTop64);
    // One Newton step on the exact residual: the double's error of up to
    // 2^12 units becomes less than one.
    u128 sq = r * r;
    const double residual = sq > x ? -ToDouble(sq - x) : ToDouble(x - sq);
    r = Moved(r, residual / (2.0 * ToDouble(r)), kTop64);
    sq = r * r;
    while (sq > x) {
        sq -= 2 * r - 1;
        --r;
    }
    while (r < kTop64 && sq + 2 * r + 1 <= x) {
        sq += 2 * r + 1;
        ++r;
    }
    return static_cast<std::uint64_t>(r);
}

bool UpStep(u128 x, u128& r) {
    if (High(x) == 0 && Low(x) < (std::uint64_t{1} << 42)) {
        r = FloorRoot(x * x * x);  // x^3 below 2^126
        return true;
    }
    Num<4> c;
    if (!Cube(x, c)) return false;
    const Num<2> root = FloorRootOf<2>(c);
    r = (u128{root.w[1]} << 64) | root.w[0];
    return true;
}

Term UpStepWide(const Term& x) {
    if (x.Narrow()) {
        u128 r = 0;
        if (UpStep(x.low, r)) return {r};
        return TermOf(FloorRootOf<3>(Mul(Mul(Words(x.low), Words(x.low)), Words(x.low))));
    }
    const Num<3> v = Words<3>(x);
    const Num<9> cube = Mul(Mul(v, v), v);
    Num<10> padded;
    for (int i = 0; i < 9; ++i) padded.w[i] = cube.w[i];
    return TermOf(FloorRootOf<5>(padded));
}

Term FloorRoot(const Term& x) {
    if (x.Narrow()) return {FloorRoot(x.low)};
    if (x.high[2] == 0) return TermOf(FloorRootOf<2>(Words<4>(x)));
    return TermOf(FloorRootOf<3>(Words<6>(x)));
}

int DecimalDigits(u128 v) {
    // Powers of ten up to 10^38, the largest below 2^128.
    static const auto powers = [] {
        struct Table {
            u128 p[39];
        } t;
        t.p[0] = 1;
        for (int k = 1; k < 39; ++k) t.p[k] = t.p[k - 1] * 10;
        return t;
    }();
    int d = 1;
    while (d < 39 && v >= powers.p[d]) ++d;
    return d;
}

int BaseDigits(u128 v, std::uint32_t digits[6]) {
    int n = 0;
    do {
        digits[n++] = static_cast<std::uint32_t>(v % 10000000u);
        v /= 10000000u;
    } while (v != 0);
    return n;
}

bool FromBaseDigits(const float* d, long n, u128& v) {
    if (n > 6) return false;
    u128 acc = 0;
    for (long i = n - 1; i >= 0; --i) {
        if (acc > (kTop128 - static_cast<std::uint32_t>(d[i])) / 10000000u) return false;
        acc = acc * 10000000u + static_cast<std::uint32_t>(d[i]);
    }
    v = acc;
    return true;
}


int DecimalDigits(const Term& v) {
    // A number of 2^128 or more (above 10^38) has 19 digits more than its
    // quotient by 10^19.
    Num<5> q = Words<5>(v);
    int d = 0;
    while ((q.w[2] | q.w[3] | q.w[4]) != 0) {
        DivideSmall(q, 10000000000000000000u);
        d += 19;
    }
    return d + DecimalDigits(TermOf(q).low);
}

int BaseDigits(const Term& v, std::uint32_t digits[14]) {
    if (v.Narrow()) return BaseDigits(v.low, digits);
    Num<5> q = Words<5>(v);
    int n = 0;
    do {
        digits[n++] = static_cast<std::uint32_t>(DivideSmall(q, 10000000u));
    } while (!IsZero(q));
    return n;
}

bool FromBaseDigits(const float* d, long n, Term& v) {
    if (n > 14) return false;
    Num<5> acc;
    for (long i = n - 1; i >= 0; --i) {
        std::uint64_t carry = static_cast<std::uint32_t>(d[i]);
        for (int k = 0; k < 5; ++k) {
            const u128 t = u128{acc.w[k]} * 10000000u + carry;
            acc.w[k] = Low(t);
            carry = High(t);
        }
        if (carry != 0) return false;
    }
    v = TermOf(acc);
    return true;
}

}  // namespace scanword
