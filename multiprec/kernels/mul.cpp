// The product dispatcher on spans.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "crossovers.h"
#include "kernels.h"
#include "lanes.h"
#include "mul_dispatch.h"
#include "mul_huge.h"
#include "mul_kernels.h"
#include "tran_kernels.h"

namespace {

// True when Karatsuba's method beats the transform for a shorter operand of
// s digits and a longer one of l (see crossovers.h).
bool KaratsubaBeatsTransform(Long s, Long l, bool square) {
    // The two fixed bounds settle short and long s without the call to pow; only the sizes between
    // them are weighed by cost.
    if (s <= kKaraAlwaysUpTo) return true;
    if (s >= kKaraNeverFrom) return false;
    // Karatsuba's work grows like l * s^0.585 (log2 3 - 1 = 0.585) and the transform's roughly
    // like l + s, so their quotient is compared with a limit. For s = l = 1024 it is about 57.7 /
    // 2 = 28.8; with l = 3072 it rises to about 43.3.
    const double cost = std::pow(static_cast<double>(s), 0.585) * l / (static_cast<double>(l) + s);
    if (square) return cost < kKaraSquareCostBelow;
    // The balanced limit holds while s is more than two thirds of l: with l = 1000, s = 700 takes
    // it (2100 > 2000) and s = 600 the thin one.
    return cost < (3 * s > 2 * l ? kKaraCostBelow : kKaraThinCostBelow);
}

// The longest product of the rows method: fewer than kSlowBelowProd digit
// pairs leave at most kSlowBelowProd digits in all.
constexpr Long kRowsMaxLength = static_cast<Long>(kSlowBelowProd);

// The rows product, formed on the stack (the rows need an output apart from
// their operands) and copied.
Long RowsProduct(Mu1Digit* out, Long outLen, const Mu1Digit* x, Long xn, const Mu1Digit* y,
                 Long yn, kernel::Progress& progress) {
    // Holds for every product given to the rows: xn + yn <= xn * yn + 1, as 1 by 9 digits are 9
    // pairs and 10 digits.
    KERNEL_ASSERT(xn + yn <= kRowsMaxLength);
    if (xn < yn) {
        std::swap(x, y);
        std::swap(xn, yn);
    }
    Mu1Digit p[kRowsMaxLength];
    const Long n = kernel::MulRows(p, xn + yn, x, xn, y, yn, progress);
    // A zero length copies nothing. A product longer than outLen leaves its low digits in out,
    // while the full length is still returned.
    if (n != 0) std::memcpy(out, p, sizeof(Mu1Digit) * static_cast<std::size_t>(std::min(n, outLen)));
    return n;
}

// The scratch of a product: on the stack up to kMulStackScratch bytes,
// else from the stop context (zero-filled when `zero`).
template <class Kernel>
Long WithScratch(kernel::Progress& progress, std::size_t bytes, bool zero, const char* noMemory,
                 Kernel&& kernel) {
    if (bytes <= kMulStackScratch) {
        // The buffer lives only as long as this call, so the kernel must not keep the pointer.
        alignas(64) unsigned char local[kMulStackScratch];
        if (zero) std::memset(local, 0, bytes);
        return kernel(static_cast<void*>(local));
    }
    kernel::ScratchBlock scratch(progress, bytes, noMemory, zero);
    if (!scratch) return 0;
    return kernel(scratch.get());
}

// The scratch must start at zero, because MulConvolution adds into its accumulators without
// clearing them first.
Long ConvolutionProduct(Mu1Digit* out, Long outLen, const Mu1Digit* x, Long xn, const Mu1Digit* y,
                        Long yn, kernel::Progress& progress) {
    return WithScratch(progress, kernel::MulConScratch(xn, yn), true,
                       "Integer Multiplication (Con.) not enough memory, continuing...",
                       [&](void* scratch) {
                           return kernel::MulConvolution(out, outLen, x, xn, y, yn, kConReleaseRows,
                                                         scratch, progress);
                       });
}

// No zero fill is needed: Poly, PolySquare and Toom3 write each sum before adding to it, and zero
// the gaps between partial products themselves.
Long KaratsubaProduct(Mu1Digit* out, Long outLen, const Mu1Digit* x, Long xn, const Mu1Digit* y,
                      Long yn, kernel::Progress& progress) {
    return WithScratch(progress, kernel::MulKaratsubaScratch(xn, yn), false,
                       "Integer Multiplication (Kara.) not enough memory, continuing...",
                       [&](void* scratch) {
                           return kernel::MulKaratsuba(out, outLen, x, xn, y, yn, scratch, progress);
                       });
}

}  // namespace

