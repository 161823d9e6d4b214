// The transform product on digit spans: the plan, the conversions between
// base digits and the elements of the transform, the rounding and carrying
// of the convolution, and the products (whole, square, in pieces, and the
// product with its redo).  See kernels.h for the conventions of spans.
//
// The elements hold D decimal digits each (D = 1 ... 7, "digits per
// element"), lowest first, balanced below 7 digits (TranGenDat): 7 elements
// of D digits are D base digits.  Arrays
// of elements are 0-based spans of doubles; the transform routines of
// fft_double.h, 1-based, take them from one slot below (e - 1).  The
// conversions check through the stop context with CheckKey every 1000 base
// digits, their progress lines "FftGenDat: Generating data, i = <i> of <n>"
// and "FftStoDat: Storing result, i = <i> of <n>" (n the transform length).
#pragma once

#include <cstddef>
#include <cstdint>

#include "context.h"
#include "lanes.h"
#include "types.h"

namespace kernel {

// The report of a transform product whose memory cannot be had, which its
// context gives on the failed allocation.
inline constexpr const char* kTranNoMemory =
    "Integer Multiplication (Tran.) not enough memory, continuing...";

// ------------------------------------------------------------ plans

// The elements of D digits that `digits` base digits fill.
std::int64_t TranElements(Long digits, Int16 D);

// The transform size of a product of xn by yn digits: digits per element,
// length n0 of the product's element sequence, and transform length n >= n0
// (2^k, 3 2^k or 5 2^k reals, at least 2, the cheapest of them by the cost
// of crossovers.h; 0 when the sequence is longer than kMaxTranLength).
struct TranPlan {
    Int16 digits;
    std::int64_t n0;
    std::int64_t n;
};

// The plan with exactly D digits per element.
TranPlan PlanTranAt(Long xn, Long yn, Int16 D);

// The plan that walks the element-size table (kTranElementLimit) from
// `start` digits per element down to 2, taking the first size whose limit
// holds the product's sequence.
TranPlan PlanTran(Long xn, Long yn, Int16 start);

// How a product of a shorter operand of shortN digits by a longer one of
// longN is made: one transform of length n (pieces = 1), or, when that is
// cheaper by the count of transform steps (crossovers.h), the longer
// operand cut into `pieces` pieces of pieceDigits base digits (a multiple
// of the digits per element), each multiplied by the shorter with
// transforms of length n whose element sequences follow the table for one
// piece's product.  digits is at most maxDigits.
struct PiecePlan {
    Int16 digits;
    std::int64_t n;
    Long pieces;
    Long pieceDigits;
};
PiecePlan PlanPieces(Long shortN, Long longN, Int16 maxDigits);

// ------------------------------------------------------------ conversions

// e[0 .. n) = the elements of D digits of x[0 .. xn), lowest first, the
// rest 0; an operand of more than n elements is cut (e then holds x modulo
// 10^(D n)).  With D < 7 the elements are balanced: an element at or above
// 10^D / 2 is taken less 10^D, with a carry of one into the next, so that
// each element but the top one lies in [-10^D / 2, 10^D / 2]; the top one
// (the last written, element min(TranElements(xn, D), n) - 1) takes no
// carry out and lies in [0, 10^D].  The element count does not change.
// With D = 7 the elements are the digits, in [0, 10^7).  Checks after the
// digits whose index is a multiple of 1000.  Returns false after a stop,
// with e of no meaning.
bool TranGenDat(const Mu1Digit* x, Long xn, double* e, Long n, Int16 D, Progress& progress);

// Rounds the convolution e[0 .. n), values of either sign (those of
// balanced elements), to integers and carries them so that every element
// lies in [0, 10^D), in place; e[n] receives the carry out of the top, when
// there is one (e holds n + 1 doubles).  Returns the number of elements in
// use (the top one not zero; 0 for a zero value) and sets dist to the
// largest distance of a value from its nearest integer, or NaN when some
// value was one or when the whole is negative (no product is: its rounding
// went wrong).  Values of magnitude at most 2^53 (beyond, they are clamped
// there, a NaN taken as -2^53); the carry runs in parts of the array side
// by side (eight in the plain loops, 4 W on W lanes, in chains of doubles).
// `width` picks the lanes of the vector loops: lanes::kWidest, or 1 for the
// plain loops (which the tests run on every target).
Long TranRoundAndCarry(double* e, Long n, Int16 D, double& dist, int width = lanes::kWidest);

// The rounded and carried elements e[0 .. size) (all below 10^D) as base
// digits into out[0 .. min(outLen, m)), m = ceil(size D / 7) the digits
// they fill; out is apart from e.  Sets length to the length of the value
// without its top zeros (0 for zero), which is more than outLen when a
// digit at or above outLen, not written, is not zero.  `total` is the count
// of the progress lines.  Returns false after a stop, with out of no
// meaning.
bool TranStoDat(Mu1Digit* out, Long outLen, const double* e, Long size, Int16 D, Long total,
                Long& length, Progress& progress);

// Adds the rounded and carried elements e[0 .. size) (all below 10^D), read
// as base digits, into out[0 ...) and carries as far as needed; out holds
// digits, apart from e.  Digits at or above outLen are not written: when
// one of them would not be zero, overflow is set and the addition ends
// there (the digits below outLen being right).  Checks as TranStoDat, after
// the digits whose index from out is a multiple of 1000; returns false
// after a stop.  `width` as for TranRoundAndCarry.
bool TranAddDigits(Mu1Digit* out, Long outLen, const double* e, Long size, Int16 D, Long total,
                   bool& overflow, Progress& progress, int width = lanes::kWidest);

// True when the rounded convolution e[0 .. n0) of x[0 .. xn) and y[0 .. yn)
// with 7 digits per element (the elements are the digits; n0 <= 16) equals
// the exact sums of digit products.
bool TranExactSums(const Mu1Digit* x, Long xn, const Mu1Digit* y, Long yn, const double* e,
                   std::int64_t n0);

// ------------------------------------------------------------ products

// What a product attempt returns when a rounding came too close to the
// guard (kRedoDistance): the product is to be made again with fewer digits
// per element.
inline constexpr Long kTranRedo = -1;

// What MulTransform returns for a product beyond the longest transform.
inline constexpr Long kTranTooLong = -2;

// The products below write the low digits of x[0 .. xn) * y[0 .. yn)
// (xn, yn >= 1, top digits not zero unless the number is the single digit
// 0) to out[0 .. min(outLen, length)) and return the length of the product,
// xn + yn - 1 or xn + yn, which is more than outLen when it did not fit (its
// low outLen digits then written).  They take their arrays from `progress`
// in one block of scratch (its failure reported with kTranNoMemory), giving
// the line "vector8: Allocated array[1..<n + 1>]" for each array when a key
// is waiting, and return 0 after a stop or a failed allocation, with out of
// no meaning.

// One transform of the product planned by `plan` (x == y with xn == yn is
// a square: one array, one forward transform).  out may overlap x and y: it
// is written after the operands have been read.  With 7 digits per element
// the sums are also checked exactly (TranExactSums).  Returns kTranRedo,
// with out untouched, when a rounding came too close to the guard.
Long MulTranWhole(Mu1Digit* out, Long outLen, const Mu1Digit* x, Long xn, const Mu1Digit* y,
                  Long yn, const TranPlan& plan, Progress& progress);

// The product of the shorter a[0 .. an) by the longer b[0 .. bn) in the
// pieces of `plan` (plan.pieces > 1): a's transform is made once, each
// piece of b is transformed, multiplied by it, transformed back, rounded
// and added into out at its place, from the top piece down.  Each piece
// clears its digits of out just before it adds, after they have been read;
// out must nevertheless be apart from a and b, as a redo needs them whole.
// Returns kTranRedo, with out of no meaning, when a rounding came too close
// to the guard.
Long MulTranPieces(Mu1Digit* out, Long outLen, const Mu1Digit* a, Long an, const Mu1Digit* b,
                   Long bn, const PiecePlan& plan, Progress& progress);

// The transform product: in pieces when PlanPieces finds them cheaper (not
// for a square), else whole; a product whose rounding comes too close to
// the guard is made again with one digit fewer per element.  out may
// overlap x and y: a product in pieces is then formed in scratch first.
// Returns kTranTooLong, with nothing done, when no transform holds the
// product at the element size reached.
Long MulTransform(Mu1Digit* out, Long outLen, const Mu1Digit* x, Long xn, const Mu1Digit* y,
                  Long yn, Progress& progress);

}  // namespace kernel
