// The crossovers between kernels and the limits of the library, in one
// place, each with the measurement or the bound that sets it.
//
// Crossovers are measured by bench/bm_crossovers, which runs the two kernels
// of a dispatcher on the same operands on both sides of the crossover; its
// "ratio" is the time of the kernel taken below the crossover over the time
// of the one taken from it on.  Limits are bounds of exact arithmetic.
//
// Every measurement here was taken on one kind of machine: an AMD EPYC
// (family 26, model 2: AVX2 and AVX-512), GCC 12.2, a Release build with
// -O3 -march=native, one thread, GMP of Debian 12 beside it where a ratio
// to GMP is given.  Each entry gives the date of its measurement; a build
// for another processor (-march, TREVALUX_NATIVE=OFF) keeps these values,
// which the portable benchmark (make bench-portable) shows the effect of.
#pragma once

#include <cstddef>
#include <cstdint>

#include "digits.h"
#include "types.h"

// ------------------------------------------------------------ one digit

// The largest divisor of the one-digit division and remainder kernels: a
// remainder times Base plus a digit stays exact in double (below 2^53) for
// every divisor up to 2^24, the largest float that holds every integer
// below it.  A bound, 2026-12-24.
inline constexpr double kOneDigitDivisorMax = 16777216.0;

// ------------------------------------------------------------ products

// Rows after which the convolution product releases the carries of its
// 64-bit sums: the most products of two digits, each at most 9 999 999,
// whose sum stays below 2^64 (also after a release, when every sum is
// below Base).  A bound, 2026-12-22.
inline constexpr Long kConReleaseRows = 184467;

// The dispatcher Mul, from the shortest products up (measured by
// bench/bm_midmul on both sides of each crossover, interleaved, two runs):
//
// * fewer than kSlowBelowProd digit pairs: rows with immediate carries;
// * a shorter operand below kKaraFromShort digits, unless it has at least
//   kKaraThinFrom digits and the product at least kKaraFromArea digit
//   pairs: the convolution sums, which need no set-up.  Karatsuba's method
//   takes a shorter operand of at most half the longer's length as pieces
//   of the longer one multiplied by columns, so it is the faster on long
//   thin products too: convolution over Karatsuba 1.40 to 1.55 at 600 x 3
//   and 600 x 5, 1.63 to 1.74 at 600 x 12, 1.38 at 30 x 10, 1.0 to 1.15 at
//   10 x 10; even (0.9 to 1.05) at 40 x 3, 60 x 3, 40 x 5 and 9 x 9; the
//   convolution the faster at 30 x 5 (0.93) and 8 x 8 (0.87 to 0.90);
// * else Karatsuba's method while its cost over the transform's stays
//   below 1.  That cost grows as s^0.585 * l / (l + s) for a shorter
//   operand of s digits and a longer one of l digits: Karatsuba's method
//   cuts the longer operand into pieces of s digits, and so does the
//   transform for long l, whose cost then grows as l alone.  Karatsuba over
//   the transform (bm_midmul's BM_MidCrossover and the same pairs timed
//   alternately in one process, best of 30): equal lengths 0.72 at 900,
//   0.86 at 1 000, 1.02 at 1 100, 1.20 at 1 200, 1.38 at 1 429; squares
//   0.75 at 900, 0.95 at 1 000, 1.05 at 1 100, 1.28 at 1 200, 1.55 at
//   1 429; unbalanced 0.85 at 20 000 x 200, 1.24 at 20 000 x 300 and
//   2 000 x 400, 1.60 at 2 000 x 600, 1.69 at 1 500 x 1 000.  So the measure
//   reached the transform's at s = 1 080 for products of nearly equal
//   lengths, at s = 1 050 for squares, and at s = 250 for a very long l
//   (kKaraThinCostBelow, for a shorter operand of at most two thirds of the
//   longer).  The transform has since grown faster (the lengths 3 2^k and
//   5 2^k, the balanced elements): Karatsuba over the transform on equal
//   lengths (bench/bm_mul --benchmark_filter=BM_ShortCrossover, the two in
//   turn on the same operands, medians of five, 2027-01-02): products 0.47
//   at 143 digits, 0.74 at 300, 0.90 at 350, 1.05 at 400, 1.11 at 430, 0.98
//   at 470, 1.10 at 520, 0.96 at 600, 1.18 at 700, 1.12 at 800, 1.27 at
//   900, 1.25 at 1 000; squares 0.67 at 300, 0.94 at 400, 1.00 at 430, 0.88
//   at 470, 0.99 at 520, 0.85 at 600, 1.03 at 700, 0.98 at 800, 1.13 at
//   900, 1.12 at 1 000.  So products of nearly equal lengths take the
//   transform from s = 400 (kKaraCostBelow; their Karatsuba products take
//   Toom's split in three, which the others do not), squares from s = 850
//   (kKaraSquareCostBelow); the thin products keep their measure of
//   2026-12.  Up to s = kKaraAlwaysUpTo the measure stays below all three
//   whatever l is, and from s = kKaraNeverFrom on it is above them.
inline constexpr float kSlowBelowProd = 40;
inline constexpr Long kKaraFromShort = 10;
inline constexpr Long kKaraThinFrom = 3;
inline constexpr double kKaraFromArea = 200;
inline constexpr double kKaraCostBelow = 16.64;       // 400^0.585 / 2
inline constexpr double kKaraSquareCostBelow = 25.86; // 850^0.585 / 2
inline constexpr double kKaraThinCostBelow = 25.3;    // 250^0.585
inline constexpr Long kKaraAlwaysUpTo = 240;
inline constexpr Long kKaraNeverFrom = 1100;