kernel::MulMethod kernel::MulMethodFor(Long xn, Long yn, bool square) {
    // Multiplied in double, so that two long lengths cannot overflow an integer.
    const float prod = static_cast<float>(static_cast<double>(xn) * static_cast<double>(yn));
    if (prod < kSlowBelowProd) return MulMethod::kRows;
    const Long s = xn < yn ? xn : yn;
    const Long l = xn < yn ? yn : xn;
    // Karatsuba or the transform is considered from s = kKaraFromShort on, or already from
    // kKaraThinFrom when the longer operand brings the area up to kKaraFromArea.
    if (s < kKaraFromShort && (s < kKaraThinFrom || static_cast<double>(prod) < kKaraFromArea))
        return MulMethod::kConvolution;
    return KaratsubaBeatsTransform(s, l, square) ? MulMethod::kKaratsuba : MulMethod::kTransform;
}

bool kernel::MulIsShort(Long xn, Long yn, bool square) {
    if (lanes::kWidest == 1) return false;
    const Long n = xn < yn ? yn : xn;
    const Long m = xn < yn ? xn : yn;
    if (n <= (square ? kMulShortSquareUpTo : kMulShortUpTo)) return true;
    if (lanes::kWidest < kMulShortKaraWidth || (square && n < kMulShortKaraSquareFrom)) return false;
    // The shorter operand must exceed half the longer one, rounded up: for n = 101, m starts at
    // 52.
    return n <= (square ? kMulShortKaraSquareUpTo : kMulShortKaraUpTo) && m > (n + 1) / 2;
}

Long kernel::Mul(Mu1Digit* out, Long outLen, const Mu1Digit* x, Long xn, const Mu1Digit* y,
                 Long yn, Progress& progress) {
    KERNEL_ASSERT(xn >= 1 && yn >= 1 && outLen >= 0);
    if (progress.Stopped()) return 0;
    // A square is recognised by the same pointer and length; equal digits stored elsewhere take
    // the general product.
    switch (MulMethodFor(xn, yn, x == y && xn == yn)) {
        case MulMethod::kRows:
            return RowsProduct(out, outLen, x, xn, y, yn, progress);
        case MulMethod::kConvolution:
            // MulShort takes neither scratch nor progress, so a stop is seen before it but not
            // during it.
            if (MulIsShort(xn, yn, x == y && xn == yn)) return MulShort(out, outLen, x, xn, y, yn);
            return ConvolutionProduct(out, outLen, x, xn, y, yn, progress);
        case MulMethod::kKaratsuba:
            if (MulIsShort(xn, yn, x == y && xn == yn)) return MulShort(out, outLen, x, xn, y, yn);
            return KaratsubaProduct(out, outLen, x, xn, y, yn, progress);
        case MulMethod::kTransform:
            break;
    }
    Long n = MulTransform(out, outLen, x, xn, y, yn, progress);
    // MulHuge calls back into Mul for its leaves. The recursion ends because a leaf is a product
    // whose transform fits kHugeLeafLength.
    if (n == kTranTooLong) n = MulHuge(out, outLen, x, xn, y, yn, kHugeLeafLength, progress);
    // Callers test for 0 alone, so a negative result must not get out as a length.
    return n > 0 ? n : 0;
}
