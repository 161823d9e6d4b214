// The conversions of the transform product: base digits into elements of D
// decimal digits, and the rounded, carried convolution back into base
// digits, stored or added.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "crossovers.h"
#include "digits.h"
#include "kernels.h"
#include "parallel.h"
#include "tran_kernels.h"

namespace {

using kernel::Progress;

constexpr std::uint64_t kPow10[15] = {1ULL,
                                      10ULL,
                                      100ULL,
                                      1000ULL,
                                      10000ULL,
                                      100000ULL,
                                      1000000ULL,
                                      10000000ULL,
                                      100000000ULL,
                                      1000000000ULL,
                                      10000000000ULL,
                                      100000000000ULL,
                                      1000000000000ULL,
                                      10000000000000ULL,
                                      100000000000000ULL};

constexpr std::uint64_t kBase = digits::kBaseU64;
constexpr int kDigits = digits::kDecimals;  // decimal digits per base digit

const char* const kGenText = "FftGenDat: Generating data, i = ";
const char* const kStoText = "FftStoDat: Storing result, i = ";

// The check period, in base digits, of the conversions.
constexpr Long kPollDigits = 1000;

// f(D) with D = 1 ... 7 as a constant (anything else taken as 7).
template <class F>
inline auto WithDigits(Int16 D, F&& f) {
    switch (D) {
        case 1: return f(std::integral_constant<int, 1>{});
        case 2: return f(std::integral_constant<int, 2>{});
        case 3: return f(std::integral_constant<int, 3>{});
        case 4: return f(std::integral_constant<int, 4>{});
        case 5: return f(std::integral_constant<int, 5>{});
        case 6: return f(std::integral_constant<int, 6>{});
        default: return f(std::integral_constant<int, 7>{});
    }
}

// f(W) with W = lanes::kWidest, or 1 when width is 1.
template <class F>
inline auto WithWidth(int width, F&& f) {
    if (width == 1) return f(std::integral_constant<int, 1>{});
    return f(std::integral_constant<int, lanes::kWidest>{});
}

// The check of a loop over whole groups of base digits: one check each time
// the digits reach the next multiple of kPollDigits.
struct GroupPoll {
    Long next = 0;
    bool Stop(Long reached, Long total, Progress& progress, const char* text) {
        if (reached <= next) return false;
        if (progress.CheckKey(text, next, total)) return true;
        next += kPollDigits;
        return false;
    }
};

// ------------------------------------------------------------ digits -> elements

// Element K (0 ... 6) of a group of D base digits, which hold 7 elements of
// D decimal digits: its digits start at decimal position K * D, in base digit
// K * D / 7, and may run over into the next one.  Constant divisors only.
template <int D, int K>
inline std::uint32_t GroupElement(const std::uint32_t* x) {
    constexpr int a = K * D / 7, o = K * D % 7;
    constexpr std::uint32_t below = static_cast<std::uint32_t>(kPow10[o]);
    const std::uint32_t lo = x[a] / below;
    if constexpr (o + D <= 7) {
        return o + D == 7 ? lo : lo % static_cast<std::uint32_t>(kPow10[D]);
    } else {
        constexpr std::uint32_t rest = static_cast<std::uint32_t>(kPow10[o + D - 7]);
        constexpr std::uint32_t up = static_cast<std::uint32_t>(kPow10[7 - o]);
        return lo + x[a + 1] % rest * up;
    }
}

// Elements of fewer than 7 digits are balanced: each element a of [0, P)
// (P = 10^D) at or above P / 2 becomes a - P, with a carry of one into the
// next element, so that every element but the top one lies in [-P / 2,
// P / 2].  The carry into an element depends on the element below alone,
// not on its carry: there is no chain from one element to the next.  The
// top element (the last written) takes no carry out and lies in [0, P].
// The convolution values of balanced elements are at most a quarter of
// those of [0, P), and of either sign.  Elements of 7 digits are kept in
// [0, P): their convolution is checked against the exact sums of the digit
// products.
template <int D>
inline constexpr bool kBalanced = D < 7;

// 1 when the element a of [0, 10^D) is at least 10^D / 2, else 0, from the
// sign of a - 10^D / 2 (a comparison could become a branch, which random
// digits would take at random).
template <int D>
inline std::int32_t AtLeastHalf(std::int32_t a) {
    return 1 + ((a - static_cast<std::int32_t>(kPow10[D] / 2)) >> 31);
}

// The element a of [0, P) balanced with the carry c of the element below
// (0 or 1), which receives the carry into the next element.
template <int D>
inline double Balance(std::uint32_t a, std::uint32_t& c) {
    constexpr std::uint32_t P = static_cast<std::uint32_t>(kPow10[D]);
    if constexpr (!kBalanced<D>) {
        return static_cast<double>(static_cast<std::int32_t>(a));
    } else {
        const std::int32_t in = static_cast<std::int32_t>(c);
        const std::int32_t up = AtLeastHalf<D>(static_cast<std::int32_t>(a));
        c = static_cast<std::uint32_t>(up);
        return static_cast<double>(static_cast<std::int32_t>(a) - up * static_cast<std::int32_t>(P) + in);
    }
}

template <int D, std::size_t... K>
inline void SplitGroup(const std::uint32_t* x, std::int32_t* a, std::index_sequence<K...>) {
    ((a[K] = static_cast<std::int32_t>(GroupElement<D, int(K)>(x))), ...);
}

// e[0 .. m) = the elements a[1 .. m] balanced, a[0] standing for the
// element below (its carry out is that of a[0]).  Each element depends on
// itself and the one below alone: the loop runs on vector lanes.
template <int D>
inline void BalanceRun(const std::int32_t* a, Long m, double* e) {
    constexpr std::int32_t P = static_cast<std::int32_t>(kPow10[D]);
    for (Long k = 0; k < m; ++k) {
        if constexpr (kBalanced<D>)
            e[k] = static_cast<double>(a[k + 1] - AtLeastHalf<D>(a[k + 1]) * P + AtLeastHalf<D>(a[k]));
        else
            e[k] = static_cast<double>(a[k + 1]);
    }
}

// Groups a chunk: the elements of kChunkGroups groups are split apart, then
// balanced together.
constexpr Long kChunkGroups = 8;

// Whole groups of D base digits (7 elements) split each on its own, so
// that there is no chain from one element to the next; c is the carry out
// of the last element.  The groups stop short of the last element of x and
// of the array (the top, written by the tail).  Returns the groups done, or
// -1 after a stop.
template <int D>
Long GenGroups(const Mu1Digit* x, Long xn, double* e, Long n, std::uint32_t& c,
               Progress& progress) {
    constexpr std::int32_t half = static_cast<std::int32_t>(kPow10[D] / 2);
    const Long groups = (std::min<std::int64_t>(kernel::TranElements(xn, D), n) - 1) / 7;
    GroupPoll poll;
    std::int32_t a[1 + 7 * kChunkGroups];
    for (Long g = 0; g < groups;) {
        const Long count = std::min(kChunkGroups, groups - g);
        a[0] = c != 0 ? half : 0;
        for (Long j = 0; j < count; ++j) {
            std::uint32_t d[D];
            for (int k = 0; k < D; ++k) d[k] = static_cast<std::uint32_t>(x[(g + j) * D + k]);
            SplitGroup<D>(d, a + 1 + 7 * j, std::make_index_sequence<7>{});
        }
        BalanceRun<D>(a, 7 * count, e + 7 * g);
        c = kBalanced<D> ? static_cast<std::uint32_t>(AtLeastHalf<D>(a[7 * count])) : 0;
        g += count;
        if (poll.Stop(g * D, n, progress, kGenText)) return -1;
    }
    return groups;
}

// The element below group g (> 0) as BalanceRun takes it: the top element
// of group g - 1, split from its digits alone.
template <int D>
inline std::int32_t ElementBelow(const Mu1Digit* x, Long g) {
    std::uint32_t d[D];
    std::int32_t a[7];
    for (int k = 0; k < D; ++k) d[k] = static_cast<std::uint32_t>(x[(g - 1) * D + k]);
    SplitGroup<D>(d, a, std::make_index_sequence<7>{});
    return a[6];
}

// GenGroups for long operands, on the kernels' threads: the groups in
// ranges of whole chunks, each range starting from the element below it,
// so that every element is what GenGroups gives.  The calling thread
// checks after each of its ranges.
constexpr Long kGenRangeGroups = 1024;

template <int D>
Long GenGroupsOnThreads(const Mu1Digit* x, Long xn, double* e, Long n, std::uint32_t& c, int threads,
                        Progress& progress) {
    const Long groups = (std::min<std::int64_t>(kernel::TranElements(xn, D), n) - 1) / 7;
    const Long ranges = (groups + kGenRangeGroups - 1) / kGenRangeGroups;
    auto body = [&](std::int64_t lo, std::int64_t hi) {
        std::int32_t a[1 + 7 * kChunkGroups];
        for (Long g = static_cast<Long>(lo) * kGenRangeGroups;
             g < std::min<Long>(groups, static_cast<Long>(hi) * kGenRangeGroups);) {
            const Long count = std::min(kChunkGroups, groups - g);
            a[0] = g > 0 ? ElementBelow<D>(x, g) : 0;
            for (Long j = 0; j < count; ++j) {
                std::uint32_t d[D];
                for (int k = 0; k < D; ++k) d[k] = static_cast<std::uint32_t>(x[(g + j) * D + k]);
                SplitGroup<D>(d, a + 1 + 7 * j, std::make_index_sequence<7>{});
            }
            BalanceRun<D>(a, 7 * count, e + 7 * g);
            g += count;
        }
    };
    auto poll = [&](std::int64_t done) {
        return progress.CheckKey(kGenText, static_cast<Long>(done) * kGenRangeGroups * D, n);
    };
    if (!kernel::parallel::For(ranges, 1, threads, body, poll)) return -1;
    c = kBalanced<D> && groups > 0 ? static_cast<std::uint32_t>(AtLeastHalf<D>(ElementBelow<D>(x, groups))) : 0;
    return groups;
}

// The tail after the whole groups: the digits are fed into a 64-bit
// accumulator of pending decimal digits (fewer than D + 7 of them, below
// 10^13), from which each element is taken whole and balanced; the last
// one written gives its carry out back.  Returns the elements written, or
// -1 after a stop.
template <int D>
Long GenTail(const Mu1Digit* x, Long xn, double* e, Long n, Long i, Long k, std::uint32_t c,
             Progress& progress) {
    constexpr std::uint64_t P = kPow10[D];
    std::uint64_t acc = 0;
    int have = 0;  // decimal digits pending in acc
    for (; i < xn && k < n; ++i) {
        acc += static_cast<std::uint64_t>(x[i]) * kPow10[have];
        have += kDigits;
        for (; have >= D && k < n; have -= D) {
            const std::uint64_t q = acc / P;
            e[k++] = Balance<D>(static_cast<std::uint32_t>(acc - q * P), c);
            acc = q;
        }
        // A full array cuts an oversized operand.
        if (k < n && i % kPollDigits == 0 && progress.CheckKey(kGenText, i, n)) return -1;
    }
    if (have > 0 && k < n) e[k++] = Balance<D>(static_cast<std::uint32_t>(acc), c);
    if (k > 0) e[k - 1] += static_cast<double>(c * P);
    return k;
}

// Every element is written once and only the tail is cleared.
template <int D>
bool GenDat(const Mu1Digit* x, Long xn, double* e, Long n, Progress& progress) {
    Long groups = 0;
    std::uint32_t c = 0;  // the balancing carry
    if constexpr (D >= 2) {
        const int threads = n >= 2 * kParallelFromPoints ? kernel::parallel::Threads() : 1;
        groups = threads > 1 ? GenGroupsOnThreads<D>(x, xn, e, n, c, threads, progress)
                             : GenGroups<D>(x, xn, e, n, c, progress);
        if (groups < 0) return false;
    }
    Long k = GenTail<D>(x, xn, e, n, groups * D, groups * 7, c, progress);
    if (k < 0) return false;
    for (; k < n; ++k) e[k] = 0;
    return true;
}

// ------------------------------------------------------------ rounding and carrying

// The conversion of the non-negative integers of the digits, all below
// 2^53, from doubles, through the signed instruction: the unsigned one takes
// a longer sequence.
inline std::uint64_t ToInt(double v) { return static_cast<std::uint64_t>(static_cast<std::int64_t>(v)); }

// The rounded values are clamped to [-2^53, 2^53], a NaN taken as -2^53 (the
// distances report it): their conversions to integers are then defined, and
// the carries fit 64 bits.
constexpr double kClamp = 9007199254740992.0;  // 2^53

template <class L>
inline typename L::V Clamped(typename L::V r) {
    return L::Min(L::Max(r, L::Set(-kClamp)), L::Set(kClamp));
}

// The carries of either sign are held biased: the state q of a chain is
// its carry K plus kNone (the state of no carry), and a step divides
// r + K + kBias, a multiple of P (kBias = P kNone) that makes it
// non-negative, so that it is the unsigned division by a constant.  Its
// quotient is the next state; r + kOff (kOff = kBias - kNone), which does
// not wait for the carry, is formed apart, off the chain of the carry.
template <int D>
struct Carry {
    static constexpr std::uint64_t P = kPow10[D];
    static constexpr std::uint64_t kNone = (std::uint64_t(1) << 62) / P;
    static constexpr std::uint64_t kOff = kNone * P - kNone;

