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
// core (kara_core.cpp).  The arithmetic is modulo 2^64 throughout; since
// every final sum is a true convolution sum below 2^64, it comes out exact
// even where the intermediate differences wrapped.  The half sums x0 + x1
// double at each level: below kKaraMaxDepth levels they stay below 2^32,
// the width the core multiplies.  The carries are released once, at the
// end (kara_release.cpp).
#include <algorithm>
#include <utility>

#include "crossovers.h"
#include "kara.h"
#include "mul_kernels.h"

namespace kernel {
namespace {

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
    if (m <= h && n >= kKaraCoreBelow) {
        // Below the core size the pieces are up to twice its length.
        const Long count = m < kKaraCoreBelow
                               ? (n + 2 * kKaraCoreBelow - 2) / (2 * kKaraCoreBelow - 1)
                               : std::max<Long>(2, n / m);
        if (count < 2) return Step{Way::kCore, 0, 0};
        const Long piece = (n + count - 1) / count;
        return Step{Way::kPieces, piece, (n + piece - 1) / piece};
    }
    if (n < kKaraCoreBelow || depth >= kKaraMaxDepth) return Step{Way::kCore, 0, 0};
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
        return Needs{sizeof(std::uint64_t) * static_cast<std::size_t>(kara::CoreWords(n, m)), 1};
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
    if (n < kKaraSquareCoreBelow || depth >= kKaraMaxDepth)
        return Needs{sizeof(std::uint64_t) * static_cast<std::size_t>(kara::CoreWords(n, 0)), 1};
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
        kara::Core<kara::kWidest>(r, x, n, y, m, reinterpret_cast<std::uint64_t*>(scratch));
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
    const Long high = lx + ly - 1;                  // x1 y1's length
    Poly(r, x, h, y, h, depth + 1, deeper, tally);  // x0 y0 in r[0 .. 2h - 1)
    r[2 * h - 1] = 0;
    Poly(r + 2 * h, x + h, lx, y + h, ly, depth + 1, deeper, tally);  // x1 y1 in r[2h .. n + m - 1)
    Poly(mid, sx, h, sy, h, depth + 1, deeper, tally);                // (x0 + x1)(y0 + y1)
    for (Long i = 0; i < 2 * h - 1; ++i) mid[i] -= r[i];
    for (Long i = 0; i < high; ++i) mid[i] -= r[2 * h + i];
    // x0 y1 + x1 y0 has n - 1 terms; the rest of mid is zero.
    for (Long i = 0; i < n - 1; ++i) r[h + i] += mid[i];
}

// r[0 .. 2n - 1) = x[0 .. n)^2 as a polynomial modulo 2^64; scratch holds
// SquareNeedsOf(n, depth).bytes.
void PolySquare(std::uint64_t* r, const std::uint32_t* x, Long n, int depth, unsigned char* scratch,
                Tally& tally) {
    if (tally.stopped) return;
    if (n < kKaraSquareCoreBelow || depth >= kKaraMaxDepth) {
        kara::CoreSquare<kara::kWidest>(r, x, n, reinterpret_cast<std::uint64_t*>(scratch));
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
// kKaraToomFrom digits, at the top level only.  With x = x0 + x1 t^k +
// x2 t^2k and y likewise (k = ceil(n / 3)), the five products v0, v1, v2,
// v3 and vinf of the values at t = 0, 1, 2, 3 and infinity give the
// product's parts c0 = v0, c4 = vinf and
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
// 7 and 13 Base: all five products start the halving at the level
// kKaraToomDepth, whose bound is 16 Base, where kKaraMaxDepth still keeps
// the half sums below 2^32 (k stays below
// 2^(kKaraMaxDepth - kKaraToomDepth) kKaraCoreBelow).

// The parts of a Toom product of n by m digits (n >= m).
struct ToomParts {
    Long k, lx, ly;  // the parts' length, and the lengths of x2 and y2
};
bool UseToom(Long n, Long m) {
    const Long k = (n + 2) / 3;
    return n >= kKaraToomFrom && m > 2 * k &&
           k < (Long(1) << (kKaraMaxDepth - kKaraToomDepth)) * kKaraCoreBelow;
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
    const Needs part =
        square ? SquareNeedsOf(t.k, kKaraToomDepth) : NeedsOf(t.k, t.k, kKaraToomDepth);
    const Needs high =
        square ? SquareNeedsOf(t.lx, kKaraToomDepth) : NeedsOf(t.lx, t.ly, kKaraToomDepth);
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
    std::uint32_t* b = a + 3 * k;                                     // y at 1, 2, 3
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
            PolySquare(out, p, pn, kKaraToomDepth, deeper, tally);
        } else {
            Poly(out, p, pn, q, qn, kKaraToomDepth, deeper, tally);
        }
    };
    values(x, t.lx, a);
    if (!square) values(y, t.ly, b);
    const std::uint32_t* bb = square ? a : b;
    const Long size = n + m - 1;
    const Long high = t.lx + t.ly - 1;                     // c4's length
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

Layout Carve(void* scratch, Long xn, Long yn) {
    Layout s;
    s.sums = static_cast<std::uint64_t*>(scratch);
    s.x = reinterpret_cast<std::uint32_t*>(s.sums + (xn + yn));
    s.y = s.x + xn;
    s.work = s.x + Words(xn, yn);
    s.poly = reinterpret_cast<unsigned char*>(s.work + kara::ReleaseWords(xn + yn - 1));
    return s;
}

}  // namespace
}  // namespace kernel

std::size_t kernel::MulKaratsubaScratch(Long xn, Long yn) {
    if (xn < yn) std::swap(xn, yn);
    // A square's walk needs no more than a product's of the same lengths.
    const std::size_t walk = UseToom(xn, yn) ? std::max(ToomNeedsOf(xn, yn, false).bytes,
                                                        ToomNeedsOf(xn, xn, true).bytes)
                                             : NeedsOf(xn, yn, 0).bytes;
    return sizeof(std::uint64_t) * static_cast<std::size_t>(xn + yn) +
           sizeof(std::uint32_t) *
               (static_cast<std::size_t>(Words(xn, yn)) +
                static_cast<std::size_t>(kara::ReleaseWords(xn + yn - 1))) +
           walk;
}

Long kernel::MulKaratsuba(Mu1Digit* out, Long outLen, const Mu1Digit* x, Long xn, const Mu1Digit* y,
                          Long yn, void* scratch, Progress& progress) {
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
    if (!square && xn < kKaraCoreBelow) {
        // One core product: no walk to plan.
        for (Long i = 0; i < yn; ++i) s.y[i] = static_cast<std::uint32_t>(y[i]);
        kara::Core<kara::kWidest>(s.sums, s.x, xn, s.y, yn, reinterpret_cast<std::uint64_t*>(s.poly));
        if (progress.Check(1, 1)) return 0;
    } else if (square && xn < kKaraSquareCoreBelow) {
        kara::CoreSquare<kara::kWidest>(s.sums, s.x, xn, reinterpret_cast<std::uint64_t*>(s.poly));
        if (progress.Check(1, 1)) return 0;
    } else if (UseToom(xn, yn)) {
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
    return kara::ReleaseCarries<kara::kWidest>(out, outLen, s.sums, size, s.work);
}
