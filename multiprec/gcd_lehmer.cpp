// Lehmer's gcd steps on digit spans: the Euclid steps are first made on the
// leading 62 bits of the two numbers, with single-precision cofactors, for
// as long as the leading bits settle each quotient; one pass over the full
// numbers then applies them all.  A round covers about 18 Euclid steps.
#include "gcd_lehmer.h"

#include <cmath>

#include "digits.h"
#include "kernels.h"

namespace {

// The top three digits of x[0 .. n) as one integer (below 10^21).
unsigned __int128 Top3(const Mu1Digit* x, Long n) {
    const unsigned __int128 B = digits::kBaseU64;
    return (static_cast<unsigned __int128>(static_cast<std::uint64_t>(x[n - 1])) * B +
            static_cast<std::uint64_t>(x[n - 2])) *
               B +
           static_cast<std::uint64_t>(x[n - 3]);
}

int BitLength(unsigned __int128 v) {
    int bits = 0;
    while (v != 0) {
        v >>= 1;
        ++bits;
    }
    return bits;
}

// Cofactors stay below 2^29, so that A a + B b + k is exact in double: the
// two cofactors of a row have opposite signs (or one is 0), so the sum is no
// larger than the larger product, below 2^29 * Base < 2^53.
constexpr std::int64_t kCofactorLimit = std::int64_t(1) << 29;

}  // namespace

kernel::Cofactors kernel::LehmerCofactors(const Mu1Digit* a, const Mu1Digit* b, Long n) {
    KERNEL_ASSERT(n >= 3 && a[n - 1] != 0);
    const unsigned __int128 ha = Top3(a, n);
    const unsigned __int128 hb = Top3(b, n);
    const int shift = BitLength(ha) > 62 ? BitLength(ha) - 62 : 0;
    // x and y are the leading bits: a / 2^s and b / 2^s rounded down, for the
    // same s.  The true quotient of a step lies between those of x + A over
    // y + C and of x + B over y + D; when both agree, it is known
    // (Knuth, The Art of Computer Programming, vol. 2, 4.5.2, Algorithm L).
    std::int64_t x = static_cast<std::int64_t>(ha >> shift);
    std::int64_t y = static_cast<std::int64_t>(hb >> shift);
    Cofactors m;
    for (;;) {
        if (y + m.C <= 0 || y + m.D <= 0) break;
        const std::int64_t q = (x + m.A) / (y + m.C);
        if (q != (x + m.B) / (y + m.D)) break;
        const std::int64_t c = m.A - q * m.C;
        const std::int64_t d = m.B - q * m.D;
        if (c >= kCofactorLimit || c <= -kCofactorLimit || d >= kCofactorLimit ||
            d <= -kCofactorLimit)
            break;
        m.A = m.C;
        m.B = m.D;
        m.C = c;
        m.D = d;
        const std::int64_t r = x - q * y;
        x = y;
        y = r;
        ++m.steps;
    }
    return m;
}

namespace {

// One digit of A a + B b with the carry k in and out.  Every value is an
// integer below 2^53 in magnitude (cofactors below 2^29 and of opposite
// signs, digits below Base), so the sum is exact in double; the split into carry and digit
// takes a multiply by the rounded reciprocal and one correction, in the
// floating-point unit, which keeps the integer multipliers free.
inline Mu1Digit CombineDigit(double A, double B, double ai, double bi, double& k) {
    const double t = std::fma(A, ai, B * bi) + k;
    double q = std::floor(t * digits::kInvBase);
    double r = std::fma(-q, digits::kBase, t);
    if (r < 0) {
        q -= 1;
        r += digits::kBase;
    } else if (r >= digits::kBase) {
        q += 1;
        r -= digits::kBase;
    }
    k = q;
    return static_cast<Mu1Digit>(r);
}

// x[0 .. n) += k (a signed carry), the carry moved up until it is absorbed;
// returns what is left above the top.
double AddSignedCarry(Mu1Digit* x, Long n, double k) {
    for (Long i = 0; i < n && k != 0; ++i) x[i] = CombineDigit(1.0, 0.0, x[i], 0.0, k);
    return k;
}

}  // namespace

// The spans are cut into kChains parts of equal length, combined side by
// side (2 * kChains carry chains in one loop), and the carry out of each
// part is then added into the next: the chains of dependent splits no
// longer wait on each other.
void kernel::LehmerCombine(Mu1Digit* a, Mu1Digit* b, Long n, const Cofactors& m) {
    KERNEL_ASSERT(Apart(a, n, b, n));
    constexpr int kChains = 4;
    const double A = static_cast<double>(m.A), B = static_cast<double>(m.B);
    const double C = static_cast<double>(m.C), D = static_cast<double>(m.D);
    const Long h = n / kChains;
    double ka[kChains] = {}, kb[kChains] = {};
    for (Long i = 0; i < h; ++i) {
        for (int c = 0; c < kChains; ++c) {
            const Long p = c * h + i;
            const double ai = a[p], bi = b[p];
            a[p] = CombineDigit(A, B, ai, bi, ka[c]);
            b[p] = CombineDigit(C, D, ai, bi, kb[c]);
        }
    }
    // The digits left over above the last part belong to it.
    for (Long p = kChains * h; p < n; ++p) {
        const double ai = a[p], bi = b[p];
        a[p] = CombineDigit(A, B, ai, bi, ka[kChains - 1]);
        b[p] = CombineDigit(C, D, ai, bi, kb[kChains - 1]);
    }
    for (int c = 0; c + 1 < kChains; ++c) {
        const Long from = (c + 1) * h;
        ka[c + 1] += AddSignedCarry(a + from, n - from, ka[c]);
        kb[c + 1] += AddSignedCarry(b + from, n - from, kb[c]);
    }
    KERNEL_ASSERT(ka[kChains - 1] == 0 && kb[kChains - 1] == 0);
}
