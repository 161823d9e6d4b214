// Convolution multiplication: every digit product is summed into one exact
// 64-bit accumulator per result position; carries are released at the end
// (and, for very long shorter operands, every kConReleaseRows rows).
#include <cstdint>

#include "crossovers.h"
#include "kernels.h"

namespace {

// acc[0 ... size - 1] reduced to digits below Base with the carries moved up;
// returns the carry out of the top.
std::uint64_t ReleaseCarries(std::uint64_t* acc, Long size) {
    std::uint64_t K = 0;
    for (Long i = 0; i < size; ++i) {
        std::uint64_t r;
        K = digits::Split(acc[i] + K, r);
        acc[i] = r;
    }
    return K;
}

}  // namespace

std::size_t kernel::MulConScratch(Long xn, Long yn) {
    const Long size = xn + yn - 1;
    const Long rows = yn < xn ? xn : yn;
    return sizeof(std::uint64_t) * static_cast<std::size_t>(size) +
           sizeof(std::uint32_t) * static_cast<std::size_t>(rows);
}

Long kernel::MulConvolution(Mu1Digit* out, Long outLen, const Mu1Digit* x, Long xn,
                            const Mu1Digit* y, Long yn, Long releaseRows, void* scratch,
                            Progress& progress) {
    KERNEL_ASSERT(xn >= 1 && yn >= 1 && outLen >= 0);
    KERNEL_ASSERT(releaseRows >= 1 && releaseRows <= kConReleaseRows);
    KERNEL_ASSERT(scratch != nullptr);
    KERNEL_ASSERT(AreDigits(x, xn) && AreDigits(y, yn));
    const Long size = xn + yn - 1;
    // The longer operand forms the rows (on equal lengths the second one);
    // its digits are converted to integers once.
    const Mu1Digit* xl = yn < xn ? x : y;
    const Mu1Digit* yl = yn < xn ? y : x;
    const Long rowLen = yn < xn ? xn : yn;
    const Long rows = yn < xn ? yn : xn;
    std::uint64_t* acc = static_cast<std::uint64_t*>(scratch);
    std::uint32_t* row = reinterpret_cast<std::uint32_t*>(acc + size);
    for (Long i = 0; i < rowLen; ++i) row[i] = static_cast<std::uint32_t>(xl[i]);

    for (Long j = 0; j < rows; ++j) {
        const std::uint64_t d = static_cast<std::uint32_t>(yl[j]);
        std::uint64_t* a = acc + j;
        for (Long i = 0; i < rowLen; ++i) a[i] += row[i] * d;
        // A release after the last row would lose nothing, but the final
        // release follows at once, so it is skipped there.
        if ((j + 1) % releaseRows == 0 && j + 1 < rows) ReleaseCarries(acc, size);
        if (progress.Check(j + 1, rows)) return 0;
    }

    // The output is written only now: it may overlap either operand.
    std::uint64_t K = 0;
    for (Long i = 0; i < size; ++i) {
        std::uint64_t r;
        K = digits::Split(acc[i] + K, r);
        if (i < outLen) out[i] = static_cast<Mu1Digit>(r);
    }
    if (size < outLen) out[size] = static_cast<Mu1Digit>(K);
    return K != 0 ? size + 1 : size;
}
