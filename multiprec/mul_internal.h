// Internal helpers of the multiplication family, shared by its source files
// and its tests.
#pragma once

#include "crossovers.h"
#include "internal.h"

// The product methods on digit spans, for the dispatcher: dest = x * y of
// the given sign, with the conventions of internal::MulDigits.
void MulRowsInto(MultiSI& dest, const internal::Digits& x, const internal::Digits& y, Sign sign);
void MulConRows(MultiSI& dest, const internal::Digits& x, const internal::Digits& y, Sign sign,
                Long releaseRows);
void MulKaraInto(MultiSI& dest, const internal::Digits& x, const internal::Digits& y, Sign sign);
void MulTranInto(MultiSI& dest, const internal::Digits& x, const internal::Digits& y, Sign sign);

// this = X * Y by MulKaratsuba, with the conventions of MulCon (capacity
// kept, low digits and "MulKara: Multiplication overflow, continuing..."
// when the product does not fit, zero after a failed allocation or an
// abort).  Any operand may be the destination.
void MulKara(MultiSI& dest, MultiSI& X, MultiSI& Y);

// this = X * Y by accumulated convolution sums, releasing the carries every
// releaseRows rows (MulCon uses kConReleaseRows; the tests use short periods
// to reach the release with small operands).
void MulConRows(MultiSI& dest, MultiSI& X, MultiSI& Y, Long releaseRows);

// Settles in dest the n digits a product kernel wrote there (n = 0 after a
// stop or a failed allocation: dest becomes zero).  A product longer than
// dest's capacity keeps its low M digits and `overflow` is reported.
inline void SettleProduct(MultiSI& dest, Long n, Sign sign, const char* overflow) {
    if (n == 0) {
        dest.Clear();
        return;
    }
    dest.S = sign;
    dest.N = n;
    if (n > dest.M) {
        dest.N = dest.M;
        MuWriteErr(overflow);
    }
    dest.Norm();
}
