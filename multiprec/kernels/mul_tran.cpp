// Transform multiplication: the decimal digits of both operands are regrouped
// into elements of D digits, the two element sequences are convolved with
// the transform kernel, the convolution is rounded to integers, carried, and
// regrouped into base digits.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "crossovers.h"
#include "fft_double.h"
#include "kernels.h"
#include "tran_kernels.h"

namespace {

// The one block that holds the arrays of a product: `arrays` arrays of
// n + 1 doubles (the last takes the top carry), each aligned to a cache
// line (so that the vector loads of the butterflies never straddle two
// lines) with a slot below it for the transform's 1-based view, contents
// undefined until written.  It comes from scratch memory, so the block of
// the previous product is taken again when it is large enough.  A block
// that cannot be had is reported as the product's failed allocation and
// stops its context.  When a key is waiting, each array taken gives the
// allocation line of vector8.
class Workspace {
public:
    Workspace(int arrays, Long n, kernel::Progress& progress) : progress_(progress), n_(n) {
        stride_ = (static_cast<std::size_t>(n) + 1 + kAlign - 1) / kAlign * kAlign + kAlign;
        raw_ = progress.AllocScratch((arrays * stride_ + kAlign) * sizeof(double), kernel::kTranNoMemory);
        if (raw_ != nullptr) {
            const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(raw_) + kAlign * sizeof(double);
            base_ = reinterpret_cast<double*>(at & ~std::uintptr_t(kAlign * sizeof(double) - 1));
        }
    }
    ~Workspace() {
        if (raw_ != nullptr) progress_.Free(raw_);
    }
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    bool Ok() const { return base_ != nullptr; }

    // Array k (0-based, e[0 .. n]).
    double* Array(int k) const {
        progress_.NoteKey("vector8: Allocated array[", 1, std::int64_t(n_) + 1);
        return base_ + k * stride_;
    }

private:
    static constexpr std::size_t kAlign = 8;  // doubles in a cache line
    kernel::Progress& progress_;
    Long n_;
    std::size_t stride_ = 0;
    void* raw_ = nullptr;
    double* base_ = nullptr;
};

// The cost of a transform of n reals (an offered length): n log2 n steps,
// times the measured cost of a step of its kind (crossovers.h).  The plans
// are compared by this cost.
double TransformCost(std::int64_t n) {
    std::int64_t odd = n;
    while (odd % 2 == 0) odd /= 2;
    const double perStep = odd == 3 ? kTranStepCost3 : odd == 5 ? kTranStepCost5 : 1.0;
    return perStep * static_cast<double>(n) * std::max(1.0, std::log2(static_cast<double>(n)));
}

// The smallest r 2^k >= n0 (r = 1, 3 or 5, at least 2r: an even number of
// reals, r M complex points).
std::int64_t KindAtLeast(std::int64_t r, std::int64_t n0) {
    std::int64_t n = 2 * r;
    while (n < n0) n *= 2;
    return n;
}

// The cheapest offered length n >= n0 (n0 <= kMaxTranLength): the power of
// two, or from kTranMixedFrom on 3 2^k or 5 2^k where one costs less.
std::int64_t LengthAtLeast(std::int64_t n0) {
    std::int64_t best = KindAtLeast(1, n0);
    if (best < kTranMixedFrom) return best;
    for (std::int64_t r : {3, 5}) {
        const std::int64_t n = KindAtLeast(r, n0);
        if (n <= kMaxTranLength && TransformCost(n) < TransformCost(best)) best = n;
    }
    return best;
}

// The cheapest cut of the longer operand into 2 ... kMaxPieces pieces with
// D digits per element, if it beats `bestCost`: the shorter operand's
// transform is made once, each piece is transformed and the product
// transformed back, 1 + 2k transforms of the pieces' length.  Each piece is
// a product of its own, so the element size follows the table for the
// piece's element sequence.
void CutInPieces(Long shortN, Long longN, Int16 D, std::int64_t longest, kernel::PiecePlan& best,
                 double& bestCost) {
    const std::int64_t la = kernel::TranElements(shortN, D);
    for (std::int64_t k = 2; k <= kMaxPieces; ++k) {
        // A whole number of elements in each piece: 7 elements of D digits
        // are D base digits.
        std::int64_t pd = (longN + k - 1) / k;
        pd = (pd + D - 1) / D * D;
        if ((longN + pd - 1) / pd != k) continue;
        const std::int64_t n0 = la + pd * 7 / D - 1;
        if (n0 > kTranElementLimit[D] || n0 > kMaxTranLength) continue;
        const std::int64_t n = LengthAtLeast(n0);
        if (n > longest) continue;
        const double cost = static_cast<double>(1 + 2 * k) * TransformCost(n);
        if (cost < kPieceGain * bestCost) {
            bestCost = cost;
            best = kernel::PiecePlan{D, n, static_cast<Long>(k), static_cast<Long>(pd)};
        }
    }
}

// x * y convolved into fx (n reals; fy, the second array, is null for a
// square): both operands converted and transformed, the spectra multiplied
// and transformed back.  False after a stop.
bool Convolve(double* fx, double* fy, const Mu1Digit* x, Long xn, const Mu1Digit* y, Long yn,
              Long n, Int16 D, kernel::Progress& progress) {
    if (!kernel::TranGenDat(x, xn, fx, n, D, progress)) return false;
    if (fy == nullptr) {
        kernel::AutoConvolve(fx - 1, n, progress);
        return !progress.Stopped();
    }
    if (!kernel::TranGenDat(y, yn, fy, n, D, progress)) return false;
    kernel::ConvolveReal(fx - 1, fy - 1, n, progress);
    return !progress.Stopped();
}

// One piece b[0 .. bn) of the longer operand, at digit `off` of the
// product, with the shorter operand's spectrum in fa: converted into fb,
// the digits of out from off up to clearTo cleared (they have been read),
// multiplied, transformed back, rounded and added into out.  Returns 1,
// kTranRedo when the rounding came too close to the guard, or 0 after a
// stop.
Long AddPiece(Mu1Digit* out, Long outLen, Long off, Long clearTo, double* fb, const double* fa,
              const Mu1Digit* b, Long bn, Long n, Int16 D, bool& overflow,
              kernel::Progress& progress) {
    if (!kernel::TranGenDat(b, bn, fb, n, D, progress)) return 0;
    for (Long i = off; i < clearTo; ++i) out[i] = 0;
    kernel::ConvolveWithSpectrum(fb - 1, fa - 1, n, progress);
    if (progress.Stopped()) return 0;
    double dist = 0;
    const Long size = kernel::TranRoundAndCarry(fb, n, D, dist);
    if (D > 1 && !(dist <= kRedoDistance)) return kernel::kTranRedo;
    const Long at = std::min(off, outLen);
    return kernel::TranAddDigits(out + at, outLen - at, fb, size, D, n, overflow, progress) ? 1 : 0;
}

// The length of a product of an by bn digits that fit out: with its top
// digit at an + bn - 1 when that is in out and not zero.
Long FittedLength(const Mu1Digit* out, Long outLen, Long an, Long bn) {
    const Long top = an + bn - 1;
    return top < outLen && out[top] != 0 ? an + bn : an + bn - 1;
}

}  // namespace

