// Karatsuba multiplication of mid-size numbers, between the convolution
// sums and the transform.
//
// The digits are read as the coefficients of two polynomials, and their
// polynomial product, whose coefficients are the convolution sums, is
// formed exactly in 64-bit integers: with x = x0 + x1 t^h and y = y0 + y1 t^h,
//
//     x y = x0 y0 + ((x0 + x1)(y0 + y1) - x0 y0 - x1 y1) t^h + x1 y1 t^2h,
//
// three products of half length in place of four, down to a schoolbook
// core.  The arithmetic is modulo 2^64 throughout; since every final sum is
// a true convolution sum below 2^64, it comes out exact even where the
// intermediate differences wrapped.  The half sums x0 + x1 double at each
// level: below kMaxDepth levels they stay below 2^32, the width the core
// multiplies.  The carries are released once, at the end.
#include "intrinsics.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "digits.h"
#include "mul_internal.h"
#include "mul_kernels.h"
#include "progress.h"

namespace {

// Below these lengths the core multiplies by columns; squares have a core
// of their own, which forms each product of two different digits once.
// Measured with the two values interleaved in one process (time with the
// smaller over time with the larger, products and squares of 100 to 2 000
// digits): products 1.00 to 1.07 for 96 against 128, but 0.93 to 0.94 at
// 150 and 300 digits for 128 against 160 and 0.91 to 0.97 at 180, 300 and
// 360 for 128 against 192; squares 1.0 to 1.23 for 96 against 128, 0.99 to
// 1.12 for 128 against 192 and 1.0 to 1.09 for 160 against 192.
constexpr Long kCoreBelow = 128;
constexpr Long kSquareCoreBelow = 192;

// Levels of halving at most: 2^8 * (Base - 1) < 2^32.
constexpr int kMaxDepth = 8;

// The schoolbook cores work by columns: eight neighbouring sums at a time
// are held in registers while every row adds its eight products to them,
// the eight digits of x for a row read at one offset from a zero-padded
// copy.  Each sum is stored once, never loaded.  AddFrom adds only the
// lanes from `first` on (none when first >= 8): the square's rows that
// cross the diagonal.
#if defined(__AVX512F__)
// Eight sums, one 512-bit register.
// (The products go through the zero-masked form, which GCC 12 does not
// take for a read of an undefined register.)
struct Sums8 {
    using Row = __m512i;
    static __m512i Mul(__m512i a, __m512i b) { return _mm512_maskz_mul_epu32(0xFF, a, b); }
    static Row Broadcast(const std::uint64_t* y) { return _mm512_set1_epi64(static_cast<long long>(*y)); }
    __m512i v = _mm512_setzero_si512();
    void Add(const std::uint64_t* x, Row y) {
        v = _mm512_add_epi64(v, Mul(_mm512_loadu_si512(x), y));
    }
    void AddFrom(const std::uint64_t* x, Row y, Long first) {
        if (first >= 8) return;
        const __mmask8 lanes = static_cast<__mmask8>(0xFFu << (first < 0 ? 0 : first));
        v = _mm512_mask_add_epi64(v, lanes, v, Mul(_mm512_loadu_si512(x), y));
    }
    void Join(const Sums8& o) { v = _mm512_add_epi64(v, o.v); }
    void Store(std::uint64_t* r, int lanes) const {
        _mm512_mask_storeu_epi64(r, static_cast<__mmask8>((1u << lanes) - 1), v);
    }
};
#elif defined(__AVX2__)
// Eight sums, two 256-bit registers.
struct Sums8 {
    using Row = __m256i;
    static Row Broadcast(const std::uint64_t* y) { return _mm256_set1_epi64x(static_cast<long long>(*y)); }
    __m256i lo = _mm256_setzero_si256(), hi = _mm256_setzero_si256();
    void Add(const std::uint64_t* x, Row y) {
        const __m256i* p = reinterpret_cast<const __m256i*>(x);
        lo = _mm256_add_epi64(lo, _mm256_mul_epu32(_mm256_loadu_si256(p), y));
        hi = _mm256_add_epi64(hi, _mm256_mul_epu32(_mm256_loadu_si256(p + 1), y));
    }
    void AddFrom(const std::uint64_t* x, Row y, Long first) {
        if (first >= 8) return;
        // Lane i is kept when i > first - 1.
        const __m256i cut = _mm256_set1_epi64x(first - 1);
        const __m256i keepLo = _mm256_cmpgt_epi64(_mm256_setr_epi64x(0, 1, 2, 3), cut);
        const __m256i keepHi = _mm256_cmpgt_epi64(_mm256_setr_epi64x(4, 5, 6, 7), cut);
        const __m256i* p = reinterpret_cast<const __m256i*>(x);
        lo = _mm256_add_epi64(lo, _mm256_and_si256(keepLo, _mm256_mul_epu32(_mm256_loadu_si256(p), y)));
        hi = _mm256_add_epi64(hi, _mm256_and_si256(keepHi, _mm256_mul_epu32(_mm256_loadu_si256(p + 1), y)));
    }
    void Join(const Sums8& o) {
        lo = _mm256_add_epi64(lo, o.lo);
        hi = _mm256_add_epi64(hi, o.hi);
    }
    void Store(std::uint64_t* r, int lanes) const {
        alignas(32) std::uint64_t t[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(t), lo);
        _mm256_store_si256(reinterpret_cast<__m256i*>(t + 4), hi);
        for (int i = 0; i < lanes; ++i) r[i] = t[i];
    }
};
#else
// Eight sums, plainly.
struct Sums8 {
    using Row = std::uint64_t;
    static Row Broadcast(const std::uint64_t* y) { return *y; }
    std::uint64_t v[8] = {};
    void Add(const std::uint64_t* x, Row y) {
        for (int i = 0; i < 8; ++i) v[i] += x[i] * y;
    }
    void AddFrom(const std::uint64_t* x, Row y, Long first) {
        for (int i = 0; i < 8; ++i)
            if (i >= first) v[i] += x[i] * y;
    }
    void Join(const Sums8& o) {
        for (int i = 0; i < 8; ++i) v[i] += o.v[i];
    }
    void Store(std::uint64_t* r, int lanes) const {
        for (int i = 0; i < lanes; ++i) r[i] = v[i];
    }
};
#endif

// Words of the padded copy of x and the copy of y the core makes for
// lengths n and m.
constexpr Long CoreWords(Long n, Long m) { return n + m + 32; }

// xp[16 + i] = x[i] for i < n, zero in xp[0 .. 16) and xp[n + 16 .. n + 32):
// the row j of sum k + t reads xp[16 + k - j + t], which stays inside.
void PadCopy(std::uint64_t* xp, const std::uint32_t* x, Long n) {
    for (Long i = 0; i < 16; ++i) xp[i] = 0;
    for (Long i = 0; i < n; ++i) xp[16 + i] = x[i];
    for (Long i = n + 16; i < n + 32; ++i) xp[i] = 0;
}

// r[0 .. n + m - 1) = x[0 .. n) * y[0 .. m) as polynomials; xp holds
// CoreWords(n, m) words.  The digits are widened to 64 bits once.  Sixteen
// sums are taken at a time, so that each row's digit of y is broadcast once
// for two registers of sums, and rows are taken two at a time into two sets
// of sums, so that the additions do not wait on each other.
void Core(std::uint64_t* r, const std::uint32_t* x, Long n, const std::uint32_t* y, Long m,
          std::uint64_t* xp) {
    PadCopy(xp, x, n);
    std::uint64_t* yw = xp + n + 32;
    for (Long i = 0; i < m; ++i) yw[i] = y[i];
    const Long size = n + m - 1;
    for (Long k = 0; k < size; k += 16) {
        Sums8 lo0, hi0, lo1, hi1;
        const Long jFrom = k - n + 1 > 0 ? k - n + 1 : 0;
        const Long jTo = k + 15 < m - 1 ? k + 15 : m - 1;
        const std::uint64_t* xk = xp + 16 + k;
        Long j = jFrom;
        for (; j + 1 <= jTo; j += 2) {
            const Sums8::Row y0 = Sums8::Broadcast(yw + j);
            const Sums8::Row y1 = Sums8::Broadcast(yw + j + 1);
            lo0.Add(xk - j, y0);
            hi0.Add(xk + 8 - j, y0);
            lo1.Add(xk - j - 1, y1);
            hi1.Add(xk + 7 - j, y1);
        }
        if (j <= jTo) {
            const Sums8::Row y0 = Sums8::Broadcast(yw + j);
            lo0.Add(xk - j, y0);
            hi0.Add(xk + 8 - j, y0);
        }
        lo0.Join(lo1);
        hi0.Join(hi1);
        const Long left = size - k;
        lo0.Store(r + k, static_cast<int>(left < 8 ? left : 8));
        if (left > 8) hi0.Store(r + k + 8, static_cast<int>(left - 8 < 8 ? left - 8 : 8));
    }
}

// r[0 .. 2n - 1) = x[0 .. n)^2 as a polynomial; xp holds CoreWords(n, 0)
// words.  The sum k is 2 * (the products x_j x_(k - j) with j < k - j)
// plus x_(k/2)^2 for even k: row j adds to sum k + t only where
// k + t - j > j, every lane for the rows below the diagonal of the block,
// the lanes from 2j - k + 1 on for the rows that cross it.
void CoreSquare(std::uint64_t* r, const std::uint32_t* x, Long n, std::uint64_t* xp) {
    PadCopy(xp, x, n);
    const std::uint64_t* xw = xp + 16;
    const Long size = 2 * n - 1;
    for (Long k = 0; k < size; k += 16) {
        Sums8 lo0, hi0, lo1, hi1;
        const Long jFrom = k - n + 1 > 0 ? k - n + 1 : 0;
        const Long jBelow = (k + 1) / 2;  // rows j < jBelow take every lane
        const Long jEnd = std::min<Long>((k + 14) / 2, n - 1) + 1;
        const Long jFull = std::min(jBelow, jEnd);
        const std::uint64_t* xk = xp + 16 + k;
        Long j = jFrom;
        for (; j + 1 < jFull; j += 2) {
            const Sums8::Row y0 = Sums8::Broadcast(xw + j);
            const Sums8::Row y1 = Sums8::Broadcast(xw + j + 1);
            lo0.Add(xk - j, y0);
            hi0.Add(xk + 8 - j, y0);
            lo1.Add(xk - j - 1, y1);
            hi1.Add(xk + 7 - j, y1);
        }
        if (j < jFull) {
            const Sums8::Row y0 = Sums8::Broadcast(xw + j);
            lo0.Add(xk - j, y0);
            hi0.Add(xk + 8 - j, y0);
            ++j;
        }
        for (; j < jEnd; ++j) {
            const Sums8::Row y0 = Sums8::Broadcast(xw + j);
            const Long first = 2 * j - k + 1;
            lo0.AddFrom(xk - j, y0, first);
            hi0.AddFrom(xk + 8 - j, y0, first - 8);
        }
        lo0.Join(lo1);
        hi0.Join(hi1);
        const Long left = size - k;
        lo0.Store(r + k, static_cast<int>(left < 8 ? left : 8));
        if (left > 8) hi0.Store(r + k + 8, static_cast<int>(left - 8 < 8 ? left - 8 : 8));
    }
    for (Long i = 0; i < size; ++i) r[i] += r[i];
    for (Long i = 0; i < n; ++i) r[2 * i] += xw[i] * xw[i];
}

// The progress is checked after each core product: as often, for the same
// work, as the convolution sums check after each row.
struct Tally {
    kernel::Progress& progress;
    Long done;
    Long total;
    bool stopped;
};

// How Poly takes a product of n by m digits (n >= m).
//  * kPieces: the longer operand is cut into pieces of `piece` digits (the
//    last one shorter), each multiplied by the shorter operand and added
//    in at its place: for m at most half of n, so that every piece is
//    between m and 1.5 m long (below the core size, between m and twice
//    the core size, at most);
//  * kCore: by columns, below the core size or at the depth limit;
//  * kSplit: Karatsuba's halving at h = ceil(n / 2), with the shorter
//    operand's high half m - h digits long (an unbalanced product again).
enum class Way { kPieces, kCore, kSplit };
struct Step {
    Way way;
    Long piece;   // kPieces: the length of every piece but the last
    Long pieces;  // kPieces: their number
};

Step StepOf(Long n, Long m, int depth) {
    const Long h = (n + 1) / 2;
    if (m <= h && n >= kCoreBelow) {
        // Below the core size the pieces are up to twice its length.
        const Long count = m < kCoreBelow ? (n + 2 * kCoreBelow - 2) / (2 * kCoreBelow - 1)
                                          : std::max<Long>(2, n / m);
        if (count < 2) return Step{Way::kCore, 0, 0};
        const Long piece = (n + count - 1) / count;
        return Step{Way::kPieces, piece, (n + piece - 1) / piece};
    }
    if (n < kCoreBelow || depth >= kMaxDepth) return Step{Way::kCore, 0, 0};
    return Step{Way::kSplit, 0, 0};
}

// Bytes of scratch Poly needs for n by m digits (either order), and the
// number of its core products; the same walk as Poly's.
struct Needs {
    std::size_t bytes;
    Long cores;
};

Needs NeedsOf(Long n, Long m, int depth) {
    if (n < m) std::swap(n, m);
    const Step step = StepOf(n, m, depth);
    if (step.way == Way::kCore)
        return Needs{sizeof(std::uint64_t) * static_cast<std::size_t>(CoreWords(n, m)), 1};
    if (step.way == Way::kPieces) {
        const Long last = n - (step.pieces - 1) * step.piece;
        const Needs full = NeedsOf(step.piece, m, depth);
        const Needs tail = NeedsOf(last, m, depth);
        const std::size_t own = sizeof(std::uint64_t) * static_cast<std::size_t>(step.piece + m);
        return Needs{own + std::max(full.bytes, tail.bytes),
                     (step.pieces - 1) * full.cores + tail.cores};
    }
    const Long h = (n + 1) / 2;
    const Needs half = NeedsOf(h, h, depth + 1);
    const Needs high = NeedsOf(n - h, m - h, depth + 1);
    const std::size_t own = sizeof(std::uint64_t) * static_cast<std::size_t>(2 * h) +
                            sizeof(std::uint32_t) * static_cast<std::size_t>(2 * h);
    return Needs{own + std::max(half.bytes, high.bytes), 2 * half.cores + high.cores};
}

// The 32-bit words of a square's half sum x0 + x1, rounded up to keep the
// deeper levels' 64-bit words aligned.
constexpr Long SumWords(Long h) { return (h + 1) / 2 * 2; }

Needs SquareNeedsOf(Long n, int depth) {
    if (n < kSquareCoreBelow || depth >= kMaxDepth)
        return Needs{sizeof(std::uint64_t) * static_cast<std::size_t>(CoreWords(n, 0)), 1};
    const Long h = (n + 1) / 2;
    const Needs half = SquareNeedsOf(h, depth + 1);
    const Needs high = SquareNeedsOf(n - h, depth + 1);
    const std::size_t own = sizeof(std::uint64_t) * static_cast<std::size_t>(2 * h) +
                            sizeof(std::uint32_t) * static_cast<std::size_t>(SumWords(h));
    return Needs{own + half.bytes, 2 * half.cores + high.cores};
}

bool CoreDone(Tally& tally) {
    ++tally.done;
    if (tally.progress.Check(tally.done, tally.total)) tally.stopped = true;
    return tally.stopped;
}

// r[0 .. n + m - 1) = x[0 .. n) * y[0 .. m) as polynomials modulo 2^64, in
// either order of the lengths.  scratch holds NeedsOf(n, m, depth).bytes.
void Poly(std::uint64_t* r, const std::uint32_t* x, Long n, const std::uint32_t* y, Long m,
          int depth, unsigned char* scratch, Tally& tally) {
    if (tally.stopped) return;
    if (n < m) {
        std::swap(x, y);
        std::swap(n, m);
    }
    const Step step = StepOf(n, m, depth);
    if (step.way == Way::kCore) {
        Core(r, x, n, y, m, reinterpret_cast<std::uint64_t*>(scratch));
        CoreDone(tally);
        return;
    }
    if (step.way == Way::kPieces) {
        std::uint64_t* part = reinterpret_cast<std::uint64_t*>(scratch);
        unsigned char* deeper = reinterpret_cast<unsigned char*>(part + step.piece + m);
        const Long size = n + m - 1;
        Poly(r, x, step.piece, y, m, depth, deeper, tally);
        for (Long i = step.piece + m - 1; i < size; ++i) r[i] = 0;
        for (Long k = 1; k < step.pieces; ++k) {
            const Long at = k * step.piece;
            const Long len = std::min(step.piece, n - at);
            Poly(part, x + at, len, y, m, depth, deeper, tally);
            std::uint64_t* a = r + at;
            for (Long i = 0; i < len + m - 1; ++i) a[i] += part[i];
        }
        return;
    }
    const Long h = (n + 1) / 2;  // the low halves; the high ones have n - h and m - h
    const Long lx = n - h;
    const Long ly = m - h;
    std::uint64_t* mid = reinterpret_cast<std::uint64_t*>(scratch);
    std::uint32_t* sx = reinterpret_cast<std::uint32_t*>(mid + 2 * h);
    std::uint32_t* sy = sx + h;
    unsigned char* deeper = reinterpret_cast<unsigned char*>(sy + h);

    for (Long i = 0; i < lx; ++i) sx[i] = x[i] + x[h + i];
    for (Long i = lx; i < h; ++i) sx[i] = x[i];
    for (Long i = 0; i < ly; ++i) sy[i] = y[i] + y[h + i];
    for (Long i = ly; i < h; ++i) sy[i] = y[i];
    const Long high = lx + ly - 1;  // x1 y1's length
    Poly(r, x, h, y, h, depth + 1, deeper, tally);                     // x0 y0 in r[0 .. 2h - 1)
    r[2 * h - 1] = 0;
    Poly(r + 2 * h, x + h, lx, y + h, ly, depth + 1, deeper, tally);  // x1 y1 in r[2h .. n + m - 1)
    Poly(mid, sx, h, sy, h, depth + 1, deeper, tally);                 // (x0 + x1)(y0 + y1)
    for (Long i = 0; i < 2 * h - 1; ++i) mid[i] -= r[i];
    for (Long i = 0; i < high; ++i) mid[i] -= r[2 * h + i];
    // x0 y1 + x1 y0 has n - 1 terms; the rest of mid is zero.
    for (Long i = 0; i < n - 1; ++i) r[h + i] += mid[i];
}

// r[0 .. 2n - 1) = x[0 .. n)^2 as a polynomial modulo 2^64; scratch holds
// SquareNeedsOf(n, depth).bytes.
void PolySquare(std::uint64_t* r, const std::uint32_t* x, Long n, int depth,
                unsigned char* scratch, Tally& tally) {
    if (tally.stopped) return;
    if (n < kSquareCoreBelow || depth >= kMaxDepth) {
        CoreSquare(r, x, n, reinterpret_cast<std::uint64_t*>(scratch));
        CoreDone(tally);
        return;
    }
    const Long h = (n + 1) / 2;
    const Long l = n - h;
    std::uint64_t* mid = reinterpret_cast<std::uint64_t*>(scratch);
    std::uint32_t* sx = reinterpret_cast<std::uint32_t*>(mid + 2 * h);
    unsigned char* deeper = reinterpret_cast<unsigned char*>(sx + SumWords(h));
    for (Long i = 0; i < l; ++i) sx[i] = x[i] + x[h + i];
    if (l < h) sx[l] = x[l];
    PolySquare(r, x, h, depth + 1, deeper, tally);  // x0^2 in r[0 .. 2h - 1)
    r[2 * h - 1] = 0;
    PolySquare(r + 2 * h, x + h, l, depth + 1, deeper, tally);  // x1^2 in r[2h .. 2n - 1)
    PolySquare(mid, sx, h, depth + 1, deeper, tally);           // (x0 + x1)^2
    for (Long i = 0; i < 2 * h - 1; ++i) mid[i] -= r[i];
    for (Long i = 0; i < 2 * l - 1; ++i) mid[i] -= r[2 * h + i];
    for (Long i = 0; i < 2 * h - 1; ++i) r[h + i] += mid[i];
}

// Toom's split in three for balanced products (and squares) from
// kToomFrom digits, at the top level only.  With x = x0 + x1 t^k + x2 t^2k
// and y likewise (k = ceil(n / 3)), the five products v0, v1, v2, v3 and
// vinf of the values at t = 0, 1, 2, 3 and infinity give the product's parts
// c0 = v0, c4 = vinf and
//     w1 = v1 - c0 - c4              = c1 + c2 + c3,
//     w2 = (v2 - c0 - 16 c4) / 2     = c1 + 2 c2 + 4 c3,
//     w3 = (v3 - c0 - 81 c4) / 3     = c1 + 3 c2 + 9 c3,
//     c3 = ((w3 - w2) - (w2 - w1)) / 2,  c2 = (w2 - w1) - 3 c3,
//     c1 = w1 - c2 - c3,
// five products of a third of the length in place of Karatsuba's three of
// half of it.  Every value is exact modulo 2^64: the division by 3 is the
// product by the inverse of 3, exact for a multiple of 3, and each halved
// value (2 w2, 2 c3) is a true sum of the parts' coefficients, each below
// 3 k Base^2, so below 2^64 itself.  The values at 1, 2 and 3 are below 3,
// 7 and 13 Base: all five products start the halving at the level whose
// bound is 16 Base (kToomDepth), where kMaxDepth still keeps the half sums
// below 2^32 (k stays below 2^(kMaxDepth - kToomDepth) kCoreBelow).
constexpr Long kToomFrom = 400;
constexpr int kToomDepth = 4;

// The parts of a Toom product of n by m digits (n >= m).
struct ToomParts {
    Long k, lx, ly;  // the parts' length, and the lengths of x2 and y2
};
bool UseToom(Long n, Long m) {
    const Long k = (n + 2) / 3;
    return n >= kToomFrom && m > 2 * k && k < (Long(1) << (kMaxDepth - kToomDepth)) * kCoreBelow;
}
ToomParts PartsOf(Long n, Long m) {
    const Long k = (n + 2) / 3;
    return ToomParts{k, n - 2 * k, m - 2 * k};
}

// The scratch of Toom3: v1, v2, v3 (2k words each), the values at 1, 2, 3
// of x and of y (k 32-bit words each), then the deeper products'.
Needs ToomNeedsOf(Long n, Long m, bool square) {
    const ToomParts t = PartsOf(n, m);
    const std::size_t own = sizeof(std::uint64_t) * static_cast<std::size_t>(6 * t.k) +
                            sizeof(std::uint32_t) * static_cast<std::size_t>(6 * t.k);
    const Needs part = square ? SquareNeedsOf(t.k, kToomDepth) : NeedsOf(t.k, t.k, kToomDepth);
    const Needs high = square ? SquareNeedsOf(t.lx, kToomDepth) : NeedsOf(t.lx, t.ly, kToomDepth);
    return Needs{own + std::max(part.bytes, high.bytes), 4 * part.cores + high.cores};
}

// r[0 .. n + m - 1) = x[0 .. n) * y[0 .. m) (y == x and m == n for a
// square) as polynomials modulo 2^64; scratch holds ToomNeedsOf(n, m).bytes.
void Toom3(std::uint64_t* r, const std::uint32_t* x, Long n, const std::uint32_t* y, Long m,
           bool square, unsigned char* scratch, Tally& tally) {
    const ToomParts t = PartsOf(n, m);
    const Long k = t.k;
    std::uint64_t* v1 = reinterpret_cast<std::uint64_t*>(scratch);
    std::uint64_t* v2 = v1 + 2 * k;
    std::uint64_t* v3 = v2 + 2 * k;
    std::uint32_t* a = reinterpret_cast<std::uint32_t*>(v3 + 2 * k);  // x at 1, 2, 3
    std::uint32_t* b = a + 3 * k;                                   // y at 1, 2, 3
    unsigned char* deeper = reinterpret_cast<unsigned char*>(b + 3 * k);
    auto values = [k](const std::uint32_t* z, Long lz, std::uint32_t* e) {
        for (Long i = 0; i < k; ++i) {
            const std::uint32_t z0 = z[i], z1 = z[k + i], z2 = i < lz ? z[2 * k + i] : 0;
            e[i] = z0 + z1 + z2;
            e[k + i] = z0 + 2 * z1 + 4 * z2;
            e[2 * k + i] = z0 + 3 * z1 + 9 * z2;
        }
    };
    auto product = [&](std::uint64_t* out, const std::uint32_t* p, Long pn, const std::uint32_t* q,
                       Long qn) {
        if (square) {
            PolySquare(out, p, pn, kToomDepth, deeper, tally);
        } else {
            Poly(out, p, pn, q, qn, kToomDepth, deeper, tally);
        }
    };
    values(x, t.lx, a);
    if (!square) values(y, t.ly, b);
    const std::uint32_t* bb = square ? a : b;
    const Long size = n + m - 1;
    const Long high = t.lx + t.ly - 1;  // c4's length
    product(r, x, k, y, k);                                // c0 in r[0 .. 2k - 1)
    product(r + 4 * k, x + 2 * k, t.lx, y + 2 * k, t.ly);  // c4 in r[4k .. size)
    for (Long i = 2 * k - 1; i < 4 * k; ++i) r[i] = 0;
    product(v1, a, k, bb, k);
    product(v2, a + k, k, bb + k, k);
    product(v3, a + 2 * k, k, bb + 2 * k, k);
    if (tally.stopped) return;
    constexpr std::uint64_t kInverseOf3 = 0xAAAAAAAAAAAAAAABull;  // 3 kInverseOf3 = 1 mod 2^64
    for (Long i = 0; i < 2 * k - 1; ++i) {
        const std::uint64_t c0 = r[i], c4 = i < high ? r[4 * k + i] : 0;
        const std::uint64_t w1 = v1[i] - c0 - c4;
        const std::uint64_t w2 = (v2[i] - c0 - 16 * c4) >> 1;
        const std::uint64_t w3 = (v3[i] - c0 - 81 * c4) * kInverseOf3;
        const std::uint64_t d21 = w2 - w1, d32 = w3 - w2;
        const std::uint64_t c3 = (d32 - d21) >> 1;
        const std::uint64_t c2 = d21 - 3 * c3;
        v1[i] = w1 - c2 - c3;
        v2[i] = c2;
        v3[i] = c3;
    }
    for (Long i = 0; i < 2 * k - 1; ++i) r[k + i] += v1[i];
    for (Long i = 0; i < 2 * k - 1; ++i) r[2 * k + i] += v2[i];
    // c3 = x1 y2 + x2 y1 ends within the product; its top words are zero.
    const Long c3n = std::min(2 * k - 1, size - 3 * k);
    for (Long i = 0; i < c3n; ++i) r[3 * k + i] += v3[i];
}

// The layout of the scratch: the sums of the product, the operands as
// integers, the words of the release of the carries, then the scratch of
// Poly or PolySquare.
struct Layout {
    std::uint64_t* sums;  // xn + yn
    std::uint32_t* x;     // xn
    std::uint32_t* y;     // yn
    std::uint32_t* work;  // 4 * (xn + yn + 2), for the release of the carries
    unsigned char* poly;
};

// The 32-bit words of the operands, rounded up to keep 8-byte alignment.
Long Words(Long xn, Long yn) { return (xn + yn + 1) / 2 * 2; }

// The 32-bit words of the release of the carries.
Long ReleaseWords(Long xn, Long yn) { return 4 * (xn + yn + 2); }

Layout Carve(void* scratch, Long xn, Long yn) {
    Layout s;
    s.sums = static_cast<std::uint64_t*>(scratch);
    s.x = reinterpret_cast<std::uint32_t*>(s.sums + (xn + yn));
    s.y = s.x + xn;
    s.work = s.x + Words(xn, yn);
    s.poly = reinterpret_cast<unsigned char*>(s.work + ReleaseWords(xn, yn));
    return s;
}

// out[0 .. min(outLen, size + 1)) = the digits of the sums s[0 .. size)
// (each below 2^63, their carries included); returns the length of the
// number, size or size + 1.  work holds 4 * (size + 3) words.
//
// No pass carries from one position to the next through a division: each
// sum is first split on its own, s = a Base^2 + b Base + c, and the digit
// d = c + b' + a'' (b' and a'' from the sums one and two places below) is
// below 3 Base; then e = d mod Base + (d' div Base) from the d one place
// below is below Base + 2, and the rare e of Base or more hands a 1 up.
// The splits run in double with one integer correction each, so that the
// loops vectorise.
Long ReleaseCarries(Mu1Digit* out, Long outLen, const std::uint64_t* s, Long size,
                    std::uint32_t* work) {
    constexpr std::int64_t B = digits::kBaseInt;
    [[maybe_unused]] constexpr std::int64_t B2 = B * B;  // for the vector path
    const Long m = size + 3;
    std::uint32_t* A = work;
    std::uint32_t* Bd = A + m;
    std::uint32_t* C = Bd + m;
    std::uint32_t* E = C + m;
    Long i = 0;
#if defined(__AVX512F__) && defined(__AVX512DQ__)
    {
        const __m512i b2v = _mm512_set1_epi64(B2), bv = _mm512_set1_epi64(B);
        const __m512i one = _mm512_set1_epi64(1), zero = _mm512_setzero_si512();
        const __m512d inv2 = _mm512_set1_pd(1e-14), inv = _mm512_set1_pd(digits::kInvBase);
        for (; i + 8 <= size; i += 8) {
            const __m512i t = _mm512_loadu_si512(s + i);
            __m512i a = _mm512_cvttpd_epi64(_mm512_roundscale_pd(
                _mm512_mul_pd(_mm512_cvtepi64_pd(t), inv2), _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
            __m512i rem = _mm512_sub_epi64(t, _mm512_mullo_epi64(a, b2v));
            __mmask8 low = _mm512_cmplt_epi64_mask(rem, zero);
            a = _mm512_mask_sub_epi64(a, low, a, one);
            rem = _mm512_mask_add_epi64(rem, low, rem, b2v);
            __mmask8 high = _mm512_cmpge_epi64_mask(rem, b2v);
            a = _mm512_mask_add_epi64(a, high, a, one);
            rem = _mm512_mask_sub_epi64(rem, high, rem, b2v);
            __m512i b = _mm512_cvttpd_epi64(_mm512_roundscale_pd(
                _mm512_mul_pd(_mm512_cvtepi64_pd(rem), inv), _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
            __m512i c = _mm512_sub_epi64(rem, _mm512_mullo_epi64(b, bv));
            low = _mm512_cmplt_epi64_mask(c, zero);
            b = _mm512_mask_sub_epi64(b, low, b, one);
            c = _mm512_mask_add_epi64(c, low, c, bv);
            high = _mm512_cmpge_epi64_mask(c, bv);
            b = _mm512_mask_add_epi64(b, high, b, one);
            c = _mm512_mask_sub_epi64(c, high, c, bv);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(A + i + 2), _mm512_cvtepi64_epi32(a));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(Bd + i + 1), _mm512_cvtepi64_epi32(b));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(C + i), _mm512_cvtepi64_epi32(c));
        }
    }
#endif
    for (; i < size; ++i) {
        const std::uint64_t t = s[i];
        const std::uint64_t q = t / static_cast<std::uint64_t>(B);
        const std::uint64_t a = q / static_cast<std::uint64_t>(B);
        A[i + 2] = static_cast<std::uint32_t>(a);
        Bd[i + 1] = static_cast<std::uint32_t>(q - a * static_cast<std::uint64_t>(B));
        C[i] = static_cast<std::uint32_t>(t - q * static_cast<std::uint64_t>(B));
    }
    A[0] = A[1] = 0;
    Bd[0] = 0;
    C[size] = C[size + 1] = 0;
    Bd[size + 1] = 0;
    // d = C + B' + A'' in place in C; then E = d mod Base + d' div Base.
    for (Long j = 0; j < size + 2; ++j) C[j] += Bd[j] + A[j];
    const std::uint32_t b32 = static_cast<std::uint32_t>(B);
    // The quotient by Base of the d below comes from C[i - 1]; C[-1] is 0.
    E[0] = C[0] - (static_cast<std::uint32_t>(C[0] >= b32) + (C[0] >= 2 * b32)) * b32;
    for (Long i = 1; i < size + 3; ++i) {
        const std::uint32_t d = i < size + 2 ? C[i] : 0;
        const std::uint32_t dq = static_cast<std::uint32_t>(d >= b32) + (d >= 2 * b32);
        const std::uint32_t p = C[i - 1];
        const std::uint32_t pq = static_cast<std::uint32_t>(p >= b32) + (p >= 2 * b32);
        E[i] = d - dq * b32 + pq;
    }
    std::uint32_t largest = 0;
    for (Long i = 0; i < size + 2; ++i) largest = E[i] > largest ? E[i] : largest;
    if (largest >= b32) {
        for (Long i = 0; i < size + 2; ++i) {
            if (E[i] >= b32) {
                E[i] -= b32;
                E[i + 1] += 1;
            }
        }
    }
    const Long n = outLen < size + 1 ? outLen : size + 1;
    for (Long i = 0; i < n; ++i) out[i] = static_cast<Mu1Digit>(static_cast<std::int32_t>(E[i]));
    KERNEL_ASSERT(E[size + 1] == 0 && E[size + 2] == 0);
    return E[size] != 0 ? size + 1 : size;
}

}  // namespace

std::size_t kernel::MulKaratsubaScratch(Long xn, Long yn) {
    if (xn < yn) std::swap(xn, yn);
    // A square's walk needs no more than a product's of the same lengths.
    const std::size_t walk = UseToom(xn, yn) ? std::max(ToomNeedsOf(xn, yn, false).bytes,
                                                        ToomNeedsOf(xn, xn, true).bytes)
                                             : NeedsOf(xn, yn, 0).bytes;
    return sizeof(std::uint64_t) * static_cast<std::size_t>(xn + yn) +
           sizeof(std::uint32_t) * static_cast<std::size_t>(Words(xn, yn) + ReleaseWords(xn, yn)) +
           walk;
}

Long kernel::MulKaratsuba(Mu1Digit* out, Long outLen, const Mu1Digit* x, Long xn,
                          const Mu1Digit* y, Long yn, void* scratch, Progress& progress) {
    KERNEL_ASSERT(xn >= 1 && yn >= 1 && outLen >= 0);
    if (xn < yn) {
        std::swap(x, y);
        std::swap(xn, yn);
    }
    KERNEL_ASSERT(yn <= kKaratsubaMaxShort);
    KERNEL_ASSERT(scratch != nullptr);
    KERNEL_ASSERT(AreDigits(x, xn) && AreDigits(y, yn));
    const Layout s = Carve(scratch, xn, yn);
    const bool square = x == y && xn == yn;
    for (Long i = 0; i < xn; ++i) s.x[i] = static_cast<std::uint32_t>(x[i]);
    const Long size = xn + yn - 1;
    if (UseToom(xn, yn)) {
        if (!square)
            for (Long i = 0; i < yn; ++i) s.y[i] = static_cast<std::uint32_t>(y[i]);
        Tally tally{progress, 0, ToomNeedsOf(xn, yn, square).cores, false};
        Toom3(s.sums, s.x, xn, square ? s.x : s.y, yn, square, s.poly, tally);
        if (tally.stopped) return 0;
    } else if (square) {
        Tally tally{progress, 0, SquareNeedsOf(xn, 0).cores, false};
        PolySquare(s.sums, s.x, xn, 0, s.poly, tally);
        if (tally.stopped) return 0;
    } else {
        for (Long i = 0; i < yn; ++i) s.y[i] = static_cast<std::uint32_t>(y[i]);
        Tally tally{progress, 0, NeedsOf(xn, yn, 0).cores, false};
        Poly(s.sums, s.x, xn, s.y, yn, 0, s.poly, tally);
        if (tally.stopped) return 0;
    }
    return ReleaseCarries(out, outLen, s.sums, size, s.work);
}

// dest = x * y by Karatsuba's method, with the conventions of MulCon: the
// destination keeps its capacity M, a product that needs more keeps its low
// M digits with the overflow report; a failed allocation or an abort
// leaves zero.  Either span may be the destination's digits.
void MulKaraInto(MultiSI& dest, const internal::Digits& x, const internal::Digits& y, Sign sign) {
    if ((x.n == 1 && x.v[0] == 0) || (y.n == 1 && y.v[0] == 0)) {
        dest.Clear();
        return;
    }
    Progress progress("Integer Multiply (Kara.): ");
    // Every word of the scratch is written before it is read: it need not
    // be cleared.
    void* scratch = progress.AllocScratch(kernel::MulKaratsubaScratch(x.n, y.n),
                                          "Integer Multiplication (Kara.) not enough memory, continuing...");
    if (scratch == nullptr) {
        dest.Clear();
        return;
    }
    KeyHit = 0;
    const Long n = kernel::MulKaratsuba(dest.V, dest.M, x.v, x.n, y.v, y.n, scratch, progress);
    Progress::Release(scratch);
    SettleProduct(dest, n, sign, "MulKara: Multiplication overflow, continuing...");
}

void MulKara(MultiSI& dest, MultiSI& X, MultiSI& Y) {
    const Sign sign = ((X.S != 0) != (Y.S != 0)) ? 1 : 0;
    MulKaraInto(dest, internal::DigitsOf(X), internal::DigitsOf(Y), sign);
}
