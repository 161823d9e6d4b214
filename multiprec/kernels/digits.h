// The base of the digits and the split of a working value into a carry and
// a digit, defined once for every kernel.
//
// A digit is an integer 0 ... kMaxDigit held in a float.  Sums, products and
// carries of digits are formed in double (exact below 2^53) or in 64-bit
// integers; either way a working value t is split as t = q * Base + r with
// 0 <= r < Base, q the carry (negative for a borrow) and r the digit.
#pragma once

#include <cmath>
#include <cstdint>

#include "lanes.h"
#include "types.h"

namespace digits {

inline constexpr int kBaseInt = 10000000;
inline constexpr std::uint64_t kBaseU64 = 10000000;
inline constexpr double kBase = 1e7;
inline constexpr double kInvBase = 1e-7;  // the double nearest 10^-7
inline constexpr Mu1Digit kMaxDigit = 9999999;
inline constexpr int kDecimals = 7;  // decimal digits per digit

// t = q * Base + r for an exact integer |t| < 2^53, negative values
// included: returns q, sets r.  A multiply by the rounded reciprocal (its
// floor off by at most one) and one correction step replace the slower
// floating-point division.  q * Base is exact (a multiple of 2^7 below
// 2^54) and so is t - q * Base, whether or not the compiler fuses it.
inline double Split(double t, double& r) {
    double q = std::floor(t * kInvBase);
    r = t - q * kBase;
    if (r < 0) {
        q -= 1;
        r += kBase;
    } else if (r >= kBase) {
        q += 1;
        r -= kBase;
    }
    return q;
}

// The same split without branches, on the W lanes of a vector at once
// (Lanes<1> being a plain double), the other way round: returns the digits
// and sets the carries.  The first remainder lies in -Base ... 2 Base, and a
// second floor step of the same kind moves it into 0 ... Base - 1.  Each
// q * Base is an exact integer below 2^53 and so is each remainder, so the
// steps are exact fused or not.
template <int W>
inline typename lanes::Lanes<W>::V SplitDigits(typename lanes::Lanes<W>::V t,
                                               typename lanes::Lanes<W>::V& carry) {
    using L = lanes::Lanes<W>;
    const typename L::V base = L::Set(kBase), inv = L::Set(kInvBase);
    const typename L::V q = L::Floor(L::Mul(t, inv));
    const typename L::V r = lanes::ExactFnma<W>(q, base, t);
    const typename L::V c = L::Floor(L::Mul(r, inv));
    carry = L::Add(q, c);
    return lanes::ExactFnma<W>(c, base, r);
}

// SplitDigits on one value, in the order of Split: returns q, sets r.
inline double SplitLanes(double t, double& r) {
    double q;
    r = SplitDigits<1>(t, q);
    return q;
}

// The same split of a 64-bit integer.
inline std::uint64_t Split(std::uint64_t t, std::uint64_t& r) {
    const std::uint64_t q = t / kBaseU64;
    r = t - q * kBaseU64;
    return q;
}

}  // namespace digits
