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

// The dispatcher Mul, from the shortest products up (measured by
// bench/bm_midmul on both sides of each crossover, interleaved):
//
// * fewer than kSlowBelowProd digit pairs: rows with immediate carries;
// * a shorter operand below kKaraFromShort (kKaraFromShortBalanced when the
//   longer has at most kBalancedLonger times its digits): the convolution
//   sums, which need no halving; from 10 digits on Karatsuba's method is
//   1.0 to 2 times as fast on operands of like length, from 20 digits on at
//   any length of the longer operand;
// * else Karatsuba's method when its cost is below the transform's.  The
//   cost of Karatsuba's method grows as s^0.585 * l for a shorter operand
//   of s digits and a longer one of l digits (the longer operand is cut into
//   pieces of s digits); that of the transform as n log2 n for its length n,
//   a power of two, so it doubles where n does, plus a fixed part.  In units
//   of the former, the transform costs kTranPerLength * n log2 n +
//   kTranFixed, a square kTranSquareShare of that (one forward transform in
//   place of two).  Fitted to the times of both methods at 1 429, 2 150,
//   3 600, 4 000 and 7 000 digits a side (n = 4 096 to 32 768) and checked
//   from 400 x 5 000 to 1 000 x 20 000; the two meet at 2 250 digits a side
//   for products and 1 800 for squares, while just past each doubling of n
//   (3 000 to 3 300 digits) Karatsuba's method stays the faster.  Up to
//   s = kKaraAlwaysUpTo the transform never wins.
inline constexpr float kSlowBelowProd = 40;
inline constexpr Long kKaraFromShortBalanced = 10;
inline constexpr Long kBalancedLonger = 3;
inline constexpr Long kKaraFromShort = 20;
inline constexpr double kTranPerLength = 1.64;
inline constexpr double kTranFixed = 26500;
inline constexpr double kTranSquareShare = 0.757;
inline constexpr Long kKaraAlwaysUpTo = 600;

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
