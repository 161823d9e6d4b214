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
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "digits.h"
#include "mul_internal.h"
#include "mul_kernels.h"
#include "progress.h"

namespace {

// Below this length the core multiplies by columns.
constexpr Long kCoreBelow = 96;

// Levels of halving at most: 2^8 * (Base - 1) < 2^32.
constexpr int kMaxDepth = 8;

// The schoolbook core works by columns: eight neighbouring sums at a time
// are held in registers while every row adds its eight products to them,
// the eight digits of x for a row read at one offset from a zero-padded
// copy.  Each sum is stored once, never loaded.
#if defined(__AVX512F__)
// Eight sums, one 512-bit register.
struct Sums8 {
    using Row = __m512i;
    static Row Broadcast(const std::uint64_t* y) { return _mm512_set1_epi64(static_cast<long long>(*y)); }
    __m512i v = _mm512_setzero_si512();
    void Add(const std::uint64_t* x, Row y) {
        v = _mm512_add_epi64(v, _mm512_mul_epu32(_mm512_loadu_si512(x), y));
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
    void Join(const Sums8& o) {
        for (int i = 0; i < 8; ++i) v[i] += o.v[i];
    }
    void Store(std::uint64_t* r, int lanes) const {
        for (int i = 0; i < lanes; ++i) r[i] = v[i];
    }
};
#endif

// Words of the padded copy of x and the copy of y the core makes for
// length n.
constexpr Long CoreWords(Long n) { return 2 * n + 32; }

// r[0 .. 2n - 1) = x[0 .. n) * y[0 .. n) as polynomials; xp holds
// CoreWords(n) words.  The digits are widened to 64 bits once.  Sixteen
// sums are taken at a time, so that each row's digit of y is broadcast once
// for two registers of sums, and rows are taken two at a time into two sets
// of sums, so that the additions do not wait on each other.
void Core(std::uint64_t* r, const std::uint32_t* x, const std::uint32_t* y, Long n,
          std::uint64_t* xp) {
    // xp[16 + i] = x[i], zero around it: the row j of sum k + t reads
    // xp[16 + k - j + t], which lies in xp[1 .. n + 31).
    for (Long i = 0; i < 16; ++i) xp[i] = 0;
    for (Long i = 0; i < n; ++i) xp[16 + i] = x[i];
    for (Long i = n + 16; i < n + 32; ++i) xp[i] = 0;
    std::uint64_t* yw = xp + n + 32;
    for (Long i = 0; i < n; ++i) yw[i] = y[i];
    const Long size = 2 * n - 1;
    for (Long k = 0; k < size; k += 16) {
        Sums8 lo0, hi0, lo1, hi1;
        const Long jFrom = k - n + 1 > 0 ? k - n + 1 : 0;
        const Long jTo = k + 15 < n - 1 ? k + 15 : n - 1;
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

// Bytes of scratch Poly needs for length n.
std::size_t PolyScratch(Long n) {
    std::size_t bytes = 0;
    for (int depth = 0; n >= kCoreBelow && depth < kMaxDepth; ++depth) {
        const Long h = (n + 1) / 2;
        bytes += sizeof(std::uint64_t) * static_cast<std::size_t>(2 * h) +
                 sizeof(std::uint32_t) * static_cast<std::size_t>(2 * h);
        n = h;
    }
    return bytes + sizeof(std::uint64_t) * static_cast<std::size_t>(CoreWords(n));
}

// r[0 .. 2n - 1) = x[0 .. n) * y[0 .. n) as polynomials modulo 2^64.
// scratch holds PolyScratch(n) bytes.
//
// The progress is checked after each core product: as often, for the same
// work, as the convolution sums check after each row.
struct Tally {
    Progress& progress;
    Long done;
    Long total;
    bool stopped;
};

// The number of core products of Poly for length n.
Long CoreProducts(Long n, int depth = 0) {
    if (n < kCoreBelow || depth >= kMaxDepth) return 1;
    const Long h = (n + 1) / 2;
    return 2 * CoreProducts(h, depth + 1) + CoreProducts(n - h, depth + 1);
}

void Poly(std::uint64_t* r, const std::uint32_t* x, const std::uint32_t* y, Long n, int depth,
          unsigned char* scratch, Tally& tally) {
    if (tally.stopped) return;
    if (n < kCoreBelow || depth >= kMaxDepth) {
        Core(r, x, y, n, reinterpret_cast<std::uint64_t*>(scratch));
        ++tally.done;
        if (tally.progress.Check(tally.done, tally.total)) tally.stopped = true;
        return;
    }
    const Long h = (n + 1) / 2;  // the low halves; the high ones have n - h
    const Long l = n - h;
    std::uint64_t* mid = reinterpret_cast<std::uint64_t*>(scratch);
    std::uint32_t* sx = reinterpret_cast<std::uint32_t*>(mid + 2 * h);
    std::uint32_t* sy = sx + h;
    unsigned char* deeper = reinterpret_cast<unsigned char*>(sy + h);

    for (Long i = 0; i < l; ++i) {
        sx[i] = x[i] + x[h + i];
        sy[i] = y[i] + y[h + i];
    }
    if (l < h) {
        sx[l] = x[l];
        sy[l] = y[l];
    }
    Poly(r, x, y, h, depth + 1, deeper, tally);                  // x0 y0 in r[0 .. 2h - 1)
    r[2 * h - 1] = 0;
    Poly(r + 2 * h, x + h, y + h, l, depth + 1, deeper, tally);  // x1 y1 in r[2h .. 2n - 1)
    Poly(mid, sx, sy, h, depth + 1, deeper, tally);              // (x0 + x1)(y0 + y1)
    for (Long i = 0; i < 2 * h - 1; ++i) mid[i] -= r[i];
    for (Long i = 0; i < 2 * l - 1; ++i) mid[i] -= r[2 * h + i];
    for (Long i = 0; i < 2 * h - 1; ++i) r[h + i] += mid[i];
}

// The layout of the scratch: the operands as integers, the sums of the
// product and of one piece, then the scratch of Poly.
struct Layout {
    std::uint64_t* sums;   // xn + yn
    std::uint64_t* piece;  // 2 * yn
    std::uint32_t* x;      // the pieces' length, rounded up to whole pieces
    std::uint32_t* y;      // yn
    std::uint32_t* work;   // 4 * (xn + yn + 2), for the release of the carries
    unsigned char* poly;
};

Long PaddedLong(Long xn, Long yn) { return (xn + yn - 1) / yn * yn; }

// The 32-bit words of the operands, rounded up to keep 8-byte alignment.
Long Words(Long xn, Long yn) { return (PaddedLong(xn, yn) + yn + 1) / 2 * 2; }

// The 32-bit words of the release of the carries.
Long ReleaseWords(Long xn, Long yn) { return 4 * (xn + yn + 2); }

Layout Carve(void* scratch, Long xn, Long yn) {
    Layout s;
    s.sums = static_cast<std::uint64_t*>(scratch);
    s.piece = s.sums + (xn + yn);
    s.x = reinterpret_cast<std::uint32_t*>(s.piece + 2 * yn);
    s.y = s.x + PaddedLong(xn, yn);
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
    constexpr std::int64_t B2 = B * B;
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
    return sizeof(std::uint64_t) * static_cast<std::size_t>(xn + yn + 2 * yn) +
           sizeof(std::uint32_t) * static_cast<std::size_t>(Words(xn, yn) + ReleaseWords(xn, yn)) +
           PolyScratch(yn);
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
    const Long padded = PaddedLong(xn, yn);
    for (Long i = 0; i < xn; ++i) s.x[i] = static_cast<std::uint32_t>(x[i]);
    for (Long i = xn; i < padded; ++i) s.x[i] = 0;
    for (Long i = 0; i < yn; ++i) s.y[i] = static_cast<std::uint32_t>(y[i]);

    // Piece k of the longer operand adds its product at position k * yn.
    const Long size = xn + yn - 1;
    const Long pieces = padded / yn;
    Tally tally{progress, 0, pieces * CoreProducts(yn), false};
    if (pieces == 1) {
        Poly(s.sums, s.x, s.y, yn, 0, s.poly, tally);
    } else {
        std::memset(s.sums, 0, sizeof(std::uint64_t) * static_cast<std::size_t>(xn + yn));
        for (Long k = 0; k < pieces && !tally.stopped; ++k) {
            Poly(s.piece, s.x + k * yn, s.y, yn, 0, s.poly, tally);
            std::uint64_t* a = s.sums + k * yn;
            const Long len = std::min<Long>(2 * yn - 1, size - k * yn);
            for (Long i = 0; i < len; ++i) a[i] += s.piece[i];
        }
    }
    if (tally.stopped) return 0;
    return ReleaseCarries(out, outLen, s.sums, size, s.work);
}

// this = X * Y by Karatsuba's method, with the conventions of MulCon: the
// destination keeps its capacity M, a product that needs more keeps its low
// M digits with the overflow report; a failed allocation or an abort
// leaves zero.  Any operand may be the destination.
void MulKara(MultiSI& dest, MultiSI& X, MultiSI& Y) {
    if ((X.N == 1 && X.V[0] == 0) || (Y.N == 1 && Y.V[0] == 0)) {
        dest.Clear();
        return;
    }
    Progress progress("Integer Multiply (Kara.): ");
    // Every word of the scratch is written before it is read: it need not
    // be cleared.
    void* scratch = progress.AllocScratch(kernel::MulKaratsubaScratch(X.N, Y.N),
                                          "Integer Multiplication (Kara.) not enough memory, continuing...");
    if (scratch == nullptr) {
        dest.Clear();
        return;
    }
    const Sign sign = ((X.S != 0) != (Y.S != 0)) ? 1 : 0;
    KeyHit = 0;
    const Long n = kernel::MulKaratsuba(dest.V, dest.M, X.V, X.N, Y.V, Y.N, scratch, progress);
    Progress::Free(scratch);
    SettleProduct(dest, n, sign, "MulKara: Multiplication overflow, continuing...");
}
