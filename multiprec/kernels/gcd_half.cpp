// The half-gcd.  For a pair (a, b) of n digits, the Euclid steps of the
// leading halves a1 = a div B^p, b1 = b div B^p are found first (the same
// way, on numbers of half the length); their matrix M, of non-negative
// entries and determinant +-1, with (a1; b1) = M (a1'; b1'), is then
// applied to the full pair by products:
//
//     (a'; b') = M^-1 (a; b) = B^p (a1'; b1') + M^-1 (a0; b0),
//
// a0, b0 the low p digits.  |M^-1 (a0; b0)| stays below B^p times the
// largest entry of a column of M, so a' and b' are non-negative whenever
// a1' exceeds every entry of M's second column and b1' every entry of its
// first.  Every matrix this file hands up keeps that condition (the
// "margin"): a step that would break it is not taken, and a matrix found
// from the leading digits is dropped when the full pair does not keep it.
// So every pair formed is exact, non-negative and of the same gcd whatever
// the quotients; how far a call gets depends on them, not its correctness.
//
// One call on n digits: the leading ~n/2 digits reduced (to ~n/4), applied,
// one plain Euclid step, then the leading digits of what is left reduced
// again so that the pair ends near n/2 digits.  Below kHalfGcdBase digits
// the steps are Lehmer rounds (gcd_lehmer.h) on the pair with the matrix
// kept alongside.
#include "gcd_half.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "crossovers.h"
#include "digits.h"
#include "gcd_lehmer.h"
#include "mul_kernels.h"
#include "span_arith.h"

namespace {

using kernel::Progress;

// A non-negative number in a block of the context's scratch: d[0 .. n),
// normalised (the single digit 0 for zero), room for cap digits.
class Num {
public:
    explicit Num(Progress& progress) : progress_(&progress) {}
    ~Num() { Release(); }
    Num(Num&& o) noexcept : progress_(o.progress_), d(o.d), n(o.n), cap(o.cap) {
        o.d = nullptr;
        o.cap = 0;
    }
    Num& operator=(Num&& o) noexcept {
        std::swap(progress_, o.progress_);
        std::swap(d, o.d);
        std::swap(n, o.n);
        std::swap(cap, o.cap);
        return *this;
    }
    Num(const Num&) = delete;
    Num& operator=(const Num&) = delete;

    // Room for `digits` digits, the value kept.  False when the memory
    // cannot be had (reported by the context, which then stops).
    bool Room(Long digits) {
        if (digits <= cap) return true;
        auto* fresh = static_cast<Mu1Digit*>(
            progress_->AllocScratch(sizeof(Mu1Digit) * static_cast<std::size_t>(digits),
                                    "Not enough memory for the greatest common divisor"));
        if (fresh == nullptr) return false;
        if (d != nullptr) std::memcpy(fresh, d, sizeof(Mu1Digit) * static_cast<std::size_t>(n));
        Release();
        d = fresh;
        cap = digits;
        return true;
    }
    bool Set(std::uint32_t v) {
        if (!Room(2)) return false;
        d[0] = static_cast<Mu1Digit>(v % digits::kBaseInt);
        d[1] = static_cast<Mu1Digit>(v / digits::kBaseInt);
        n = d[1] != 0 ? 2 : 1;
        return true;
    }
    bool Copy(const Mu1Digit* x, Long xn, Long room) {
        if (!Room(std::max(xn, room))) return false;
        std::memcpy(d, x, sizeof(Mu1Digit) * static_cast<std::size_t>(xn));
        n = xn;
        return true;
    }
    bool Zero() const { return n == 1 && d[0] == 0; }
    Progress& Context() const { return *progress_; }

private:
    void Release() {
        if (d != nullptr) progress_->Free(d);
        d = nullptr;
        cap = 0;
    }
    Progress* progress_;

public:
    Mu1Digit* d = nullptr;
    Long n = 1;
    Long cap = 0;
};

// A read-only view of a normalised number.
struct Span {
    const Mu1Digit* d;
    Long n;
};

const Mu1Digit kZeroDigit = 0;

Span Of(const Num& x) { return Span{x.d, x.n}; }

// x div B^p and x mod B^p, normalised.
Span Top(Span x, Long p) { return x.n <= p ? Span{&kZeroDigit, 1} : Span{x.d + p, x.n - p}; }
Span Low(Span x, Long p) {
    const Long n = std::min(x.n, p);
    return n == 0 ? Span{&kZeroDigit, 1} : Span{x.d, kernel::Length(x.d, n)};
}

int Compare(const Num& x, const Num& y) { return kernel::Compare(x.d, x.n, y.d, y.n); }

}  // namespace

