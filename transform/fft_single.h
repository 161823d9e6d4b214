// The single-precision transform kernel of Spekto1: float elements, 16-bit
// lengths and indices, double twiddles, nothing printed and no keyboard
// polling.  Arrays are 1-based (elements nl ... nh of vector(nl, nh) are
// valid); complex sequences are interleaved (real part at 2k - 1, imaginary
// part at 2k).  Every length must be a power of two.
//
// The kernel computes its own twiddles; it does not use the program's Pi
// and Pi2 globals, which belong to the program.
#pragma once

#include <cstdint>

// Writes "Transform kernel run-time error...", error_text and
// "...now exiting to system..." on the standard error stream, one line
// each, and ends the program with status 1.
[[noreturn]] void nrerror(const char* error_text);

// Floats for indices nl ... nh, not zero-filled; ends the program through
// nrerror("allocation failed in vector()") when memory is short.
float* vector(std::int16_t nl, std::int16_t nh);
void free_vector(float* v, std::int16_t nl, std::int16_t nh);

// In-place complex transform of nn points, exponent sign isign (+1 or -1),
// unnormalised.
void four1(float* data, std::int16_t nn, std::int16_t isign);

// fft1, fft2 (2n floats each) = the complex transforms of the real sequences
// data1, data2 (n floats each).  Both inputs may lie inside fft2.
void twofft(float* data1, float* data2, float* fft1, float* fft2, std::int16_t n);

// Transform of 2n reals (isign = 1, packed: F_0 at index 1, F_n at index 2)
// or back from a packed transform (isign = -1, giving n times the reals).
void realft(float* data, std::int16_t n, std::int16_t isign);

// ans[1 ... n] = cyclic convolution (isign = 1) or deconvolution (isign = -1)
// of data by respns; ans has room for 2n floats.  With m > 0 the first m
// (odd) elements of respns hold a short response in wrap-around order, which
// is spread over n elements first.
void convlv(float* data, std::int16_t n, float* respns, std::int16_t m, std::int16_t isign,
            float* ans);