// Products of at most kMulShortUpTo digits a side (both operands; squares
// kMulShortSquareUpTo), from kSlowBelowProd digit pairs, take the short
// product in double precision (mul_short.cpp) on targets with vector lanes,
// in place of the convolution sums and Karatsuba's method.  The short
// product over Karatsuba's (bench/bm_mul
// --benchmark_filter=BM_ShortCrossover, the two in turn on the same
// operands, medians of three): products 0.65 at 32 digits, 0.71 at 48,
// 0.75 at 64, 0.78 at 72, 0.79 at 80, 0.78 at 90; squares, each cross
// product formed once as in Karatsuba's core for squares, 0.63 at 32,
// 0.73 at 48 and 56, 0.75 at 64, 0.76 at 72, 0.79 at 80, 0.73 at 90 (and
// 0.69 to 1.04 from 32 to 80 digits when the short product formed every
// product of a square twice).  So both up to the bound.  Beyond it, with
// one step of Karatsuba's method over three short sums
// (kMulShortKaraUpTo): products 1.00 at 100, 0.94 at 120 and 143, 0.93 at
// 160, 0.95 at 180 with the sums by two registers of places, and with the
// sums by blocks of four (each register of digits loaded once for four
// rows) 0.55 to 0.58 from 48 to 90 digits, 0.82 at 100, 0.71 at 120, 0.66
// at 143 to 180; squares, their three parts as products, 1.13 at 100, 1.05
// at 120, 0.96 at 143, 0.94 at 160, 0.96 at 180 (kMulShortKaraSquareFrom).
// A square of fewer than kMulShortHalvesBelow digits forms each cross
// product once (0.73 at 48 and 56, 0.78 at 64 over Karatsuba's), a longer
// one every product, by the blocks of four (0.70 at 64, 0.71 at 80, 0.72
// at 90).  AMD EPYC (family 26, model 2), GCC 12.2, -O3 -march=native,
// 2027-01-02.
inline constexpr Long kMulShortUpTo = 90;
inline constexpr Long kMulShortSquareUpTo = 90;
inline constexpr Long kMulShortKaraUpTo = 180;
inline constexpr Long kMulShortKaraSquareFrom = 130;
inline constexpr Long kMulShortKaraSquareUpTo = 180;
inline constexpr Long kMulShortHalvesBelow = 56;
// The Karatsuba step needs the lanes of AVX-512: with -march=x86-64-v3
// (four lanes, the sums of one residue of rows at a time, which the sixteen
// registers hold) the short product over Karatsuba's is 0.51 at 32 digits,
// 0.58 at 64, 0.61 at 90 (squares 0.46, 0.63, 0.73), but the step 1.01 to
// 1.13 from 100 to 180 digits (squares 1.32 to 1.46); same processor,
// 2027-01-02.
inline constexpr int kMulShortKaraWidth = 8;
// The longest operands the short product takes at all: its column sums,
// at most kMulShortMost (Base - 1)^2, stay below 2^53.  A bound,
// 2027-01-02.
inline constexpr Long kMulShortMost = 90;
static_assert(kMulShortUpTo <= kMulShortMost && kMulShortSquareUpTo <= kMulShortMost);

// The scratch of the convolution sums and of Karatsuba's method is taken
// on the stack up to kMulStackScratch bytes (Karatsuba's products and
// squares of up to some 530 digits a side, past the transform's crossover
// for products), from the heap beyond: an allocation and its release
// cost as much as a whole product of 100 decimal digits.  A choice,
// 2027-01-02.
inline constexpr std::size_t kMulStackScratch = 65536;

// ------------------------------------------------------------ division
//
// Processor of every measurement here: AMD EPYC (family 26, model 2), GCC
// 12.2, -O3 -march=native; the date is given with each.  Ratios are of
// bm_divsqrt's rows (build/bench/bm_divsqrt --benchmark_filter=<rows>),
// each kernel timed beside GMP in the same run, medians of the runs named.

// Divisors of 2 ... kDivShortDivisorUpTo digits under quotients of at
// least kDivShortQuotientFrom digits go to the deferred-carry schoolbook
// kernel (kernels/div_deferred.cpp).  Measured 2026-12-24, kernel against
// kernel: from 8 quotient digits on it is 1.2 to 7 times as fast as the
// schoolbook kernel with immediate carries.  Against the reciprocal kernel
// (bm_divsqrt --benchmark_filter=ShortOrFast, its time over the reciprocal
// kernel's, medians of three): under a quotient of 285 715 digits 0.56 at
// 72 divisor digits, 0.77 at 143, 0.88 at 200, 1.03 at 225, 1.04 at 250 and
// 1.08 at 300; under quotients of 1 700 to 20 000 digits 0.51 at 72, 0.72
// to 0.81 at 143, 1.00 at 225 and 0.97 to 1.15 at 300.  The two meet near
// 210 divisor digits.  Under short quotients (the same rows, 200 calls
// each): 0.64 at 8 quotient digits and 0.35 at 73 under 72 divisor digits,
// 0.97 at 8 and 0.49 at 144 under 143, but 1.19 at 8, 1.09 at 21, 0.94 at
// 51 and 0.63 at 211 under 210; so divisors of more than
// kDivShortLongDivisorFrom digits take it only for quotients of at least a
// quarter of their length.
inline constexpr double kDivShortDivisorUpTo = 210;
inline constexpr double kDivShortQuotientFrom = 8;
inline constexpr double kDivShortLongDivisorFrom = 150;
// Divisors of up to kDivShortRegistersUpTo digits keep the deferred-carry
// kernel's whole working remainder in registers, and only they are divided
// in pieces (below).  Measured 2027-01-02 (BM_Divide/u:7000 and u:700000
// rows, 1 000 and 100 000 quotient digits, ratios to GMP, medians of five,
// the limit at 12, 16 and 20): in one piece the registers' steps are no
// faster than the steps through memory from 17 digits on (2.34 against 2.28
// at 17, 2.12 against 2.08 at 20); under 100 000 quotient digits the pieces
// take 16 digits at 1.10 against 2.74 through memory (the limit at 12), and
// would take 17 and 20 digits at 1.18 and 1.21 against 2.49 and 2.19.
inline constexpr int kDivShortRegistersUpTo = 16;
// Quotients of at least kDivShortLanesFrom digits under those divisors are
// divided in pieces side by side, one per vector lane, and the pieces
// joined in blocks of about kDivShortLaneBlock digits.  Measured
// 2026-12-24, the kernel's time by pieces (eight lanes) over its time in
// one piece, dividend/divisor digits: 0.88, 1.63, 2.16 at 500/2, 500/9,
// 500/16; 0.69, 1.01, 1.38 at 1000; 0.58, 0.83, 1.00 at 1400; 0.55, 0.74,
// 0.82 at 2000; 0.37, 0.43, 0.41 at 24000.  From 2000 quotient digits every
// piece is also far longer than the divisor.  Blocks of 512, 1 024 and
// 2 048 digits, measured 2027-01-02 (BM_Divide/u:700000, ratios to GMP,
// medians of nine): 1.83, 1.72, 1.78 under 2 divisor digits, 1.08, 1.00,
// 0.97 under 10 and 1.16, 1.09, 0.95 under 16: 1 024 the compromise.
// Divisors of up to kDivShortLanesTinyUpTo digits take the pieces from
// kDivShortLanesTinyFrom quotient digits on.  Measured 2027-01-02
// (BM_Divide, ratios to GMP, medians of five), one piece against pieces
// from 700 digits: 3.05 against 2.67 at 716 quotient digits under 3
// divisor digits, 3.00 against 1.94 at 1 429, 4.46 against 3.15 at 999
// under 2; pieces from 400 digits would take 429 under 3 at 3.94 against
// 3.04.
//   taskset -c 13 build/bench/bm_divsqrt --benchmark_repetitions=5
//     --benchmark_report_aggregates_only=true
//     --benchmark_filter='BM_Divide/u:(3020|5020|10020|7000)/d:(20|14)/'
inline constexpr Long kDivShortLanesFrom = 2000;
inline constexpr Long kDivShortLanesTinyUpTo = 3;
inline constexpr Long kDivShortLanesTinyFrom = 700;
inline constexpr Long kDivShortLaneBlock = 1024;
// Steps of the deferred-carry kernel between two carry releases of its
// running remainder (a limit of exact arithmetic).  Between releases a
// digit takes at most this many subtractions of a two-digit step, each
// below 2e14 in magnitude, so it stays below 1.7e15 (its value after a
// release is below 2e8, as scaled from the dividend below 5e13) and every
// sum the kernel forms stays an integer below 2^53.
inline constexpr Long kReleaseEvery = 8;

