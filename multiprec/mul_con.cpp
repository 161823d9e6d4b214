// Convolution multiplication: every digit product is summed into one exact
// 64-bit accumulator per result position; carries are released at the end
// (and, for very long shorter operands, every kConReleaseRows rows).
#include <cstdint>

#include "mul_internal.h"
#include "progress.h"

namespace {

constexpr std::uint64_t kBase = 10000000;

// acc[0 ... size - 1] reduced to digits below Base with the carries moved up;
// returns the carry out of the top.
std::uint64_t ReleaseCarries(std::uint64_t* acc, Long size) {
    std::uint64_t K = 0;
    for (Long i = 0; i < size; ++i) {
        const std::uint64_t T = acc[i] + K;
        K = T / kBase;
        acc[i] = T - K * kBase;
    }
    return K;
}

}  // namespace

void MulConRows(MultiSI& dest, MultiSI& X, MultiSI& Y, Long releaseRows) {
    const Long size = X.N + Y.N - 1;
    // The longer operand forms the rows (on equal lengths the second one);
    // its digits are converted to integers once.
    MultiSI& XL = (Y.N < X.N) ? X : Y;
    MultiSI& YL = (Y.N < X.N) ? Y : X;
    const Long xn = XL.N, yn = YL.N;
    Progress progress("Integer Multiply (Con.): ");
    void* block = progress.Alloc(sizeof(std::uint64_t) * static_cast<std::size_t>(size) +
                                     sizeof(std::uint32_t) * static_cast<std::size_t>(xn),
                                 "Integer Multiplication (Con.) not enough memory, continuing...");
    if (block == nullptr) {
        dest.Clear();
        return;
    }
    std::uint64_t* acc = static_cast<std::uint64_t*>(block);
    std::uint32_t* x = reinterpret_cast<std::uint32_t*>(acc + size);
    for (Long i = 0; i < xn; ++i) x[i] = static_cast<std::uint32_t>(XL.V[i]);
    const Sign sign = ((X.S != 0) != (Y.S != 0)) ? 1 : 0;
    KeyHit = 0;

    for (Long j = 0; j < yn; ++j) {
        const std::uint64_t y = static_cast<std::uint32_t>(YL.V[j]);
        std::uint64_t* a = acc + j;
        for (Long i = 0; i < xn; ++i) a[i] += x[i] * y;
        // A release after the last row would lose nothing, but the final
        // release follows at once, so it is skipped there.
        if ((j + 1) % releaseRows == 0 && j + 1 < yn) ReleaseCarries(acc, size);
        if (progress.Check(j + 1, yn)) {
            Progress::Free(block);
            dest.Clear();
            return;
        }
    }

    // The destination is written only now: it may be either operand.
    dest.S = sign;
    std::uint64_t K = 0;
    Long p = size;
    for (Long i = 0; i < size; ++i) {
        if (i >= dest.M) {
            p = size + 1;
            break;
        }
        const std::uint64_t T = acc[i] + K;
        K = T / kBase;
        dest.V[i] = static_cast<Mu1Digit>(T - K * kBase);
    }
    if (p < dest.M) dest.V[p] = static_cast<Mu1Digit>(K);
    if (K != 0) ++p;
    if (p > dest.M) {
        p = dest.M;
        MuWriteErr("MulCon: Multiplication overflow, continuing...");
    }
    dest.N = p;
    Progress::Free(block);
    dest.Norm();
}

// this = X * Y.  The destination keeps its capacity M; a product that needs
// more digits keeps its low M digits and is reported as an overflow.
void MultiSI::MulCon(MultiSI& X, MultiSI& Y) {
    if ((X.N == 1 && X.V[0] == 0) || (Y.N == 1 && Y.V[0] == 0)) {
        Clear();  // a zero product fits any destination
        return;
    }
    MulConRows(*this, X, Y, kConReleaseRows);
}
