// The crossovers between kernels and the limits of the library, in one
// place, each with the measurement or the bound that sets it.
//
// Crossovers are measured by bench/bm_crossovers, which runs the two kernels
// of a dispatcher on the same operands on both sides of the crossover; its
// "ratio" is the time of the kernel taken below the crossover over the time
// of the one taken from it on.  Limits are bounds of exact arithmetic.
#pragma once

#include "digits.h"
#include "multiprec.h"

// ------------------------------------------------------------ one digit

// The largest divisor of the one-digit division and remainder kernels: a
// remainder times Base plus a digit stays exact in double (below 2^53) for
// every divisor up to 2^24, the largest float that holds every integer
// below it.
inline constexpr double kOneDigitDivisorMax = 16777216.0;

// ------------------------------------------------------------ products

// Rows after which the convolution product releases the carries of its
// 64-bit sums: the most products of two digits, each at most 9 999 999,
// whose sum stays below 2^64 (also after a release, when every sum is
// below Base).
inline constexpr Long kConReleaseRows = 184467;

// ------------------------------------------------------------ division

// The reciprocal kernel is taken for a quotient of qn = U.N - D.N + 1 digits
// and a divisor of dn digits when qn >= 5, dn >= 10 and qn * dn >= 800; the
// schoolbook kernel below.  Measured (bm_crossovers, and a grid of qn and dn
// from 3 to 20 000): the two meet near qn * dn = 800 wherever both lengths
// are past these minimums; the schoolbook kernel stays ahead for divisors of
// fewer than 10 digits at any quotient length.
inline constexpr double kDivFastQuotientFrom = 5;
inline constexpr double kDivFastDivisorFrom = 10;
inline constexpr double kDivFastAreaFrom = 800;

// ------------------------------------------------------------ square root

// Radicands of more digits than this go to the Newton method; up to it the
// digit-by-digit method, quadratic but free of allocation, is the faster.
// Measured (bm_crossovers): the two meet near 70 digits (about 450 decimal
// digits).
inline constexpr Long kSqrtFastAbove = 64;

// ------------------------------------------------------------ transform

// ------------------------------------------------------------ polling
