// The library's instance of the transform kernel.
#include "fft_double.h"

#include "crossovers.h"
#include "fft_kernel.h"
#include "fft_mixed.h"
#include "parallel.h"

namespace {

// The kernel's reporting through the caller's stop context: a check point
// tests for a key first, its progress line counts, a stop is an abort.  A
// fault of the arguments is kept for the caller and stops the routine.
// Long transforms run on the kernels' threads (parallel.h, from the sizes
// of crossovers.h on), the calling thread alone checking.
struct ContextReport {
    static constexpr bool kPolls = true;

    bool Check(const char* text, long long counter, long long limit) {
        return fault != nullptr || progress.CheckKey(text, counter, limit);
    }
    bool Aborted() const { return fault != nullptr || progress.Stopped(); }
    void Fatal(const char* text) { fault = text; }

    static int Threads(fftk::Idx points) {
        return points >= kParallelFromPoints ? kernel::parallel::Threads() : 1;
    }
    template <class Body, class Poll>
    static bool For(fftk::Idx count, fftk::Idx chunk, int threads, const Body& body, const Poll& poll) {
        return kernel::parallel::For(count, chunk, threads, body, poll);
    }

    kernel::Progress& progress;
    const char* fault = nullptr;
};

struct Tuning {
    static constexpr int kBlockLog = kTranBlockLog;
    static constexpr int kTileBits = kTranTileBits;
    static constexpr int kFullTwiddleLog = kTranFullTwiddleLog;
};

using K = fftk::Kernel<double, long double, ContextReport, Tuning>;
using Mixed = fftk::Mixed<double, long double, ContextReport, Tuning>;

}  // namespace

void kernel::Four1(double* data, Long nn, int isign, Progress& progress) {
    ContextReport r{progress};
    K::four1(data, nn, isign, r);
}

void kernel::TwoFft(const double* data1, const double* data2, double* fft1, double* fft2, Long n,
                    Progress& progress) {
    ContextReport r{progress};
    K::twofft(data1, data2, fft1, fft2, n, r);
}

void kernel::RealFt(double* data, Long n, int isign, Progress& progress) {
    ContextReport r{progress};
    K::realft(data, n, isign, r);
}

void kernel::RealFtRev(double* data, Long n, int isign, Progress& progress) {
    ContextReport r{progress};
    if (isign == 1)
        Mixed::spectrum(data, n, r);
    else
        Mixed::inverse(data, n, r);
}

const char* kernel::Convlv(double* data, Long n, double* respns, Long m, int isign, double* ans,
                           double* fft, Progress& progress) {
    ContextReport r{progress};
    K::convlv(data, n, respns, m, isign, ans, fft, r);
    return r.fault;
}

void kernel::AutoConvolve(double* data, Long n, Progress& progress) {
    ContextReport r{progress};
    Mixed::autoconvolve(data, n / 2, r);
}

void kernel::ConvolveReal(double* data, double* other, Long n, Progress& progress) {
    ContextReport r{progress};
    Mixed::convolve(data, other, n / 2, r);
}

void kernel::ConvolveWithSpectrum(double* data, const double* spec, Long n, Progress& progress) {
    ContextReport r{progress};
    Mixed::convolvespectrum(data, spec, n / 2, r);
}

void kernel::MulSpectra(double* data, const double* other, Long n, Progress& progress) {
    ContextReport r{progress};
    K::mulpacked(data, other, n, r);
}