    // The digit in [0, P) of r plus the carry of state q, returned, with q
    // the state of the carry out; off = r + kOff, |r| at most 2^54.
    static std::int64_t StepOff(std::uint64_t off, std::uint64_t& q) {
        const std::uint64_t T = off + q;
        q = T / P;
        return static_cast<std::int64_t>(T - q * P);
    }
    static std::int64_t Step(std::int64_t r, std::uint64_t& q) {
        return StepOff(static_cast<std::uint64_t>(r) + kOff, q);
    }
    static std::int64_t Of(std::uint64_t q) { return static_cast<std::int64_t>(q - kNone); }
};

// The carry is a chain through every element.  It is run in kParts<W>
// chains over as many parts of the array at once, each chain starting from
// no carry; the carry out of each part, of either sign, is then added at
// the start of the next one, where it is absorbed after a few elements.
// The plain loops run eight chains of integers; on W lanes (W > 1) the
// chains are kSets sets of W parts, each set one vector chain of doubles
// (RoundBlocks).
constexpr int kSets = 4;

template <int W>
inline constexpr int kParts = W > 1 ? kSets * W : 8;

template <int N>
struct Parts {
    Long seg;  // the length of every part but the last, which takes the rest
    Long start[N], length[N];
};

template <int N>
Parts<N> PartsOf(Long size) {
    Parts<N> p;
    p.seg = size >= 8 * N ? size / N : 0;
    for (int l = 0; l < N; ++l) {
        p.start[l] = l * p.seg;
        p.length[l] = p.seg;
    }
    p.length[N - 1] = size - (N - 1) * p.seg;
    return p;
}

// The chains' carry states (Carry), the largest distance each met and the
// sum of its distances (NaN as soon as one value is).
template <int D, int N>
struct Chains {
    Chains() {
        for (std::uint64_t& k : q) k = Carry<D>::kNone;
    }
    std::uint64_t q[N];
    double worst[N] = {}, total[N] = {};
};

// Element j rounded, its distance noted, and carried in chain l.
template <int D, int N>
inline void RoundStep(double* e, Chains<D, N>& c, int l, Long j) {
    using L1 = lanes::Lanes<1>;
    const double v = e[j];
    const double r = L1::Rint(v);
    const double d = std::fabs(v - r);
    c.worst[l] = d > c.worst[l] ? d : c.worst[l];
    c.total[l] += d;
    e[j] = static_cast<double>(Carry<D>::Step(static_cast<std::int64_t>(Clamped<L1>(r)), c.q[l]));
}

// The vector chains of doubles stay exact while every value and carry lies
// below kChainLimit in magnitude: a step forms h = r + K + 1/2 (below 2^50),
// the carry out floor(h / P) by one multiplication by 1 / P, which cannot
// cross an integer, as h / P lies at least 1 / (2 P) from one and the
// product errs by less than 2^-52 |h / P|, and the element h - P floor(h /
// P) - 1/2 exactly.  A block beyond the limit (only a rounding gone wrong
// comes near it) takes the integer steps of Carry instead.
constexpr double kChainLimit = 562949953421312.0;  // 2^49

// The carries of the set s of W chains as a vector, and back.
template <int D, int W, int N>
inline typename lanes::Lanes<W>::V SetCarries(const Chains<D, N>& c, int s) {
    alignas(64) double k[W];
    for (int i = 0; i < W; ++i) k[i] = static_cast<double>(Carry<D>::Of(c.q[s * W + i]));
    return lanes::Lanes<W>::Load(k);
}

template <int D, int W, int N>
inline void KeepCarries(Chains<D, N>& c, int s, typename lanes::Lanes<W>::V carry) {
    alignas(64) double k[W];
    lanes::Lanes<W>::Store(k, carry);
    for (int i = 0; i < W; ++i)
        c.q[s * W + i] = Carry<D>::kNone + static_cast<std::uint64_t>(static_cast<std::int64_t>(k[i]));
}

// The block at t (W elements of every part) by the integer steps, its
// distances already noted.
template <int D, int W>
void IntegerBlock(double* e, const Parts<kParts<W>>& p, Chains<D, kParts<W>>& c, Long t) {
    using L1 = lanes::Lanes<1>;
    for (int l = 0; l < kParts<W>; ++l)
        for (Long j = p.start[l] + t; j < p.start[l] + t + W; ++j) {
            const std::int64_t r = static_cast<std::int64_t>(Clamped<L1>(L1::Rint(e[j])));
            e[j] = static_cast<double>(Carry<D>::Step(r, c.q[l]));
        }
}

// The rounding of a block of W elements of the W parts of set s: the
// values rounded to the nearest integer (as by nearbyint), their distances
// noted, clamped (Clamped), plus 1/2, and transposed, so that lane i of
// b[k] holds element t + k of part s W + i.  big takes their magnitudes.
// The many parts read side by side are more streams than the processor
// follows by itself: each part's elements kAhead on are requested ahead
// (at 30 000 000 digits the product takes 5 to 10% less with it).
constexpr Long kAhead = 64;

template <int W>
inline void RoundSet(const double* e, const Long* start, Long t, typename lanes::Lanes<W>::V (&b)[W],
                     typename lanes::Lanes<W>::V& worst, typename lanes::Lanes<W>::V& total,
                     typename lanes::Lanes<W>::V& big) {
    using L = lanes::Lanes<W>;
    for (int k = 0; k < W; ++k) {
        __builtin_prefetch(e + start[k] + t + kAhead);
        const typename L::V v = L::Load(e + start[k] + t);
        const typename L::V rv = L::Rint(v);
        const typename L::V d = L::Abs(L::Sub(v, rv));
        worst = L::Max(d, worst);
        total = L::Add(total, d);
        const typename L::V r = Clamped<L>(rv);
        big = L::Max(big, L::Abs(r));
        b[k] = L::Add(r, L::Set(0.5));
    }
    L::Transpose(b);
}

// Blocks of W elements of each part on W lanes (W > 1), each rounded by
// RoundSet, then carried down its W elements in the set's vector chain, the
// kSets chains side by side, transposed back and stored.  Returns the
// elements of each part done.
template <int D, int W>
Long RoundBlocks(double* e, const Parts<kParts<W>>& p, Chains<D, kParts<W>>& c) {
    using L = lanes::Lanes<W>;
    using V = typename L::V;
    const V P = L::Set(static_cast<double>(kPow10[D])), inv = L::Set(1.0 / static_cast<double>(kPow10[D]));
    const V half = L::Set(0.5), limit = L::Set(kChainLimit);
    V worst[kSets], total[kSets], carry[kSets];
    for (int s = 0; s < kSets; ++s) {
        worst[s] = total[s] = L::Zero();
        carry[s] = SetCarries<D, W>(c, s);
    }
    Long t = 0;
    for (; t + W <= p.seg; t += W) {
        V b[kSets][W];
        V big = L::Zero();
        for (int s = 0; s < kSets; ++s) {
            RoundSet<W>(e, p.start + s * W, t, b[s], worst[s], total[s], big);
            big = L::Max(big, L::Abs(carry[s]));
        }
        if (L::GeMask(big, limit) != 0) {
            for (int s = 0; s < kSets; ++s) KeepCarries<D, W>(c, s, carry[s]);
            IntegerBlock<D, W>(e, p, c, t);
            for (int s = 0; s < kSets; ++s) carry[s] = SetCarries<D, W>(c, s);
            continue;
        }
        for (int k = 0; k < W; ++k)
            for (int s = 0; s < kSets; ++s) {
                const V h = L::Add(b[s][k], carry[s]);
                carry[s] = L::Floor(L::Mul(h, inv));
                b[s][k] = L::Sub(L::Fnma(carry[s], P, h), half);
            }
        for (int s = 0; s < kSets; ++s) {
            L::Transpose(b[s]);
            for (int k = 0; k < W; ++k) L::Store(e + p.start[s * W + k] + t, b[s][k]);
        }
    }
    for (int s = 0; s < kSets; ++s) {
        KeepCarries<D, W>(c, s, carry[s]);
        alignas(64) double w[W], a[W];
        L::Store(w, worst[s]);
        L::Store(a, total[s]);
        for (int k = 0; k < W; ++k) {
            c.worst[s] = w[k] > c.worst[s] ? w[k] : c.worst[s];
            c.total[s] += a[k];
        }
    }
    return t;
}

// Adds the carry K (of either sign) at e[j] of elements already in
// [0, 10^D) and lets it run up until it is absorbed; returns what is left
// beyond e[size - 1].
template <int D>
inline std::int64_t Ripple(double* e, Long j, Long size, std::int64_t K) {
    std::uint64_t q = Carry<D>::kNone + static_cast<std::uint64_t>(K);
    for (; q != Carry<D>::kNone && j < size; ++j)
        e[j] = static_cast<double>(Carry<D>::Step(static_cast<std::int64_t>(e[j]), q));
    return Carry<D>::Of(q);
}

// The carries out of the parts of a range of `size` elements added into the
// next parts; returns the carry out of the range's top, of either sign.
template <int D, int N>
std::int64_t JoinParts(double* e, Long size, const Parts<N>& p, const Chains<D, N>& c) {
    std::int64_t top = Carry<D>::Of(c.q[N - 1]);
    for (int l = 0; l + 1 < N; ++l) top += Ripple<D>(e, p.start[l + 1], size, Carry<D>::Of(c.q[l]));
    return top;
}

// A range's rounding: the largest distance it met and the sum of its
// distances (NaN as soon as one value is), and the carry out of its top.
struct Rounded {
    double worst = 0, total = 0;
    std::int64_t carry = 0;
};

// Rounds and carries the `size` elements of e in kParts<W> chains side by
// side: afterwards each is in [0, 10^D), the carry out of the top returned.
template <int D, int W>
Rounded RoundRange(double* e, Long size) {
    constexpr int N = kParts<W>;
    const Parts<N> p = PartsOf<N>(size);
    Chains<D, N> c;
    Long t = 0;
    if constexpr (W > 1) t = RoundBlocks<D, W>(e, p, c);
    for (; t < p.seg; ++t)
        for (int l = 0; l < N; ++l) RoundStep<D, N>(e, c, l, p.start[l] + t);
    for (t = p.seg; t < p.length[N - 1]; ++t) RoundStep<D, N>(e, c, N - 1, p.start[N - 1] + t);
    Rounded r;
    r.carry = JoinParts<D, N>(e, size, p, c);
    for (int l = 0; l < N; ++l) {
        r.worst = c.worst[l] > r.worst ? c.worst[l] : r.worst;
        r.total += c.total[l];
    }
    return r;
}

// Long arrays are rounded in ranges on the kernels' threads, each range's
// carry then added into the next one in turn: the carries are exact, so
// the elements are the same however the array is cut.
constexpr Long kRangesPerThread = 4;

template <int D, int W>
Rounded RoundRanges(double* e, Long size) {
    const int threads = size >= 2 * kParallelFromPoints ? kernel::parallel::Threads() : 1;
    if (threads <= 1) return RoundRange<D, W>(e, size);
    const Long ranges = kRangesPerThread * threads;
    const Long seg = size / ranges;
    Rounded part[kRangesPerThread * kernel::parallel::kMaxThreads];
    auto body = [&](std::int64_t lo, std::int64_t hi) {
        for (std::int64_t k = lo; k < hi; ++k) {
            const Long from = static_cast<Long>(k) * seg;
            part[k] = RoundRange<D, W>(e + from, k + 1 < ranges ? seg : size - from);
        }
    };
    kernel::parallel::For(ranges, 1, threads, body, [](std::int64_t) { return false; });
    // The carry out of range k - 1 belongs at the start of range k; what
    // runs beyond the last element belongs at the top, with the carry out
    // of the last range.
    Rounded all = part[0];
    std::int64_t atTop = 0;
    for (Long k = 1; k < ranges; ++k) {
        atTop += Ripple<D>(e, static_cast<Long>(k) * seg, size, all.carry);
        all.carry = part[k].carry;
        all.worst = part[k].worst > all.worst ? part[k].worst : all.worst;
        all.total += part[k].total;
    }
    all.carry += atTop;
    return all;
}

template <int D, int W>
Long RoundAndCarry(double* e, Long n, double& dist) {
    constexpr std::int64_t P = static_cast<std::int64_t>(kPow10[D]);
    Long size = n;
    while (size >= 1 && std::fabs(e[size - 1]) < 0.5) --size;
    const Rounded r = RoundRanges<D, W>(e, size);
    // The carry out of the top spread over the elements above it (a
    // product has at most n + 1 elements); one below zero is a negative
    // value.  The top zeros left by negative values are dropped.
    std::int64_t top = r.carry;
    const bool negative = top < 0;
    for (; top > 0 && size <= n; top /= P) e[size++] = static_cast<double>(top % P);
    while (size > 0 && e[size - 1] == 0) --size;
    dist = negative ? std::nan("") : r.total == r.total ? r.worst : r.total;
    return size;
}

// ------------------------------------------------------------ elements -> digits

// Base digits from a whole group of 7 elements below 10^D: 7 D decimal
// digits, D base digits.  Base digit I takes from element K the decimal
// digits they share, [max(K D, 7 I), min(K D + D, 7 I + 7)).  The digits of
// a group are independent of the other groups, so there is no chain from
// one digit to the next.
template <int D, int I, int K>
inline std::uint32_t GroupPart(const std::uint32_t* x) {
    constexpr int lo = K * D > 7 * I ? K * D : 7 * I;
    constexpr int hi = K * D + D < 7 * I + 7 ? K * D + D : 7 * I + 7;
    if constexpr (lo >= hi) {
        return 0;
    } else {
        std::uint32_t v = x[K];
        if constexpr (lo > K * D) v /= static_cast<std::uint32_t>(kPow10[lo - K * D]);
        if constexpr (hi < K * D + D) v %= static_cast<std::uint32_t>(kPow10[hi - lo]);
        return v * static_cast<std::uint32_t>(kPow10[lo - 7 * I]);
    }
}

template <int D, int I, std::size_t... K>
inline std::uint32_t GroupDigit(const std::uint32_t* x, std::index_sequence<K...>) {
    return (GroupPart<D, I, int(K)>(x) + ...);
}

template <int D, std::size_t... I>
inline void JoinGroup(const std::uint32_t* x, std::uint32_t* v, std::index_sequence<I...>) {
    ((v[I] = GroupDigit<D, int(I)>(x, std::make_index_sequence<7>{})), ...);
}

// d[0 .. D) = the base digits of the group of 7 elements at e.
template <int D>
inline void GroupDigits(const double* e, std::uint32_t* d) {
    std::uint32_t x[7];
    for (int k = 0; k < 7; ++k) x[k] = static_cast<std::uint32_t>(e[k]);
    JoinGroup<D>(x, d, std::make_index_sequence<D>{});
}

template <int D>
inline void StoreGroup(const double* e, Mu1Digit* v) {
    std::uint32_t d[D];
    GroupDigits<D>(e, d);
    for (int k = 0; k < D; ++k) v[k] = static_cast<Mu1Digit>(d[k]);
}

// The groups on 8 lanes: 8 groups a block, lane j taking group j, in
// doubles.  A part of an element (a quotient or remainder by 10^a, a < 7)
// is exact: (v + 1/2) / 10^a lies at least 1 / (2 10^a) from an integer,
// and its product by 1 / 10^a errs by far less, so that its floor is the
// quotient.
template <int A, class L>
inline typename L::V QuotientPow(typename L::V v) {
    return L::Floor(L::Mul(L::Add(v, L::Set(0.5)), L::Set(1.0 / static_cast<double>(kPow10[A]))));
}

// The decimal digits [lo, hi) that base digit I takes from element K, as
// in GroupPart: empty when lo >= hi.
template <int D, int I, int K>
struct Shared {
    static constexpr int lo = K * D > 7 * I ? K * D : 7 * I;
    static constexpr int hi = K * D + D < 7 * I + 7 ? K * D + D : 7 * I + 7;
};

// GroupPart on lanes, for the parts that are not empty.
template <int D, int I, int K, class L>
inline typename L::V GroupPartLanes(const typename L::V* x) {
    constexpr int lo = Shared<D, I, K>::lo, hi = Shared<D, I, K>::hi;
    typename L::V v = x[K];
    if constexpr (lo > K * D) v = QuotientPow<lo - K * D, L>(v);
    if constexpr (hi < K * D + D) {
        const typename L::V pow = L::Set(static_cast<double>(kPow10[hi - lo]));
        v = L::Fnma(QuotientPow<hi - lo, L>(v), pow, v);
    }
    return L::Mul(v, L::Set(static_cast<double>(kPow10[lo - 7 * I])));
}

template <int D, int I, int K>
inline constexpr bool kSharesDigits = Shared<D, I, K>::hi > Shared<D, I, K>::lo;

template <int D, int I, class L, std::size_t... K>
inline typename L::V GroupDigitLanes(const typename L::V* x, std::index_sequence<K...>) {
    typename L::V s = L::Zero();
    ((s = kSharesDigits<D, I, int(K)> ? L::Add(s, GroupPartLanes<D, I, int(K), L>(x)) : s), ...);
    return s;
}

template <int D, class L, std::size_t... I>
inline void JoinGroupLanes(const typename L::V* x, typename L::V* d, std::index_sequence<I...>) {
    ((d[I] = GroupDigitLanes<D, int(I), L>(x, std::make_index_sequence<7>{})), ...);
}

// The 8 groups at e (and the element after them, read, not used) into
// their 8 D digits at v, on W = 8 lanes.
template <int D, int W>
inline void StoreBlock8(const double* e, Mu1Digit* v) {
    static_assert(W == 8);
    using L = lanes::Lanes<W>;
    typename L::V x[8], d[8];
    for (int j = 0; j < 8; ++j) x[j] = L::Load(e + 7 * j);
    L::Transpose(x);
    JoinGroupLanes<D, L>(x, d, std::make_index_sequence<D>{});
    for (int I = D; I < 8; ++I) d[I] = L::Zero();
    L::Transpose(d);
    // A row is stored whole while its lanes beyond D (zeros) fall within
    // the block, where the next rows cover them; the last ones go through a
    // buffer.
    constexpr int whole = (8 * D - 8) / D + 1;  // the rows j with D j + 8 <= 8 D
    for (int j = 0; j < whole; ++j) L::StoreDigits(v + D * j, d[j]);
    for (int j = whole; j < 8; ++j) {
        alignas(64) Mu1Digit row[8];
        L::StoreDigits(row, d[j]);
        for (int I = 0; I < D; ++I) v[D * j + I] = row[I];
    }
}

// The groups [g, end) of e[0 .. size) into out: 8 at a time on 8 lanes
// where the target has them, while an element follows the block, then one
// by one.
template <int D>
inline void StoreRun(Mu1Digit* out, const double* e, Long g, Long end, Long size) {
    if constexpr (lanes::kWidest == 8)
        for (; g + 8 <= end && 7 * (g + 8) < size; g += 8)
            StoreBlock8<D, lanes::kWidest>(e + 7 * g, out + g * D);
    for (; g < end; ++g) StoreGroup<D>(e + 7 * g, out + g * D);
}

// The digits after the whole groups, from the pending decimal digits: each
// base digit takes the pending high part of the previous element first,
// then the elements that follow.
struct Pending {
    std::uint64_t acc = 0;
    int have = 0;  // decimal digits pending in acc
};

// Takes the elements that the next digit needs into the pending digits.
template <int D>
inline void Fill(const double* e, Long size, Long& k, Pending& p) {
    while (p.have < kDigits && k < size) {
        p.acc += ToInt(e[k++]) * kPow10[p.have];
        p.have += D;
    }
}

// The next digit out of the pending ones.
inline std::uint32_t Take(Pending& p) {
    const std::uint64_t q = p.acc / kBase;
    const std::uint32_t digit = static_cast<std::uint32_t>(p.acc - q * kBase);
    p.acc = q;
    p.have = p.have > kDigits ? p.have - kDigits : 0;
    return digit;
}

// The whole groups of StoDat (of the elements e[0 .. size)), each on its
// own: on the kernels' threads in ranges of kGenRangeGroups for long
// results, the calling thread checking after each of its ranges; on one
// thread in runs of kStoreRunGroups, checking after each.  False after a
// stop.
constexpr Long kStoreRunGroups = 128;

template <int D>
bool StoreGroups(Mu1Digit* out, const double* e, Long groups, Long size, Long total, Progress& progress) {
    const int threads = groups * 7 >= 2 * kParallelFromPoints ? kernel::parallel::Threads() : 1;
    if (threads <= 1) {
        GroupPoll poll;
        for (Long g = 0, end; g < groups; g = end) {
            end = std::min<Long>(groups, g + kStoreRunGroups);
            StoreRun<D>(out, e, g, end, size);
            if (poll.Stop(end * D, total, progress, kStoText)) return false;
        }
        return true;
    }
    auto body = [&](std::int64_t lo, std::int64_t hi) {
        const Long end = std::min<Long>(groups, static_cast<Long>(hi) * kGenRangeGroups);
        StoreRun<D>(out, e, static_cast<Long>(lo) * kGenRangeGroups, end, size);
    };
    auto poll = [&](std::int64_t done) {
        return progress.CheckKey(kStoText, static_cast<Long>(done) * kGenRangeGroups * D, total);
    };
    return kernel::parallel::For((groups + kGenRangeGroups - 1) / kGenRangeGroups, 1, threads, body, poll);
}

// Whole groups go first, then the digits one at a time; the digits that do
// not fit are formed too, for the length.
template <int D>
bool StoDat(Mu1Digit* out, Long outLen, const double* e, Long size, Long total, Long& length,
            Progress& progress) {
    const Long m = static_cast<Long>((std::int64_t(size) * D + kDigits - 1) / kDigits);
    const Long stored = std::min(m, outLen);
    Long i = 0, k = 0;
    if constexpr (D >= 2) {
        const Long groups = std::min(stored / D, size / 7);
        if (!StoreGroups<D>(out, e, groups, size, total, progress)) return false;
        i = groups * D;
        k = groups * 7;
    }
    Pending p;
    length = 0;
    for (; i < stored; ++i) {
        Fill<D>(e, size, k, p);
        out[i] = static_cast<Mu1Digit>(Take(p));
        if (out[i] != 0) length = i + 1;
        if (i % kPollDigits == 0 && progress.CheckKey(kStoText, i, total)) return false;
    }
    for (; k < size || p.acc != 0; ++i) {  // the digits that do not fit
        Fill<D>(e, size, k, p);
        if (Take(p) != 0) length = i + 1;
    }
    if (length == 0)
        for (Long j = stored; j-- > 0;)
            if (out[j] != 0) {
                length = j + 1;
                break;
            }
    return true;
}

// ------------------------------------------------------------ adding digits

// v[0 .. count) += d[0 .. count) with the carry in, W digits a step (count a
// multiple of W, W > 1); returns the carry out.  With s = v + d < 2 Base, a
// digit passes a carry on when s >= Base (it makes one) or s = Base - 1
// (it passes one on), and the carries into W digits come from one addition
// of those two bit masks.
template <int W>
inline unsigned AddLanes(Mu1Digit* v, const Mu1Digit* d, Long count, unsigned carry) {
    using L = lanes::Lanes<W>;
    const typename L::V base = L::Set(digits::kBase), last = L::Set(digits::kMaxDigit);
    const typename L::V one = L::Set(1.0);
    constexpr unsigned kAll = (1u << W) - 1;
    for (Long k = 0; k < count; k += W) {
        const typename L::V s = L::Add(L::LoadDigits(v + k), L::LoadDigits(d + k));
        const unsigned pass = L::EqMask(s, last);
        const unsigned c = (L::GeMask(s, base) << 1) + pass + carry;
        carry = c >> W;
        typename L::V t = L::Add(s, L::Select((c ^ pass) & kAll, one));
        t = L::Sub(t, L::Select(L::GeMask(t, base), base));
        L::StoreDigits(v + k, t);
    }
    return carry;
}

// v[0 .. count) += d[0 .. count) + carry one digit at a time; returns the
// carry out.
inline std::uint32_t AddDigitRun(Mu1Digit* v, const std::uint32_t* d, Long count,
                                 std::uint32_t carry) {
    for (Long k = 0; k < count; ++k) {
        std::uint32_t t = static_cast<std::uint32_t>(v[k]) + d[k] + carry;
        carry = t >= kBase ? 1 : 0;
        if (carry) t -= static_cast<std::uint32_t>(kBase);
        v[k] = static_cast<Mu1Digit>(t);
    }
    return carry;
}

// The state of an addition: the next digit and element, the carry, the
// next check.
struct Adding {
    Long i = 0, k = 0;
    std::uint32_t carry = 0;
    GroupPoll poll;
};

// Whole groups of 7 elements first, kBlockGroups at a time on W lanes
// (W > 1), then one at a time; they stop short of the last element, where
// the digit loop may end, and of outLen.  Returns false after a stop.
template <int D, int W>
bool AddGroups(Mu1Digit* out, Long outLen, const double* e, Long size, Long total, Adding& a,
               Progress& progress) {
    constexpr Long kBlockGroups = W > 1 ? 16 : 1;
    const Long groups = std::min<Long>((size - 1) / 7, outLen / D);
    for (Long g = 0; g < groups;) {
        const Long count = groups - g >= kBlockGroups ? kBlockGroups : 1;
        if (count > 1) {
            alignas(64) Mu1Digit d[kBlockGroups * D];
            StoreRun<D>(d, e + a.k, 0, count, size - a.k);
            if constexpr (W > 1) a.carry = AddLanes<W>(out + a.i, d, count * D, a.carry);
        } else {
            std::uint32_t d[D];
            GroupDigits<D>(e + a.k, d);
            a.carry = AddDigitRun(out + a.i, d, D, a.carry);
        }
        if (a.poll.Stop(a.i + count * D, total, progress, kStoText)) return false;
        g += count;
        a.i += count * D;
        a.k += 7 * count;
    }
    return true;
}

template <int D, int W>
bool AddDigits(Mu1Digit* out, Long outLen, const double* e, Long size, Long total,
               bool& overflow, Progress& progress) {
    Adding a;
    if constexpr (D >= 2)
        if (!AddGroups<D, W>(out, outLen, e, size, total, a, progress)) return false;
    Pending p;
    for (;; ++a.i) {
        Fill<D>(e, size, a.k, p);
        if (a.k >= size && p.acc == 0 && a.carry == 0) break;
        const std::uint32_t digit = Take(p);
        if (a.i < outLen) {
            a.carry = AddDigitRun(out + a.i, &digit, 1, a.carry);
        } else if (digit != 0 || a.carry != 0) {
            overflow = true;
            break;
        }
        if (a.i % kPollDigits == 0 && progress.CheckKey(kStoText, a.i, total)) return false;
    }
    return true;
}

}  // namespace

