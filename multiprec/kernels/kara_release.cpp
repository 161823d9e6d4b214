// The release of the carries of the Karatsuba kernel's convolution sums.
//
// No pass carries from one position to the next through a division: each
// sum is first split on its own, s = a Base^2 + b Base + c, and the digit
// d = c + b' + a'' (b' and a'' from the sums one and two places below) is
// below 3 Base; then e = d mod Base + (d' div Base) from the d one place
// below is below Base + 2, and the rare e of Base or more hands a 1 up.
// The splits run over the integer lanes, the other passes are plain loops
// on 32-bit words that the compiler vectorises.
#include "digits.h"
#include "kara.h"
#include "kernels.h"

namespace kernel::kara {
namespace {

constexpr std::uint64_t kBase = digits::kBaseU64;
constexpr std::uint64_t kBase2 = kBase * kBase;

// The three parts of the sums s[0 .. n): a[i] (the multiple of Base^2) to
// A[i + 2], b[i] to Bd[i + 1], c[i] to C[i].  Returns the number of sums
// split, n rounded down to a multiple of W.
template <int W>
Long SplitSums(const std::uint64_t* s, Long n, std::uint32_t* A, std::uint32_t* Bd,
               std::uint32_t* C) {
    using L = lanes::IntLanes<W>;
    Long i = 0;
    for (; i + W <= n; i += W) {
        typename L::V rem, c;
        const typename L::V a = L::template DivRem<kBase2, 63>(L::Load(s + i), rem);
        const typename L::V b = L::template DivRem<kBase, 47>(rem, c);  // rem < Base^2 < 2^47
        L::StoreLow32(A + i + 2, a);
        L::StoreLow32(Bd + i + 1, b);
        L::StoreLow32(C + i, c);
    }
    return i;
}

// The quotient by Base of a d below 3 Base.
inline std::uint32_t Over(std::uint32_t d) {
    constexpr std::uint32_t b = digits::kBaseInt;
    return static_cast<std::uint32_t>(d >= b) + (d >= 2 * b);
}

// d = C + B' + A'' in place in C[0 .. size + 2); then
// E[0 .. size + 3) = d mod Base + d' div Base, C[-1] and C[size + 2] being 0.
void JoinPlaces(std::uint32_t* C, const std::uint32_t* Bd, const std::uint32_t* A, std::uint32_t* E,
                Long size) {
    constexpr std::uint32_t b = digits::kBaseInt;
    for (Long j = 0; j < size + 2; ++j) C[j] += Bd[j] + A[j];
    E[0] = C[0] - Over(C[0]) * b;
    for (Long i = 1; i < size + 3; ++i) {
        const std::uint32_t d = i < size + 2 ? C[i] : 0;
        E[i] = d - Over(d) * b + Over(C[i - 1]);
    }
}

// Each E of Base or more (at most Base + 1) hands a 1 up; a digit that
// takes a 1 from below stays below 2 Base, so one pass upwards settles all.
void HandUp(std::uint32_t* E, Long n) {
    constexpr std::uint32_t b = digits::kBaseInt;
    std::uint32_t largest = 0;
    for (Long i = 0; i < n; ++i) largest = E[i] > largest ? E[i] : largest;
    if (largest < b) return;
    for (Long i = 0; i < n; ++i) {
        if (E[i] >= b) {
            E[i] -= b;
            E[i + 1] += 1;
        }
    }
}

}  // namespace

template <int W>
Long ReleaseCarries(Mu1Digit* out, Long outLen, const std::uint64_t* s, Long size,
                    std::uint32_t* work) {
    const Long m = size + 3;
    std::uint32_t* A = work;
    std::uint32_t* Bd = A + m;
    std::uint32_t* C = Bd + m;
    std::uint32_t* E = C + m;
    const Long i = SplitSums<W>(s, size, A, Bd, C);
    if constexpr (W > 1) SplitSums<1>(s + i, size - i, A + i, Bd + i, C + i);
    A[0] = A[1] = 0;
    Bd[0] = 0;
    C[size] = C[size + 1] = 0;
    Bd[size + 1] = 0;
    JoinPlaces(C, Bd, A, E, size);
    HandUp(E, size + 2);
    const Long n = outLen < size + 1 ? outLen : size + 1;
    for (Long k = 0; k < n; ++k) out[k] = static_cast<Mu1Digit>(static_cast<std::int32_t>(E[k]));
    KERNEL_ASSERT(E[size + 1] == 0 && E[size + 2] == 0);
    return E[size] != 0 ? size + 1 : size;
}

template Long ReleaseCarries<kPlain>(Mu1Digit*, Long, const std::uint64_t*, Long, std::uint32_t*);
#if defined(__SSE2__)  // the targets with lanes wider than one
template Long ReleaseCarries<kWidest>(Mu1Digit*, Long, const std::uint64_t*, Long, std::uint32_t*);
#endif

}  // namespace kernel::kara
