// The convolution product of numbers, over the convolution kernel
// (kernels/mul_con.cpp).
#include "crossovers.h"
#include "kernels.h"
#include "mul_internal.h"
#include "mul_wrap.h"

void MulConRows(MultiSI& dest, const internal::Digits& x, const internal::Digits& y, Sign sign,
                Long releaseRows) {
    static constexpr product::Method kCon{
        "Integer Multiply (Con.): ",
        "Integer Multiplication (Con.) not enough memory, continuing...",
        "MulCon: Multiplication overflow, continuing..."};
    product::Run(dest, x, y, sign, kCon, kernel::MulConScratch(x.n, y.n), true,
                 [&](void* scratch, Progress& progress) {
                     return kernel::MulConvolution(dest.V, dest.M, x.v, x.n, y.v, y.n, releaseRows,
                                                   scratch, progress);
                 });
}

void MulConRows(MultiSI& dest, MultiSI& X, MultiSI& Y, Long releaseRows) {
    const Sign sign = ((X.S != 0) != (Y.S != 0)) ? 1 : 0;
    MulConRows(dest, internal::DigitsOf(X), internal::DigitsOf(Y), sign, releaseRows);
}

// this = X * Y.  The destination keeps its capacity M; a product that needs
// more digits keeps its low M digits and is reported as an overflow.
void MultiSI::MulCon(MultiSI& X, MultiSI& Y) { MulConRows(*this, X, Y, kConReleaseRows); }
