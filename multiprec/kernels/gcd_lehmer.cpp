// Lehmer's gcd steps on digit spans: the Euclid steps are first made on the
// leading 62 bits of the two numbers, with single-precision cofactors, for
// as long as the leading bits settle each quotient; one pass over the full
// numbers then applies them all.  A round covers about 18 Euclid steps.
#include "gcd_lehmer.h"

#include <cmath>

#include "crossovers.h"
#include "digits.h"
#include "kernels.h"
#include "lanes.h"
#include "span_arith.h"

namespace {

// The top three digits of x[0 .. n) as one integer (below 10^21).
unsigned __int128 Top3(const Mu1Digit* x, Long n) {
    const unsigned __int128 B = digits::kBaseU64;
    return (static_cast<unsigned __int128>(static_cast<std::uint64_t>(x[n - 1])) * B +
            static_cast<std::uint64_t>(x[n - 2])) *
               B +
           static_cast<std::uint64_t>(x[n - 3]);
}

int BitLength(unsigned __int128 v) {
    const auto high = static_cast<std::uint64_t>(v >> 64), low = static_cast<std::uint64_t>(v);
    if (high != 0) return 128 - __builtin_clzll(high);
    return low != 0 ? 64 - __builtin_clzll(low) : 0;
}

}  // namespace

kernel::Cofactors kernel::LehmerCofactors(const Mu1Digit* a, const Mu1Digit* b, Long n) {
    KERNEL_ASSERT(n >= 3 && a[n - 1] != 0);
    const unsigned __int128 ha = Top3(a, n);
    const unsigned __int128 hb = Top3(b, n);
    // The shift is the larger's: a may be the smaller of two numbers of n
    // digits (a first step of quotient 0), and both must fit in 62 bits.
    const int bits = BitLength(ha > hb ? ha : hb);
    const int shift = bits > 62 ? bits - 62 : 0;
    // x and y are the leading bits: a / 2^s and b / 2^s rounded down, for the
    // same s.  The true quotient of a step lies between those of x + A over
    // y + C and of x + B over y + D; when both agree, it is known
    // (Knuth, The Art of Computer Programming, vol. 2, 4.5.2, Algorithm L).
    std::int64_t x = static_cast<std::int64_t>(ha >> shift);
    std::int64_t y = static_cast<std::int64_t>(hb >> shift);
    Cofactors m;
    for (;;) {
        if (y + m.C <= 0 || y + m.D <= 0) break;
        const std::int64_t q = (x + m.A) / (y + m.C);
        if (q != (x + m.B) / (y + m.D)) break;
        const std::int64_t c = m.A - q * m.C;
        const std::int64_t d = m.B - q * m.D;
        if (c >= kCofactorLimit || c <= -kCofactorLimit || d >= kCofactorLimit ||
            d <= -kCofactorLimit)
            break;
        m.A = m.C;
        m.B = m.D;
        m.C = c;
        m.D = d;
        const std::int64_t r = x - q * y;
        x = y;
        y = r;
        ++m.steps;
    }
    return m;
}

namespace {

// One digit of A a + B b with the carry k in and out.  Every value is an
// integer below 2^53 in magnitude (cofactors below 2^29 and of opposite
// signs, digits below Base), so the sum is exact in double; the split into
// carry and digit runs in the floating-point unit, which keeps the integer
// multipliers free.  Each product is exact, so the sum is exact fused or not.
inline Mu1Digit CombineDigit(double A, double B, double ai, double bi, double& k) {
    const double t = lanes::Lanes<1>::Fma(A, ai, B * bi) + k;
    double r;
    k = digits::Split(t, r);
    return static_cast<Mu1Digit>(r);
}

// x[0 .. n) += k (a signed carry), the carry moved up until it is absorbed;
// returns what is left above the top.
inline double AddSignedCarry(Mu1Digit* x, Long n, double k) {
    for (Long i = 0; i < n && k != 0; ++i) x[i] = CombineDigit(1.0, 0.0, x[i], 0.0, k);
    return k;
}

}  // namespace

