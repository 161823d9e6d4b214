// The deferred-carry short division in pieces side by side.  A long
// quotient's steps are bound by the latency of the estimate's chain, not by
// the arithmetic, so the dividend is cut into as many pieces as a vector
// has lanes, and the pieces are divided side by side, one per lane, by
// exactly the steps of one division (StepsInRegisters).  The pieces are
// then joined from the top: with c the remainder carried down into a piece
// of m digits U_p (U_p = q_p D + r_p), (c B^m + U_p) / D = q_p + Z + e,
// where Z = floor(c B^m / D) and e = 1 when (c B^m mod D) + r_p >= D.  Z is
// formed in blocks of s digits from Y = floor(B^s / D) and rho = B^s mod D:
// from x_0 = c, x_j B^s = (x_j Y + w_j) D + x_(j+1) with
// x_j rho = w_j D + x_(j+1), so block j is z_j = x_j Y + w_j < B^s
// (x_j < D).  Only the small divisions of x_j rho by D follow one another;
// the products x_j Y are vector work of dn multiply-adds per digit.  On one
// lane (W = 1) there is one piece and nothing to join.
#include "div_pieces.h"

#include <algorithm>
#include <utility>

#include "crossovers.h"
#include "div_steps.h"

namespace kernel::pieces {

namespace {

using deferred::Divisor;

constexpr double kB = digits::kBase;

// The rows the steps read ahead: two releases' worth.
constexpr Long kRingRows = 2 * kReleaseEvery;
static_assert((kRingRows & (kRingRows - 1)) == 0, "the ring's index is masked");

// The lanes' dividend, scaled by f, row by row: row i holds digit i of
// every lane (lane l's digits are u[l m ...], m of them, the top lane's
// `top`; zero above).  The steps read it from the top down through a ring
// of kRingRows rows, made from u kRingRows rows at a time, mostly by tile
// transposes.  The pairs of quotient position k go to qd[(k / 2) W ...],
// the unreleased remainders' digit i to rem[i W ...].
template <int W>
struct Rows {
    using L = lanes::Lanes<W>;
    using V = typename L::V;
    const Mu1Digit* u;
    Long m, top;
    double f;
    double* ring;  // kRingRows W words
    double* qd;
    double* rem;

    double Digit(Long l, Long i) const {
        const Long len = l + 1 < W ? m : top;
        return i < len ? u[l * m + i] * f : 0.0;
    }
    V At(Long i) const {
        alignas(64) double row[W];
        for (Long l = 0; l < W; ++l) row[l] = Digit(l, i);
        return L::Load(row);
    }
    // Rows [lo, hi) into the ring (rows below 0 are not made).
    void Fill(Long lo, Long hi) {
        const V fv = L::Set(f);
        for (Long i = std::max<Long>(lo, 0); i < hi; ++i) {
            if (i + W <= std::min(hi, top)) {
                V t[W];
                for (Long l = 0; l < W; ++l) t[l] = L::LoadDigits(u + l * m + i);
                L::Transpose(t);
                for (Long j = 0; j < W; ++j) L::Store(Slot(i + j), L::Mul(t[j], fv));
                i += W - 1;
                continue;
            }
            for (Long l = 0; l < W; ++l) Slot(i)[l] = Digit(l, i);
        }
    }
    V Row(Long i) { return L::Load(Slot(i)); }
    void Quotient(Long k, V q) { L::Store(qd + k / 2 * W, q); }
    void Remainder(Long i, V x) { L::Store(rem + i * W, x); }

private:
    double* Slot(Long i) { return ring + (i & (kRingRows - 1)) * W; }
};

template <int W, int... Ns>
bool LaneStepsBy(std::integer_sequence<int, Ns...>, Rows<W>& rows, const Divisor& v, Long qe,
                 Long total, Progress& stop) {
    bool ok = false;
    static_cast<void>(((v.dn == Ns + 2 ? (ok = deferred::StepsInRegisters<Ns + 2, W>(rows, v, qe, total, stop),
                                          true)
                                       : false) ||
                       ...));
    return ok;
}

// The digits of W lanes' quotients, written as rows of digit positions come
// (row j holds digit `at + j` of every lane) and turned into each lane's
// digits a tile of W rows at a time: lane l's go to q[l m ...], length(l)
// of them.
template <int W>
class DigitRows {
public:
    using L = lanes::Lanes<W>;
    using V = typename L::V;

