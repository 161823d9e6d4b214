// The juggler step on machine integers, for the small terms that make up
// most of a scan: x becomes floor(sqrt(x)) for even x and floor(sqrt(x^3))
// for odd x, exactly.  Every root is proven, not rounded: an estimate from
// floating point is corrected until r^2 <= v < (r + 1)^2 holds in exact
// integer arithmetic (of up to 640 bits), so that each result is the one the
// library's numbers give.
#pragma once

#include <cstdint>

namespace scanword {

using u128 = unsigned __int128;

// A number below 2^320: its low 128 bits and the 192 above them.
struct Term {
    u128 low = 0;
    std::uint64_t high[3] = {0, 0, 0};

    bool Narrow() const { return (high[0] | high[1] | high[2]) == 0; }  // below 2^128
};

inline bool operator==(const Term& a, const Term& b) {
    return a.low == b.low && a.high[0] == b.high[0] && a.high[1] == b.high[1] && a.high[2] == b.high[2];
}
inline bool operator>(const Term& a, const Term& b) {
    for (int i = 2; i >= 0; --i)
        if (a.high[i] != b.high[i]) return a.high[i] > b.high[i];
    return a.low > b.low;
}

// floor(sqrt(x)).
std::uint64_t FloorRoot(std::uint64_t x);

// floor(sqrt(x)), below 2^64.
std::uint64_t FloorRoot(u128 x);

// The up step of an odd (or any) x: floor(sqrt(x^3)) into r and true when it
// is below 2^128, that is when x^3 < 2^256; false (r untouched) otherwise.
bool UpStep(u128 x, u128& r);

// The up step of any x below 2^192: floor(sqrt(x^3)), below 2^288.
Term UpStepWide(const Term& x);

// floor(sqrt(x)), below 2^160.
Term FloorRoot(const Term& x);

// The decimal digits of v (1 for 0).
int DecimalDigits(u128 v);
int DecimalDigits(const Term& v);

// v in base 10^7, least significant digit first: the digit count (1 for 0),
// at most 6 below 2^128 and 14 below 2^320.
int BaseDigits(u128 v, std::uint32_t digits[6]);
int BaseDigits(const Term& v, std::uint32_t digits[14]);

// The number of the base-10^7 digits d[0 .. n-1] (least significant
// first) into v and true when it is below 2^128 (2^320); false otherwise.
bool FromBaseDigits(const float* d, long n, u128& v);
bool FromBaseDigits(const float* d, long n, Term& v);

}  // namespace scanword
