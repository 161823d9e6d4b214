// The juggler step on machine integers, for the small terms that make up
// most of a scan: x becomes floor(sqrt(x)) for even x and floor(sqrt(x^3))
// for odd x, exactly.  Every root is proven, not rounded: an estimate from
// floating point is corrected until r^2 <= v < (r + 1)^2 holds in exact
// integer arithmetic (128, 256 or 384 bits), so that each result is the one
// the library's numbers give.
#pragma once

#include <cstdint>

namespace scanword {

using u128 = unsigned __int128;

// A number below 2^192: its low 128 bits and its high 64.
struct Term {
    u128 low = 0;
    std::uint64_t high = 0;
};

inline bool operator==(Term a, Term b) { return a.low == b.low && a.high == b.high; }
inline bool operator>(Term a, Term b) { return a.high != b.high ? a.high > b.high : a.low > b.low; }

// floor(sqrt(x)).
std::uint64_t FloorRoot(std::uint64_t x);

// floor(sqrt(x)), below 2^64.
std::uint64_t FloorRoot(u128 x);

// The up step of an odd (or any) x: floor(sqrt(x^3)) into r and true when it
// is below 2^128, that is when x^3 < 2^256; false (r untouched) otherwise.
bool UpStep(u128 x, u128& r);

// The up step of any x below 2^128: floor(sqrt(x^3)), below 2^192.
Term UpStepWide(u128 x);

// floor(sqrt(x)), below 2^96.
u128 FloorRoot(Term x);

// The decimal digits of v (1 for 0).
int DecimalDigits(u128 v);
int DecimalDigits(Term v);

// v in base 10^7, least significant digit first: the digit count (1 for 0),
// at most 6 below 2^128 and 9 below 2^192.
int BaseDigits(u128 v, std::uint32_t digits[6]);
int BaseDigits(Term v, std::uint32_t digits[9]);

// The number of the base-10^7 digits d[0 .. n-1] (least significant
// first) into v and true when it is below 2^128 (2^192); false otherwise.
bool FromBaseDigits(const float* d, long n, u128& v);
bool FromBaseDigits(const float* d, long n, Term& v);

}  // namespace scanword
