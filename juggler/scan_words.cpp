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

// A 256-bit number, least significant word first.
struct Wide {
    std::uint64_t w[4] = {0, 0, 0, 0};
};

// a * b, exact.
Wide Product(u128 a, u128 b) {
    const u128 p00 = u128{Low(a)} * Low(b), p01 = u128{Low(a)} * High(b);
    const u128 p10 = u128{High(a)} * Low(b), p11 = u128{High(a)} * High(b);
    Wide p;
    p.w[0] = Low(p00);
    const u128 mid = u128{High(p00)} + Low(p01) + Low(p10);
    p.w[1] = Low(mid);
    const u128 upper = u128{High(mid)} + High(p01) + High(p10) + Low(p11);
    p.w[2] = Low(upper);
    p.w[3] = High(upper) + High(p11);
    return p;
}

// x^3 into c and true when it is below 2^256.
bool Cube(u128 x, Wide& c) {
    if (High(x) >= (std::uint64_t{1} << 22)) return false;  // x >= 2^86
    const Wide sq = Product(x, x);                          // below 2^172: three words
    std::uint64_t out[5] = {0, 0, 0, 0, 0};
    const std::uint64_t b[2] = {Low(x), High(x)};
    for (int i = 0; i < 3; ++i) {
        std::uint64_t carry = 0;
        for (int j = 0; j < 2; ++j) {
            const u128 t = u128{sq.w[i]} * b[j] + out[i + j] + carry;
            out[i + j] = Low(t);
            carry = High(t);
        }
        out[i + 2] += carry;
    }
    if (out[4] != 0) return false;
    for (int i = 0; i < 4; ++i) c.w[i] = out[i];
    return true;
}

int Compare(const Wide& a, const Wide& b) {
    for (int i = 3; i >= 0; --i) {
        if (a.w[i] != b.w[i]) return a.w[i] < b.w[i] ? -1 : 1;
    }
    return 0;
}

double ToDouble(const Wide& a) {
    return ((static_cast<double>(a.w[3]) * kTwo64 + static_cast<double>(a.w[2])) * kTwo64 +
            static_cast<double>(a.w[1])) * kTwo64 + static_cast<double>(a.w[0]);
}

// a - b as a double, a and b below 2^256.
double Difference(const Wide& a, const Wide& b) {
    const bool negative = Compare(a, b) < 0;
    const Wide& big = negative ? b : a;
    const Wide& small = negative ? a : b;
    Wide d;
    std::uint64_t borrow = 0;
    for (int i = 0; i < 4; ++i) {
        const u128 t = u128{big.w[i]} - small.w[i] - borrow;
        d.w[i] = Low(t);
        borrow = High(t) != 0 ? 1 : 0;
    }
    const double m = ToDouble(d);
    return negative ? -m : m;
}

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

// a += b, a -= b for a small b (the sum stays below 2^256, the difference
// at or above zero).
void Add(Wide& a, u128 b) {
    u128 t = u128{a.w[0]} + Low(b);
    a.w[0] = Low(t);
    t = u128{a.w[1]} + High(b) + High(t);
    a.w[1] = Low(t);
    for (int i = 2; i < 4 && High(t) != 0; ++i) {
        t = u128{a.w[i]} + 1;
        a.w[i] = Low(t);
    }
}

void Subtract(Wide& a, u128 b) {
    u128 t = u128{a.w[0]} - Low(b);
    a.w[0] = Low(t);
    std::uint64_t borrow = High(t) != 0 ? 1 : 0;
    t = u128{a.w[1]} - High(b) - borrow;
    a.w[1] = Low(t);
    borrow = High(t) != 0 ? 1 : 0;
    for (int i = 2; i < 4 && borrow != 0; ++i) {
        borrow = a.w[i] == 0 ? 1 : 0;
        a.w[i] -= 1;
    }
}

// floor(sqrt(v)) of a 256-bit v, below 2^128.
u128 FloorRootWide(const Wide& v) {
    u128 r = FromDouble(std::sqrt(ToDouble(v)), kTop128);
    Wide sq = Product(r, r);
    // Each Newton step on the exact residual squares the relative error:
    // from the double's 2^-52 one step reaches a root off by a unit or two.
    for (int step = 0; step < 4 && r > 0; ++step) {
        const double delta = Difference(v, sq) / (2.0 * ToDouble(r));
        if (std::fabs(delta) < 2) break;
        r = Moved(r, delta, kTop128);
        sq = Product(r, r);
    }
    // (r - 1)^2 = r^2 - r - (r - 1) and (r + 1)^2 = r^2 + r + (r + 1),
    // each part below 2^128.
    while (Compare(sq, v) > 0) {
        Subtract(sq, r);
        Subtract(sq, r - 1);
        --r;
    }
    for (;;) {
        if (r == kTop128) break;
        Wide next = sq;
        Add(next, r);
        Add(next, r + 1);
        if (Compare(next, v) > 0) break;
        sq = next;
        ++r;
    }
    return r;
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
    Wide c;
    if (!Cube(x, c)) return false;
    r = FloorRootWide(c);
    return true;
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

}  // namespace scanword