kernel::TranPlan kernel::PlanTranAt(Long xn, Long yn, Int16 D) {
    TranPlan p{D, TranElements(xn, D) + TranElements(yn, D) - 1, 0};
    if (p.n0 > kMaxTranLength) return p;
    p.n = LengthAtLeast(p.n0);
    return p;
}

kernel::TranPlan kernel::PlanTran(Long xn, Long yn, Int16 start) {
    Int16 D = start;
    while (D > 2 && TranElements(xn, D) + TranElements(yn, D) - 1 > kTranElementLimit[D]) --D;
    return PlanTranAt(xn, yn, D);
}

kernel::PiecePlan kernel::PlanPieces(Long shortN, Long longN, Int16 maxDigits) {
    // One transform of the whole product: both operands forward, one back.
    const TranPlan full = PlanTran(shortN, longN, maxDigits);
    PiecePlan best{full.digits, full.n, 1, longN};
    double bestCost = full.n != 0 ? 3 * TransformCost(full.n) : 1e300;
    // Products whose whole transform is short are never cut.
    if (full.n != 0 && full.n < kPieceMinLength) return best;
    // Past kPieceMemoryLength the cheapest cut whose arrays are no longer
    // is taken, however it compares with the whole product.
    const bool large = full.n == 0 || full.n > kPieceMemoryLength;
    if (large) bestCost = 1e300;
    const std::int64_t longest = large ? kPieceMemoryLength : kMaxTranLength;
    for (Int16 D = maxDigits; D >= 2; --D) CutInPieces(shortN, longN, D, longest, best, bestCost);
    return best;
}