// Other shapes: the reciprocal kernel for a quotient of qn = U.N - D.N + 1
// digits and a divisor of dn digits when qn >= 5, dn >= 10 and
// qn * dn >= 800, the schoolbook kernel below.  Measured 2026-12-24
// (bm_crossovers, and a grid of qn and dn from 3 to 20 000): the two meet
// near qn * dn = 800 wherever both lengths are past these minimums.
inline constexpr double kDivFastQuotientFrom = 5;
inline constexpr double kDivFastDivisorFrom = 10;
inline constexpr double kDivFastAreaFrom = 800;

// The reciprocal kernel's quotient blocks.  A quotient of about the
// divisor's length (3/4 to 3/2 of it) and at least kHalfBlocksFrom digits
// goes in two blocks of half the length: the reciprocal to half the length
// costs half as much, and the two half-length blocks cost less than the
// full one saved.  Measured 2027-01-02 (BM_Divide/u:4200 to u:42000,
// quotients as long as the divisor, ratios to GMP, medians of five), one
// block against two halves: 3.12 against 2.37 at 300 digits, 2.43 against
// 1.93 at 500, 2.49 against 1.92 at 700, 2.57 against 1.67 at 1 000 (with
// halves from 2 000 digits, as before, also the latter's at 2 000 and
// 3 000: 1.61 to 1.74 and 1.18 to 1.19).  A block is at least kBlockAtLeast
// digits long, longer than a short divisor, so that the fixed cost of a
// block is shared by more digits: measured 2027-01-02 (the reciprocal
// kernel's time over GMP's, fast_gmp of BM_ShortOrFast/un:20000, medians of
// five), blocks of the divisor's length, at least 64 and at least 128
// digits: 13.6, 4.51, 4.65 under 10 divisor digits, 4.66, 3.40, 3.43 under
// 30 and 2.50, 2.48, 2.44 under 60.
inline constexpr Long kHalfBlocksFrom = 300;
inline constexpr Long kBlockAtLeast = 64;

// A quotient of qn digits under a divisor of dn digits with
// dn >= kDivShortQuotientDivisorFrom and dn >= kDivShortQuotientRatio * qn
// (dn >= kDivShortQuotientWideRatio * qn for quotients of more than
// kDivShortQuotientChunkedUpTo digits) is estimated from the top digits of
// both and corrected with one product of qn by dn digits (up to 90 quotient
// digits at a time, in one pass of exact column sums; past the chunked
// limit by the product dispatcher), whichever other kernel would take the
// shape.  Measured 2026-12-24 (DivQR against the kernel that took these
// shapes before, best of seven runs of 30 to 3 000 calls, all beside
// mpz_tdiv_qr; the rows of bm_divsqrt --benchmark_filter=ShortQuotient
// repeat shapes on both sides, each kernel beside GMP): against the
// schoolbook kernel 1.13 to 1.48 at quotients of 1 and 2 digits under 8
// and 12 divisor digits, 0.42 to 0.52 at 4, 0.23 to 0.89 under 16, 0.22 to
// 0.65 under 24 and 0.11 to 0.54 from 32 on; against the deferred-carry
// kernel 0.59 at 8 quotient digits under 16 divisor digits, 0.24 to 0.44
// under 48, 0.18 to 0.54 under 72 to 100, 0.28 to 0.50 under 151 and 210
// (quotients of up to half the divisor), and still 0.53 to 0.74 at 30 to 90
// quotient digits under 48 to 151 (up to 0.83 of the divisor's length);
// against the reciprocal kernel 0.13 to 0.26 under 151 and 210, 0.44 to
// 0.70 at 90 to 500 quotient digits under 1 000, 0.79 and 0.89 at 300 and
// 512 under 3 000, 0.61 to 0.88 at 91 to 300 under 10 000 but 1.06 at 512,
// 0.72 to 0.76 at 91 and 200 under 30 000.  Quotients past the chunked
// limit through the product dispatcher: 0.80 at 91 under 1 000, 0.95 at
// 200, 1.18 at 333 against the reciprocal kernel.
inline constexpr double kDivShortQuotientDivisorFrom = 16;
inline constexpr double kDivShortQuotientRatio = 2;
inline constexpr double kDivShortQuotientWideRatio = 5;
inline constexpr double kDivShortQuotientChunkedUpTo = 300;
// The longest factor e of the short quotient's column sums (SubMulThin,
// DivTopSmall), a limit of exact arithmetic: en products of two digits and
// one digit of u stay exact integers below 2^53 (90 (B - 1)^2 + B < 2^53).
inline constexpr Long kSubMulThinUpTo = 90;
// The column sums convert the divisor to doubles kSubMulThinWindow digits
// at a time, a window that stays in the first-level cache beside its
// share of u and r (the divisor is read once, as floats).  Measured
// 2027-01-02, DivQR against mpz_tdiv_qr, windows of 512 / 1 024 / 2 048:
// 3M / 2 999 980 decimals 1.38 / 1.12 / 1.07, 10M / 9 999 980 1.26 / 1.04 /
// 1.03 (a divisor converted whole: 1.65 and 1.66), 1 003 / 1 000 digits
// 1.10 / 1.09 / 1.25, 10 020 / 10 000 0.60 / 0.59 / 0.62.
//   taskset -c 13 build/bench/bm_divsqrt --benchmark_repetitions=5
//     --benchmark_report_aggregates_only=true --benchmark_filter=
//     'BM_Divide/u:(3000000|10000000)/|BM_ShortQuotient/un:(1003|10020)/'
inline constexpr Long kSubMulThinWindow = 1024;
// The small top division of up to kTopInDoublesUpTo quotient digits keeps
// its positions in doubles, above that in 64-bit integers (a limit of exact
// arithmetic: every position and fold stays an integer below 2^53 up to 64
// digits).
inline constexpr Long kTopInDoublesUpTo = 64;
// Doubles of scratch a short-quotient division keeps on the stack (its
// column sums' converted divisor, and the quotient alone's copy of the
// dividend); longer scratch comes from the heap.  Measured 2027-01-02
// (BM_ShortQuotient, DivQR over GMP, medians of five to nine), the stack
// block against a heap block for every call: 1.88 against 1.98 under 24
// divisor digits, 1.69 against 1.87 under 100, 1.36 to 1.37 against 1.48 to
// 1.49 under 210, 1.14 against 1.21 at 4 quotient digits under 1 000 (but
// 1.02 to 1.04 against 0.93 at 11), 0.65 to 0.67 against 0.68 at 51.
inline constexpr Long kStackScratch = 2048;