namespace {

// out = s x + t y for |s|, |t| < 2^31, a sum known to be non-negative;
// out is apart from x and y.  Each column s x_i + t y_i + k is exact in
// 64-bit integers (below 2^32 Base + a carry in magnitude).
bool LinCombUnsigned(Num& out, Span x, std::uint64_t s, Span y, std::uint64_t t);

bool LinComb(Num& out, Span x, std::int64_t s, Span y, std::int64_t t) {
    if (s >= 0 && t >= 0) return LinCombUnsigned(out, x, static_cast<std::uint64_t>(s), y, static_cast<std::uint64_t>(t));
    const Long n = std::max(x.n, y.n);
    if (!out.Room(n + 3)) return false;
    constexpr std::int64_t B = digits::kBaseInt;
    std::int64_t k = 0;
    for (Long i = 0; i < n; ++i) {
        const std::int64_t xi = i < x.n ? static_cast<std::int64_t>(x.d[i]) : 0;
        const std::int64_t yi = i < y.n ? static_cast<std::int64_t>(y.d[i]) : 0;
        const std::int64_t v = s * xi + t * yi + k;
        std::int64_t q = v / B;
        std::int64_t r = v - q * B;
        if (r < 0) {
            r += B;
            --q;
        }
        out.d[i] = static_cast<Mu1Digit>(r);
        k = q;
    }
    KERNEL_ASSERT(k >= 0);
    Long m = n;
    for (; k != 0; k /= B) out.d[m++] = static_cast<Mu1Digit>(k % B);
    out.n = kernel::Length(out.d, m);
    return true;
}

// LinComb for non-negative coefficients: the columns in unsigned 64-bit
// integers, the split by Base a product by a constant.
bool LinCombUnsigned(Num& out, Span x, std::uint64_t s, Span y, std::uint64_t t) {
    const Long n = std::max(x.n, y.n);
    if (!out.Room(n + 3)) return false;
    constexpr std::uint64_t B = digits::kBaseU64;
    std::uint64_t k = 0;
    for (Long i = 0; i < n; ++i) {
        const std::uint64_t xi = i < x.n ? static_cast<std::uint32_t>(x.d[i]) : 0;
        const std::uint64_t yi = i < y.n ? static_cast<std::uint32_t>(y.d[i]) : 0;
        const std::uint64_t v = s * xi + t * yi + k;
        k = v / B;
        out.d[i] = static_cast<Mu1Digit>(static_cast<std::uint32_t>(v - k * B));
    }
    Long m = n;
    for (; k != 0; k /= B) out.d[m++] = static_cast<Mu1Digit>(static_cast<std::uint32_t>(k % B));
    out.n = kernel::Length(out.d, m);
    return true;
}

// o0 = s0 x + t0 y and o1 = s1 x + t1 y for non-negative coefficients below
// 2^31, in one pass (two carry chains side by side); o0 and o1 apart from
// x, y and each other.  Each column is below 2^32 Base + a carry, exact in
// unsigned 64-bit integers, and the split by Base a product by a constant.
bool LinComb2(Num& o0, Num& o1, Span x, Span y, const std::uint64_t (&c)[2][2]) {
    const Long n = std::max(x.n, y.n);
    if (!o0.Room(n + 3) || !o1.Room(n + 3)) return false;
    constexpr std::uint64_t B = digits::kBaseU64;
    std::uint64_t k0 = 0, k1 = 0;
    for (Long i = 0; i < n; ++i) {
        const std::uint64_t xi = i < x.n ? static_cast<std::uint32_t>(x.d[i]) : 0;
        const std::uint64_t yi = i < y.n ? static_cast<std::uint32_t>(y.d[i]) : 0;
        const std::uint64_t v0 = c[0][0] * xi + c[0][1] * yi + k0;
        const std::uint64_t v1 = c[1][0] * xi + c[1][1] * yi + k1;
        k0 = v0 / B;
        k1 = v1 / B;
        o0.d[i] = static_cast<Mu1Digit>(static_cast<std::uint32_t>(v0 - k0 * B));
        o1.d[i] = static_cast<Mu1Digit>(static_cast<std::uint32_t>(v1 - k1 * B));
    }
    Long m0 = n, m1 = n;
    for (; k0 != 0; k0 /= B) o0.d[m0++] = static_cast<Mu1Digit>(static_cast<std::uint32_t>(k0 % B));
    for (; k1 != 0; k1 /= B) o1.d[m1++] = static_cast<Mu1Digit>(static_cast<std::uint32_t>(k1 % B));
    o0.n = kernel::Length(o0.d, m0);
    o1.n = kernel::Length(o1.d, m1);
    return true;
}

// out = x y through the product dispatcher; out apart from x and y.
bool MulNum(Num& out, Span x, Span y, Progress& progress) {
    const bool zero = (x.n == 1 && x.d[0] == 0) || (y.n == 1 && y.d[0] == 0);
    if (zero) return out.Set(0);
    if (!out.Room(x.n + y.n)) return false;
    const Long n = kernel::Mul(out.d, x.n + y.n, x.d, x.n, y.d, y.n, progress);
    if (n == 0) return false;
    out.n = n;
    return true;
}

}  // namespace

