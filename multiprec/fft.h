// The library's transform on 1-based arrays of bytes8 slots: the
// extended-precision instance of the transform kernel (kernels/fft_double.h,
// where its conventions are), each routine polling through a stop context
// of its own.  A fault of the arguments ends the program (FatalErr).
#pragma once

#include "multiprec.h"

union bytes8 {
    double v;
    char cV[8];
};

union bytes16 {
    RealPlus v;
    char cV[16];
};

// Elements nl ... nh, zero-filled and aligned to a cache line; null, with
// no report, when the memory cannot be had.  A key waiting gives the line
// "vector8: Allocated array[<nl>..<nh>]".
bytes8* vector8(Long nl, Long nh);
void free_vector8(bytes8* v, Long nl, Long nh);
void four1(bytes8* data, Long nn, Int16 isign);
void twofft(bytes8* data1, bytes8* data2, bytes8* fft1, bytes8* fft2, Long n);
void realft(bytes8* data, Long n, Int16 isign);
void convlv(bytes8* data, Long n, bytes8* respns, Long m, Int16 isign,
            bytes8* ans, bytes8* fft);
