// Karatsuba's product of numbers, over the Karatsuba kernel
// (kernels/mul_kara.cpp).
#include "mul_internal.h"
#include "mul_kernels.h"
#include "mul_wrap.h"

// dest = x * y by Karatsuba's method, with the conventions of MulCon: the
// destination keeps its capacity M, a product that needs more keeps its low
// M digits with the overflow report; a failed allocation or an abort
// leaves zero.  Either span may be the destination's digits.  Every word of
// the kernel's scratch is written before it is read: it is not cleared.
void MulKaraInto(MultiSI& dest, const internal::Digits& x, const internal::Digits& y, Sign sign) {
    static constexpr product::Method kKara{
        "Integer Multiply (Kara.): ",
        "Integer Multiplication (Kara.) not enough memory, continuing...",
        "MulKara: Multiplication overflow, continuing..."};
    product::Run(dest, x, y, sign, kKara, kernel::MulKaratsubaScratch(x.n, y.n), false,
                 [&](void* scratch, Progress& progress) {
                     return kernel::MulKaratsuba(dest.V, dest.M, x.v, x.n, y.v, y.n, scratch,
                                                 progress);
                 });
}

void MulKara(MultiSI& dest, MultiSI& X, MultiSI& Y) {
    const Sign sign = ((X.S != 0) != (Y.S != 0)) ? 1 : 0;
    MulKaraInto(dest, internal::DigitsOf(X), internal::DigitsOf(Y), sign);
}