namespace {

// The matrix of a run of steps, (a; b) = M (a'; b'): entries m[i][j] >= 0,
// determinant det = +-1; `identity` while no step has been made.
struct Matrix {
    explicit Matrix(Progress& p) : m{{Num(p), Num(p)}, {Num(p), Num(p)}} {}
    bool SetIdentity() {
        identity = true;
        det = 1;
        return m[0][0].Set(1) && m[0][1].Set(0) && m[1][0].Set(0) && m[1][1].Set(1);
    }
    const Num& Max(int column) const {
        return Compare(m[0][column], m[1][column]) >= 0 ? m[0][column] : m[1][column];
    }
    Num m[2][2];
    int det = 1;
    bool identity = true;
};

// The margin (see the top of the file) of M for the pair (a, b).
bool Margin(const Matrix& M, const Num& a, const Num& b) {
    return M.identity || (Compare(a, M.Max(1)) > 0 && Compare(b, M.Max(0)) > 0);
}

// A pair between steps with the matrix of the steps made on it.
struct State {
    explicit State(Progress& p) : M(p), a(p), b(p), spare(p), r(p), t(p) {}
    bool Start(Span x, Span y) {
        const Long room = std::max(x.n, y.n) + 3;
        return M.SetIdentity() && a.Copy(x.d, x.n, room) && b.Copy(y.d, y.n, room);
    }
    Matrix M;
    Num a, b;
    bool changed = false;
    // Room the steps reuse, so that a step allocates only when a number
    // grows past the room it had.
    Matrix spare;
    Num r, t;
};

// C = A B.
bool MatrixProduct(const Matrix& A, const Matrix& B, Matrix& C, Progress& progress) {
    Num s(progress), t(progress);
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            if (!MulNum(s, Of(A.m[i][0]), Of(B.m[0][j]), progress) ||
                !MulNum(t, Of(A.m[i][1]), Of(B.m[1][j]), progress) ||
                !LinComb(C.m[i][j], Of(s), 1, Of(t), 1))
                return false;
        }
    }
    C.det = A.det * B.det;
    C.identity = false;
    return true;
}

