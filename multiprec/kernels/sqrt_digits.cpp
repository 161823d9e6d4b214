// Integer square root by the digit-by-digit method in base 10^7, on a
// digit span.
#include <cmath>
#include <cstdint>

#include "digits.h"
#include "kernels.h"

namespace {

constexpr double B = digits::kBase;

// The bias of the subtraction's carry: Base^2 - Base added to each position
// and Base to the first carry keep every working value above zero while the
// difference does not go below it.
constexpr double kBias = digits::kBase * digits::kBase - digits::kBase;

// The margin added to the quotient of the heads before its floor: more than
// its rounding error (below 2^-25 for a quotient below 2^24 whose heads
// each carry the rounding of a few steps) and more than the share of the
// digits below the heads (below 1 / d4, d4 >= 2 Base^2).
constexpr double kTrialMargin = 1.0 / (1 << 20);

// The next trial digit: the five-digit head t of the remainder, at
// r[top - 4 .. top], over the four-digit head d4 of twice the root, at
// w[n - 3 .. n].  With R the remainder and 2YB the divisor at the scale of
// the heads, t <= R < t + 1 and d4 <= 2YB, so the true digit q, for which
// q (2YB + q) <= R, is below (t + 1) / d4, and the floor of t / d4 plus the
// margin is never smaller than q.  It is larger (and the subtraction adds
// back) only when the quotient falls within the margin below an integer or
// the root so far is short.
double TrialDigit(const Mu1Digit* r, Long top, const Mu1Digit* w, Long n) {
    double t = 0;
    for (Long i = top; i >= top - 4; --i) t = r[i] + t * B;
    double d4 = 0;
    for (Long i = n; i >= n - 3; --i) d4 = w[i] + d4 * B;
    return std::floor(t / d4 + kTrialMargin);
}

// The first root digit D0, from the top four digits of r (n2 of them): the
// top pair of r becomes its remainder, W[n - 1 .. n] = 2 D0 and below it
// W[n - 2] the trial digit of the second pair, which is returned.
double FirstDigit(Mu1Digit* r, Long n2, Mu1Digit* W) {
    const Long n = n2 / 2;
    long double T4 = 0;
    for (Long i = n2 - 1; i >= n2 - 4; --i) T4 = r[i] + T4 * B;
    double T2 = static_cast<double>(std::floor(std::sqrt(T4)));
    double T;
    float D0;
    double QH;
    for (;;) {
        D0 = static_cast<float>(std::floor(T2 / B));
        QH = T2 + 1 - static_cast<double>(D0) * B;
        T = r[n2 - 1] * B + r[n2 - 2] - static_cast<double>(D0) * D0;
        if (T < 0) {
            T2 -= 1;
        } else {
            break;
        }
    }
    double rem;
    double K = digits::Split(T, rem);
    r[n2 - 2] = static_cast<Mu1Digit>(rem);
    r[n2 - 1] = static_cast<Mu1Digit>(K);
    if (n + 1 >= 4) W[n - 3] = 0;
    W[n - 2] = static_cast<Mu1Digit>(QH);
    K = digits::Split(2.0 * D0, rem);
    W[n - 1] = static_cast<Mu1Digit>(rem);
    W[n] = static_cast<Mu1Digit>(K);
    return QH;
}

// The j + 2 digits in play, r[0 .. j + 1], less QH times w[0 .. j] (twice the
// root so far with the trial digit QH at w[0]); while that went below zero
// the trial digit is lowered and w added back.  Returns the digit, which
// w[0] then holds.
double SubtractTrial(Mu1Digit* r, Mu1Digit* w, Long j, double QH) {
    // The carry carries a bias of Base, so kMaxDigit at the end means the
    // difference went below zero.
    double K = B;
    double rem;
    for (Long k = 0; k <= j; ++k) {
        K = digits::Split(r[k] - w[k] * QH + K + kBias, rem);
        r[k] = static_cast<Mu1Digit>(rem);
    }
    K = digits::Split(r[j + 1] + K + kBias, rem);
    r[j + 1] = static_cast<Mu1Digit>(rem);

    while (K == digits::kMaxDigit) {
        QH -= 1;
        K = QH;
        for (Long k = 0; k <= j; ++k) {
            K = digits::Split(static_cast<double>(r[k]) + w[k] + K, rem);
            r[k] = static_cast<Mu1Digit>(rem);
        }
        K = digits::Split(r[j + 1] + K, rem);
        r[j + 1] = static_cast<Mu1Digit>(rem);
        K = digits::kMaxDigit + K;
        w[0] = static_cast<Mu1Digit>(QH);
    }
    return QH;
}

}  // namespace

bool kernel::SqrtRemDigits(Mu1Digit* r, Long n2, Mu1Digit* W, Progress& progress) {
    KERNEL_ASSERT(n2 >= 4 && n2 % 2 == 0);
    const Long n = n2 / 2;
    KERNEL_ASSERT(Apart(r, n2, W, n + 1));
    KERNEL_ASSERT(AreDigits(r, n2));
    KERNEL_ASSERT(n2 == 4 || r[n2 - 1] != 0 || r[n2 - 2] != 0);

    // W holds twice the root found so far and, below it, the next trial
    // digit.
    double QH = FirstDigit(r, n2, W);
    for (Long j = 2; j <= n; ++j) {
        const Long RI0 = n2 - 2 * j;
        const Long DI0 = n - j;
        QH = SubtractTrial(r + RI0, W + DI0, j, QH);

        // Double the new digit into W: W[DI0] already holds it once.
        double C = QH;
        for (Long i = DI0; i <= n && C != 0; ++i) {
            double rem;
            C = digits::Split(W[i] + C, rem);
            W[i] = static_cast<Mu1Digit>(rem);
        }

        if (j < n) {
            QH = TrialDigit(r, n2 - j, W, n);
            W[n - j - 1] = static_cast<Mu1Digit>(QH);
        }

        if (progress.Check(std::int64_t{j} * j, std::int64_t{n} * n)) return false;
    }

    // W = 2Y: halved, exactly.
    DivDigit(W, n + 1, 2.0);
    return true;
}