// ------------------------------------------------------------ square root

// Radicands of more digits than this go to the Newton method; up to it the
// digit-by-digit method, quadratic but free of allocation, is the faster.
// Measured after the Newton root's products got their square core and its
// inverse root its shorter start, by bm_crossovers --benchmark_filter=Sqrt
// (digit by digit over Newton, three runs): 0.75 to 0.78 at 48 digits, 0.91
// at 56, 0.97 to 0.98 at 57, 0.99 to 1.01 at 58, 1.01 to 1.02 at 59, 1.02 to
// 1.04 at 60, 1.12 to 1.14 at 64 and 1.29 to 1.32 at 72.  The two meet at 58
// digits (about 400 decimal digits); before those changes, at 64 to 65.
// AMD EPYC (family 26, model 2), GCC 12.2, -O3 -march=native, 2026-12-24.
// Again with the kernels on spans (2027-01-02, three runs): 0.80 at 48,
// 0.90 at 52, 0.92 to 0.96 at 56, 0.99 at 57, 0.96 to 0.97 at 58, 1.00 to
// 1.01 at 59, 1.02 at 60, 1.10 to 1.12 at 64, 1.17 to 1.18 at 65, 1.25 to
// 1.26 at 68 and 1.30 to 1.31 at 72: the Newton root from 59 digits on.
// With the trial digit of the digit-by-digit root from a quotient of
// doubles that is never one too large but by rounding (2027-01-02, three
// runs each, one after the other; before, then after): 0.91 then 0.66 at
// 48, 1.02 then 0.72 at 52, 1.21 then 0.84 at 58, 1.27 then 0.87 at 60,
// 1.37 then 0.94 at 64, 1.46 then 0.99 at 65, 1.51 then 1.04 at 68 (the
// digit-by-digit root over GMP's: 9.96 then 6.23 at 48, 13.7 then 8.59 at
// 58).  The root with its remainder would now go to Newton from 66 digits
// on, but SqRoot, whose Newton form skips the remainder, takes this limit
// too, and there 58 stays: the root alone by Newton (internal::SqRootFast)
// over the digit-by-digit root with its remainder, each timed over 20 000
// roots of five random radicands, is 1.44 at 40 digits, 1.23 at 48, 0.95 at
// 58 and 0.83 at 64.
inline constexpr Long kSqrtFastAbove = 58;

// Newton roots below this many digits have their remainder formed from the
// low K = n + 2 digits of the square only: with Y = Y0 + Y1 B^h and
// h = ceil(K / 2), Y^2 = Y0^2 + 2 Y0 Y1 B^h mod B^K, a square and a product
// of about half length in place of Karatsuba's three half squares (their
// core forms each cross product once, so a half product costs about 1.4 half
// squares).  Longer squares go to the transform, where no such saving
// holds: the bound is the product dispatcher's (kKaraNeverFrom, above), set
// with the low-digit remainder (2026-12-24).
inline constexpr Long kLowRemainderBelow = kKaraNeverFrom;

// ------------------------------------------------------------ Karatsuba

// The longest shorter operand of MulKaratsuba: its convolution sums, at
// most yn * (Base - 1)^2 each, stay below 2^63 (the bound of the release of
// its carries).  A bound, 2026-12-24.
inline constexpr Long kKaratsubaMaxShort = 90000;

// Levels of halving at most: the half sums x0 + x1 double at each level and
// 2^8 * (Base - 1) < 2^32, the width the cores multiply.  A bound,
// 2026-12-24.
inline constexpr int kKaraMaxDepth = 8;

// Below these lengths the Karatsuba kernel multiplies by columns (its
// schoolbook cores); squares have a core of their own, which forms each
// product of two different digits once.  Measured with the two values
// interleaved in one process (time with the smaller over time with the
// larger, products and squares of 100 to 2 000 digits): products 1.00 to
// 1.07 for 96 against 128, but 0.93 to 0.94 at 150 and 300 digits for 128
// against 160 and 0.91 to 0.97 at 180, 300 and 360 for 128 against 192;
// squares 1.0 to 1.23 for 96 against 128, 0.99 to 1.12 for 128 against 192
// and 1.0 to 1.09 for 160 against 192.  AMD EPYC (family 26, model 2),
// GCC 12.2, -O3 -march=native, 2026-12-24.  The narrower widths keep them:
// 96 and 128 against 128 and 192 (bm_midmul --benchmark_filter=BM_Kara
// built with each, run alternately, medians of three) gave 0.91 to 1.01
// on products and 0.97 to 1.05 on squares of 100 to 1 000 digits with
// -march=x86-64-v3 and at the x86-64 baseline, 64 and 96 0.92 to 1.16;
// same processor, 2027-01-02.
inline constexpr Long kKaraCoreBelow = 128;
inline constexpr Long kKaraSquareCoreBelow = 192;

