// The deferred-carry short division in pieces side by side, one per lane of
// Lanes<W>: the path kernel::DivShort takes for long quotients under the
// shortest divisors, at the widest width the target has.  Built for W = 1
// as well (and for every wider width the target has), so that the tests run
// the same algorithm on every target.
#pragma once

#include <cstddef>

#include "kernels.h"

namespace kernel::pieces {

// Scratch of Divide<W> for un by dn digits, in bytes.
template <int W>
std::size_t Scratch(Long un, Long dn);

// The contract of kernel::DivShort for divisors of 2 ... kDivShortRegistersUpTo
// digits and quotients of at least kDivShortLanesFrom digits (of
// kDivShortLanesTinyFrom under divisors of up to kDivShortLanesTinyUpTo
// digits; for W = 1 of any length): the dividend is cut into W pieces of m digits (the top one
// the rest), which are divided side by side, one per lane, and joined from
// the top.  s holds Scratch<W>(un, dn) bytes, aligned for double.  The
// progress counts the steps as the first half of the work and the joins as
// the second (on one lane, with nothing to join, the steps as the whole).
template <int W>
bool Divide(Mu1Digit* q, Mu1Digit* r, const Mu1Digit* u, Long un, const Mu1Digit* d, Long dn,
            double* s, Progress& progress, Long& moved);

}  // namespace kernel::pieces
