// Arithmetic on digit spans: lengths, comparison, signed sums and halving.
#include "span_arith.h"

int kernel::Compare(const Mu1Digit* x, Long xn, const Mu1Digit* y, Long yn) {
    xn = Length(x, xn);
    yn = Length(y, yn);
    if (xn != yn) return xn > yn ? 1 : -1;
    for (Long i = xn - 1; i >= 0; --i) {
        if (x[i] != y[i]) return x[i] > y[i] ? 1 : -1;
    }
    return 0;
}

namespace {

// y[0 .. n) = x[0 .. n) - y[0 .. n) for x >= y, in 32-bit integers and
// without a branch on the borrow, which is as likely set as not.
void SubFrom(Mu1Digit* y, const Mu1Digit* x, Long n) {
    int borrow = 0;
    for (Long i = 0; i < n; ++i) {
        const int t = static_cast<int>(x[i]) - static_cast<int>(y[i]) - borrow;
        borrow = t < 0;
        y[i] = static_cast<Mu1Digit>(t + borrow * digits::kBaseInt);
    }
}

}  // namespace

Long kernel::AddSigned(Mu1Digit* y, Long yn, bool& yNeg, const Mu1Digit* x, Long xn, bool xNeg) {
    KERNEL_ASSERT(yn >= 1 && xn >= 1 && Apart(y, yn, x, xn));
    const Long n = yn > xn ? yn : xn;
    for (Long i = yn; i < n; ++i) y[i] = 0;
    if (yNeg == xNeg) {
        const int k = AddN(y, x, xn);
        y[n] = static_cast<Mu1Digit>(AddCarry(y + xn, n - xn, k));
        return Length(y, n + 1);
    }
    if (Compare(y, n, x, xn) >= 0) {
        SubBorrow(y + xn, n - xn, SubN(y, x, xn));
    } else {
        SubFrom(y, x, n);  // |y| < |x|: xn = n here
        yNeg = xNeg;
    }
    const Long len = Length(y, n);
    if (len == 1 && y[0] == 0) yNeg = false;
    return len;
}

void kernel::Halve(Mu1Digit* v, Long n) {
    KERNEL_ASSERT(n >= 1);
    constexpr int kHalfBase = digits::kBaseInt / 2;
    for (Long i = 0; i + 1 < n; ++i) {
        const int up = static_cast<int>(v[i + 1]);
        v[i] = static_cast<Mu1Digit>((static_cast<int>(v[i]) >> 1) + (up & 1) * kHalfBase);
    }
    v[n - 1] = static_cast<Mu1Digit>(static_cast<int>(v[n - 1]) >> 1);
}