// The spans are cut into kChains parts of equal length, combined side by
// side (2 * kChains carry chains in one loop), and the carry out of each
// part is then added into the next: the chains of dependent splits no
// longer wait on each other.
void kernel::LehmerCombine(Mu1Digit* a, Mu1Digit* b, Long n, const Cofactors& m) {
    KERNEL_ASSERT(Apart(a, n, b, n));
    constexpr int kChains = 4;
    const double A = static_cast<double>(m.A), B = static_cast<double>(m.B);
    const double C = static_cast<double>(m.C), D = static_cast<double>(m.D);
    const Long h = n / kChains;
    double ka[kChains] = {}, kb[kChains] = {};
    for (Long i = 0; i < h; ++i) {
        for (int c = 0; c < kChains; ++c) {
            const Long p = c * h + i;
            const double ai = a[p], bi = b[p];
            a[p] = CombineDigit(A, B, ai, bi, ka[c]);
            b[p] = CombineDigit(C, D, ai, bi, kb[c]);
        }
    }
    // The digits left over above the last part belong to it.
    for (Long p = kChains * h; p < n; ++p) {
        const double ai = a[p], bi = b[p];
        a[p] = CombineDigit(A, B, ai, bi, ka[kChains - 1]);
        b[p] = CombineDigit(C, D, ai, bi, kb[kChains - 1]);
    }
    for (int c = 0; c + 1 < kChains; ++c) {
        const Long from = (c + 1) * h;
        ka[c + 1] += AddSignedCarry(a + from, n - from, ka[c]);
        kb[c + 1] += AddSignedCarry(b + from, n - from, kb[c]);
    }
    KERNEL_ASSERT(ka[kChains - 1] == 0 && kb[kChains - 1] == 0);
}

// ------------------------------------------------------------ parts in lanes

namespace {

constexpr Long kParts = kernel::LehmerLanes::kParts;

// Digits of part c of x (h of them, from digit c h, fewer at the top) into
// the part's lane of v, zero above xn.
void SpreadPart(double* v, const Mu1Digit* x, Long xn, Long h, Long c) {
    const Long from = c * h;
    for (Long i = 0; i < h; ++i) {
        const Long j = from + i;
        v[kParts * i + c] = j < xn ? static_cast<double>(x[j]) : 0.0;
    }
}

void GatherPart(Mu1Digit* x, Long xn, const double* v, Long h, Long c) {
    const Long from = c * h;
    for (Long i = 0; i < h && from + i < xn; ++i) x[from + i] = static_cast<Mu1Digit>(v[kParts * i + c]);
}

}  // namespace

void kernel::LehmerLanes::Load(const Mu1Digit* x, Long xn, const Mu1Digit* y, Long yn,
                               double* scratch) {
    KERNEL_ASSERT(xn >= 3 && yn <= xn && yn >= xn - 1);
    h_ = (xn + kParts - 1) / kParts;
    a_ = scratch;
    b_ = scratch + kParts * h_ + kParts;
    for (Long c = 0; c < kParts; ++c) {
        SpreadPart(a_, x, xn, h_, c);
        SpreadPart(b_, y, yn, h_, c);
    }
    xn_ = xn;
    yn_ = yn;
}

void kernel::LehmerLanes::Store(Mu1Digit* x, Mu1Digit* y) const {
    for (Long c = 0; c < kParts; ++c) {
        GatherPart(x, xn_, a_, h_, c);
        GatherPart(y, yn_, b_, h_, c);
    }
}

// Digit j at kParts (j mod h) + j div h: the row and part of the top digit
// found with one division, then stepped down.
Long kernel::LehmerLanes::TopLength(const double* v, Long from) const {
    if (from == 0) return 0;
    Long part = (from - 1) / h_, row = from - 1 - part * h_;
    Long n = from;
    while (n > 0 && v[kParts * row + part] == 0) {
        --n;
        if (--row < 0) {
            row = h_ - 1;
            --part;
        }
    }
    return n;
}


