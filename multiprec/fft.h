// The library's transform plumbing: the extended-precision instance of the
// transform kernel on 1-based arrays of doubles (see fft.cpp for the
// conventions) and the conversions of the transform product.
#pragma once

#include "multiprec.h"
#include "progress.h"

union bytes8 {
    double v;
    char cV[8];
};

union bytes16 {
    RealPlus v;
    char cV[16];
};

bytes8* vector8(Long nl, Long nh);
void free_vector8(bytes8* v, Long nl, Long nh);
void four1(bytes8* data, Long nn, Int16 isign);
void twofft(bytes8* data1, bytes8* data2, bytes8* fft1, bytes8* fft2, Long n);
void realft(bytes8* data, Long n, Int16 isign);
void convlv(bytes8* data, Long n, bytes8* respns, Long m, Int16 isign,
            bytes8* ans, bytes8* fft);

// realft, autoconvlv and mulspectra checking through the caller's stop
// context, so that a product of several transforms polls and stops through
// one (the forms without it make a context of their own).  autoconvlv: in
// place, data[1 ... n] = the cyclic convolution of data with itself;
// mulspectra: data = data * other for two packed real transforms of n
// reals, divided by n / 2 so that realft's inverse gives the cyclic
// convolution.
void realft(bytes8* data, Long n, Int16 isign, Progress& progress);
// realft for convolutions: the forward transform leaves the n complex
// points of the packed spectrum in bit-reversed order (F_0 and F_n at
// indices 1 and 2 as in realft), the inverse takes them in that order, and
// neither makes a bit reversal.  mulspectra multiplies such spectra too.
void realftrev(bytes8* data, Long n, Int16 isign, Progress& progress);
void autoconvlv(bytes8* data, Long n, Progress& progress);
void mulspectra(bytes8* data, const bytes8* other, Long n, Progress& progress);

// Transform multiplication conversions.
void FftGenDat(MultiSI& X, bytes8* data, Long n, Int16 DDSD);
void FftStoDat(MultiSI& X, bytes8* data, Long n, Int16 DDSD);
