// Transform multiplication of numbers: the class method over the transform
// product on spans (kernels/tran_kernels.h).
#include <algorithm>

#include "mul_internal.h"
#include "progress.h"
#include "tran_kernels.h"

namespace {

bool IsZero(const internal::Digits& x) { return x.n == 1 && x.v[0] == 0; }

}  // namespace

// dest = x * y by the transform.  Any error, an earlier one included, or a
// stop leaves zero: a product too long for the transform is reported as
// one without memory, one that does not fit dest's capacity as an
// overflow.  The whole product, redone or not, polls, writes its progress
// lines and takes its block through one stop context.
void MulTranInto(MultiSI& dest, const internal::Digits& x, const internal::Digits& y, Sign sign) {
    Progress progress(nullptr);
    const Long n =
        MuErr != 0 ? 0 : kernel::MulTransform(dest.V, dest.M, x.v, x.n, y.v, y.n, progress);
    if (n == kernel::kTranTooLong) MuWriteErr(kernel::kTranNoMemory);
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
