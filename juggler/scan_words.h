// The juggler step on machine integers, for the small terms that make up
// most of a scan: x becomes floor(sqrt(x)) for even x and floor(sqrt(x^3))
// for odd x, exactly.  Every root is proven, not rounded: an estimate from
// floating point is corrected until r^2 <= v < (r + 1)^2 holds in exact
// integer arithmetic (128 or 256 bits), so that each result is the one the
// library's numbers give.
#pragma once

#include <cstdint>

namespace scanword {

using u128 = unsigned __int128;

// floor(sqrt(x)).
std::uint64_t FloorRoot(std::uint64_t x);

// floor(sqrt(x)), below 2^64.
std::uint64_t FloorRoot(u128 x);

// The up step of an odd (or any) x: floor(sqrt(x^3)) into r and true when it
// is below 2^128, that is when x^3 < 2^256; false (r untouched) otherwise.
bool UpStep(u128 x, u128& r);

// The decimal digits of v (1 for 0).
int DecimalDigits(u128 v);

// v in base 10^7, least significant digit first: the digit count (1 for 0),
// at most 6.
int BaseDigits(u128 v, std::uint32_t digits[6]);

// The number of the base-10^7 digits d[0 .. n-1] (least significant
// first) into v and true when it is below 2^128; false otherwise.
bool FromBaseDigits(const float* d, long n, u128& v);

}  // namespace scanword
