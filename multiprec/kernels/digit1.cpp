// The one-digit kernels: a span times a digit, and divided by one.
//
// With a multiplier or divisor below Base, every working value of a digit
// step stays below Base^2 = 10^14 and is exact in double precision, so the
// quotient digits and remainders below are exact.  The kernels divide by
// multiplying with a reciprocal and correct the quotient by one where the
// rounded reciprocal lands it on the wrong side of an integer.
#include <cmath>

#include "crossovers.h"
#include "kernels.h"

// Each product x[i] * d (below 10^14, exact) is split into its high and low
// digit on its own; only the small addition of the incoming carry links one
// digit to the next, which keeps the loop short of the long multiply-and-floor
// chain a running carry through the product would need.  The low digit plus
// the carry stays below 2 * Base.
double kernel::MulDigit(Mu1Digit* x, Long n, double d) {
    KERNEL_ASSERT(n >= 0);
    KERNEL_ASSERT(d >= 0 && d <= digits::kBase && d == std::floor(d));
    constexpr int b = digits::kBaseInt;
    int k = 0;
    for (Long i = 0; i < n; ++i) {
        double r;
        const double q = digits::Split(x[i] * d, r);
        const int s = static_cast<int>(r) + k;
        const int c = s >= b;
        x[i] = static_cast<Mu1Digit>(s - c * b);
        k = static_cast<int>(q) + c;
    }
    return k;
}

namespace {

// (t div d, t mod d) for an integer 0 <= t < 2^24 * Base (exact in
// double) by the product with the rounded reciprocal of d, whose floor is
// off by at most one, and one correction.
inline double DivStep(double t, double d, double inv, double& r) {
    double q = std::floor(t * inv);
    r = t - q * d;
    if (r < 0) {
        r += d;
        q -= 1;
    } else if (r >= d) {
        r -= d;
        q += 1;
    }
    return q;
}

}  // namespace

// From the top digit down, each step divides r * Base + u[i] (below
// 2^24 * Base).
double kernel::DivDigit(Mu1Digit* u, Long n, double d) {
    KERNEL_ASSERT(n >= 0);
    KERNEL_ASSERT(d >= 1 && d <= kOneDigitDivisorMax && d == std::floor(d));
    const double inv = 1.0 / d;
    double r = 0;
    for (Long i = n - 1; i >= 0; --i) {
        u[i] = static_cast<Mu1Digit>(DivStep(u[i] + r * digits::kBase, d, inv, r));
    }
    return r;
}

// The running remainder of a power of Base: (r * Base + digit) mod d, by
// the steps of DivDigit with the quotients dropped.
double kernel::ModDigit(const Mu1Digit* u, Long n, double d) {
    KERNEL_ASSERT(n >= 0);
    KERNEL_ASSERT(d >= 1 && d <= kOneDigitDivisorMax && d == std::floor(d));
    const double inv = 1.0 / d;
    double r = 0;
    for (Long i = n - 1; i >= 0; --i) DivStep(u[i] + r * digits::kBase, d, inv, r);
    return r;
}
