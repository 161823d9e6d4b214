// Schoolbook long division in base 10^7: one quotient digit per step, from
// the remainder's top two digits and refined with the divisor's second.
#include <cmath>

#include "div_kernels.h"

namespace {

constexpr double B = digits::kBase;

// r[0 .. dn] += d[0 .. dn) (the top slot taking the carry, which the caller
// knows to cancel a borrow): the add-back of a trial digit one too large.
void AddBack(Mu1Digit* r, const Mu1Digit* d, Long dn) {
    double C = 0;
    for (Long i = 0; i <= dn; ++i) {
        double T = (i < dn ? static_cast<double>(d[i]) : 0.0) + r[i] + C;
        if (T >= B) {
            T -= B;
            C = 1;
        } else {
            C = 0;
        }
        r[i] = static_cast<Mu1Digit>(T);
    }
}

// r[0 .. dn] -= QH d[0 .. dn); returns the carry out of the top, Base - 1
// when the remainder went below zero.  The carry carries a bias of Base,
// and kBias keeps every T non-negative.
double SubtractMultiple(Mu1Digit* r, const Mu1Digit* d, Long dn, double QH) {
    constexpr double kBias = B * B - B;
    double K = B;
    double rem;
    for (Long i = 0; i < dn; ++i) {
        const double T = r[i] - d[i] * QH + K + kBias;
        K = digits::Split(T, rem);
        r[i] = static_cast<Mu1Digit>(rem);
    }
    K = digits::Split(r[dn] + K + kBias, rem);
    r[dn] = static_cast<Mu1Digit>(rem);
    return K;
}

}  // namespace

bool kernel::DivSchoolbook(Mu1Digit* r, Long rn, const Mu1Digit* d, Long dn, Mu1Digit* q,
                           Progress& progress) {
    KERNEL_ASSERT(dn >= 2 && rn >= dn && d[dn - 1] >= digits::kBase / 2);
    KERNEL_ASSERT(Apart(r, rn + 1, d, dn) && Apart(q, rn - dn + 1, r, rn + 1) &&
                  Apart(q, rn - dn + 1, d, dn));
    KERNEL_ASSERT(AreDigits(r, rn + 1) && AreDigits(d, dn));
    const double V1 = d[dn - 1];
    const double V2 = d[dn - 2];
    for (Long j = rn; j >= dn;) {
        // Trial digit from the two leading remainder digits, refined with the
        // second divisor digit.
        const double T0 = r[j] * B + r[j - 1];
        double QH = (r[j] == V1) ? static_cast<double>(digits::kMaxDigit) : std::floor(T0 / V1);
        while (V2 * QH > (T0 - QH * V1) * B + r[j - 2]) QH -= 1;
        // Multiply and subtract over dn + 1 digits; one too many adds the
        // divisor back once.
        const Long base = j - dn;
        q[base] = static_cast<Mu1Digit>(QH);
        if (SubtractMultiple(r + base, d, dn, QH) == digits::kMaxDigit) {
            q[base] = static_cast<Mu1Digit>(QH - 1);
            AddBack(r + base, d, dn);
        }
        --j;
        if (progress.Check(rn - j, rn - dn + 1)) return false;
    }
    return true;
}

bool kernel::DivSchoolbookScaled(Mu1Digit* r, Long rn, Mu1Digit* d, Long dn, Mu1Digit* q,
                                 Progress& progress) {
    KERNEL_ASSERT(dn >= 2 && rn >= dn && d[dn - 1] != 0);
    const double f = std::floor(B / (d[dn - 1] + 1.0));
    r[rn] = 0;
    if (f > 1) {
        kernel::MulDigit(d, dn, f);  // no carry: the top digit stays below Base
        r[rn] = static_cast<Mu1Digit>(kernel::MulDigit(r, rn, f));
    }
    const bool done = DivSchoolbook(r, rn, d, dn, q, progress);
    if (f > 1) {
        if (done) kernel::DivDigit(r, dn, f);
        kernel::DivDigit(d, dn, f);
    }
    return done;
}
