// The product past the longest transform: Karatsuba's method on top of the
// transform product, down to products the transform makes.
#include "mul_huge.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "mul_kernels.h"
#include "span_arith.h"
#include "tran_kernels.h"

namespace {

std::size_t Bytes(std::int64_t digits) {
    return sizeof(Mu1Digit) * static_cast<std::size_t>(digits);
}

void Zero(Mu1Digit* p, Long n) {
    if (n > 0) std::memset(p, 0, Bytes(n));
}

// y[0 .. yn) += x[0 .. xn), xn <= yn; the sum fits y.
void AddInto(Mu1Digit* y, Long yn, const Mu1Digit* x, Long xn) {
    const int carry = kernel::AddN(y, x, xn);
    const int out = kernel::AddCarry(y + xn, yn - xn, carry);
    KERNEL_ASSERT(out == 0);
    (void)out;
}

// y[0 .. yn) -= x[0 .. xn), xn <= yn; the difference is not negative.
void SubFrom(Mu1Digit* y, Long yn, const Mu1Digit* x, Long xn) {
    const int borrow = kernel::SubN(y, x, xn);
    const int out = kernel::SubBorrow(y + xn, yn - xn, borrow);
    KERNEL_ASSERT(out == 0);
    (void)out;
}

bool Product(Mu1Digit* out, const Mu1Digit* x, Long xn, const Mu1Digit* y, Long yn,
             std::int64_t leafLength, kernel::Progress& progress);

// out[0 .. xn + yn) = x * y by the dispatcher, its top zeros written.
bool Leaf(Mu1Digit* out, const Mu1Digit* x, Long xn, const Mu1Digit* y, Long yn,
          kernel::Progress& progress) {
    const Long n = kernel::Mul(out, xn + yn, x, xn, y, yn, progress);
    if (n == 0 || progress.Stopped()) return false;
    Zero(out + n, xn + yn - n);
    return true;
}

// s[0 .. h] = v[0 .. h) + v[h .. vn) (vn - h <= h); returns its length
// without top zeros.
Long HalvesSum(Mu1Digit* s, const Mu1Digit* v, Long vn, Long h) {
    std::memcpy(s, v, Bytes(h));
    s[h] = 0;
    AddInto(s, h + 1, v + h, vn - h);
    return kernel::Length(s, h + 1);
}

// out[0 .. xn + yn) = x * y, both longer than h (xn, yn <= 2h), by
// Karatsuba's method: x0 y0 and x1 y1 side by side in out, then
// (x0 + x1)(y0 + y1) less both added at h.
bool Karatsuba(Mu1Digit* out, const Mu1Digit* x, Long xn, const Mu1Digit* y, Long yn, Long h,
               std::int64_t leafLength, kernel::Progress& progress) {
    const bool square = x == y && xn == yn;
    const Long len = xn + yn;
    const Long x0n = kernel::Length(x, h), y0n = kernel::Length(y, h);
    if (!Product(out, x, x0n, y, y0n, leafLength, progress)) return false;
    Zero(out + x0n + y0n, 2 * h - x0n - y0n);
    if (!Product(out + 2 * h, x + h, xn - h, y + h, yn - h, leafLength, progress)) return false;
    // The two sums and their product, 2h + 2 digits.
    const std::int64_t room = (square ? 1 : 2) * (std::int64_t(h) + 1) + 2 * std::int64_t(h) + 2;
    kernel::ScratchBlock block(progress, Bytes(room), kernel::kTranNoMemory);
    if (!block) return false;
    Mu1Digit* sx = block.as<Mu1Digit>();
    Mu1Digit* sy = square ? sx : sx + h + 1;
    Mu1Digit* mid = sy + h + 1;
    const Long sxn = HalvesSum(sx, x, xn, h);
    const Long syn = square ? sxn : HalvesSum(sy, y, yn, h);
    if (!Product(mid, sx, sxn, sy, syn, leafLength, progress)) return false;
    const Long midLen = 2 * h + 2;
    Zero(mid + sxn + syn, midLen - sxn - syn);
    SubFrom(mid, midLen, out, 2 * h);
    SubFrom(mid, midLen, out + 2 * h, len - 2 * h);
    AddInto(out + h, len - h, mid, std::min(kernel::Length(mid, midLen), len - h));
    return true;
}

// out[0 .. an + bn) = a * b, the shorter a of at most h digits by the
// longer b cut at h: a b0, then a b1 added at h.
bool CutLonger(Mu1Digit* out, const Mu1Digit* a, Long an, const Mu1Digit* b, Long bn, Long h,
               std::int64_t leafLength, kernel::Progress& progress) {
    const Long len = an + bn;
    const Long b0n = kernel::Length(b, h);
    if (!Product(out, a, an, b, b0n, leafLength, progress)) return false;
    Zero(out + an + b0n, len - an - b0n);
    const Long highLen = an + bn - h;
    kernel::ScratchBlock block(progress, Bytes(highLen), kernel::kTranNoMemory);
    if (!block) return false;
    Mu1Digit* high = block.as<Mu1Digit>();
    if (!Product(high, a, an, b + h, bn - h, leafLength, progress)) return false;
    AddInto(out + h, len - h, high, std::min(kernel::Length(high, highLen), len - h));
    return true;
}

// out[0 .. xn + yn) = x * y, out apart from x and y; false after a stop or
// a failed allocation.
bool Product(Mu1Digit* out, const Mu1Digit* x, Long xn, const Mu1Digit* y, Long yn,
             std::int64_t leafLength, kernel::Progress& progress) {
    const bool square = x == y && xn == yn;
    if (kernel::MulHugeLeaf(xn, yn, square, leafLength)) return Leaf(out, x, xn, y, yn, progress);
    const Long h = (std::max(xn, yn) + 1) / 2;
    if (std::min(xn, yn) > h) return Karatsuba(out, x, xn, y, yn, h, leafLength, progress);
    if (xn <= yn) return CutLonger(out, x, xn, y, yn, h, leafLength, progress);
    return CutLonger(out, y, yn, x, xn, h, leafLength, progress);
}

}  // namespace

bool kernel::MulHugeLeaf(Long xn, Long yn, bool square, std::int64_t leafLength) {
    const std::int64_t n = square ? PlanTran(xn, yn, 7).n
                                  : PlanPieces(std::min(xn, yn), std::max(xn, yn), 7).n;
    return n != 0 && n <= leafLength;
}

Long kernel::MulHuge(Mu1Digit* out, Long outLen, const Mu1Digit* x, Long xn, const Mu1Digit* y,
                     Long yn, std::int64_t leafLength, Progress& progress) {
    KERNEL_ASSERT(xn >= 1 && yn >= 1 && outLen >= 0);
    KERNEL_ASSERT(leafLength >= 2 && leafLength <= kMaxTranLength);
    if (progress.Stopped()) return 0;
    const Long len = xn + yn;
    if (outLen >= len && Apart(out, len, x, xn) && Apart(out, len, y, yn)) {
        if (!Product(out, x, xn, y, yn, leafLength, progress)) return 0;
        return out[len - 1] != 0 ? len : len - 1;
    }
    ScratchBlock block(progress, Bytes(len), kTranNoMemory);
    if (!block) return 0;
    Mu1Digit* p = block.as<Mu1Digit>();
    if (!Product(p, x, xn, y, yn, leafLength, progress)) return 0;
    std::memcpy(out, p, Bytes(std::min(outLen, len)));
    return p[len - 1] != 0 ? len : len - 1;
}
