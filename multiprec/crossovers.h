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

// ------------------------------------------------------------ square root

// ------------------------------------------------------------ transform

// ------------------------------------------------------------ polling
