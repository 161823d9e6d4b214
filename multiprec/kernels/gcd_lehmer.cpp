// Lehmer's gcd steps on digit spans: the Euclid steps are first made on the
// leading 62 bits of the two numbers, with single-precision cofactors, for
// as long as the leading bits settle each quotient; one pass over the full
// numbers then applies them all.  A round covers about 18 Euclid steps.
#include "gcd_lehmer.h"

#include <cmath>

#include "digits.h"
#include "intrinsics.h"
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
// signs, digits below Base), so the sum is exact in double; the split into
// carry and digit runs in the floating-point unit, which keeps the integer
// multipliers free.
inline Mu1Digit CombineDigit(double A, double B, double ai, double bi, double& k) {
    const double t = std::fma(A, ai, B * bi) + k;
    double r;
    k = digits::Split(t, r);
    return static_cast<Mu1Digit>(r);
}

// x[0 .. n) += k (a signed carry), the carry moved up until it is absorbed;
// returns what is left above the top.
inline double AddSignedCarry(Mu1Digit* x, Long n, double k) {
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

// ------------------------------------------------------------ parts in lanes

namespace {

constexpr Long kParts = kernel::LehmerLanes::kParts;

// Digits of part c of x (h of them, from digit c h, fewer at the top) into
// the part's lane of v, zero above xn.
void SpreadPart(double* v, const Mu1Digit* x, Long xn, Long h, Long c) {
    const Long from = c * h;
    for (Long i = 0; i < h; ++i) {
        const Long j = from + i;
        v[kParts * i + c] = j < xn ? static_cast<double>(x[j]) : 0.0;
    }
}

void GatherPart(Mu1Digit* x, Long xn, const double* v, Long h, Long c) {
    const Long from = c * h;
    for (Long i = 0; i < h && from + i < xn; ++i) x[from + i] = static_cast<Mu1Digit>(v[kParts * i + c]);
}

}  // namespace

void kernel::LehmerLanes::Load(const Mu1Digit* x, Long xn, const Mu1Digit* y, Long yn,
                               double* scratch) {
    KERNEL_ASSERT(xn >= 3 && yn <= xn && yn >= xn - 1);
    h_ = (xn + kParts - 1) / kParts;
    a_ = scratch;
    b_ = scratch + kParts * h_ + kParts;
    for (Long c = 0; c < kParts; ++c) {
        SpreadPart(a_, x, xn, h_, c);
        SpreadPart(b_, y, yn, h_, c);
    }
    xn_ = xn;
    yn_ = yn;
}

void kernel::LehmerLanes::Store(Mu1Digit* x, Mu1Digit* y) const {
    for (Long c = 0; c < kParts; ++c) {
        GatherPart(x, xn_, a_, h_, c);
        GatherPart(y, yn_, b_, h_, c);
    }
}

Long kernel::LehmerLanes::TopLength(const double* v, Long from) const {
    Long n = from;
    while (n > 0 && Digit(v, n - 1) == 0) --n;
    return n;
}

namespace {

// In a part's lane (every kParts-th word from v, h words), adds the carry k
// at its first digit and moves it up; returns what is left above it.
inline double AddCarryInLane(double* v, Long h, double k) {
    for (Long i = 0; i < h && k != 0; ++i) {
        double r;
        const double q = digits::SplitLanes(v[kParts * i] + k, r);
        v[kParts * i] = r;
        k = q;
    }
    return k;
}

}  // namespace

kernel::Cofactors kernel::LehmerLanes::Round() {
    // The leading digits in the layout of LehmerCofactors.
    Mu1Digit top[2][3];
    for (int t = 0; t < 3; ++t) {
        top[0][t] = static_cast<Mu1Digit>(Digit(a_, xn_ - 3 + t));
        top[1][t] = static_cast<Mu1Digit>(Digit(b_, xn_ - 3 + t));
    }
    const Cofactors m = LehmerCofactors(top[0], top[1], 3);
    if (m.steps == 0) return m;

    // Each lane: t = A a + B b + k, exact (see CombineDigit), split into
    // carry and digit without branches.
    const double A = static_cast<double>(m.A), B = static_cast<double>(m.B);
    const double C = static_cast<double>(m.C), D = static_cast<double>(m.D);
    double ka[kParts] = {}, kb[kParts] = {};
#if defined(__AVX2__) && defined(__FMA__)
    {
        constexpr int kVectors = static_cast<int>(kParts / 4);
        const __m256d vA = _mm256_set1_pd(A), vB = _mm256_set1_pd(B);
        const __m256d vC = _mm256_set1_pd(C), vD = _mm256_set1_pd(D);
        __m256d ca[kVectors], cb[kVectors];
        for (int v = 0; v < kVectors; ++v) {
            ca[v] = _mm256_setzero_pd();
            cb[v] = _mm256_setzero_pd();
        }
        for (Long i = 0; i < h_; ++i) {
            double* pa = a_ + kParts * i;
            double* pb = b_ + kParts * i;
            for (int v = 0; v < kVectors; ++v) {
                const __m256d a = _mm256_loadu_pd(pa + 4 * v);
                const __m256d b = _mm256_loadu_pd(pb + 4 * v);
                const __m256d ta = _mm256_add_pd(_mm256_fmadd_pd(vA, a, _mm256_mul_pd(vB, b)), ca[v]);
                const __m256d tb = _mm256_add_pd(_mm256_fmadd_pd(vC, a, _mm256_mul_pd(vD, b)), cb[v]);
                _mm256_storeu_pd(pa + 4 * v, digits::SplitDigits<4>(ta, ca[v]));
                _mm256_storeu_pd(pb + 4 * v, digits::SplitDigits<4>(tb, cb[v]));
            }
        }
        for (int v = 0; v < kVectors; ++v) {
            _mm256_storeu_pd(ka + 4 * v, ca[v]);
            _mm256_storeu_pd(kb + 4 * v, cb[v]);
        }
    }
#else
    for (Long i = 0; i < h_; ++i) {
        for (Long c = 0; c < kParts; ++c) {
            const double a = a_[kParts * i + c], b = b_[kParts * i + c];
            a_[kParts * i + c] = CombineDigit(A, B, a, b, ka[c]);
            b_[kParts * i + c] = CombineDigit(C, D, a, b, kb[c]);
        }
    }
#endif
    for (Long c = 0; c + 1 < kParts; ++c) {
        ka[c + 1] += AddCarryInLane(a_ + c + 1, h_, ka[c]);
        kb[c + 1] += AddCarryInLane(b_ + c + 1, h_, kb[c]);
    }
    KERNEL_ASSERT(ka[kParts - 1] == 0 && kb[kParts - 1] == 0);
    xn_ = TopLength(a_, xn_);
    yn_ = TopLength(b_, xn_);
    return m;
}
