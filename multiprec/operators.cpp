// The assignment, exchange, resizing and comparison operators of MultiSI.
// Each is a thin layer over a named method: |= copies into storage of exactly
// the value's size, <<= copies into the existing storage, >>= exchanges two
// numbers without copying a digit, &= resizes or frees the storage.

#include <cmath>
#include <cstdint>
#include <limits>

#include "multiprec.h"

MultiSI& MultiSI::operator|=(MultiSI& X) {
    if (V == X.V) {
        // The same vector: trim the storage to the digits in use.
        NMax(X.N);
        return *this;
    }
    NMax(0);
    SetTo(X);
    return *this;
}

MultiSI& MultiSI::operator|=(int i) {
    NMax(1);
    SetTo1(static_cast<float>(i));
    NMax(N);
    return *this;
}

MultiSI& MultiSI::operator<<=(MultiSI& X) {
    SetTo(X);
    return *this;
}

MultiSI& MultiSI::operator<<=(long L) {
    SetToD(static_cast<double>(L));
    return *this;
}

namespace {

void Exchange(MultiSI& A, MultiSI& B) {
    Long n = A.N, m = A.M;
    VPtr v = A.V;
    Sign s = A.S;
    A.N = B.N;
    A.M = B.M;
    A.V = B.V;
    A.S = B.S;
    B.N = n;
    B.M = m;
    B.V = v;
    B.S = s;
}

}  // namespace

MultiSI& MultiSI::operator>>=(MultiSI& X) {
    Exchange(*this, X);
    return *this;
}

// The temporary takes this number's old contents and frees them when the
// caller's expression ends.
MultiSI& MultiSI::operator>>=(MultiSI&& X) {
    Exchange(*this, X);
    return *this;
}

MultiSI& MultiSI::operator&=(long L) {
    // Requests beyond the largest capacity are clamped before they are
    // narrowed to a digit count.
    Long digits = L < 1 ? 0 : (L > MuMaxDigits ? MuMaxDigits : static_cast<Long>(L));
    NMax(digits);
    if (M == 0) S = 0;
    return *this;
}

MultiSI& MultiSI::operator+=(MultiSI& X) {
    RAdd(X);
    return *this;
}

MultiSI& MultiSI::operator-=(MultiSI& X) {
    RSub(X);
    return *this;
}

MultiSI& MultiSI::operator*=(MultiSI& X) {
    RMul(X);
    return *this;
}

MultiSI& MultiSI::operator/=(MultiSI& X) {
    RDiv(X);
    return *this;
}

MultiSI& MultiSI::operator%=(MultiSI& X) {
    RMod(X);
    return *this;
}

MultiSI& MultiSI::operator++() {
    RAdd1(1);
    return *this;
}

MultiSI& MultiSI::operator--() {
    RAdd1(-1);
    return *this;
}

Bool MultiSI::operator<(MultiSI& X) { return Comp(X) < 0 ? 1 : 0; }
Bool MultiSI::operator>(MultiSI& X) { return Comp(X) > 0 ? 1 : 0; }
Bool MultiSI::operator>=(MultiSI& X) { return Comp(X) >= 0 ? 1 : 0; }
Bool MultiSI::operator<=(MultiSI& X) { return Comp(X) <= 0 ? 1 : 0; }
Bool MultiSI::operator==(MultiSI& X) { return Comp(X) == 0 ? 1 : 0; }
Bool MultiSI::operator!=(MultiSI& X) { return Comp(X) != 0 ? 1 : 0; }
Bool MultiSI::operator~() { return ZTest() == 0 ? 1 : 0; }
Bool MultiSI::operator!() { return ZTest() != 0 ? 1 : 0; }

// L = X truncated toward zero to 32 bits.  The value is meaningful for
// |X| < 2^31; larger magnitudes saturate instead of overflowing the
// conversion.
Long& operator<<=(Long& L, MultiSI& X) {
    double d = 0;
    X.GetD(d);
    d = std::trunc(d);
    constexpr double kLow = static_cast<double>(std::numeric_limits<Long>::min());
    constexpr double kHigh = static_cast<double>(std::numeric_limits<Long>::max());
    if (d < kLow) d = kLow;
    if (d > kHigh) d = kHigh;
    L = static_cast<Long>(d);
    return L;
}
