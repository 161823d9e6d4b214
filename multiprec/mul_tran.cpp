// Transform multiplication of numbers: the class method over the transform
// product on spans (kernels/tran_kernels.h).
#include <algorithm>

#include "crossovers.h"
#include "mul_huge.h"
#include "mul_internal.h"
#include "progress.h"
#include "tran_kernels.h"

namespace {

bool IsZero(const internal::Digits& x) { return x.n == 1 && x.v[0] == 0; }

// True when the product will be cut into pieces while dest's vector is one
// of the operands': the pieces write the product while the operands are
// still read, and a redo needs them whole.
bool PiecesInPlace(const MultiSI& dest, const internal::Digits& x, const internal::Digits& y) {
    if (dest.V != x.v && dest.V != y.v) return false;
    if (x.v == y.v && x.n == y.n) return false;
    return kernel::PlanPieces(std::min(x.n, y.n), std::max(x.n, y.n), 7).pieces > 1;
}

}  // namespace

// dest = x * y by the transform.  Any error, an earlier one included, or a
// stop leaves zero: a product that does not fit dest's capacity is
// reported as an overflow.  A product too long for the transform is split
// (MulHuge).  The whole product, redone or not, polls, writes its progress
// lines and takes its block through one stop context.
void MulTranInto(MultiSI& dest, const internal::Digits& x, const internal::Digits& y, Sign sign) {
    if (MuErr == 0 && PiecesInPlace(dest, x, y)) {
        // The product goes to a new vector of dest's capacity, which then
        // takes the place of dest's: of the new vector only the product's
        // pages are ever touched, and dest's old one is let go at once.
        MultiSI T(dest.M);
        if (T.V != nullptr) MulTranInto(T, x, y, sign);
        if (MuErr != 0 || T.V == nullptr) {
            dest.Clear();
            dest.Norm();
            return;
        }
        std::swap(dest.V, T.V);
        dest.N = T.N;
        dest.S = T.S;
        return;
    }
    Progress progress(nullptr);
    Long n = MuErr != 0 ? 0 : kernel::MulTransform(dest.V, dest.M, x.v, x.n, y.v, y.n, progress);
    if (n == kernel::kTranTooLong)
        n = kernel::MulHuge(dest.V, dest.M, x.v, x.n, y.v, y.n, kHugeLeafLength, progress);
    // A zero product fits any destination.
    if (n > dest.M && !IsZero(x) && !IsZero(y))
        MuWriteErr("FftStoDat: Multiplication overflow, continuing...");
    if (n <= 0 || progress.Stopped() || MuErr != 0) {
        dest.Clear();
        dest.Norm();
        return;
    }
    dest.S = sign;
    dest.N = std::min(n, dest.M);
    dest.Norm();
}

void MultiSI::MulTran(MultiSI& X, MultiSI& Y) {
    const Sign sign = ((X.S != 0) != (Y.S != 0)) ? 1 : 0;
    MulTranInto(*this, internal::DigitsOf(X), internal::DigitsOf(Y), sign);
}