// Toom's split in three at the top of the Karatsuba products of nearly
// equal lengths and of squares, from kKaraToomFrom digits on.  Measured by
// bench/bm_midmul --benchmark_filter=BM_Kara built with the split from 300,
// from 400 (its place until then) and never, run alternately (time with
// the split over time without, medians of five runs, -march=native): 1.00
// at 250 and 300 digits, 0.97 (products) and 0.94 (squares) at 350, 0.96
// and 0.93 at 400, 0.93 and 0.95 at 500, 0.92 and 0.93 at 600, 0.90 and
// 0.91 at 1 000.  From 300 against from 400, medians of three: squares
// 0.95 and 0.91 at 300 and 350 digits with -march=x86-64-v3, 0.93 and 0.92
// at the x86-64 baseline; products 0.98 to 1.01.  AMD EPYC (family 26,
// model 2), GCC 12.2, 2027-01-02.
inline constexpr Long kKaraToomFrom = 300;
// Its five products start the halving at level kKaraToomDepth, whose half
// sums are below 16 Base (the values at 1, 2 and 3 are below 3, 7 and 13
// Base).  A bound, 2026-12-24.
inline constexpr int kKaraToomDepth = 4;

// ------------------------------------------------------------ transform

// The processor of these measurements: AMD EPYC (family 26, model 2), GCC
// 12.2, -O3 -march=native; measured 2027-01-02 unless stated otherwise.

// The cache blocks of the library's transform (kernels/fft_double.cpp):
// every stage whose butterflies stay inside a block of 2^kTranBlockLog
// complex points runs block by block before the larger stages, which run
// depth-first; larger blocks make fewer passes over memory, smaller ones
// stay in the first-level cache.  Measured by bm_mul
// --benchmark_filter='BM_Mul/digits:(10000|100000|1000000|3000000)/square:0/factor:1/'
// built with each size (milliseconds per product at 10 000, 100 000,
// 1 000 000 and 3 000 000 decimal digits, medians of three to five): 2^9
// 0.0208, 0.332, 3.68, 19.2; 2^10 0.0205, 0.316, 3.37 to 3.56, 16.6 to 17.7;
// 2^11 0.0194, 0.303, 3.30 to 3.39, 17.4 to 18.0; 2^12 0.0194, 0.308, 3.32
// to 3.46, 17.1 to 17.6; 2^13 0.0198, 0.313, 3.48, 17.2.  From 2^11 on the
// sizes meet within the noise at 3 000 000 digits, and 2^11 is the fastest
// below.  Measured again with the first levels fused and the levels inside
// a block in pairs, by bm_mul
// --benchmark_filter='BM_TranLength/kind:(1/k:(15|16|17|18|20)|3/k:16|5/k:(15|16))/onepass:1'
// on one core (microseconds, medians of 3; kind:k 1:15, 5:15, 1:16, 3:16,
// 5:16, 1:17, 1:18, 1:20): 2^10 86.9, 551, 194, 711, 1195, 394, 839, 4290;
// 2^11 88.8, 552, 189, 701, 1140, 382, 795, 3948; 2^12 112, 679, 183, 697,
// 1143, 503, 846, 3944; 2^13 106, 648, 209, 774, 1301, 473, 969, 4867.
inline constexpr int kTranBlockLog = 11;

// The bit reversal of four1 (the products need none) exchanges tiles of
// 2^kTranTileBits x 2^kTranTileBits complex points through local buffers,
// so that each cache line is loaded once; shorter arrays take a list of the
// exchanges.  Measured by bm_mul --benchmark_filter=BM_Four1 built with
// each size (milliseconds at 2^20 and 2^22 points, two runs): 2^3 5.7 to
// 5.9, 31.5; 2^4 4.8 to 5.0, 27.5 to 27.8; 2^5 4.9, 26.6 to 27.0 (its two
// buffers four times the size, for no more than the noise).
inline constexpr int kTranTileBits = 4;

// The combining levels of the transform beyond its blocks, up to levels of
// 2^kTranFullTwiddleLog points, read their twiddles whole from a table
// (12 bytes a point of the level); the larger ones form them from two
// factors of tables of O(sqrt) size, a complex product each.  Measured by
// bm_mul --benchmark_filter='BM_TranLength/kind:(1/k:(15|17|19|21)|3/k:16|5/k:(15|16))/onepass:1'
// on one core (microseconds, medians of 3; kind:k): none 1:15 103, 1:17
// 451, 1:19 1933, 3:16 825, 5:15 641, 5:16 1376; 2^14 87.6, 414, 1805,
// 752, 554, 1271, 1:21 10914; 2^16 90.1, 420, 1927, 759, 575, 1261, 12225;
// 2^18 92.3, 421, 2134, 758, 574, 1261, 14319.  The larger tables cost
// more in the cache than their products save.
inline constexpr int kTranFullTwiddleLog = 14;

// Complex transforms of at least this many points run their stages and
// bit reversal on the kernels' threads (parallel.h); shorter ones stay on
// the calling thread.  Measured pinned to 9 cores of the machine, which
// others shared (medians of three; at 8 and 9 threads of the transform
// alone, of one run):
// * the transform alone, with threads from 2^14 points on, bm_threads
//   --benchmark_filter='BM_ThreadsTransform/log:(15|16|17)/', a real
//   transform of 2^log reals and back with its recombinations, which stay
//   on one thread, time at one thread over time at t (2, 3, 4, 8, 9): 2^14
//   points 0.75, 0.87, 0.93, 1.16, 1.15; 2^15 points 0.91, 1.07, 1.15,
//   1.52, 1.55; 2^16 points 1.24, 1.45, 1.72, 1.69, 1.83;
// * whole products, bm_threads --benchmark_filter='BM_ThreadsMul/digits:
//   (100000|140000)/', ratio to mpz_mul at 1, 2, 4, 8, 9 threads: 100 000
//   digits (2^15 points, with threads there from 4 on) 0.452, 0.453, 0.456,
//   0.453, 0.459 and squares 0.481, 0.485, 0.477, 0.501, 0.502: the
//   conversions and the recombination around the transform stay on the
//   calling thread, which then reads back what the other caches hold;
//   squares of 140 000 digits (2^16 points) 0.624, 0.499, 0.503, 0.496,
//   0.510.
inline constexpr std::int64_t kParallelFromPoints = std::int64_t(1) << 16;

// Transform lengths above this do not fit the kernel's 32-bit lengths: the
// routines that pack two real sequences into one (twofft, convlv) index 2n
// reals of a transform of n.
inline constexpr std::int64_t kMaxTranLength = std::int64_t(1) << 29;

