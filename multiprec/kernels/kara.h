// The parts of the Karatsuba kernel (mul_kara.cpp) that run on the integer
// lanes: the schoolbook cores by columns and the release of the carries.
// Each is written once over lanes::IntLanes<W>; the kernel runs the widest
// width of the target, the tests the plain width as well.
#pragma once

#include <cstdint>

#include "lanes.h"
#include "types.h"

namespace kernel::kara {

// The widths built: the plain one and the target's widest.
inline constexpr int kPlain = 1;
inline constexpr int kWidest = lanes::kIntWidest;

// Words of the padded copy of x and the copy of y the cores make for
// lengths n and m.
constexpr Long CoreWords(Long n, Long m) { return n + m + 32; }

// r[0 .. n + m - 1) = x[0 .. n) * y[0 .. m) as polynomials modulo 2^64
// (n, m >= 1, digits of 32 bits); xp holds CoreWords(n, m) words.  r is
// apart from x, y and xp, and nothing past r[n + m - 2] is written.
template <int W>
void Core(std::uint64_t* r, const std::uint32_t* x, Long n, const std::uint32_t* y, Long m,
          std::uint64_t* xp);

// r[0 .. 2n - 1) = x[0 .. n)^2 as a polynomial modulo 2^64 (n >= 1, the
// same conventions); xp holds CoreWords(n, 0) words.  Each product of two
// different digits is formed once, then doubled.
template <int W>
void CoreSquare(std::uint64_t* r, const std::uint32_t* x, Long n, std::uint64_t* xp);

// The 32-bit words of the release of the carries of `size` sums.
constexpr Long ReleaseWords(Long size) { return 4 * (size + 3); }

// out[0 .. min(outLen, size + 1)) = the digits of the sums s[0 .. size)
// (size >= 1, each sum below 2^63, their value below Base^(size + 1), as a
// product's are); returns the length of the number, size or size + 1.  work holds
// ReleaseWords(size) words; out is apart from s and work.
template <int W>
Long ReleaseCarries(Mu1Digit* out, Long outLen, const std::uint64_t* s, Long size,
                    std::uint32_t* work);

}  // namespace kernel::kara