    DigitRows(Mu1Digit* q, Long m, Long below, Long inTop) : q_(q), m_(m), below_(below), inTop_(inTop) {}
    Long Length(Long l) const { return l + 1 < W ? below_ : inTop_; }

    void Push(V row) {
        t_[filled_++] = row;
        if (filled_ < W) return;
        L::Transpose(t_);
        for (Long l = 0; l < W; ++l) {
            Mu1Digit* ql = q_ + l * m_ + at_;
            const Long n = Length(l) - at_;
            if (n >= W) {
                L::StoreDigits(ql, t_[l]);
            } else if (n > 0) {
                alignas(64) double row[W];
                L::Store(row, t_[l]);
                for (Long j = 0; j < n; ++j) ql[j] = static_cast<Mu1Digit>(row[j]);
            }
        }
        filled_ = 0;
        at_ += W;
    }
    // The last rows, short of a tile.
    void Flush() {
        for (Long j = 0; j < filled_; ++j) {
            alignas(64) double row[W];
            L::Store(row, t_[j]);
            for (Long l = 0; l < W; ++l)
                if (at_ + j < Length(l)) q_[l * m_ + at_ + j] = static_cast<Mu1Digit>(row[l]);
        }
        filled_ = 0;
    }

private:
    Mu1Digit* q_;
    Long m_, below_, inTop_;
    V t_[W];
    Long filled_ = 0, at_ = 0;  // rows in t_, and the digit position of t_[0]
};

// SplitPairs on every lane at once, from the pairs qd[(i / 2) W + l] of qe
// positions straight into lane l's digits q[l m ...]: m of them for the
// lanes below the top (zero from qe on), inTop for the top lane.  A lane
// with a pair left out of [0, B^2) is split again on its own into tmp (qe
// words), with its carries one by one.  Every product by B or B^2 is of an
// integer carry, exact.
template <int W>
void SplitPairsLanes(const double* qd, Long qe, Mu1Digit* q, Long m, Long inTop, double* tmp) {
    using L = lanes::Lanes<W>;
    using V = typename L::V;
    const V B = L::Set(kB), B2 = L::Set(kB * kB), invB = L::Set(digits::kInvBase);
    const V invB2 = L::Set(digits::kInvBase * digits::kInvBase);
    V below = L::Zero(), lo = L::Zero(), hi = L::Zero();
    DigitRows<W> rows(q, m, std::min(m, qe), inTop);
    for (Long i = 0; i < qe; i += 2) {
        const V x = L::Load(qd + i / 2 * W);
        const V c = L::Floor(L::Mul(x, invB2));
        const V y = L::Add(lanes::ExactFnma<W>(c, B2, x), below);
        below = c;
        lo = L::Min(lo, y);
        hi = L::Max(hi, y);
        // The high digit floor(y / B), its product estimate corrected by
        // the low digit's own floor (the low part lies in (-B, 2B)).
        V h = L::Floor(L::Mul(y, invB));
        h = L::Add(h, L::Floor(L::Mul(lanes::ExactFnma<W>(h, B, y), invB)));
        rows.Push(lanes::ExactFnma<W>(h, B, y));
        rows.Push(h);
    }
    rows.Flush();
    for (Long l = 0; l + 1 < W; ++l) std::fill(q + l * m + std::min(m, qe), q + (l + 1) * m, 0.0f);
    alignas(64) double bl[W], lw[W], hw[W];
    L::Store(bl, below);
    L::Store(lw, lo);
    L::Store(hw, hi);
    for (Long l = 0; l < W; ++l) {
        if (lw[l] >= 0 && hw[l] < kB * kB && bl[l] == 0) continue;
        for (Long i = 0; i < qe; i += 2) tmp[i] = qd[i / 2 * W + l];
        deferred::SplitPairs(tmp, qe, 1);
        for (Long i = 0; i < rows.Length(l); ++i) q[l * m + i] = static_cast<Mu1Digit>(tmp[i]);
    }
}

// Digits a[0 .. n - 1) into [0, Base) with the value unchanged, a[n - 1]
// taking the rest, for integers 0 <= a[i] < 4e15: two carry passes all at
// once (after them every digit is below Base + 17), then the serial pass
// where a digit is still out of range.  cy holds n + 1 words.
template <int W>
void Normalize(double* __restrict a, double* __restrict cy, Long n) {
    using L = lanes::Lanes<W>;
    using V = typename L::V;
    const V B = L::Set(kB), invB = L::Set(digits::kInvBase);
    double* c = cy + 1;  // c[-1] = 0 is the carry into a[0]
    cy[0] = 0;
    for (int pass = 0; pass < 2; ++pass) {
        Long i = 0;
        for (; i + W <= n - 1; i += W) L::Store(c + i, L::Floor(L::Mul(L::Load(a + i), invB)));
        for (; i < n - 1; ++i) c[i] = std::floor(a[i] * digits::kInvBase);
        for (i = 0; i + W <= n - 1; i += W)
            L::Store(a + i, L::Add(lanes::ExactFnma<W>(L::Load(c + i), B, L::Load(a + i)), L::Load(c + i - 1)));
        for (; i < n - 1; ++i) a[i] = a[i] - c[i] * kB + c[i - 1];
        a[n - 1] += c[n - 2];
    }
    V lo = L::Zero(), hi = L::Zero();
    Long i = 0;
    for (; i + W <= n - 1; i += W) {
        const V x = L::Load(a + i);
        lo = L::Min(lo, x);
        hi = L::Max(hi, x);
    }
    bool out = false;
    for (; i < n - 1; ++i) out |= (a[i] < 0) | (a[i] >= kB);
    alignas(64) double l4[W], h4[W];
    L::Store(l4, lo);
    L::Store(h4, hi);
    for (Long j = 0; j < W; ++j) out |= (l4[j] < 0) | (h4[j] >= kB);
    if (out) deferred::Release(a, n);
}

// The sizes of a division by lanes: W pieces of m = k s digits (the top
// one the rest, at most m), each divided as a number of m digits.
struct LanePlan {
    Long m, k, s;   // piece length, blocks per piece, block length
    Long qe;        // quotient positions of a lane
    Long ny;        // digits of Y = floor(B^s / D), at most B^(s - dn + 1)
    Long subBytes;  // scratch of the small divisions
    // Offsets in doubles from the scratch's start.
    Long qd, ring, tmp, rem, laneR, acc, yd, acy, prod, sub, floats;
    Long words;
    // Offsets in floats from `floats`.
    Long y, rho, bs, t, xs, ws;
};

// The piece lengths of a division of un by dn digits on W lanes.
void PlanPieces(LanePlan& p, Long un, Long dn, Long w) {
    const Long m0 = (un + w - 1) / w;
    p.k = (m0 + kDivShortLaneBlock - 1) / kDivShortLaneBlock;
    p.s = (m0 + p.k - 1) / p.k;
    p.m = p.k * p.s;
    const Long qnl = p.m - dn + 1;
    p.qe = qnl + (qnl & 1);
    p.ny = p.s - dn + 2;
    p.subBytes = static_cast<Long>(
        std::max(deferred::MakePlan(p.s + 1, dn).words, deferred::MakePlan(2 * dn, dn).words) *
        sizeof(double));
}

template <int W>
LanePlan MakeLanePlan(Long un, Long dn) {
    LanePlan p;
    PlanPieces(p, un, dn, W);
    Long at = deferred::DivisorWords(dn);
    auto take = [&at](Long words) {
        const Long from = at;
        at += words;
        return from;
    };
    p.qd = take(p.qe / 2 * W);
    p.ring = take(kRingRows * W);
    p.tmp = take(p.qe);
    p.rem = take(dn * W);
    p.laneR = take(dn * W);
    p.acc = take(p.s + dn + 1 + W);
    p.yd = take(p.s + 2 * dn + 1 + W);
    p.acy = take(p.s + dn + 2);
    p.prod = take(2 * dn);
    p.sub = take(p.subBytes / static_cast<Long>(sizeof(double)));
    p.floats = at;
    at = 0;  // the floats, counted in floats
    p.y = take(p.s - dn + 2);
    p.rho = take(dn);
    p.bs = take(p.s + 1);
    p.t = take(2 * dn);
    p.xs = take((p.k + 1) * dn);
    p.ws = take(p.k * (dn + 1));
    p.words = p.floats + (at + 1) / 2;
    return p;
}

// x[0 .. dn) rho[0 .. dn) into t[0 .. 2 dn) (digits), through the columns
// col[0 .. 2 dn) (each below dn Base^2, exact).
void MulSmall(const Mu1Digit* x, const Mu1Digit* rho, Long dn, double* col, Mu1Digit* t) {
    std::fill(col, col + 2 * dn, 0.0);
    for (Long a = 0; a < dn; ++a)
        for (Long b = 0; b < dn; ++b) col[a + b] += static_cast<double>(x[a]) * rho[b];
    deferred::Release(col, 2 * dn);
    for (Long i = 0; i < 2 * dn; ++i) t[i] = static_cast<Mu1Digit>(col[i]);
}

// The joins of the pieces, on the scratch laid out by the plan.
template <int W>
class Joins {
public:
    Joins(const LanePlan& p, const Mu1Digit* d, Long dn, double* s)
        : p_(p), d_(d), dn_(dn), s_(s), fl_(reinterpret_cast<Mu1Digit*>(s + p.floats)) {}