std::int64_t kernel::TranElements(Long digits, Int16 D) {
    return (kDigits * std::int64_t(digits) + D - 1) / D;
}

bool kernel::TranGenDat(const Mu1Digit* x, Long xn, double* e, Long n, Int16 D,
                        Progress& progress) {
    KERNEL_ASSERT(xn >= 0 && n >= 1 && D >= 1 && D <= 7);
    return WithDigits(D, [&](auto d) { return GenDat<d.value>(x, xn, e, n, progress); });
}

Long kernel::TranRoundAndCarry(double* e, Long n, Int16 D, double& dist, int width) {
    KERNEL_ASSERT(n >= 0 && D >= 1 && D <= 7);
    return WithWidth(width, [&](auto w) {
        return WithDigits(D, [&](auto d) { return RoundAndCarry<d.value, w.value>(e, n, dist); });
    });
}

bool kernel::TranStoDat(Mu1Digit* out, Long outLen, const double* e, Long size, Int16 D,
                        Long total, Long& length, Progress& progress) {
    KERNEL_ASSERT(outLen >= 0 && size >= 0 && D >= 1 && D <= 7);
    return WithDigits(
        D, [&](auto d) { return StoDat<d.value>(out, outLen, e, size, total, length, progress); });
}

bool kernel::TranAddDigits(Mu1Digit* out, Long outLen, const double* e, Long size, Int16 D,
                           Long total, bool& overflow, Progress& progress, int width) {
    KERNEL_ASSERT(outLen >= 0 && size >= 0 && D >= 1 && D <= 7);
    return WithWidth(width, [&](auto w) {
        return WithDigits(D, [&](auto d) {
            return AddDigits<d.value, w.value>(out, outLen, e, size, total, overflow, progress);
        });
    });
}

bool kernel::TranExactSums(const Mu1Digit* x, Long xn, const Mu1Digit* y, Long yn,
                           const double* e, std::int64_t n0) {
    // Every convolution value is a sum of at most 8 products below 10^14,
    // and the exact sums fit 64 bits.
    for (std::int64_t k = 0; k < n0; ++k) {
        std::uint64_t s = 0;
        for (std::int64_t i = 0; i < xn && i <= k; ++i)
            if (k - i < yn) s += static_cast<std::uint64_t>(x[i]) * static_cast<std::uint64_t>(y[k - i]);
        const double r = std::floor(e[k] + 0.5);
        if (!(r >= 0) || static_cast<std::uint64_t>(r) != s) return false;
    }
    return true;
}
