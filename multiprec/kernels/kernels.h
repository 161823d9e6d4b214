// The digit kernels beneath the number classes: free functions on digit
// spans, one family per source file.
//
// A span is a pointer to digits, least significant first, and a length; a
// length of 0 is allowed wherever a span is, and the pointer of an empty span
// is not read.  Each kernel states its sizes, the overlap it allows, the
// scratch it needs and what it leaves after a stop.  The kernels neither
// allocate nor report errors: the class methods settle signs, aliasing,
// storage and messages, then call one kernel.  KERNEL_ASSERT checks the
// preconditions in the debug and sanitizer builds (TREVALUX_CHECKS).
#pragma once

#include <cstddef>
#include <cstdint>

#include "context.h"
#include "digits.h"
#include "types.h"

#if defined(TREVALUX_CHECKS)
#define KERNEL_ASSERT(cond) \
    ((cond) ? void(0) : kernel::AssertFailed(#cond, __FILE__, __LINE__))
#else
#define KERNEL_ASSERT(cond) ((void)0)
#endif

namespace kernel {

[[noreturn]] void AssertFailed(const char* what, const char* file, int line);

// True when the spans a[0 .. na) and b[0 .. nb) share no digit.
inline bool Apart(const Mu1Digit* a, Long na, const Mu1Digit* b, Long nb) {
    return na <= 0 || nb <= 0 || a + na <= b || b + nb <= a;
}

// True when every digit of x[0 .. n) is an integer 0 ... kMaxDigit.
bool AreDigits(const Mu1Digit* x, Long n);

// ------------------------------------------------------------ addition

// y[0 .. n) += x[0 .. n); returns the carry out (0 or 1).  x and y are the
// same span or apart.
int AddN(Mu1Digit* y, const Mu1Digit* x, Long n);

// y[0 .. n) -= x[0 .. n); returns the borrow out (0 or 1): y then holds the
// difference plus Base^n.  x and y are the same span or apart.
int SubN(Mu1Digit* y, const Mu1Digit* x, Long n);

// y[0 .. n) += k (k = 0 or 1); returns the carry out of the top.  Stops at
// the first digit that takes the carry.
int AddCarry(Mu1Digit* y, Long n, int k);

// y[0 .. n) -= k (k = 0 or 1); returns the borrow out of the top.
int SubBorrow(Mu1Digit* y, Long n, int k);

// ------------------------------------------------------------ one digit
// d is an integer with the sizes stated; all working values stay exact.

// x[0 .. n) *= d (0 <= d <= Base); returns the carry out of the top, at
// most d.
double MulDigit(Mu1Digit* x, Long n, double d);

// u[0 .. n) /= d, truncated (1 <= d <= kOneDigitDivisorMax = 2^24);
// returns the remainder.
double DivDigit(Mu1Digit* u, Long n, double d);

// The remainder of u[0 .. n) by d (1 <= d <= kOneDigitDivisorMax); u is not
// written.
double ModDigit(const Mu1Digit* u, Long n, double d);

// ------------------------------------------------------------ convolution

// Scratch of the convolution product of xn by yn digits, in bytes.
std::size_t MulConScratch(Long xn, Long yn);

// out = x[0 .. xn) * y[0 .. yn) (xn, yn >= 1) by one exact 64-bit sum per
// result position.  Each row adds the longer operand times one digit of the
// shorter (on equal lengths, times a digit of x), with one check of
// `progress` per row; the carries are released every releaseRows rows
// (1 <= releaseRows <= kConReleaseRows, which keeps the sums below 2^64).
// scratch holds MulConScratch(xn, yn) bytes, aligned for 64-bit integers,
// zero-filled.  The low min(outLen, xn + yn) digits of the product go to
// out[0 ...), which may overlap x and y: it is written only after the last
// row.  Returns the length of the product, xn + yn - 1 or xn + yn (more than
// outLen when it did not fit), or 0 when the progress stopped it, with out
// untouched.
Long MulConvolution(Mu1Digit* out, Long outLen, const Mu1Digit* x, Long xn, const Mu1Digit* y,
                    Long yn, Long releaseRows, void* scratch, Progress& progress);

// ------------------------------------------------------------ square root

// The digit-by-digit root: r[0 .. n2) holds the radicand X (n2 = 2n even,
// n >= 2; its top pair r[n2 - 2], r[n2 - 1] not both zero, unless n2 = 4,
// where X may be anything, 0 included) and w[0 .. n] receives
// Y = floor(sqrt(X)), its top digit w[n] 0.  r is left holding X - Y^2 (at
// most 2Y) in r[0 .. n], with r[n + 1 .. n2) zero.  r and w are apart.  One
// trial root digit per pair of digits of r, corrected by adding back;
// `progress` is checked after each pair from the second on (n - 1 checks),
// the work done counted as j^2 of n^2 after j pairs, as the cost grows.
// Returns false after a stop, with r and w of no meaning.
bool SqrtRemDigits(Mu1Digit* r, Long n2, Mu1Digit* w, Progress& progress);

}  // namespace kernel