    // Y and rho from B^s / D, and Y's digits as doubles, Yd[j] = Y[j], with
    // zeros at j < 0 and j >= ny as far as the column products reach.
    bool Prepare(Progress& quiet) {
        Mu1Digit* bs = fl_ + p_.bs;
        std::fill(bs, bs + p_.s, 0.0f);
        bs[p_.s] = 1;
        Long mv = 0;
        if (!deferred::DivideAlone(fl_ + p_.y, fl_ + p_.rho, bs, p_.s + 1, d_, dn_, s_ + p_.sub, quiet, mv))
            return false;
        double* Yd = s_ + p_.yd + dn_;
        std::fill(Yd - dn_, Yd + p_.s + dn_ + 1 + W, 0.0);
        for (Long j = 0; j < p_.ny; ++j) Yd[j] = fl_[p_.y + j];
        return true;
    }

    // The remainder carried down into the next piece, c (dn digits, below D).
    Mu1Digit* Carried() { return fl_ + p_.xs; }

    // Piece l's digits q_l (in piece[0 .. m)) become those of (c B^m + U_l)
    // / D, with r_l (rl, dn digits) the piece's own remainder, and c the
    // remainder carried down out of it.  False after a stop.
    bool Join(Mu1Digit* piece, const double* rl, Progress& quiet) {
        if (!CarrySequence(quiet)) return false;
        const double e = AddRemainder(rl);
        AddBlocks(piece, e);
        Mu1Digit* xs = fl_ + p_.xs;
        std::copy(xs + p_.k * dn_, xs + (p_.k + 1) * dn_, xs);
        return true;
    }

private:
    // x_(j+1) and w_j from x_j rho = w_j D + x_(j+1), j = 0 ... k - 1, from
    // x_0 = c.
    bool CarrySequence(Progress& quiet) {
        Mu1Digit* xs = fl_ + p_.xs;
        Mu1Digit* ws = fl_ + p_.ws;
        Long mv = 0;
        for (Long j = 0; j < p_.k; ++j) {
            MulSmall(xs + j * dn_, fl_ + p_.rho, dn_, s_ + p_.prod, fl_ + p_.t);
            if (!deferred::DivideAlone(ws + j * (dn_ + 1), xs + (j + 1) * dn_, fl_ + p_.t, 2 * dn_, d_,
                                       dn_, s_ + p_.sub, quiet, mv))
                return false;
        }
        return true;
    }

