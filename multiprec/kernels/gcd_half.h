// The half-gcd: a run of Euclid steps on two long numbers in time of a few
// products, from the cofactor matrix of the steps on their leading halves
// (found the same way) applied to the full numbers.
#pragma once

#include "context.h"
#include "types.h"

namespace kernel {

// What HalfGcdReduce did: the pair reduced, nothing done (no step it could
// make: a long quotient first, or numbers too short), or a stop.
enum class HalfGcdResult { kReduced, kUnchanged, kStopped };

// In place: the pair x[0 .. xn), y[0 .. yn) (both normalised and not zero)
// replaced by a pair (x', y') of the same gcd, with (x; y) = M (x'; y') for
// a matrix M of non-negative integers of determinant +-1 (so x', y' >= 0,
// neither longer than the longer of x and y).  For numbers of n digits the
// steps go on until the pair has about n / 2 digits, fewer when a long
// quotient (one the steps leave to a division) comes first.  x and y are
// apart; xn and yn receive the new lengths (a zero as the single digit 0).
// Scratch comes from `progress` and the products poll it; after a stop or a
// failed allocation (kStopped) the pair is of no meaning.
HalfGcdResult HalfGcdReduce(Mu1Digit* x, Long& xn, Mu1Digit* y, Long& yn, Progress& progress);

}  // namespace kernel
