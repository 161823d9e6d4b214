// The addition kernels: sums and differences of equal spans and the carry
// and borrow runs above them.  Digit sums are never formed in float: a sum
// of two digits and a carry can reach 19 999 999, which a float cannot hold
// exactly; the loops work in 32-bit integers, where they are exact.
#include "kernels.h"

// The carry out of digit i depends only on x[i] + y[i], except when that sum
// is exactly MaxDigit and a carry comes in, which is rare.  So the carries
// are taken from the plain digit sums and the loop carries no long
// dependency from one digit to the next.  The sums (at most 19 999 999) are
// exact in 32-bit integers.
int kernel::AddN(Mu1Digit* y, const Mu1Digit* x, Long n) {
    KERNEL_ASSERT(n >= 0);
    KERNEL_ASSERT(x == y || Apart(x, n, y, n));
    constexpr int b = digits::kBaseInt;
    int k = 0;
    for (Long i = 0; i < n; ++i) {
        const int t = static_cast<int>(x[i]) + static_cast<int>(y[i]);
        int c = t >= b;
        int r = t - c * b + k;
        if (r == b) [[unlikely]] {
            r = 0;
            c = 1;
        }
        y[i] = static_cast<Mu1Digit>(r);
        k = c;
    }
    return k;
}

// As in AddN, the borrow of digit i comes from y[i] - x[i] alone except when
// that difference is 0 and a borrow comes in.
int kernel::SubN(Mu1Digit* y, const Mu1Digit* x, Long n) {
    KERNEL_ASSERT(n >= 0);
    KERNEL_ASSERT(x == y || Apart(x, n, y, n));
    constexpr int b = digits::kBaseInt;
    int k = 0;
    for (Long i = 0; i < n; ++i) {
        const int t = static_cast<int>(y[i]) - static_cast<int>(x[i]);
        int c = t < 0;
        int r = t + c * b - k;
        if (r < 0) [[unlikely]] {
            r = b - 1;
            c = 1;
        }
        y[i] = static_cast<Mu1Digit>(r);
        k = c;
    }
    return k;
}

int kernel::AddCarry(Mu1Digit* y, Long n, int k) {
    KERNEL_ASSERT(n >= 0 && (k == 0 || k == 1));
    if (k == 0) return 0;
    for (Long i = 0; i < n; ++i) {
        if (y[i] != digits::kMaxDigit) {
            y[i] += 1;
            return 0;
        }
        y[i] = 0;
    }
    return 1;
}

int kernel::SubBorrow(Mu1Digit* y, Long n, int k) {
    KERNEL_ASSERT(n >= 0 && (k == 0 || k == 1));
    if (k == 0) return 0;
    for (Long i = 0; i < n; ++i) {
        if (y[i] != 0) {
            y[i] -= 1;
            return 0;
        }
        y[i] = digits::kMaxDigit;
    }
    return 1;
}