    // x_k + r_l into x_k, less D when it reaches D; returns e, 1 then.
    double AddRemainder(const double* rl) {
        Mu1Digit* c = fl_ + p_.xs + p_.k * dn_;
        double carry = 0;
        for (Long i = 0; i < dn_; ++i) {
            const double x = c[i] + rl[i] + carry;
            carry = x >= kB ? 1 : 0;
            c[i] = static_cast<Mu1Digit>(x - carry * kB);
        }
        Long i = dn_ - 1;
        while (i > 0 && c[i] == d_[i]) --i;
        if (carry == 0 && c[i] < d_[i]) return 0;
        double borrow = 0;
        for (Long j = 0; j < dn_; ++j) {
            const double x = c[j] - d_[j] - borrow;
            borrow = x < 0 ? 1 : 0;
            c[j] = static_cast<Mu1Digit>(x + borrow * kB);
        }
        return 1;
    }

    // acc[0 .. n) += x[0 .. dn) Y, column c taking x[a] Y[c - a] for every
    // a, W columns at a time (every sum an integer below 2^53: exact fused
    // or not).
    void AddProduct(double* acc, Long n, const Mu1Digit* x) const {
        using L = lanes::Lanes<W>;
        const double* Yd = s_ + p_.yd + dn_;
        typename L::V xa[kDivShortRegistersUpTo];
        for (Long a = 0; a < dn_; ++a) xa[a] = L::Set(x[a]);
        for (Long c = 0; c < n; c += W) {
            typename L::V sum = L::Load(acc + c);
            for (Long a = 0; a < dn_; ++a) sum = L::Fma(xa[a], L::Load(Yd + c - a), sum);
            L::Store(acc + c, sum);
        }
    }