// The lengths of the transform (kernels/mul_tran.cpp, transform/fft_mixed.h):
// 2^k, 3 2^k and 5 2^k reals, the one >= the product's element count of
// least cost, the cost of a length n being n log2 n times the cost of a
// step of its kind: 1 for the powers of two, kTranStepCost3 and
// kTranStepCost5 for the others.  The lengths 3 2^k and 5 2^k are offered
// where the power of two is at least kTranMixedFrom.  Measured by bm_mul
// --benchmark_filter=BM_TranLength --benchmark_repetitions=5 (the
// convolution of n = r 2^k reals as the product makes it, nanoseconds per
// step, medians of five, one thread pinned with taskset), r = 1 / 3 / 5 at
// k = 8: 0.527 / 0.367 / 0.305; 10: 0.275 / 0.286 / 0.259; 12: 0.249 /
// 0.276 / 0.261; 14: 0.251 / 0.287 / 0.275; 16: 0.249 / 0.261 / 0.252; 18:
// 0.257 / 0.282 / 0.302; 20: 0.297 / 0.359 / 0.341; 22: 0.334 / 0.377 /
// 0.362; 24: 0.344 / 0.405 / 0.401.  A step of 3 2^k costs 1.04 to 1.21
// times one of 2^k, of 5 2^k 0.94 to 1.18 times (the most beyond the
// caches, where the radix pass is one more walk over the array); the
// constants are the middle of those ranges.  With such costs the shortest
// offered length wins: 2^k over 5 2^(k-2) while a step of the latter costs
// more than 0.8 times, 5 2^(k-2) over 3 2^(k-1) while its step costs less
// than 1.2 times one of the latter, and 3 2^(k-1) over 2^(k+1) while its
// step costs less than 1.33 times (the logarithms move these bounds by a
// few hundredths).  Below 2^11 nothing is gained: 3 2^8 reals cost as
// much as 2^10 (a step 1.33 times as dear); 5 2^8 and 3 2^9 cost 0.69 and
// 0.88 times 2^11.
inline constexpr double kTranStepCost3 = 1.12;
inline constexpr double kTranStepCost5 = 1.08;
inline constexpr std::int64_t kTranMixedFrom = std::int64_t(1) << 11;

// The element-size table: with D digits per element the product's element
// sequence may be at most kTranElementLimit[D] long; beyond it the sums of
// the convolution grow too large for the rounding to stay exact, and one
// digit fewer per element is taken (2 digits per element, the last row, has
// no limit; 3 digits hold up to the longest transform, kMaxTranLength).
// Elements of 7 digits are the base digits: the largest convolution value
// is n0 (10^7 - 1)^2, 1.6e15 at 16 elements, where a double resolves only
// quarters (the few values are checked against their exact sums instead).
// Elements of 2 to 6 digits are balanced (TranGenDat), in [-10^D / 2,
// 10^D / 2] but the top one of each operand, in [0, 10^D]: a convolution
// value is a sum of at most (n0 + 1) / 2 products, all but two at most
// (10^D / 2)^2 and those two at most twice that, so below
// (n0 / 2 + 3) (10^D / 2)^2: 1.6e14 at 6 digits and 1 280 elements
// (thirty-seconds), 1.2e14 at 5 and 98 304, 7.9e13 at 4 and 6 291 456 and
// 6.7e13 at 3 and 2^29 (sixty-fourths).  The inputs that load the balanced
// transform most have all their elements about as large: every group of D
// decimal digits h = 10^D / 2 (at 5 digits ...50000 50000, elements -h and
// then 1 - h), h - 1 (...49999 49999, elements h - 1), the two alternating
// (elements -h and h) and the two at random (random signs); random digits
// and the former worst inputs (all nines, now elements -1, and high random
// digits) load it far less.  Measured by build/tests/mul_slowtest
// (2027-01-02), whose lines "largest distance" give the largest distance of
// a convolution value from its integer at the top of each size (groups h
// and their square, h by h - 1, h - 1 squared, alternating and their
// square, random and their square; then all nines, high random digits and
// their square): 0.0625, 0.047, 0.0625, 0.0001, 0.0625, 0.0625, 0.0068,
// 0.0088; 0, 0.0020, 0.0022 at 1 536 elements of 6 digits (the limit
// of the powers of two; 1 280 for the mixed lengths, below); 0.055, 0.0625,
// 0.047, 0.0002, 0.0625, 0.047, 0.0010, 0.0015; 0, 0.0002, 0.0004 at 98 304
// of 5 digits; 0.047, 0.047, 0.047, 0.0001, 0.043, 0.047, 0.0001, 0.0001;
// 0, 0.0001, 0.0001 at 6 291 456 of 4 digits; 0.051 for the square of
// groups h at 2^29 of 3 digits (0.0007 at most at 8 388 609): at most a
// quarter of the guard.  Past the limits the distances grow beyond it:
// 0.078 at 114 688 elements of 5 digits (alternating groups and their
// square) and 0.094 at 163 840; 2 048 elements of 6 digits and 2^23 of 4
// reach 0.0625 (at 2^23 groups h and their square alone measured), with no
// margin left, and are not taken.  At eight times the limits the rounding fails: the square of groups h at 6 digits
// (12 287 elements; 10 239, eight times today's limit, as well) and at 5 (786 431), and the product of 80 nines by 80
// nines at 7 (159 elements) round beyond the guard or the exact sums
// (MulTest.WholeProductRefusesAnOverloadedRounding).  The lengths 3 2^k and
// 5 2^k: build/tests/tran_lengths_slowtest measures, for each size and
// kind, the longest product the planner makes at a length of that kind
// within the limit (the same balanced worst inputs; elements -h, their
// square, -h by h - 1, h - 1 squared, alternating, their square): 0.055,
// 0.055, 0.0625, 0.035, 0.0625, 0.0625 at 1 279 elements in 5 2^8 (6
// digits); 0.062, 0.062, 0.047, 0.0625, 0.047, 0.047 at 98 303 in 3 2^15
// and 0.047 for all six at 81 919 in 5 2^14 (5 digits); 0.047, 0.047,
// 0.047, 0.047, 0.051, 0.051 at 6 291 453 in 3 2^21 and 0.047, 0.047,
// 0.047, 0.043, 0.055, 0.055 at 5 242 877 in 5 2^20 (4 digits); at most
// 0.0029 at 25 165 821 in 3 2^23 and 20 971 519 in 5 2^22 (3 digits, whose
// longer mixed lengths, products of gigabytes, are not measured).  At 6
// digits the limit of the powers of two, 1 536 elements, would put the
// alternating elements in 3 2^9 at 0.094, beyond a quarter of the guard:
// 6 digits per element end at 1 280.
inline constexpr std::int64_t kTranElementLimit[8] = {0,       INT64_MAX, INT64_MAX, 536870912,
                                                      6291456, 98304,     1280,      16};

