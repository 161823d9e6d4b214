// The vector intrinsics.  GCC 12's AVX-512 intrinsics start some results
// from an undefined register, which its uninitialized-use check reports in
// every caller; the header is included with those reports off.  Include it
// before anything else that might include the intrinsics.
#pragma once

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