    // piece += Z + e, block by block from the bottom, block j (from the top)
    // being x_j Y + w_j.
    void AddBlocks(Mu1Digit* piece, double e) {
        const Long dn = dn_, n = p_.s + dn + 1;
        double* acc = s_ + p_.acc;
        double carry = e;
        for (Long j = p_.k - 1; j >= 0; --j) {
            Mu1Digit* out = piece + (p_.k - 1 - j) * p_.s;
            for (Long a = 0; a < p_.s; ++a) acc[a] = out[a];
            std::fill(acc + p_.s, acc + n + W, 0.0);
            const Mu1Digit* w = fl_ + p_.ws + j * (dn + 1);
            for (Long a = 0; a <= dn; ++a) acc[a] += w[a];
            acc[0] += carry;
            AddProduct(acc, n, fl_ + p_.xs + j * dn);
            Normalize<W>(acc, s_ + p_.acy, n);
            for (Long a = 0; a < p_.s; ++a) out[a] = static_cast<Mu1Digit>(acc[a]);
            carry = acc[p_.s];
            KERNEL_ASSERT(carry <= 1 && acc[n - 1] == (n - 1 == p_.s ? carry : 0));
        }
        KERNEL_ASSERT(carry == 0);  // the piece's quotient fits its m digits
    }