namespace {

// t = q Base + r: returns r, sets the carry q.  Across lanes without
// branches; in one lane by the split with one floor and a correction that
// is almost never taken, which costs less than two floors where the floor
// is a sequence of instructions (targets without SSE4.1).
template <int W>
inline typename lanes::Lanes<W>::V SplitCarry(typename lanes::Lanes<W>::V t,
                                              typename lanes::Lanes<W>::V& carry) {
    if constexpr (W == 1) {
        double r;
        carry = digits::Split(t, r);
        return r;
    } else {
        return digits::SplitDigits<W>(t, carry);
    }
}

// The combination of a round on the parts in lanes of W: for each of the h
// rows of kParts digits, t = A a + B b + k and t' = C a + D b + k' in every
// lane, exact (see CombineDigit), split into carry and digit.  The carries
// out of the top row go to ka and kb.
template <int W>
void CombineLanes(double* a, double* b, Long h, const kernel::Cofactors& m, double* ka,
                  double* kb) {
    using L = lanes::Lanes<W>;
    constexpr int kVectors = static_cast<int>(kParts / W);
    const typename L::V vA = L::Set(static_cast<double>(m.A)), vB = L::Set(static_cast<double>(m.B));
    const typename L::V vC = L::Set(static_cast<double>(m.C)), vD = L::Set(static_cast<double>(m.D));
    typename L::V ca[kVectors], cb[kVectors];
    for (int v = 0; v < kVectors; ++v) ca[v] = cb[v] = L::Zero();
    for (Long i = 0; i < h; ++i) {
        double* pa = a + kParts * i;
        double* pb = b + kParts * i;
        for (int v = 0; v < kVectors; ++v) {
            const typename L::V x = L::Load(pa + W * v), y = L::Load(pb + W * v);
            const typename L::V ta = L::Add(L::Fma(vA, x, L::Mul(vB, y)), ca[v]);
            const typename L::V tb = L::Add(L::Fma(vC, x, L::Mul(vD, y)), cb[v]);
            L::Store(pa + W * v, SplitCarry<W>(ta, ca[v]));
            L::Store(pb + W * v, SplitCarry<W>(tb, cb[v]));
        }
    }
    for (int v = 0; v < kVectors; ++v) {
        L::Store(ka + W * v, ca[v]);
        L::Store(kb + W * v, cb[v]);
    }
}

// In a part's lane (every kParts-th word from v, h words), adds the carry k
// at its first digit and moves it up; returns what is left above it.  The
// join of parts of fewer than kRowJoinFrom rows, whose carries mostly leave
// the part: one part after the other.
inline double AddCarryInLane(double* v, Long h, double k) {
    for (Long i = 0; i < h && k != 0; ++i) {
        double r;
        const double q = digits::SplitLanes(v[kParts * i] + k, r);
        v[kParts * i] = r;
        k = q;
    }
    return k;
}

// The carries out of the parts' top rows of both numbers (k[1 .. kParts],
// k[0] = 0 for each) moved
// into the parts above, a row of all parts at once: part c takes k[c], the
// carry out of part c - 1, at its row 0, each row's carries go to the next
// until a row leaves none, and what leaves a part's top row (every digit
// above its first at 0 or Base - 1, rare) goes round again into the part
// above.  What leaves the top part sums to zero, the combination being a
// number of xn digits.
template <int W>
void JoinCarries(double* va, double* ka, double* vb, double* kb, Long h) {
    using L = lanes::Lanes<W>;
    constexpr int kVectors = static_cast<int>(kParts / W);
    // What leaves the top parts: zero in all, though a borrow may leave one
    // before the carry that cancels it.
    double outA = ka[kParts], outB = kb[kParts];
    typename L::V ca[kVectors], cb[kVectors];
    for (;;) {
        for (int w = 0; w < kVectors; ++w) {
            ca[w] = L::Load(ka + W * w);
            cb[w] = L::Load(kb + W * w);
        }
        for (Long i = 0; i < h; ++i) {
            double* ra = va + kParts * i;
            double* rb = vb + kParts * i;
            // The sum of the carries' magnitudes (integers below 2^30:
            // exact), zero when the rows left none.
            typename L::V any = L::Zero();
            for (int w = 0; w < kVectors; ++w) {
                L::Store(ra + W * w, SplitCarry<W>(L::Add(L::Load(ra + W * w), ca[w]), ca[w]));
                L::Store(rb + W * w, SplitCarry<W>(L::Add(L::Load(rb + W * w), cb[w]), cb[w]));
                any = L::Add(any, L::Add(L::Abs(ca[w]), L::Abs(cb[w])));
            }
            if (L::Sum(any) == 0) {
                KERNEL_ASSERT(outA == 0 && outB == 0);
                return;
            }
        }
        // Carries out of the top rows: into the parts above.
        for (int w = 0; w < kVectors; ++w) {
            L::Store(ka + W * w, ca[w]);
            L::Store(kb + W * w, cb[w]);
        }
        outA += ka[kParts - 1];
        outB += kb[kParts - 1];
        for (Long c = kParts - 1; c > 0; --c) {
            ka[c] = ka[c - 1];
            kb[c] = kb[c - 1];
        }
        ka[0] = kb[0] = 0;
    }
}

}  // namespace

template <int W>
kernel::Cofactors kernel::LehmerLanes::RoundIn() {
    // The leading digits in the layout of LehmerCofactors: digit j of a
    // number at kParts (j mod h) + j div h, for j from xn - 3 on.
    Long part = (xn_ - 3) / h_, row = xn_ - 3 - part * h_;
    Mu1Digit top[2][3];
    for (Long t = 0; t < 3; ++t, ++row) {
        if (row == h_) {
            row = 0;
            ++part;
        }
        top[0][t] = static_cast<Mu1Digit>(a_[kParts * row + part]);
        top[1][t] = static_cast<Mu1Digit>(b_[kParts * row + part]);
    }
    const Cofactors m = LehmerCofactors(top[0], top[1], 3);
    if (m.steps == 0) return m;
    double ka[kParts + 1] = {}, kb[kParts + 1] = {};
    CombineLanes<W>(a_, b_, h_, m, ka + 1, kb + 1);
    if (h_ >= kRowJoinFrom) {
        JoinCarries<W>(a_, ka, b_, kb, h_);
    } else {
        for (Long c = 1; c < kParts; ++c) {
            ka[c + 1] += AddCarryInLane(a_ + c, h_, ka[c]);
            kb[c + 1] += AddCarryInLane(b_ + c, h_, kb[c]);
        }
        KERNEL_ASSERT(ka[kParts] == 0 && kb[kParts] == 0);
    }
    xn_ = TopLength(a_, xn_);
    yn_ = TopLength(b_, xn_);
    return m;
}

