// The two kernels of Lehmer's gcd: the cofactors of the Euclid steps that
// the leading digits of two numbers settle, and the linear combination
// that makes those steps on the full numbers in one pass.
#pragma once

#include <cstdint>

#include "multiprec.h"

namespace kernel {

// The matrix of `steps` Euclid steps on a pair (a, b): after them the pair
// is (A a + B b, C a + D b).  Every entry is below 2^29 in magnitude, and
// the two entries of a row have opposite signs or one of them is 0.
struct Cofactors {
    std::int64_t A = 1, B = 0, C = 0, D = 1;
    int steps = 0;
};

// The cofactors of the Euclid steps on a[0 .. n) and b[0 .. n) (n >= 3,
// a[n - 1] != 0, b zero-padded to n digits) whose quotients the leading 62
// bits of the pair settle; steps is 0 when not even the first is settled
// (a long quotient: then the step needs a division).
Cofactors LehmerCofactors(const Mu1Digit* a, const Mu1Digit* b, Long n);

// In place: a[0 .. n) = A a + B b and b[0 .. n) = C a + D b, for cofactors
// from LehmerCofactors on the same spans (both results are then exact
// non-negative numbers of at most n digits).  a and b are apart.
void LehmerCombine(Mu1Digit* a, Mu1Digit* b, Long n, const Cofactors& m);

}  // namespace kernel