// out = B^p top + sign (u x - v y), a sum known to be non-negative, sign
// +-1 (one row of M^-1 applied to the low digits).
bool LiftRow(Num& out, const Num& top, Long p, Span u, Span x, Span v, Span y, int sign,
             Progress& progress) {
    Num ux(progress), vy(progress);
    if (!MulNum(ux, u, x, progress) || !MulNum(vy, v, y, progress)) return false;
    const Long n = std::max({p + top.n, ux.n, vy.n}) + 2;
    if (!out.Room(n)) return false;
    std::fill(out.d, out.d + p, Mu1Digit(0));
    std::memcpy(out.d + p, top.d, sizeof(Mu1Digit) * static_cast<std::size_t>(top.n));
    bool neg = false;
    Long len = p + top.n;
    len = kernel::AddSigned(out.d, len, neg, ux.d, ux.n, sign < 0);
    len = kernel::AddSigned(out.d, len, neg, vy.d, vy.n, sign > 0);
    KERNEL_ASSERT(!neg);
    out.n = len;
    return true;
}

// (a'; b') = M^-1 (x; y) for the pair x, y whose digits from p on gave the
// reduced pair (h.a, h.b) under h.M:  M^-1 = det (m11, -m01; -m10, m00).
bool Lift(const State& h, Span x, Span y, Long p, Num& a, Num& b, Progress& progress) {
    const Span x0 = Low(x, p), y0 = Low(y, p);
    const Matrix& M = h.M;
    return LiftRow(a, h.a, p, Of(M.m[1][1]), x0, Of(M.m[0][1]), y0, M.det, progress) &&
           LiftRow(b, h.b, p, Of(M.m[0][0]), y0, Of(M.m[1][0]), x0, M.det, progress);
}

}  // namespace

namespace {

enum class Step { kMade, kNone, kFailed };

// The leading digits of x from digit `from` on, as an integer (at most
// three digits: from >= x.n - 3 or from = 0 for x below Base^3).
unsigned __int128 Leading(const Num& x, Long from) {
    unsigned __int128 v = 0;
    for (Long i = x.n - 1; i >= from; --i) v = v * digits::kBaseU64 + static_cast<std::uint64_t>(x.d[i]);
    return v;
}

// q = a div b and r = a mod b (b not zero) when the quotient is short
// (below kStepQuotientLimit): kNone for a longer one.  The estimate from the
// leading digits is never too large; the remainder then takes the rest.
Step ShortQuotient(const Num& a, const Num& b, Num& r, Num& t, std::uint64_t& q) {
    if (a.n >= b.n + 2) return Step::kNone;
    q = 0;
    if (a.n >= b.n) {
        const Long from = std::max<Long>(0, a.n - 3);
        const unsigned __int128 ta = Leading(a, from);
        const unsigned __int128 tb = b.n > from ? Leading(b, from) : 0;
        const unsigned __int128 e = from > 0 ? ta / (tb + 1) : ta / tb;
        if (e >= kStepQuotientLimit) return Step::kNone;
        q = static_cast<std::uint64_t>(e);
    }
    if (!LinComb(r, Of(a), 1, Of(b), -static_cast<std::int64_t>(q))) return Step::kFailed;
    while (Compare(r, b) >= 0) {
        if (++q >= kStepQuotientLimit) return Step::kNone;
        if (!LinComb(t, Of(r), 1, Of(b), -1)) return Step::kFailed;
        std::swap(r, t);
    }
    return Step::kMade;
}

// One Euclid step (a, b) -> (b, a - q b) on the state, the matrix times
// (q 1; 1 0): its new first column q c0 + c1, its second the old first.
// kNone, with nothing changed, when b is zero, the quotient long, or the
// step would break the margin.
Step SingleStep(State& s) {
    if (s.b.Zero()) return Step::kNone;
    Num& r = s.r;
    std::uint64_t q = 0;
    const Step found = ShortQuotient(s.a, s.b, r, s.t, q);
    if (found != Step::kMade) return found;
    Matrix& M = s.M;
    const auto qi = static_cast<std::int64_t>(q);
    Num& c0 = s.spare.m[0][0];
    Num& c1 = s.spare.m[1][0];
    if (!LinComb(c0, Of(M.m[0][0]), qi, Of(M.m[0][1]), 1) ||
        !LinComb(c1, Of(M.m[1][0]), qi, Of(M.m[1][1]), 1))
        return Step::kFailed;
    const Num& first = Compare(c0, c1) >= 0 ? c0 : c1;
    if (Compare(s.b, M.Max(0)) <= 0 || Compare(r, first) <= 0) return Step::kNone;
    M.m[0][1] = std::move(M.m[0][0]);
    M.m[1][1] = std::move(M.m[1][0]);
    M.m[0][0] = std::move(c0);
    M.m[1][0] = std::move(c1);
    M.det = -M.det;
    M.identity = false;
    s.a = std::move(s.b);
    s.b = std::move(r);
    s.changed = true;
    return Step::kMade;
}

}  // namespace

