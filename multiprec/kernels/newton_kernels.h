// The Newton iterations without division, the reciprocal and the inverse
// square root, and the integer square root built on the inverse root, on
// digit spans (see kernels.h for the conventions of spans and checks).
//
// Their products go through the dispatcher kernel::Mul, which takes its own
// scratch from the context; every other word of work lies in a scratch span
// that the caller passes in, of the stated number of digits (its contents do
// not matter), apart from every input and output.  A span read as a number
// has its top digit not zero.
#pragma once

#include "kernels.h"
#include "span_arith.h"

namespace kernel {

// ------------------------------------------------------------ Newton

// Scratch of InvSqrtApprox for x of xn digits to p digits, and of
// RecipApprox for d of dn digits, in digits.
Long InvSqrtScratch(Long xn, Long p);
Long RecipScratch(Long dn, Long p);

// r ~ B^p / sqrt(x) for the span x[0 .. xn) (xn >= 1, top digit not zero)
// read as x / B^2m, 2m being xn rounded up to even (1 / B^2 <= x < 1), and
// p >= 1: B^p < r <= B^(p + 1), and |r - B^p / sqrt(x)| < 1.1 (a proven
// bound; the tests drive its edges).  The root of 2 (p' + 3) digits of x
// and a short division give the start at a precision p' of at most
// kRootDirectBelow; then every Newton step r <- r + r (1 - x r^2) / 2
// roughly doubles the precision, about two products of p digits in all.
// r has room for p + 3 digits; scratch holds InvSqrtScratch(xn, p) digits.
// `progress` is checked at each step of at least kCheckFrom digits (the
// digits reached counted of p), and by the start's root and division.
// Returns the length of r (r normalised), or 0 after a stop or a failed
// allocation of a product, with r of no meaning.
Long InvSqrtApprox(Mu1Digit* r, const Mu1Digit* x, Long xn, Long p, Mu1Digit* scratch,
                   Progress& progress);

// r ~ B^p / d for the span d[0 .. dn) (dn >= 1, top digit not zero) read
// as d / B^dn (1 / B <= d < 1), p >= 1: B^p < r <= B^(p + 1), and
// |r - B^p / d| < 1.1.  A short division gives the start at a precision
// of at most kRecipDirectBelow, Newton steps r <- r + r (1 - d r) the
// rest: about two and a half products of p digits.  r has room for p + 3 digits; scratch
// holds RecipScratch(dn, p) digits.  Checks, returns and stops as
// InvSqrtApprox.
Long RecipApprox(Mu1Digit* r, const Mu1Digit* d, Long dn, Long p, Mu1Digit* scratch,
                 Progress& progress);

// ------------------------------------------------------------ square root

// Scratch of SqrtNewton for a radicand of xn digits, in digits.
Long SqrtNewtonScratch(Long xn);

// Y = floor(sqrt(X)) by the inverse root and one exact correction, for the
// radicand x[0 .. xn) (xn >= 8, top digit not zero), m = ceil(xn / 2):
// y[0 .. yn) receives Y (y has room for m + 3 digits) and, when rem is not
// null, rem[0 .. remN) receives X - Y^2 (room for m + 3 digits).  Without
// rem the remainder is formed only when the estimate of the root lies too
// near a whole number to decide it.  scratch holds SqrtNewtonScratch(xn)
// digits; y, rem, scratch and x are apart.  The corrections are noted in
// the watch (watch.h).  `progress` is checked by the inverse root, after
// the estimate (done 1 of 1) and by the products.  Returns false after a
// stop or a failed allocation of a product, with y and rem of no meaning.
bool SqrtNewton(Mu1Digit* y, Long& yn, Mu1Digit* rem, Long& remN, const Mu1Digit* x, Long xn,
                Mu1Digit* scratch, Progress& progress);

}  // namespace kernel
