// Transform multiplication: the decimal digits of both operands are regrouped
// into elements of DDSD digits, the two element sequences are convolved with
// the transform kernel, the convolution is rounded to integers, carried, and
// regrouped into base-10^7 digits.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#if defined(__AVX512F__)
#include "intrinsics.h"
#endif

#include "mul_internal.h"
#include "progress.h"

namespace {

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

// The element-size table: with DDSD digits per element the product's
// element sequence may be at most this long; beyond it the sums of the
// convolution grow too large for the rounding to stay exact, and one digit
// fewer per element is taken.  Two digits per element is the last row.
std::int64_t ElementLimit(Int16 DDSD) {
    switch (DDSD) {
        case 7: return 16;
        case 6: return 512;
        case 5: return 32768;
        case 4: return 1048576;
        case 3: return 33554432;
        default: return INT64_MAX;
    }
}

// Elements filled by a number of `digits` base digits.
std::int64_t Elements(Long digits, Int16 DDSD) {
    return (7 * std::int64_t(digits) + DDSD - 1) / DDSD;
}

// The rounding of a convolution value that lies farther than this from an
// integer is not trusted: the product is redone with one digit fewer per
// element.  At the top of each element size the values stay within a few
// units in the last place (1/16 at most for 6 and 5 digits per element).
constexpr double kRedoDistance = 0.25;

const char* const kGenText = "FftGenDat: Generating data, i = ";
const char* const kStoText = "FftStoDat: Storing result, i = ";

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

template <int D, std::size_t... K>
inline void SplitGroup(const std::uint32_t* x, double* e, std::index_sequence<K...>) {
    ((e[K] = static_cast<double>(static_cast<std::int32_t>(GroupElement<D, int(K)>(x)))), ...);
}

// data[1 ... n] = the elements of x[0 .. xn) with D digits each, lowest
// first.  Whole groups of D base digits (7 elements) are split first, each
// on its own, so that there is no chain from one element to the next; the
// rest is fed into a 64-bit accumulator of pending decimal digits (fewer
// than D + 7 of them, below 10^13), from which each element is taken whole.
// Every element is written once and only the tail is cleared.  The keyboard
// is tested after the digits whose index is a multiple of 1000.
template <int D>
void GenDat(const Mu1Digit* x, Long xn, double* data, Long n, Progress& progress) {
    constexpr std::uint64_t P = kPow10[D];
    Long i = 0;
    Long e = 1;
    if constexpr (D >= 2) {
        // Groups stop short of the last element: an operand that fills the
        // array is cut in the tail, which returns before its last test.
        const Long groups = std::min<Long>(xn / D, (n - 1) / 7);
        Long nextPoll = 0;
        for (Long g = 0; g < groups; ++g, i += D, e += 7) {
            std::uint32_t d[D];
            for (int k = 0; k < D; ++k) d[k] = static_cast<std::uint32_t>(x[i + k]);
            SplitGroup<D>(d, data + e, std::make_index_sequence<7>{});
            if (i + D > nextPoll) {
                if (progress.CheckKey(kGenText, nextPoll, n)) return;
                nextPoll += 1000;
            }
        }
    }
    std::uint64_t acc = 0;
    int have = 0;  // decimal digits pending in acc
    for (; i < xn; ++i) {
        acc += static_cast<std::uint64_t>(x[i]) * kPow10[have];
        have += 7;
        while (have >= D && e <= n) {
            const std::uint64_t q = acc / P;
            data[e++] = static_cast<double>(acc - q * P);
            acc = q;
            have -= D;
        }
        if (e > n) return;  // the array is full: an oversized operand is cut
        if (i % 1000 == 0 && progress.CheckKey(kGenText, i, n)) return;
    }
    if (have > 0 && e <= n) data[e++] = static_cast<double>(acc);
    for (; e <= n; ++e) data[e] = 0;
}

// Conversions between the non-negative integers of the rounding, all below
// 2^53, and doubles, through the signed instructions: the unsigned ones take
// a longer sequence.
inline std::uint64_t ToInt(double v) { return static_cast<std::uint64_t>(static_cast<std::int64_t>(v)); }
inline double ToDouble(std::uint64_t v) { return static_cast<double>(static_cast<std::int64_t>(v)); }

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

template <int D>
inline void GroupDigits(const double* e, std::uint32_t* v) {
    std::uint32_t x[7];
    for (int k = 0; k < 7; ++k) x[k] = static_cast<std::uint32_t>(e[k]);
    JoinGroup<D>(x, v, std::make_index_sequence<D>{});
}

template <int D>
inline void StoreGroup(const double* e, Mu1Digit* v) {
    std::uint32_t d[D];
    GroupDigits<D>(e, d);
    for (int k = 0; k < D; ++k) v[k] = static_cast<Mu1Digit>(d[k]);
}

// The rounded and carried elements data[1 ... size], all below 10^D, into
// the digits of X: each base digit takes the pending high part of the
// previous element first, then the elements that follow.  Whole groups go
// first.  The keyboard is tested after the
// digits whose index is a multiple of 1000.  Returns false after a stop.
template <int D>
bool StoreDigits(MultiSI& X, const double* data, Long size, Long n, bool& overflow,
                 Progress& progress) {
    Long i = 0;
    Long e = 1;
    if constexpr (D >= 2) {
        constexpr Long G = D;
        const Long groups = std::min(X.N / G, size / 7);
        Long nextPoll = 0;
        for (Long g = 0; g < groups; ++g, i += G, e += 7) {
            StoreGroup<D>(data + e, X.V + i);
            if (i + G > nextPoll) {
                if (progress.CheckKey(kStoText, nextPoll, n)) return false;
                nextPoll += 1000;
            }
        }
    }
    std::uint64_t acc = 0;
    int have = 0;  // decimal digits pending in acc
    for (; i < X.N; ++i) {
        while (have < 7 && e <= size) {
            acc += ToInt(data[e]) * kPow10[have];
            have += D;
            ++e;
        }
        const std::uint64_t q = acc / kBase;
        X.V[i] = static_cast<Mu1Digit>(acc - q * kBase);
        acc = q;
        have = have > 7 ? have - 7 : 0;
        if (i % 1000 == 0 && progress.CheckKey(kStoText, i, n)) return false;
    }
    if (acc != 0) overflow = true;
    for (; e <= size; ++e)
        if (data[e] != 0) overflow = true;
    return true;
}

// Adds the carry K at data[j] of elements already below base2 and lets it
// run up until it is absorbed; returns what is left beyond data[size].
template <int D>
inline std::uint64_t Ripple(double* data, Long j, Long size, std::uint64_t K) {
    constexpr std::uint64_t base2 = kPow10[D];
    for (; K != 0 && j <= size; ++j) {
        const std::uint64_t T = ToInt(data[j]) + K;
        K = T / base2;
        data[j] = ToDouble(T - K * base2);
    }
    return K;
}

// Rounds data[1 ... n] to integers and carries them so that every element is
// below Base2 = 10^D; data[n + 1] may receive the last carry.  Returns the
// number of elements in use and the largest distance of a value from its
// nearest integer (NaN when the transform produced one).
//
// The carry is a chain through every element.  It is run in eight lanes over
// eight parts of the array at once, each lane starting from no carry; the
// carry out of each part is then added at the start of the next one,
// where it is absorbed after a few elements.
template <int D>
Long RoundAndCarry(double* data, Long n, double& dist) {
    constexpr std::uint64_t base2 = kPow10[D];
    constexpr int kLanes = 8;
    Long size = n;
    while (size >= 1 && data[size] < 0.5) --size;
    const Long seg = size >= 64 ? size / kLanes : 0;
    Long start[kLanes], length[kLanes];
    for (int l = 0; l < kLanes; ++l) {
        start[l] = 1 + l * seg;
        length[l] = seg;
    }
    length[kLanes - 1] = size - (kLanes - 1) * seg;
    double worst[kLanes] = {}, total[kLanes] = {};  // total is NaN as soon as one value is
    std::uint64_t K[kLanes] = {};
    auto step = [&](int l, Long j) {
        const double v = data[j];
        const double r = std::nearbyint(v);
        const double d = std::fabs(v - r);
        worst[l] = d > worst[l] ? d : worst[l];
        total[l] += d;
        const std::uint64_t T = (r > 0 ? ToInt(r) : 0) + K[l];
        K[l] = T / base2;
        data[j] = ToDouble(T - K[l] * base2);
    };
    Long t = 0;
#if defined(__AVX512F__) && defined(__AVX512DQ__)
    // Eight elements of each lane a block: the rounding, the distances and
    // the conversion to integers in vector registers, then the eight chains
    // of carries side by side on the integers alone.  Each value is rounded
    // to the nearest integer as by nearbyint and taken as 0 below 0 (and
    // when it is NaN, which the sum of the distances reports).
    {
        __m512d vworst = _mm512_setzero_pd(), vtotal = _mm512_setzero_pd();
        const __m512d zero = _mm512_setzero_pd();
        alignas(64) std::uint64_t r[kLanes][8];
        for (; t + 8 <= seg; t += 8) {
            for (int l = 0; l < kLanes; ++l) {
                const __m512d v = _mm512_loadu_pd(data + start[l] + t);
                const __m512d rv =
                    _mm512_roundscale_pd(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
                const __m512d d = _mm512_abs_pd(_mm512_sub_pd(v, rv));
                vworst = _mm512_max_pd(d, vworst);
                vtotal = _mm512_add_pd(vtotal, d);
                _mm512_store_si512(r[l], _mm512_cvttpd_epi64(_mm512_max_pd(rv, zero)));
            }
            for (int k = 0; k < 8; ++k)
                for (int l = 0; l < kLanes; ++l) {
                    const std::uint64_t T = r[l][k] + K[l];
                    K[l] = T / base2;
                    r[l][k] = T - K[l] * base2;
                }
            for (int l = 0; l < kLanes; ++l)
                _mm512_storeu_pd(data + start[l] + t,
                                 _mm512_cvtepi64_pd(_mm512_load_si512(r[l])));
        }
        alignas(64) double w[8], s[8];
        _mm512_store_pd(w, vworst);
        _mm512_store_pd(s, vtotal);
        for (int k = 0; k < 8; ++k) {
            worst[0] = w[k] > worst[0] ? w[k] : worst[0];
            total[0] += s[k];
        }
    }
#endif
    for (; t < seg; ++t)
        for (int l = 0; l < kLanes; ++l) step(l, start[l] + t);
    for (Long t = seg; t < length[kLanes - 1]; ++t) step(kLanes - 1, start[kLanes - 1] + t);

    std::uint64_t top = K[kLanes - 1];
    for (int l = 0; l + 1 < kLanes; ++l) top += Ripple<D>(data, start[l + 1], size, K[l]);
    // The carry out of the top element spreads over the elements above it;
    // a product has at most n + 1 elements.
    while (top != 0 && size <= n) {
        ++size;
        data[size] = static_cast<double>(top % base2);
        top /= base2;
    }
    double w = 0, sum = 0;
    for (int l = 0; l < kLanes; ++l) {
        w = worst[l] > w ? worst[l] : w;
        sum += total[l];
    }
    dist = sum == sum ? w : sum;
    return size;
}

Long RoundAndCarry(double* data, Long n, Int16 DDSD, double& dist) {
    switch (DDSD) {
        case 1: return RoundAndCarry<1>(data, n, dist);
        case 2: return RoundAndCarry<2>(data, n, dist);
        case 3: return RoundAndCarry<3>(data, n, dist);
        case 4: return RoundAndCarry<4>(data, n, dist);
        case 5: return RoundAndCarry<5>(data, n, dist);
        case 6: return RoundAndCarry<6>(data, n, dist);
        default: return RoundAndCarry<7>(data, n, dist);
    }
}

// FftStoDat proper; guard < 0 disables the rounding guard.
bool StoDat(MultiSI& X, bytes8* data8, Long n, Int16 DDSD, double guard, double* distOut,
            Progress& progress) {
    double* data = reinterpret_cast<double*>(data8);
    double dist = 0;
    const Long size = RoundAndCarry(data, n, DDSD, dist);
    if (distOut != nullptr) *distOut = dist;
    if (guard >= 0 && !(dist <= guard)) return false;

    bool overflow = false;
    X.N = static_cast<Long>((std::int64_t(size) * DDSD + 6) / 7);
    if (X.N > X.M + 1) overflow = true;
    if (X.N > X.M) X.N = X.M;
    // Every digit below N is written by the regrouping.
    if (X.V != nullptr) X.V[X.M] = 0;
    bool done = false;
    switch (DDSD) {
        case 1: done = StoreDigits<1>(X, data, size, n, overflow, progress); break;
        case 2: done = StoreDigits<2>(X, data, size, n, overflow, progress); break;
        case 3: done = StoreDigits<3>(X, data, size, n, overflow, progress); break;
        case 4: done = StoreDigits<4>(X, data, size, n, overflow, progress); break;
        case 5: done = StoreDigits<5>(X, data, size, n, overflow, progress); break;
        case 6: done = StoreDigits<6>(X, data, size, n, overflow, progress); break;
        default: done = StoreDigits<7>(X, data, size, n, overflow, progress); break;
    }
    if (!done) return true;  // stopped: the caller sees the stop
    if (overflow) MuWriteErr("FftStoDat: Multiplication overflow, continuing...");
    X.MultiUI::Norm();
    return true;
}


// Adds the rounded and carried elements data[1 ... size], all below 10^D,
// as base digits into X.V from digit `off` up, carrying as far as needed.
// Digits at or above X.M are not written: a non-zero one sets overflow.
// The keyboard is tested after the digits whose index (counted from off)
// is a multiple of 1000.  Returns false after a stop.  Kept out of line:
// inlined into the piece loop, its own loop ran short of registers and
// spilled its working values.
template <int D>
[[gnu::noinline]] bool AddDigits(MultiSI& X, Long off, const double* data, Long size, Long n,
                                 bool& overflow, Progress& progress) {
    std::uint32_t carry = 0;
    Long i = 0;
    Long e = 1;
    if constexpr (D >= 2) {
        // Whole groups of 7 elements first; they stop short of the last
        // element, where the digit loop below may end, and of X.M.
        const Long room = X.M > off ? X.M - off : 0;
        const Long groups = std::min<Long>((size - 1) / 7, room / D);
        Long nextPoll = 0;
        Long g = 0;
#if defined(__AVX512F__)
        // Sixteen groups a block: their digits are formed into a buffer,
        // then added to X's sixteen at a time.  With s = v + d < 2 Base, a
        // digit passes a carry on when s >= Base (it makes one) or
        // s = Base - 1 (it passes one on), and the carries into sixteen
        // digits come from one addition of those two bit masks.
        constexpr Long kGroups = 16;
        const __m512i base = _mm512_set1_epi32(static_cast<int>(kBase));
        const __m512i baseLess1 = _mm512_set1_epi32(static_cast<int>(kBase) - 1);
        for (; g + kGroups <= groups; g += kGroups, i += kGroups * D, e += kGroups * 7) {
            alignas(64) std::uint32_t d[kGroups * D];
            for (Long k = 0; k < kGroups; ++k) GroupDigits<D>(data + e + 7 * k, d + D * k);
            Mu1Digit* v = X.V + off + i;
            for (int k = 0; k < D; ++k) {
                const __m512i x = _mm512_cvttps_epi32(_mm512_loadu_ps(v + 16 * k));
                const __m512i sum = _mm512_add_epi32(x, _mm512_load_si512(d + 16 * k));
                const unsigned gen = _mm512_cmpge_epu32_mask(sum, base);
                const unsigned pass = _mm512_cmpeq_epi32_mask(sum, baseLess1);
                const unsigned c = (gen << 1) + pass + carry;
                carry = c >> 16;
                __m512i t = _mm512_mask_add_epi32(sum, static_cast<__mmask16>((c ^ pass) & 0xFFFF),
                                                  sum, _mm512_set1_epi32(1));
                t = _mm512_mask_sub_epi32(t, _mm512_cmpge_epu32_mask(t, base), t, base);
                _mm512_storeu_ps(v + 16 * k, _mm512_cvtepi32_ps(t));
            }
            if (i + kGroups * D > nextPoll) {
                if (progress.CheckKey(kStoText, nextPoll, n)) return false;
                nextPoll += 1000;
            }
        }
#endif
        for (; g < groups; ++g, i += D, e += 7) {
            std::uint32_t d[D];
            GroupDigits<D>(data + e, d);
            Mu1Digit* v = X.V + off + i;
            for (int k = 0; k < D; ++k) {
                std::uint32_t t = static_cast<std::uint32_t>(v[k]) + d[k] + carry;
                carry = t >= kBase ? 1 : 0;
                if (carry) t -= static_cast<std::uint32_t>(kBase);
                v[k] = static_cast<Mu1Digit>(t);
            }
            if (i + D > nextPoll) {
                if (progress.CheckKey(kStoText, nextPoll, n)) return false;
                nextPoll += 1000;
            }
        }
    }
    std::uint64_t acc = 0;
    int have = 0;  // decimal digits pending in acc
    for (;; ++i) {
        while (have < 7 && e <= size) {
            acc += ToInt(data[e]) * kPow10[have];
            have += D;
            ++e;
        }
        if (e > size && acc == 0 && carry == 0) break;
        const std::uint64_t q = acc / kBase;
        const std::uint32_t digit = static_cast<std::uint32_t>(acc - q * kBase);
        acc = q;
        have = have > 7 ? have - 7 : 0;
        const Long at = off + i;
        if (at < X.M) {
            std::uint32_t t = static_cast<std::uint32_t>(X.V[at]) + digit + carry;
            carry = t >= kBase ? 1 : 0;
            if (carry) t -= static_cast<std::uint32_t>(kBase);
            X.V[at] = static_cast<Mu1Digit>(t);
        } else if (digit != 0 || carry != 0) {
            overflow = true;
            break;
        }
        if (i % 1000 == 0 && progress.CheckKey(kStoText, i, n)) return false;
    }
    return true;
}

bool AddDigits(MultiSI& X, Long off, const double* data, Long size, Long n, Int16 DDSD,
               bool& overflow, Progress& progress) {
    switch (DDSD) {
        case 1: return AddDigits<1>(X, off, data, size, n, overflow, progress);
        case 2: return AddDigits<2>(X, off, data, size, n, overflow, progress);
        case 3: return AddDigits<3>(X, off, data, size, n, overflow, progress);
        case 4: return AddDigits<4>(X, off, data, size, n, overflow, progress);
        case 5: return AddDigits<5>(X, off, data, size, n, overflow, progress);
        case 6: return AddDigits<6>(X, off, data, size, n, overflow, progress);
        default: return AddDigits<7>(X, off, data, size, n, overflow, progress);
    }
}

constexpr const char* kNoMemory = "Integer Multiplication (Tran.) not enough memory, continuing...";

// The one block that holds the arrays of a product: `count` doubles,
// aligned to a cache line (so that the vector loads of the butterflies never
// straddle two lines), contents undefined until written.  It comes from
// scratch memory, so the block of the previous product is taken again when
// it is large enough.  A block that cannot be had is reported as the
// product's failed allocation and stops its context.  When a key is
// waiting, each array placed in it gives the allocation line of vector8.
class Workspace {
public:
    Workspace(std::size_t count, Progress& progress) : progress_(progress) {
        raw_ = progress.AllocScratch(count * sizeof(double) + kAlign, kNoMemory);
        if (raw_ != nullptr)
            base_ = reinterpret_cast<double*>(
                (reinterpret_cast<std::uintptr_t>(raw_) + kAlign - 1) & ~std::uintptr_t(kAlign - 1));
    }
    ~Workspace() { Progress::Release(raw_); }
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    bool Ok() const { return base_ != nullptr; }

    // The 1-based array of `length` elements that starts `offset` doubles
    // into the block.
    bytes8* Array(std::size_t offset, Long length) const {
        progress_.NoteKey("vector8: Allocated array[", 1, length);
        return reinterpret_cast<bytes8*>(base_ + offset) - 1;
    }

private:
    static constexpr std::size_t kAlign = 64;
    Progress& progress_;
    void* raw_ = nullptr;
    double* base_ = nullptr;
};

// Transforms of n reals take about n log n steps; the plans are compared by
// this count.
double TransformCost(std::int64_t n) {
    int lg = 0;
    while ((std::int64_t(1) << lg) < n) ++lg;
    return static_cast<double>(n) * (lg > 0 ? lg : 1);
}

std::int64_t PowerOfTwoAtLeast(std::int64_t n0) {
    std::int64_t n = 2;
    while (n < n0) n *= 2;
    return n;
}

}  // namespace

bool MatchesExactConvolution(MultiSI& X, MultiSI& Y, const bytes8* data, std::int64_t n0) {
    // With 7 digits per element the elements are the base digits, every
    // convolution value is a sum of at most 8 products below 10^14, and the
    // exact sums fit 64 bits.
    for (std::int64_t k = 0; k < n0; ++k) {
        std::uint64_t s = 0;
        for (std::int64_t i = 0; i < X.N && i <= k; ++i)
            if (k - i < Y.N)
                s += static_cast<std::uint64_t>(X.V[i]) * static_cast<std::uint64_t>(Y.V[k - i]);
        const double r = std::floor(data[k + 1].v + 0.5);
        if (!(r >= 0) || static_cast<std::uint64_t>(r) != s) return false;
    }
    return true;
}

TranPlan PlanTranAt(Long xn, Long yn, Int16 DDSD) {
    TranPlan p{DDSD, Elements(xn, DDSD) + Elements(yn, DDSD) - 1, 0};
    if (p.n0 > kMaxTranLength) return p;
    std::int64_t n = 2;
    while (n < p.n0) n *= 2;
    p.n = n;
    return p;
}

TranPlan PlanTran(Long xn, Long yn, Int16 start) {
    Int16 DDSD = start;
    std::int64_t n0 = Elements(xn, DDSD) + Elements(yn, DDSD) - 1;
    while (DDSD > 2 && n0 > ElementLimit(DDSD)) {
        --DDSD;
        n0 = Elements(xn, DDSD) + Elements(yn, DDSD) - 1;
    }
    return PlanTranAt(xn, yn, DDSD);
}

namespace {

void GenDat(const Mu1Digit* x, Long xn, bytes8* data8, Long n, Int16 DDSD, Progress& progress) {
    double* data = reinterpret_cast<double*>(data8);
    switch (DDSD) {
        case 1: GenDat<1>(x, xn, data, n, progress); break;
        case 2: GenDat<2>(x, xn, data, n, progress); break;
        case 3: GenDat<3>(x, xn, data, n, progress); break;
        case 4: GenDat<4>(x, xn, data, n, progress); break;
        case 5: GenDat<5>(x, xn, data, n, progress); break;
        case 6: GenDat<6>(x, xn, data, n, progress); break;
        default: GenDat<7>(x, xn, data, n, progress); break;
    }
}

}  // namespace

void FftGenDat(MultiSI& X, bytes8* data, Long n, Int16 DDSD) {
    Progress progress(nullptr);
    GenDat(X.V, X.N, data, n, DDSD, progress);
}

void FftStoDat(MultiSI& X, bytes8* data, Long n, Int16 DDSD) {
    Progress progress(nullptr);
    StoDat(X, data, n, DDSD, -1, nullptr, progress);
}

bool FftStoDatGuarded(MultiSI& X, bytes8* data, Long n, Int16 DDSD, double maxDist,
                      double* dist) {
    Progress progress(nullptr);
    return StoDat(X, data, n, DDSD, maxDist, dist, progress);
}

// Products whose whole transform is shorter than this are never cut: their
// arrays are small, and the extra passes of the pieces cost more there.
constexpr std::int64_t kPieceMinLength = std::int64_t(1) << 15;

// Each piece also converts, rounds and adds its whole product, which the
// count of transform steps leaves out: more than three pieces measured
// slower than the whole transform, and a cut must promise to save a tenth.
constexpr std::int64_t kMaxPieces = 3;
constexpr double kPieceGain = 0.9;

PiecePlan PlanPieces(Long shortN, Long longN, Int16 maxDDSD) {
    // One transform of the whole product: both operands forward, one back.
    PiecePlan best{};
    const TranPlan full = PlanTran(shortN, longN, maxDDSD);
    best.DDSD = full.DDSD;
    best.n = full.n;
    best.pieces = 1;
    best.pieceDigits = longN;
    double bestCost = full.n != 0 ? 3 * TransformCost(full.n) : 1e300;
    if (full.n != 0 && full.n < kPieceMinLength) return best;
    // The longer operand cut into k pieces of pieceDigits base digits (a
    // whole number of elements of every size: 7 elements of D digits are D
    // base digits), each multiplied by the shorter operand, whose transform
    // is made once: 1 + 2k transforms of the pieces' length.  Each piece is
    // a product of its own, so the element size follows the table for the
    // piece's element sequence.
    for (Int16 D = maxDDSD; D >= 2; --D) {
        const std::int64_t la = Elements(shortN, D);
        for (std::int64_t k = 2; k <= kMaxPieces; ++k) {
            std::int64_t pd = (longN + k - 1) / k;
            pd = (pd + D - 1) / D * D;
            if ((longN + pd - 1) / pd != k) continue;
            const std::int64_t n0 = la + pd * 7 / D - 1;
            if (n0 > ElementLimit(D) || n0 > kMaxTranLength) continue;
            const std::int64_t n = PowerOfTwoAtLeast(n0);
            const double cost = static_cast<double>(1 + 2 * k) * TransformCost(n);
            if (cost < kPieceGain * bestCost) {
                bestCost = cost;
                best = PiecePlan{D, n, static_cast<Long>(k), static_cast<Long>(pd)};
            }
        }
    }
    return best;
}

namespace {

// dest = A * B with the longer operand B cut into pieces (plan.pieces > 1).
// A's transform is made once and kept; each piece of B is transformed,
// multiplied by it, transformed back, rounded and added into dest at its
// place.  The pieces go from the top down and each clears its own digits
// of dest just before it adds, after they have been read, so dest may share
// its vector with either operand.  Returns false when a rounding came too
// close to the guard (dest is then meaningless); true otherwise, also after
// a stop (dest is then meaningless too, and the progress stopped).
bool MulPieces(MultiSI& dest, MultiSI& A, MultiSI& B, const PiecePlan& plan, Progress& progress) {
    const Long n = static_cast<Long>(plan.n);
    const Int16 D = plan.DDSD;
    Workspace ws(2 * (static_cast<std::size_t>(n) + 2), progress);
    if (!ws.Ok()) return true;
    bytes8* fa = ws.Array(0, n + 1);
    bytes8* fb = ws.Array(static_cast<std::size_t>(n) + 2, n + 1);
    GenDat(A.V, A.N, fa, n, D, progress);
    if (progress.Stopped()) return true;
    realftrev(fa, n / 2, 1, progress);
    if (progress.Stopped()) return true;
    const Long top = std::min<Long>(A.N + B.N, dest.M);
    bool overflow = false;
    for (Long j = plan.pieces - 1; j >= 0; --j) {
        const Long off = j * plan.pieceDigits;
        if (off >= B.N) continue;
        GenDat(B.V + off, std::min<Long>(plan.pieceDigits, B.N - off), fb, n, D, progress);
        if (progress.Stopped()) return true;
        const Long clearTo = std::min<Long>(j == plan.pieces - 1 ? top : off + plan.pieceDigits, dest.M);
        for (Long i = off; i < clearTo; ++i) dest.V[i] = 0;
        realftrev(fb, n / 2, 1, progress);
        if (progress.Stopped()) return true;
        mulspectra(fb, fa, n, progress);
        if (progress.Stopped()) return true;
        realftrev(fb, n / 2, -1, progress);
        if (progress.Stopped()) return true;
        double dist = 0;
        double* data = reinterpret_cast<double*>(fb);
        const Long size = RoundAndCarry(data, n, D, dist);
        if (D > 1 && !(dist <= kRedoDistance)) return false;
        if (!AddDigits(dest, off, data, size, n, D, overflow, progress)) return true;
    }
    if (overflow) {
        MuWriteErr("FftStoDat: Multiplication overflow, continuing...");
        return true;
    }
    dest.N = std::max<Long>(top, 1);
    if (dest.V != nullptr) dest.V[dest.M] = 0;
    dest.MultiUI::Norm();
    return true;
}

// dest = X * Y with one transform of the whole product: both operands in
// arrays of their own (one for a square), transformed in place as real
// sequences, multiplied, transformed back and rounded straight into dest's
// digits.  Returns false when the rounding came too close to the guard
// (dest is then left as it was); true otherwise, also after a stop.
bool MulWhole(MultiSI& dest, MultiSI& X, MultiSI& Y, const TranPlan& plan, bool square,
              Progress& progress) {
    const Long n = static_cast<Long>(plan.n);
    const std::size_t len = static_cast<std::size_t>(n) + 2;  // data[n + 1] takes the top carry
    Workspace ws(square ? len : 2 * len, progress);
    if (!ws.Ok()) return true;
    bytes8* fx = ws.Array(0, n + 1);
    bytes8* fy = square ? nullptr : ws.Array(len, n + 1);
    GenDat(X.V, X.N, fx, n, plan.DDSD, progress);
    if (progress.Stopped()) return true;
    if (square) {
        autoconvlv(fx, n, progress);
    } else {
        GenDat(Y.V, Y.N, fy, n, plan.DDSD, progress);
        if (progress.Stopped()) return true;
        realftrev(fx, n / 2, 1, progress);
        if (progress.Stopped()) return true;
        realftrev(fy, n / 2, 1, progress);
        if (progress.Stopped()) return true;
        mulspectra(fx, fy, n, progress);
        if (progress.Stopped()) return true;
        realftrev(fx, n / 2, -1, progress);
    }
    if (progress.Stopped()) return true;
    // Convolution values of 7-digit elements reach 1.6e15, where a double
    // resolves only quarters: a wrong rounding need not show as a large
    // distance, so the few values are checked against the exact sums.
    if (plan.DDSD == 7 && !MatchesExactConvolution(X, Y, fx, plan.n0)) return false;
    // X and Y have been read completely: the destination may be either.
    return StoDat(dest, fx, n, plan.DDSD, plan.DDSD > 1 ? kRedoDistance : -1, nullptr, progress);
}

}  // namespace

// this = X * Y by transform convolution.  Any error or a stop leaves zero.
// A product whose rounding comes close to the guard is redone with one
// digit fewer per element.  The whole product, redone or not, polls, writes
// its progress lines and takes its block through one stop context.
void MultiSI::MulTran(MultiSI& X, MultiSI& Y) {
    const Sign sign = ((X.S != 0) != (Y.S != 0)) ? 1 : 0;
    const bool square = X.V == Y.V;
    MultiSI& A = X.N <= Y.N ? X : Y;  // the shorter operand
    MultiSI& B = X.N <= Y.N ? Y : X;
    Int16 maxDDSD = 7;
    Progress progress(nullptr);
    while (!progress.Stopped() && !MuErr) {
        const PiecePlan pieces = square ? PiecePlan{} : PlanPieces(A.N, B.N, maxDDSD);
        bool done;
        Int16 used;
        if (pieces.pieces > 1) {
            used = pieces.DDSD;
            if (V != A.V && V != B.V) {
                done = MulPieces(*this, A, B, pieces, progress);
            } else {
                // The pieces write the product while the operands are still
                // read; a redo needs them whole: the product goes to a new
                // vector of this number's capacity.
                MultiSI T(M);
                if (MuErr) break;
                done = MulPieces(T, A, B, pieces, progress);
                if (done) {
                    std::swap(V, T.V);
                    N = T.N;
                }
            }
        } else {
            const TranPlan plan = PlanTran(X.N, Y.N, maxDDSD);
            used = plan.DDSD;
            if (plan.n == 0) {
                MuWriteErr(kNoMemory);
                break;
            }
            done = MulWhole(*this, X, Y, plan, square, progress);
        }
        if (done) {
            S = sign;
            break;
        }
        maxDDSD = static_cast<Int16>(used - 1);
    }
    if (progress.Stopped() || MuErr) Clear();
    Norm();
}
