// Internal helpers of the multiplication family, shared by its source files
// and its tests.
#pragma once

#include <cstdint>

#include "crossovers.h"
#include "fft.h"
#include "internal.h"

// The product methods on digit spans, for the dispatcher: dest = x * y of
// the given sign, with the conventions of internal::MulDigits.
void MulRowsInto(MultiSI& dest, const internal::Digits& x, const internal::Digits& y, Sign sign);
void MulConRows(MultiSI& dest, const internal::Digits& x, const internal::Digits& y, Sign sign,
                Long releaseRows);
void MulKaraInto(MultiSI& dest, const internal::Digits& x, const internal::Digits& y, Sign sign);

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

// The transform size of a product: digits per element, length of the
// element sequence of the product and transform length (0 when beyond the
// 32-bit lengths of the kernel).
struct TranPlan {
    Int16 DDSD;
    std::int64_t n0;
    std::int64_t n;
};

// Walks the element-size table from `start` digits per element down.
TranPlan PlanTran(Long xn, Long yn, Int16 start);

// The same plan with exactly DDSD digits per element.
TranPlan PlanTranAt(Long xn, Long yn, Int16 DDSD);

// How a transform product is cut: a product of a shorter operand of
// `shortN` base digits and a longer one of `longN` is either one transform
// of length n (pieces = 1) or, when that is cheaper, the longer operand cut
// into `pieces` pieces of pieceDigits base digits, each multiplied by the
// shorter with transforms of length n whose element sequences follow the
// table for one piece's product.  DDSD is at most maxDDSD.
struct PiecePlan {
    Int16 DDSD;
    std::int64_t n;
    Long pieces;
    Long pieceDigits;
};
PiecePlan PlanPieces(Long shortN, Long longN, Int16 maxDDSD);

// FftStoDat with a guard on the rounding: when some convolution value lies
// farther than maxDist from the nearest integer, nothing is stored, X is
// left as it was and the function returns false.  The largest distance met
// goes to *dist when dist is not null.
bool FftStoDatGuarded(MultiSI& X, bytes8* data, Long n, Int16 DDSD, double maxDist,
                      double* dist);

// True when the rounded convolution values data[1 ... n0] of two numbers with
// 7 digits per element (n0 <= 16) equal the exact sums of digit products.
bool MatchesExactConvolution(MultiSI& X, MultiSI& Y, const bytes8* data, std::int64_t n0);

// In place: data[1 ... n] = the cyclic convolution of data with itself (one
// forward real transform, one inverse); polls like convlv.
void autoconvlv(bytes8* data, Long n);

// In place: data[1 ... n] = data * other for two packed real transforms of
// n reals (realft forward), divided by n / 2 so that realft's inverse then
// gives the cyclic convolution; polls like convlv.
void mulspectra(bytes8* data, const bytes8* other, Long n);

// Transform lengths above this do not fit the kernel's 32-bit lengths.
constexpr std::int64_t kMaxTranLength = std::int64_t(1) << 29;