// The rounding of a convolution value that lies farther than this from an
// integer is not trusted: the product is redone with one digit fewer per
// element.  The largest distance measured at the top of any element size
// is 0.0625 for the powers of two and 0.079 for the lengths 3 2^k and 5 2^k
// (above): the guard lies four and three times as far, and half way to the
// 0.5 at which a value would round to the wrong integer.  Set 2026-12-22.
inline constexpr double kRedoDistance = 0.25;

// The pieces of a long product (PlanPieces): a product whose longer operand
// is cut into k pieces makes 1 + 2k transforms of the pieces' length in
// place of 3 of the whole product's, and a cut is taken when that count of
// transform steps (n log n each) promises at least 1 - kPieceGain, the
// cheapest cut of at most kMaxPieces pieces, and never for a whole
// transform shorter than kPieceMinLength.  Measured by bm_mul
// --benchmark_filter=BM_TranCut (short x long base digits, the time of the
// cut over the time of the whole product or of the cut it replaces,
// medians of three to five):
//   * two pieces of half the length over the whole product: 0.94 at
//     500 x 1 500 (a whole transform of 2^12), 0.88 at 1 000 x 2 000 and
//     500 x 4 000 (2^13), 0.91 to 0.94 at 3 000 x 3 000, 2 000 x 4 000,
//     2 500 x 5 000 and 1 800 x 5 400 (2^14), 0.89 at 4 000 x 8 000 (2^15),
//     0.87 at 9 000 x 18 000 (2^16): whole transforms from 2^13 on are cut;
//   * four pieces of a quarter over two of a half: 0.88 at 700 x 5 600, 0.90
//     at 1 000 x 16 000, 0.87 at 2 000 x 32 000, 0.90 at 4 000 x 64 000;
//     eight pieces of 2^14 over four of 2^15 at 256 x 90 000 and
//     400 x 90 000: 0.94, 0.93 (and four over three there, 0.68 and 0.68);
//     more pieces of the same length are slower (six over four 1.32, twelve
//     over eight 1.32), and sixteen found no shorter transform;
//   * the count of steps predicts 0.77 to 0.79 for two pieces of half the
//     length, 0.84 to 0.88 for twice the pieces of half the length, and 1.08
//     to 1.09 for three pieces of half the length against the whole product,
//     measured 1.21 and 1.24 at 1 500 x 3 000 and 6 000 x 12 000: any gain
//     between 0.89 and 1.08 makes the same choices, and 0.9 keeps clear of
//     both ends.
// Before these measurements (2027-01-02) the pieces were at most three,
// from whole transforms of 2^15 on.
inline constexpr std::int64_t kPieceMinLength = std::int64_t(1) << 13;

// The memory of the longest products: a product whose whole transform is
// longer than kPieceMemoryLength reals (two arrays of 256 MiB) is cut into
// pieces whose transforms are no longer, the cheapest such cut, though the
// whole product would be cheaper.  With three digits per element held up
// to the longest transform the 7110201 run took its products of 60M by
// 120M digits whole, in two arrays of 2^26 reals, and its peak resident
// memory grew from 827 to 1 229 MiB; cut into three pieces of 2^25, as
// before, the peak is back (bm_longrun 7110201, 2027-01-02).
inline constexpr std::int64_t kPieceMemoryLength = std::int64_t(1) << 25;
inline constexpr std::int64_t kMaxPieces = 8;
inline constexpr double kPieceGain = 0.9;

// The products past the longest transform (kernels/mul_huge.cpp) are split
// by Karatsuba's method until each product is made with transforms of at
// most kHugeLeafLength reals: one array of 2 GiB for a square's leaf, two
// for a product's, half of what one transform of kMaxTranLength takes.
// Measured by bench/bm_huge (random digits, four threads, one run each,
// nanoseconds per product digit and log2 of the product's digits): the
// transform's own squares at 403M and 805M places (its longest) 0.51 and
// 0.44; split, with leaves of 2^28 reals, 0.82 at 805M places and 0.89 at
// 1 000M (1.9 and 2.0 times the transform at its top); with leaves of 2^27,
// 1.62, 1.38 and 2.52 at 1 611M (a level more of three products each: 3.7,
// 3.2 and 5.8 times).  Past the top the cost grows as Karatsuba's, three
// times for twice the digits (10.3 s at 805M places, 33.3 s at 1 611M, with
// leaves of 2^27).  2^28 is taken: twice as fast as 2^27 for 1 GiB more
// (2027-01-02).
inline constexpr std::int64_t kHugeLeafLength = std::int64_t(1) << 28;

// ------------------------------------------------------------ Newton

// Precisions at or below these are computed directly by the schoolbook kernels
// (for the inverse root a root of about 2 (p + 3) digits and a short
// division, for the reciprocal a short division); above them every Newton
// step roughly doubles the precision.  Measured on roots of 10 000 and
// 14 000 decimal digits (bm_divsqrt --benchmark_filter=Root, AMD EPYC
// (family 26, model 2), GCC 12.2, -O3 -march=native, 2026-12-24): 8 is 4 to
// 8 % faster than 16 for the inverse root, whose quadratic start costs more
// than the short Newton steps it saves; the reciprocal keeps 16.  Again
// with the kernels on spans (library over GMP, medians of three runs
// interleaved, 2027-01-02), 8 / 16: the root alone 2.575 / 2.600 at 10 000
// and 2.159 / 2.139 at 14 000, with its remainder 2.561 / 2.584 and
// 2.233 / 2.217; even within 1 %, so 8 stays.
inline constexpr Long kRootDirectBelow = 8;
inline constexpr Long kRecipDirectBelow = 16;

// Newton steps to fewer digits than this have no check point of their own:
// the steps below it, which together take less time than the one above
// them, run between two check points.  A bound on the polling, set with the
// check points (2026-12-24), not a crossover: one check point costs a key
// test of 1.9 ns (bm_keypoll, AMD EPYC (family 26, model 2), GCC 12.2,
// -O3 -march=native, 2027-01-02), a step to 64 digits two products of about
// 64 by 35 digits.
inline constexpr Long kCheckFrom = 64;

// ------------------------------------------------------------ gcd, powers

