// The library's instance of the transform kernel (transform/fft_kernel.h):
// double elements, twiddles computed in long double, 1-based arrays (element
// data[1] first), the block and tile sizes of crossovers.h, at the widest
// lanes of the target.  Every long loop checks at its check points through
// the stop context: a key waiting gives one progress line, and after a stop
// every routine returns at once (the arrays then of no meaning, for the
// caller to discard).
#pragma once

#include "context.h"
#include "types.h"

namespace kernel {

// In place: the complex transform of nn points (2 nn reals), isign = +1 or
// -1, unnormalised.
void Four1(double* data, Long nn, int isign, Progress& progress);

// fft1, fft2 (2n reals each) = the complex transforms of the n reals of
// data1 and data2; both inputs may lie inside fft2.
void TwoFft(const double* data1, const double* data2, double* fft1, double* fft2, Long n,
            Progress& progress);

// In place: the transform of 2n reals (isign = 1, packed: F_0 at index 1,
// F_n at index 2), or back from a packed transform (isign = -1, giving n
// times the reals).
void RealFt(double* data, Long n, int isign, Progress& progress);

// RealFt for convolutions: the forward transform leaves the n complex
// points of the packed spectrum in bit-reversed order (F_0 and F_n at
// indices 1 and 2 as in RealFt), the inverse takes them in that order, and
// neither makes a bit reversal.
void RealFtRev(double* data, Long n, int isign, Progress& progress);

// RealFtRev forward of a and of b (2n reals each), their complex transforms
// side by side on the kernels' threads.  After a stop both are of no
// meaning.
void RealFtRevPair(double* a, double* b, Long n, Progress& progress);

// ans[1 ... n] = the cyclic convolution (isign = 1) or deconvolution
// (isign = -1) of data by respns (m > 0: its first m elements a short
// response in wrap-around order, spread over n first); fft is a workspace
// of 2n reals, ans has room for 2n.  Returns null, or the fault of the
// arguments (another isign, a deconvolution at a response of zero), after
// which ans is of no meaning: the caller ends the program with it.
const char* Convlv(double* data, Long n, double* respns, Long m, int isign, double* ans,
                   double* fft, Progress& progress);

// In place: data[1 ... n] = the cyclic convolution of data with itself (one
// forward RealFtRev, the squared spectrum, one inverse).
void AutoConvolve(double* data, Long n, Progress& progress);

// In place: data = data * other for two packed real transforms of n reals
// (RealFt's or RealFtRev's forward output, both the same), divided by n / 2
// so that the inverse then gives the cyclic convolution.
void MulSpectra(double* data, const double* other, Long n, Progress& progress);

}  // namespace kernel
