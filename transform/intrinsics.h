// The vector intrinsics, included here alone.  On x86 targets with AVX the
// intrinsics header comes in (GCC 12's AVX-512 intrinsics start some results
// from an undefined register, which its uninitialized-use check reports in
// every caller, so it is included with those reports off); elsewhere nothing
// does, and the code above takes its plain paths.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif
