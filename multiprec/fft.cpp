// The transform kernel of the library: double elements in bytes8 slots,
// 32-bit lengths, twiddles computed in extended precision.  Long loops test
// the keyboard at their check points through a stop context; a key press
// gives one progress line, and an operator abort makes every routine return
// at once (the array contents are then meaningless and the caller discards
// them).
#include <cstdint>

#include "fft.h"
#include "fft_kernel.h"
#include "mul_internal.h"
#include "multiprec.h"
#include "progress.h"

namespace {

// The kernel's reporting through the caller's stop context: a check point
// tests for a key first, its progress line counts, a stop is an abort.
struct LibReport {
    static constexpr bool kPolls = true;

    bool Check(const char* text, long long counter, long long limit) {
        return progress.CheckKey(text, counter, limit);
    }
    bool Aborted() const { return progress.Stopped(); }
    [[noreturn]] void Fatal(const char* text) { FatalErr(text); }

    Progress& progress;
};

using K = fftk::Kernel<double, Long, RealPlus, LibReport>;

static_assert(sizeof(bytes8) == sizeof(double), "bytes8 must be a bare double");

double* D(bytes8* v) { return reinterpret_cast<double*>(v); }

// Arrays are aligned to a cache line so that the vector loads of the
// butterflies never straddle two lines; the block's own address is kept in
// the slot just below the aligned start.
constexpr std::size_t kAlign = 64;

}  // namespace

bytes8* vector8(Long nl, Long nh) {
    const std::size_t count = static_cast<std::size_t>(std::int64_t(nh) - nl + 1);
    Progress progress(nullptr);
    void* raw = progress.Alloc(count * sizeof(bytes8) + kAlign + sizeof(void*), nullptr);
    if (raw == nullptr) return nullptr;
    const std::uintptr_t start =
        (reinterpret_cast<std::uintptr_t>(raw) + sizeof(void*) + kAlign - 1) & ~(kAlign - 1);
    reinterpret_cast<void**>(start)[-1] = raw;
    progress.NoteKey("vector8: Allocated array[", nl, nh);
    return reinterpret_cast<bytes8*>(start) - nl;
}

void free_vector8(bytes8* v, Long nl, Long /*nh*/) {
    if (v == nullptr) return;
    Progress::Release(reinterpret_cast<void**>(v + nl)[-1]);
}

void four1(bytes8* data, Long nn, Int16 isign) {
    Progress progress(nullptr);
    LibReport r{progress};
    K::four1(D(data), nn, isign, r);
}

void twofft(bytes8* data1, bytes8* data2, bytes8* fft1, bytes8* fft2, Long n) {
    Progress progress(nullptr);
    LibReport r{progress};
    K::twofft(D(data1), D(data2), D(fft1), D(fft2), n, r);
}

void realft(bytes8* data, Long n, Int16 isign) {
    Progress progress(nullptr);
    realft(data, n, isign, progress);
}

void realft(bytes8* data, Long n, Int16 isign, Progress& progress) {
    LibReport r{progress};
    K::realft(D(data), n, isign, r);
}

void realftrev(bytes8* data, Long n, Int16 isign, Progress& progress) {
    LibReport r{progress};
    K::realftrev(D(data), n, isign, r);
}

void convlv(bytes8* data, Long n, bytes8* respns, Long m, Int16 isign, bytes8* ans,
            bytes8* fft) {
    Progress progress(nullptr);
    LibReport r{progress};
    K::convlv(D(data), n, D(respns), m, isign, D(ans), D(fft), r);
}

void autoconvlv(bytes8* data, Long n) {
    Progress progress(nullptr);
    autoconvlv(data, n, progress);
}

void autoconvlv(bytes8* data, Long n, Progress& progress) {
    LibReport r{progress};
    K::autoconvolve(D(data), n, r);
}

void mulspectra(bytes8* data, const bytes8* other, Long n) {
    Progress progress(nullptr);
    mulspectra(data, other, n, progress);
}

void mulspectra(bytes8* data, const bytes8* other, Long n, Progress& progress) {
    LibReport r{progress};
    K::mulpacked(D(data), reinterpret_cast<const double*>(other), n, r);
}