Long kernel::MulTranWhole(Mu1Digit* out, Long outLen, const Mu1Digit* x, Long xn,
                          const Mu1Digit* y, Long yn, const TranPlan& plan, Progress& progress) {
    KERNEL_ASSERT(xn >= 1 && yn >= 1 && outLen >= 0 && plan.n >= 2);
    const bool square = x == y && xn == yn;
    const Long n = static_cast<Long>(plan.n);
    const Int16 D = plan.digits;
    Workspace ws(square ? 1 : 2, n, progress);
    if (!ws.Ok()) return 0;
    double* fx = ws.Array(0);
    double* fy = square ? nullptr : ws.Array(1);
    if (!Convolve(fx, fy, x, xn, y, yn, n, D, progress)) return 0;
    // Convolution values of 7-digit elements reach 1.6e15, where a double
    // resolves only quarters: a wrong rounding need not show as a large
    // distance, so the few values are checked against the exact sums.
    if (D == 7 && !TranExactSums(x, xn, y, yn, fx, plan.n0)) return kTranRedo;
    double dist = 0;
    const Long size = TranRoundAndCarry(fx, n, D, dist);
    if (D > 1 && !(dist <= kRedoDistance)) return kTranRedo;
    // x and y have been read completely: out may overlap either.
    Long length = 0;
    if (!TranStoDat(out, outLen, fx, size, D, n, length, progress)) return 0;
    const Long least = xn + yn - 1;
    const Long filled = static_cast<Long>((std::int64_t(size) * D + 6) / 7);
    for (Long i = filled; i < std::min(outLen, least); ++i) out[i] = 0;
    return std::max(length, least);
}

Long kernel::MulTranPieces(Mu1Digit* out, Long outLen, const Mu1Digit* a, Long an,
                           const Mu1Digit* b, Long bn, const PiecePlan& plan, Progress& progress) {
    KERNEL_ASSERT(an >= 1 && bn >= 1 && outLen >= 0 && plan.pieces > 1);
    KERNEL_ASSERT(Apart(out, std::min<Long>(outLen, an + bn), a, an));
    KERNEL_ASSERT(Apart(out, std::min<Long>(outLen, an + bn), b, bn));
    const Long n = static_cast<Long>(plan.n);
    const Int16 D = plan.digits;
    Workspace ws(2, n, progress);
    if (!ws.Ok()) return 0;
    double* fa = ws.Array(0);
    double* fb = ws.Array(1);
    if (!TranGenDat(a, an, fa, n, D, progress)) return 0;
    RealFtRev(fa - 1, n / 2, 1, progress);
    if (progress.Stopped()) return 0;
    const Long top = std::min<Long>(an + bn, outLen);
    bool overflow = false;
    for (Long j = plan.pieces - 1; j >= 0; --j) {
        const Long off = j * plan.pieceDigits;
        if (off >= bn) continue;
        const Long clearTo = std::min<Long>(j == plan.pieces - 1 ? top : off + plan.pieceDigits, outLen);
        const Long got = AddPiece(out, outLen, off, clearTo, fb, fa, b + off,
                                  std::min<Long>(plan.pieceDigits, bn - off), n, D, overflow, progress);
        if (got != 1) return got;
    }
    return overflow ? an + bn : FittedLength(out, outLen, an, bn);
}

namespace {

// MulTranPieces into out, or into a block of scratch first when out
// overlaps an operand.
Long PiecesApart(Mu1Digit* out, Long outLen, const Mu1Digit* a, Long an, const Mu1Digit* b,
                 Long bn, const kernel::PiecePlan& plan, kernel::Progress& progress) {
    const Long len = std::min<Long>(outLen, an + bn);
    if (kernel::Apart(out, len, a, an) && kernel::Apart(out, len, b, bn))
        return kernel::MulTranPieces(out, outLen, a, an, b, bn, plan, progress);
    kernel::ScratchBlock block(progress, sizeof(Mu1Digit) * static_cast<std::size_t>(len + 1),
                               kernel::kTranNoMemory);
    if (!block) return 0;
    const Long got = kernel::MulTranPieces(block.as<Mu1Digit>(), len, a, an, b, bn, plan, progress);
    if (got > 0) std::memcpy(out, block.get(), sizeof(Mu1Digit) * static_cast<std::size_t>(len));
    return got;
}

}  // namespace

Long kernel::MulTransform(Mu1Digit* out, Long outLen, const Mu1Digit* x, Long xn,
                          const Mu1Digit* y, Long yn, Progress& progress) {
    KERNEL_ASSERT(xn >= 1 && yn >= 1 && outLen >= 0);
    if (progress.Stopped()) return 0;
    const bool square = x == y && xn == yn;
    const Mu1Digit* a = xn <= yn ? x : y;  // the shorter operand
    const Mu1Digit* b = xn <= yn ? y : x;
    const Long an = std::min(xn, yn), bn = std::max(xn, yn);
    for (Int16 maxDigits = 7;;) {
        const PiecePlan pieces = square ? PiecePlan{} : PlanPieces(an, bn, maxDigits);
        Long got;
        Int16 used;
        if (pieces.pieces > 1) {
            used = pieces.digits;
            got = PiecesApart(out, outLen, a, an, b, bn, pieces, progress);
        } else {
            const TranPlan plan = PlanTran(xn, yn, maxDigits);
            if (plan.n == 0) return kTranTooLong;
            used = plan.digits;
            got = MulTranWhole(out, outLen, x, xn, y, yn, plan, progress);
        }
        if (got != kTranRedo) return got;
        maxDigits = static_cast<Int16>(used - 1);
    }
}