namespace {

// The inverse of a round's cofactors T = (A B; C D), as the non-negative
// matrix of its steps: (|D| |B|; |C| |A|).
struct Steps {
    std::uint64_t t[2][2];
};

Steps StepsOf(const kernel::Cofactors& c) {
    auto abs = [](std::int64_t v) { return static_cast<std::uint64_t>(v < 0 ? -v : v); };
    return Steps{{{abs(c.D), abs(c.B)}, {abs(c.C), abs(c.A)}}};
}

// M T^-1 into N (row i: m_i0 t_0j + m_i1 t_1j).
bool TimesSteps(const Matrix& M, const Steps& t, Matrix& N) {
    const std::uint64_t c[2][2] = {{t.t[0][0], t.t[1][0]}, {t.t[0][1], t.t[1][1]}};
    for (int i = 0; i < 2; ++i) {
        if (!LinComb2(N.m[i][0], N.m[i][1], Of(M.m[i][0]), Of(M.m[i][1]), c)) return false;
    }
    return true;
}

// (a; b) = T^-1 (a; b): the pair before a round, formed again.
bool Undo(State& s, const Steps& t) {
    const std::uint64_t c[2][2] = {{t.t[0][0], t.t[0][1]}, {t.t[1][0], t.t[1][1]}};
    if (!LinComb2(s.r, s.t, Of(s.a), Of(s.b), c)) return false;
    std::swap(s.a, s.r);
    std::swap(s.b, s.t);
    return true;
}

// One Lehmer round on the state (a of at least three digits, b no longer):
// kNone when the leading digits settle no step, or when the round would
// break the margin (then `overshot`, the pair as before).
Step LehmerRound(State& s, bool& overshot) {
    const Long n = s.a.n;
    if (!s.b.Room(n)) return Step::kFailed;
    std::fill(s.b.d + s.b.n, s.b.d + n, Mu1Digit(0));
    const kernel::Cofactors c = kernel::LehmerCofactors(s.a.d, s.b.d, n);
    if (c.steps == 0) return Step::kNone;
    kernel::LehmerCombine(s.a.d, s.b.d, n, c);
    s.a.n = kernel::Length(s.a.d, n);
    s.b.n = kernel::Length(s.b.d, n);
    const Steps t = StepsOf(c);
    Matrix& N = s.spare;
    if (!TimesSteps(s.M, t, N)) return Step::kFailed;
    N.identity = false;
    N.det = (c.steps & 1) != 0 ? -s.M.det : s.M.det;
    if (!Margin(N, s.a, s.b)) {
        overshot = true;
        return Undo(s, t) ? Step::kNone : Step::kFailed;
    }
    std::swap(s.M, N);
    s.changed = true;
    return Step::kMade;
}

// The steps on a short pair: Lehmer rounds while they keep the margin,
// then single steps up to it.  False after a stop or a failed allocation.
bool BaseCase(Span x, Span y, State& s) {
    if (!s.Start(x, y)) return false;
    Progress& progress = s.a.Context();
    bool rounds = true;
    for (;;) {
        if (progress.Poll()) return false;
        if (s.b.Zero()) return true;
        Step step = Step::kNone;
        if (rounds && s.a.n >= 3 && s.b.n <= s.a.n) {
            bool overshot = false;
            step = LehmerRound(s, overshot);
            if (overshot) rounds = false;
        }
        if (step == Step::kNone) step = SingleStep(s);
        if (step == Step::kFailed) return false;
        if (step == Step::kNone) return true;
    }
}

}  // namespace