    const LanePlan& p_;
    const Mu1Digit* d_;
    Long dn_;
    double* s_;
    Mu1Digit* fl_;
};

// The pieces joined from the top, lane W - 1's remainder carried down
// through the lanes below into r.  False after a stop.
template <int W>
bool JoinPieces(const LanePlan& p, Mu1Digit* q, Mu1Digit* r, const Mu1Digit* d, Long dn, double* s,
                Progress& progress) {
    const double* laneR = s + p.laneR;
    Joins<W> joins(p, d, dn, s);
    kernel::Quiet quiet(progress);  // the small divisions poll only
    if (W > 1 && !joins.Prepare(quiet)) return false;
    Mu1Digit* c = joins.Carried();
    for (Long i = 0; i < dn; ++i) c[i] = static_cast<Mu1Digit>(laneR[(W - 1) * dn + i]);
    for (Long l = W - 2; l >= 0; --l) {
        if (!joins.Join(q + l * p.m, laneR + l * dn, quiet)) return false;
        if (progress.Check(p.qe + p.qe * (W - 1 - l) / std::max(W - 1, 1), 2 * p.qe)) return false;
    }
    std::copy(c, c + dn, r);
    return true;
}

}  // namespace

template <int W>
std::size_t Scratch(Long un, Long dn) {
    return static_cast<std::size_t>(MakeLanePlan<W>(un, dn).words) * sizeof(double);
}

template <int W>
bool Divide(Mu1Digit* q, Mu1Digit* r, const Mu1Digit* u, Long un, const Mu1Digit* d, Long dn,
            double* s, Progress& progress, Long& moved) {
    KERNEL_ASSERT(dn >= 2 && dn <= kDivShortRegistersUpTo);
    const LanePlan p = MakeLanePlan<W>(un, dn);
    const Long qn = un - dn + 1;
    const Divisor v = deferred::ScaleDivisor(d, dn, s);
    double* QD = s + p.qd;  // the quotient pairs
    double* laneR = s + p.laneR;
    double* rem = s + p.rem;  // the lanes' remainders side by side

    // Lane l takes the dividend's digits l m ... l m + m - 1 (the top lane
    // the rest), scaled by f.  The steps read u; q and r are written only
    // after them.  The top lane's digits: un / W - (W - 1) k at least, far
    // more than dn for quotients from kDivShortLanesTinyFrom on.
    const Long top = un - (W - 1) * p.m;
    KERNEL_ASSERT(top >= dn && top <= p.m);
    Rows<W> rows{u, p.m, top, v.f, s + p.ring, QD, rem};
    if (!LaneStepsBy<W>(std::make_integer_sequence<int, kDivShortRegistersUpTo - 1>(), rows, v, p.qe,
                        W > 1 ? 2 * p.qe : p.qe, progress))
        return false;
    moved = 0;
    for (Long l = 0; l < W; ++l) {
        double* rl = laneR + l * dn;
        for (Long i = 0; i < dn; ++i) rl[i] = rem[i * W + l];
        moved = std::max(moved, deferred::SettleRemainder(rl, QD + l, v));
    }
    // Lane l's quotient to q[l m ...]: m digits (its top ones zero), the top
    // lane's up to q's end.
    SplitPairsLanes<W>(QD, p.qe, q, p.m, qn - (W - 1) * p.m, s + p.tmp);
    return JoinPieces<W>(p, q, r, d, dn, s, progress);
}

template std::size_t Scratch<1>(Long, Long);
template bool Divide<1>(Mu1Digit*, Mu1Digit*, const Mu1Digit*, Long, const Mu1Digit*, Long, double*,
                        Progress&, Long&);
// And the widest lanes, as lanes.h picks them.
#if defined(__AVX512F__)
static_assert(lanes::kWidest == 8);
template std::size_t Scratch<8>(Long, Long);
template bool Divide<8>(Mu1Digit*, Mu1Digit*, const Mu1Digit*, Long, const Mu1Digit*, Long, double*,
                        Progress&, Long&);
#elif defined(__AVX2__) && defined(__FMA__)
static_assert(lanes::kWidest == 4);
template std::size_t Scratch<4>(Long, Long);
template bool Divide<4>(Mu1Digit*, Mu1Digit*, const Mu1Digit*, Long, const Mu1Digit*, Long, double*,
                        Progress&, Long&);
#else
static_assert(lanes::kWidest == 1);
#endif

}  // namespace kernel::pieces