// From this many digits of the smaller number on, the Euclid steps are made
// in Lehmer rounds; below it, each step is one division (the plain method,
// which traces every remainder).  Three is the least: LehmerCofactors reads
// the top three digits of both.  Measured by bm_powers
// --benchmark_filter=Gcd (the library's time, medians of three runs
// interleaved, AMD EPYC (family 26, model 2), GCC 12.2, -O3 -march=native,
// 2027-01-02), from 3 / 4 / 6 / 8 / 12 on: 1.58 / 3.08 / 3.12 / 3.01 /
// 3.11 us at 20 decimal places, 1.98 / 2.54 / 5.03 / 6.41 / 8.01 at 50,
// 4.19 / 4.90 / 6.56 / 9.94 / 18.1 at 100, 13.7 / 14.6 / 17.3 / 19.7 / 24.8
// at 300 and 50.7 / 51.5 / 54.0 / 56.8 / 63.1 at 1 000 (from 4 on before).
inline constexpr Long kLehmerFrom = 3;

// Cofactors stay below 2^29, so that A a + B b + k is exact in double: the
// two cofactors of a row have opposite signs (or one is 0), so the sum is no
// larger than the larger product, below 2^29 * Base < 2^53.
inline constexpr std::int64_t kCofactorLimit = std::int64_t(1) << 29;

// The width of the lanes of a round's combination (LehmerLanes, sixteen
// parts of each number): the widest the target has.  Measured by
// bm_powers --benchmark_filter=Gcd (library over mpz_gcd, three runs
// interleaved, AMD EPYC (family 26, model 2), GCC 12.2, -O3 -march=native,
// 2027-01-02): vectors of eight 2.02 to 2.08 at 10 000 decimal places and
// 4.30 at 100 000, of four 2.28 to 2.33 and 5.22 to 5.65 (the four-lane
// intrinsics before, 2.23 to 2.28 and 5.24 to 5.38).  Thirty-two parts in
// vectors of eight: 3.26 to 3.31 at 100 000 but 2.43 to 2.52 at 10 000.
inline constexpr int kGcdLaneWidth = lanes::kWidest;

// The parts of a Lehmer round in lanes (LehmerLanes) join their carries a
// row of all parts at once from kRowJoinFrom rows on (a carry into a part's
// first digit rarely passes its second), one part after the other below.
// Measured by bm_powers --benchmark_filter=Gcd --benchmark_repetitions=5
// (library over mpz_gcd, medians; AMD EPYC (family 26, model 2), GCC 12.2,
// -O3 -march=native, 2027-01-02), from 1 / 3 rows on: 12.3 / 7.16 at 30
// decimal places, 6.73 / 4.37 at 100, 6.24 / 4.37 at 300.
inline constexpr Long kRowJoinFrom = 3;

// The single Euclid steps of the half-gcd take quotients below this; a
// longer one is left to a division.  A limit, not a crossover: the estimate
// from the leading three digits is then never more than a step or two
// short (set with the half-gcd, 2027-01-02).
inline constexpr std::uint64_t kStepQuotientLimit = std::uint64_t(1) << 26;

// The half-gcd (gcd_half.h): pairs of fewer than kHalfGcdBase digits are
// reduced by Lehmer rounds with their matrix kept, longer ones by the
// recursion on their leading halves.  The gcd runs half-gcd reductions
// while the smaller number has at least kHalfGcdFrom digits, and Lehmer
// rounds in lanes below.  Measured by bm_powers --benchmark_filter=Gcd
// --benchmark_repetitions=5 (library over mpz_gcd, medians; AMD EPYC
// (family 26, model 2), GCC 12.2, -O3 -march=native, 2027-01-02), at
// 10 000 / 30 000 / 100 000 decimal places: from 2 000 digits with the base
// below 100 / 150 digits 1.79 / 2.06 / 1.68 and 1.79 / 2.13 / 1.72, from
// 3 000 1.80 / 2.01 / 1.67 and 1.80 / 2.08 / 1.71, from 5 000 1.79 / 2.41 /
// 1.74 and 1.81 / 2.43 / 1.76; from 1 000 (three repetitions) 2.10 / 2.11 /
// 1.70 with the base below 100, 2.12 / 2.20 / 1.68 below 60; from 400 2.30
// / 2.15 / 1.73, and at 3 000 places 4.23 against 2.92 from 1 000.  Again
// with the Lehmer rounds' carries joined row by row (five repetitions), at
// 30 000 / 100 000 places, the base below 100: from 2 000 digits 1.93 /
// 1.63, from 3 000 1.82 / 1.63, from 5 000 2.06 / 1.65, from 8 000 2.10 /
// 1.96; from 3 000 with the base below 60 / 150 / 250: 1.88 / 1.63, 1.89 /
// 1.67, 1.88 / 1.88.
inline constexpr Long kHalfGcdBase = 100;
inline constexpr Long kHalfGcdFrom = 3000;

// Factorials modulo MuMB: ranges of fewer than kLeafFactors factors are one
// leaf of the product tree, their factors gathered into one-digit groups.
// Set with the tree (2026-12-24).
inline constexpr std::uint64_t kLeafFactors = 16;

// Factorials without a modulus: ranges of up to kLeafGroups groups of
// factors (each group a product below Base^2) are multiplied group by group
// (GroupProduct in powers.cpp); longer ranges in halves.  Measured by
// bm_powers --benchmark_filter=Factorial --benchmark_repetitions=3 (library
// over mpz_fac_ui, medians, the tree alone, before the swing; AMD EPYC
// (family 26, model 2), GCC 12.2, -O3 -march=native, 2027-01-02), leaves of
// 8 / 16 / 32 groups: 2.89 / 2.87 / 3.68 at 1000!, 2.82 / 2.71 / 3.10 at
// 3000!, 2.20 / 2.20 / 2.40 at 10^4!, 1.30 / 1.24 / 1.28 at 10^5!.
inline constexpr Long kLeafGroups = 16;

// From kSwingFrom on, x! is formed as (floor(x / 2)!)^2 times the swing
// x! / (floor(x / 2)!)^2, the product of the prime powers p^e <= x; below
// it, as the product tree of its factors.  Measured as kLeafGroups, from
// 60 / 120 / 200 / 300 / 500 on (five repetitions): 1.93 / 1.89 / 1.84 /
// 1.94 / 1.92 at 1000!, 1.57 / 1.55 / 1.56 / 1.58 / 1.62 at 3000!, 1.20 /
// 1.19 / 1.23 / 1.18 / 1.17 at 10^4!; the tree alone (no swing) 3.09,
// 2.76, 2.10, and 1.27 at 10^5!, 1.36 at 10^6! (with the swing 0.53 and
// 0.47).
inline constexpr std::uint64_t kSwingFrom = 200;
