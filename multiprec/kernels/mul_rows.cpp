// Schoolbook multiplication: one row of digit products per digit of the
// shorter operand, the carry propagated along the row as it is formed.
#include "mul_kernels.h"

Long kernel::MulRows(Mu1Digit* out, Long outLen, const Mu1Digit* x, Long xn, const Mu1Digit* y,
                     Long yn, Progress& progress) {
    KERNEL_ASSERT(xn >= yn && yn >= 1 && outLen >= 0);
    KERNEL_ASSERT(Apart(out, outLen, x, xn) && Apart(out, outLen, y, yn));
    KERNEL_ASSERT(AreDigits(x, xn) && AreDigits(y, yn));
    // Row 0 adds into the positions below xn; every higher position is first
    // written by the assignment of a row's last carry.
    const Long first = outLen < xn ? outLen : xn;
    for (Long i = 0; i < first; ++i) out[i] = 0;

    Long p = 0;
    double K = 0;
    for (Long j = 0; j < yn; ++j) {
        const double d = y[j];
        K = 0;
        p = j;
        for (Long i = 0; i < xn; ++i, ++p) {
            if (p >= outLen) {
                ++p;  // the rest of the row does not fit
                break;
            }
            double r;
            K = digits::Split(x[i] * d + out[p] + K, r);
            out[p] = static_cast<Mu1Digit>(r);
        }
        if (p < outLen) out[p] = static_cast<Mu1Digit>(K);
        if (progress.Check(j + 1, yn)) return 0;
    }
    if (K != 0) ++p;
    return p;
}