template kernel::Cofactors kernel::LehmerLanes::RoundIn<1>();
#if defined(__AVX2__) && defined(__FMA__)
template kernel::Cofactors kernel::LehmerLanes::RoundIn<4>();
#endif
#if defined(__AVX512F__)
template kernel::Cofactors kernel::LehmerLanes::RoundIn<8>();
#endif

kernel::Cofactors kernel::LehmerLanes::Round() { return RoundIn<kGcdLaneWidth>(); }

// ------------------------------------------------------------ rounds

bool kernel::LehmerFits(Long xn, Long yn) { return yn >= kLehmerFrom && xn >= yn && xn - yn <= 1; }

namespace {

// The pair written back from the lanes into its spans.
void StoreBack(kernel::GcdPair& p, const kernel::LehmerLanes& lanes) {
    lanes.Store(p.x, p.y);
    p.xn = lanes.XN();
    p.yn = lanes.YN();
    if (p.yn == 0) {
        p.y[0] = 0;
        p.yn = 1;
    }
}

bool IsZero(const kernel::GcdPair& p) { return p.yn == 1 && p.y[0] == 0; }

// Rounds on the pair held in lanes until it no longer fits them or a round
// settles no step.  The pair is stored back after the rounds, after each
// round when it is traced, and when the lanes have gone stale (then loaded
// again).
kernel::Rounds LaneRounds(kernel::GcdPair& p, double* laneScratch, kernel::GcdTrace* trace,
                          kernel::Progress& progress) {
    kernel::LehmerLanes lanes;
    lanes.Load(p.x, p.xn, p.y, p.yn, laneScratch);
    bool settled = true;
    for (;;) {
        const kernel::Cofactors m = lanes.Round();
        if (m.steps == 0) {
            settled = false;
            break;
        }
        // Now x and y are the remainders of steps p.steps - 1 and p.steps.
        p.steps += m.steps;
        const bool fits = lanes.YN() > 0 && kernel::LehmerFits(lanes.XN(), lanes.YN());
        if (trace != nullptr || !fits || lanes.Stale()) {
            StoreBack(p, lanes);
            if (trace != nullptr) trace->Remainder(p.y, p.yn, p.steps);
            if (fits && lanes.Stale()) lanes.Load(p.x, p.xn, p.y, p.yn, laneScratch);
        }
        if (progress.Poll()) return kernel::Rounds::kStopped;
        if (!fits) break;
    }
    if (!settled) StoreBack(p, lanes);
    if (IsZero(p)) return kernel::Rounds::kZero;
    return settled ? kernel::Rounds::kAgain : kernel::Rounds::kPlainStep;
}

// One round on the spans themselves.
kernel::Rounds OneRound(kernel::GcdPair& p, kernel::GcdTrace* trace, kernel::Progress& progress) {
    const Long n = p.xn;
    for (Long i = p.yn; i < n; ++i) p.y[i] = 0;
    const kernel::Cofactors m = kernel::LehmerCofactors(p.x, p.y, n);
    if (m.steps == 0) return kernel::Rounds::kPlainStep;
    kernel::LehmerCombine(p.x, p.y, n, m);
    p.xn = kernel::Length(p.x, n);
    p.yn = kernel::Length(p.y, n);
    p.steps += m.steps;
    if (trace != nullptr) trace->Remainder(p.y, p.yn, p.steps);
    if (progress.Poll()) return kernel::Rounds::kStopped;
    return IsZero(p) ? kernel::Rounds::kZero : kernel::Rounds::kAgain;
}

}  // namespace

kernel::Rounds kernel::LehmerRounds(GcdPair& p, double* laneScratch, GcdTrace* trace,
                                    Progress& progress) {
    KERNEL_ASSERT(LehmerFits(p.xn, p.yn) && Apart(p.x, p.xn, p.y, p.xn));
    if (laneScratch == nullptr) return OneRound(p, trace, progress);
    return LaneRounds(p, laneScratch, trace, progress);
}