namespace {

bool HalfGcd(Span x, Span y, bool wantMatrix, State& s);

// The first half of a call on n digits: the steps of the leading n - p
// digits (p = ceil(n / 2)), applied to the whole pair, or the pair as it is
// when the full pair does not keep their margin.
bool FirstHalf(Span x, Span y, Long p, State& s) {
    Progress& progress = s.a.Context();
    State h(progress);
    if (!HalfGcd(Top(x, p), Top(y, p), true, h)) return false;
    if (h.M.identity) return s.Start(x, y);
    if (!Lift(h, x, y, p, s.a, s.b, progress)) return false;
    if (!Margin(h.M, s.a, s.b)) return s.Start(x, y);
    s.M = std::move(h.M);
    s.changed = true;
    return true;
}

// The second half: the steps of the leading digits of the state's pair
// (of l digits, down towards `goal` digits: the leading 2 (l - goal)
// digits), applied to the pair and its matrix; kept only when the product
// keeps the margin (or no matrix is wanted).
bool SecondHalf(State& s, Long goal, bool wantMatrix) {
    Progress& progress = s.a.Context();
    const Long l = s.a.n;
    const Long p = std::max<Long>(0, 2 * goal - l);
    State h(progress);
    if (!HalfGcd(Top(Of(s.a), p), Top(Of(s.b), p), true, h)) return false;
    if (h.M.identity) return true;
    Num a(progress), b(progress);
    if (!Lift(h, Of(s.a), Of(s.b), p, a, b, progress)) return false;
    if (wantMatrix) {
        Matrix N(progress);
        if (!MatrixProduct(s.M, h.M, N, progress)) return false;
        if (!Margin(N, a, b)) return true;
        s.M = std::move(N);
    }
    s.a = std::move(a);
    s.b = std::move(b);
    s.changed = true;
    return true;
}

// The steps on the pair (x, y) of n digits (normalised; either may be
// zero) down to about n / 2 + 1 digits, in s (its matrix valid when
// wantMatrix).  False after a stop or a failed allocation.
bool HalfGcd(Span x, Span y, bool wantMatrix, State& s) {
    const Long n = std::max(x.n, y.n);
    if (n < kHalfGcdBase) return BaseCase(x, y, s);
    const Long p = (n + 1) / 2;
    if (!FirstHalf(x, y, p, s)) return false;
    const Long goal = p + 1;
    if (s.b.Zero() || s.b.n <= goal) return true;
    const Step step = SingleStep(s);
    if (step == Step::kFailed) return false;
    if (step == Step::kNone || s.b.Zero() || s.a.n <= goal) return true;
    return SecondHalf(s, goal, wantMatrix);
}

}  // namespace

kernel::HalfGcdResult kernel::HalfGcdReduce(Mu1Digit* x, Long& xn, Mu1Digit* y, Long& yn,
                                            Progress& progress) {
    KERNEL_ASSERT(Apart(x, xn, y, yn));
    State s(progress);
    if (!HalfGcd(Span{x, xn}, Span{y, yn}, false, s)) return HalfGcdResult::kStopped;
    if (!s.changed) return HalfGcdResult::kUnchanged;
    KERNEL_ASSERT(s.a.n <= std::max(xn, yn) && s.b.n <= std::max(xn, yn));
    std::memcpy(x, s.a.d, sizeof(Mu1Digit) * static_cast<std::size_t>(s.a.n));
    std::memcpy(y, s.b.d, sizeof(Mu1Digit) * static_cast<std::size_t>(s.b.n));
    xn = s.a.n;
    yn = s.b.n;
    return HalfGcdResult::kReduced;
}
